// The admin utility end to end against both real server programs on
// 127.0.0.1 (testing/two_servers.h), on Qt's offscreen platform: the log-on
// of the local administrator and of a named administrator, a server without
// its directory server, projects created, opened from a desktop client,
// changed, removed and added again, server options on every page read back
// after a restart, the log filtered, sorted and deleted by date, the mail
// queue, the administrators, the prompt at closing while the local
// administrator's password is the default, and the program as its main()
// runs it with its menus and shortcuts (in this process; app/ starts the
// shipped program in its own). Dialogs are answered through the
// services' dialog hook in the order the test expects them; message boxes
// are the recording services'. With AX_SCREENSHOT_DIR set, one test saves
// the pictures of the documentation.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "adminutility/admin_app.h"
#include "adminutility/admin_main_frame.h"
#include "adminutility/core/admin_connection.h"
#include "adminutility/core/admin_servers_test_helpers.h"
#include "client/shell/controls/basic_controls.h"
#include "client/shell/controls/custom_list.h"
#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/server_entry.h"
#include "client/shell/framework/commands.h"
#include "client/shell/framework/frame_access.h"
#include "foundation/values/ax_datetime.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/admin/admin_messages.h"
#include "messages/admin/mail_records.h"
#include "model/person.h"
#include "testing/qt/dialog_script.h"
#include "testing/two_servers.h"

namespace {

using namespace ax::client;
using namespace ax::admin;
using ax::testing::TwoServers;
using ax::testing::TwoServersSetup;

class AdminWindowsTest : public ax::testing::ClientTest, public ax::testing::ExpectedDialogs {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        StartExpectedDialogs();
    }
    void TearDown() override {
        app_.reset();
        Settle();
        StopExpectedDialogs();
        if (servers_) EXPECT_TRUE(servers_->Stop());
        ClientTest::TearDown();
    }

    // --- servers
    void StartServers(TwoServersSetup setup = {}) {
        servers_ = std::make_unique<TwoServers>(
            PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        ASSERT_TRUE(servers_->Start(setup, &why)) << why;
        SaveServerEntry();
    }
    void SaveServerEntry() { ax::testing::SaveLocalServer(servers_->ServerPort()); }
    // The directory user administers the server (set up by the local
    // administrator through the admin protocol, as the users dialog does).
    void MakeLoginAnAdministrator() { ax::testing::MakeOnlyAdministrator(*servers_, servers_->Login()); }
    // Log-ons with wrong local administrator passwords (unusual activity in the log).
    void GuessLocalPassword(int times) {
        for (int i = 0; i < times; ++i)
            EXPECT_FALSE(
                ax::testing::DialAdminSession(*servers_)->AdminLogon("", "guessed " + std::to_string(i)).ok);
    }

    // --- the program
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    static void Type(QWidget* dialog, int id, const std::string& text) {
        auto* edit = FindControl<QLineEdit>(dialog, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(QString::fromStdString(text));
    }
    static void Press(QWidget* dialog, int id) {
        auto* button = FindControl<QPushButton>(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        button->click();
    }
    // The same as a user does it: the field's text replaced by keys, the button clicked by the mouse.
    static void TypeKeys(QWidget* dialog, int id, const char* text) {
        auto* edit = FindControl<QLineEdit>(dialog, id);
        ASSERT_NE(edit, nullptr) << id;
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    static void Click(QWidget* dialog, int id) {
        auto* button = FindControl<QPushButton>(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isEnabled()) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static std::string LabelText(QWidget* dialog, int id) {
        auto* label = FindControl<QLabel>(dialog, id);
        return label != nullptr ? label->text().toStdString() : "<none>";
    }
    static CCustomListCtrl* List(QWidget* dialog, int id) { return FindControl<CCustomListCtrl>(dialog, id); }
    // The texts of one column of a list, row by row.
    static std::vector<std::string> Column(CCustomListCtrl* list, int column) {
        std::vector<std::string> texts;
        for (int row = 0; list != nullptr && row < list->GetItemCount(); ++row)
            texts.push_back(list->GetItemText(row, column));
        return texts;
    }
    static int RowOf(CCustomListCtrl* list, int column, const std::string& text) {
        for (int row = 0; list != nullptr && row < list->GetItemCount(); ++row)
            if (list->GetItemText(row, column) == text) return row;
        return -1;
    }
    static void Select(CCustomListCtrl* list, int row) {
        ASSERT_NE(list, nullptr);
        ASSERT_GE(row, 0);
        list->clearSelection();
        list->SetRowSelected(row, true);
        list->setCurrentItem(list->Row(row));
    }

    void ChooseServer() {
        Expect("283", [](QDialog* d) { Press(d, 1); });
    }
    void LogInAs(const std::string& login, const std::string& password) {
        Expect("130", [login, password](QDialog* d) {
            Type(d, 1004, login);
            Type(d, 1005, password);
            Press(d, 1137);
        });
    }
    void StartApp(bool expectLoggedOn = true) {
        CAmbrixAdminApp::Options options;
        options.installWidgetServices = false;
        app_ = std::make_unique<CAmbrixAdminApp>(options);
        ASSERT_EQ(app_->InitInstance(), expectLoggedOn) << ::testing::PrintToString(services_->Texts());
        Settle();
    }
    // Starts the utility and logs on as the directory user.
    void StartAsNamedAdministrator() {
        ChooseServer();
        LogInAs(servers_->Login(), servers_->Password());
        StartApp();
        ASSERT_TRUE(script_.empty());
    }
    // A command as its menu item gives it.
    void Run(int id) {
        QAction* action = app_->GetMainFrame()->CommandAction(id);
        ASSERT_NE(action, nullptr) << id;
        app_->GetMainFrame()->UpdateCommandStates();
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
        Settle();
    }
    // Closes the main window as its close box does; whether it closed.
    bool CloseMainWindow() {
        const bool closed = app_->GetMainFrame()->close();
        Settle();
        return closed;
    }

    std::unique_ptr<TwoServers> servers_;
    std::unique_ptr<CAmbrixAdminApp> app_;
};

// ---------------------------------------------------------------- log-on and administrators

TEST_F(AdminWindowsTest, TheLocalAdministratorSetsUpAnAdministratorWhoThenLogsOnInFull) {
    StartServers();
    const std::string notValid =
        "The username or password you entered is not valid. Enter a valid username and password.";
    // The directory user is no administrator: the server's text, and the
    // dialog stays for the local administrator (an empty user name).
    ChooseServer();
    Expect("130", [this](QDialog* d) {
        Type(d, 1004, servers_->Login());
        Type(d, 1005, servers_->Password());
        Press(d, 1137);
        ASSERT_TRUE(d->isVisible());
        Type(d, 1004, "");
        Type(d, 1005, servers_->LocalAdminPassword());
        Press(d, 1137);
    });
    StartApp();
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{notValid}));
    services_->boxes.clear();
    EXPECT_TRUE(app_->Connection().IsRestricted());
    EXPECT_TRUE(app_->Connection().ServerUsersAvailable());
    EXPECT_EQ(app_->GetMainFrame()->windowTitle().toStdString(), "Ambrix Pro Server Admin Utility");
    // Restricted: the tasks on the server's data wait for an administrator.
    for (int id : {kCmdDatabases, kCmdServerLog, kCmdMailQueue}) {
        EXPECT_FALSE(app_->IsCommandEnabled(id)) << id;
        EXPECT_FALSE(app_->RunCommand(id)) << id;
    }
    EXPECT_FALSE(FindControl<QPushButton>(app_->GetMainFrame(), 1160)->isEnabled());
    EXPECT_TRUE(FindControl<QPushButton>(app_->GetMainFrame(), 1161)->isEnabled());
    // Every administrator taken off: an empty list is saved like any other.
    Expect("135", [](QDialog* d) {
        CCustomListCtrl* admins = List(d, 1026);
        ASSERT_GT(admins->GetItemCount(), 0);
        admins->selectAll();
        Press(d, 1190);
        EXPECT_EQ(admins->GetItemCount(), 0);
        Press(d, 1191);
    });
    Run(kCmdServerUsers);
    EXPECT_TRUE(CloseMainWindow()) << "no prompt for the local administrator";
    app_->ExitInstance();
    app_.reset();

    // Now no administrator is set up: the local administrator's dialog
    // follows the log-on; a wrong password there shows the server's text and stays.
    ChooseServer();
    LogInAs(servers_->Login(), servers_->Password());
    Expect("176", [this](QDialog* d) {
        EXPECT_EQ(LabelText(d, 1194),
                  "The login failed because no users are setup to access the Server Admin Utility.");
        EXPECT_EQ(LabelText(d, 1193),
                  "Enter the local AXPro admin password to setup the admin utility users.");
        Type(d, 1192, "not the password");
        Press(d, 1);
        ASSERT_TRUE(d->isVisible());
        Type(d, 1192, servers_->LocalAdminPassword());
        Press(d, 1);
    });
    StartApp();
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{notValid}));
    services_->boxes.clear();
    EXPECT_TRUE(app_->Connection().IsRestricted());
    // The directory user moves over, back (the lists as fetched) and over again; OK saves.
    Expect("135", [this](QDialog* d) {
        CCustomListCtrl* available = List(d, 1188);
        CCustomListCtrl* admins = List(d, 1026);
        EXPECT_FALSE(FindControl<QPushButton>(d, 1189)->isEnabled());
        const std::string name = servers_->Login() + " Tester";
        const std::vector<std::string> fetched = Column(available, 0);
        Select(available, RowOf(available, 0, name));
        Press(d, 1189);
        EXPECT_EQ(Column(admins, 0), (std::vector<std::string>{name}));
        Select(admins, 0);
        Press(d, 1190);
        EXPECT_TRUE(Column(admins, 0).empty());
        EXPECT_EQ(Column(available, 0), fetched);
        Select(available, RowOf(available, 0, name));
        Press(d, 1189);
        Press(d, 1191);
    });
    Run(kCmdServerUsers);
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    EXPECT_TRUE(CloseMainWindow());
    app_->ExitInstance();
    app_.reset();

    StartAsNamedAdministrator();
    EXPECT_FALSE(app_->Connection().IsRestricted());
    for (int id : {kCmdDatabases, kCmdServerLog, kCmdMailQueue, kCmdServerUsers, kCmdServerOptions})
        EXPECT_TRUE(app_->IsCommandEnabled(id)) << id;
    // Removing oneself is asked first: No keeps the administrator, Yes takes
    // it off. Enter then leaves without saving: Cancel is the default button.
    services_->boxes.clear();
    services_->AnswerNext(kIdNo);
    services_->AnswerNext(kIdYes);
    Expect("135", [this](QDialog* d) {
        CCustomListCtrl* admins = List(d, 1026);
        const std::string name = servers_->Login() + " Tester";
        auto removeByMouse = [&] {
            const int row = RowOf(admins, 0, name);
            ASSERT_GE(row, 0);
            QTest::mouseClick(admins->viewport(), Qt::LeftButton, {},
                              admins->visualItemRect(admins->Row(row)).center());
            QTest::mouseClick(FindControl<QPushButton>(d, 1190), Qt::LeftButton);
        };
        removeByMouse();
        EXPECT_EQ(Column(admins, 0), (std::vector<std::string>{name}));
        removeByMouse();
        EXPECT_TRUE(Column(admins, 0).empty());
        auto* cancel = FindControl<QPushButton>(d, 1);
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(cancel->isDefault());
        QTest::keyClick(d, Qt::Key_Return);
    });
    Run(kCmdServerUsers);
    const std::string asked =
        "You are removing yourself (" + servers_->Login() +
        ") from the Server Admin Utility users. Once this is saved, you can no longer log "
        "on to the Server Admin Utility as " +
        servers_->Login() + ". Remove yourself?";
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{asked, asked}));
    ASSERT_EQ(services_->boxes.size(), 2u);
    EXPECT_EQ(services_->boxes[0].type, kMbYesNo | kMbIconWarning | kMbDefButton2);
    // Nothing was saved: the administrator still opens the users' list.
    services_->boxes.clear();
    Expect("135", [this](QDialog* d) {
        EXPECT_EQ(Column(List(d, 1026), 0), (std::vector<std::string>{servers_->Login() + " Tester"}));
        Press(d, 1);
    });
    Run(kCmdServerUsers);
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

TEST_F(AdminWindowsTest, TheDirectorysAdministratorAdministersAFreshServerInFull) {
    StartServers();
    ChooseServer();
    // The test's directory leaves its built-in administrator without a password.
    LogInAs("Administrator", "");
    StartApp();
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
    EXPECT_FALSE(app_->Connection().IsRestricted());
    EXPECT_TRUE(app_->IsCommandEnabled(kCmdDatabases));
    // The main window lies whole on the screen.
    const QWidget* frame = app_->GetMainFrame();
    ASSERT_NE(frame->screen(), nullptr);
    EXPECT_TRUE(frame->screen()->availableGeometry().contains(frame->geometry()))
        << frame->geometry().y() << "+" << frame->geometry().height() << " on "
        << frame->screen()->availableGeometry().height();
}

TEST_F(AdminWindowsTest, AServerWithoutItsDirectoryServerOffersOnlyTheDirectoryOptions) {
    StartServers();
    // A product server started while its directory server is away.
    ASSERT_EQ(servers_->StopDirectoryWithin(60), 0);
    ASSERT_EQ(servers_->StopServerWithin(60), 0);
    std::string why;
    ASSERT_TRUE(servers_->RestartServer(&why)) << why;
    SaveServerEntry();
    ChooseServer();
    Expect("176", [this](QDialog* d) {
        EXPECT_EQ(d->windowTitle().toStdString(), "Directory Server Connection Error");
        EXPECT_EQ(LabelText(d, 1194),
                  "The Ambrix Pro server could not establish a connection with the Norvane directory server. "
                  "Please make sure the Norvane directory server is running.");
        Type(d, 1192, servers_->LocalAdminPassword());
        Press(d, 1);
    });
    StartApp();
    EXPECT_TRUE(app_->Connection().IsRestricted());
    EXPECT_FALSE(app_->Connection().ServerUsersAvailable());
    app_->GetMainFrame()->UpdateCommandStates();
    for (int id : {kCmdDatabases, kCmdServerLog, kCmdMailQueue, kCmdServerUsers})
        EXPECT_FALSE(app_->GetMainFrame()->CommandAction(id)->isEnabled()) << id;
    EXPECT_TRUE(app_->GetMainFrame()->CommandAction(kCmdServerOptions)->isEnabled());
    Expect("59394", [](QDialog* d) {
        auto* tabs = FindControl<QTabWidget>(d, 12320);
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->count(), 1);
        EXPECT_EQ(tabs->tabText(0).toStdString(), "Directory Server");
        Press(d, 1);
    });
    Run(kCmdServerOptions);
    EXPECT_FALSE(app_->IsCommandEnabled(kCmdServerUsers)) << "the directory server is still away";
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

// ---------------------------------------------------------------- projects

TEST_F(AdminWindowsTest, AProjectIsCreatedOpenedChangedRemovedAndAddedAgain) {
    StartServers();
    MakeLoginAnAdministrator();
    StartAsNamedAdministrator();
    services_->boxes.clear();

    Expect("141", [this](QDialog* d) {
        CCustomListCtrl* list = List(d, 1057);
        EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Sample"}));
        EXPECT_FALSE(FindControl<QPushButton>(d, 1062)->isEnabled()) << "Edit waits for a selection";
        // A UNIX server without full paths refuses a slash; the trailing
        // dots and spaces go before the server sees the name.
        Expect("142", [](QDialog* name) {
            Type(name, 1066, "team/x");
            Press(name, 1077);
            ASSERT_TRUE(name->isVisible());
            Type(name, 1066, "Team. .");
            Press(name, 1077);
        });
        Expect("143", [](QDialog* settings) {
            EXPECT_EQ(FindControl<QLineEdit>(settings, 1070)->text().toStdString(), "Team");
            EXPECT_TRUE(FindControl<QPushButton>(settings, 2)->isEnabled())
                << "Cancel gives a new database up";
            Press(settings, 1139);
            ASSERT_TRUE(settings->isVisible()) << "a description is needed";
            Type(settings, 1069, "Team Tracker");
            Press(settings, 1139);
        });
        Press(d, 1060);
        EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Sample", "Team Tracker"}));
        EXPECT_EQ(list->GetItemText(1, 2), "Team");

        // Down on the last row is refused; Up moves the new project first.
        Select(list, 1);
        Press(d, 1059);
        Press(d, 1058);
        EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Team Tracker", "Sample"}));
        EXPECT_EQ(list->GetSelectedRows(), (std::vector<int>{0}));
    });
    Run(kCmdDatabases);
    ASSERT_GE(services_->boxes.size(), 3u) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(services_->boxes[0].text,
              "A directory name cannot contain any of the following characters:\n\t /\n\nPlease reenter the "
              "directory without one of these characters.");
    EXPECT_EQ(services_->boxes[1].text, "Please enter a description for this database.");
    const std::string setUp = services_->boxes[2].text;
    EXPECT_EQ(setUp.rfind("The new database has been successfully setup.", 0), 0u) << setUp;
    EXPECT_NE(setUp.find(servers_->DataFolder() + "/AXServDb/AXDbs/Team"), std::string::npos) << setUp;
    EXPECT_NE(setUp.find("3. You have been added to the administrator group for this new database."),
              std::string::npos);
    EXPECT_EQ(services_->boxes[2].helpTopic, "Backing up a database.html");
    EXPECT_EQ(services_->boxes.back().text, "You can't move this database down anymore.");

    // The new project opens in a desktop client, its creator an administrator there.
    {
        ax::testing::TrackerClient client(servers_->ServerPort());
        auto greeting = client.Connect();
        ASSERT_TRUE(greeting && greeting->GetStatus() == 0) << client.StatusText();
        CAXDropdownData* databases = greeting->GetDatabaseList();
        const int32_t index = databases->FindTextC("Team Tracker");
        ASSERT_GT(index, 0);
        int32_t teamId = -1;
        ASSERT_TRUE(databases->GetIdAt(index, &teamId));
        auto logon = client.LogOn(teamId, servers_->Login(), servers_->Password());
        EXPECT_TRUE(logon && logon->GetStatus() == 0) << client.StatusText();
        client.LogOff();
    }

    // Settings changed, then the project removed and added again from the server's folder.
    // Beside it lies a folder as a killed conversion leaves it: tables, and the
    // mark of the unfinished conversion.
    const std::string projects = servers_->DataFolder() + "/AXServDb/AXDbs/";
    std::filesystem::create_directory(projects + "Half");
    for (const char* table : {"OWNERLCK.AXT", "DEFECTS.AXT", "DEFECTS.FPT"})
        std::filesystem::copy_file(projects + "Sample/" + table, projects + "Half/" + table);
    std::ofstream(projects + "Half/CONVERSION.UNFINISHED").flush();
    services_->boxes.clear();
    services_->AnswerNext(kIdYes);
    Expect("141", [this](QDialog* d) {
        CCustomListCtrl* list = List(d, 1057);
        Select(list, RowOf(list, 1, "Team Tracker"));
        Expect("143", [](QDialog* settings) {
            EXPECT_TRUE(FindControl<QPushButton>(settings, 2)->isEnabled());
            Type(settings, 1069, "Team Bugs");
            FindControl<QCheckBox>(settings, 1072)->setChecked(true);
            EXPECT_FALSE(FindControl<QCheckBox>(settings, 1071)->isEnabled());
            Press(settings, 1139);
        });
        Press(d, 1062);
        EXPECT_EQ(RowOf(list, 1, "Team Tracker"), -1);
        Select(list, RowOf(list, 1, "Team Bugs"));
        Press(d, 1063);
        EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Sample"}));
        Expect("152", [](QDialog* add) {
            EXPECT_FALSE(FindControl<QPushButton>(add, 1)->isEnabled()) << "OK waits for a path";
            // The unfinished conversion is refused, saying so; the dialog stays.
            Type(add, 1090, "Half");
            Press(add, 1);
            ASSERT_TRUE(add->isVisible());
            Type(add, 1090, "typed");
            // The folder list offers the removed project; cancelling it keeps the typed path.
            Press(add, 1141);
            EXPECT_EQ(FindControl<QLineEdit>(add, 1090)->text().toStdString(), "typed");
            Press(add, 1141);
            EXPECT_EQ(FindControl<QLineEdit>(add, 1090)->text().toStdString(), "Team");
            Press(add, 1);
        });
        Expect("153", [](QDialog* folders) { folders->reject(); });
        Expect("153", [](QDialog* folders) {
            CCustomListCtrl* names = List(folders, 1092);
            EXPECT_EQ(Column(names, 0), (std::vector<std::string>{"Team"}));
            Select(names, 0);
            Press(folders, 1);
        });
        Expect("143", [](QDialog* settings) {
            Type(settings, 1069, "Team Again");
            FindControl<QCheckBox>(settings, 1075)->setChecked(false);
            Press(settings, 1139);
        });
        Press(d, 1140);
        EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Sample", "Team Again"}));
    });
    Run(kCmdDatabases);
    ASSERT_EQ(services_->boxes.size(), 4u) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(services_->boxes[0].text, "Are you sure you want to remove this database?");
    EXPECT_EQ(services_->boxes[1].text.rfind("The selected database has been removed", 0), 0u);
    EXPECT_EQ(services_->boxes[1].helpTopic, "Deleting a database.html");
    EXPECT_EQ(services_->boxes[2].text,
              "The database is not open or the name is incorrect.  The folder holds a database whose conversion did "
              "not finish, and it cannot be used. Convert the old database again.");
    const std::string added = services_->boxes[3].text;
    EXPECT_EQ(added.rfind("The existing database has been successfully added.", 0), 0u) << added;
    EXPECT_NE(added.find("2. You marked the database as inactive"), std::string::npos);
    EXPECT_EQ(added.find("3. You have been added"), std::string::npos)
        << "an added database changes no group";
    EXPECT_TRUE(script_.empty());
}

// The last database removed from the list leaves its place free: the next
// one created takes it at once, without a restart. A description another
// database has is said by name, and the settings come back as typed to be
// given another one. Typed and clicked as a user does.
TEST_F(AdminWindowsTest, ARemovedLastDatabaseBlocksNoNewOneAndATakenDescriptionIsSaid) {
    StartServers();
    MakeLoginAnAdministrator();
    StartAsNamedAdministrator();
    services_->boxes.clear();
    // Create: the folder's name, then the settings with the description.
    auto create = [&](const char* folder, const char* description) {
        Expect("142", [folder](QDialog* name) {
            TypeKeys(name, 1066, folder);
            Click(name, 1077);
        });
        Expect("143", [description](QDialog* settings) {
            TypeKeys(settings, 1069, description);
            Click(settings, 1139);
        });
    };
    Expect("141", [&](QDialog* d) {
        CCustomListCtrl* list = List(d, 1057);
        create("X1", "X1");
        Click(d, 1060);
        ASSERT_EQ(Column(list, 1), (std::vector<std::string>{"Sample", "X1"}));
        Select(list, RowOf(list, 1, "X1"));
        services_->AnswerNext(kIdYes);  // the removal's question
        Click(d, 1063);
        ASSERT_EQ(Column(list, 1), (std::vector<std::string>{"Sample"}));
        create("X2", "X2");
        Click(d, 1060);
        EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Sample", "X2"}));

        // Another database's description: said, and asked again with what was typed.
        create("X3", "Sample");
        Expect("143", [](QDialog* settings) {
            EXPECT_EQ(FindControl<QLineEdit>(settings, 1069)->text().toStdString(), "Sample");
            TypeKeys(settings, 1069, "X3");
            Click(settings, 1139);
        });
        Click(d, 1060);
        EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Sample", "X2", "X3"}));

        // A folder name the server refuses: said with the character, and
        // asked again with the name as typed (Escape then leaves).
        Expect("142", [](QDialog* name) {
            TypeKeys(name, 1066, "X|4");
            Click(name, 1077);
        });
        Expect("142", [](QDialog* name) {
            EXPECT_EQ(FindControl<QLineEdit>(name, 1066)->text().toStdString(), "X|4");
            EXPECT_EQ(FindControl<QLineEdit>(name, 1066)->selectedText().toStdString(), "X|4");
            QTest::keyClick(name, Qt::Key_Escape);
        });
        Click(d, 1060);
        EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Sample", "X2", "X3"}));
    });
    Run(kCmdDatabases);
    bool taken = false, unknown = false, refused = false;
    for (const auto& box : services_->boxes) {
        taken = taken || box.text == "The description \"Sample\" is taken by another database: give this one a "
                                     "description of its own.";
        unknown = unknown || box.text.find("An unknown error occurred.") != std::string::npos;
        refused = refused || box.text == "Invalid parameters were passed for the transaction.  Invalid characters in "
                                             "directory name. \"|\" cannot be used in it.";
    }
    EXPECT_TRUE(taken) << ::testing::PrintToString(services_->Texts());
    EXPECT_TRUE(refused) << ::testing::PrintToString(services_->Texts());
    EXPECT_FALSE(unknown) << ::testing::PrintToString(services_->Texts());
    EXPECT_TRUE(script_.empty());
}

// ---------------------------------------------------------------- server options

TEST_F(AdminWindowsTest, OptionsOfEveryPageAreReadBackAfterAServerRestart) {
    StartServers();
    MakeLoginAnAdministrator();
    StartAsNamedAdministrator();
    Expect("59394", [this](QDialog* d) {
        auto* tabs = FindControl<QTabWidget>(d, 12320);
        ASSERT_EQ(tabs->count(), 4);
        // Log: a UNIX server writes to its system log and has no service warning.
        EXPECT_EQ(LabelText(d, 1081), "Write to UNIX system log:");
        EXPECT_FALSE(FindControl<QCheckBox>(d, 1086)->isVisibleTo(d));
        FindControl<QComboBox>(d, 1087)->setCurrentIndex(3);
        FindControl<QCheckBox>(d, 1085)->setChecked(true);
        // Send Mail: no MAPI here, and why.
        EXPECT_FALSE(FindControl<QCheckBox>(d, 1107)->isEnabled());
        EXPECT_EQ(
            LabelText(d, 1172),
            "MAPI options are disabled because the Ambrix server is not running on a Windows platform.  "
            "MAPI is only available on the Windows operating system.");
        FindControl<QCheckBox>(d, 1111)->click();
        EXPECT_TRUE(FindControl<QLineEdit>(d, 1113)->isEnabled());
        Type(d, 1113, "mail.example.test");
        // Server: the minutes' rule on leaving, then the values kept.
        tabs->setCurrentIndex(2);
        auto* web = FindControl<QLineEdit>(d, 1102);
        web->clear();
        QTest::keyClicks(web, "3");
        emit web->editingFinished();
        EXPECT_EQ(web->text().toStdString(), "5");
        Type(d, 1102, "30");
        Type(d, 1106, "20");
        Type(d, 1105, "Welcome, team");
        // A blank local admin password keeps the page.
        Type(d, 1186, "");
        tabs->setCurrentIndex(3);
        EXPECT_EQ(tabs->currentIndex(), 2);
        Type(d, 1186, "Chosen2027");
        Type(d, 1187, "Chosen2027");
        // Directory Server: the refresh interval.
        tabs->setCurrentIndex(3);
        ASSERT_EQ(tabs->currentIndex(), 3);
        FindControl<QComboBox>(d, 1183)->setCurrentIndex(3);
        Press(d, 1);
    });
    Run(kCmdServerOptions);
    ASSERT_EQ(services_->Texts(), (std::vector<std::string>{"Local AXPro admin password cannot be blank."}));
    services_->boxes.clear();
    EXPECT_TRUE(CloseMainWindow()) << "the password is not the default any more: no prompt";
    app_->ExitInstance();
    app_.reset();

    ASSERT_EQ(servers_->StopServerWithin(60), 0);
    std::string why;
    ASSERT_TRUE(servers_->RestartServer(&why)) << why;
    SaveServerEntry();
    StartAsNamedAdministrator();
    Expect("59394", [](QDialog* d) {
        EXPECT_EQ(FindControl<QComboBox>(d, 1087)->currentText().toStdString(), "Warning");
        EXPECT_TRUE(FindControl<QCheckBox>(d, 1085)->isChecked());
        EXPECT_TRUE(FindControl<QCheckBox>(d, 1111)->isChecked());
        EXPECT_EQ(FindControl<QLineEdit>(d, 1113)->text().toStdString(), "mail.example.test");
        EXPECT_EQ(FindControl<QLineEdit>(d, 1102)->text().toStdString(), "30");
        EXPECT_EQ(FindControl<QLineEdit>(d, 1106)->text().toStdString(), "20");
        EXPECT_EQ(FindControl<QLineEdit>(d, 1105)->text().toStdString(), "Welcome, team");
        EXPECT_EQ(FindControl<QComboBox>(d, 1183)->currentText().toStdString(), "30 minutes");
        EXPECT_EQ(FindControl<QLineEdit>(d, 1184)->text().toStdString(), "127.0.0.1");
        d->reject();
    });
    Run(kCmdServerOptions);
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

TEST_F(AdminWindowsTest, TickingSmtpShowsItsNoteWithoutMovingOkFromUnderThePointer) {
    StartServers();
    MakeLoginAnAdministrator();
    StartAsNamedAdministrator();
    Expect("59394", [](QDialog* d) {
        auto* tabs = FindControl<QTabWidget>(d, 12320);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(1).center());
        ASSERT_EQ(tabs->currentIndex(), 1);
        auto* smtp = FindControl<QCheckBox>(d, 1111);
        auto* note = FindControl<QWidget>(d, 1177);
        auto* ok = FindControl<QPushButton>(d, 1);
        ASSERT_FALSE(smtp->isChecked()) << "a fresh server sends no mail";
        EXPECT_FALSE(note->isVisible());
        Settle();
        const QPoint okBefore = ok->mapToGlobal(QPoint(0, 0));
        const QSize sizeBefore = d->size();
        // On the box itself, at the left of the check box.
        const QPoint box(smtp->height() / 2, smtp->height() / 2);
        QTest::mouseClick(smtp, Qt::LeftButton, Qt::NoModifier, box);
        Settle();
        EXPECT_TRUE(smtp->isChecked());
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(ok->mapToGlobal(QPoint(0, 0)), okBefore);
        EXPECT_EQ(d->size(), sizeBefore);
        // And back: the note goes, OK stays.
        QTest::mouseClick(smtp, Qt::LeftButton, Qt::NoModifier, box);
        Settle();
        EXPECT_FALSE(note->isVisible());
        EXPECT_EQ(ok->mapToGlobal(QPoint(0, 0)), okBefore);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    Run(kCmdServerOptions);
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

TEST_F(AdminWindowsTest, TheDirectoryPageTestsTheTypedSettingsAndKeepsTheSession) {
    StartServers();
    MakeLoginAnAdministrator();
    StartAsNamedAdministrator();
    const int32_t session = app_->Connection().Server().GetSessionId();
    Expect("59394", [this](QDialog* d) {
        FindControl<QTabWidget>(d, 12320)->setCurrentIndex(3);
        Type(d, 1180, "not the password");
        Press(d, 1195);
        Type(d, 1180, servers_->CommunicationPassword());
        Press(d, 1195);
        d->reject();
    });
    Run(kCmdServerOptions);
    ASSERT_EQ(services_->boxes.size(), 2u) << ::testing::PrintToString(services_->Texts());
    EXPECT_EQ(services_->boxes[1].text, "Test Connection Successful");
    EXPECT_EQ(app_->Connection().Server().GetSessionId(), session);

    // What is no port is refused by Test Connection and by OK, naming the
    // field; the sheet stays with what was typed.
    services_->boxes.clear();
    Expect("59394", [](QDialog* d) {
        FindControl<QTabWidget>(d, 12320)->setCurrentIndex(3);
        auto* port = FindControl<QLineEdit>(d, 1185);
        for (const char* typed : {"29x64;", ""}) {
            port->selectAll();
            QTest::keyClick(port, Qt::Key_Delete);
            QTest::keyClicks(port, typed);
            QTest::mouseClick(FindControl<QPushButton>(d, 1195), Qt::LeftButton);
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
            EXPECT_TRUE(d->isVisible()) << typed;
            EXPECT_EQ(port->text().toStdString(), typed);
        }
        d->reject();
    });
    Run(kCmdServerOptions);
    const std::string takes = " Directory server port takes a whole number from 1 to 65535.";
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{"\"29x64;\" is not a whole number." + takes,
                                                            "\"29x64;\" is not a whole number." + takes,
                                                            "Directory server port is empty." + takes,
                                                            "Directory server port is empty." + takes}));
}

// The settings of a new database cancelled, by Escape or by a click on
// Cancel, leave nothing on the server: its folder is gone, the user is told
// so, and the name can be given again. A folder that is there already
// (another database, taken off the list) is said, with the way to list it.
TEST_F(AdminWindowsTest, CancellingANewDatabasesSettingsLeavesNothingAndTheNameCanBeGivenAgain) {
    StartServers();
    MakeLoginAnAdministrator();
    StartAsNamedAdministrator();
    services_->boxes.clear();
    const std::string projects = servers_->DataFolder() + "/AXServDb/AXDbs/";
    auto name = [&](const char* folder) {
        Expect("142", [folder](QDialog* dialog) {
            TypeKeys(dialog, 1066, folder);
            QTest::keyClick(FindControl<QLineEdit>(dialog, 1066), Qt::Key_Return);
        });
    };
    const std::string cancelled =
        "The process of creating a new database has been canceled. Its folder \"Gone\" was removed from the "
        "server; the name can be given again.";
    Expect("141", [&](QDialog* d) {
        CCustomListCtrl* list = List(d, 1057);
        // Escape.
        name("Gone");
        Expect("143", [this, &projects](QDialog* settings) {
            EXPECT_TRUE(std::filesystem::exists(projects + "Gone")) << "created before its settings";
            QTest::keyClick(settings, Qt::Key_Escape);
        });
        Click(d, 1060);
        EXPECT_FALSE(std::filesystem::exists(projects + "Gone"));
        EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Sample"}));
        // Cancel, clicked: the same name again.
        name("Gone");
        Expect("143", [](QDialog* settings) { Click(settings, 2); });
        Click(d, 1060);
        EXPECT_FALSE(std::filesystem::exists(projects + "Gone"));
        // And once more, kept this time.
        name("Gone");
        Expect("143", [](QDialog* settings) {
            TypeKeys(settings, 1069, "Gone Again");
            Click(settings, 1139);
        });
        Click(d, 1060);
        EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"Sample", "Gone Again"}));
        // Taken off the list, its folder stays: a new database there is
        // refused, saying how to list it, and the name is asked again as typed.
        Select(list, RowOf(list, 1, "Gone Again"));
        services_->AnswerNext(kIdYes);
        Click(d, 1063);
        name("Gone");
        Expect("142", [](QDialog* dialog) {
            EXPECT_EQ(FindControl<QLineEdit>(dialog, 1066)->text().toStdString(), "Gone");
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        Click(d, 1060);
        EXPECT_TRUE(std::filesystem::exists(projects + "Gone/DEFECTS.AXT")) << "the database taken off stays";
    });
    Run(kCmdDatabases);
    const std::vector<std::string> texts = services_->Texts();
    ASSERT_GE(texts.size(), 5u) << ::testing::PrintToString(texts);
    EXPECT_EQ(texts[0], cancelled);
    EXPECT_EQ(texts[1], cancelled);
    EXPECT_EQ(texts[2].rfind("The new database has been successfully setup.", 0), 0u) << texts[2];
    EXPECT_EQ(texts.back(),
              "The database directory already exists.  It holds a database: Add Existing Database puts it on the "
              "list.");
    EXPECT_TRUE(script_.empty());
}

// ---------------------------------------------------------------- server options

// The server page's port is what was typed, keys and all: a value no start
// could listen on (0, above 65535, below 1024, letters, nothing) is refused
// by OK naming the field, with the text left as typed; a good one with a
// leading zero is saved as its number.
TEST_F(AdminWindowsTest, TheServerPortIsTakenAsTypedAndABadOneIsRefusedNamingTheField) {
    StartServers();
    MakeLoginAnAdministrator();
    StartAsNamedAdministrator();
    services_->boxes.clear();
    const std::vector<std::string> refused = {"0", "99999", "80", "", "8o99"};
    Expect("59394", [&refused](QDialog* d) {
        auto* tabs = FindControl<QTabWidget>(d, 12320);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(2).center());
        ASSERT_EQ(tabs->currentIndex(), 2);
        auto* port = FindControl<QLineEdit>(d, 1097);
        for (const std::string& typed : refused) {
            port->selectAll();
            QTest::keyClick(port, Qt::Key_Delete);
            QTest::keyClicks(port, QString::fromStdString(typed));
            EXPECT_EQ(port->text().toStdString(), typed);
            QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
            EXPECT_TRUE(d->isVisible()) << typed;
            EXPECT_EQ(port->text().toStdString(), typed) << "left as typed";
            EXPECT_EQ(tabs->currentIndex(), 2);
        }
        port->selectAll();
        QTest::keyClick(port, Qt::Key_Delete);
        QTest::keyClicks(port, "09000");
        EXPECT_EQ(port->text().toStdString(), "09000");
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
    });
    Run(kCmdServerOptions);
    const std::string takes = " Server port takes a whole number from 1024 to 65535.";
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"0 is out of range." + takes, "99999 is out of range." + takes,
                                        "80 is out of range." + takes, "Server port is empty." + takes,
                                        "\"8o99\" is not a whole number." + takes}));
    services_->boxes.clear();
    Expect("59394", [](QDialog* d) {
        EXPECT_EQ(FindControl<QLineEdit>(d, 1097)->text().toStdString(), "9000");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    Run(kCmdServerOptions);
    EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
}

// Every number field of the sheet over the same typed texts, by keys and a
// click on OK against the real servers: a text that reads whole is saved as
// its number (read back by a new sheet); a whole number of minutes outside
// the range follows its limit when the field is left; any other text is
// said by the field while it is typed (a tip, where typing on cannot mend
// it) and refused by OK naming the field, left as typed, nothing saved.
TEST_F(AdminWindowsTest, EveryNumberFieldOfTheSheetSavesWhatIsTypedOrRefusesItNamingTheField) {
    StartServers();
    MakeLoginAnAdministrator();
    StartAsNamedAdministrator();
    struct Place {
        int tab;
        int id;
        std::string name;
        std::string range;
    };
    const Place places[] = {
        {2, 1097, "Server port", "from 1024 to 65535"},
        {2, 1102, "Web users' log-out minutes", "from 5 to 1440"},
        {2, 1106, "SOAP users' log-out minutes", "from 5 to 1440"},
        {3, 1185, "Directory server port", "from 1 to 65535"},
    };
    enum Outcome { kSaved, kNotWhole, kOutOfRange, kEmpty };
    struct Cell {
        Outcome outcome;
        const char* saved = "";  // what a new sheet shows (kSaved)
    };
    const Cell notWhole{kNotWhole}, outOfRange{kOutOfRange}, empty{kEmpty};
    struct Row {
        const char* typed;
        Cell cells[4];  // by place
    };
    const Row rows[] = {
        {"1,5", {notWhole, notWhole, notWhole, notWhole}},
        {"1.5", {notWhole, notWhole, notWhole, notWhole}},
        {"-0", {outOfRange, {kSaved, "5"}, {kSaved, "5"}, outOfRange}},
        {"1e3", {notWhole, notWhole, notWhole, notWhole}},
        {" 2000 ", {{kSaved, "2000"}, outOfRange, {kSaved, "1440"}, {kSaved, "2000"}}},
        {"2147483648", {outOfRange, outOfRange, outOfRange, outOfRange}},
        {"2147483647", {outOfRange, outOfRange, {kSaved, "1440"}, outOfRange}},
        {"-2147483648", {outOfRange, {kSaved, "5"}, {kSaved, "5"}, outOfRange}},
        {"", {empty, empty, empty, empty}},
    };
    for (const Row& row : rows) {
        for (int at = 0; at < 4; ++at) {
            const Place& place = places[at];
            const Cell& cell = row.cells[at];
            SCOPED_TRACE(place.name + " \"" + row.typed + "\"");
            services_->boxes.clear();
            std::string tip;
            std::string left;
            bool stayed = false;
            Expect("59394", [&](QDialog* d) {
                QTabBar* bar = FindControl<QTabWidget>(d, 12320)->tabBar();
                QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(place.tab).center());
                TypeKeys(d, place.id, row.typed);
                tip = ShownInputRefusal().toStdString();
                Click(d, 1);
                stayed = d->isVisible();
                left = FindControl<QLineEdit>(d, place.id)->text().toStdString();
                if (stayed) QTest::keyClick(d, Qt::Key_Escape);
            });
            Run(kCmdServerOptions);
            if (cell.outcome == kSaved) {
                EXPECT_FALSE(stayed);
                EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
                Expect("59394", [&](QDialog* d) {
                    EXPECT_EQ(FindControl<QLineEdit>(d, place.id)->text().toStdString(), cell.saved);
                    QTest::keyClick(d, Qt::Key_Escape);
                });
                Run(kCmdServerOptions);
                continue;
            }
            EXPECT_TRUE(stayed);
            EXPECT_EQ(left, row.typed) << "left as typed";
            const std::string typed = row.typed;
            std::string number = typed;  // as the refusal quotes it: without the blanks around it
            number.erase(0, number.find_first_not_of(' '));
            number.erase(number.find_last_not_of(' ') + 1);
            const std::string takes = place.name + " takes a whole number " + place.range + ".";
            const std::string said = cell.outcome == kNotWhole     ? "\"" + number + "\" is not a whole number. "
                                     : cell.outcome == kOutOfRange ? number + " is out of range. "
                                                                   : place.name + " is empty. ";
            EXPECT_EQ(services_->Texts(), std::vector<std::string>{said + takes});
            // A tip where typing on could not make a number of the field.
            const bool mayGoOn = cell.outcome == kEmpty || typed == "-0";
            EXPECT_EQ(tip, mayGoOn ? "" : takes);
        }
    }
}

// The directory page refuses an address that names no host and a blank
// connection password, naming the field, by OK and by Test Connection; the
// sheet stays with what was typed and nothing is saved.
TEST_F(AdminWindowsTest, TheDirectoryPageRefusesAnAddressOfNoHostAndABlankPassword) {
    StartServers();
    MakeLoginAnAdministrator();
    StartAsNamedAdministrator();
    services_->boxes.clear();
    Expect("59394", [](QDialog* d) {
        auto* tabs = FindControl<QTabWidget>(d, 12320);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(3).center());
        ASSERT_EQ(tabs->currentIndex(), 3);
        auto* address = FindControl<QLineEdit>(d, 1184);
        auto* password = FindControl<QLineEdit>(d, 1180);
        const QString ownAddress = address->text();
        address->selectAll();
        QTest::keyClicks(address, "no such host;x");
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        ASSERT_TRUE(d->isVisible());
        EXPECT_EQ(address->text().toStdString(), "no such host;x");
        EXPECT_EQ(d->focusWidget(), address);
        QTest::mouseClick(FindControl<QPushButton>(d, 1195), Qt::LeftButton);
        address->selectAll();
        QTest::keyClicks(address, ownAddress);
        password->selectAll();
        QTest::keyClick(password, Qt::Key_Delete);
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        ASSERT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), password);
        QTest::mouseClick(FindControl<QPushButton>(d, 1195), Qt::LeftButton);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    Run(kCmdServerOptions);
    const std::string noHost =
        "The directory server address must be a host name or an IPv4 address, not \"no such host;x\".";
    const std::string blank =
        "The connection password cannot be blank: the product server logs on to the directory server with it.";
    EXPECT_EQ(services_->Texts(), (std::vector<std::string>{noHost, noHost, blank, blank}));

    services_->boxes.clear();
    Expect("59394", [](QDialog* d) {
        EXPECT_EQ(FindControl<QLineEdit>(d, 1184)->text().toStdString(), "127.0.0.1");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    Run(kCmdServerOptions);
}

// ---------------------------------------------------------------- log and mail

TEST_F(AdminWindowsTest, TheLogFiltersSortsShowsAnEntryAndDeletesUpToTheEndOfToday) {
    StartServers();
    MakeLoginAnAdministrator();
    // Two failed log-ons: unusual activity in the log beside the start's warning.
    GuessLocalPassword(2);
    StartAsNamedAdministrator();
    services_->boxes.clear();
    services_->AnswerNext(kIdOk);
    services_->AnswerNext(kIdYes);
    Expect("137", [this](QDialog* d) {
        CCustomListCtrl* list = List(d, 1053);
        const int all = list->GetItemCount();
        ASSERT_GE(all, 3) << "the start's warning and the failed log-ons";
        EXPECT_EQ(LabelText(d, 1051), std::to_string(all));
        // Newest first; a click on the date turns it round.
        const std::vector<int> newestFirst = [&] {
            std::vector<int> ids;
            for (int row = 0; row < list->GetItemCount(); ++row)
                ids.push_back(static_cast<int>(list->GetItemData(row)));
            return ids;
        }();
        emit list->header()->sectionClicked(0);
        std::vector<int> oldestFirst;
        for (int row = 0; row < list->GetItemCount(); ++row)
            oldestFirst.push_back(static_cast<int>(list->GetItemData(row)));
        EXPECT_EQ(std::vector<int>(newestFirst.rbegin(), newestFirst.rend()), oldestFirst);
        // Unusual activity alone, then warnings and more severe: each its side of the levels.
        FindControl<QComboBox>(d, 1048)->setCurrentIndex(3);
        FindControl<QComboBox>(d, 1049)->setCurrentIndex(2);
        EXPECT_GE(list->GetItemCount(), 2);
        for (const std::string& level : Column(list, 1)) EXPECT_EQ(level, "Unusual Activity");
        FindControl<QComboBox>(d, 1048)->setCurrentIndex(2);
        FindControl<QComboBox>(d, 1049)->setCurrentIndex(0);
        EXPECT_GE(list->GetItemCount(), 1);
        for (const std::string& level : Column(list, 1)) EXPECT_NE(level, "Unusual Activity");
        EXPECT_EQ(LabelText(d, 1051), std::to_string(list->GetItemCount()));
        FindControl<QComboBox>(d, 1048)->setCurrentIndex(4);
        FindControl<QComboBox>(d, 1049)->setCurrentIndex(0);
        ASSERT_EQ(list->GetItemCount(), all);
        Select(list, 0);
        EXPECT_EQ(FindControl<QPlainTextEdit>(d, 1046)->toPlainText().toStdString(), list->GetItemText(0, 3));
        EXPECT_EQ(FindControl<QLineEdit>(d, 1038)->text().toStdString(), list->GetItemText(0, 1));
        // Today's date: every entry so far goes (an entry the server writes
        // afterwards may come in).
        std::vector<int> before;
        for (int row = 0; row < list->GetItemCount(); ++row)
            before.push_back(static_cast<int>(list->GetItemData(row)));
        CNVDate today;
        ASSERT_TRUE(today.SetToday());
        CAXString todayText;
        today.FormatShortDate(todayText);
        Expect("139", [todayText](QDialog* day) {
            EXPECT_EQ(day->windowTitle().toStdString(), "Delete Log Entries");
            Type(day, 1056, "no date");
            Press(day, 1138);
            ASSERT_TRUE(day->isVisible());
            Type(day, 1056, todayText.GetCString());
            Press(day, 1138);
        });
        Press(d, 1033);
        EXPECT_EQ(LabelText(d, 1051), std::to_string(list->GetItemCount()));
        for (int row = 0; row < list->GetItemCount(); ++row)
            EXPECT_EQ(std::count(before.begin(), before.end(), static_cast<int>(list->GetItemData(row))), 0)
                << list->GetItemText(row, 3);
        EXPECT_LT(list->GetItemCount(), all);
        EXPECT_EQ(FindControl<QPlainTextEdit>(d, 1046)->toPlainText().toStdString(), "");
    });
    Run(kCmdServerLog);
    const std::vector<std::string> said = services_->Texts();
    ASSERT_EQ(said.size(), 2u) << ::testing::PrintToString(said);
    // The refusal gives the form the date is read in: today's date, which reads back.
    const std::string refused =
        "The date entered was not a valid entry. Enter the date as this machine writes it, today's for instance: ";
    ASSERT_EQ(said[0].rfind(refused, 0), 0u) << said[0];
    CNVDate example;
    EXPECT_TRUE(example.ParseLocaleDate(said[0].substr(refused.size()).c_str())) << said[0];
    EXPECT_EQ(said[1], "Are you sure you want to delete logged entries?");
}

TEST_F(AdminWindowsTest, TheMailQueueShowsAQueuedMailAndResendsOrDeletesIt) {
    TwoServersSetup setup;
    setup.queueMails = [](CAXMailMessageList& queue) {
        for (const char* subject : {"Defect 12 was assigned to you", "Weekly summary"}) {
            auto* mail = new CAXMailMessage();
            mail->m_subject.Assign(subject);
            mail->m_body.Assign("Body");
            mail->m_numberOfTries = 125;
            mail->AddRecipient("Olga Tester", "olga@example.test", 1, 1);
            mail->AddRecipient("Ivan Tester", "ivan@example.test", 1, 1);
            mail->m_recipients.GetAt(2)->m_couldNotSend = 1;
            queue.Add(mail);
        }
    };
    StartServers(setup);
    MakeLoginAnAdministrator();
    StartAsNamedAdministrator();
    services_->boxes.clear();
    services_->AnswerNext(kIdNo);
    services_->AnswerNext(kIdYes);
    services_->AnswerNext(kIdYes);
    Expect("150", [](QDialog* d) {
        CCustomListCtrl* messages = List(d, 1118);
        CCustomListCtrl* recipients = List(d, 1119);
        ASSERT_EQ(Column(messages, 2),
                  (std::vector<std::string>{"Defect 12 was assigned to you", "Weekly summary"}));
        EXPECT_EQ(Column(messages, 1), (std::vector<std::string>{"125", "125"}));
        EXPECT_FALSE(FindControl<QPushButton>(d, 1125)->isEnabled());
        EXPECT_FALSE(recipients->isEnabled());
        Select(messages, 0);
        EXPECT_TRUE(recipients->isEnabled());
        EXPECT_EQ(Column(recipients, 0), (std::vector<std::string>{"Olga Tester", "Ivan Tester"}));
        EXPECT_EQ(Column(recipients, 2), (std::vector<std::string>{"Internet", "Internet"}));
        EXPECT_EQ(Column(recipients, 3), (std::vector<std::string>{"", "Unable to send to this recipient"}));
        // Two rows: no recipients shown; back to one: its recipients.
        messages->SetRowSelected(1, true);
        EXPECT_EQ(recipients->GetItemCount(), 0);
        EXPECT_FALSE(recipients->isEnabled());
        // No to the question changes nothing; the next action takes the rows then selected.
        Press(d, 1125);
        ASSERT_EQ(messages->GetItemCount(), 2);
        Select(messages, 1);
        EXPECT_EQ(recipients->GetItemCount(), 2);
        Press(d, 1124);
        ASSERT_EQ(messages->GetItemCount(), 2) << "a new attempt keeps the mail queued (sending is off)";
        Select(messages, RowOf(messages, 2, "Weekly summary"));
        Press(d, 1125);
        EXPECT_EQ(Column(messages, 2), (std::vector<std::string>{"Defect 12 was assigned to you"}));
    });
    Run(kCmdMailQueue);
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{"Are you sure you want to delete the selected entries?",
                                        "Are you sure you want to reattempt to send the selected entries?",
                                        "Are you sure you want to delete the selected entries?"}));
}

// ---------------------------------------------------------------- a server restart

TEST_F(AdminWindowsTest, AServerRestartIsToldOnceAndARefusedLogOnAsksTheUserAndClosesWithAWord) {
    StartServers();
    MakeLoginAnAdministrator();
    StartAsNamedAdministrator();
    CAdminMainFrame* frame = app_->GetMainFrame();
    auto restart = [this] {
        ASSERT_EQ(servers_->StopServerWithin(60), 0);
        std::string why;
        ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    };
    auto serverLog = [frame] {
        QApplication::setActiveWindow(frame);
        QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier);
        Settle();
    };

    restart();
    serverLog();  // the connection is found lost: said once, no window
    Expect("137", [](QDialog* d) { d->reject(); });
    serverLog();  // logged on again by itself: the window opens
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), "Connected to the server again.");
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{CAdminConnection::kConnectionLostText});
    services_->boxes.clear();

    // The server refuses the kept log-on after the next restart: the user
    // is asked to log on, cancels, and is told that the program closes.
    restart();
    ax::testing::MakeOnlyAdministrator(*servers_, "Administrator");
    serverLog();
    Expect("130", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    serverLog();
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{
                  CAdminConnection::kConnectionLostText,
                  "The connection to the server is back, but the server did not take the log-on kept from before. "
                  "Log on again.",
                  "Login operation cancelled",
                  "The Server Admin Utility is not logged on to a server and closes now."}));
    EXPECT_TRUE(app_->EndRequested());
    EXPECT_FALSE(frame->isVisible());
}

// ---------------------------------------------------------------- closing and the program

// The server stops while the options are open: OK says the connection is
// lost and the sheet stays with what was typed; once the server is back,
// OK saves it. Typed and clicked as a user does.
TEST_F(AdminWindowsTest, ASheetOpenWhileTheServerStopsKeepsWhatWasTypedUntilItIsSaved) {
    StartServers();
    MakeLoginAnAdministrator();
    StartAsNamedAdministrator();
    services_->boxes.clear();
    Expect("59394", [this](QDialog* d) {
        FindControl<QTabWidget>(d, 12320)->setCurrentIndex(2);
        auto* welcome = FindControl<QLineEdit>(d, 1105);
        ASSERT_NE(welcome, nullptr);
        welcome->setFocus();
        welcome->selectAll();
        QTest::keyClick(welcome, Qt::Key_Delete);
        QTest::keyClicks(welcome, "Typed while away");
        ASSERT_EQ(servers_->StopServerWithin(60), 0);
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(welcome->text().toStdString(), "Typed while away");
        EXPECT_EQ(services_->Texts(), std::vector<std::string>{CAdminConnection::kConnectionLostText});
        std::string why;
        ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
    });
    Run(kCmdServerOptions);
    Expect("59394", [](QDialog* d) {
        EXPECT_EQ(FindControl<QLineEdit>(d, 1105)->text().toStdString(), "Typed while away");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    Run(kCmdServerOptions);
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(services_->Texts(), std::vector<std::string>{CAdminConnection::kConnectionLostText});
}

TEST_F(AdminWindowsTest, ClosingAsksWhileThePasswordIsTheDefaultAndCannotBeToldToStopAsking) {
    StartServers();
    MakeLoginAnAdministrator();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        StartAsNamedAdministrator();
        // Yes opens the server page of the options; the program stays.
        Expect("171", [](QDialog* d) {
            EXPECT_EQ(FindControl<QCheckBox>(d, 1173), nullptr) << "no way to be left alone for good";
            Press(d, 1);
        });
        Expect("59394", [](QDialog* d) {
            EXPECT_EQ(FindControl<QTabWidget>(d, 12320)
                          ->tabText(FindControl<QTabWidget>(d, 12320)->currentIndex())
                          .toStdString(),
                      "Server");
            d->reject();
        });
        EXPECT_FALSE(CloseMainWindow());
        EXPECT_TRUE(app_->GetMainFrame()->isVisible());
        // No closes.
        Expect("171", [](QDialog* d) { Press(d, 2); });
        Run(kCmdExit);
        EXPECT_FALSE(app_->GetMainFrame()->isVisible());
        app_->ExitInstance();
        app_.reset();
        EXPECT_TRUE(script_.empty());
    }
}

TEST_F(AdminWindowsTest, TheProgramAsItsMainRunsItAnswersItsShortcutsAndMenus) {
    TwoServersSetup setup;
    setup.drawLocalAdminPassword = true;
    StartServers(setup);
    MakeLoginAnAdministrator();
    ChooseServer();
    LogInAs(servers_->Login(), servers_->Password());
    Expect("137", [](QDialog* d) { Press(d, 2); });
    Expect("100", [](QDialog* d) {
        EXPECT_EQ(LabelText(d, 1159), "version 6.0.3");
        d->accept();
    });
    // A new server connection to the same server, then the program ends from its menu.
    services_->AnswerNext(kIdYes);
    ChooseServer();
    LogInAs(servers_->Login(), servers_->Password());
    // Once the main window is up (after the log-on's dialogs), the menus and a shortcut.
    bool driven = false;
    std::function<void()> drive = [this, &driven, &drive] {
        CAmbrixAdminApp* app = CAmbrixAdminApp::Current();
        CAdminMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
        if (frame == nullptr || !frame->isVisible()) {
            QTimer::singleShot(0, drive);
            return;
        }
        EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), "Ready");
        EXPECT_EQ(frame->menuBar()->actions().size(), 4);
        QApplication::setActiveWindow(frame);
        QTest::keyClick(frame, Qt::Key_O, Qt::ControlModifier);
        frame->CommandAction(kCmdAbout)->trigger();
        frame->CommandAction(kCmdNewServerConnection)->trigger();
        EXPECT_TRUE(frame->isVisible());
        frame->CommandAction(kCmdExit)->trigger();
        driven = true;
    };
    QTimer::singleShot(0, drive);
    CAmbrixAdminApp::Options options;
    options.installWidgetServices = false;
    EXPECT_EQ(RunAdminProgram(options), 0);
    EXPECT_TRUE(driven) << ::testing::PrintToString(shown_);
    EXPECT_TRUE(script_.empty());
    EXPECT_EQ(services_->Texts(),
              (std::vector<std::string>{
                  "Are you sure you want to disconnect from the current Ambrix Pro Server?"}));
}

// ---------------------------------------------------------------- pictures

TEST_F(AdminWindowsTest, ScreenshotsOfTheMainWindowTheDatabasesAndTheLog) {
    const char* folder = std::getenv("AX_SCREENSHOT_DIR");
    if (folder == nullptr || *folder == '\0')
        GTEST_SKIP() << "AX_SCREENSHOT_DIR names no folder for the pictures";
    std::filesystem::create_directories(folder);
    QApplication::setWindowIcon(ApplicationIcon());
    StartServers();
    MakeLoginAnAdministrator();
    GuessLocalPassword(2);
    StartAsNamedAdministrator();
    auto save = [folder](QWidget* window, const char* name) {
        Settle();
        const std::string path = (std::filesystem::path(folder) / name).string();
        EXPECT_TRUE(window->grab().save(QString::fromStdString(path), "PNG")) << path;
    };
    save(app_->GetMainFrame(), "admin-main-window.png");
    // Two more projects, so that the list shows an order.
    for (const char* name : {"Web Shop", "Mobile App"}) {
        Expect("141", [this, name](QDialog* d) {
            Expect("142", [name](QDialog* n) {
                std::string folderName = name;
                folderName.erase(std::remove(folderName.begin(), folderName.end(), ' '), folderName.end());
                Type(n, 1066, folderName);
                Press(n, 1077);
            });
            Expect("143", [name](QDialog* s) {
                Type(s, 1069, name);
                Press(s, 1139);
            });
            Press(d, 1060);
        });
        Run(kCmdDatabases);
    }
    Expect("141", [&save](QDialog* d) {
        Select(List(d, 1057), 1);
        save(d, "admin-databases.png");
    });
    Run(kCmdDatabases);
    Expect("137", [&save](QDialog* d) {
        d->resize(760, 560);
        Select(List(d, 1053), 0);
        save(d, "admin-server-log.png");
    });
    Run(kCmdServerLog);
}

}  // namespace

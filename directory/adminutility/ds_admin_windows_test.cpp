// The admin program's windows on Qt's offscreen platform against the real
// directory server: the program from its start (setup, discovery, logon,
// main window, About, the warnings at close), the main window's rights, the
// users window and the edit user dialog, the expired password at logon, the
// log window, the options dialog and the XML dialogs. Modal dialogs are
// answered through the services' dialog hook in the order the test expects
// them; message boxes, choosers and help pages are the recording services'.
#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "client/shell/framework/server_wait.h"
#include "directory/adminutility/ds_admin_test_fixture.h"
#include "directory/adminutility/ds_log_dlg.h"
#include "directory/adminutility/ds_login.h"
#include "directory/adminutility/ds_main_window.h"
#include "directory/adminutility/ds_options_dlg.h"
#include "directory/adminutility/ds_user_dlgs.h"
#include "directory/adminutility/ds_widgets.h"
#include "directory/adminutility/ds_xml_dlgs.h"
#include "testing/qt/dialog_script.h"

namespace {

using ax::client::kIdNo;
using ax::client::kIdYes;
using ax::testing::Child;
using ax::testing::DirectoryAdminTest;
using ax::testing::ScopedEnv;

// Joins the server fixture with the dialog script. A test queues its steps with Expect before the
// call that opens the dialogs, because that call returns only once the modal dialogs it opens have
// closed.
class AdminWindowsTest : public DirectoryAdminTest, public ax::testing::ExpectedDialogs {
protected:
    // The server and the recording services must be up before the dialog script starts. A failed
    // start leaves only StartServer, so StartExpectedDialogs still runs; gtest then skips the test
    // body but still calls TearDown.
    void SetUp() override {
        DirectoryAdminTest::SetUp();
        StartExpectedDialogs();
    }
    void TearDown() override {
        // Stopped first: steps still waiting hold references to locals of the test body, which are
        // gone by now.
        StopExpectedDialogs();
        // A step left over means a dialog the test counted on did not open; the message gives the
        // number left and the name of the first.
        EXPECT_TRUE(script_.empty()) << script_.size() << " expected dialogs never came, the first "
                                     << (script_.empty() ? "" : script_.front().first);
        DirectoryAdminTest::TearDown();
    }

    // QPushButton::click does nothing on a disabled button, so a click that seems to have no
    // effect may mean the button was off. A modal dialog opened by the click is finished before
    // this returns. Child has already failed the test when the button is missing.
    static void Click(QWidget* dialog, const char* button) {
        if (auto* found = Child<QPushButton>(dialog, button)) found->click();
    }
    // Replaces the whole text at once without key events. QLineEdit does not run its validator on
    // setText, and it takes the text even when read-only, so tests about what can be typed use
    // insert or QTest keys instead.
    static void Type(QWidget* dialog, const char* edit, const std::string& text) {
        if (auto* found = Child<QLineEdit>(dialog, edit)) found->setText(QString::fromStdString(text));
    }
    // A missing field gives an empty string, which a check for an empty text would accept; the
    // failure recorded by Child still fails the test.
    static QString Text(QWidget* dialog, const char* edit) {
        auto* found = Child<QLineEdit>(dialog, edit);
        return found != nullptr ? found->text() : QString();
    }
    // The row of the list whose column holds the text; null when none.
    static QTreeWidgetItem* Row(QTreeWidget* list, int column, const char* text) {
        // Compares exactly, letter case included, and gives the first match. The row belongs to
        // the list, so tests look it up again after a step that may rebuild or remove rows.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(column) == QString::fromLatin1(text)) return list->topLevelItem(i);
        return nullptr;
    }
    // Leaves exactly the rows of these logins selected. A login without a row is passed over
    // silently, so a misspelt one shows up only in the checks that follow.
    static void SelectOnly(QTreeWidget* list, std::initializer_list<const char*> logins) {
        list->clearSelection();
        for (const char* login : logins)
            if (QTreeWidgetItem* row = Row(list, CDSUserViewDlg::kUsername, login)) row->setSelected(true);
    }
    // Reads the options whole, changes the password rules and saves the whole set back, so the
    // other settings keep their values. It logs on as "full", so AddAdministrators must have run.
    // The plain function pointer takes only lambdas without captures.
    void SetRules(void (*change)(CAXPasswordOptions&)) {
        CDSAdminComms comms;
        Point(comms, "full", "FullPw1");
        std::unique_ptr<CDSDbOptions> options;
        // Leaves only this helper on failure; the calling test goes on with the failure recorded.
        ASSERT_TRUE(comms.GetServerOptions(options, nullptr)) << comms.GetLastErrorText();
        change(options->m_passwordRules);
        ASSERT_TRUE(comms.SaveServerOptions(*options)) << comms.GetLastErrorText();
    }
    // The options as the built-in administrator reads them.
    std::unique_ptr<CDSDbOptions> ServerOptions() {
        // Works only while the built-in administrator's password is still empty, and needs none of
        // the added administrators.
        CDSAdminComms comms;
        Point(comms, "Administrator", "");
        std::unique_ptr<CDSDbOptions> options;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(comms.GetServerOptions(options, nullptr)) << comms.GetLastErrorText();
        return options;
    }
    // Runs the steps on the main window once it shows with no dialog over it.
    static void WhenMainWindowShows(std::function<void(CDSAdminUtilityWin*)> steps) {
        // The caller is about to block in the program's own event loop, so a timer has to find the
        // window from inside that loop. It belongs to qApp and is ready before the window exists.
        auto* poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, steps] {
            // While a setup or logon dialog is open this tick does nothing, and the next one looks
            // again.
            if (QApplication::activeModalWidget() != nullptr) return;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* window = dynamic_cast<CDSAdminUtilityWin*>(widget);
                if (window == nullptr || !window->isVisible()) continue;
                // Stopped before the steps run: they open modal dialogs whose event loops would
                // fire the timer again and start the steps a second time.
                poll->stop();
                // Deleting at once would destroy the lambda that is running. Qt holds a deferred
                // delete back until control returns to the loop it was asked from, so the timer
                // and the captured steps outlive the dialogs the steps open.
                poll->deleteLater();
                steps(window);
                // The steps may have closed or destroyed windows, so the rest of the list of
                // widgets must not be touched.
                return;
            }
        });
        poll->start(10);
    }
};

// ---------------------------------------------------------------- the program

TEST_F(AdminWindowsTest, TheProgramSetsUpFindsTheLocalServerLogsOnAndWarnsAtClose) {
    // Discovery asks this machine's server at the port it reported.
    ScopedEnv address("AX_DSADMIN_DISCOVERY_ADDRESS", "127.0.0.1");
    ScopedEnv port("AX_DSADMIN_DISCOVERY_PORT", std::to_string(discoveryPort_).c_str());
    // StartServer stores the ports of this run's server in port_ and discoveryPort_; they can
    // differ from run to run, so the expected text is built from them.
    const QString tcpPort = QString::number(port_);
    // No connection is saved: the setup dialog comes first. The dialogs are
    // expected in the order they come, nested ones included.
    Expect("Setup Directory Servers", [&](QDialog* setup) {
        EXPECT_EQ(Child<QListWidget>(setup, "m_listServers")->count(), 0);
        // Returns only after the search dialog, and the add dialog opened from it, have both
        // closed. The list therefore goes from 0 entries to 1 across this one line.
        Click(setup, "m_buttonFind");
        EXPECT_EQ(Child<QListWidget>(setup, "m_listServers")->count(), 1);
        Click(setup, "m_buttonClose");
    });
    Expect("Available Directory Servers", [&](QDialog* find) {
        auto* found = Child<QTreeWidget>(find, "m_listviewServers");
        ASSERT_EQ(found->topLevelItemCount(), 1);
        EXPECT_EQ(found->topLevelItem(0)->text(0), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(found->topLevelItem(0)->text(1), tcpPort);
        EXPECT_EQ(found->topLevelItem(0)->text(2), QString());
        // The same button serves both purposes: its text turns from Add to Edit once the row's
        // server is saved, so the pointer is kept and read again after the click.
        auto* add = Child<QPushButton>(find, "m_buttonAdd");
        EXPECT_EQ(add->text(), QStringLiteral("&Add"));
        // Runs the "Add Directory Server" step below before it returns, which is why the name
        // "Local" can be checked on the next line.
        add->click();
        // Saved from the list: the row names it and offers editing.
        EXPECT_EQ(found->topLevelItem(0)->text(2), QStringLiteral("Local"));
        EXPECT_EQ(add->text(), QStringLiteral("&Edit"));
        Click(find, "m_buttonClose");
    });
    Expect("Add Directory Server", [&](QDialog* edit) {
        // The server found keeps its address and port.
        EXPECT_FALSE(Child<QLineEdit>(edit, "m_lineeditAddress")->isEnabled());
        EXPECT_EQ(Text(edit, "m_lineeditPort"), tcpPort);
        Type(edit, "m_lineeditName", "Local");
        Click(edit, "m_buttonOk");
    });
    Expect("Norvane Directory Server Login", [&](QDialog* login) {
        EXPECT_EQ(Child<QComboBox>(login, "m_comboServer")->currentText(), QStringLiteral("Local"));
        Type(login, "m_lineeditUsername", "Administrator");
        Type(login, "m_lineeditPassword", "wrong");
        Click(login, "m_buttonConnect");
        // The first box of the whole run: finding and saving the server showed no message.
        ASSERT_EQ(services_->boxes.size(), 1u);
        EXPECT_EQ(services_->boxes[0].caption, "Login error");
        EXPECT_TRUE(login->isVisible()) << "the dialog stays open for another try";
        // The built-in administrator still has the empty password, so this second try gets in.
        Type(login, "m_lineeditPassword", "");
        Click(login, "m_buttonConnect");
    });
    // Registered before AdminApplicationMain, which does not return until the window has been
    // closed by the steps given here.
    WhenMainWindowShows([&](CDSAdminUtilityWin* window) {
        EXPECT_TRUE(window->m_buttonServerLog->isEnabled());
        EXPECT_TRUE(window->m_buttonServerOptions->isEnabled());
        window->Actions()->m_about->trigger();
        // Box 0 was the refused logon, so About is box 1.
        ASSERT_EQ(services_->boxes.size(), 2u);
        EXPECT_EQ(services_->boxes[1].caption, "About");
        // Only this piece of the text is compared, but exactly, with its padding and the \r\n
        // before the version.
        EXPECT_NE(services_->boxes[1].text.find("Directory Server:               \r\n            1.0.3 (Linux)"),
                  std::string::npos)
            << services_->boxes[1].text;
        // Both defaults are in force: the communication password warning
        // first (switched off for good here), then the Administrator's.
        Expect("ConfirmDefaultCommPasswd", [](QDialog* warning) {
            Child<QCheckBox>(warning, "m_pcheckNotAskAgain")->setChecked(true);
            Click(warning, "m_ppushNo");
        });
        Expect("ConfirmDefaultAdminPasswd", [](QDialog* warning) { Click(warning, "m_ppushNo"); });
        // Exit runs the two warnings before the program ends, so their steps have to be queued
        // before this line.
        window->Actions()->m_exit->trigger();
    });
    // Up to here everything was only queued; the dialogs, the window steps and the exit all run
    // inside this call.
    EXPECT_EQ(AdminApplicationMain(), 0);
    auto options = ServerOptions();
    ASSERT_NE(options, nullptr);
    // Ticking the box switches the warning off even though the question itself was answered with
    // No.
    EXPECT_EQ(options->m_commPasswordWarning, 0);
    EXPECT_EQ(options->m_adminPasswordWarning, 1) << "not ticked: asked again next time";
}

// With no saved connection and the setup closed at once there is nothing to log on to. No logon
// step is queued, and the program returns 0 just as it does after a normal exit.
TEST_F(AdminWindowsTest, CancellingTheFirstSetupEndsTheProgramWithoutALogin) {
    Expect("Setup Directory Servers", [](QDialog* setup) { Click(setup, "m_buttonClose"); });
    EXPECT_EQ(AdminApplicationMain(), 0);
}

TEST_F(AdminWindowsTest, TheMainWindowEnablesWhatTheRightsAllow) {
    AddAdministrators();
    struct Case {
        const char* login;
        const char* password;
        bool logAndOptions;
    } cases[] = {{"full", "FullPw1", true}, {"users", "UsersPw1", false}};
    // "full" is denied nothing; "users" carries the denial "2", which leaves the users button on
    // and takes away the log and the options. Buttons and menu actions are checked separately, as
    // either could miss the rights.
    for (const Case& c : cases) {
        // Declared before the window and the export dialog, which hold a plain pointer to it, so
        // it is destroyed after them.
        auto doc = LoggedOn(c.login, c.password);
        CDSAdminUtilityWin window(doc.get());
        EXPECT_TRUE(window.m_buttonUsers->isEnabled()) << c.login;
        EXPECT_EQ(window.m_buttonServerLog->isEnabled(), c.logAndOptions) << c.login;
        EXPECT_EQ(window.m_buttonServerOptions->isEnabled(), c.logAndOptions) << c.login;
        EXPECT_EQ(window.Actions()->m_serverLog->isEnabled(), c.logAndOptions) << c.login;
        EXPECT_EQ(window.Actions()->m_serverOptions->isEnabled(), c.logAndOptions) << c.login;
        EXPECT_TRUE(window.Actions()->m_xmlExport->isEnabled()) << c.login;
        // An administrator of users only exports with encrypted passwords.
        CDSXMLExportDlg exportDialog(doc.get(), nullptr);
        auto* encrypt = Child<QCheckBox>(&exportDialog, "m_checkEncrpyPasswd");
        // Ticked for both logins; the difference is whether it can be unticked. For "users" it is
        // disabled, so the passwords stay encrypted in the export.
        EXPECT_TRUE(encrypt->isChecked());
        EXPECT_EQ(encrypt->isEnabled(), c.logAndOptions) << c.login;
    }
}

TEST_F(AdminWindowsTest, AnInvalidLogonStopsTheWindowsAndAboutSaysWhy) {
    AddAdministrators();
    auto doc = LoggedOn("users", "UsersPw1");
    CDSAdminUtilityWin window(doc.get());
    // Another administrator gives this one a new password meanwhile.
    CDSAdminComms full;
    Point(full, "full", "FullPw1");
    // Done over a second connection, so the document goes on holding "UsersPw1", which the server
    // no longer accepts.
    ASSERT_TRUE(full.ChangePassword("users", "Changed2"));
    // The first command after the change: its box carries the invalid logon text where the
    // versions would stand, and the document remembers the state for the commands that follow.
    window.Actions()->m_about->trigger();
    ASSERT_EQ(services_->boxes.size(), 1u);
    EXPECT_EQ(services_->boxes[0].text, CDSAdminDoc::GetInvalidLogonText());
    EXPECT_TRUE(doc->IsLogonInvalid());
    // Nothing opens any more (no dialog is expected); help still does.
    window.m_buttonUsers->click();
    window.Actions()->m_contents->trigger();
    // Comparing the whole list also shows that nothing but the one help page was opened.
    EXPECT_EQ(services_->opened, std::vector<std::string>{"DirectoryServer Help/DirectoryServer.html"});
}

// ---------------------------------------------------------------- users

TEST_F(AdminWindowsTest, UsersAreAddedWithThePasswordRulesEditedAndTheirRowsSelected) {
    AddAdministrators();
    // Six is chosen to fall between the two passwords typed below: "abc" has 3 characters and is
    // refused, "abcdef" has exactly 6 and passes.
    SetRules([](CAXPasswordOptions& rules) { rules.m_minLength = 6; });
    auto doc = LoggedOn("full", "FullPw1");
    CDSUserViewDlg users(doc.get(), nullptr);
    // Found before Run, as the window builds its widgets in its constructor; the same pointer then
    // serves inside the steps.
    auto* list = Child<QTreeWidget>(&users, "m_listviewUsers");
    Expect("Users", [&](QDialog* window) {
        // The three administrators just added and the built-in one.
        EXPECT_EQ(list->topLevelItemCount(), 4);
        Expect("Add User", [&](QDialog* add) {
            // A new user gets Work, Fax and Internet unless changed.
            EXPECT_EQ(Child<QComboBox>(add, "m_comboPhoneType2")->currentText(), QStringLiteral("Fax"));
            Type(add, "m_lineeditLastName", "Nguyen");
            // The blanks around the login are typed on purpose. The row and the server's copy are
            // looked up as "newton" below, so they must have been trimmed.
            Type(add, "m_lineeditUsername", " newton ");
            Type(add, "m_lineeditPassword", "abc");
            Type(add, "m_lineeditConfirmPassword", "abc");
            Type(add, "m_lineeditPhoneNumber1", "555-0100");
            // Users-only access; it appears as "User Administration" in the list and is stored as
            // the denial "2", checked at the end.
            Child<QRadioButton>(add, "m_radioManageGlobalUser")->setChecked(true);
            Click(add, "m_buttonOk");
            ASSERT_EQ(services_->boxes.size(), 1u);
            EXPECT_EQ(services_->boxes[0].caption, "Add User");
            EXPECT_EQ(services_->boxes[0].text,
                      "Passwords entered in this database must be at least 6 character(s) long.");
            // Long enough now, but the confirmation still holds "abc", so the next refusal is the
            // one for passwords that differ.
            Type(add, "m_lineeditPassword", "abcdef");
            Click(add, "m_buttonOk");
            EXPECT_EQ(services_->boxes.back().text,
                      "Cannot save this user because the passwords do not match. Make sure you have typed in the "
                      "correct password to confirm your password.");
            Type(add, "m_lineeditConfirmPassword", "abcdef");
            Click(add, "m_buttonOk");
        });
        // The two refusals and the final save all happen within this click; the row can be looked
        // up right after it.
        Click(window, "m_buttonAdd");
        QTreeWidgetItem* added = Row(list, CDSUserViewDlg::kUsername, "newton");
        ASSERT_NE(added, nullptr);
        // The selection matters for the next step too: the Edit button works on the selected row,
        // and the test does not select it itself.
        EXPECT_TRUE(added->isSelected());
        // Only a last name: the name column shows it alone.
        EXPECT_EQ(added->text(CDSUserViewDlg::kName), QStringLiteral("Nguyen"));
        EXPECT_EQ(added->text(CDSUserViewDlg::kAccess), QStringLiteral("User Administration"));

        Expect("Edit User", [&](QDialog* edit) {
            auto* login = Child<QLineEdit>(edit, "m_lineeditUsername");
            EXPECT_TRUE(login->isReadOnly());
            Type(edit, "m_lineeditFirstName", "Nora");
            Type(edit, "m_lineeditCompany", "Acme");
            Click(edit, "m_buttonOk");
        });
        Click(window, "m_buttonEdit");
        // Looked up anew, because the row found before the edit may have been replaced when the
        // list was refreshed.
        QTreeWidgetItem* edited = Row(list, CDSUserViewDlg::kUsername, "newton");
        ASSERT_NE(edited, nullptr);
        EXPECT_EQ(edited->text(CDSUserViewDlg::kName), QStringLiteral("Nguyen, Nora"));
        EXPECT_TRUE(edited->isSelected());
    });
    // Opens the window and runs the step queued above; the server is read only after it has
    // closed.
    users.Run();
    // Read over a separate connection as "full", so these checks see what the server stored and
    // not what the document holds.
    auto saved = Fetch("newton");
    ASSERT_NE(saved, nullptr);
    EXPECT_STREQ(saved->Company.GetCString(), "Acme");
    // The number typed into the field numbered 1 comes back at index 1.
    EXPECT_STREQ(saved->GetPhoneNumbers().GetAt(1)->Number.GetCString(), "555-0100");
    EXPECT_EQ(saved->CommDenied.CompareText("2"), 0);
    // Editing left the password alone.
    CDSAdminComms newton;
    Point(newton, "newton", "abcdef");
    // The edit dialog was saved with its password fields untouched, so the password given at
    // creation must still log on.
    EXPECT_TRUE(newton.LogonOnly()) << newton.GetLastErrorText();
}

TEST_F(AdminWindowsTest, SelectedUsersAreInactivatedActivatedAndDeleted) {
    AddAdministrators();
    AddPeople({{"amy", "Amy", "Able", "AmyPw1", false, "1,2"}, {"bob", "Bob", "Baker", "BobPw1", false, "1,2"}});
    auto doc = LoggedOn("full", "FullPw1");
    CDSUserViewDlg users(doc.get(), nullptr);
    auto* list = Child<QTreeWidget>(&users, "m_listviewUsers");
    Expect("Users", [&](QDialog* window) {
        auto* edit = Child<QPushButton>(window, "m_buttonEdit");
        auto* remove = Child<QPushButton>(window, "m_buttonDelete");
        auto* inactivate = Child<QPushButton>(window, "m_buttonInactivate");
        // The own row: viewed and edited, never deleted or inactivated.
        SelectOnly(list, {"full"});
        EXPECT_TRUE(edit->isEnabled());
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_FALSE(inactivate->isEnabled());
        // Editing takes a single row, while inactivating works on the whole selection.
        SelectOnly(list, {"amy", "bob"});
        EXPECT_FALSE(edit->isEnabled()) << "two rows";
        EXPECT_EQ(inactivate->text(), QStringLiteral("&Inactivate"));
        // Changes both users and then the button's own text, so the same pointer stands for
        // activation from here on.
        inactivate->click();
        EXPECT_EQ(Row(list, CDSUserViewDlg::kUsername, "amy")->text(CDSUserViewDlg::kStatus), QStringLiteral("Inactive"));
        // The rows of this list are CNVListViewItem objects, which makes the downcast valid; the
        // greyed state is not part of QTreeWidgetItem.
        EXPECT_TRUE(static_cast<CNVListViewItem*>(Row(list, CDSUserViewDlg::kUsername, "bob"))->IsGreyed());
        // The selection has to survive the refresh, or the next click on the button would have
        // nothing to work on.
        EXPECT_TRUE(Row(list, CDSUserViewDlg::kUsername, "bob")->isSelected());
        // One inactive row in the selection offers activation for all.
        EXPECT_EQ(inactivate->text(), QStringLiteral("Ac&tivate"));
        // A mixed selection: amy is inactive, plain is active. The button offers activation, which
        // turns amy on and must leave plain on, as checked on the server at the end.
        SelectOnly(list, {"amy", "plain"});
        EXPECT_EQ(inactivate->text(), QStringLiteral("Ac&tivate"));
        inactivate->click();
        EXPECT_EQ(Row(list, CDSUserViewDlg::kUsername, "amy")->text(CDSUserViewDlg::kStatus), QStringLiteral("Active"));

        // bob is still inactive here, so the deletion covers an active and an inactive user at
        // once.
        SelectOnly(list, {"amy", "bob"});
        // The answer must be queued first, since the question is asked and answered inside the
        // click.
        services_->AnswerNext(kIdYes);
        remove->click();
        EXPECT_EQ(services_->boxes.back().caption, "Delete a user");
        EXPECT_EQ(Row(list, CDSUserViewDlg::kUsername, "amy"), nullptr);
        EXPECT_EQ(Row(list, CDSUserViewDlg::kUsername, "bob"), nullptr);
    });
    users.Run();
    // Fetch also gives null when the list cannot be read, but then it has already failed the test,
    // so null here does mean that the user is gone.
    EXPECT_EQ(Fetch("amy"), nullptr);
    ASSERT_NE(Fetch("plain"), nullptr);
    EXPECT_EQ(Fetch("plain")->Enabled, 1);
}

TEST_F(AdminWindowsTest, TheUsersWindowShowsWholeNamesAndAsksInOneParagraphBeforeDeleting) {
    AddAdministrators();
    AddPeople({{"maxi", "Maximiliane-Wilhelmina", "Oberbergmann-Schwarzenberg", "MaxiPw1", false, "1,2"}});
    auto doc = LoggedOn("full", "FullPw1");
    CDSUserViewDlg users(doc.get(), nullptr);
    auto* list = Child<QTreeWidget>(&users, "m_listviewUsers");
    Expect("Users", [&](QDialog* window) {
        // Every text of every column fits its column, heading included.
        for (int column = 0; column < list->columnCount(); ++column) {
            // The size hint of a header section covers the heading with its margins, so this
            // checks the headings and the loop below the cells.
            EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column));
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                const QString text = list->topLevelItem(i)->text(column);
                // Strictly less: a text exactly as wide as the column would be cut by the margins
                // of its cell.
                EXPECT_LT(list->fontMetrics().horizontalAdvance(text), list->columnWidth(column))
                    << text.toStdString() << " is cut";
            }
        }
        QTreeWidgetItem* maxi = Row(list, CDSUserViewDlg::kUsername, "maxi");
        ASSERT_NE(maxi, nullptr);
        // visualItemRect is relative to the viewport; for a row scrolled out of view the click
        // would land outside it.
        list->scrollToItem(maxi);
        // A real click, sent to the viewport because that is where a Qt item view receives its
        // mouse events.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(maxi).center());
        ASSERT_TRUE(maxi->isSelected());
        services_->AnswerNext(kIdNo);
        QTest::mouseClick(Child<QPushButton>(window, "m_buttonDelete"), Qt::LeftButton);
        ASSERT_FALSE(services_->boxes.empty());
        EXPECT_EQ(services_->boxes.back().caption, "Delete a user");
        EXPECT_EQ(services_->boxes.back().text,
                  "Product databases may reference this user. If you delete this user, product databases will "
                  "lose the user's historical demographic information.\n\nAre you sure you want to delete the "
                  "user?");
        EXPECT_NE(Row(list, CDSUserViewDlg::kUsername, "maxi"), nullptr) << "No keeps the user";
        // Escape rejects a QDialog, which ends the Run below.
        QTest::keyClick(window, Qt::Key_Escape);
    });
    users.Run();
    // The row alone would not prove it: the server must still have the user as well.
    EXPECT_NE(Fetch("maxi"), nullptr);
}

TEST_F(AdminWindowsTest, AUsersOnlyAdministratorOnlyViewsUsersWithFullAccess) {
    AddAdministrators();
    auto doc = LoggedOn("users", "UsersPw1");
    CDSUserViewDlg users(doc.get(), nullptr);
    auto* list = Child<QTreeWidget>(&users, "m_listviewUsers");
    Expect("Users", [&](QDialog* window) {
        // "full" has more rights than the logged on "users", so that row can be viewed but not
        // changed.
        SelectOnly(list, {"full"});
        EXPECT_TRUE(Child<QPushButton>(window, "m_buttonView")->isEnabled());
        for (const char* button : {"m_buttonEdit", "m_buttonDelete", "m_buttonInactivate"})
            EXPECT_FALSE(Child<QPushButton>(window, button)->isEnabled()) << button;
        // A double click on such a user opens it for viewing only.
        Expect("View User", [](QDialog* view) {
            // Viewing uses the fields of the edit dialog with OK hidden, Cancel renamed to Close
            // and the text read-only.
            EXPECT_FALSE(Child<QPushButton>(view, "m_buttonOk")->isVisible());
            EXPECT_EQ(Child<QPushButton>(view, "m_buttonCancel")->text(), QStringLiteral("Cl&ose"));
            EXPECT_TRUE(Child<QLineEdit>(view, "m_lineeditCompany")->isReadOnly());
            view->reject();
        });
        // The signal is sent directly, which stands in for the mouse; the handler opens the "View
        // User" dialog before this returns.
        emit list->itemDoubleClicked(Row(list, CDSUserViewDlg::kUsername, "full"), 0);
        // Editing another user: full access cannot be given.
        SelectOnly(list, {"plain"});
        Expect("Edit User", [](QDialog* edit) {
            // The right to full access cannot be handed on by someone who lacks it, while the same
            // level, users only, can.
            EXPECT_FALSE(Child<QRadioButton>(edit, "m_radioManageAll")->isEnabled());
            EXPECT_TRUE(Child<QRadioButton>(edit, "m_radioManageGlobalUser")->isEnabled());
            edit->reject();
        });
        Click(window, "m_buttonEdit");
    });
    users.Run();
}

TEST_F(AdminWindowsTest, TheOwnAccountKeepsItsRightsAndANewPasswordLogsOnFromThen) {
    AddAdministrators();
    auto doc = LoggedOn("full", "FullPw1");
    // The login is the one the document is logged on with; that makes it the own account and
    // brings on the restrictions checked below.
    CDSEditUserDlg own(doc.get(), "full", CDSEditUserDlg::kEdit, nullptr);
    Expect("Edit User", [&](QDialog* edit) {
        // The own account can be neither inactivated nor given other rights from here.
        EXPECT_FALSE(Child<QCheckBox>(edit, "m_checkboxActive")->isEnabled());
        EXPECT_FALSE(Child<QWidget>(edit, "m_pageSecurity")->isEnabled());
        // A blank at an end is refused; one inside is fine.
        Type(edit, "m_lineeditPassword", "New Pw1 ");
        Type(edit, "m_lineeditConfirmPassword", "New Pw1 ");
        Click(edit, "m_buttonOk");
        EXPECT_EQ(services_->boxes.back().text,
                  "Cannot save this user because the password contains invalid whitespace characters.");
        // The trailing blank of the first try is gone and the one in the middle stays; that alone
        // turns the refusal into a save.
        Type(edit, "m_lineeditPassword", "New Pw1");
        Type(edit, "m_lineeditConfirmPassword", "New Pw1");
        Click(edit, "m_buttonOk");
    });
    // 1 is the result of a dialog closed by a successful OK.
    EXPECT_EQ(own.Run(), 1);
    // The document's connection must take over the new password. With "FullPw1" still in place the
    // refresh on the next line would be refused.
    EXPECT_EQ(doc->GetComms().m_password, "New Pw1");
    EXPECT_TRUE(doc->RefreshUserList()) << doc->GetComms().GetLastErrorText();
}

// ---------------------------------------------------------------- logon

TEST_F(AdminWindowsTest, AnExpiredPasswordIsChangedAtLogon) {
    AddAdministrators();
    AddPeople({{"stale", "Stan", "Stale", "StalePw1", true, ""}});
    // Set after the people were added, whose passwords hold one digit each. The rule is there to
    // meet the new password chosen at logon.
    SetRules([](CAXPasswordOptions& rules) { rules.m_minDigits = 2; });
    CDSAdminDoc doc;
    // The document has not logged on yet; it only knows where the server is, and the logon dialog
    // takes the server from this saved connection.
    ASSERT_TRUE(doc.GetSavedConnections().Add(std::make_unique<CDSSavedConnection>("Here", "127.0.0.1", port_, 0, 0)));
    CDSLoginDlg login(&doc, nullptr);
    Expect("Norvane Directory Server Login", [&](QDialog* dialog) {
        Type(dialog, "m_lineeditUsername", "stale");
        Type(dialog, "m_lineeditPassword", "StalePw1");
        // Queued from within the logon step, before the click on Connect that opens this dialog.
        Expect("Change Password", [&](QDialog* change) {
            Type(change, "m_lineeditNewPassword", "Fresh1");
            // Differs from the new password in letter case alone, and that is enough to be
            // refused. The communication password in the options ignores case instead.
            Type(change, "m_lineeditConfirmPassword", "FRESH1");
            Click(change, "m_buttonOK");
            EXPECT_EQ(services_->boxes.back().text, "Passwords must match.");
            // The server's rules answer.
            Type(change, "m_lineeditConfirmPassword", "Fresh1");
            // "Fresh1" has one digit where two are asked for; the dialog stays open with the
            // server's answer, and "Fresh12" then passes.
            Click(change, "m_buttonOK");
            EXPECT_EQ(services_->boxes.back().text,
                      "Change Password failed: Passwords entered in this database must contain at least 2 numeric "
                      "character(s). (eg. 0 - 9).");
            Type(change, "m_lineeditNewPassword", "Fresh12");
            Type(change, "m_lineeditConfirmPassword", "Fresh12");
            Click(change, "m_buttonOK");
        });
        // Shows the logon error first and then the change dialog, and comes back when the password
        // has been changed.
        Click(dialog, "m_buttonConnect");
    });
    EXPECT_EQ(login.Exec(), 1);
    // The first box recorded is the refusal of the expired password, ahead of the messages from
    // the change dialog.
    EXPECT_EQ(services_->boxes.front().caption, "Login error");
    // The connection must go on with the new password, or the logon on the next line would fail.
    EXPECT_EQ(doc.GetComms().m_password, "Fresh12");
    EXPECT_TRUE(doc.GetComms().LogonOnly()) << doc.GetComms().GetLastErrorText();
}

// ---------------------------------------------------------------- log and options

TEST_F(AdminWindowsTest, TheLogIsFilteredAndDeleted) {
    AddAdministrators();
    // A start after the first warns of the defaults still in place.
    RestartServer();
    // Pointed after the restart, because StartServer sets port_ anew and the server may listen
    // elsewhere.
    CDSAdminComms stranger;
    Point(stranger, "nobody", "x");
    EXPECT_FALSE(stranger.LogonOnly());  // logged as unusual activity (4)
    auto doc = LoggedOn("full", "FullPw1");
    CDSServerLogDlg log(doc.get(), nullptr);
    auto* rows = Child<QTreeWidget>(&log, "m_listviewLogs");
    auto* count = Child<QLineEdit>(&log, "m_lineeditRecords");
    auto* filter = Child<QComboBox>(&log, "m_comboFilter");
    auto* modifier = Child<QComboBox>(&log, "m_comboFilterModifier");
    // The distinct levels among the rows shown now; a set, because the number of entries at a
    // level depends on what else the server logged.
    auto levels = [&] {
        std::set<QString> seen;
        for (int i = 0; i < rows->topLevelItemCount(); ++i) seen.insert(rows->topLevelItem(i)->text(1));
        return seen;
    };
    Expect("Log", [&](QDialog* window) {
        EXPECT_EQ(count->text().toInt(), rows->topLevelItemCount());
        EXPECT_TRUE(levels().count(QStringLiteral("4"))) << "the failed logon";
        EXPECT_TRUE(levels().count(QStringLiteral("3"))) << "the warnings at start";
        // setCurrentText changes the combo box without sending activated, which Qt keeps for
        // choices made by the user, so the test sends that signal itself once both boxes are set.
        filter->setCurrentText(QStringLiteral("Warning"));
        modifier->setCurrentText(QStringLiteral("Only"));
        emit modifier->activated(2);
        EXPECT_EQ(levels(), std::set<QString>{QStringLiteral("3")});
        // The modifier still says "Only", so just entries of this one level would be shown, and
        // there are none.
        filter->setCurrentText(QStringLiteral("Severe Error"));
        emit filter->activated(4);
        // Nothing left: the count says so, without a message.
        EXPECT_EQ(count->text(), QStringLiteral("0"));
        // Taken after the empty filter result, so that the deletion below can be shown to add
        // exactly one box.
        const size_t boxes = services_->boxes.size();

        // Widens the filter again, so that rows are there to select and the check after the
        // deletion covers the levels seen before.
        filter->setCurrentText(QStringLiteral("Information"));
        modifier->setCurrentText(QStringLiteral("and More Severe"));
        emit modifier->activated(0);
        ASSERT_GT(rows->topLevelItemCount(), 0);
        // Making a row current fills the detail fields under the list; the level field must repeat
        // the row's level column.
        rows->setCurrentItem(rows->topLevelItem(0));
        EXPECT_EQ(Text(window, "m_lineeditLogLevel"), rows->topLevelItem(0)->text(1));

        services_->AnswerNext(kIdYes);
        Click(window, "m_buttonDeleteAll");
        EXPECT_EQ(services_->boxes.size(), boxes + 1) << "only the question";
        EXPECT_EQ(services_->boxes.back().caption, "Delete server log");
        // Whatever the deletion logged itself may stand; nothing of before does.
        EXPECT_FALSE(levels().count(QStringLiteral("4")));
    });
    log.Run();
}

TEST_F(AdminWindowsTest, OptionsAreValidatedSavedAndReadBackAfterARestart) {
    AddAdministrators();
    {
        // In a block of its own, so that the first dialog and its document are gone before the
        // server restarts and nothing read later can come from them.
        auto doc = LoggedOn("full", "FullPw1");
        // The last argument is the page the dialog opens on, here the one with the password rules.
        CDSServerOptionsDlg options(nullptr, doc.get(), 2);
        Expect("Server Options", [&](QDialog* dialog) {
            EXPECT_EQ(Child<QTabWidget>(dialog, "m_tabOptions")->currentIndex(), 2);
            EXPECT_EQ(Child<QLabel>(dialog, "m_labelNTLog")->text(), QStringLiteral("Write to Unix system log:"));
            EXPECT_TRUE(Child<QCheckBox>(dialog, "m_checkboxLogWarning")->isHidden());
            // The test's server listens where the system put it ("0" in its
            // settings): a port to start on next time.
            Type(dialog, "m_lineeditListenPort", "5100");
            // A third digit is kept, and refused as out of range.
            auto* others = Child<QLineEdit>(dialog, "m_lineeditMinNonAlphanumeric");
            others->setText(QString());
            // insert runs the field's validator and length limit as typing does, which setText
            // would not show. All three digits are kept, and 123 is then refused against the limit
            // of 32.
            others->insert(QStringLiteral("123"));
            EXPECT_EQ(others->text(), QStringLiteral("123"));
            Click(dialog, "m_buttonOk");
            EXPECT_EQ(services_->boxes.back().text,
                      "The \"Minimum number of non-alphanumeric characters in password\" field must be an integer "
                      "between 0 and 32.");
            EXPECT_EQ(Child<QTabWidget>(dialog, "m_tabOptions")->currentIndex(), 2);
            // The first step adds up to 10 + 10 + 13 = 33, one above the limit. The second gives
            // 10 + 10 + 12 = 32, which is allowed, so the refusal falls on the length of 40.
            struct Step {
                const char* letters;
                const char* others;
                const char* length;
                const char* message;
            } steps[] = {
                {"10", "13", "8",
                 "The sum of the \"Minimum number of letter characters in password,\" \n\"Minimum number of numeric "
                 "characters in password,\" and \n\"Minimum number of non-alphanumeric characters in password\" fields "
                 "\nmust be less than or equal to 32."},
                {"10", "12", "40", "The \"Minimum password length\" field must be an integer between 0 and 32."},
            };
            Type(dialog, "m_lineeditMinNumeric", "10");
            for (const Step& step : steps) {
                Type(dialog, "m_lineeditMinLetter", step.letters);
                Type(dialog, "m_lineeditMinNonAlphanumeric", step.others);
                Type(dialog, "m_lineeditMinLength", step.length);
                Click(dialog, "m_buttonOk");
                EXPECT_EQ(services_->boxes.back().text, step.message);
                // A refusal must leave the dialog open, or the next step would have nothing to
                // type into.
                EXPECT_TRUE(dialog->isVisible());
            }
            Type(dialog, "m_lineeditMinLength", "");  // saved as 0
            Type(dialog, "m_lineeditPassword", "Sesame");
            Type(dialog, "m_lineeditConfirmPassword", "SESAME");  // letter case does not count
            Child<QRadioButton>(dialog, "m_radioCannotReuseEver")->click();
            // Index 5 is the entry read back as "Information" after the restart.
            Child<QComboBox>(dialog, "m_comboServerLogLevel")->setCurrentIndex(5);
            Click(dialog, "m_buttonOk");
        });
        EXPECT_EQ(options.Run(), 1);
    }
    // The values must now come from what the server stored on disk; the logon follows after it
    // because the port may be new.
    RestartServer();
    auto doc = LoggedOn("full", "FullPw1");
    CDSServerOptionsDlg again(nullptr, doc.get(), 0);
    Expect("Server Options", [&](QDialog* dialog) {
        EXPECT_EQ(Text(dialog, "m_lineeditMinLetter"), QStringLiteral("10"));
        EXPECT_EQ(Text(dialog, "m_lineeditMinNumeric"), QStringLiteral("10"));
        EXPECT_EQ(Text(dialog, "m_lineeditMinNonAlphanumeric"), QStringLiteral("12"));
        EXPECT_EQ(Text(dialog, "m_lineeditMinLength"), QStringLiteral("0"));
        // Shown as typed in the password field, not as in the confirmation with its capitals.
        EXPECT_EQ(Text(dialog, "m_lineeditPassword"), QStringLiteral("Sesame"));
        EXPECT_TRUE(Child<QRadioButton>(dialog, "m_radioCannotReuseEver")->isChecked());
        // The number of days has no meaning while reuse is ruled out for good, so its box is off.
        EXPECT_FALSE(Child<QWidget>(dialog, "m_spinboxPasswordReuseDays")->isEnabled());
        EXPECT_EQ(Child<QComboBox>(dialog, "m_comboServerLogLevel")->currentText(), QStringLiteral("Information"));
        dialog->reject();
    });
    again.Run();
}

// Every number field of the options dialog over the same typed texts, by
// keys and a click on OK, against the real directory server: a text that
// reads whole is saved as its number (read back by a new dialog); any other
// is refused before anything is sent, naming the field, its page in front
// and the text left as typed. The minimum counts keep their own texts; the
// spin boxes keep every character typed.
TEST_F(AdminWindowsTest, EveryNumberFieldOfTheOptionsSavesWhatIsTypedOrRefusesItNamingTheField) {
    AddAdministrators();
    auto doc = LoggedOn("full", "FullPw1");
    // A field to test. A filled refusal marks a minimum count, which has one fixed text for
    // whatever is wrong; the others leave it empty and have their text put together from field and
    // range.
    struct Place {
        int tab;
        const char* name;     // object name
        std::string refusal;  // the count fields' own text; empty: the number box's
        std::string field;    // the name in the number box's texts
        std::string range;
    };
    // Builds the entry of a minimum count: page 2, the range 0 to 32 inside the text, and no use
    // for the last two members.
    auto count = [](const char* name, const char* label) {
        return Place{2, name,
                     std::string("The \"") + label + "\" field must be an integer between 0 and 32.", "", ""};
    };
    const Place places[] = {
        {1, "m_lineeditListenPort", "", "Port", "from 1 to 65535"},
        count("m_lineeditMinLength", "Minimum password length"),
        count("m_lineeditMinLetter", "Minimum number of letter characters in password"),
        count("m_lineeditMinNumeric", "Minimum number of numeric characters in password"),
        count("m_lineeditMinNonAlphanumeric", "Minimum number of non-alphanumeric characters in password"),
        {2, "m_spinboxPasswordExpiresDays", "", "Password expiry days", "from 0 to 99"},
        {2, "m_spinboxPasswordReuseDays", "", "Password reuse days", "from 0 to 99"},
    };
    enum Outcome { kSaved, kNotWhole, kOutOfRange, kEmpty };
    // What is typed and how each kind of field must take it. Inside this test the name hides the
    // fixture's Row function.
    struct Row {
        const char* typed;
        Outcome port;  // the port's outcome; the counts' and the days' below
        Outcome counts;
        Outcome days;
        const char* saved;  // what a new dialog shows where it is saved
    };
    // The kinds differ by range: "-0" reads as 0, which the counts and the days accept but a port,
    // starting at 1, does not. An empty text is 0 for a count and refused elsewhere. Numbers at or
    // past the 32-bit limits count as out of range, not as unreadable.
    const Row rows[] = {
        {"1,5", kNotWhole, kNotWhole, kNotWhole, ""},
        {"1.5", kNotWhole, kNotWhole, kNotWhole, ""},
        {"-0", kOutOfRange, kSaved, kSaved, "0"},
        {"1e3", kNotWhole, kNotWhole, kNotWhole, ""},
        {" 12 ", kSaved, kSaved, kSaved, "12"},
        {"2147483648", kOutOfRange, kOutOfRange, kOutOfRange, ""},
        {"2147483647", kOutOfRange, kOutOfRange, kOutOfRange, ""},
        {"-2147483648", kOutOfRange, kOutOfRange, kOutOfRange, ""},
        {"", kEmpty, kSaved, kEmpty, "0"},
    };
    // Seven fields with nine texts each: 63 dialogs on one logon. Since saved values stay on the
    // server, a later run starts from what an earlier one left.
    for (const Place& place : places) {
        const bool isPort = place.tab == 1;
        const bool isCount = !place.refusal.empty();
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(place.name) + " \"" + row.typed + "\"");
            // Picks the outcome for this kind of field: "-0" gives out of range for the port and
            // saved for a count or a number of days.
            const Outcome outcome = isPort ? row.port : isCount ? row.counts : row.days;
            // The boxes would otherwise pile up over the runs, and the check for exactly one box
            // needs a fresh start.
            services_->boxes.clear();
            // These are filled inside the step while the dialog is open and checked after Run,
            // when its fields can no longer be relied on.
            bool stayed = false;
            QString left;
            int page = -1;
            CDSServerOptionsDlg options(nullptr, doc.get(), place.tab);
            Expect("Server Options", [&](QDialog* dialog) {
                // Switches the box for the reuse days on; under the choice of no reuse at all it
                // is disabled and would take no keys.
                Child<QRadioButton>(dialog, "m_radioCannotReuseForDays")->click();
                Type(dialog, "m_lineeditListenPort", "5100");  // the test's server took any port ("0")
                // Another page in front: the refusal brings the field's forward.
                Child<QTabWidget>(dialog, "m_tabOptions")->setCurrentIndex(0);
                // The field's own page has to be in front while it is typed into, since a widget
                // on a hidden page cannot take the focus.
                Child<QTabWidget>(dialog, "m_tabOptions")->setCurrentIndex(place.tab);
                auto* field = Child<QWidget>(dialog, place.name);
                field->setFocus();
                // Select and delete first, because the row with the empty text sends no keys and
                // would otherwise leave the old value standing.
                if (auto* edit = dynamic_cast<QLineEdit*>(field)) edit->selectAll();
                if (auto* spin = dynamic_cast<QAbstractSpinBox*>(field)) spin->selectAll();
                QTest::keyClick(field, Qt::Key_Delete);
                // Sent key by key so that any filter on typing gets its chance; the check of the
                // text left behind would show a swallowed character.
                QTest::keyClicks(field, QString::fromLatin1(row.typed));
                // Every field tested is on page 1 or 2, so finding its page in front afterwards
                // proves that the refusal changed the page.
                Child<QTabWidget>(dialog, "m_tabOptions")->setCurrentIndex(0);
                QTest::mouseClick(Child<QPushButton>(dialog, "m_buttonOk"), Qt::LeftButton);
                stayed = dialog->isVisible();
                page = Child<QTabWidget>(dialog, "m_tabOptions")->currentIndex();
                // Read before the dialog is rejected, to see whether the refusal left the typed
                // text alone.
                if (auto* edit = dynamic_cast<QLineEdit*>(field)) left = edit->text();
                if (auto* spin = dynamic_cast<QAbstractSpinBox*>(field)) left = spin->text();
                // After a refusal the dialog is still running and has to be closed, or Run would
                // not return.
                if (stayed) dialog->reject();
            });
            options.Run();
            if (outcome == kSaved) {
                EXPECT_FALSE(stayed);
                EXPECT_TRUE(services_->boxes.empty()) << ::testing::PrintToString(services_->Texts());
                // A second dialog on the same document has to show the normalized number: " 12 "
                // comes back as "12" and "-0" as "0".
                CDSServerOptionsDlg again(nullptr, doc.get(), place.tab);
                Expect("Server Options", [&](QDialog* dialog) {
                    auto* field = Child<QWidget>(dialog, place.name);
                    if (auto* edit = dynamic_cast<QLineEdit*>(field)) EXPECT_EQ(edit->text().toStdString(), row.saved);
                    if (auto* spin = dynamic_cast<QAbstractSpinBox*>(field))
                        EXPECT_EQ(spin->text().toStdString(), row.saved);
                    dialog->reject();
                });
                again.Run();
                continue;
            }
            EXPECT_TRUE(stayed);
            EXPECT_EQ(left.toStdString(), row.typed) << "left as typed";
            EXPECT_EQ(page, place.tab) << "the field's page in front";
            // Exactly one: a refused field gives a single message, not one from the field and
            // another from the dialog.
            ASSERT_EQ(services_->boxes.size(), 1u) << ::testing::PrintToString(services_->Texts());
            EXPECT_EQ(services_->boxes.back().caption, "Server Options");
            const std::string takes = place.field + " takes a whole number " + place.range + ".";
            // For the port "1,5" gives: "1,5" in quotes, then "is not a whole number. Port takes a
            // whole number from 1 to 65535." A number out of range stands without quotes, and an
            // empty text is reported under the field's name.
            const std::string why = outcome == kNotWhole     ? std::string("\"") + row.typed + "\" is not a whole number. "
                                    : outcome == kOutOfRange ? std::string(row.typed) + " is out of range. "
                                                             : place.field + " is empty. ";
            EXPECT_EQ(services_->boxes.back().text, isCount ? place.refusal : why + takes);
        }
    }
}

// The warning writes its own "do not ask again" setting around the options dialog it opens. Were
// that write based on options read before the dialog, the new password would be lost.
TEST_F(AdminWindowsTest, SettingTheCommunicationPasswordFromTheWarningKeepsIt) {
    AddAdministrators();
    auto doc = LoggedOn("full", "FullPw1");
    CDSAdminUtilityWin window(doc.get());
    Expect("ConfirmDefaultCommPasswd", [](QDialog* warning) {
        // Ticked together with Yes, so both the password and the switched-off warning have to
        // reach the server.
        Child<QCheckBox>(warning, "m_pcheckNotAskAgain")->setChecked(true);
        Click(warning, "m_ppushYes");
    });
    Expect("Server Options", [](QDialog* options) {
        // The warning opens the options directly on the page with the communication password.
        EXPECT_EQ(Child<QTabWidget>(options, "m_tabOptions")->currentIndex(), 1);
        Type(options, "m_lineeditListenPort", "5100");  // the test's server took any port ("0")
        Type(options, "m_lineeditPassword", "Sesame");
        Type(options, "m_lineeditConfirmPassword", "Sesame");
        Click(options, "m_buttonOk");
    });
    Expect("ConfirmDefaultAdminPasswd", [this](QDialog* warning) {
        // Queued inside this step because Yes opens the built-in administrator's account for
        // editing before the click returns.
        Expect("Edit User", [](QDialog* edit) {
            EXPECT_EQ(edit->findChild<QLineEdit*>(QStringLiteral("m_lineeditUsername"))->text(),
                      QStringLiteral("Administrator"));
            // Left without a new password, so the Administrator warning stays on and ServerOptions
            // can still log on with the empty password.
            edit->reject();
        });
        Click(warning, "m_ppushYes");
    });
    // Called directly, where the first test reaches the same warnings through the exit command.
    window.CheckDefaultPasswords();
    auto options = ServerOptions();
    EXPECT_STREQ(options->m_commPassword.GetCString(), "Sesame") << "the warning's save keeps what the dialog saved";
    EXPECT_EQ(options->m_commPasswordWarning, 0);
    EXPECT_EQ(options->m_adminPasswordWarning, 1);
}

// ---------------------------------------------------------------- XML

TEST_F(AdminWindowsTest, XmlIsExportedValidatedAndImported) {
    AddAdministrators();
    auto doc = LoggedOn("full", "FullPw1");
    // The ending is added before the question, so the question is asked of the file written.
    const std::string target = PathOf("users.xml");
    // The temporary stream is closed at the end of the statement, so the old file is complete
    // before the export looks for it.
    std::ofstream(target) << "old";
    services_->NextSaveChoice(PathOf("users"), 0);
    services_->AnswerNext(kIdYes);
    CDSXMLExportDlg exportDialog(doc.get(), nullptr);
    Expect("XML Export", [](QDialog* dialog) { Click(dialog, "m_buttonExport"); });
    EXPECT_EQ(exportDialog.Run(), 1);
    ASSERT_EQ(services_->boxes.size(), 1u);
    // The chooser returned "users", yet the question names "users.xml"; asking about the bare name
    // would have missed the file that is replaced.
    EXPECT_EQ(services_->boxes[0].text, target + " already exists. Do you want to replace it?");
    std::ifstream exported(target);
    // The extra parentheses around the first argument keep C++ from reading this as the
    // declaration of a function.
    const std::string xml((std::istreambuf_iterator<char>(exported)), std::istreambuf_iterator<char>());
    EXPECT_NE(xml.find("<login-name>plain</login-name>"), std::string::npos) << xml;

    const std::string good = PathOf("new.xml");
    std::ofstream(good) << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                           "<!DOCTYPE NorvaneDirectoryServerData SYSTEM \"NorvaneDirectoryServerData.dtd\">\n"
                           "<NorvaneDirectoryServerData><user><full-name><last-name>Imported</last-name>"
                           "<first-name>Ida</first-name></full-name><login-name>ida</login-name></user>"
                           "</NorvaneDirectoryServerData>\n";
    const std::string bad = PathOf("bad.xml");
    // The user element is not closed, so the file is not well-formed XML.
    std::ofstream(bad) << "<NorvaneDirectoryServerData><user></NorvaneDirectoryServerData>\n";
    // The choices are used up in order: the first Browse gets the good file, the second the bad
    // one.
    services_->NextOpenChoice({good});
    services_->NextOpenChoice({bad});
    CDSXMLImportDlg validate(doc.get(), nullptr);
    Expect("XML Import", [&](QDialog* dialog) {
        EXPECT_FALSE(Child<QPushButton>(dialog, "m_buttonImport")->isEnabled()) << "until a file is chosen";
        Click(dialog, "m_buttonBrowse");
        Click(dialog, "m_buttonValidate");
        EXPECT_EQ(services_->boxes.back().caption, "XML Import Validation");
        // Asked of the server while the dialog is still open, before any import could have added
        // the user.
        EXPECT_EQ(Fetch("ida"), nullptr) << "validation imports nothing";
        Click(dialog, "m_buttonBrowse");
        // The good file was answered with a message box; errors open a dialog with the list, so
        // its step has to be queued before the click.
        Expect("XML Import Warnings and Errors", [](QDialog* errors) {
            EXPECT_FALSE(Child<QPlainTextEdit>(errors, "m_textErrors")->toPlainText().isEmpty());
            errors->reject();
        });
        Click(dialog, "m_buttonValidate");
        EXPECT_TRUE(dialog->isVisible()) << "a failed validation leaves the dialog open";
        dialog->reject();
    });
    validate.Run();

    // A choice is used up by its Browse, so the import needs the good file queued once more.
    services_->NextOpenChoice({good});
    CDSXMLImportDlg import(doc.get(), nullptr);
    Expect("XML Import", [&](QDialog* dialog) {
        Click(dialog, "m_buttonBrowse");
        Click(dialog, "m_buttonImport");
    });
    // The import closes the dialog by itself with 1, whereas the validation above had to be ended
    // by reject.
    EXPECT_EQ(import.Run(), 1);
    auto ida = Fetch("ida");
    ASSERT_NE(ida, nullptr);
    EXPECT_STREQ(ida->LastName.GetCString(), "Imported");
}

// The import's progress window takes its input at each notice of the
// directory server while the import's answer is awaited: no other window
// of the program takes input then, and a timer of the program and work it
// queued run only once the import has been answered.
TEST_F(AdminWindowsTest, AnXmlImportWaitsWithOnlyItsProgressWindowTakingInput) {
    AddAdministrators();
    auto doc = LoggedOn("full", "FullPw1");
    const std::string users = PathOf("two users.xml");
    std::ofstream(users) << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                            "<!DOCTYPE NorvaneDirectoryServerData SYSTEM \"NorvaneDirectoryServerData.dtd\">\n"
                            "<NorvaneDirectoryServerData>"
                            "<user><full-name><last-name>Waited</last-name><first-name>Una</first-name></full-name>"
                            "<login-name>una</login-name></user>"
                            "<user><full-name><last-name>Waited</last-name><first-name>Duo</first-name></full-name>"
                            "<login-name>duo</login-name></user></NorvaneDirectoryServerData>\n";
    // The file holds two users; the last one, duo, is looked up at the end to show that the import
    // went through to its end.
    services_->NextOpenChoice({users});
    QTimer timer;
    timer.setSingleShot(true);
    std::vector<std::string> ran;
    QWidget* progress = nullptr;
    // Records whether the progress window was visible when the callback ran: "inside" means in the
    // middle of the wait, "after" means once it had ended.
    const auto note = [&](const char* what) {
        ran.push_back(std::string(what) + (progress != nullptr && progress->isVisible() ? " inside" : " after"));
    };
    QObject::connect(&timer, &QTimer::timeout, [&] { note("timer"); });
    CDSXMLImportDlg import(doc.get(), nullptr);
    Expect("XML Import", [&](QDialog* dialog) {
        Click(dialog, "m_buttonBrowse");
        // The window already exists in the dialog before the import starts, so the pointer can be
        // kept; it stays valid as long as the import dialog does.
        progress = dialog->findChild<QWidget*>(QStringLiteral("XML Import Progress"));
        ASSERT_NE(progress, nullptr);
        // Due at once, and started just before the import, so it would fire during the wait if the
        // wait let timers through.
        timer.start(0);
        // The second kind of work tested: a call queued for the time outside server waits, which
        // must not slip in between two notices either.
        ax::client::RunOutsideServerWaits(&timer, [&] { note("queued"); });
        Click(dialog, "m_buttonImport");
    });
    EXPECT_EQ(import.Run(), 1);
    // Gives whatever is still queued its chance to run before the result is compared.
    QCoreApplication::processEvents();
    // The order of the two is not laid down; after sorting, the comparison still demands that each
    // ran exactly once and after the wait.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::string>{"queued after", "timer after"}));
    ASSERT_NE(Fetch("duo"), nullptr);
}

}  // namespace

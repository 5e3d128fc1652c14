// The integration settings' login page on a document without a server (so
// without the configuration lock: only the local and the user page): what
// each provider type shows and stores, and the CVS password warning. The
// sheet against both real servers and a real pserver is tested with the
// Source Code tab (client/records/defects/scc_tab_servers_test.cpp).
#include "client/scc/windows/scc_settings_sheet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "client/scc/controllers/scc_document_test_fixture.h"
#include "client/scc/modules/own_store.h"
#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_provider.h"
#include "client/shell/framework/commands.h"
#include "testing/qt/dialog_script.h"

namespace {

using namespace ax::client;

class SccSettingsSheetTest : public ax::testing::SccDocumentTest, public ax::testing::ExpectedDialogs {
protected:
    void SetUp() override {
        SccDocumentTest::SetUp();
        StartExpectedDialogs();
    }
    void TearDown() override {
        StopExpectedDialogs();
        SccDocumentTest::TearDown();
    }
    // Runs the sheet on the document; the action gets it with its user page current.
    void OnUserPage(const std::function<void(ConfigureSCCISheet*, ConfigureSCCIPageBase*)>& action) {
        ConfigureSCCISheet sheet(document_.get());
        Expect("ConfigureSCCISheet", [this, &action](QDialog* d) {
            auto* sheet = static_cast<ConfigureSCCISheet*>(d);
            ConfigureSCCIPageBase* user = sheet->Page(344);
            if (user != nullptr) {
                sheet->Tabs()->setCurrentWidget(user);
                action(sheet, user);
            }
            EXPECT_NE(user, nullptr);
            // Closed without saving whatever the action changed.
            if (sheet->IsChanged(true)) services_->AnswerNext(kIdNo);
            sheet->reject();
        });
        sheet.DoModal();
        EXPECT_TRUE(script_.empty());
    }
    static std::string TextOf(QWidget* page, int id) { return FindControl<QLineEdit>(page, id)->text().toStdString(); }

    // Runs the sheet on the document; the action gets it on its first page.
    void OnSheet(const std::function<void(ConfigureSCCISheet*)>& action) {
        ConfigureSCCISheet sheet(document_.get());
        Expect("ConfigureSCCISheet", [this, &action](QDialog* d) {
            auto* sheet = static_cast<ConfigureSCCISheet*>(d);
            action(sheet);
            if (sheet->IsChanged(true)) services_->AnswerNext(kIdNo);
            sheet->reject();
        });
        sheet.DoModal();
        EXPECT_TRUE(script_.empty());
    }
    // Chooses the provider in the local page's list and presses Make Current, as a user does.
    static void MakeCurrent(ConfigureSCCIPageBase* local, const char* name) {
        auto* list = FindControl<QListWidget>(local, 2094);
        const QList<QListWidgetItem*> found = list->findItems(QString::fromLatin1(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.front()).center());
        QTest::mouseClick(FindControl<QPushButton>(local, 2102), Qt::LeftButton);
    }
    // Turns to the page as a click on its tab does.
    static void TurnTo(ConfigureSCCISheet* sheet, ConfigureSCCIPageBase* page) {
        QTabBar* tabs = sheet->Tabs()->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(sheet->Tabs()->indexOf(page)).center());
    }
};

// SourceOffSite keeps "server:port" as its project name: the two fields
// show its halves only when the colon splits a server from a port.
TEST_F(SccSettingsSheetTest, SourceOffSiteShowsServerAndPortOnlyForAProjectNameThatHasBoth) {
    const struct {
        const char* projectName;
        const char* server;
        const char* port;
    } cases[] = {{"sos.example:8080", "sos.example", "8080"}, {":8080", "", ""}, {"sos.example", "", ""}};
    for (const auto& c : cases) {
        OpenDocument(c.projectName, "db", "anna", "pw", "SourceOffSite");
        if (HasFatalFailure()) return;
        OnUserPage([&c](ConfigureSCCISheet*, ConfigureSCCIPageBase* user) {
            EXPECT_EQ(TextOf(user, 2201), c.server) << c.projectName;
            EXPECT_EQ(TextOf(user, 1018), c.port) << c.projectName;
            EXPECT_TRUE(FindControl<QLineEdit>(user, 2201)->isVisibleTo(user));
            EXPECT_FALSE(FindControl<QLineEdit>(user, 1629)->isVisibleTo(user)) << "the project list takes its place";
        });
    }
}

TEST_F(SccSettingsSheetTest, ComponentSoftwareRcsKeepsNoLogin) {
    InstallProvider("ComponentSoftware RCS", "/nonexistent/rcs-module.so");
    OpenDocument("", "/srv/project", "anna", "secret", "ComponentSoftware RCS", "/nonexistent/rcs-module.so");
    if (HasFatalFailure()) return;
    OnUserPage([](ConfigureSCCISheet* sheet, ConfigureSCCIPageBase* user) {
        EXPECT_FALSE(FindControl<QLineEdit>(user, 2100)->isVisibleTo(user));
        EXPECT_FALSE(FindControl<QLineEdit>(user, 2101)->isVisibleTo(user));
        user->Apply();
        EXPECT_EQ(std::string(sheet->WorkingSettings()->GetSccUserName().GetCString()), "");
        EXPECT_EQ(std::string(sheet->WorkingSettings()->GetSccPassword().GetCString()), "");
        EXPECT_EQ(std::string(sheet->WorkingSettings()->GetSccProjectLocation().GetCString()), "/srv/project");
    });
}

// Make Current checks the chosen provider's module at once and says what is
// wrong with it; the provider that replaces CVS does not show CVS's
// connection string as its project database.
TEST_F(SccSettingsSheetTest, MakeCurrentSaysWhyAModuleCannotBeUsedAndTheNextProviderStartsEmpty) {
    const std::string garbage = PathOf("not a module.so");
    WriteText(garbage, "this is text, not a module\n");
    const std::string start = "The provider ComponentSoftware RCS cannot be made current. ";
    struct Case {
        std::string module;
        std::string said;  // the text's beginning; empty: made current
    };
    const Case cases[] = {
        {"/nonexistent/rcs module.so",
         start + "Its module /nonexistent/rcs module.so cannot be loaded: /nonexistent/rcs module.so: cannot open "
                 "shared object file: No such file or directory."},
        {garbage, start + "Its module " + garbage + " cannot be loaded: "},
        {AX_SCC_SCRIPTED_NO_INITIALIZE, start + "Its module " + std::string(AX_SCC_SCRIPTED_NO_INITIALIZE) +
                                            " is not a source-control provider module (it offers no SccInitialize)."},
        {AX_SCC_RCS_MODULE, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        InstallProvider("ComponentSoftware RCS", c.module);
        OpenDocument("/work/copy", ":pserver:anna@cvs.example:/repo", "anna", "", "CVS");
        if (HasFatalFailure()) return;
        services_->boxes.clear();
        OnSheet([&c](ConfigureSCCISheet* sheet) {
            ConfigureSCCIPageBase* local = sheet->Page(343);
            ASSERT_NE(local, nullptr);
            MakeCurrent(local, "ComponentSoftware RCS");
            EXPECT_EQ(TextOf(local, 1629), c.said.empty() ? "ComponentSoftware RCS" : "CVS");
            if (!c.said.empty()) return;
            ConfigureSCCIPageBase* user = sheet->Page(344);
            ASSERT_NE(user, nullptr);
            TurnTo(sheet, user);
            EXPECT_EQ(TextOf(user, 1629), "") << "not the CVS connection string";
        });
        // What Make Current said (not the sheet's own word that there is no
        // server, nor its question about the changes when it closes).
        std::vector<std::string> said;
        for (const auto& box : services_->boxes)
            if (box.text.rfind("The provider ", 0) == 0) said.push_back(box.text);
        if (c.said.empty()) {
            EXPECT_TRUE(said.empty()) << ::testing::PrintToString(said);
        } else {
            ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
            EXPECT_EQ(said.front().substr(0, c.said.size()), c.said);
        }
    }
}

// The provider made current after CVS shows none of CVS's login on its user
// page: the own library's user and password start empty, and so they are
// stored.
TEST_F(SccSettingsSheetTest, TheProviderMadeCurrentShowsNoneOfThePreviousProvidersLogin) {
    InstallProvider("Wexmoor SCM SCCI", AX_SCC_OWNLIB_MODULE);
    OpenDocument("/work/copy", ":pserver:anna@cvs.example:/repo", "anna", "cvs secret", "CVS");
    if (HasFatalFailure()) return;
    OnSheet([](ConfigureSCCISheet* sheet) {
        ConfigureSCCIPageBase* local = sheet->Page(343);
        ASSERT_NE(local, nullptr);
        MakeCurrent(local, "Wexmoor SCM SCCI");
        ASSERT_EQ(TextOf(local, 1629), "Wexmoor SCM SCCI");
        ConfigureSCCIPageBase* user = sheet->Page(344);
        ASSERT_NE(user, nullptr);
        TurnTo(sheet, user);
        ASSERT_TRUE(FindControl<QLineEdit>(user, 2101)->isVisibleTo(user)) << "the own library asks for one";
        EXPECT_EQ(TextOf(user, 2100), "");
        EXPECT_EQ(TextOf(user, 2101), "") << "not the CVS password";
        EXPECT_EQ(TextOf(user, 1629), "");
        user->Apply();
        EXPECT_EQ(std::string(sheet->WorkingSettings()->GetSccPassword().GetCString()), "");
    });
}

// The own library's windows (its module's, not the client's): each window
// the module shows next is answered by the next step, as a user would.
class ModuleWindows {
public:
    using Step = std::function<void(QWidget*)>;
    explicit ModuleWindows(std::vector<Step> steps) : steps_(std::move(steps)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal == last_ || !modal->isVisible() || next_ >= steps_.size()) return;
            // Only the module's windows: its folder chooser and its boxes.
            if (qobject_cast<QFileDialog*>(modal) == nullptr && qobject_cast<QMessageBox*>(modal) == nullptr) return;
            last_ = modal;
            steps_[next_++](modal);
        });
        timer_.start(10);
    }
    size_t Answered() const { return next_; }

    // Puts the folder's path into the chooser's name field and presses Enter.
    static Step Choose(const std::string& folder) {
        return [folder](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr);
            // As pasted: typed key by key, the chooser's completion takes the keys.
            edit->setText(QString::fromStdString(folder));
            QTest::keyClick(edit, Qt::Key_Return);
        };
    }
    // Reads the box and presses its button.
    static Step Press(std::string* text, QMessageBox::StandardButton button) {
        return [text, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            *text = box->text().toStdString();
            QAbstractButton* pressed = box->button(button);
            ASSERT_NE(pressed, nullptr) << *text;
            QTest::mouseClick(pressed, Qt::LeftButton);
        };
    }

private:
    std::vector<Step> steps_;
    size_t next_ = 0;
    QWidget* last_ = nullptr;
    QTimer timer_;
};

// The own library's Browse: an empty folder becomes a new repository of the
// user (who then logs in to it), any other folder that holds none is said to
// be none and the old location stays.
TEST_F(SccSettingsSheetTest, TheOwnLibraryMakesANewRepositoryInAnEmptyFolderAndSaysWhenAFolderIsNone) {
    const std::string fresh = PathOf("new repo");
    const std::string stuff = PathOf("my stuff");
    ASSERT_EQ(::mkdir(fresh.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(stuff.c_str(), 0700), 0);
    WriteText(stuff + "/notes.txt", "mine\n");
    InstallProvider("Wexmoor SCM SCCI", AX_SCC_OWNLIB_MODULE);
    OpenDocument("", "", "anna", "s3cret", "Wexmoor SCM SCCI", AX_SCC_OWNLIB_MODULE);
    if (HasFatalFailure()) return;
    std::string question, refusal;
    OnUserPage([&](ConfigureSCCISheet*, ConfigureSCCIPageBase* user) {
        auto* browse = FindControl<QPushButton>(user, 1008);
        {
            // The most open umask there is: the users' file is private all the same.
            struct OpenUmask {
                mode_t previous = ::umask(0);
                ~OpenUmask() { ::umask(previous); }
            } open;
            ModuleWindows module({ModuleWindows::Choose(fresh), ModuleWindows::Press(&question, QMessageBox::Yes)});
            QTest::mouseClick(browse, Qt::LeftButton);
            EXPECT_EQ(module.Answered(), 2u);
        }
        EXPECT_EQ(TextOf(user, 1629), fresh);
        services_->boxes.clear();
        QTest::mouseClick(FindControl<QPushButton>(user, 1435), Qt::LeftButton);
        ASSERT_FALSE(services_->boxes.empty());
        EXPECT_EQ(services_->boxes.back().text, "Your username and password have been validated!");
        {
            ModuleWindows module({ModuleWindows::Choose(stuff), ModuleWindows::Press(&refusal, QMessageBox::Ok)});
            QTest::mouseClick(browse, Qt::LeftButton);
            EXPECT_EQ(module.Answered(), 2u);
        }
        EXPECT_EQ(TextOf(user, 1629), fresh) << "a folder that is none is not taken";
    });
    EXPECT_EQ(question, fresh + " holds no repository. Make a new repository there, with anna as its first user and "
                                "the branch Main?");
    EXPECT_EQ(refusal, stuff + " is not a repository of the source-control library, and it is not empty. Choose the "
                               "folder of a repository, or an empty folder for a new repository.");
    ax::scc::OwnRepository made;
    std::string why;
    ASSERT_TRUE(made.Open(fresh, &why)) << why;
    EXPECT_TRUE(made.CheckUser("anna", "s3cret"));
    EXPECT_EQ(made.Branches(), std::vector<std::string>{"Main"});
    struct stat users {};
    ASSERT_EQ(::stat((fresh + "/users").c_str(), &users), 0);
    EXPECT_EQ(users.st_mode & 07777, 0600u) << "the password hashes are the owner's alone";
    EXPECT_EQ(ReadText(stuff + "/notes.txt"), "mine\n");
}

// A password in the connection string (three colons before the "@") and in
// the password field as well: the page warns once.
TEST_F(SccSettingsSheetTest, ACvsPasswordInBothPlacesIsPointedOutOnce) {
    const struct {
        const char* root;
        bool warns;
    } cases[] = {{":pserver:anna:pw@cvs.example:/repo", true}, {":pserver:anna@cvs.example:/repo", false}};
    for (const auto& c : cases) {
        OpenDocument("/work/copy", c.root, "anna", "pw", "CVS");
        if (HasFatalFailure()) return;
        services_->boxes.clear();
        OnUserPage([](ConfigureSCCISheet* sheet, ConfigureSCCIPageBase* user) {
            EXPECT_EQ(TextOf(user, 2201), "/work/copy");
            user->Apply();
            user->Apply();
            EXPECT_EQ(std::string(sheet->WorkingSettings()->GetProjectName().GetCString()), "/work/copy");
        });
        std::vector<std::string> warned;
        for (const auto& box : services_->boxes)
            if (box.text == ConfigureSCCIUserPage::kCvsPasswordTwice) warned.push_back(box.text);
        EXPECT_EQ(warned.size(), c.warns ? 1u : 0u) << c.root;
    }
}

}  // namespace

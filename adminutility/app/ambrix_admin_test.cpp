// ambrix-admin as shipped, in its own process on a virtual X display
// (testing/virtual_display.h) against both real server programs on
// 127.0.0.1: the server choice and the log-on typed in with real key
// events (a paste from the empty clipboard before each field inserting
// nothing), a shortcut and three menus, each opening its window, and Exit from
// the File menu ending the program with 0; a server restart under the
// program, told once and got over by itself, and a restart after which the
// server refuses the kept log-on, where the user's cancelled Login closes
// the program with a word.
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "adminutility/admin_app.h"
#include "adminutility/core/admin_servers_test_helpers.h"
#include "client/shell/document/client_test_fixture.h"
#include "testing/child_processes.h"
#include "testing/env.h"
#include "testing/program_driver.h"
#include "testing/two_servers.h"
#include "testing/virtual_display.h"

namespace {

using ax::testing::TwoServers;

class AmbrixAdminProgramTest : public ax::testing::ClientTest {
protected:
    void TearDown() override {
        if (servers_) EXPECT_TRUE(servers_->Stop());
        ClientTest::TearDown();
    }
    // Both servers, the drawn local administrator's password (so closing
    // asks nothing), the directory user as the server's administrator and
    // "Local" in the saved server list. The product server keeps every log
    // line in its start-up log.
    void StartServers() {
        servers_ = std::make_unique<TwoServers>(
            PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        ax::testing::TwoServersSetup setup;
        setup.drawLocalAdminPassword = true;
        setup.logToStartupLog = true;
        std::string why;
        ASSERT_TRUE(servers_->Start(setup, &why)) << why;
        ax::testing::MakeOnlyAdministrator(*servers_, servers_->Login());
        ax::testing::SaveLocalServer(servers_->ServerPort());
    }
    // The display and both servers started, then ambrix-admin on the
    // display, the server chosen and the directory user logged on with real
    // keys; the main window's id ("" when something failed).
    std::string StartProgramAndLogOn(ax::testing::VirtualDisplay& display) {
        std::string why;
        if (!display.Start(&why)) {
            ADD_FAILURE() << why;
            return "";
        }
        StartServers();
        if (!servers_ || ::testing::Test::HasFailure()) return "";
        {
            // The program inherits the test's registry root and folders.
            ax::testing::ScopedEnv onDisplay("DISPLAY", display.Name().c_str());
            ax::testing::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
            admin_ = programs_.Start({AX_ADMIN_BINARY}, &output_, true);
        }
        EXPECT_GT(admin_, 0);
        EXPECT_TRUE(display.PressKeys(display.WaitForWindow("Server Connection"), {"Return"}));
        const std::string login = display.WaitForWindow("Login");
        // Nothing owns the display's clipboard: its data has no format, and
        // pasting it into the fields inserts nothing.
        EXPECT_TRUE(display.PressKeys(login, {"ctrl+v", "shift+Insert"}));
        EXPECT_TRUE(display.TypeText(login, servers_->Login()));
        EXPECT_TRUE(display.PressKeys(login, {"Tab", "ctrl+v", "shift+Insert"}));
        EXPECT_TRUE(display.TypeText(login, servers_->Password()));
        EXPECT_TRUE(display.PressKeys(login, {"Return"}));
        return display.WaitForWindow(ax::admin::kAdminTitle);
    }
    // The program's exit status once it ended (at most two minutes), and what it wrote.
    int Ended(std::string* said) {
        const int status = programs_.WaitWithin(admin_, 120);
        char buffer[4096];
        for (ssize_t n; (n = ::read(output_, buffer, sizeof buffer)) > 0;) said->append(buffer, size_t(n));
        return status;
    }
    // The product server stopped and started again on its port.
    void RestartServer() {
        ASSERT_EQ(servers_->StopServerWithin(60), 0);
        std::string why;
        ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;
    }
    // How often the server's log of this start holds the text.
    int Logged(const std::string& text) const {
        const std::string log = servers_->StartupLog();
        int count = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    }

    std::unique_ptr<TwoServers> servers_;
    ax::testing::ChildProcesses programs_;
    int output_ = -1;
    pid_t admin_ = -1;
};

TEST_F(AmbrixAdminProgramTest, LogsOnAnswersItsShortcutAndMenusAndEndsFromTheFileMenu) {
    ax::testing::VirtualDisplay display;
    const std::string title = ax::admin::kAdminTitle;
    const std::string frame = StartProgramAndLogOn(display);
    ASSERT_FALSE(frame.empty()) << "the main window after the log-on";

    const struct {
        std::vector<std::string> keys;
        const char* window;
        const char* close;
    } kUses[] = {
        {{"ctrl+o"}, "Log", "Escape"},
        {{"alt+t", "p"}, "Options", "Escape"},
        {{"alt+t", "d"}, "Databases", "Escape"},
        {{"alt+h", "a"}, "About Ambrix Pro Admin", "Return"},
    };
    for (const auto& use : kUses) {
        SCOPED_TRACE(use.window);
        ASSERT_TRUE(display.PressKeys(frame, use.keys));
        ASSERT_TRUE(display.PressKeys(display.WaitForWindow(use.window), {use.close}));
        ASSERT_TRUE(display.WaitUntilGone(use.window));
    }
    ASSERT_TRUE(display.PressKeys(frame, {"alt+f", "x"}));
    std::string said;
    EXPECT_EQ(Ended(&said), 0) << said;
    EXPECT_TRUE(display.WaitUntilGone(title));
}

TEST_F(AmbrixAdminProgramTest, SurvivesAServerRestartWithOneMessageAndNeverSendsAPasswordTheServerRefused) {
    ax::testing::VirtualDisplay display;
    const std::string title = ax::admin::kAdminTitle;
    const std::string frame = StartProgramAndLogOn(display);
    ASSERT_FALSE(frame.empty()) << "the main window after the log-on";
    // Answers the one message box over the main window with Return.
    auto answerBox = [&] {
        const std::string box = display.WaitForAnotherWindow(title, frame);
        ASSERT_FALSE(box.empty()) << "a message";
        ASSERT_TRUE(display.PressKeys(box, {"Return"}));
        ASSERT_TRUE(display.WaitUntilClosed(box));
    };

    // The server restarts under the program: the next command (or the
    // keep-alive, whichever comes first) finds the connection lost and says so once.
    RestartServer();
    ASSERT_TRUE(display.PressKeys(frame, {"ctrl+o"}));
    answerBox();
    // Then the command works: connected and logged on again by itself.
    ASSERT_TRUE(display.PressKeys(frame, {"ctrl+o"}));
    ASSERT_TRUE(display.PressKeys(display.WaitForWindow("Log"), {"Escape"}));
    ASSERT_TRUE(display.WaitUntilGone("Log"));
    EXPECT_EQ(display.VisibleWindows(title), std::vector<std::string>{frame}) << "no second message";
    EXPECT_EQ(Logged("An attempt to log into the server database"), 0) << servers_->StartupLog();

    // Another restart, after which the directory user is no administrator
    // of the server any more: the kept log-on is sent once, refused, and
    // never again; the user is asked, cancels, and is told the program closes.
    RestartServer();
    ax::testing::MakeOnlyAdministrator(*servers_, "Administrator");
    ASSERT_TRUE(display.PressKeys(frame, {"ctrl+o"}));
    answerBox();  // the connection was lost
    ASSERT_TRUE(display.PressKeys(frame, {"ctrl+o"}));
    answerBox();  // the server did not take the kept log-on
    const std::string login = display.WaitForWindow("Login");
    ASSERT_TRUE(display.PressKeys(login, {"Escape"}));
    answerBox();  // Login operation cancelled
    answerBox();  // the program closes
    std::string said;
    EXPECT_EQ(Ended(&said), 0) << said;
    EXPECT_EQ(Logged("failed because the user was not defined as an Ambrix administrator."), 1)
        << servers_->StartupLog();
}

// The program as its main() wires it, on the offscreen platform, driven
// through the test agent: logged on with the keys, its log shows every
// entry's date and texts whole, in its list and in the fields of the
// entry chosen.
TEST_F(AmbrixAdminProgramTest, TheLogShowsItsDatesWhole) {
    StartServers();
    ASSERT_FALSE(HasFatalFailure());
    ax::testing::ProgramDriver admin(AX_ADMIN_BINARY, {}, PathOf("admin"),
                                     {{"AX_REGISTRY_ROOT", PathOf("registry")},
                                      {"TMPDIR", PathOf("admin")},
                                      {"HOME", PathOf("admin")},
                                      {"XDG_RUNTIME_DIR", PathOf("admin")}});
    ::mkdir(PathOf("admin").c_str(), 0700);
    std::string why;
    ASSERT_TRUE(admin.Start(&why)) << why;
    // The server choice, then the Login dialog.
    ASSERT_TRUE(admin.WaitFor([](const QJsonObject& s) { return s.contains("modal"); })) << admin.LastError();
    ASSERT_TRUE(admin.Keys("Return")) << admin.LastError();
    ASSERT_TRUE(admin.WaitForModal("130")) << admin.LastError();
    // A wrong local administrator's password first: the log has an entry of it.
    ASSERT_TRUE(admin.Type("1005", "not the password", "modal")) << admin.LastError();
    ASSERT_TRUE(admin.Keys("Return", "1005", "modal")) << admin.LastError();
    EXPECT_FALSE(admin.WaitForMessage().empty());
    ASSERT_TRUE(admin.Answer("OK")) << admin.LastError();
    ASSERT_TRUE(admin.WaitForModal("130")) << admin.LastError();
    ASSERT_TRUE(admin.Type("1004", servers_->Login(), "modal")) << admin.LastError();
    ASSERT_TRUE(admin.Type("1005", servers_->Password(), "modal")) << admin.LastError();
    ASSERT_TRUE(admin.Keys("Return", "1005", "modal")) << admin.LastError();
    ASSERT_TRUE(admin.WaitForNoModal()) << admin.LastError();
    ASSERT_TRUE(admin.Keys("Ctrl+O")) << admin.LastError();
    ASSERT_TRUE(admin.WaitForModal("137")) << admin.LastError();
    const QJsonObject log = admin.Read("1053", "modal");
    ASSERT_FALSE(log.value("rows").toArray().isEmpty()) << "the server logged its start";
    // The entry chosen: its date and time whole in the field below.
    ASSERT_TRUE(admin.Rows("1053", {0}, false, "modal")) << admin.LastError();
    const QJsonObject date = admin.Read("1036", "modal");
    EXPECT_FALSE(date.value("text").toString().isEmpty());
    EXPECT_TRUE(date.value("fits").toBool() && date.value("startShown").toBool())
        << date.value("text").toString().toStdString();
    std::string cut;
    for (const QJsonValue& c : admin.CutTexts("modal"))
        cut += c.toObject().value("name").toString().toStdString() + ": " +
               c.toObject().value("text").toString().toStdString() + "\n";
    EXPECT_EQ(cut, "");
    ASSERT_TRUE(admin.Keys("Escape")) << admin.LastError();
    ASSERT_TRUE(admin.WaitForNoModal()) << admin.LastError();
}

}  // namespace

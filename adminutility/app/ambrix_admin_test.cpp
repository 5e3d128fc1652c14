// ambrix-admin as shipped, in its own process on a virtual X display
// (testing/virtual_display.h) against both real server programs on
// 127.0.0.1: the server choice and the log-on typed in with real key
// events, a shortcut and three menus, each opening its window, and Exit from
// the File menu ending the program with 0.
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
    // "Local" in the saved server list.
    void StartServers() {
        servers_ = std::make_unique<TwoServers>(
            PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        ax::testing::TwoServersSetup setup;
        setup.drawLocalAdminPassword = true;
        std::string why;
        ASSERT_TRUE(servers_->Start(setup, &why)) << why;
        ax::testing::MakeOnlyAdministrator(*servers_, servers_->Login());
        ax::testing::SaveLocalServer(servers_->ServerPort());
    }

    std::unique_ptr<TwoServers> servers_;
};

TEST_F(AmbrixAdminProgramTest, LogsOnAnswersItsShortcutAndMenusAndEndsFromTheFileMenu) {
    ax::testing::VirtualDisplay display;
    std::string why;
    ASSERT_TRUE(display.Start(&why)) << why;
    StartServers();

    ax::testing::ChildProcesses programs;
    int output = -1;
    pid_t admin = -1;
    {
        // The program inherits the test's registry root and folders.
        ax::testing::ScopedEnv onDisplay("DISPLAY", display.Name().c_str());
        ax::testing::ScopedEnv platform("QT_QPA_PLATFORM", "xcb");
        admin = programs.Start({AX_ADMIN_BINARY}, &output, true);
    }
    ASSERT_GT(admin, 0);
    ASSERT_TRUE(display.PressKeys(display.WaitForWindow("Server Connection"), {"Return"}));
    const std::string login = display.WaitForWindow("Login");
    ASSERT_TRUE(display.TypeText(login, servers_->Login()));
    ASSERT_TRUE(display.PressKeys(login, {"Tab"}));
    ASSERT_TRUE(display.TypeText(login, servers_->Password()));
    ASSERT_TRUE(display.PressKeys(login, {"Return"}));
    const std::string title = ax::admin::kAdminTitle;
    const std::string frame = display.WaitForWindow(title);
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
    const int status = programs.WaitWithin(admin, 120);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(output, buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    EXPECT_EQ(status, 0) << said;
    EXPECT_TRUE(display.WaitUntilGone(title));
}

}  // namespace

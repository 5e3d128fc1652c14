// ambrix-ide-host as shipped, in its own process on the offscreen platform,
// loading the add-in library as each of the three IDEs: the add-in's bar is
// on screen as a tool bar, the Add-Ins menu takes the add-in out and puts it
// back, the bar's About button shows the add-in's about box, and Exit ends
// the program with 0
// after the add-in was disconnected, released and its library unloaded,
// with nothing leaked (the program is built with LeakSanitizer).
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QJsonArray>

#include <gtest/gtest.h>

#include "addins/idehost/ide_host_window.h"
#include "addins/options/login_info.h"
#include "platform/registry/registry.h"
#include "testing/env.h"
#include "testing/program_driver.h"
#include "client/shell/document/server_entry.h"
#include "testing/two_servers.h"
#include "testing/run_program.h"
#include "testing/temp_folder.h"

namespace {

using ax::addins::idehost::kCmdAddInConnected;
using ax::addins::idehost::kCmdExit;
using ax::testing::ProgramDriver;

class AmbrixIdeHostTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        registry_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", PathOf("registry").c_str());
        ::mkdir(PathOf("program").c_str(), 0700);
        ::mkdir(PathOf("shop").c_str(), 0700);
        for (const char* name : {"Shop.dsw", "Shop.sln", "main.cpp"}) std::ofstream(PathOf("shop/") + name) << "x";
    }
    void TearDown() override {
        host_.reset();
        registry_.reset();
        TempFolderTest::TearDown();
    }

    void StartHost(const std::string& host) {
        host_ = std::make_unique<ProgramDriver>(
            AX_IDE_HOST_BINARY, std::vector<std::string>{"--host", host, "--library", AX_ADDIN_LIBRARY, PathOf("shop")},
            PathOf("program"),
            std::map<std::string, std::string>{{"AX_REGISTRY_ROOT", PathOf("registry")},
                                               {"HOME", PathOf("program")},
                                               {"TMPDIR", PathOf("program")},
                                               {"XDG_RUNTIME_DIR", PathOf("program")}});
        std::string why;
        ASSERT_TRUE(host_->Start(&why)) << why;
    }
    // The captions of the add-in's bar; empty when it is not on screen.
    std::vector<std::string> BarCaptions() {
        const QJsonObject bar = host_->Read("Ambrix Pro");
        std::vector<std::string> captions;
        if (!bar.value("visible").toBool()) return captions;
        for (const QJsonValue& item : bar.value("items").toArray()) captions.push_back(item.toString().toStdString());
        return captions;
    }
    bool WaitForBar(bool shown) {
        return host_->WaitFor([this, shown](const QJsonObject&) { return BarCaptions().empty() != shown; }, 60);
    }
    // Exit from the File menu: the program ends by itself with 0 and its log
    // holds no sanitizer report.
    void ExitCleanly() {
        ASSERT_TRUE(host_->Command(kCmdExit)) << host_->LastError();
        ASSERT_TRUE(host_->WaitForEnd(120));
        EXPECT_EQ(host_->ExitStatus(), 0) << host_->Log();
        EXPECT_EQ(host_->Log().find("Sanitizer"), std::string::npos) << host_->Log();
    }
    static std::string StoredDevStudioButtons() {
        ax::platform::registry::Key key;
        std::string names;
        if (ax::platform::registry::Key::Open(ax::platform::registry::Root::User,
                                              std::string(ax::addins::idehost::kIdeHostKey) + "\\DevStudio",
                                              &key) == 0) {
            key.ReadString("ToolbarButtons", &names);
        }
        return names;
    }

    std::unique_ptr<ax::testing::ScopedEnv> registry_;
    std::unique_ptr<ProgramDriver> host_;
};

TEST_F(AmbrixIdeHostTest, EachHostShowsTheAddInsBarTakesItOutAndBackAndUnloadsItWithoutALeak) {
    const std::vector<std::string> seven = {"Connect",  "Disconnect", "Defect List", "Add Defect",
                                            "Task List", "Add Task",  "About"};
    std::vector<std::string> eight = seven;
    eight.insert(eight.end() - 1, "Options");
    const struct {
        const char* host;
        std::vector<std::string> captions;
    } kHosts[] = {{"vb6", seven}, {"dotnet", eight}, {"devstudio", eight}};
    for (const auto& c : kHosts) {
        SCOPED_TRACE(c.host);
        StartHost(c.host);
        ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
        EXPECT_EQ(BarCaptions(), c.captions);
        const std::string workspace = host_->Read("workspace").value("text").toString().toStdString();
        EXPECT_EQ(workspace.rfind(std::string(c.host) == "dotnet" ? "/shop/Shop.sln" : "/shop"),
                  workspace.size() - (std::string(c.host) == "dotnet" ? 14 : 5))
            << workspace;

        // The add-in manager takes the add-in out (its bar goes) and loads it again.
        ASSERT_TRUE(host_->Command(kCmdAddInConnected)) << host_->LastError();
        ASSERT_TRUE(WaitForBar(false)) << host_->LastError();
        ASSERT_TRUE(host_->Command(kCmdAddInConnected)) << host_->LastError();
        ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
        EXPECT_EQ(BarCaptions(), c.captions);

        // About, the bar's last button, shows the add-in's about box.
        ASSERT_TRUE(host_->Toolbar(static_cast<int>(c.captions.size()))) << host_->LastError();
        ASSERT_TRUE(host_->WaitForModal("100", 60)) << host_->LastError();
        EXPECT_EQ(host_->State().value("modal").toObject().value("title").toString().toStdString(),
                  "About Ambrix Pro");
        ASSERT_TRUE(host_->CloseWindow("modal")) << host_->LastError();
        ASSERT_TRUE(host_->WaitForNoModal(60)) << host_->LastError();
        ExitCleanly();
    }
}

TEST_F(AmbrixIdeHostTest, DeveloperStudioAddsItsToolbarButtonsTheFirstTimeOnly) {
    StartHost("devstudio");
    ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
    ExitCleanly();
    const std::string first = StoredDevStudioButtons();
    EXPECT_EQ(first,
              "AXConnect,AXDisconnect,AXDefectList,AXAddDefect,AXTaskList,AXAddTask,AXAddInOptions,AXAbout");

    StartHost("devstudio");
    ASSERT_TRUE(WaitForBar(true)) << host_->LastError();
    EXPECT_EQ(BarCaptions().size(), 8u) << "the kept buttons, none twice";
    ExitCleanly();
    EXPECT_EQ(StoredDevStudioButtons(), first);
}

// The program against both real servers: a solution with a stored login.
class AmbrixIdeHostServersTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        registry_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", PathOf("registry").c_str());
        servers_ = std::make_unique<ax::testing::TwoServers>(
            PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        ASSERT_TRUE(servers_->Start(ax::testing::TwoServersSetup{}, &why)) << why;
        // The saved server "Local" that the stored login names.
        CServerEntryList list;
        auto entry = std::make_unique<CServerEntry>("Local");
        entry->address.Assign("127.0.0.1");
        entry->port = static_cast<uint32_t>(servers_->ServerPort());
        ASSERT_TRUE(list.Add(std::move(entry)));
    }
    void TearDown() override {
        if (servers_) EXPECT_TRUE(servers_->Stop());
        registry_.reset();
        TempFolderTest::TearDown();
    }
    std::unique_ptr<ax::testing::ScopedEnv> registry_;
    std::unique_ptr<ax::testing::TwoServers> servers_;
};

TEST_F(AmbrixIdeHostServersTest, OpeningASolutionWithAStoredLoginLogsOnToItsProject) {
    ::mkdir(PathOf("shop").c_str(), 0700);
    ::mkdir(PathOf("program").c_str(), 0700);
    std::ofstream(PathOf("shop/Shop.sln")) << "solution";
    {
        ax::addins::CAddInOptions options;
        options.m_wsOpenedOption = ax::addins::kWSOpenedLogOnWorkspace;
        auto* login = new ax::addins::CWSSpecificLoginInfo(ax::addins::kSolutionOfDotNet);
        login->m_saveFullPath = true;
        login->m_location = PathOf("shop/Shop.sln").c_str();
        login->m_serverName = "Local";
        login->m_databaseName = "Sample";
        login->m_userName = servers_->Login().c_str();
        login->m_password = servers_->Password().c_str();
        options.m_logins.Append(login);
        ASSERT_TRUE(options.Save());
    }
    // With AX_SCREENSHOT_DIR (make screenshots) on the X display the test
    // runs under, where the picture of the program (1200 by 760 at the
    // display's corner, with its floating bar) is taken.
    const char* pictures = std::getenv("AX_SCREENSHOT_DIR");
    std::map<std::string, std::string> environment{{"AX_REGISTRY_ROOT", PathOf("registry")},
                                                   {"HOME", PathOf("program")},
                                                   {"TMPDIR", PathOf("program")},
                                                   {"XDG_RUNTIME_DIR", PathOf("program")}};
    if (pictures != nullptr) environment["QT_QPA_PLATFORM"] = "xcb";
    ProgramDriver host(AX_IDE_HOST_BINARY,
                       {"--host", "dotnet", "--library", AX_ADDIN_LIBRARY, PathOf("shop")}, PathOf("program"),
                       environment);
    std::string why;
    ASSERT_TRUE(host.Start(&why)) << why;

    // Logged on when the solution opened: Connect asks to close the database.
    ASSERT_TRUE(host.Toolbar(1)) << host.LastError();
    EXPECT_EQ(host.WaitForMessage(60),
              "This command will close the database that you currently have open.\n Do you want to continue?");
    ASSERT_TRUE(host.Answer("No")) << host.LastError();
    ASSERT_TRUE(host.WaitForNoModal(60)) << host.LastError();
    if (pictures != nullptr) {
        std::string out;
        EXPECT_EQ(ax::testing::RunProgram({"/usr/bin/import", "-window", "root", "-crop", "1200x760+0+0", "+repage",
                                            std::string(pictures) + "/ide-host.png"},
                                           &out),
                  0)
            << out;
    }
    ASSERT_TRUE(host.Command(kCmdExit)) << host.LastError();
    ASSERT_TRUE(host.WaitForEnd(120));
    EXPECT_EQ(host.ExitStatus(), 0) << host.Log();
}

}  // namespace

// The fixture of the tests that use the desktop client as a user does:
// both real servers on 127.0.0.1 (two_servers.h) and ambrix-client started
// as its main() wires it, in its own process on the offscreen platform and
// driven through its test agent (program_driver.h). The client's registry
// lies in the test's folder: its server list holds "Local" (the test's
// product server) and it connects to it at start, so the Login dialog comes
// first. The program is given AX_CLIENT_BINARY, and the servers'
// programs as ax_runs_both_servers gives them.
#pragma once

#include <sys/stat.h>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "client/shell/document/general_prefs.h"
#include "client/shell/document/server_entry.h"
#include "messages/ax_all_messages.h"
#include "testing/env.h"
#include "testing/file_size_limit.h"
#include "testing/program_driver.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace ax::testing {

class ClientProgramTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterAllMessages();
        registry_ = std::make_unique<ScopedEnv>("AX_REGISTRY_ROOT", PathOf("registry").c_str());
    }
    void TearDown() override {
        if (client_ != nullptr && client_->Alive()) {
            // A client a test leaves running is ended; its log tells what it showed.
            client_.reset();
        }
        if (servers_) {
            EXPECT_TRUE(servers_->Stop());
        }
        registry_.reset();
        TempFolderTest::TearDown();
    }

    // A project of three defects ("Defect N of the test project").
    static TwoServersSetup ThreeDefects() {
        TwoServersSetup setup;
        setup.fillProject = [](const std::string& folder) {
            std::string why;
            return AddDefects(folder, 3, &why);
        };
        return setup;
    }

    // Both servers with the project (setup as the test needs it).
    void StartServers(const TwoServersSetup& setup = {}) {
        servers_ = std::make_unique<TwoServers>(
            PathOf("servers"), ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        ASSERT_TRUE(servers_->Start(setup, &why)) << why;
    }

    // The client's registry as a user leaves it after the first start: the
    // server "Local", always connected to at start.
    void PrepareClientRegistry() {
        CServerEntryList servers;
        if (servers.FindByName("Local") == nullptr) {
            auto entry = std::make_unique<CServerEntry>();
            entry->name.Assign("Local");
            entry->address.Assign("127.0.0.1");
            entry->port = static_cast<uint32_t>(servers_->ServerPort());
            ASSERT_TRUE(servers.Add(std::move(entry)));
        }
        CGeneralPrefs prefs;
        prefs.Load();
        prefs.lastServer.Assign("Local");
        prefs.options.ConnectLastServer = 1;
        ASSERT_TRUE(prefs.Save());
    }

    // Starts ambrix-client; it shows the Login dialog of the test's server.
    // clientEnvironment_ is added to its environment.
    void StartClient(const std::vector<std::string>& arguments = {}) {
        PrepareClientRegistry();
        std::map<std::string, std::string> environment{
            {"AX_REGISTRY_ROOT", PathOf("registry")},
            {"TMPDIR", PathOf("client")},
            {"HOME", PathOf("client")},
            {"XDG_RUNTIME_DIR", PathOf("client")},
        };
        for (const auto& [name, value] : clientEnvironment_) environment[name] = value;
        client_ = std::make_unique<ProgramDriver>(AX_CLIENT_BINARY, arguments, PathOf("client"), environment);
        MakeFolder("client");
        std::string why;
        bool started = false;
        {
            // The client alone inherits the limit: the test's own files
            // are written before and after. It gets SIGXFSZ as a shell
            // leaves it: the client must not be ended by it.
            std::optional<FileSizeLimit> limit;
            if (clientFileSizeLimit_ > 0) limit.emplace(clientFileSizeLimit_, FileSizeSignal::kDefault);
            started = client_->Start(&why);
        }
        ASSERT_TRUE(started) << why;
    }

    // Answers the Login dialog with the directory user and the password.
    void LogOn(const std::string& password) {
        ASSERT_TRUE(client_->WaitForModal("132")) << client_->LastError();
        ASSERT_TRUE(client_->Type("1008", servers_->Login(), "modal")) << client_->LastError();
        ASSERT_TRUE(client_->Type("1009", password, "modal")) << client_->LastError();
        ASSERT_TRUE(client_->Click("1", "modal")) << client_->LastError();
    }

    // Starts the client and logs on; the defect list is on screen.
    void StartAndLogOn() {
        StartClient();
        LogOn(servers_->Password());
        ASSERT_TRUE(WaitForWindow("Defects")) << client_->LastError();
    }

    // An MDI window whose title begins with text is on screen (no modal on top).
    bool WaitForWindow(const std::string& text, int limitSeconds = 120) {
        return WaitForWindowIn(*client_, text, limitSeconds);
    }
    // The same in another client's program.
    static bool WaitForWindowIn(ProgramDriver& client, const std::string& text, int limitSeconds = 120) {
        return client.WaitFor(
            [&text](const QJsonObject& s) {
                if (s.contains("modal")) return false;
                for (const QJsonValue& w : s.value("windows").toArray())
                    if (w.toObject().value("visible").toBool() &&
                        w.toObject().value("title").toString().startsWith(QString::fromStdString(text)))
                        return true;
                return false;
            },
            limitSeconds);
    }

    void MakeFolder(const std::string& name) { ::mkdir(PathOf(name).c_str(), 0700); }

    std::unique_ptr<ScopedEnv> registry_;
    // More variables of the client's environment (AX_PRINT_TO_PDF).
    std::map<std::string, std::string> clientEnvironment_;
    // When set, the client started next can grow no file past these bytes
    // (a full disk, "ulimit -f" in the shell that starts it), with SIGXFSZ
    // at its default.
    rlim_t clientFileSizeLimit_ = 0;
    std::unique_ptr<TwoServers> servers_;
    std::unique_ptr<ProgramDriver> client_;
};

}  // namespace ax::testing

// The add-in application's tests against both real programs on 127.0.0.1,
// started once per suite: the registry and temporary files in a folder of
// each test, the recording services, and verbs that write what a user has
// configured (saved servers, stored logins and the workspace options) and
// that count the server's sessions through an observer session of its own.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "addins/options/login_info.h"
#include "client/shell/document/client_host.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "client/shell/document/server_entry.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "testing/env.h"
#include "testing/qt/recording_services.h"
#include "testing/suite_servers.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace ax::addins {

class AddInAppServersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        servers_.Start("ax_addin_app");
    }
    static void TearDownTestSuite() { servers_.Stop(); }
    void SetUp() override { ASSERT_NE(servers_.get(), nullptr) << "both servers run"; }
    void TearDown() override {
        observer_.reset();
        observerConnection_.reset();
    }

    // --- what the user has configured
    // A saved server of the client's list.
    void SaveServer(const char* name, int port, const char* address = "127.0.0.1") {
        CServerEntryList list;
        auto entry = std::make_unique<CServerEntry>(name);
        entry->address.Assign(address);
        entry->port = static_cast<uint32_t>(port);
        ASSERT_TRUE(list.Add(std::move(entry))) << name;
    }
    // The login of the project's administrator on a saved server.
    void FillAdminLogin(CLoginInfo& login, const char* server, const char* userName = nullptr) {
        login.m_serverName.Assign(server);
        login.m_databaseName.Assign("Sample");
        login.m_userName.Assign(userName != nullptr ? userName : servers_->Login().c_str());
        login.m_password.Assign(servers_->Password().c_str());
    }
    // Stores the options: the default login for server and the two workspace options.
    void StoreOptions(const char* server, int32_t wsOpened, int32_t noWorkspace = kNoWSDoNothing,
                      CWSSpecificLoginInfo* workspaceLogin = nullptr) {
        CAddInOptions options;
        FillAdminLogin(options.DefaultLogin(), server);
        options.m_wsOpenedOption = wsOpened;
        options.m_noWSOption = noWorkspace;
        if (workspaceLogin != nullptr) options.m_logins.Append(workspaceLogin);
        ASSERT_TRUE(options.Save());
    }

    // --- the server's side
    // How many sessions the server has besides the observer's own.
    int OtherSessions() {
        if (observer_ == nullptr) {
            // The observer's document belongs to no application.
            ax::client::CClientHost* host = ax::client::SetClientHost(nullptr);
            observerConnection_ = std::make_unique<CAXBackendServer>();
            databases_ = ax::client::ConnectAndListDatabases(*observerConnection_, "127.0.0.1", servers_->ServerPort());
            if (databases_ == nullptr) return -1;
            observer_ = ax::client::LogonToDatabase(*observerConnection_, nullptr, *databases_,
                                                    servers_->Login().c_str(), servers_->Password().c_str(), "Sample")
                            .document;
            ax::client::SetClientHost(host);
            if (observer_ == nullptr) return -1;
        }
        CAXDropdownData* web = nullptr;
        CAXDropdownData* other = nullptr;
        if (!observer_->GetActiveSessions(&web, &other)) return -1;
        const int count = (web != nullptr ? web->GetCount() : 0) + (other != nullptr ? other->GetCount() : 0);
        delete web;
        delete other;
        return count - 1;
    }

    static inline ax::testing::SuiteServers servers_;
    ax::testing::TempFolder local_{"ax_addin_app_test"};
    ax::testing::ScopedEnv registry_{"AX_REGISTRY_ROOT", local_.PathOf("registry").c_str()};
    ax::testing::ScopedEnv tmp_{"TMPDIR", local_.Path().c_str()};
    ax::testing::RecordingServices services_;
    std::unique_ptr<CAXBackendServer> observerConnection_;
    std::unique_ptr<CAXDropdownData> databases_;
    std::unique_ptr<CDBDoc> observer_;
};

}  // namespace ax::addins

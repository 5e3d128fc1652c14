// The add-in core's tests against both real programs on 127.0.0.1, started
// once for the suite (each test logs on with a session of its own): the
// registry and temporary files in a folder of the test, the recording
// services, and the add-in's document host over an application double that
// asks the real GetConnectedDocument and counts the database closes.
#pragma once

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "addins/core/addin_document.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_session_messages.h"
#include "testing/env.h"
#include "testing/qt/recording_services.h"
#include "testing/suite_servers.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace ax::addins {

class AddInServersTest : public ::testing::Test, public CAddInApplicationLink {
protected:
    static void SetUpTestSuite() {
        RegisterAllMessages();
        servers_.Start("ax_addin_core");
    }
    static void TearDownTestSuite() { servers_.Stop(); }
    void SetUp() override {
        ASSERT_NE(servers_.get(), nullptr) << "both servers run";
        registry_ = std::make_unique<ax::testing::ScopedEnv>("AX_REGISTRY_ROOT", local_.PathOf("registry").c_str());
        tmp_ = std::make_unique<ax::testing::ScopedEnv>("TMPDIR", local_.Path().c_str());
        previousHost_ = ax::client::SetClientHost(&host_);
    }
    void TearDown() override {
        document_.reset();
        ax::client::SetClientHost(previousHost_);
    }

    // --- the application
    CDBDoc* GetConnectedDocument() override { return ax::addins::GetConnectedDocument(&connection_, document_.get()); }
    void CloseDatabase() override { ++databaseCloses_; }

    // Connects and logs on as the project's administrator.
    void LogOn() {
        databases_ = ax::client::ConnectAndListDatabases(connection_, "127.0.0.1", servers_->ServerPort());
        ASSERT_NE(databases_, nullptr) << ::testing::PrintToString(services_.Texts());
        ax::client::LogonResult result = ax::client::LogonToDatabase(
            connection_, nullptr, *databases_, servers_->Login().c_str(), servers_->Password().c_str(), "Sample");
        ASSERT_NE(result.document, nullptr) << ::testing::PrintToString(services_.Texts());
        document_ = std::move(result.document);
    }
    // The server drops the session behind the document's back; the
    // document notices at its next request.
    void DropSession() {
        CAXRequestLogoff logoff;
        ASSERT_TRUE(logoff.PrepareForSend() && connection_.SendRequest(&logoff));
        std::unique_ptr<CAXRequestResponse> gone;
        ASSERT_TRUE(connection_.ReceiveResponse(&logoff, gone));
        ASSERT_TRUE(connection_.IsLoggedOn()) << "the connection has not noticed";
    }

    static inline ax::testing::SuiteServers servers_;
    ax::testing::TempFolder local_{"ax_addin_core_test"};
    std::unique_ptr<ax::testing::ScopedEnv> registry_, tmp_;
    ax::testing::RecordingServices services_;
    CAddInClientHost host_{this};
    ax::client::CClientHost* previousHost_ = nullptr;
    CAXBackendServer connection_;
    std::unique_ptr<CAXDropdownData> databases_;
    std::unique_ptr<CDBDoc> document_;
    int databaseCloses_ = 0;
};

}  // namespace ax::addins

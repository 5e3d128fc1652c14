// The three scopes of the source-control settings saved and read back
// through both real server programs on 127.0.0.1: the machine's values in
// the registry, the project's paths and check-in options and the user's
// provider login on the server (request 59, and the next log-on).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/scc/settings/scc_local_settings.h"
#include "client/scc/settings/scc_provider.h"
#include "client/shell/document/client_test_fixture.h"
#include "client/shell/document/db_doc.h"
#include "client/shell/document/logon.h"
#include "foundation/protocol/ax_backend_server.h"
#include "foundation/values/ax_dropdown.h"
#include "messages/ax_all_messages.h"
#include "messages/ax_logon_messages.h"
#include "model/display_settings.h"
#include "model/project_options.h"
#include "model/scc_file.h"
#include "testing/two_servers.h"

namespace {

class SccSettingsServersTest : public ax::testing::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        RegisterAllMessages();
        servers_ = std::make_unique<ax::testing::TwoServers>(
            PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        ASSERT_TRUE(servers_->Start(ax::testing::TwoServersSetup{}, &why)) << why;
    }
    void TearDown() override {
        for (auto& session : sessions_) session->document.reset();
        if (servers_) EXPECT_TRUE(servers_->Stop());
        servers_.reset();
        ClientTest::TearDown();
    }

    struct Session {
        CAXBackendServer connection;
        std::unique_ptr<CAXDropdownData> databases;
        std::unique_ptr<CDBDoc> document;
    };

    // A new log-on of the project's administrator; its document, or a failed test.
    CDBDoc* LogOn() {
        auto& session = sessions_.emplace_back(std::make_unique<Session>());
        session->databases =
            ax::client::ConnectAndListDatabases(session->connection, "127.0.0.1", servers_->ServerPort());
        EXPECT_NE(session->databases, nullptr) << ::testing::PrintToString(services_->Texts());
        if (!session->databases) return nullptr;
        ax::client::LogonResult result =
            ax::client::LogonToDatabase(session->connection, &host_->prefs, *session->databases,
                                        servers_->Login().c_str(), servers_->Password().c_str(), "Sample");
        EXPECT_NE(result.document, nullptr) << ::testing::PrintToString(services_->Texts());
        session->document = std::move(result.document);
        return session->document.get();
    }

    // Logs the last session off, as the application does when it closes the
    // database (a user logs on once at a time).
    void LogOffLast() {
        Session& session = *sessions_.back();
        CAXRequestLogoff logoff;
        std::unique_ptr<CAXRequestResponse> response;
        EXPECT_TRUE(logoff.PrepareForSend() && session.connection.Transact(&logoff, response));
        session.connection.Disconnect();
    }

    std::unique_ptr<ax::testing::TwoServers> servers_;
    std::vector<std::unique_ptr<Session>> sessions_;
};

TEST_F(SccSettingsServersTest, AllThreeScopesAreSavedAndReadBack) {
    CDBDoc* first = LogOn();
    ASSERT_NE(first, nullptr);
    // As the settings sheet does: the configuration under its lock, a copy
    // of the document's settings edited and saved whole.
    CRecordLock* holder = nullptr;
    ASSERT_TRUE(first->GetSccConfiguration(true, &holder));
    EXPECT_EQ(holder, nullptr);
    CSccLocalSettings current;
    current.SetDocument(first);
    current.SelectProvider(kSccCvs, true);
    CSccLocalSettings edited(current);
    edited.SetProjectName(CAXString("/home/anna/wc"));
    edited.SetSccUserName(CAXString("anna"));
    edited.SetSccPassword(CAXString("s3cret"));
    edited.SetSccProjectLocation(CAXString(":pserver:anna@cvs.example:/cvsroot"));
    edited.SetCheckinTemplate(CAXString("Fixes %DNUM%"));
    edited.SetRetrieveMode(1);
    edited.SetFixOptionsOnCheckin(1);
    edited.SetFixEvent(4);
    edited.AddProjectPath(CAXString("/home/anna/wc/"));
    edited.AddProjectPath(CAXString("/home/anna/wc/lib/"));
    ASSERT_TRUE(edited.SaveAll()) << ::testing::PrintToString(services_->Texts());
    LogOffLast();

    CDBDoc* second = LogOn();
    ASSERT_NE(second, nullptr);
    CSccLocalSettings read;
    read.SetDocument(second);
    ASSERT_TRUE(read.LoadAll(true));
    EXPECT_EQ(read.GetProviderType(), kSccCvs);
    EXPECT_STREQ(read.GetProjectName().GetCString(), "/home/anna/wc");
    EXPECT_STREQ(read.GetSccUserName().GetCString(), "anna");
    EXPECT_STREQ(read.GetSccPassword().GetCString(), "s3cret");
    EXPECT_STREQ(read.GetSccProjectLocation().GetCString(), ":pserver:anna@cvs.example:/cvsroot");
    EXPECT_STREQ(read.GetCheckinTemplate().GetCString(), "Fixes %DNUM%");
    EXPECT_EQ(read.GetRetrieveMode(), 1);
    EXPECT_EQ(read.GetFixEvent(), 4);
    ASSERT_EQ(read.GetProjectPaths()->GetCount(), 2);
    EXPECT_STREQ(read.GetProjectPaths()->GetPath(2)->m_path.GetCString(), "/home/anna/wc/lib/");
    EXPECT_GT(read.GetProjectPaths()->GetPath(1)->m_record.m_recordId, 0) << "stored paths carry their ids";

    // Changing a check-in option alone keeps the template on the server.
    ASSERT_TRUE(second->GetSccConfiguration(true, &holder));
    EXPECT_EQ(holder, nullptr);
    read.SetFixEvent(6);
    // A machine part left as it was needs no saving: the save is done.
    EXPECT_TRUE(read.SaveAll()) << ::testing::PrintToString(services_->Texts());
    ASSERT_TRUE(second->GetSccConfiguration(false, nullptr));
    EXPECT_EQ(second->GetDbOptionsRecord()->m_fixEventId, 6);
    EXPECT_STREQ(second->GetDbOptionsRecord()->m_checkInTemplate.GetCString(), "Fixes %DNUM%");
    EXPECT_EQ(second->GetProjectPaths(), read.GetProjectPaths()) << "request 60 keeps the list object";
    EXPECT_EQ(read.GetProjectPaths()->GetCount(), 2);
}

}  // namespace

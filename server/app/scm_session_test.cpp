// The source-control server's session on both real programs: it connects
// as its own client kind, logs on with a project user whose password the
// directory server checks against its stored hash, and asks for the defects
// assigned to a user.
#include <cctype>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_connection_messages.h"
#include "messages/ax_defect_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::TrackerClient;
using ax::testing::TwoServers;

constexpr uint16_t kSourceControlServer = 16;

class SCMServerSessionTest : public ax::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        servers_ = std::make_unique<TwoServers>(
            PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        ASSERT_TRUE(servers_->Start({}, &why)) << why;
    }
    void TearDown() override {
        if (servers_) {
            EXPECT_TRUE(servers_->Stop());
        }
        servers_.reset();
        TempFolderTest::TearDown();
    }
    // A source-control server's connection, logged on or not: the log-on's status.
    uint8_t LogOn(TrackerClient& client, int32_t databaseId, const std::string& login, const std::string& password) {
        // The log-on's answer is the plain response, which the common factory does not make.
        static const CAXMessageTableFactory factory(
            {{kAXTypeServerLogon, AXCreateRequest<CAXRequestServerLogon>, AXCreateResponse<CAXRequestResponse>}}, {});
        client.Connection().SetMessageFactory(&factory);
        auto greeting = client.Connect(kSourceControlServer);
        EXPECT_TRUE(greeting && greeting->GetStatus() == 0) << client.StatusText();
        CAXRequestServerLogon logon;
        logon.SetDatabaseId(databaseId);
        logon.SetFirstText(login.c_str());
        logon.SetSecondText(password.c_str());
        // A server's log-on passes no client gate: it is sent as it stands.
        std::unique_ptr<CAXRequestResponse> answer;
        client.Connection().SendRequest(&logon);
        client.Connection().ReceiveResponse(&logon, answer);
        if (answer && answer->GetStatus() == 0) {
            client.Connection().SetLoggedOn(true);
            client.Connection().SetSessionId(answer->GetSessionId());
        }
        return answer ? answer->GetStatus() : 255;
    }
    static std::string Swapped(std::string text) {
        for (char& c : text)
            c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                            : static_cast<char>(std::toupper(c));
        return text;
    }

    std::unique_ptr<TwoServers> servers_;
};

TEST_F(SCMServerSessionTest, LogOnChecksDatabaseUserAndPasswordHash) {
    struct Case {
        int32_t database;
        std::string login;
        std::string password;
        uint8_t status;
    };
    const int32_t project = servers_->ProjectId();
    const Case cases[] = {
        {project + 40, servers_->Login(), servers_->Password(), 1},
        {project, "nobody", servers_->Password(), 3},
        {project, "", servers_->Password(), 3},
        {project, servers_->Login(), servers_->Password() + "x", 4},
        {project, servers_->Login(), "", 4},
        // The password compares without regard to case.
        {project, servers_->Login(), Swapped(servers_->Password()), 0},
        {project, servers_->Login(), servers_->Password(), 0},
    };
    for (const Case& c : cases) {
        TrackerClient client(servers_->ServerPort());
        EXPECT_EQ(LogOn(client, c.database, c.login, c.password), c.status) << c.login << " " << c.database;
    }
}

TEST_F(SCMServerSessionTest, AssignedDefectsOfAUserWithNoneAreEmptyListsAndTheRightsByte) {
    TrackerClient client(servers_->ServerPort());
    ASSERT_EQ(LogOn(client, servers_->ProjectId(), servers_->Login(), servers_->Password()), 0);

    CAXRequestServerFetchLimitedDefectDataByAssignment fetch;
    fetch.m_userName = servers_->Login().c_str();
    auto answer = client.Ask(fetch);
    auto* defects = dynamic_cast<CAXRequestServerFetchLimitedDefectDataByAssignmentResp*>(answer.get());
    ASSERT_NE(defects, nullptr) << client.StatusText();
    EXPECT_EQ(defects->GetStatus(), 0);
    EXPECT_TRUE(defects->m_recordIds.empty());
    EXPECT_EQ(defects->m_summaries.GetCount(), 0);
    EXPECT_TRUE(defects->m_unlocked.empty());
    EXPECT_EQ(defects->m_rights, 1) << "the project's administrator holds rights 3 and 104";

    fetch.m_userName = "nobody";
    answer = client.Ask(fetch);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 6);
    EXPECT_STREQ(answer->GetText().GetCString(), "Unknown Ambrix username.");
}

}  // namespace

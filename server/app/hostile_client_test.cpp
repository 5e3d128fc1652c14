// Clients that do not play by the protocol, against both real programs on
// 127.0.0.1: requests before an accepted Connect, bodies whose counts cannot
// be read, and a client that stops reading while the server stops.
#include <poll.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket.h"
#include "foundation/values/ax_req_buffer.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_session_messages.h"
#include "model/defect.h"
#include "server/db/project/project_database.h"
#include "testing/temp_folder.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::TrackerClient;
using ax::testing::TwoServers;
using ax::testing::TwoServersSetup;

constexpr int32_t kDefects = AXFourCC("dfct");
constexpr const char kDropped[] = "Your session has been dropped by an administrator.";

// A request whose body is the given 32-bit words, whatever its type expects.
class WordsRequest : public CAXRequest {
public:
    WordsRequest(uint16_t type, std::vector<int32_t> words) : CAXRequest(type), words_(std::move(words)) {}
    bool Reset() override { return true; }
    bool Prepare() override { return true; }
    bool Write(CAXReqBuffer& buffer) override {
        for (int32_t w : words_) buffer.WriteInt(w);
        return true;
    }
    bool Read(CAXReqBuffer&) override { return true; }

private:
    std::vector<int32_t> words_;
};

// A Connect whose fields are the test's: the socket would put its own key
// value in, and the message class the table's revision.
class ChosenConnect : public CAXRequestConnect {
public:
    ChosenConnect(uint16_t kind, uint16_t revision, uint32_t keyValue)
        : kind_(kind), revision_(revision), keyValue_(keyValue) {}
    bool Write(CAXReqBuffer& buffer) override {
        buffer.WriteShort(static_cast<int16_t>(revision_)).WriteShort(static_cast<int16_t>(kind_));
        buffer.WriteInt(static_cast<int32_t>(keyValue_));
        buffer.WriteString(CAXString());
        return true;
    }

private:
    uint16_t kind_, revision_;
    uint32_t keyValue_;
};

class HostileClientTest : public ax::testing::TempFolderTest {
protected:
    void TearDown() override {
        if (servers_) {
            EXPECT_TRUE(servers_->Stop()) << "both servers stop in order";
        }
        servers_.reset();
        TempFolderTest::TearDown();
    }

    void StartServers(const TwoServersSetup& setup) {
        servers_ = std::make_unique<TwoServers>(
            PathOf("servers"),
            ax::testing::ServerPrograms{AX_SERVER_BINARY, AX_DIRSERVER_BINARY, AX_DIRECTORY_DTD});
        std::string why;
        ASSERT_TRUE(servers_->Start(setup, &why)) << why;
    }

    // A plain socket to the product server; it reads every answer as a
    // plain response (status and text).
    std::unique_ptr<CAXSocket> Dial() {
        static const CAXMessageTableFactory plainAnswers({}, {{1, 0xFFFF}});
        auto s = std::make_unique<CAXSocket>();
        s->SetMessageFactory(&plainAnswers);
        EXPECT_TRUE(s->Open("127.0.0.1", servers_->ServerPort()));
        return s;
    }
    static bool Send(CAXSocket& s, CAXRequest& request) {
        request.PrepareForSend();
        return s.SendMessage(&request);
    }
    // Sends the request and reads its answer; null when none came.
    static std::unique_ptr<CAXRequestResponse> Ask(CAXSocket& s, CAXRequest& request) {
        if (!Send(s, request)) return nullptr;
        std::unique_ptr<CAXRequest> answer;
        s.ReceiveMessage(answer, 60, false);
        return std::unique_ptr<CAXRequestResponse>(dynamic_cast<CAXRequestResponse*>(answer.release()));
    }

    std::unique_ptr<TwoServers> servers_;
};

TEST_F(HostileClientTest, RequestsWithoutAnAcceptedConnectAreAnsweredAsDroppedAndLogNobodyOn) {
    TwoServersSetup setup;
    setup.encryption = true;
    StartServers(setup);
    const uint16_t revision = GetClientProtocolVersion(TrackerClient::kDesktop);
    const uint16_t desktop = TrackerClient::kDesktop;
    struct Case {
        const char* name;
        std::unique_ptr<CAXRequestConnect> connect;  // none: no Connect at all
    };
    std::vector<Case> cases;
    cases.push_back({"no Connect", nullptr});
    // Key value 0 on a server that wants the cipher.
    cases.push_back({"no key", std::make_unique<ChosenConnect>(desktop, revision, 0)});
    cases.push_back({"older revision", std::make_unique<ChosenConnect>(desktop, revision - 1, 0x1234)});
    // A kind this server does not serve.
    cases.push_back({"kind not served", std::make_unique<ChosenConnect>(13, revision, 0x1234)});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = Dial();
        if (c.connect) {
            auto refused = Ask(*s, *c.connect);
            ASSERT_NE(refused, nullptr);
            EXPECT_EQ(refused->GetStatus(), 10);
        }
        CAXRequestLogon logon;
        logon.m_databaseId = servers_->ProjectId();
        logon.m_userName.Assign(servers_->Login().c_str());
        logon.m_password.Assign(servers_->Password().c_str());
        CAXRequestGetRecordList list;
        list.m_kind = kDefects;
        list.m_firstRow = 1;
        for (CAXRequest* request : {static_cast<CAXRequest*>(&logon), static_cast<CAXRequest*>(&list)}) {
            // Answered in clear: no cipher was agreed. (The server ends such a
            // connection after its burst of requests; a request that came
            // later would find it closed, which refuses it as well.)
            auto answer = Ask(*s, *request);
            if (answer == nullptr) {
                EXPECT_TRUE(s->GetErrorKind() == CAXSocketInd::kErrClosed ||
                            s->GetErrorKind() == CAXSocketInd::kErrWinSock)
                    << s->GetErrorText().GetCString();
                break;
            }
            EXPECT_EQ(answer->GetType(), request->GetType());
            EXPECT_EQ(answer->GetStatus(), 17);
            EXPECT_TRUE(answer->HasFlags(CAXRequest::kFlagError));
            EXPECT_STREQ(answer->GetText().GetCString(), kDropped);
        }
    }
    // None of them left a session behind: the user's one session is still free.
    TrackerClient client(servers_->ServerPort());
    auto greeting = client.Connect();
    ASSERT_TRUE(greeting && greeting->GetStatus() == 0) << client.StatusText();
    auto logon = client.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_NE(logon, nullptr);
    EXPECT_EQ(logon->GetStatus(), 0) << client.StatusText();
}

TEST_F(HostileClientTest, CountsBeyondTheBodyAreAnsweredWithTheFormatErrorAndTheConnectionServesOn) {
    StartServers(TwoServersSetup{});
    TrackerClient client(servers_->ServerPort());
    ASSERT_NE(client.Connect(), nullptr);
    auto logon = client.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_TRUE(logon && logon->GetStatus() == 0) << client.StatusText();

    // Each body: the fields before the id array, its item size, then the count.
    struct Body {
        uint16_t type;
        std::vector<int32_t> before;
    };
    const Body bodies[] = {
        {kAXTypeGetRecordList, {kDefects, 1}},
        {kAXTypeGetItemToTrackList, {kDefects}},
        {kAXTypeTimeoutSessions, {}},
        {kAXTypeSaveAddGlobalUsers, {}},
    };
    for (const Body& body : bodies) {
        for (int32_t count : {0x7FFFFFFF, 100000000, -5}) {
            SCOPED_TRACE(std::to_string(body.type) + " count " + std::to_string(count));
            std::vector<int32_t> words = body.before;
            words.push_back(4);
            words.push_back(count);
            WordsRequest request(body.type, words);
            auto answer = client.Ask(request);
            ASSERT_NE(answer, nullptr) << client.StatusText();
            EXPECT_EQ(answer->GetType(), body.type);
            EXPECT_EQ(answer->GetStatus(), 10);
            EXPECT_TRUE(answer->HasFlags(CAXRequest::kFlagError));
            EXPECT_STREQ(answer->GetText().GetCString(), "Unrecognized Buffer Format");
        }
    }
    auto keepAlive = client.Handshake();
    ASSERT_NE(keepAlive, nullptr);
    EXPECT_EQ(keepAlive->GetStatus(), 0) << "the session lives on";
}

TEST_F(HostileClientTest, ServerStopsWhileAClientNeverReadsItsAnswer) {
    // Six defects with a description of 1 MB each: the whole defect list is
    // one answer of some 6 MB, more than the connection's buffers hold.
    TwoServersSetup setup;
    setup.fillProject = [](const std::string& folder) {
        CAmbrixDatabase db;
        int32_t status = 1;
        bool repair = false;
        if (!db.Initialize(folder.c_str(), &status, true) || !db.OpenDatabaseTables(&repair)) return false;
        bool ok = true;
        for (int i = 0; i < 6 && ok; ++i) {
            CDefect defect;
            defect.m_summary = "Large description";
            defect.m_enteredBy = 1;
            auto* found = new CReportedByRecord();
            found->m_foundBy = 1;
            found->m_description.Assign(std::string(1 << 20, 'd').c_str());
            defect.m_reportedBy.AppendIfNotNull(found);
            ok = db.SaveDefectRecord(&defect, true) != -1;
        }
        db.CloseDatabaseTables();
        db.UnitializeDatabaseTables();
        return ok;
    };
    StartServers(setup);
    TrackerClient client(servers_->ServerPort());
    ASSERT_NE(client.Connect(), nullptr);
    auto logon = client.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_TRUE(logon && logon->GetStatus() == 0) << client.StatusText();

    CAXSocket* socket = client.Connection().GetSocket();
    ASSERT_NE(socket, nullptr);
    CAXRequestGetItemToTrackList all;
    all.m_kind = kDefects;
    all.SetSessionId(logon->GetSessionId());
    ASSERT_TRUE(Send(*socket, all));
    // Once the answer has begun to arrive, its connection thread is sending
    // to a client that takes nothing more.
    pollfd ready{socket->GetHandle(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 60000), 1);
    // The stop shuts that connection down and ends in order; the limit only
    // keeps a hanging server from hanging the test.
    EXPECT_EQ(servers_->StopServerWithin(45), 0);
}

}  // namespace

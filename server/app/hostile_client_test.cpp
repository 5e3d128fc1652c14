// Clients that do not play by the protocol, against both real programs on
// 127.0.0.1: requests before an accepted Connect, bodies whose counts cannot
// be read, a client that stops reading while the server stops, files and
// sub-messages before log-on, bytes that trickle in, more connections than
// the server takes or has descriptors for, a session that another one
// ended, and an admin client that sends project folders outside the
// server's project folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket.h"
#include "foundation/values/ax_req_buffer.h"
#include "messages/admin/admin_messages.h"
#include "messages/admin/admin_records.h"
#include "messages/ax_attachment_messages.h"
#include "messages/ax_import_export_messages.h"
#include "messages/ax_logon_messages.h"
#include "messages/ax_people_messages.h"
#include "messages/ax_record_list_messages.h"
#include "messages/ax_session_messages.h"
#include "messages/directory/ds_messages.h"
#include "model/defect.h"
#include "model/person.h"
#include "model/record_kinds.h"
#include "platform/xbase/xbase.h"
#include "server/app/both_servers_test_helpers.h"
#include "server/db/project/project_database.h"
#include "server/directory/directory_connection.h"
#include "server/directory/directory_pairing.h"
#include "server/runtime/connection_listener.h"
#include "server/runtime/failure_brake.h"
#include "testing/brake_clock.h"
#include "testing/child_processes.h"
#include "testing/env.h"
#include "testing/held_process.h"
#include "testing/temp_folder.h"
#include "testing/threads_at_once.h"
#include "testing/two_servers.h"

namespace {

using ax::testing::TrackerClient;
using ax::testing::TwoServersSetup;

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

class HostileClientTest : public both_servers::BothServersTest {
protected:
    // A plain socket to the product server (or another port); it reads every
    // answer as a plain response (status and text).
    // from: the loopback address the connection comes from.
    std::unique_ptr<CAXSocket> Dial(int port = 0, const char* from = "127.0.0.1") {
        static const CAXMessageTableFactory plainAnswers({}, {{1, 0xFFFF}});
        auto s = std::make_unique<CAXSocket>();
        s->SetMessageFactory(&plainAnswers);
        const int to = port != 0 ? port : servers_->ServerPort();
        EXPECT_TRUE(s->CreateAndBind(0, SOCK_STREAM, from) && s->ConnectTo("127.0.0.1", to) &&
                    s->Open("127.0.0.1", to))
            << from;
        return s;
    }
    // A plain socket whose Connect as the kind was accepted (with the
    // session cipher when the server asks for one); null otherwise.
    std::unique_ptr<CAXSocket> Connected(uint16_t kind = TrackerClient::kDesktop, int port = 0,
                                         const char* from = "127.0.0.1") {
        auto s = Dial(port, from);
        // The Connect answer is read as what it is, so that a cipher is agreed.
        s->SetMessageFactory(&DirectoryMessageFactory());
        CAXRequestConnect connect;
        connect.SetClientKind(kind);
        auto answer = Ask(*s, connect);
        if (answer == nullptr || answer->GetStatus() != 0) return nullptr;
        return s;
    }
    // Whether the server ends the connection: the next read finds its end
    // (or the connection reset) within the wait.
    static bool ServerCloses(CAXSocket& s, int waitMs = 60000) {
        pollfd p{s.GetHandle(), POLLIN, 0};
        if (::poll(&p, 1, waitMs) != 1) return false;
        char byte;
        return ::recv(s.GetHandle(), &byte, 1, MSG_DONTWAIT) <= 0;
    }
    // Sends the bytes as they are, one ::send each; false once the peer is gone.
    static bool SendRaw(CAXSocket& s, const void* bytes, size_t n) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        while (n > 0) {
            pollfd w{s.GetHandle(), POLLOUT, 0};
            if (::poll(&w, 1, 60000) != 1) return false;
            const ssize_t sent = ::send(s.GetHandle(), p, n, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            p += sent;
            n -= static_cast<size_t>(sent);
        }
        return true;
    }
    // The frame of a message as it goes on the wire in clear, its body
    // first changed by edit (when given).
    static std::vector<uint8_t> FrameOf(CAXRequest& message,
                                        const std::function<void(uint8_t* body)>& edit = {}) {
        message.PrepareForSend();
        std::unique_ptr<CAXReqBuffer> body = message.ToBuffer();
        if (edit) edit(body->GetData());
        const uint32_t length = body->GetLength();
        std::vector<uint8_t> frame(16 + length + 12);
        uint32_t checksum = 0;
        for (uint32_t k = 0; k < length; ++k) checksum += body->GetData()[k] & 1;
        auto put = [&](size_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) frame[at + k] = static_cast<uint8_t>(v >> (8 * k));
        };
        std::memcpy(frame.data(), "AMBX", 4);
        put(4, length);
        put(8, checksum);
        std::memcpy(frame.data() + 12, "RIXQ", 4);
        std::memcpy(frame.data() + 16, body->GetData(), length);
        std::memcpy(frame.data() + 16 + length, "ambx", 4);
        put(16 + length + 4, checksum);
        std::memcpy(frame.data() + 16 + length + 8, "rixq", 4);
        return frame;
    }
    // A good client still gets in and gets its list.
    void AGoodClientIsServed() {
        TrackerClient client(servers_->ServerPort());
        auto greeting = client.Connect();
        ASSERT_TRUE(greeting && greeting->GetStatus() == 0) << client.StatusText();
        auto logon = client.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
        ASSERT_TRUE(logon && logon->GetStatus() == 0) << client.StatusText();
        auto list = client.List(kRecordKindDefect);
        ASSERT_TRUE(list && list->GetStatus() == 0) << client.StatusText();
        client.LogOff();
    }
    // Files in the folder (none when it does not exist).
    static size_t FilesIn(const std::string& folder) {
        std::error_code error;
        size_t n = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
            (void)entry;
            ++n;
        }
        return n;
    }
    // The files directly in a temporary folder, without the folders that
    // test helpers keep there (a test client's received files, the copies
    // of prepared databases).
    static size_t FilesDirectlyIn(const std::string& folder) {
        std::error_code error;
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (!entry.is_directory(error)) ++n;
        return n;
    }
    // Four guessed log-ons (made by logon) one after the other, answered at
    // once as the first guesses are; then one on each of count connections of
    // the kind at once, their answers read as they come: whether one of them
    // was refused as busy (106) before every guess was answered. The guesses
    // still waiting for their turn are left to the server's stop.
    bool GuessesAreRefusedAsBusy(int count, uint16_t kind, const std::function<std::unique_ptr<CAXRequest>()>& logon) {
        for (int k = 0; k < 4; ++k) {
            auto s = Connected(kind);
            std::unique_ptr<CAXRequest> request = logon();
            if (s == nullptr || Ask(*s, *request) == nullptr) return false;
        }
        std::vector<std::unique_ptr<CAXSocket>> sockets;
        for (int k = 0; k < count; ++k) {
            sockets.push_back(Connected(kind));
            if (sockets.back() == nullptr) return false;
        }
        for (auto& s : sockets) {
            std::unique_ptr<CAXRequest> request = logon();
            if (!Send(*s, *request)) return false;
        }
        std::vector<pollfd> waiting;
        for (auto& s : sockets) waiting.push_back({s->GetHandle(), POLLIN, 0});
        size_t answered = 0;
        while (answered < waiting.size()) {
            if (::poll(waiting.data(), waiting.size(), 90000) <= 0) return false;
            for (size_t k = 0; k < waiting.size(); ++k) {
                if (waiting[k].fd < 0 || waiting[k].revents == 0) continue;
                std::unique_ptr<CAXRequest> answer;
                sockets[k]->ReceiveMessage(answer, 60, false);
                auto* response = dynamic_cast<CAXRequestResponse*>(answer.get());
                if (response != nullptr && response->GetStatus() == 106) return true;
                waiting[k].fd = -1;
                ++answered;
            }
        }
        return false;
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
        list.m_kind = kRecordKindDefect;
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
        {kAXTypeGetRecordList, {kRecordKindDefect, 1}},
        {kAXTypeGetItemToTrackList, {kRecordKindDefect}},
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
    all.m_kind = kRecordKindDefect;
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

TEST_F(HostileClientTest, FilesSentBeforeLogOnAreNeverStoredAndFilesAfterItGoWithTheirAnswer) {
    // Anything the directory server writes to the system's temporary folder
    // shows here (the product server has its own, ServerTempFolder).
    const std::string tmp = PathOf("tmp");
    std::filesystem::create_directories(tmp);
    ax::testing::ScopedEnv tmpdir("TMPDIR", tmp.c_str());
    StartServers(TwoServersSetup{});
    const std::string file = Put("big.bin", std::string(3 * 1024 * 1024, 'x'));
    const std::string productReceived = servers_->DataFolder() + "/Received";
    const std::string directoryReceived = servers_->Folder() + "/directory/Received";
    auto nothingStored = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(FilesDirectlyIn(tmp), 0u);
        EXPECT_EQ(FilesIn(servers_->ServerTempFolder()), 0u);
        EXPECT_EQ(FilesIn(productReceived), 0u);
        EXPECT_EQ(FilesIn(directoryReceived), 0u);
    };

    auto product = Connected();
    ASSERT_NE(product, nullptr);
    CAXRequestAddAttachment attachment;
    CAXRequestImportXMLFile import;
    for (CAXRequestFileTransfer* request :
         {static_cast<CAXRequestFileTransfer*>(&attachment), static_cast<CAXRequestFileTransfer*>(&import)}) {
        SCOPED_TRACE(request->GetType());
        request->SetLocalPath(file.c_str());
        auto answer = Ask(*product, *request);
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->GetStatus(), 17);
    }
    auto directory = Connected(22, servers_->DirectoryPort());
    ASSERT_NE(directory, nullptr);
    CDSRequestAdminImportXMLFile directoryImport;
    directoryImport.SetLocalPath(file.c_str());
    auto refused = Ask(*directory, directoryImport);
    ASSERT_NE(refused, nullptr) << directory->GetErrorText().GetCString();
    EXPECT_NE(refused->GetStatus(), 0);
    nothingStored("before log-on");

    // Logged on, a file its handler does not take is gone with the answer.
    TrackerClient client(servers_->ServerPort());
    ASSERT_NE(client.Connect(), nullptr);
    auto logon = client.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_TRUE(logon && logon->GetStatus() == 0) << client.StatusText();
    CAXRequestAddAttachment logged;
    logged.SetLocalPath(file.c_str());
    auto answered = client.Ask(logged);
    ASSERT_NE(answered, nullptr) << client.StatusText();
    nothingStored("after log-on");
}

TEST_F(HostileClientTest, SubMessagesBeforeLogOnAreBoundedAndTheirConnectionEnds) {
    StartServers(TwoServersSetup{});
    auto s = Connected();
    ASSERT_NE(s, nullptr);
    // A request that announces a million sub-messages, then the sub-messages.
    CAXRequestHandshake outer;
    outer.AddFlags(CAXRequest::kFlagSubMessages);
    outer.AddSubRequest(std::make_unique<CAXRequestHandshake>());
    const uint32_t announced = 1000000;
    // The count follows the header and the session id.
    const std::vector<uint8_t> head = FrameOf(outer, [&](uint8_t* body) { std::memcpy(body + 15, &announced, 4); });
    CAXRequestHandshake sub;
    const std::vector<uint8_t> one = FrameOf(sub);
    std::vector<uint8_t> batch;
    for (int k = 0; k < 1000; ++k) batch.insert(batch.end(), one.begin(), one.end());
    ASSERT_TRUE(SendRaw(*s, head.data(), head.size()));
    uint32_t sent = 0;
    while (sent < announced && SendRaw(*s, batch.data(), batch.size())) sent += 1000;
    EXPECT_LT(sent, announced) << "the server read every announced sub-message";
    EXPECT_TRUE(ServerCloses(*s));
    AGoodClientIsServed();
}

TEST_F(HostileClientTest, ARequestTrickledInEndsItsConnectionAtTheArrivalLimit) {
    TwoServersSetup setup;
    setup.logToStartupLog = true;
    setup.serverRegistryLines = "dword\tRequestArrivalSeconds\t1\n";
    StartServers(setup);
    auto s = Connected();
    ASSERT_NE(s, nullptr);
    // One byte a second: each comes well within the wait for it; the whole
    // frame would take dozens of times the limit, however slow the machine.
    CAXRequestGetRecordList list;
    list.m_kind = kRecordKindDefect;
    const std::vector<uint8_t> frame = FrameOf(list);
    size_t sent = 0;
    for (; sent < frame.size(); ++sent) {
        if (!SendRaw(*s, &frame[sent], 1)) break;
        pollfd p{s->GetHandle(), POLLIN, 0};
        if (::poll(&p, 1, 1000) == 1) break;  // the server ended the connection
    }
    EXPECT_LT(sent, frame.size()) << "the frame was read to its end";
    EXPECT_TRUE(ServerCloses(*s));
    EXPECT_TRUE(servers_->StartupLogGets("] did not arrive whole within 1 seconds; the connection was closed."));
    AGoodClientIsServed();
}

TEST_F(HostileClientTest, ConnectionsBeyondTheLimitAreClosedAtOnceAndTheLimitIsLogged) {
    TwoServersSetup setup;
    setup.logToStartupLog = true;
    setup.serverRegistryLines = "dword\tMaxConnections\t3\n";
    const std::vector<std::string> others = {"held1", "held2"};
    setup.otherUsers = others;
    setup.fillProject = [others](const std::string& folder) {
        std::string why;
        const bool ok = ax::testing::AddProjectUsers(folder, others, 0, &why);
        EXPECT_TRUE(ok) << why;
        return ok;
    };
    StartServers(setup);
    // Logged-on users fill the server: none of them makes room for a newcomer
    // (a connection without a log-on would).
    std::vector<std::unique_ptr<TrackerClient>> held;
    held.push_back(LogOn(servers_->Login(), servers_->Password()));
    for (const std::string& login : others) held.push_back(LogOn(login, servers_->PasswordOf(login)));
    auto beyond = Dial();
    EXPECT_TRUE(ServerCloses(*beyond));
    EXPECT_TRUE(servers_->StartupLogGets(
        "The limit of 3 connections was reached; further connections are refused until others end."));
    // Once one of them ended, a new one is served (its thread ends a moment later).
    held.pop_back();
    bool served = false;
    for (int attempt = 0; attempt < 600 && !served; ++attempt) {
        served = Connected() != nullptr;
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(served);
}

// A client that opens connections and never sends a Connect, from several
// addresses: each address keeps at most its share of connections without a
// log-on (its oldest make room for its newer ones), and when they fill the
// server, the address that holds the most makes room for a user. The user's
// log-on is answered while the connections held stay open.
TEST_F(HostileClientTest, ConnectionsThatNeverLogOnLeaveAUsersLogOnAnsweredAtOnce) {
    TwoServersSetup setup;
    setup.logToStartupLog = true;
    setup.serverRegistryLines =
        "dword\tMaxConnections\t10\ndword\tMaxPendingLogonsPerAddress\t4\ndword\tLogonGraceSeconds\t3600\n";
    StartServers(setup);
    std::vector<std::unique_ptr<CAXSocket>> held;
    for (int k = 0; k < 6; ++k) held.push_back(Dial(0, "127.0.0.2"));
    // The two oldest made room for the fifth and the sixth.
    EXPECT_TRUE(ServerCloses(*held[0]));
    EXPECT_TRUE(ServerCloses(*held[1]));
    held.erase(held.begin(), held.begin() + 2);
    EXPECT_TRUE(servers_->StartupLogGets("A connection from [127.0.0.2] that had not logged on was closed to "
                                         "make room for a new connection."));
    for (const char* from : {"127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.3", "127.0.0.4", "127.0.0.4"})
        held.push_back(Dial(0, from));
    // The server takes connections in the order they came: these ten fill it
    // before the user's comes.
    AGoodClientIsServed();
    // One connection of an address that held four made room; the nine others stay open.
    std::vector<pollfd> waiting;
    for (auto& s : held) waiting.push_back({s->GetHandle(), POLLIN, 0});
    ASSERT_EQ(::poll(waiting.data(), waiting.size(), 60000), 1);
    size_t closed = 0;
    for (size_t k = 0; k < waiting.size(); ++k)
        if (waiting[k].revents != 0) closed = k;
    EXPECT_LT(closed, 8u) << "127.0.0.4 held only two";
}

// A user sits in the log-on dialog (Connect accepted, no log-on yet) while
// a client from the same address opens connections far beyond the
// address's limit without a Connect: they make room among themselves, each
// closed one logged once (the rest summed per minute), and the user's
// connection stays and logs on.
TEST_F(HostileClientTest, AUserInTheLogOnDialogKeepsItsConnectionThroughAChurnOfNewOnes) {
    TwoServersSetup setup;
    setup.logToStartupLog = true;
    setup.serverRegistryLines = "dword\tMaxPendingLogonsPerAddress\t4\ndword\tLogonGraceSeconds\t3600\n";
    StartServers(setup);
    TrackerClient user(servers_->ServerPort());
    ASSERT_NE(user.Connect(), nullptr);
    std::vector<std::unique_ptr<CAXSocket>> churn;
    for (int k = 0; k < 40; ++k) churn.push_back(Dial());
    // Each beyond the share took an older one's place or was closed at once:
    // all but the share are closed.
    std::vector<pollfd> open;
    for (auto& s : churn) open.push_back({s->GetHandle(), POLLIN, 0});
    size_t closed = 0;
    while (closed < churn.size() - 4 && ::poll(open.data(), open.size(), 60000) > 0)
        for (pollfd& p : open)
            if (p.fd >= 0 && p.revents != 0) {
                p.fd = -1;
                ++closed;
            }
    EXPECT_GE(closed, churn.size() - 4);
    auto logon = user.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_TRUE(logon && logon->GetStatus() == 0) << user.StatusText();
    // One row a minute, the others summed.
    EXPECT_LE(
        servers_->StartupLogCount("that had not logged on was closed to make room for a new connection."), 2);

}

// Connections that Connect and then send nothing, from one address up to
// its share and from other addresses until the server is full: a user's
// connection from each of those addresses, and from a new one, takes the
// place of the held Connect that waited longest there, and logs on.
TEST_F(HostileClientTest, HeldConnectsFromOneOrSeveralAddressesLockNobodyOut) {
    TwoServersSetup setup;
    setup.serverRegistryLines =
        "dword\tMaxConnections\t12\ndword\tMaxPendingLogonsPerAddress\t4\ndword\tLogonGraceSeconds\t3600\n";
    StartServers(setup);
    std::vector<std::unique_ptr<CAXSocket>> held;
    for (const char* from : {"127.0.0.1", "127.0.0.2", "127.0.0.3"})
        for (int k = 0; k < 4; ++k) {
            held.push_back(Connected(TrackerClient::kDesktop, 0, from));
            ASSERT_NE(held.back(), nullptr) << from << " " << k;
        }
    // Full, and 127.0.0.1 at its share: the user there gets in.
    AGoodClientIsServed();
    EXPECT_TRUE(ServerCloses(*held[0])) << "the held Connect that waited longest made room";
    // From a new address too.
    auto other = Connected(TrackerClient::kDesktop, 0, "127.0.0.4");
    ASSERT_NE(other, nullptr);
    auto logon = std::make_unique<CAXRequestLogon>();
    logon->m_databaseId = servers_->ProjectId();
    logon->m_userName.Assign(servers_->Login().c_str());
    logon->m_password.Assign(servers_->Password().c_str());
    auto answer = Ask(*other, *logon);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->GetStatus(), 0);
}

// The rows of a message log table, read as another program reads the file:
// the messages of its live rows in their order and the rows the file holds.
struct MessageLogRows {
    std::vector<std::string> messages;
    long fileRows = -1;
};
MessageLogRows ReadMessageLog(const std::string& path) {
    MessageLogRows rows;
    CODE4 c;
    if (code4initLow(&c, nullptr, ax::platform::xbase::kInterfaceVersion, 0, 0) != 0) return rows;
    c.readOnly = 1;
    c.accessMode = ax::platform::xbase::kAccessShared;
    if (DATA4* d = d4open(&c, path.c_str())) {
        rows.fileRows = d4recCount(d);
        FIELD4* message = d4field(d, "MESSAGE");
        for (int rc = d4top(d); rc == 0 && !d4eof(d) && message != nullptr; rc = d4skip(d, 1))
            if (!d4deleted(d)) rows.messages.emplace_back(f4ptr(message), f4len(message));
    }
    code4initUndo(&c);
    return rows;
}

// A count of connections made, which other threads wait for.
class ConnectionCount {
public:
    void Add() {
        std::lock_guard<std::mutex> hold(mutex_);
        ++count_;
        cv_.notify_all();
    }
    // Whether count were made within the wait.
    bool Await(int count, std::chrono::seconds wait) {
        std::unique_lock<std::mutex> hold(mutex_);
        return cv_.wait_for(hold, wait, [&] { return count_ >= count; });
    }
    int Count() {
        std::lock_guard<std::mutex> hold(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int count_ = 0;
};

// Connections opened as fast as a few threads can, to the port until
// stopped, each thread keeping its last `keep` open (0: each closed at once);
// counts those the server took.
class ConnectionChurn {
public:
    explicit ConnectionChurn(int port, int threads = 4, size_t keep = 0) {
        for (int k = 0; k < threads; ++k)
            threads_.emplace_back([this, port, keep] {
                std::vector<int> kept;
                while (!stop_) {
                    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    if (s < 0) continue;
                    sockaddr_in to{};
                    to.sin_family = AF_INET;
                    to.sin_port = htons(static_cast<uint16_t>(port));
                    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) made_.Add();
                    kept.push_back(s);
                    if (kept.size() > keep) {
                        ::close(kept.front());
                        kept.erase(kept.begin());
                    }
                }
                for (int s : kept) ::close(s);
            });
    }
    ~ConnectionChurn() { Stop(); }
    // Whether count connections were taken (within a minute).
    bool AwaitMade(int count) { return made_.Await(count, std::chrono::seconds(60)); }
    int Made() { return made_.Count(); }
    void Stop() {
        stop_ = true;
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    ConnectionCount made_;
    std::vector<std::thread> threads_;
};

// Rounds of the stop test: a few in CI, more when AX_STOP_CHURN_ROUNDS says.
int StopChurnRounds() {
    const char* rounds = std::getenv("AX_STOP_CHURN_ROUNDS");
    return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 2;
}

// Each server is stopped (SIGTERM) while connections pour in: it stops in
// order each time (status 0, no table left for the repair), and starts
// again on its folder.
TEST_F(HostileClientTest, BothServersStopInOrderWhileConnectionsPourIn) {
    StartServers(TwoServersSetup{});
    const int rounds = StopChurnRounds();
    std::string why;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        {
            ConnectionChurn churn(servers_->ServerPort());
            ASSERT_TRUE(churn.AwaitMade(200));
            ASSERT_EQ(servers_->StopServerWithin(60), 0) << servers_->ServerOutput();
        }
        ASSERT_TRUE(servers_->RestartServer(&why)) << why;
        {
            ConnectionChurn churn(servers_->DirectoryPort());
            ASSERT_TRUE(churn.AwaitMade(200));
            ASSERT_EQ(servers_->StopDirectoryWithin(60), 0);
        }
        ASSERT_TRUE(servers_->RestartDirectory(&why)) << why;
    }
    AGoodClientIsServed();
}

// A churn of connections from one address (each held a while, far beyond the
// address's share) goes on while users from other addresses open the log-on
// dialog, one after another: every user's Connect is answered. A few users
// in CI; AX_CHURN_USERS=N for a long run, whose figures (connections a
// second, each user's wait) are printed, not asserted.
TEST_F(HostileClientTest, UsersOpenTheLogOnDialogThroughAChurnFromOneAddress) {
    TwoServersSetup setup;
    setup.serverRegistryLines = "dword\tMaxPendingLogonsPerAddress\t50\n";
    StartServers(setup);
    const char* asked = std::getenv("AX_CHURN_USERS");
    const int users = asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 6;
    ConnectionChurn churn(servers_->ServerPort(), 4, 40);
    ASSERT_TRUE(churn.AwaitMade(400));
    // (A user from the churn's own address meets its excess: the churn's
    // address is refused as fast as it connects.)
    const auto start = std::chrono::steady_clock::now();
    const int madeBefore = churn.Made();
    std::vector<double> waits;
    int answered = 0;
    for (int k = 0; k < users; ++k) {
        const std::string from = "127.0.0." + std::to_string(2 + k % 250);
        const auto asking = std::chrono::steady_clock::now();
        if (Connected(TrackerClient::kDesktop, 0, from.c_str()) != nullptr) ++answered;
        waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - asking).count());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int made = churn.Made() - madeBefore;
    churn.Stop();
    EXPECT_EQ(answered, users);
    std::sort(waits.begin(), waits.end());
    std::printf("churn: %.0f connections/s taken for %.1f s; users answered %d of %d; Connect wait p50 %.3f s, "
                "p95 %.3f s, max %.3f s\n",
                made / seconds, seconds, answered, users, waits[waits.size() / 2],
                waits[std::min(waits.size() - 1, waits.size() * 95 / 100)], waits.back());
}

// A log-on is held inside its request (its password check waits for the
// directory server, which is held) when the product server is told to stop:
// the stop lets the log-on finish its work on the project's cache before it
// frees it, and ends in order.
TEST_F(HostileClientTest, AStopWhileALogOnIsInsideItsRequestEndsInOrder) {
    StartServers(TwoServersSetup{});
    const int directoryPort = servers_->DirectoryPort();
    const int before = ax::testing::ConnectionsWithUnreadBytes(directoryPort);
    TrackerClient client(servers_->ServerPort());
    ASSERT_TRUE(client.Connect());
    // Waited for after the directory is let go, whatever failed.
    std::future<void> logon;
    std::future<int> stop;
    ax::testing::HeldProcess directory(servers_->DirectoryPid());
    ASSERT_TRUE(directory.Held());
    logon = std::async(std::launch::async,
                       [&] { client.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password()); });
    // The password check has reached the directory server.
    ASSERT_TRUE(ax::testing::AwaitConnectionsWithUnreadBytes(directoryPort, before + 1));
    stop = std::async(std::launch::async, [&] { return servers_->StopServerWithin(120); });
    // The stop has begun: the product server tells the directory it stops.
    EXPECT_TRUE(ax::testing::AwaitConnectionsWithUnreadBytes(directoryPort, before + 2));
    directory.Release();
    EXPECT_EQ(stop.get(), 0) << servers_->ServerOutput();
    logon.get();
    EXPECT_EQ(servers_->ServerOutput().find("AddressSanitizer"), std::string::npos) << servers_->ServerOutput();
}

// A churn of connections from many addresses writes far more rows than the
// message log may keep: each server's log (its table's file too) stays
// within the bound an administrator set, keeping the newest rows.
TEST_F(HostileClientTest, AChurnFromManyAddressesKeepsBothMessageLogsWithinTheirBound) {
    TwoServersSetup setup;
    const std::string lines = "dword\tMaxMessageLogRows\t30\ndword\tMaxPendingLogonsPerAddress\t1\n";
    setup.serverRegistryLines = lines;
    setup.directoryRegistryLines = lines;
    StartServers(setup);
    const int addresses = 60;
    for (int port : {servers_->ServerPort(), servers_->DirectoryPort()}) {
        for (int a = 1; a <= addresses; ++a) {
            const std::string from = "127.0.1." + std::to_string(a);
            // The second takes the first's place; both end unknown.
            auto older = Dial(port, from.c_str());
            auto newer = Dial(port, from.c_str());
            EXPECT_TRUE(ServerCloses(*older)) << from;
        }
    }
    ASSERT_TRUE(servers_->Stop());
    std::vector<std::string> logs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(servers_->Folder()))
        if (entry.path().filename() == "MSGLOG.AXT") logs.push_back(entry.path().string());
    ASSERT_EQ(logs.size(), 2u);
    for (const std::string& log : logs) {
        SCOPED_TRACE(log);
        const MessageLogRows rows = ReadMessageLog(log);
        EXPECT_GT(rows.fileRows, 0);
        EXPECT_LE(rows.fileRows, 30 + 3) << "the bound and a tenth of it";
        // The newest rows are kept: the first addresses' rows went first.
        // (The minute's sums the stop writes name every address.)
        int churnRows = 0;
        for (const std::string& message : rows.messages) {
            if (message.find("[127.0.1.") != std::string::npos) ++churnRows;
            EXPECT_EQ(message.find("A connection from [127.0.1.1] "), std::string::npos) << message;
        }
        EXPECT_GT(churnRows, 0) << "rows name the address";
    }
}

// A web gateway's session whose client went away without logging off is
// kept until its time-out; the same user's desktop log-on meanwhile is
// refused as already logged in, and the server's log says who, from where,
// and which session holds the name.
TEST_F(HostileClientTest, ALogOnRefusedBecauseTheUserIsLoggedInIsLoggedWithTheSessionThatHoldsTheName) {
    TwoServersSetup setup;
    setup.logToStartupLog = true;
    StartServers(setup);
    int32_t parked = 0;
    {
        TrackerClient web(servers_->ServerPort());
        ASSERT_NE(web.Connect(3), nullptr);
        auto logon = web.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
        ASSERT_TRUE(logon && logon->GetStatus() == 0) << web.StatusText();
        parked = logon->GetSessionId();
    }
    TrackerClient desktop(servers_->ServerPort());
    ASSERT_NE(desktop.Connect(), nullptr);
    auto refused = desktop.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->GetStatus(), 8);
    EXPECT_TRUE(
        servers_->StartupLogGets("A log-on of " + servers_->Login() +
                                 " from [127.0.0.1] was refused because the user is already logged in "
                                 "(session " +
                                 std::to_string(parked) + " from [127.0.0.1"));
}

// Before a log-on no message is longer than a few hundred bytes: a head
// that announces more than 64 KiB, up to 4 GiB, is refused at once and its
// connection closed, by both servers, whether or not the Connect was
// accepted; nothing of its body is waited for.
TEST_F(HostileClientTest, AHeadLongerThanAnyMessageBeforeALogOnIsRefusedAtOnce) {
    TwoServersSetup setup;
    setup.logToStartupLog = true;
    StartServers(setup);
    struct Case {
        uint32_t announced;
        bool connected;
        int port;
        uint16_t kind;
    };
    const Case cases[] = {
        {64 * 1024 + 1, true, servers_->ServerPort(), TrackerClient::kDesktop},
        {0xFFFFFFFFu, true, servers_->ServerPort(), TrackerClient::kDesktop},
        {64u * 1024 * 1024, false, servers_->ServerPort(), 0},
        {1u << 30, true, servers_->DirectoryPort(), kDirectoryProductServerKind},
        {100000, false, servers_->DirectoryPort(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.announced) + " to port " + std::to_string(c.port));
        std::unique_ptr<CAXSocket> s = c.connected ? Connected(c.kind, c.port) : Dial(c.port);
        ASSERT_NE(s, nullptr);
        std::vector<uint8_t> head = {'A', 'M', 'B', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 'R', 'I', 'X', 'Q'};
        for (int k = 0; k < 4; ++k) head[4 + k] = static_cast<uint8_t>(c.announced >> (8 * k));
        ASSERT_TRUE(SendRaw(*s, head.data(), head.size()));
        EXPECT_TRUE(ServerCloses(*s));
    }
    EXPECT_TRUE(servers_->StartupLogGets("A request from [127.0.0.1] announced more than 65536 bytes before "
                                         "a log-on; the connection was closed."));
    AGoodClientIsServed();
}

// A connection that does not log on within the grace time ends; a user
// logged on before it stays.
TEST_F(HostileClientTest, AConnectionWithoutALogOnEndsAfterTheGraceTime) {
    TwoServersSetup setup;
    setup.logToStartupLog = true;
    // Long enough for the user's own log-on on a loaded machine.
    setup.serverRegistryLines = "dword\tLogonGraceSeconds\t5\n";
    StartServers(setup);
    auto user = LogOn(servers_->Login(), servers_->Password());
    auto idle = Connected();
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(ServerCloses(*idle));
    EXPECT_TRUE(servers_->StartupLogGets(
        "A connection from [127.0.0.1] did not log on within 5 seconds; the connection was closed."));
    auto still = user->Handshake();
    ASSERT_NE(still, nullptr) << user->StatusText();
    EXPECT_EQ(still->GetStatus(), 0);
}

TEST_F(HostileClientTest, WithoutDescriptorsLeftWaitingConnectionsAreRefusedAndServedAgainLater) {
    TwoServersSetup setup;
    setup.logToStartupLog = true;
    StartServers(setup);
    const pid_t pid = servers_->ServerPid();
    ASSERT_GT(pid, 0);
    // Two connections' descriptors above what the server has open now and
    // what its listener keeps free.
    size_t open = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        (void)entry;
        ++open;
    }
    rlimit before{};
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, nullptr, &before), 0);
    rlimit low = before;
    low.rlim_cur = open + CAXConnectionListener::kSpareDescriptors + 2;
    ASSERT_EQ(::prlimit(pid, RLIMIT_NOFILE, &low, nullptr), 0);
    struct Restore {
        pid_t pid;
        rlimit limit;
        ~Restore() { ::prlimit(pid, RLIMIT_NOFILE, &limit, nullptr); }
    } restore{pid, before};

    // Connections take the descriptors that are left; those beyond are
    // closed at once, never left waiting.
    std::vector<std::unique_ptr<CAXSocket>> held;
    bool refused = false;
    for (int k = 0; k < 10 && !refused; ++k) {
        auto s = Dial();
        CAXRequestConnect connect;
        connect.SetClientKind(TrackerClient::kDesktop);
        auto answer = Ask(*s, connect);
        if (answer == nullptr) {
            refused = true;
            EXPECT_TRUE(ServerCloses(*s, 0) || s->GetErrorKind() == CAXSocketInd::kErrClosed ||
                        s->GetErrorKind() == CAXSocketInd::kErrWinSock)
                << s->GetErrorText().GetCString();
        } else {
            held.push_back(std::move(s));
        }
    }
    EXPECT_TRUE(refused) << "every connection was taken";
    EXPECT_TRUE(servers_->StartupLogGets("A connection could not be accepted because the server has no file "
                                         "descriptor left; waiting connections are refused until descriptors "
                                         "are free again."));
    // The connections it took are served meanwhile, a kind of request it
    // has not handled before too (the sanitizer build's runtime checks such
    // a request's type through descriptors of its own).
    ASSERT_FALSE(held.empty());
    {
        CAXRequestLogon logon;
        logon.m_databaseId = servers_->ProjectId();
        logon.m_userName.Assign(servers_->Login().c_str());
        logon.m_password.Assign("wrong");
        auto answer = Ask(*held.front(), logon);
        ASSERT_NE(answer, nullptr) << servers_->ServerOutput();
        EXPECT_NE(answer->GetStatus(), 0);
    }
    held.clear();
    bool served = false;
    for (int attempt = 0; attempt < 600 && !served; ++attempt) {
        served = Connected() != nullptr;
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(served);
}

TEST_F(HostileClientTest, ADesktopSessionEndedByAnotherSessionIsAnsweredAsDroppedAtOnce) {
    StartServers(TwoServersSetup{});
    TrackerClient desktop(servers_->ServerPort());
    ASSERT_NE(desktop.Connect(), nullptr);
    auto first = desktop.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_TRUE(first && first->GetStatus() == 0) << desktop.StatusText();
    TrackerClient addIn(servers_->ServerPort());
    ASSERT_NE(addIn.Connect(TrackerClient::kAddIn), nullptr);
    auto second = addIn.LogOn(servers_->ProjectId(), servers_->Login(), servers_->Password());
    ASSERT_TRUE(second && second->GetStatus() == 0) << addIn.StatusText();

    // The desktop's connection is busy reading more of its requests when the
    // other session ends it.
    auto listed = desktop.List(kRecordKindDefect);
    ASSERT_TRUE(listed && listed->GetStatus() == 0) << desktop.StatusText();
    CAXRequestTimeoutSessions end;
    end.m_otherSessions.AppendValue(first->GetSessionId());
    auto ended = addIn.Ask(end);
    ASSERT_TRUE(ended && ended->GetStatus() == 0) << addIn.StatusText();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // Straight on the socket: the client's connection sends nothing more
        // once it was told its session is gone.
        CAXRequestGetRecordList again;
        again.m_kind = kRecordKindDefect;
        again.m_firstRow = 1;
        again.SetSessionId(first->GetSessionId());
        auto after = Ask(*desktop.Connection().GetSocket(), again);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->GetStatus(), 17);
        EXPECT_STREQ(after->GetText().GetCString(), kDropped);
    }
    auto stillThere = addIn.Handshake();
    ASSERT_TRUE(stillThere && stillThere->GetStatus() == 0) << "the ending session lives on";
}

}  // namespace

// A hostile admin client sends project folders that would put a project
// outside the server's project folder, or that hold control characters:
// every create, add and new project row is refused by the server itself
// (whatever a client checks first), and nothing is made outside. A folder
// inside is still taken. Both with and without full paths allowed.
TEST_F(HostileClientTest, ProjectFoldersOutsideTheProjectFolderAreRefusedForEveryCreateAndAdd) {
    for (const bool fullPaths : {false, true}) {
        SCOPED_TRACE(fullPaths ? "full paths allowed" : "folder names only");
        TwoServersSetup setup;
        if (fullPaths) setup.serverRegistryLines = "dword\tAllowPathForDB\t1\n";
        StartServers(setup, fullPaths ? "full" : "names");
        const std::string projects = servers_->DataFolder() + "/AXServDb/AXDbs";
        // Administrators are set up by the local administrator; a named one creates projects.
        int32_t session = 0;
        auto s = Connected(4);
        ASSERT_NE(s, nullptr);
        auto adminLogOn = [&](const std::string& login, const std::string& password) {
            CAXRequestAdminLogon logon;
            logon.m_loginName.Assign(login.c_str());
            logon.m_password.Assign(password.c_str());
            logon.SetSessionId(session);
            auto answer = Ask(*s, logon);
            ASSERT_TRUE(answer && answer->GetStatus() == 0) << (answer ? answer->GetStatus() : -1);
            session = answer->GetSessionId();
        };
        auto ask = [&](CAXRequest& request) {
            request.SetSessionId(session);
            auto answer = Ask(*s, request);
            return answer ? static_cast<int>(answer->GetStatus()) : -1;
        };
        adminLogOn("", servers_->LocalAdminPassword());
        {
            CAXRequestSaveCancelAdminUsers save;
            save.m_admins = std::make_unique<CNVUserList>();
            auto* admin = new CNVUser();
            admin->LoginName.Assign(servers_->Login().c_str());
            save.m_admins->Add(admin);
            ASSERT_EQ(ask(save), 0);
            CAXRequestAdminLogoff logoff;
            ASSERT_EQ(ask(logoff), 0);
        }
        adminLogOn(servers_->Login(), servers_->Password());

        std::vector<std::string> hostile = {"..", "../escape", "a/../../escape", "..\\escape", "x\ny", "tab\there",
                                            "bell\x07", "del\x7F", "\x1b[2J", "a/.. "};
        if (fullPaths) {
            hostile.push_back(servers_->Folder() + "/escape");
            hostile.push_back(projects + "/../escape");
            hostile.push_back(projects + "/in\nside");
        } else {
            hostile.push_back("a/b");
            hostile.push_back(projects + "/Inside");
        }
        for (const std::string& folder : hostile) {
            SCOPED_TRACE(::testing::PrintToString(folder));
            CAXRequestCreateDataBase create;
            create.m_templateId = -1;
            create.m_directory.Assign(folder.c_str());
            EXPECT_NE(ask(create), 0) << "a new project";
            CAXRequestCreateDataBase add;
            add.m_templateId = -1;
            add.m_directory.Assign(folder.c_str());
            add.m_onlyCheck = 1;
            EXPECT_NE(ask(add), 0) << "an existing project";
            CAXRequestAddEditDataBase row;
            row.m_project = std::make_unique<CAXDbProject>();
            row.m_project->m_recordId = -1;
            row.m_project->m_description.Assign("Hostile");
            row.m_project->m_folder.Assign(folder.c_str());
            EXPECT_NE(ask(row), 0) << "a new project row";
        }
        for (const std::string& outside : {servers_->Folder() + "/escape", servers_->DataFolder() + "/escape",
                                           projects + "/escape"})
            EXPECT_FALSE(std::filesystem::exists(outside)) << outside;
        {
            CAXRequestDataBaseList list;
            EXPECT_EQ(ask(list), 0);
        }
        // A folder inside the project folder is taken.
        CAXRequestCreateDataBase good;
        good.m_templateId = -1;
        good.m_directory.Assign(fullPaths ? (projects + "/Deep").c_str() : "Fresh");
        EXPECT_EQ(ask(good), 0);
        EXPECT_TRUE(std::filesystem::is_directory(projects + (fullPaths ? "/Deep" : "/Fresh")));
        CAXRequestAdminLogoff logoff;
        ask(logoff);
        s.reset();
        StopServers();
    }
}

namespace {

using ax::testing::TrackerClient;

class HostileLogOnTest : public HostileClientTest {
protected:
    // Both servers with "olga", a second project user, both logging on from
    // 127.0.0.1 as every client of this test.
    void StartWithSecondUser() {
        TwoServersSetup setup;
        setup.otherUsers = {both_servers::kSecondLogin};
        setup.fillProject = [](const std::string& folder) {
            std::string why;
            const bool ok = ax::testing::AddProjectUsers(folder, {both_servers::kSecondLogin}, 0, &why);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        StartServers(setup);
    }
    // Both servers with the team's users, directory users who are project
    // users too, and further registry lines of each.
    void StartWithTeam(const std::vector<std::string>& team, const std::string& serverLines = {},
                       const std::string& directoryLines = {}) {
        TwoServersSetup setup;
        setup.otherUsers = team;
        setup.serverRegistryLines = serverLines;
        setup.directoryRegistryLines = directoryLines;
        setup.fillProject = [team](const std::string& folder) {
            std::string why;
            const bool ok = ax::testing::AddProjectUsers(folder, team, 0, &why);
            EXPECT_TRUE(ok) << why;
            return ok;
        };
        StartServers(setup);
    }
    static std::vector<std::string> Team(int size) {
        std::vector<std::string> team;
        for (int k = 0; k < size; ++k) team.push_back("team" + std::to_string(k));
        return team;
    }
    // A team member's log-on, list and log-off; whether each went through.
    bool TeamMemberWorks(const std::string& login) {
        TrackerClient client(servers_->ServerPort());
        auto greeting = client.Connect();
        auto logon = greeting ? client.LogOn(servers_->ProjectId(), login, servers_->PasswordOf(login)) : nullptr;
        if (!logon || logon->GetStatus() != 0) {
            ADD_FAILURE() << login << ": " << (logon ? logon->GetStatus() : -1) << " " << client.StatusText();
            return false;
        }
        auto list = client.List(kRecordKindDefect);
        auto off = client.LogOff();
        return list && list->GetStatus() == 0 && off && off->GetStatus() == 0;
    }
    // Guesses that queue on a brake: count connections of the kind to the
    // port (from 127.0.0.1, or each from the address from(k) gives), each
    // sending the request made by guess(k) at once; the answers are read as
    // they come until one is refused as busy (106): the brake's turns are
    // taken for a minute ahead. False when none was refused. The
    // connections stay (those not answered still wait for their turns);
    // answered marks those read.
    struct Queued {
        std::vector<std::unique_ptr<CAXSocket>> sockets;
        std::vector<bool> answered;
        // The status of each answer read (-1: none yet).
        std::vector<int> statuses;
        // How many answers read were not refusals as busy (106).
        int Passed() const {
            return static_cast<int>(std::count_if(statuses.begin(), statuses.end(), [](int s) { return s >= 0 && s != 106; }));
        }
        // Guesses answered other than as refused (106): those whose turn came.
        long checked = 0;
        // When the first guess of the queue was sent.
        std::chrono::steady_clock::time_point began{};
        // Connections whose guess still waits for its turn.
        size_t StillWaiting() const {
            size_t n = 0;
            for (size_t k = 0; k < sockets.size(); ++k) {
                pollfd p{sockets[k]->GetHandle(), POLLIN, 0};
                if (!answered[k] && ::poll(&p, 1, 0) == 0) ++n;
            }
            return n;
        }
    };
    bool QueueUntilRefused(int count, uint16_t kind, int port,
                           const std::function<std::unique_ptr<CAXRequest>(int)>& guess, Queued& queued,
                           const std::function<std::string(int)>& from = nullptr) {
        queued.began = std::chrono::steady_clock::now();
        for (int k = 0; k < count; ++k) {
            queued.sockets.push_back(Connected(kind, port, from ? from(k).c_str() : "127.0.0.1"));
            if (queued.sockets.back() == nullptr) return false;
            std::unique_ptr<CAXRequest> request = guess(k);
            if (!Send(*queued.sockets.back(), *request)) return false;
        }
        queued.answered.assign(queued.sockets.size(), false);
        queued.statuses.assign(queued.sockets.size(), -1);
        for (;;) {
            std::vector<pollfd> waiting;
            for (auto& g : queued.sockets) waiting.push_back({g->GetHandle(), POLLIN, 0});
            if (::poll(waiting.data(), waiting.size(), 90000) <= 0) return false;
            bool refused = false;
            for (size_t k = 0; k < waiting.size(); ++k) {
                if (queued.answered[k] || waiting[k].revents == 0) continue;
                std::unique_ptr<CAXRequest> answer;
                queued.sockets[k]->ReceiveMessage(answer, 60, false);
                auto* response = dynamic_cast<CAXRequestResponse*>(answer.get());
                if (response == nullptr) return false;
                refused = refused || response->GetStatus() == 106;
                queued.answered[k] = true;
                queued.statuses[k] = response->GetStatus();
                if (response->GetStatus() != 106) ++queued.checked;
            }
            if (refused) return true;
            if (std::find(queued.answered.begin(), queued.answered.end(), false) == queued.answered.end())
                return false;
        }
    }
    // The address of the k-th source of a block (127.block.x.y).
    static std::string Spread(int block, int k) {
        return "127." + std::to_string(block) + "." + std::to_string(k / 250) + "." + std::to_string(k % 250 + 1);
    }
    // What a brake lets pass while its time stands still (a BrakeClock):
    // the attempts it admits at once and those whose turns lie within its
    // longest wait.
    static int AtOnce(const CFailureBrakePolicy& policy) { return CFailureBrake::MostWithin(policy, policy.maxWait); }
    // Attempts sent at once, one on each connection: their answers are read
    // as they come until the refusals (status busy) leave no more than
    // allowed() of them passing (answered otherwise, or still waiting for
    // their turns), or until every one was answered. How many passed; -1
    // when the answers stopped coming for 90 seconds.
    static int Passing(std::vector<std::unique_ptr<CAXSocket>>& sockets, uint8_t busy,
                       const std::function<int()>& allowed) {
        const int sent = static_cast<int>(sockets.size());
        int refused = 0, answered = 0;
        std::vector<bool> done(sockets.size(), false);
        // Once within the bound, the refusals already there are counted too.
        bool within = false;
        for (;;) {
            if (!within && (sent - refused <= allowed() || answered == sent)) within = true;
            std::vector<pollfd> waiting;
            for (size_t k = 0; k < sockets.size(); ++k) waiting.push_back({done[k] ? -1 : sockets[k]->GetHandle(), POLLIN, 0});
            const int ready = ::poll(waiting.data(), waiting.size(), within ? 0 : 90000);
            if (ready <= 0 || answered == sent) return within ? sent - refused : -1;
            for (size_t k = 0; k < waiting.size(); ++k) {
                if (done[k] || waiting[k].revents == 0) continue;
                done[k] = true;
                ++answered;
                std::unique_ptr<CAXRequest> answer;
                sockets[k]->ReceiveMessage(answer, 60, false);
                auto* response = dynamic_cast<CAXRequestResponse*>(answer.get());
                if (response != nullptr && response->GetStatus() == busy) ++refused;
            }
        }
    }
    // Some guess of the queue still waits for its turn. Its refusal came
    // when the brake's next turn lay more than maxWait ahead, so the last
    // turn it gave lies more than maxWait - maxDelay after the queue began:
    // until then a guess waits, however fast the machine. Past that the
    // queue tells nothing, and nothing is asserted.
    static void ExpectAGuessStillWaits(const Queued& queued) {
        const size_t waiting = queued.StillWaiting();
        const auto passed = std::chrono::steady_clock::now() - queued.began;
        const CFailureBrakePolicy policy;
        if (passed < policy.maxWait - policy.maxDelay)
            EXPECT_GT(waiting, 0u) << "every queued guess was answered";
        else
            std::printf("the queue began %lld s ago: whether a guess still waits tells nothing\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(passed).count()));
    }
    // Each team member's log-on, list and log-off, all at once: how many went through.
    int TeamAtOnce(const std::vector<std::string>& team) {
        std::atomic<int> worked{0};
        ax::testing::RunAtOnce(static_cast<int>(team.size()), [&](int k) {
            if (TeamMemberWorks(team[static_cast<size_t>(k)])) worked.fetch_add(1);
        });
        return worked.load();
    }
    // Wrong log-ons to the directory as a product server, one after the other,
    // until the address's attempts are spaced: each answered as wrong.
    void GuessOneByOne(int directory, const std::function<std::unique_ptr<CDSRequestServerLogon>(int)>& guess) {
        auto impostor = Connected(kDirectoryProductServerKind, directory);
        ASSERT_NE(impostor, nullptr);
        for (int k = 0; k <= CFailureBrakePolicy{}.freeFailures; ++k) {
            auto answer = Ask(*impostor, *guess(k));
            ASSERT_TRUE(answer && answer->GetStatus() == 4) << "guess " << k + 1;
        }
    }
    // A log-on to the directory as a product server, with the mark (may be empty).
    static std::unique_ptr<CDSRequestServerLogon> ServerLogOn(const std::string& password, const std::string& mark) {
        auto logon = std::make_unique<CDSRequestServerLogon>();
        logon->m_commPassword.Assign(password.c_str());
        logon->m_mark.Assign(mark.c_str());
        return logon;
    }
    std::function<std::unique_ptr<CAXRequest>()> WrongLogOn() {
        return [this] {
            auto logon = std::make_unique<CAXRequestLogon>();
            logon->m_databaseId = servers_->ProjectId();
            logon->m_userName.Assign(servers_->Login().c_str());
            logon->m_password.Assign("not the password");
            return std::unique_ptr<CAXRequest>(std::move(logon));
        };
    }
};

TEST_F(HostileLogOnTest, GuessesAtTheSourceControlLogOnAreBrakedAsEveryOtherLogOn) {
    StartWithSecondUser();
    auto guess = [this] {
        auto logon = std::make_unique<CAXRequestServerLogon>();
        logon->SetDatabaseId(servers_->ProjectId());
        logon->SetFirstText(servers_->Login().c_str());
        logon->SetSecondText("not the password");
        return std::unique_ptr<CAXRequest>(std::move(logon));
    };
    EXPECT_TRUE(GuessesAreRefusedAsBusy(70, 16, guess)) << "every guess was answered at once";
}

TEST_F(HostileLogOnTest, GuessesAgainstOneUserLeaveTheOtherUsersOfTheAddressLoggingOn) {
    StartWithSecondUser();
    ASSERT_TRUE(GuessesAreRefusedAsBusy(70, TrackerClient::kDesktop, WrongLogOn()))
        << "the guesses were not braked";
    // From the same address, the other user's right password gets in at once.
    LogOn(both_servers::kSecondLogin, servers_->PasswordOf(both_servers::kSecondLogin));
}

// An administrator's program on the product server's machine keeps failing
// at the directory server with names it does not know, all at once: from
// then on the administrators not known good wait their turns, and those
// whose turn lies beyond a minute are refused at once. The product server's
// own log-ons to the directory, which its users' log-ons need, go on at
// once: the team logs on while guesses still wait for their turns.
TEST_F(HostileLogOnTest, WrongDirectoryAdminLogOnsFromTheProductServersAddressLeaveUserLogOnsAnsweredAtOnce) {
    const std::vector<std::string> team = Team(12);
    StartWithTeam(team);
    const int directory = servers_->DirectoryPort();
    auto guess = [](int k) {
        auto logon = std::make_unique<CDSRequestAdminLogon>();
        logon->m_loginName.Assign(("nobody" + std::to_string(k)).c_str());
        logon->m_password.Assign("guess");
        return logon;
    };
    // The administrators' turns are taken for a minute ahead: a guess is refused.
    Queued guesses;
    ASSERT_TRUE(QueueUntilRefused(120, 22, directory, guess, guesses));
    EXPECT_EQ(TeamAtOnce(team), static_cast<int>(team.size()));
    // ... while guesses still wait for their turns.
    ExpectAGuessStillWaits(guesses);
}

// A client on the product server's machine claims to be a product server
// and keeps logging on to the directory with wrong communication passwords,
// each with a mark of its own making, until the directory refuses its
// attempts at once. A mark the directory did not give to that address is no
// key: the guesses are spaced as strictly as those without a mark, a few
// answered at once and the next ones waiting. The real product server's own
// fresh log-ons, which its users' log-ons need, present the mark its last
// log-on was given: the impostor's failures never hold them back, and the
// team logs on while the impostor's guesses still wait. A right password
// with a made-up mark is given a fresh mark, not its own.
TEST_F(HostileLogOnTest, AClientClaimingToBeTheProductServerNeverHoldsBackTheRealOnesLogOns) {
    const std::vector<std::string> team = Team(12);
    ax::testing::BrakeClock brakeTime;
    StartWithTeam(team);
    ASSERT_TRUE(TeamMemberWorks(team[0])) << "the product server logged on to the directory before";
    const int directory = servers_->DirectoryPort();
    // What the real product server is given: a mark with its first log-on,
    // the same mark again with it.
    auto real = Connected(kDirectoryProductServerKind, directory);
    ASSERT_NE(real, nullptr);
    auto first = Ask(*real, *ServerLogOn(servers_->CommunicationPassword(), ""));
    auto* marked = dynamic_cast<CDSRequestServerLogonResp*>(first.get());
    ASSERT_TRUE(marked && marked->GetStatus() == 0);
    const std::string mark = marked->m_mark.GetCString();
    ASSERT_EQ(mark.size(), 32u);

    // The right password from another address with the mark made up there
    // (a mark is no key for an address it was not given at) gets a mark of
    // the directory's own.
    auto elsewhere = Connected(kDirectoryProductServerKind, directory, "127.0.0.7");
    ASSERT_NE(elsewhere, nullptr);
    auto own = Ask(*elsewhere, *ServerLogOn(servers_->CommunicationPassword(), mark));
    auto* fresh = dynamic_cast<CDSRequestServerLogonResp*>(own.get());
    ASSERT_TRUE(fresh && fresh->GetStatus() == 0);
    EXPECT_EQ(std::string(fresh->m_mark.GetCString()).size(), 32u);
    EXPECT_NE(fresh->m_mark.GetCString(), mark) << "a mark of another address is not kept";

    auto guess = [&](int k) { return ServerLogOn("not the password", "made-up mark " + std::to_string(k)); };
    // The free failures and the first guess beyond them, answered at once.
    GuessOneByOne(directory, guess);
    Queued guesses;
    ASSERT_TRUE(QueueUntilRefused(
        70, kDirectoryProductServerKind, directory, [&](int k) { return guess(1000 + k); }, guesses));
    // No more were answered than the brake lets one address's guesses go
    // while its time stands (a mark made up is no key).
    EXPECT_LE(CFailureBrakePolicy{}.freeFailures + 1 + guesses.Passed(), AtOnce(CFailureBrakePolicy{}));
    // The team's log-ons take fresh directory connections of the product
    // server (more than its pool holds idle): all go through.
    EXPECT_EQ(TeamAtOnce(team), static_cast<int>(team.size()));
    // The mark's holder is answered, and keeps its mark, while guesses wait.
    auto again = Connected(kDirectoryProductServerKind, directory);
    auto answered = Ask(*again, *ServerLogOn(servers_->CommunicationPassword(), mark));
    auto* kept = dynamic_cast<CDSRequestServerLogonResp*>(answered.get());
    ASSERT_TRUE(kept && kept->GetStatus() == 0);
    EXPECT_EQ(kept->m_mark.GetCString(), mark);
    ExpectAGuessStillWaits(guesses);
    // The directory's log says that a product server's log-on was refused,
    // once for the minute's refusals.
    guesses.sockets.clear();
    ASSERT_TRUE(servers_->Stop());
    int refusedRows = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(servers_->Folder())) {
        if (entry.path().filename() != "MSGLOG.AXT" || entry.path().string().find("/directory/") == std::string::npos)
            continue;
        for (const std::string& message : ReadMessageLog(entry.path().string()).messages)
            if (message.find("A log-on of a product server from [127.0.0.1] was refused because too many log-ons "
                             "failed from there") != std::string::npos)
                ++refusedRows;
    }
    EXPECT_GE(refusedRows, 1);
    EXPECT_LE(refusedRows, 2) << "one a minute, the others summed";
}

// The product server is restarted (an update, a restore) while a client on
// its machine guesses the communication password: its first log-ons after
// the start present the mark it kept, and the team logs on at once.
TEST_F(HostileLogOnTest, AProductServerRestartedDuringAnImpostorsGuessesLogsItsTeamOnAtOnce) {
    const std::vector<std::string> team = Team(6);
    StartWithTeam(team);
    ASSERT_TRUE(TeamMemberWorks(team[0])) << "the product server was given its mark";
    const int directory = servers_->DirectoryPort();
    GuessOneByOne(directory, [](int) { return ServerLogOn("not the password", ""); });
    Queued guesses;
    ASSERT_TRUE(QueueUntilRefused(
        70, kDirectoryProductServerKind, directory, [&](int) { return ServerLogOn("not the password", ""); },
        guesses));
    ASSERT_EQ(servers_->StopServerWithin(60), 0);
    std::string why;
    ASSERT_TRUE(servers_->RestartServer(&why)) << why;
    EXPECT_EQ(TeamAtOnce(team), static_cast<int>(team.size()));
    ExpectAGuessStillWaits(guesses);
}

// The directory server is restarted with nobody working, and then a client
// on the product server's machine guesses with marks of its own making: the
// directory still knows the real server's mark, and the team logs on.
TEST_F(HostileLogOnTest, AfterADirectoryRestartTheProductServersMarkStillKeepsItsLogOnsFree) {
    const std::vector<std::string> team = Team(6);
    StartWithTeam(team);
    ASSERT_TRUE(TeamMemberWorks(team[0])) << "the product server was given its mark";
    ASSERT_EQ(servers_->StopDirectoryWithin(60), 0);
    std::string why;
    ASSERT_TRUE(servers_->RestartDirectory(&why)) << why;
    const int directory = servers_->DirectoryPort();
    auto forged = [](int k) { return ServerLogOn("not the password", "forged " + std::to_string(k)); };
    GuessOneByOne(directory, forged);
    Queued guesses;
    ASSERT_TRUE(QueueUntilRefused(70, kDirectoryProductServerKind, directory, forged, guesses));
    EXPECT_EQ(TeamAtOnce(team), static_cast<int>(team.size()));
    ExpectAGuessStillWaits(guesses);
}

// A client on the team's address (as behind a NAT) sprays made-up login
// names at the product server, all at once, until attempts are refused at
// once. The team members who have logged on from that address before go
// through throughout, never refused as busy nor queued behind the spray,
// while the spray's guesses still wait. (A newcomer there, who never logged
// on from it, waits in the line of the log-ons not known good as the
// guesses do.)
TEST_F(HostileLogOnTest, ASprayFromTheTeamsAddressLeavesTheTeamLoggingOn) {
    const std::vector<std::string> team = Team(9);
    StartWithTeam(team);
    EXPECT_EQ(TeamAtOnce(team), static_cast<int>(team.size()));
    auto madeUp = [this](int k) {
        auto logon = std::make_unique<CAXRequestLogon>();
        logon->m_databaseId = servers_->ProjectId();
        logon->m_userName.Assign(("made-up" + std::to_string(k)).c_str());
        logon->m_password.Assign("guess");
        return std::unique_ptr<CAXRequest>(std::move(logon));
    };
    Queued guesses;
    ASSERT_TRUE(QueueUntilRefused(120, TrackerClient::kDesktop, 0, madeUp, guesses));
    EXPECT_EQ(TeamAtOnce(team), static_cast<int>(team.size()));
    ExpectAGuessStillWaits(guesses);
}

// Guesses at one user's password, each from an address of its own (the
// whole of 127.0.0.0/8 is this machine): past the login's few free failures
// they are spaced as guesses from one address are, so that those whose turn
// lies beyond a minute are refused as busy at once. The user himself, from
// the address he has logged on from before, gets in with his right password
// while guesses still wait for their turns: his own failures alone hold
// him back there.
TEST_F(HostileLogOnTest, GuessesFromEverNewAddressesAreSpacedAsFromOneWhileTheUserLogsOn) {
    StartServers(TwoServersSetup{});
    AGoodClientIsServed();
    int addresses = 0;
    auto fresh = [&addresses](int) {
        const int k = addresses++;
        return "127.1." + std::to_string(k / 250) + "." + std::to_string(k % 250 + 1);
    };
    for (int k = 0; k <= CFailureBrakePolicy{}.freeFailures; ++k) {
        const std::string from = fresh(k);
        auto guesser = Connected(TrackerClient::kDesktop, 0, from.c_str());
        ASSERT_NE(guesser, nullptr) << from;
        auto answer = Ask(*guesser, *WrongLogOn()());
        ASSERT_TRUE(answer && answer->GetStatus() != 0 && answer->GetStatus() != 106) << "guess " << k + 1;
    }
    Queued guesses;
    ASSERT_TRUE(QueueUntilRefused(
        70, TrackerClient::kDesktop, 0, [&](int) { return WrongLogOn()(); }, guesses, fresh))
        << "every guess from a new address was answered at once";
    AGoodClientIsServed();
    ExpectAGuessStillWaits(guesses);
}

// Wrong log-ons whose names (to the product server) and marks (to the
// directory, as a product server) are as long as a message before a log-on
// may carry, each from an address of its own: neither server keeps them,
// and its memory stays near what it was before them. The servers run with a
// small sanitizer quarantine, so that freed buffers are used again as a
// plain build does. AX_LONG_KEY_LOGONS=N for a longer run.
TEST_F(HostileLogOnTest, LongNamesAndMarksOfWrongLogOnsLeaveBothServersMemoryNearItsStart) {
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string saved = options != nullptr ? options : "";
    ::setenv("ASAN_OPTIONS", ((saved.empty() ? "" : saved + ":") + "quarantine_size_mb=1").c_str(), 1);
    StartServers(TwoServersSetup{});
    if (options != nullptr)
        ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
    else
        ::unsetenv("ASAN_OPTIONS");
    const char* asked = std::getenv("AX_LONG_KEY_LOGONS");
    const int count = asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 300;
    const std::string tail(60000, 'n');
    // Each from an address of its own, one after the other: the brakes on
    // all of a party's failures and on the nameless login refuse most of
    // them at once. One whose turn lies ahead is given up after half a
    // second (the server ends it with its connection): how long it would
    // wait is not what is measured here.
    auto answered = [](CAXSocket& s, CAXRequest& request) {
        if (!Send(s, request)) return false;
        pollfd p{s.GetHandle(), POLLIN, 0};
        if (::poll(&p, 1, 500) != 1) return true;
        std::unique_ptr<CAXRequest> answer;
        s.ReceiveMessage(answer, 60, false);
        auto* response = dynamic_cast<CAXRequestResponse*>(answer.get());
        return response != nullptr && response->GetStatus() != 0;
    };
    auto sendWrongLogOns = [&](int from, int to, int step) {
        for (int k = from; k < to; k += step) {
            const std::string address = Spread(3, k);
            const std::string text = std::to_string(k) + tail;
            auto user = Connected(TrackerClient::kDesktop, 0, address.c_str());
            ASSERT_NE(user, nullptr) << address;
            CAXRequestLogon logon;
            logon.m_databaseId = servers_->ProjectId();
            logon.m_userName.Assign(text.c_str());
            logon.m_password.Assign("guess");
            ASSERT_TRUE(answered(*user, logon)) << address;
            auto server = Connected(kDirectoryProductServerKind, servers_->DirectoryPort(), address.c_str());
            ASSERT_NE(server, nullptr) << address;
            ASSERT_TRUE(answered(*server, *ServerLogOn("not the password", text))) << address;
        }
    };
    // Four senders at once, each one attempt after the other.
    auto wrongLogOns = [&](int from, int to) {
        ax::testing::RunAtOnce(4, [&](int sender) { sendWrongLogOns(from + sender, to, 4); });
    };
    // A few first, so that every path has run once before the measure, and
    // the user whose log-on ends the test once from here.
    AGoodClientIsServed();
    wrongLogOns(0, 20);
    const long serverBefore = ax::testing::ResidentKiBOf(servers_->ServerPid());
    const long directoryBefore = ax::testing::ResidentKiBOf(servers_->DirectoryPid());
    ASSERT_GT(serverBefore, 0);
    ASSERT_GT(directoryBefore, 0);
    wrongLogOns(20, 20 + count);
    const long serverAfter = ax::testing::ResidentKiBOf(servers_->ServerPid());
    const long directoryAfter = ax::testing::ResidentKiBOf(servers_->DirectoryPid());
    std::printf("resident KiB after %d long wrong log-ons: product server %ld -> %ld, directory %ld -> %ld\n", count,
                serverBefore, serverAfter, directoryBefore, directoryAfter);
    // Kept whole, the names alone would add count * 60,000 bytes at least.
    const long kept = static_cast<long>(count) * 60000 / 1024;
    EXPECT_LT(serverAfter - serverBefore, kept / 4);
    EXPECT_LT(directoryAfter - directoryBefore, kept / 4);
    AGoodClientIsServed();
}

// After a storm (the team logging on at once, connections that never log
// on, wrong log-ons), both servers' threads and file descriptors come back
// down: at most the directory connections kept in the product server's pool
// for the exchanges that ran at once stay open. The brakes' time runs fast,
// so that the wrong log-ons' waits for their turns end in a moment.
TEST_F(HostileLogOnTest, AfterAStormBothServersThreadsAndDescriptorsComeBackDown) {
    const std::vector<std::string> team = Team(20);
    ax::testing::BrakeClock brakeTime;
    const ax::testing::BrakeTimeLapse fast(brakeTime);
    StartWithTeam(team);
    const pid_t server = servers_->ServerPid(), directory = servers_->DirectoryPid();
    ASSERT_TRUE(TeamMemberWorks(team[0]));
    const int threads = ax::testing::ThreadsOf(server), descriptors = ax::testing::DescriptorsOf(server);
    const int directoryThreads = ax::testing::ThreadsOf(directory);
    const int directoryDescriptors = ax::testing::DescriptorsOf(directory);
    std::mutex heldMutex;
    std::vector<std::unique_ptr<CAXSocket>> held;
    ax::testing::RunAtOnce(60, [&](int k) {
        const std::string& login = team[static_cast<size_t>(k % 20)];
        if (k < 20) {
            TeamMemberWorks(login);
        } else if (k < 40) {
            auto s = Connected();
            std::lock_guard<std::mutex> hold(heldMutex);
            held.push_back(std::move(s));
        } else {
            TrackerClient client(servers_->ServerPort());
            client.Connect();
            auto refused = client.LogOn(servers_->ProjectId(), login, "not the password");
            EXPECT_TRUE(refused && refused->GetStatus() != 0);
        }
    });
    const int peak = ax::testing::ThreadsOf(server);
    held.clear();
    // Exchanges with the directory that ran at once: the team's and the wrong log-ons.
    const int pooled = 40;
    auto down = [&] {
        return ax::testing::ThreadsOf(server) <= threads && ax::testing::DescriptorsOf(server) <= descriptors + pooled &&
               ax::testing::ThreadsOf(directory) <= directoryThreads + pooled &&
               ax::testing::DescriptorsOf(directory) <= directoryDescriptors + pooled;
    };
    for (int k = 0; k < 1200 && !down(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(down()) << "ambrix-server threads " << threads << " -> " << peak << " -> "
                        << ax::testing::ThreadsOf(server) << ", descriptors " << descriptors << " -> "
                        << ax::testing::DescriptorsOf(server) << "; norvane-dirserver threads " << directoryThreads
                        << " -> " << ax::testing::ThreadsOf(directory) << ", descriptors " << directoryDescriptors
                        << " -> " << ax::testing::DescriptorsOf(directory);
}

// The directory's administrator, given passwords of its own, administers
// the product server (as ambrix-admin logs on) only with its password now:
// never with an empty one or the one it had before, whether at the first
// request after the product server's start, after the server was killed and
// repaired its database, or amid a storm of log-ons whose directory
// exchanges share the pooled connections with its own. The wrong passwords
// brake the administrator's later attempts on both servers: the brakes' time
// runs fast, so that those wait their turns in a moment (a wait the brakes
// ask for is not what is tested here; every answer still is).
TEST_F(HostileLogOnTest, TheDirectoryAdministratorNeverLogsOnWithAnEmptyOrFormerPassword) {
    const std::vector<std::string> team = Team(10);
    ax::testing::BrakeClock brakeTime;
    const ax::testing::BrakeTimeLapse fast(brakeTime);
    StartWithTeam(team);
    {
        auto s = Connected(4);
        ASSERT_NE(s, nullptr);
        CAXRequestAdminLogon local;
        local.m_password.Assign(servers_->LocalAdminPassword().c_str());
        auto in = Ask(*s, local);
        ASSERT_TRUE(in && in->GetStatus() == 0);
        CAXRequestSaveCancelAdminUsers save;
        save.SetSessionId(in->GetSessionId());
        save.m_admins = std::make_unique<CNVUserList>();
        auto* admin = new CNVUser();
        admin->LoginName.Assign("Administrator");
        save.m_admins->Add(admin);
        auto saved = Ask(*s, save);
        ASSERT_TRUE(saved && saved->GetStatus() == 0);
        CAXRequestAdminLogoff logoff;
        logoff.SetSessionId(in->GetSessionId());
        Ask(*s, logoff);
    }
    std::string why;
    CAXString password;
    password.Assign("Former1");
    ASSERT_TRUE(ChangeDirectoryUserPassword("127.0.0.1", servers_->DirectoryPort(), "Administrator", "",
                                            "Administrator", password, &why))
        << why;
    password.Assign("Current2");
    ASSERT_TRUE(ChangeDirectoryUserPassword("127.0.0.1", servers_->DirectoryPort(), "Administrator", "Former1",
                                            "Administrator", password, &why))
        << why;
    // An administrator's log-on from the address: its status (-1 without an answer).
    auto attempt = [&](const char* from, const char* secret) {
        auto s = Connected(4, 0, from);
        if (s == nullptr) return -1;
        CAXRequestAdminLogon logon;
        logon.m_loginName.Assign("Administrator");
        logon.m_password.Assign(secret);
        auto answer = Ask(*s, logon);
        if (!answer) return -1;
        if (answer->GetStatus() == 0) {
            CAXRequestAdminLogoff logoff;
            logoff.SetSessionId(answer->GetSessionId());
            Ask(*s, logoff);
        }
        return static_cast<int>(answer->GetStatus());
    };
    // Each moment from an address of its own: the brake of one leaves the next alone.
    auto onlyTheCurrentPassword = [&](const char* when, const char* from) {
        SCOPED_TRACE(when);
        EXPECT_NE(attempt(from, ""), 0);
        EXPECT_NE(attempt(from, "Former1"), 0);
        EXPECT_EQ(attempt(from, "Current2"), 0);
    };
    onlyTheCurrentPassword("running", "127.0.0.2");
    ASSERT_EQ(servers_->StopServerWithin(60), 0);
    ASSERT_TRUE(servers_->RestartServer(&why)) << why;
    onlyTheCurrentPassword("at the start", "127.0.0.3");
    ASSERT_TRUE(servers_->StartServerAgain(&why)) << why;  // killed first
    onlyTheCurrentPassword("after a crash", "127.0.0.4");
    std::atomic<int> accepted{0};
    ax::testing::RunAtOnce(30, [&](int k) {
        if (k % 3 == 0) {
            TeamMemberWorks(team[static_cast<size_t>(k / 3)]);
        } else {
            // Each from an address of its own, so that every one of them is
            // checked now rather than waiting for its turn on the brake.
            const std::string from = "127.0.1." + std::to_string(k + 1);
            if (attempt(from.c_str(), k % 3 == 1 ? "" : "Former1") == 0) accepted.fetch_add(1);
        }
    });
    EXPECT_EQ(accepted.load(), 0);
    onlyTheCurrentPassword("after the storm", "127.0.0.7");
}

TEST_F(HostileLogOnTest, RequestsOfTypesWithoutAClassAreAnsweredAsUnhandled) {
    StartServers(TwoServersSetup{});
    auto client = LogOn(servers_->Login(), servers_->Password());
    // Types the server only ever answers with, and one nobody knows.
    for (uint16_t type : {224, 227, 230, 231, 235, 60000}) {
        SCOPED_TRACE(type);
        WordsRequest request(type, {1, 2, 3});
        auto answer = client->Ask(request);
        ASSERT_NE(answer, nullptr) << client->StatusText();
        EXPECT_EQ(answer->GetType(), type);
        EXPECT_EQ(answer->GetStatus(), 16);
        EXPECT_STREQ(answer->GetText().GetCString(), "Unhandled Request!.");
    }
    auto keepAlive = client->Handshake();
    ASSERT_NE(keepAlive, nullptr);
    EXPECT_EQ(keepAlive->GetStatus(), 0) << "the session lives on";
}

}  // namespace

namespace {

// Many source addresses against one team, on both real programs: the whole
// of 127.0.0.0/8 is this machine, so each connection can come from an
// address of its own. Floods that fill the server from far more addresses
// than the team has, guesses that never wait for their answers, guesses
// spread over every login and address, probed session ids, and the web
// log-on's check of its own address. The brakes' time stands still (a
// BrakeClock): counts are held against what their policies let go at once,
// never against the time the machine took.
class ManyAddressesTest : public HostileLogOnTest {
protected:
    // Set before the servers start, so that both read it.
    ax::testing::BrakeClock brakeTime_;
    // The counts are taken: the brakes' time moves past every turn still
    // waited for, so that no guess holds the servers' stop for its turn.
    void TearDown() override {
        brakeTime_.Advance(2 * CFailureBrakePolicy{}.maxWait);
        HostileLogOnTest::TearDown();
    }
    // Both servers with the team, each of whom has logged on once from
    // 127.0.0.1 (known good there), with further registry lines.
    void StartKnownTeam(const std::vector<std::string>& team, const std::string& serverLines,
                        const std::string& directoryLines = {}) {
        StartWithTeam(team, serverLines, directoryLines);
        for (const std::string& login : team) ASSERT_TRUE(TeamMemberWorks(login)) << login;
    }
    // A gateway's Connect with the session id and client text, from the
    // address: the answer (null when none came).
    std::unique_ptr<CAXRequestResponse> GatewayAttach(const std::string& from, int32_t id, const char* text,
                                                      std::unique_ptr<CAXSocket>* kept = nullptr) {
        auto s = Dial(0, from.c_str());
        s->SetMessageFactory(&DirectoryMessageFactory());
        CAXRequestConnect connect;
        connect.SetClientKind(both_servers::kWebGateway);
        connect.SetSessionId(id);
        connect.SetText(text);
        auto answer = Ask(*s, connect);
        if (kept != nullptr) *kept = std::move(s);
        return answer;
    }
    // A web log-on of the login through a gateway at the address, for the
    // client text: the log-on's answer (its session id when it got in).
    std::unique_ptr<CAXRequestResponse> WebLogOn(const std::string& from, const std::string& login,
                                                 const std::string& password, const char* text) {
        auto s = Connected(both_servers::kWebGateway, 0, from.c_str());
        if (s == nullptr) return nullptr;
        CAXRequestLogon logon;
        logon.m_databaseId = servers_->ProjectId();
        logon.m_userName.Assign(login.c_str());
        logon.m_password.Assign(password.c_str());
        logon.m_clientText.Assign(text);
        return Ask(*s, logon);
    }
    // How many rows of the product server's message log (read once the
    // servers stopped) hold the text.
    int ServerLogRowsWith(const std::string& text) {
        int rows = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(servers_->DataFolder())) {
            if (entry.path().filename() != "MSGLOG.AXT") continue;
            for (const std::string& message : ReadMessageLog(entry.path().string()).messages)
                if (message.find(text) != std::string::npos) ++rows;
        }
        return rows;
    }
};

// One connection from each of many addresses, reopened from there as soon
// as the server closes it: what each does once open.
enum class FloodKind { kNothing, kPartialHead, kConnectThenSilent };

class AddressFlood {
public:
    // addresses: how many; their connections go to port from 127.block.x.y;
    // connect: the bytes of a Connect frame (kConnectThenSilent).
    AddressFlood(int port, int block, int addresses, FloodKind kind, std::vector<uint8_t> connect)
        : thread_([=, this] { Run(port, block, addresses, kind, connect); }) {}
    ~AddressFlood() { Stop(); }
    // Waits until count connections were opened in all (within two minutes);
    // whether they were.
    bool AwaitOpened(int count) { return opened_.Await(count, std::chrono::seconds(120)); }
    int Opened() { return opened_.Count(); }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void Run(int port, int block, int addresses, FloodKind kind, const std::vector<uint8_t>& connect) {
        std::vector<int> open(static_cast<size_t>(addresses), -1);
        const uint8_t head[] = {'A', 'M', 'B', 'X', 0x10, 0x00};
        while (!stop_) {
            for (int k = 0; k < addresses && !stop_; ++k) {
                int& s = open[static_cast<size_t>(k)];
                if (s >= 0) continue;
                s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in from{}, to{};
                from.sin_family = to.sin_family = AF_INET;
                const std::string address = "127." + std::to_string(block) + "." + std::to_string(k / 250) + "." +
                                            std::to_string(k % 250 + 1);
                ::inet_pton(AF_INET, address.c_str(), &from.sin_addr);
                to.sin_port = htons(static_cast<uint16_t>(port));
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
                    ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
                    if (s >= 0) ::close(s);
                    s = -1;
                    continue;
                }
                if (kind == FloodKind::kPartialHead) (void)!::send(s, head, sizeof head, MSG_NOSIGNAL);
                if (kind == FloodKind::kConnectThenSilent)
                    (void)!::send(s, connect.data(), connect.size(), MSG_NOSIGNAL);
                opened_.Add();
            }
            // The connections the server closed are opened again; its answers
            // to a Connect are read past.
            std::vector<pollfd> watched;
            for (int s : open) watched.push_back({s, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
            for (size_t k = 0; k < watched.size(); ++k) {
                if (watched[k].fd < 0 || watched[k].revents == 0) continue;
                char bytes[4096];
                if (::recv(watched[k].fd, bytes, sizeof bytes, MSG_DONTWAIT) > 0) continue;
                ::close(open[k]);
                open[k] = -1;
            }
        }
        for (int s : open)
            if (s >= 0) ::close(s);
    }

    std::atomic<bool> stop_{false};
    ConnectionCount opened_;
    std::thread thread_;
};

// The server is full of connections from 45 addresses that each keep one
// open (nothing sent, a frame's head begun and never ended, a Connect and
// then silence), and opens each again when it is closed; four users at the
// team's address open the log-on dialog one after another and sit there
// while the flood opens three times the server's room anew. Every one of
// them then logs on: the flood's connections made room, never the dialogs.
TEST_F(ManyAddressesTest, FloodsFromManyAddressesLeaveTheTeamInTheLogOnDialogGettingIn) {
    const std::vector<std::string> team = Team(4);
    constexpr int kRoom = 30;
    StartKnownTeam(team, "dword\tMaxConnections\t" + std::to_string(kRoom) +
                             "\ndword\tLogonGraceSeconds\t3600\ndword\tRequestArrivalSeconds\t3600\n");
    CAXRequestConnect connect;
    connect.SetClientKind(TrackerClient::kDesktop);
    const std::vector<uint8_t> connectFrame = FrameOf(connect);
    struct Case {
        const char* name;
        FloodKind kind;
    };
    int block = 40;
    for (const Case& c : {Case{"nothing sent", FloodKind::kNothing}, Case{"a frame's head begun", FloodKind::kPartialHead},
                          Case{"a Connect, then silence", FloodKind::kConnectThenSilent}}) {
        SCOPED_TRACE(c.name);
        AddressFlood flood(servers_->ServerPort(), ++block, 45, c.kind, connectFrame);
        ASSERT_TRUE(flood.AwaitOpened(45));
        std::vector<std::unique_ptr<TrackerClient>> dialogs;
        for (const std::string& login : team) {
            dialogs.push_back(std::make_unique<TrackerClient>(servers_->ServerPort()));
            auto greeting = dialogs.back()->Connect();
            ASSERT_TRUE(greeting && greeting->GetStatus() == 0) << login << " " << dialogs.back()->StatusText();
            ASSERT_TRUE(flood.AwaitOpened(flood.Opened() + kRoom / 2));
        }
        ASSERT_TRUE(flood.AwaitOpened(flood.Opened() + 3 * kRoom));
        int in = 0;
        for (size_t k = 0; k < team.size(); ++k) {
            auto logon = dialogs[k]->LogOn(servers_->ProjectId(), team[k], servers_->PasswordOf(team[k]));
            if (logon && logon->GetStatus() == 0) ++in;
        }
        std::printf("%s: %d of %zu users in the log-on dialog got in while the flood opened %d connections\n", c.name,
                    in, team.size(), flood.Opened());
        EXPECT_EQ(in, static_cast<int>(team.size()));
        flood.Stop();
        for (auto& dialog : dialogs) dialog->LogOff();
    }
}

// The directory server is full of connections from 45 addresses that each
// keep one open (nothing sent, or a product server's Connect and then
// silence) while the team logs on again and again, at once: the product
// server's fresh connections to the directory are never the ones closed, and
// every log-on gets in.
TEST_F(ManyAddressesTest, AFloodAtTheDirectoryLeavesTheProductServersLogOnsAnswered) {
    const std::vector<std::string> team = Team(6);
    constexpr int kRoom = 30;
    StartKnownTeam(team, "", "dword\tMaxConnections\t" + std::to_string(kRoom) +
                                 "\ndword\tLogonGraceSeconds\t3600\ndword\tRequestArrivalSeconds\t3600\n");
    CAXRequestConnect connect;
    connect.SetClientKind(kDirectoryProductServerKind);
    const std::vector<uint8_t> connectFrame = FrameOf(connect);
    int block = 50;
    for (FloodKind kind : {FloodKind::kNothing, FloodKind::kConnectThenSilent}) {
        AddressFlood flood(servers_->DirectoryPort(), ++block, 45, kind, connectFrame);
        ASSERT_TRUE(flood.AwaitOpened(45));
        int rounds = 0, in = 0;
        const int until = flood.Opened() + 3 * kRoom;
        while (flood.Opened() < until || rounds < 3) {
            in += TeamAtOnce(team);
            ++rounds;
        }
        std::printf("%d of %d log-ons got in while the directory was flooded\n", in, rounds * 6);
        EXPECT_EQ(in, rounds * static_cast<int>(team.size()));
    }
}

// Wrong log-ons with made-up names from one address, sent on connections
// that close at once and never wait for an answer: 500 at once, then 50
// senders on end. The names checked (each a row of the server's log) stay
// within what the address's budget of names checked first and its brake
// allow for the time the attack took.
TEST_F(ManyAddressesTest, WrongLogOnsThatNeverWaitForTheirAnswersAreCheckedWithinTheAddresssBudget) {
    StartServers(TwoServersSetup{});
    const std::string from = "127.0.0.5";
    std::atomic<int> sent{0};
    auto guessAndLeave = [&](const std::string& name) {
        auto s = Connected(TrackerClient::kDesktop, 0, from.c_str());
        if (s == nullptr) return;
        CAXRequestLogon logon;
        logon.m_databaseId = servers_->ProjectId();
        logon.m_userName.Assign(name.c_str());
        logon.m_password.Assign("guess");
        if (Send(*s, logon)) sent.fetch_add(1);
    };
    ax::testing::RunAtOnce(500, [&](int k) { guessAndLeave("burst" + std::to_string(k)); });
    ax::testing::RunAtOnce(50, [&](int k) {
        for (int round = 0; round < 10; ++round) guessAndLeave("steady" + std::to_string(k) + "-" + std::to_string(round));
    });
    ASSERT_TRUE(servers_->Stop());
    const int checked = ServerLogRowsWith("from [" + from + "] failed due to an invalid username");
    // Names checked first while the budget lasts, then the address's turns.
    const int allowed = CLogonBrake::CheckedFirstPolicy().burst + AtOnce(CLogonBrake::AddressPolicy());
    std::printf("%d of %d wrong log-ons sent without waiting were checked (the policy allows %d)\n", checked,
                sent.load(), allowed);
    EXPECT_GT(checked, 0);
    EXPECT_LE(checked, allowed);
}

// The communication password guessed from a new address each time, at the
// directory: it is braked as one login, so that those whose turn lies beyond
// a minute are refused; the real product server, presenting its mark, logs
// its team on meanwhile.
TEST_F(ManyAddressesTest, TheCommunicationPasswordGuessedFromEverNewAddressesIsBrakedAsOneLogin) {
    const std::vector<std::string> team = Team(6);
    StartKnownTeam(team, "");
    std::vector<std::unique_ptr<CAXSocket>> guesses;
    for (int k = 0; k < 120; ++k) {
        guesses.push_back(Connected(kDirectoryProductServerKind, servers_->DirectoryPort(), Spread(60, k).c_str()));
        ASSERT_NE(guesses.back(), nullptr);
    }
    for (auto& s : guesses) ASSERT_TRUE(Send(*s, *ServerLogOn("not the password", "")));
    auto allowed = [] { return AtOnce(CFailureBrakePolicy{}); };
    const int passed = Passing(guesses, 106, allowed);
    std::printf("%d of %zu guesses of the communication password from new addresses passed the brake (the policy "
                "allows %d)\n",
                passed, guesses.size(), allowed());
    EXPECT_GE(passed, 0);
    EXPECT_LE(passed, allowed());
    // The product server presents its mark: the team logs on at once.
    EXPECT_EQ(TeamAtOnce(team), static_cast<int>(team.size()));
}

// A client that knows the communication password logs on to the directory
// as a product server and asks it to check a user's password, again and
// again on many connections: the checks are braked as the product server
// brakes the log-ons themselves, and refused once their turns lie beyond a
// minute.
TEST_F(ManyAddressesTest, PasswordChecksAskedOnAProductServersSessionAreBraked) {
    const std::vector<std::string> team = Team(2);
    StartKnownTeam(team, "");
    const int directory = servers_->DirectoryPort();
    std::vector<std::unique_ptr<CAXSocket>> sessions;
    std::vector<int32_t> ids;
    for (int k = 0; k < 70; ++k) {
        sessions.push_back(Connected(kDirectoryProductServerKind, directory, "127.0.0.9"));
        ASSERT_NE(sessions.back(), nullptr);
        auto in = Ask(*sessions.back(), *ServerLogOn(servers_->CommunicationPassword(), ""));
        ASSERT_TRUE(in && in->GetStatus() == 0);
        ids.push_back(in->GetSessionId());
    }
    for (size_t k = 0; k < sessions.size(); ++k) {
        auto& s = sessions[k];
        CDSRequestUserLogon check;
        check.SetSessionId(ids[k]);
        check.m_loginName.Assign(team[0].c_str());
        check.m_password.Assign("guess");
        check.m_clientAddress.Assign("10.9.9.9");
        ASSERT_TRUE(Send(*s, check));
    }
    auto allowed = [] { return AtOnce(CFailureBrakePolicy{}); };
    const int passed = Passing(sessions, 106, allowed);
    std::printf("%d of %zu password checks asked on product-server sessions passed the brake (the policy allows "
                "%d)\n",
                passed, sessions.size(), allowed());
    EXPECT_GE(passed, 0);
    EXPECT_LE(passed, allowed());
}

// One common password tried at many logins (the team's among them), each
// attempt from an address of its own: the party's brake spaces every log-on
// that is not known good, so that those whose turn lies beyond a minute are
// refused, while the team, known good at its address, logs on at once.
TEST_F(ManyAddressesTest, CredentialStuffingFromEverNewAddressesIsBrakedInTotalWhileTheTeamGoesAtOnce) {
    const std::vector<std::string> team = Team(6);
    StartKnownTeam(team, "");
    // One burst of guesses, each from an address of its own: how many passed.
    int block = 70;
    auto stuff = [&] {
        std::vector<std::unique_ptr<CAXSocket>> guesses;
        ++block;
        for (int k = 0; k < 150; ++k) {
            guesses.push_back(Connected(TrackerClient::kDesktop, 0, Spread(block, k).c_str()));
            if (guesses.back() == nullptr) return -1;
        }
        for (size_t k = 0; k < guesses.size(); ++k) {
            CAXRequestLogon logon;
            logon.m_databaseId = servers_->ProjectId();
            const std::string login = k % 10 < team.size() ? team[k % 10] : "stuffed" + std::to_string(k);
            logon.m_userName.Assign(login.c_str());
            logon.m_password.Assign("Summer2026!");
            if (!Send(*guesses[k], logon)) return -1;
        }
        auto allowed = [] { return AtOnce(CLogonBrake::PartyPolicy()); };
        const int passed = Passing(guesses, 106, allowed);
        std::printf("%d of %zu stuffed log-ons from new addresses passed the brake (the policy allows %d)\n", passed,
                    guesses.size(), allowed());
        EXPECT_LE(passed, allowed());
        return passed;
    };
    auto teamGetsIn = [&] {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(TeamAtOnce(team), static_cast<int>(team.size()));
        std::printf("the team of %zu logged on in %.2f s meanwhile\n", team.size(),
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    ASSERT_GE(stuff(), 0);
    teamGetsIn();
    // The product server restarts amid the attack: who has logged on from
    // where is known still.
    std::string why;
    ASSERT_EQ(servers_->StopServerWithin(60), 0);
    ASSERT_TRUE(servers_->RestartServer(&why)) << why;
    ASSERT_GE(stuff(), 0);
    teamGetsIn();
}

// A web user's session id probed: from another address its live id is
// answered as a free id is; ids probed from ever new addresses, and from the
// gateway's own address for another client, are braked until refused as
// busy; and all the while the user's own client (the gateway's address and
// its client text) takes the session up at once.
TEST_F(ManyAddressesTest, ProbedSessionIdsAreAnsweredAlikeAndBrakedWhileTheirOwnClientGetsIn) {
    StartServers(TwoServersSetup{});
    auto in = WebLogOn("127.0.0.1", servers_->Login(), servers_->Password(), "browser-1");
    ASSERT_TRUE(in && in->GetStatus() == 0);
    const int32_t id = in->GetSessionId();
    auto live = GatewayAttach("127.8.0.1", id, "browser-1");
    auto free = GatewayAttach("127.8.0.1", id ^ 0x00000100, "browser-1");
    ASSERT_TRUE(live && free);
    EXPECT_EQ(live->GetStatus(), free->GetStatus());
    EXPECT_STREQ(live->GetText().GetCString(), free->GetText().GetCString());
    // From ever new addresses, and from the gateway's own for another
    // client: each queue of probes ends in a refusal.
    // Each queue is held by the brake that counts its sources: all attaches
    // together for new addresses, the gateway's address for the other.
    struct Probes {
        const char* name;
        std::function<std::string(int)> from;
        int allowed;
    };
    for (const Probes& p :
         {Probes{"from new addresses", [](int k) { return Spread(80, k); }, AtOnce(CAttachBrake::TotalPolicy())},
          Probes{"through the gateway", [](int) { return std::string("127.0.0.1"); },
                 AtOnce(CAttachBrake::SourcePolicy())}}) {
        SCOPED_TRACE(p.name);
        // Each queue meets brakes that have forgotten the one before.
        brakeTime_.Advance(CAttachBrake::TotalPolicy().forgetAfter + CFailureBrake::kInFlightFor);
        std::vector<std::unique_ptr<CAXSocket>> probes;
        int32_t probe = id & 0x7FFF0000;
        for (int k = 0; k < 400; ++k) {
            probes.push_back(Dial(0, p.from(k).c_str()));
            probes.back()->SetMessageFactory(&DirectoryMessageFactory());
            CAXRequestConnect connect;
            connect.SetClientKind(both_servers::kWebGateway);
            if (++probe == id) ++probe;
            connect.SetSessionId(probe);
            connect.SetText("prober");
            ASSERT_TRUE(Send(*probes.back(), connect));
        }
        auto allowed = [&] { return p.allowed; };
        const int passed = Passing(probes, 16, allowed);
        std::printf("%s: %d of %zu probed ids passed the brake (the policy allows %d)\n", p.name, passed,
                    probes.size(), allowed());
        EXPECT_GE(passed, 0);
        EXPECT_LE(passed, allowed());
        // The user's own client takes the session up at once.
        auto own = GatewayAttach("127.0.0.1", id, "browser-1");
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->GetStatus(), 0) << own->GetText().GetCString();
    }
}

// With WebReloginIPCheck set, a web user who logged on from a gateway with
// an empty client text and came back once through Connect logs on again
// from there: the address is the same, however it was written.
TEST_F(ManyAddressesTest, AWebUserLogsOnAgainFromHisOwnAddressWithTheReloginCheckOn) {
    TwoServersSetup setup;
    setup.serverRegistryLines = "string\tWebReloginIPCheck\t1\n";
    StartServers(setup);
    auto first = WebLogOn("127.0.0.1", servers_->Login(), servers_->Password(), "");
    ASSERT_TRUE(first && first->GetStatus() == 0);
    auto back = GatewayAttach("127.0.0.1", first->GetSessionId(), "");
    ASSERT_TRUE(back && back->GetStatus() == 0);
    back.reset();
    auto again = WebLogOn("127.0.0.1", servers_->Login(), servers_->Password(), "");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetStatus(), 0) << again->GetText().GetCString();
    // From another gateway the check still holds the name.
    auto elsewhere = WebLogOn("127.0.0.2", servers_->Login(), servers_->Password(), "");
    ASSERT_NE(elsewhere, nullptr);
    EXPECT_EQ(elsewhere->GetStatus(), 8);
}

}  // namespace

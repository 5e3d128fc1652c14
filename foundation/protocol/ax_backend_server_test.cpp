/*
 * Runs a backend connection through connecting, key agreement, log-on, file transfer, waiting,
 * loss and reconnection, and checks the status, text and answer the caller is left with. Most
 * tests start a loopback TestServer and build a Client, whose constructor opens the socket and
 * makes the Connect exchange that later requests rely on. The session id then doubles as an order
 * to the server: a test sets one of the ax::testing constants, and the next exchange is answered
 * late, wrongly, with a failure or not at all. Results are read back from the connection, which
 * keeps its status, session id and log-on state between exchanges.
 */
#include "foundation/protocol/ax_backend_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "platform/common/clock.h"
#include "platform/common/random_bytes.h"
#include "platform/net/ax_net.h"
#include "testing/loopback_server.h"
#include "testing/silent_listener.h"
#include "testing/temp_folder.h"

namespace net = ax::platform::net;
using ax::testing::TestServer;
using ax::testing::TestServerOptions;

namespace {

// Reading the text also changes the connection: after a log-off by the server, HasLoggedOffNotice
// turns true once the text has been fetched. Where that flag is checked, the place of this call
// matters.
std::string StatusText(CAXBackendServer& backend) {
    CAXString text;
    backend.GetStatusText(text);
    return text.GetCString();
}

// A client connected to a test server, its Connect exchange done.
struct Client {
    CAXBackendServer backend;
    // Also filled when the server refuses the client, so a test can read the refusal's own status.
    // It stays null when no connection was made.
    std::unique_ptr<CAXRequestResponse> connectAnswer;
    // True only after both the TCP connection and the Connect exchange succeeded, so tests check
    // it before they touch connectAnswer or the socket.
    bool connected = false;

    // A constructor cannot use the ASSERT macros, because they return from the function on
    // failure. Failures are therefore left in the connected flag for the test to assert on.
    Client(int port, uint16_t kind = 1) {
        EXPECT_TRUE(backend.CreateSocket(true));
        if (!backend.Connect("127.0.0.1", port)) return;
        CAXRequestConnect connect;
        connect.SetClientKind(kind);
        connect.SetSequence(NextMessageSequence());
        // The ten-second limit turns a server that does not answer into a failed test instead of
        // one that hangs.
        connected = backend.TransactWithTimeout(&connect, connectAnswer, 10);
    }

    // The session id is stored on the connection before the request goes out, and it stays there
    // for later requests until something sets or resets it. With seconds at 0 the exchange goes
    // through Transact, otherwise through TransactWithTimeout, and the two report a failed answer
    // differently. The answer itself is dropped; callers judge by the return value and the
    // connection's status.
    bool Handshake(int32_t session = -1, int seconds = 0) {
        backend.SetSessionId(session);
        CAXRequestHandshake h;
        h.SetSequence(NextMessageSequence());
        std::unique_ptr<CAXRequestResponse> answer;
        return seconds ? backend.TransactWithTimeout(&h, answer, seconds) : backend.Transact(&h, answer);
    }
};

// Copies by iterator range and not as a C string, so zero bytes inside a random payload are kept.
std::string AsText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Makes repetitive text that compresses well. Whole lines are added until there are at least n
// bytes, then the last one is cut: for n = 50, two lines of 37 bytes give 74, trimmed to 50. The
// result can therefore end in the middle of a line.
std::vector<uint8_t> TextBytes(size_t n) {
    std::vector<uint8_t> bytes;
    char line[80];
    for (int k = 0; bytes.size() < n; ++k) {
        const int len =
            std::snprintf(line, sizeof line, "defect %d: the build breaks on line %d\n", k, k % 97);
        // snprintf returns the length without the terminator, so no zero byte gets in between the
        // lines. The longest line an int counter can produce is under 50 characters and fits the
        // buffer, so len is also the number of characters written.
        bytes.insert(bytes.end(), line, line + len);
    }
    bytes.resize(n);
    return bytes;
}

// Random data hardly compresses, which suits the cases that must travel plain. A failing generator
// marks the test as failed but does not stop it.
std::vector<uint8_t> RandomBytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    EXPECT_EQ(ax::platform::RandomBytes(bytes.data(), n), 0);
    return bytes;
}

}  // namespace

// --------------------------------------------------------------- Connect

TEST(ClientConnection, ConnectCarriesEachClientKindsProtocolNumber) {
    TestServer server;
    ASSERT_TRUE(server.Start());
    struct {
        uint16_t kind;
        unsigned protocol;
    } served[] = {{1, 25463}, {4, 25456}, {12, 25457}, {22, 25461}, {23, 25472}};
    for (const auto& c : served) {
        // A new connection for each kind, because the kind is announced in the Connect exchange
        // that the constructor makes.
        Client client(server.Port(), c.kind);
        ASSERT_TRUE(client.connected) << StatusText(client.backend);
        auto* answer = dynamic_cast<CAXRequestConnectResp*>(client.connectAnswer.get());
        ASSERT_NE(answer, nullptr);
        char expected[64];
        // The server's welcome repeats the kind and protocol number it was sent, so this text
        // shows what really travelled. Client sets only the kind: for kind 4 the expected text is
        // "Welcome kind 4 protocol 25456".
        std::snprintf(expected, sizeof expected, "Welcome kind %u protocol %u", c.kind, c.protocol);
        EXPECT_STREQ(answer->GetWelcomeText().GetCString(), expected);
        ASSERT_EQ(answer->GetDatabaseList()->GetCount(), 1);
        EXPECT_TRUE(client.backend.GetSocket()->IsEnciphering());
    }
    // A kind the server does not serve is refused with the server's text.
    Client refused(server.Port(), 2);
    EXPECT_FALSE(refused.connected);
    // Two statuses are in play. The connection reports the general kAXStatusRequestFailed, while
    // the server's own code, 16, is found only in the answer, which is delivered although the
    // exchange returned false.
    EXPECT_EQ(refused.backend.GetStatus(), kAXStatusRequestFailed);
    ASSERT_NE(refused.connectAnswer, nullptr);
    EXPECT_EQ(refused.connectAnswer->GetStatus(), 16);
    EXPECT_EQ(StatusText(refused.backend),
              "The request to the server returned a failure.  This client is not supported by the server.");
}

// Goes through three set-ups: a session key sent by the server (64 key bytes), the agreed key
// alone (4 bytes), and no cipher (0 bytes). The welcome text must be readable in each, which
// proves that both ends chose the same mode.
TEST(ClientConnection, KeyAgreementWithCipherOnAndOff) {
    struct Case {
        bool encipher, sessionKey;
        uint32_t keyBytes;  // the client's key length afterwards
    };
    for (const Case c : {Case{true, true, 64}, Case{true, false, 4}, Case{false, false, 0}}) {
        SCOPED_TRACE(c.encipher ? (c.sessionKey ? "session key" : "agreed key") : "plain");
        TestServerOptions options;
        options.encipher = c.encipher;
        options.sendSessionKey = c.sessionKey;
        TestServer server(options);
        ASSERT_TRUE(server.Start());
        Client client(server.Port());
        ASSERT_TRUE(client.connected) << StatusText(client.backend);
        auto* answer = static_cast<CAXRequestConnectResp*>(client.connectAnswer.get());
        CAXSocket* socket = client.backend.GetSocket();
        EXPECT_EQ(socket->IsEnciphering(), c.encipher);
        // A key value of zero in the Connect answer goes with a plain connection, a nonzero one
        // with an enciphered connection.
        EXPECT_EQ(answer->GetKeyValue() != 0, c.encipher);
        EXPECT_EQ(socket->GetCrypt().GetKeyBytes().GetSize(), c.keyBytes);
        EXPECT_STREQ(answer->GetWelcomeText().GetCString(), "Welcome kind 1 protocol 25463");

        // Later exchanges work both ways under the same cipher state.
        EXPECT_TRUE(client.Handshake()) << StatusText(client.backend);
        // Sets the log-on state by hand, with no log-on exchange. A request held back by the
        // log-on gate would return true with a null response, and the cast below would then give
        // null.
        client.backend.SetLoggedOn(true);
        CAXRequestTesting testing;
        testing.SetSequence(NextMessageSequence());
        std::unique_ptr<CAXRequestResponse> response;
        ASSERT_TRUE(client.backend.Transact(&testing, response)) << StatusText(client.backend);
        auto* tested = dynamic_cast<CAXRequestTestingResp*>(response.get());
        ASSERT_NE(tested, nullptr);
        EXPECT_EQ(tested->GetValue(), 42);
        EXPECT_STREQ(tested->GetTestText().GetCString(), "testing");
        ASSERT_NE(tested->GetDropdownData(), nullptr);
        EXPECT_EQ(tested->GetDropdownData()->GetCount(), 1);
    }
}

TEST(ClientConnection, DisconnectClosesAndAllowsANewConnection) {
    TestServer server;
    ASSERT_TRUE(server.Start());
    Client client(server.Port());
    ASSERT_TRUE(client.connected);
    EXPECT_STREQ(client.backend.GetServerAddress().GetCString(), "127.0.0.1");
    EXPECT_EQ(client.backend.GetPort(), server.Port());
    CAXString peer;
    ASSERT_TRUE(client.backend.GetSocket()->GetPeerAddress(peer));
    EXPECT_STREQ(peer.GetCString(), "127.0.0.1");
    CAXString local;
    ASSERT_TRUE(client.backend.GetSocket()->GetLocalAddress(local));
    EXPECT_STREQ(local.GetCString(), "127.0.0.1");

    // The same address with another port keeps the connection.
    EXPECT_TRUE(client.backend.Connect("127.0.0.1", server.Port() + 1));
    // Connect returned true without trying the other port. A caller that really wants to change
    // ports has to call Disconnect first.
    EXPECT_EQ(client.backend.GetPort(), server.Port());
    EXPECT_TRUE(client.Handshake());

    client.backend.Disconnect();
    EXPECT_FALSE(client.backend.IsConnected());
    EXPECT_TRUE(client.backend.GetServerAddress().IsEmpty());
    EXPECT_EQ(client.backend.GetPort(), -1);
    // The socket object outlives Disconnect and can still be asked; only its connection and cipher
    // state are gone. That is why the Connect below needs no new CreateSocket.
    EXPECT_FALSE(client.backend.GetSocket()->IsEnciphering());

    // The server took the Disconnect and serves the next connection; the same
    // connection object agrees a new key.
    ASSERT_TRUE(client.backend.Connect("127.0.0.1", server.Port()));
    // Connect opens only the transport. The Client constructor made the Connect exchange for the
    // first connection, so here it has to be repeated by hand before a key is agreed.
    CAXRequestConnect connect;
    connect.SetClientKind(1);
    connect.SetSequence(NextMessageSequence());
    std::unique_ptr<CAXRequestResponse> answer;
    ASSERT_TRUE(client.backend.TransactWithTimeout(&connect, answer, 10)) << StatusText(client.backend);
    EXPECT_TRUE(client.backend.GetSocket()->IsEnciphering());
    EXPECT_TRUE(client.Handshake()) << StatusText(client.backend);
}

TEST(ClientConnection, ADisconnectLogsOff) {
    TestServer server;
    ASSERT_TRUE(server.Start());
    Client client(server.Port());
    ASSERT_TRUE(client.connected);
    CAXBackendServer& backend = client.backend;
    // Both values are set locally, without asking the server, so that there is a state to lose.
    // The id must differ from -1, the value expected after the reset.
    backend.SetSessionId(55);
    backend.SetLoggedOn(true);
    ASSERT_TRUE(backend.IsLoggedOn());

    backend.Disconnect();
    ASSERT_TRUE(backend.Connect("127.0.0.1", server.Port()));
    EXPECT_FALSE(backend.IsLoggedOn()) << "the old log-on does not carry over to a new connection";
    EXPECT_EQ(backend.GetSessionId(), -1) << "nor does the old session id";
    // The gate is shut again: a session request goes nowhere.
    CAXRequestHandshake gated;
    // Changing the type makes a Handshake object count as a session request. An ordinary Handshake
    // passes the gate without a log-on, as other tests show.
    gated.SetType(62);
    gated.SetSequence(NextMessageSequence());
    std::unique_ptr<CAXRequestResponse> response;
    // Transact returns true even though nothing was sent. A caller has to test the response for
    // null and must not take the return value as proof of an answer.
    EXPECT_TRUE(backend.Transact(&gated, response));
    EXPECT_EQ(response, nullptr);
}

TEST(ClientConnection, AProgramsOwnLogOnTravelsThroughItsConnection) {
    TestServerOptions options;
    // Client and server are given the same factory, since each end has to deal with the directory
    // log-on messages. The client gets its own after the Connect exchange, which works without it.
    options.factory = &ax::testing::DirectoryAwareFactory();
    TestServer server(options);
    ASSERT_TRUE(server.Start());
    Client client(server.Port());
    ASSERT_TRUE(client.connected);
    client.backend.SetMessageFactory(&ax::testing::DirectoryAwareFactory());

    ax::testing::DirectoryLogon logon;
    logon.name.Assign("product server");
    logon.SetSequence(NextMessageSequence());
    std::unique_ptr<CAXRequestResponse> response;
    ASSERT_TRUE(client.backend.Transact(&logon, response)) << StatusText(client.backend);
    auto* answer = dynamic_cast<ax::testing::DirectoryLogonResp*>(response.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->serverId, 2050);
    EXPECT_STREQ(answer->GetText().GetCString(), "product server");
    // The test never calls SetLoggedOn, so this state can only have come from the answer, which
    // carries server id 2050.
    EXPECT_TRUE(client.backend.IsLoggedOn()) << "2050 is a log-on";
}

// ---------------------------------------------------------- file payloads

TEST(ClientConnection, FilePayloadsTravelBothWays) {
    TestServer server;
    ASSERT_TRUE(server.Start());
    Client client(server.Port());
    ASSERT_TRUE(client.connected);
    client.backend.SetLoggedOn(true);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool compress;
        // The notices behind the first one (the local path); checked when given.
        std::vector<std::string> laterNotices;
    };
    // The notice figures are whole kilobytes, rounded down: 40000 bytes make one chunk of 32768
    // (32 KB) and a rest of 7232, and 40000 / 1024 gives 39. Hence "32 of 39" and then "39 of 39".
    // Sending writes "KB" and receiving writes "kb", so the list also shows the direction. Cases
    // with an empty list have only their first notice checked.
    const std::vector<Case> cases = {
        // One chunk each way: no chunk notices, only the echoed file's name.
        {"1000 bytes plain", RandomBytes(1000), false, {"report.txt"}},
        // One notice per 32768-byte chunk sent, then the echoed file's name
        // and its chunks received.
        {"40 KB plain",
         RandomBytes(40000),
         false,
         {"32 of 39 KB", "39 of 39 KB", "report.txt", "32 of 39 kb", "39 of 39 kb"}},
        {"40 KB compressed", TextBytes(40000), true, {}},
        {"10 MB plain", RandomBytes(10u * 1024 * 1024), false, {}},
        {"10 MB compressed", TextBytes(10u * 1024 * 1024), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ax::testing::TempFolder folder;
        const std::string path = folder.Put("report.txt", AsText(c.bytes));
        ax::testing::TestFileRequest request;
        request.SetSequence(NextMessageSequence());
        request.SetFileName("report.txt");
        request.SetLocalPath(path.c_str());
        // One branch allows compression and the other forbids it. IsCompressed is checked below on
        // the request and on the echoed answer, so the choice has to hold in both directions.
        if (c.compress)
            request.AddFlags(CAXRequest::kFlagCompressAllowed);
        else
            request.SetDoNotCompress(true);
        std::vector<std::string> notices;
        // Null ticks come while the answer is awaited in silence (as long
        // as the server packs the file); only the notices count here.
        auto progress = [&](CAXRequest* m) {
            if (m) notices.push_back(m->GetMessageTextPtr()->GetCString());
        };
        std::unique_ptr<CAXRequestResponse> response;
        ASSERT_TRUE(client.backend.Transact(&request, response, progress)) << StatusText(client.backend);
        auto* echoed = dynamic_cast<ax::testing::TestFileResponse*>(response.get());
        ASSERT_NE(echoed, nullptr);
        EXPECT_EQ(request.IsCompressed(), c.compress);
        EXPECT_EQ(echoed->IsCompressed(), c.compress);

        // The server received the whole payload with a matching CRC ...
        char expected[64];
        // The server's text is the byte count and the CRC in eight hex digits, padded with zeros.
        // It is compared with values worked out from the original bytes, so it proves the upload
        // independently of the download.
        std::snprintf(expected, sizeof expected, "%zu %08x", c.bytes.size(),
                      Crc32State().Update(c.bytes.data(), c.bytes.size()));
        EXPECT_STREQ(echoed->GetText().GetCString(), expected);
        // ... and sent it back the same way.
        EXPECT_EQ(echoed->GetAnnouncedSize(), c.bytes.size());
        // Checks the way back against the original bytes as well, so an error in that direction
        // cannot hide behind a correct upload.
        EXPECT_EQ(echoed->GetReceivedChecksum(), Crc32State().Update(c.bytes.data(), c.bytes.size()));
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing payloads of up to 10 MB,
        // which EXPECT_EQ would do.
        EXPECT_TRUE(ax::testing::Slurp(echoed->GetLocalPath().GetCString()) == AsText(c.bytes));
        // The test removes the received file itself, and only after the comparison above has read
        // it.
        CAXFile(echoed->GetLocalPath().GetCString()).Delete();

        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.front(), path);
        if (!c.laterNotices.empty()) {
            // The local path comes first, then the listed notices, and order and number must match
            // exactly. For "40 KB plain" that makes six entries.
            std::vector<std::string> want = {path};
            want.insert(want.end(), c.laterNotices.begin(), c.laterNotices.end());
            EXPECT_EQ(notices, want);
        }
    }
}

// ------------------------------------------------------ status words, texts

TEST(ClientConnection, StatusTexts) {
    // The rows show three ways of combining. Status 5 puts the detail behind its own text,
    // separated by two spaces. Status 23 shows the detail alone if there is one, and its own text
    // otherwise. A status without a known text, such as 9999, falls back to the general message.
    struct {
        uint32_t status;
        const char* detail;
        const char* text;
    } cases[] = {
        {5, "Summary is required",
         "You have insufficient security access to perform this action.  Summary is required"},
        {23, "Summary is required", "Summary is required"},
        {23, "", "Invalid data could not be saved."},
        {107, "x", "x"},
        {86, "only this", "only this"},
        {3, "", "The username or password you entered is not valid. Enter a valid username and password."},
        {kAXStatusNoSocketLayer, "", "Socket DLL's could not be initialized."},
        {kAXStatusCannotCreateSocket, "", "Could not create a socket."},
        {kAXStatusWrongAnswer, "", "An unknown error has occurred."},
        {9999, "", "An unknown error has occurred."},
    };
    // The status word's text and the detail text combine as the user sees them.
    struct Probe : CAXBackendServer {
        // Deriving from the connection gives access to its status and detail members, so the texts
        // can be tested with neither socket nor server.
        void Set(uint32_t status, const char* detail) {
            m_status = status;
            m_detailText.Assign(detail);
        }
    };
    for (const auto& c : cases) {
        Probe probe;
        probe.Set(c.status, c.detail);
        EXPECT_EQ(StatusText(probe), c.text) << c.status;
    }
}

TEST(ClientConnection, FailuresOfTheConnectionItself) {
    // CreateSocket is left out on purpose here: Connect must report the missing socket, and
    // KeepAlive must fail because there is no connection.
    CAXBackendServer noSocket;
    EXPECT_FALSE(noSocket.Connect("127.0.0.1", 1));
    EXPECT_EQ(StatusText(noSocket), "Socket does not exist.");
    EXPECT_FALSE(noSocket.KeepAlive());
    EXPECT_EQ(StatusText(noSocket), "Not currently connected to host.");

    // Refused: nothing listens on a port that was just freed.
    int fd = net::OpenSocket(net::StreamType());
    // Port 0 lets the system pick a free port, and LocalAddress then writes the chosen number into
    // a.port. The socket is bound but never listens, and closing it frees the port for the refused
    // attempt.
    net::Address a{net::LoopbackAddress(), 0};
    ASSERT_EQ(net::Bind(fd, a), 0);
    ASSERT_TRUE(net::LocalAddress(fd, &a));
    net::CloseSocket(fd);
    CAXBackendServer refused;
    ASSERT_TRUE(refused.CreateSocket(true));
    EXPECT_FALSE(refused.Connect("127.0.0.1", a.port));
    EXPECT_EQ(refused.GetStatus(), kAXStatusCannotConnect);
    EXPECT_EQ(StatusText(refused), "Could not connect to host.  The attempt to connect was rejected.");
    EXPECT_FALSE(refused.IsConnected());

    CAXBackendServer badHost;
    ASSERT_TRUE(badHost.CreateSocket(true));
    // The .invalid domain is reserved and never resolves in DNS, so the attempt fails at the name
    // lookup and not at the connection.
    EXPECT_FALSE(badHost.Connect("no-such-host.invalid", 80));
    EXPECT_EQ(StatusText(badHost), "Could not connect to host.  Invalid host address.");

    CAXBackendServer nothing;
    ASSERT_TRUE(nothing.CreateSocket(false));
    std::unique_ptr<CAXRequestResponse> response;
    // This connection was never opened, yet the text names the null request. The check for null
    // therefore comes before the check for a connection.
    EXPECT_FALSE(nothing.Transact(nullptr, response));
    EXPECT_EQ(StatusText(nothing), "A null request was sent.");
}

TEST(ClientConnection, FailuresOfAnExchange) {
    TestServer server;
    ASSERT_TRUE(server.Start());

    struct Case {
        const char* name;
        int32_t session;
        int seconds;  // 0: Transact, otherwise TransactWithTimeout
        uint32_t status;
        const char* text;
    };
    // The session column orders the server's behaviour, and kFailWithStatusBase + n asks for a
    // failed answer with status n. Through Transact that number becomes the connection's status,
    // as with 5. Through TransactWithTimeout the status is always the general
    // kAXStatusRequestFailed, so the 12 does not show, and the server's text is added as detail.
    const Case cases[] = {
        {"server error with its text", ax::testing::kFailWithStatusBase + 5, 0, 5,
         "You have insufficient security access to perform this action.  The server says no."},
        {"failed answer to a timed request", ax::testing::kFailWithStatusBase + 12, 5, kAXStatusRequestFailed,
         "The request to the server returned a failure.  The server says no."},
        {"time-out", ax::testing::kNoAnswer, 1, kAXStatusRequestFailed,
         "The request to the server returned a failure.  Timeout"},
        {"lost connection", ax::testing::kDropConnection, 0, kAXStatusConnectionLost,
         "The connection to the server was lost.  Socket closed"},
        {"answer to another request", ax::testing::kWrongSequence, 5, kAXStatusWrongAnswer,
         "An unknown error has occurred."},
        {"a request instead of an answer", ax::testing::kAnswerWithRequest, 0, kAXStatusNotAResponse,
         "An unknown error has occurred."},
        {"garbage before the answer", ax::testing::kGarbageFirst, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own connection, because some of them leave it lost or out of step.
        // The server is shared and has to survive them all.
        Client client(server.Port());
        ASSERT_TRUE(client.connected);
        // A status of 0 stands for success. In the last case the client has to skip the garbage,
        // find the real answer behind it and return true.
        EXPECT_EQ(client.Handshake(c.session, c.seconds), c.status == 0);
        EXPECT_EQ(client.backend.GetStatus(), c.status);
        // The successful case has a null text, which must not be compared with a std::string.
        if (c.status != 0) {
            EXPECT_EQ(StatusText(client.backend), c.text);
        }
        // The socket's error flag was cleared once its text was taken.
        EXPECT_FALSE(client.backend.GetSocket()->HasError());
    }

}

TEST(ClientConnection, ALostConnectionIsClosedUntilItIsOpenedAgainToTheSameServer) {
    TestServer server;
    ASSERT_TRUE(server.Start());
    Client client(server.Port());
    ASSERT_TRUE(client.connected);
    CAXBackendServer& backend = client.backend;
    backend.SetLoggedOn(true);
    EXPECT_FALSE(client.Handshake(ax::testing::kDropConnection));
    EXPECT_TRUE(backend.IsConnectionLost());
    EXPECT_FALSE(backend.IsConnected()) << "the dead socket is closed";
    EXPECT_FALSE(backend.IsLoggedOn());
    // Every later request fails at once with the same status, nothing is sent.
    CAXRequestHandshake later;
    later.SetSequence(NextMessageSequence());
    EXPECT_FALSE(backend.SendRequest(&later));
    EXPECT_EQ(backend.GetStatus(), kAXStatusConnectionLost);
    // The detail "Socket closed" belongs to the exchange that lost the connection. A later request
    // that is turned away reports the bare status text.
    EXPECT_EQ(StatusText(backend), "The connection to the server was lost.");

    // Opened again to the server it had, not logged on, the old session forgotten.
    ASSERT_TRUE(backend.Reconnect()) << StatusText(backend);
    EXPECT_FALSE(backend.IsConnectionLost());
    EXPECT_EQ(backend.GetPort(), server.Port());
    EXPECT_EQ(backend.GetSessionId(), -1);
    EXPECT_FALSE(backend.IsLoggedOn());
    CAXRequestConnect connect;
    connect.SetClientKind(1);
    connect.SetSequence(NextMessageSequence());
    std::unique_ptr<CAXRequestResponse> answer;
    // Reconnect restores only the transport, so the client announces itself again with a Connect
    // exchange before it goes on.
    ASSERT_TRUE(backend.TransactWithTimeout(&connect, answer, 10)) << StatusText(backend);
    EXPECT_TRUE(client.Handshake()) << StatusText(backend);
    EXPECT_TRUE(backend.Reconnect()) << "a connection that is up stays as it is";

    // A server that is gone leaves the connection lost; Disconnect forgets it.
    EXPECT_FALSE(client.Handshake(ax::testing::kDropConnection));
    // The server is stopped only after it has dropped the connection, so the failure comes from
    // the new attempt and not from the exchange before it.
    server.Stop();
    EXPECT_FALSE(backend.Reconnect());
    EXPECT_EQ(backend.GetStatus(), kAXStatusCannotConnect);
    EXPECT_TRUE(backend.IsConnectionLost());
    backend.Disconnect();
    EXPECT_FALSE(backend.IsConnectionLost());
    EXPECT_FALSE(backend.Reconnect());
    // The status is now "not connected" instead of "cannot connect": with the address forgotten
    // there is nothing to try.
    EXPECT_EQ(backend.GetStatus(), kAXStatusNotConnected);
}

TEST(ClientConnection, LogOnStateFollowsTheAnswers) {
    TestServer server;
    ASSERT_TRUE(server.Start());
    Client client(server.Port());
    ASSERT_TRUE(client.connected);
    CAXBackendServer& backend = client.backend;

    // Before log-on a type-62 request is not sent and delivers no response.
    EXPECT_FALSE(backend.IsLoggedOn());
    CAXRequestHandshake gated;
    gated.SetType(62);
    gated.SetSequence(NextMessageSequence());
    std::unique_ptr<CAXRequestResponse> response;
    EXPECT_TRUE(backend.Transact(&gated, response));
    EXPECT_EQ(response, nullptr);
    // Had it gone out, its answer would now stand before the Handshake's.
    EXPECT_TRUE(client.Handshake(-1, 5)) << StatusText(backend);

    backend.SetLoggedOn(true);
    EXPECT_TRUE(backend.IsLoggedOn());
    // The server's failure status alone logs the client off; the test does not call
    // SetLoggedOn(false).
    EXPECT_FALSE(client.Handshake(ax::testing::kFailWithStatusBase + kAXStatusNotLoggedOn));
    EXPECT_FALSE(backend.IsLoggedOn());
    // This check must stand before the text is read, because StatusText below is what sets the
    // flag.
    EXPECT_FALSE(backend.HasLoggedOffNotice());
    EXPECT_EQ(StatusText(backend), "You are not logged into the database.  The server says no.");
    EXPECT_TRUE(backend.HasLoggedOffNotice());

    // After a log-off by the server a gated call reports status 17 again.
    EXPECT_FALSE(backend.Transact(&gated, response));
    EXPECT_EQ(backend.GetStatus(), kAXStatusNotLoggedOn);

    EXPECT_FALSE(client.Handshake(ax::testing::kFailWithStatusBase + kAXStatusPasswordExpired));
    // An expired password fails the exchange but still counts as a log-on: the state goes from
    // false, left by the log-off above, to true.
    EXPECT_TRUE(backend.IsLoggedOn());
}

TEST(ClientConnection, StatusNoticesReachTheProgressCallback) {
    TestServer server;
    ASSERT_TRUE(server.Start());
    Client client(server.Port());
    ASSERT_TRUE(client.connected);
    client.backend.SetSessionId(ax::testing::kNoticesFirst);
    CAXRequestHandshake h;
    h.SetSequence(NextMessageSequence());
    std::vector<std::string> notices;
    std::unique_ptr<CAXRequestResponse> response;
    ASSERT_TRUE(client.backend.Transact(&h, response, [&](CAXRequest* m) {
        if (m) notices.push_back(m->GetMessageTextPtr()->GetCString());
    }));
    // Notices arrive ahead of the answer on the same connection. Transact has to hand them to the
    // callback and keep reading until the message that answers h comes.
    EXPECT_TRUE(response->IsResponseTo(h));
    const std::vector<std::string> want = {"first notice", "second notice"};
    EXPECT_EQ(notices, want);
}

TEST(ClientConnection, AClientWaitingInSilenceTicksAndItsStopReachesTheServerPastItsNotices) {
    TestServer server;
    ASSERT_TRUE(server.Start());
    Client client(server.Port());
    ASSERT_TRUE(client.connected);
    EXPECT_FALSE(client.backend.AskToStop()) << "outside an exchange there is nothing to stop";
    // Makes the server send "working", fall silent until the stop arrives, then send "still
    // working" and finally the answer "stopped".
    client.backend.SetSessionId(ax::testing::kStopAwaited);
    CAXRequestHandshake h;
    h.SetSequence(NextMessageSequence());
    std::vector<std::string> notices;
    int ticks = 0;
    bool asked = false;
    std::unique_ptr<CAXRequestResponse> response;
    // The server is silent until the stop comes: only a tick of the wait can send it.
    ASSERT_TRUE(client.backend.Transact(&h, response, [&](CAXRequest* m) {
        if (m != nullptr) {
            notices.push_back(m->GetMessageTextPtr()->GetCString());
        } else if (!notices.empty() && !asked) {
            // Asks on the first null tick after a notice, when the server is known to be waiting.
            // Once AskToStop has succeeded, later ticks are ignored. If it failed, the next tick
            // would try again and the count would no longer be 1.
            ++ticks;
            asked = client.backend.AskToStop();
        }
    }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(ticks, 1);
    ASSERT_TRUE(response->IsResponseTo(h));
    // The server's notice sent after the stop came left it to be read.
    EXPECT_EQ(response->GetText().GetCString(), std::string("stopped"));
    EXPECT_EQ(notices, (std::vector<std::string>{"working", "still working"}));
    EXPECT_TRUE(client.Handshake(-1, 10)) << "the connection goes on in step";
}

// A server that never answers: the connection's wait hook ticks for every
// caller (one that passed no progress callback too), another request from
// inside the wait is refused without touching the stream, and the hook can
// give the exchange up, which says so and leaves the connection lost and
// ready to be opened again.
TEST(ClientConnection, AWaitForASilentServerTicksItsHookAndCanBeGivenUp) {
    TestServer server;
    ASSERT_TRUE(server.Start());
    Client client(server.Port());
    ASSERT_TRUE(client.connected);
    EXPECT_FALSE(client.backend.AbandonWait()) << "outside a wait there is nothing to give up";
    client.backend.SetSessionId(ax::testing::kNoAnswer);
    int ticks = 0;
    // Starts with the values that the checks below reject, so a hook that never reached its third
    // tick cannot pass by accident.
    bool nestedSent = true;
    uint32_t nestedStatus = 0;
    int ends = 0;
    // The hook is called with true at each tick and once with false when the wait is over. By that
    // last call IsWaiting is already false.
    client.backend.SetWaitHook([&](bool waiting) {
        if (!waiting) {
            EXPECT_FALSE(client.backend.IsWaiting());
            ++ends;
            return;
        }
        EXPECT_TRUE(client.backend.IsWaiting());
        if (++ticks == 3) {
            CAXRequestHandshake nested;
            nested.SetSequence(NextMessageSequence());
            nestedSent = client.backend.SendRequest(&nested);
            // The status is copied at once, because the end of the outer exchange replaces it with
            // its own.
            nestedStatus = client.backend.GetStatus();
            EXPECT_TRUE(client.backend.AbandonWait());
        }
    });
    CAXRequestHandshake h;
    h.SetSequence(NextMessageSequence());
    std::unique_ptr<CAXRequestResponse> response;
    EXPECT_FALSE(client.backend.Transact(&h, response));
    EXPECT_EQ(ticks, 3) << "the wait ended at the tick that gave it up";
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(nestedSent);
    EXPECT_EQ(nestedStatus, kAXStatusSendFailed);
    EXPECT_FALSE(client.backend.IsWaiting());
    EXPECT_TRUE(client.backend.IsConnectionLost());
    EXPECT_EQ(StatusText(client.backend), "You stopped waiting for the server.");
    // The hook refers to local variables of this test, and the Reconnect calls below would go on
    // counting in them, so it is taken off first.
    client.backend.SetWaitHook({});
    // The work that waited does not take the connection up again by itself.
    EXPECT_FALSE(client.backend.Reconnect());
    EXPECT_EQ(StatusText(client.backend), "You stopped waiting for the server.");
    EXPECT_TRUE(client.backend.IsConnectionLost());
    client.backend.AllowReconnect();
    ASSERT_TRUE(client.backend.Reconnect()) << StatusText(client.backend);
    // The test makes no Connect exchange this time; the Handshake goes straight out on the
    // reopened connection.
    EXPECT_TRUE(client.Handshake(-1, 10)) << "the new connection answers";
}

// A connect to an address that never answers waits as an answer does: its
// hook ticks with the connect's start and bound on the connection's clock,
// and the connect ends when that clock passes the bound (said as a time-out)
// or when the hook gives it up (said as the user's). Either way it is over,
// not connected, and the next connect starts afresh.
TEST(ClientConnection, AConnectToAnAddressThatNeverAnswersEndsAtItsBoundOrWhenGivenUp) {
    ax::testing::SilentListener silent;
    std::string why;
    ASSERT_TRUE(silent.Start(&why)) << why;
    const struct {
        bool giveUp;
        const char* text;
    } cases[] = {
        {false, "Could not connect to host.  The request timed out."},
        {true, "You stopped waiting for the server."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The connection reads this clock, which the test moves with Advance, so the whole time
        // limit can pass without a real wait. It is declared before the connection so that it is
        // destroyed after it.
        ax::platform::TestClock clock;
        CAXBackendServer backend;
        backend.SetClock(clock);
        ASSERT_TRUE(backend.CreateSocket(true));
        int ticks = 0;
        int ends = 0;
        backend.SetWaitHook([&](bool waiting) {
            if (!waiting) {
                EXPECT_FALSE(backend.IsWaiting());
                ++ends;
                return;
            }
            EXPECT_EQ(backend.GetWaitKind(), CAXBackendServer::kWaitConnecting);
            // Start and deadline both come from the test clock, so their difference can be
            // compared exactly.
            EXPECT_EQ(backend.WaitDeadline() - backend.WaitStarted(),
                      std::chrono::seconds(CAXSocket::kConnectTimeoutSeconds));
            // The first two ticks do nothing, which shows that the hook is called repeatedly while
            // the connect is pending.
            if (++ticks < 3) return;
            // The third tick: the user cancels, or the bound's time has passed.
            if (c.giveUp)
                EXPECT_TRUE(backend.AbandonWait());
            else
                clock.Advance(std::chrono::seconds(CAXSocket::kConnectTimeoutSeconds));
        });
        EXPECT_FALSE(backend.Connect("127.0.0.1", silent.Port()));
        EXPECT_EQ(StatusText(backend), c.text);
        EXPECT_EQ(ticks, 3);
        EXPECT_EQ(ends, 1);
        EXPECT_FALSE(backend.IsConnected());
        EXPECT_FALSE(backend.IsWaiting());
        // The wait is over, so there is nothing left to give up, whichever way it ended.
        EXPECT_FALSE(backend.AbandonWait());
    }
}

// The last status notice of a wait stays readable (a program names in its
// wait window what the server said it waits for).
TEST(ClientConnection, AWaitKeepsTheTextOfItsLastNotice) {
    TestServer server;
    ASSERT_TRUE(server.Start());
    Client client(server.Port());
    ASSERT_TRUE(client.connected);
    client.backend.SetSessionId(ax::testing::kNoticesFirst);
    client.backend.SetWaitHook([](bool) {});
    CAXRequestHandshake h;
    h.SetSequence(NextMessageSequence());
    std::unique_ptr<CAXRequestResponse> response;
    ASSERT_TRUE(client.backend.Transact(&h, response));
    // The server sends two notices and the second replaces the first. The text can still be read
    // after Transact has returned, and no progress callback was needed to keep it.
    EXPECT_EQ(std::string(client.backend.GetWaitNotice().GetCString()), "second notice");
    client.backend.SetWaitHook({});
}

TEST(ClientConnection, KeepAliveSendsAHandshakeOnlyAfterTenIdleSeconds) {
    ax::platform::TestClock clock;  // outlives the connection, whose disconnect still reads it
    TestServer server;
    ASSERT_TRUE(server.Start());
    Client client(server.Port());
    ASSERT_TRUE(client.connected);
    CAXSocket* socket = client.backend.GetSocket();
    socket->SetClock(clock);
    const time_t lastExchange = clock.WallSeconds();
    // The Connect exchange ran before the test clock was installed, so its activity time comes
    // from another clock. Setting it here gives the idle time a known start.
    socket->SetLastActivityTime(lastExchange);

    clock.Advance(std::chrono::seconds(5));
    EXPECT_TRUE(client.backend.KeepAlive());
    EXPECT_EQ(socket->GetLastActivityTime(), lastExchange);  // nothing sent

    // The first KeepAlive left the activity time alone, so the idle times add up: 5 + 6 = 11
    // seconds, which is past the limit of ten.
    clock.Advance(std::chrono::seconds(6));
    const uint32_t before = NextMessageSequence();
    EXPECT_TRUE(client.backend.KeepAlive()) << StatusText(client.backend);
    EXPECT_EQ(socket->GetLastActivityTime(), clock.WallSeconds());
    // If before is 7, a Handshake takes 8 and this call returns 9, which is greater than 8. With
    // nothing sent it would return 8 and the check would fail.
    EXPECT_GT(NextMessageSequence(), before + 1);  // the Handshake took a number
    // The last activity is a receive, so KeepAlive waited for the Handshake's answer and did not
    // merely send the request.
    EXPECT_EQ(socket->GetActivityKind(), CAXSocketInd::kActivityReceive);
}

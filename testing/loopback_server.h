// A loopback server for the socket and connection tests, the protocol
// benchmark and the frame fuzzer. It runs in a child process on 127.0.0.1 and
// speaks the real frame, cipher and connection messages: it answers Connect
// (with or without key agreement), Handshake, the test message, a
// file-carrying test request (whose file it sends back) and, with the
// directory-aware factory, a directory log-on. Handshakes stamped with
// particular session ids make it misbehave on purpose, so the client's
// failure paths can be driven from the test. One thread at a time per object.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/protocol/ax_connection_messages.h"
#include "foundation/protocol/ax_message_factory.h"
#include "foundation/protocol/ax_request.h"
#include "foundation/protocol/ax_socket.h"
#include "foundation/values/ax_dropdown.h"
#include "foundation/values/ax_file.h"
#include "foundation/values/ax_req_buffer.h"
#include "platform/net/ax_net.h"

namespace ax::testing {

// The file-carrying messages of the tests travel under the type id of an
// archive request, whose own classes live in a family this library does not
// link.
constexpr uint16_t kTestFileType = 53;

class TestFileRequest : public CAXRequestFileTransfer {
public:
    TestFileRequest() : CAXRequestFileTransfer(kTestFileType) {}
};

class TestFileResponse : public CAXRequestFileTransferResponse {
public:
    TestFileResponse() : CAXRequestFileTransferResponse(kTestFileType) {}
};

inline void RegisterTestMessages() {
    RegisterMessageClasses(kTestFileType, AXCreateRequest<TestFileRequest>,
                           AXCreateResponse<TestFileResponse>);
}

// A log-on of the directory protocol, outside the common index: only a
// program whose sockets know it through a factory of its own receives it.
constexpr uint16_t kDirectoryLogonType = 2050;

class DirectoryLogon : public CAXRequest {
public:
    DirectoryLogon() : CAXRequest(kDirectoryLogonType) {}
    bool Reset() override { return true; }
    bool Prepare() override { return true; }
    bool Write(CAXReqBuffer& buffer) override {
        buffer.WriteString(name);
        return true;
    }
    bool Read(CAXReqBuffer& buffer) override { return buffer.ReadString(name); }
    CAXString name;
};

class DirectoryLogonResp : public CAXRequestResponse {
public:
    DirectoryLogonResp() : CAXRequestResponse(kDirectoryLogonType) {}
    bool Write(CAXReqBuffer& buffer) override {
        CAXRequestResponse::Write(buffer);
        buffer.WriteInt(serverId);
        return true;
    }
    bool Read(CAXReqBuffer& buffer) override {
        return CAXRequestResponse::Read(buffer) && buffer.ReadInt(serverId);
    }
    int32_t serverId = 0;
};

// The factory of a program that receives the directory log-on and, as the
// server does, reads the responses 158 to 263 as the plain response.
inline const CAXMessageFactory& DirectoryAwareFactory() {
    static const CAXMessageTableFactory factory(
        {{kDirectoryLogonType, AXCreateRequest<DirectoryLogon>, AXCreateResponse<DirectoryLogonResp>}},
        {{158, 263}});
    return factory;
}

// Session ids that make the server misbehave when stamped on a Handshake.
constexpr int32_t kFailWithStatusBase = 1000;  // 1000 + s: error response with status s
constexpr int32_t kNoAnswer = 2000;            // never answers
constexpr int32_t kDropConnection = 2001;      // closes the connection
constexpr int32_t kGarbageFirst = 2002;        // garbage bytes, then the answer
constexpr int32_t kWrongSequence = 2003;       // answers with another sequence number
constexpr int32_t kAnswerWithRequest = 2004;   // sends a request instead of a response
constexpr int32_t kNoticesFirst = 2005;        // two status notices, then the answer
// A long request the client may stop: a notice, then silence until the
// client's stop notice is waiting (20 s at most), a second notice sent over
// it, then the answer "stopped" when that stop notice was still there to be
// read, else "not stopped".
constexpr int32_t kStopAwaited = 2006;

struct TestServerOptions {
    bool encipher = true;        // the server's transaction-encryption option
    bool sendSessionKey = true;  // 64 new key bytes in the inner Connect response
    std::set<uint16_t> servedKinds = {1, 4, 12, 22, 23};
    // The server's own factory (null: the common one).
    const CAXMessageFactory* factory = nullptr;
    // Answers requests of the families under test before the built-in
    // answers: the message to send back, or null to fall through to them.
    std::function<std::unique_ptr<CAXRequest>(CAXRequest& request)> answer;
};

constexpr const char* kFailureText = "The server says no.";

class TestServer {
public:
    explicit TestServer(TestServerOptions options = {}) : m_options(std::move(options)) {}
    ~TestServer() { Stop(); }

    // Listens on 127.0.0.1 (any free port) and forks the serving child.
    bool Start() {
        RegisterTestMessages();
        CAXSocket listener;
        if (!listener.CreateAndBind(0, ax::platform::net::StreamType(), "127.0.0.1") || !listener.Listen(8))
            return false;
        m_port = listener.GetLocalPort();
        std::fflush(nullptr);
        m_pid = fork();
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            Serve(listener);
            _exit(0);
        }
        return true;  // the parent's copy of the listener closes here
    }

    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

    int Port() const { return m_port; }

private:
    void Serve(CAXSocket& listener) {
        for (;;) {
            CAXSocket socket;
            if (!listener.Accept(socket)) continue;
            socket.SetBlocking(false);
            socket.SetMessageFactory(m_options.factory);
            ServeConnection(socket);
        }
    }

    void ServeConnection(CAXSocket& socket) {
        namespace net = ax::platform::net;
        for (;;) {
            if (net::WaitReadable(socket.GetHandle(), -1) <= 0) return;
            std::unique_ptr<CAXRequest> request;
            socket.ReceiveMessage(request, 30, true);
            if (!request) {
                if (socket.GetErrorKind() == CAXSocketInd::kErrClosed || !socket.IsOpen()) return;
                continue;
            }
            if (!Answer(socket, *request)) return;
        }
    }

    // False ends the connection.
    bool Answer(CAXSocket& socket, CAXRequest& request) {
        if (m_options.answer) {
            if (std::unique_ptr<CAXRequest> reply = m_options.answer(request)) {
                reply->PrepareForSend();
                socket.SendMessage(reply.get());
                return true;
            }
        }
        switch (request.GetType()) {
            case kAXTypeConnect: AnswerConnect(socket, static_cast<CAXRequestConnect&>(request)); return true;
            case kAXTypeDisconnect: return false;
            case kAXTypeHandshake: return AnswerHandshake(socket, request);
            case kAXTypeTesting: {
                CAXRequestTestingResp response;
                response.CopyHeaderFrom(request);
                response.SetValue(42);
                response.SetTestText("testing");
                auto list = std::make_unique<CAXDropdownData>();
                list->InsertAt(-1, 7, "seven");
                response.SetDropdownData(std::move(list));
                socket.SendMessage(&response);
                return true;
            }
            case kTestFileType: AnswerFile(socket, static_cast<TestFileRequest&>(request)); return true;
            case kDirectoryLogonType: {
                DirectoryLogonResp response;
                response.CopyHeaderFrom(request);
                response.serverId = 2050;
                response.SetMessageText(static_cast<DirectoryLogon&>(request).name.GetCString());
                socket.SendMessage(&response);
                return true;
            }
            default: {
                CAXRequestResponse response;
                response.CopyHeaderFrom(request);
                response.SetStatus(15);
                socket.SendMessage(&response);
                return true;
            }
        }
    }

    void AnswerConnect(CAXSocket& socket, CAXRequestConnect& request) {
        CAXRequestConnectResp response;
        response.CopyHeaderFrom(request);
        const uint16_t kind = request.GetClientKind();
        if (!m_options.servedKinds.count(kind) ||
            request.GetProtocolNumber() != GetClientProtocolVersion(kind) ||
            request.GetProtocolNumber() == 0) {
            response.SetStatus(16);
            response.SetMessageText("This client is not supported by the server.");
            socket.SendMessage(&response);
            return;
        }
        char welcome[96];
        std::snprintf(welcome, sizeof welcome, "Welcome kind %u protocol %u", static_cast<unsigned>(kind),
                      static_cast<unsigned>(request.GetProtocolNumber()));
        response.SetWelcomeText(welcome);
        response.GetDatabaseList()->InsertAt(-1, 1, "Sample Project");
        if (m_options.encipher) {
            const uint32_t local =
                request.GetKeyValue() ? socket.AgreeAndGetLocalValue(request.GetKeyValue()) : 0;
            if (local == 0) {
                response.SetStatus(10);
                response.SetMessageText("The key agreement was refused.");
                socket.SendMessage(&response);
                return;
            }
            response.SetKeyValue(local);
            if (m_options.sendSessionKey) CNVCrypt::MakeRandomKey(response.KeyBytes(), 512);
        }
        socket.SendMessage(&response);
    }

    bool AnswerHandshake(CAXSocket& socket, CAXRequest& request) {
        const int32_t session = request.GetSessionId();
        CAXRequestResponse response;
        response.CopyHeaderFrom(request);
        if (session > kFailWithStatusBase && session < kFailWithStatusBase + 256) {
            response.SetStatus(static_cast<uint8_t>(session - kFailWithStatusBase));
            response.SetMessageText(kFailureText);
        }
        switch (session) {
            case kNoAnswer: return true;
            case kDropConnection: return false;
            case kGarbageFirst: {
                static const char garbage[] = "AMnoise-AMBX-junk";
                socket.SendBytes(garbage, 18, 0);
                break;
            }
            case kWrongSequence: response.SetSequence(request.GetSequence() + 1); break;
            case kAnswerWithRequest: {
                CAXRequestHandshake other;
                other.SetSequence(request.GetSequence());
                socket.SendMessage(&other);
                return true;
            }
            case kNoticesFirst: {
                CAXRequestStatusResponse first("first notice"), second("second notice");
                socket.SendMessage(&first);
                socket.SendMessage(&second);
                break;
            }
            case kStopAwaited: {
                CAXRequestStatusResponse working("working"), still("still working");
                socket.SendNotice(&working);
                const bool came = ax::platform::net::WaitReadable(socket.GetHandle(), 20000) > 0;
                socket.SendNotice(&still);
                std::unique_ptr<CAXRequest> notice;
                const bool stop = came && socket.ReceiveNext(notice, 5) && notice &&
                                  notice->HasFlags(CAXRequest::kFlagStatusNotice);
                response.SetMessageText(stop ? "stopped" : "not stopped");
                break;
            }
            default: break;
        }
        socket.SendMessage(&response);
        return true;
    }

    void AnswerFile(CAXSocket& socket, TestFileRequest& request) {
        TestFileResponse response;
        response.CopyHeaderFrom(request);
        char text[64];
        std::snprintf(text, sizeof text, "%u %08x", request.GetAnnouncedSize(),
                      request.GetReceivedChecksum());
        response.SetMessageText(text);
        response.SetFileName(request.GetFileName().GetCString());
        response.SetLocalPath(request.GetLocalPath().GetCString());
        response.SetDoNotCompress(request.GetDoNotCompress());
        response.PrepareForSend();
        socket.SendMessage(&response);
        CAXFile(request.GetLocalPath().GetCString()).Delete();
    }

    TestServerOptions m_options;
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace ax::testing

#include "server/runtime/connection_listener.h"

#include <sys/socket.h>

#include "foundation/protocol/ax_socket.h"
#include "server/runtime/connection_thread.h"
#include "server/runtime/error_log.h"
#include "server/runtime/reactor.h"

CAXConnectionListener::CAXConnectionListener(CAXReactor& reactor, CNVThreadMgr& mgr, ThreadFactory factory)
    : reactor_(reactor), mgr_(mgr), factory_(std::move(factory)) {}

CAXConnectionListener::~CAXConnectionListener() {
    Close();
}

bool CAXConnectionListener::Listen(int port, const char* address, std::string* why, int* step) {
    Close();
    auto socket = std::make_unique<CAXSocket>();
    const char* bindAddress = (address != nullptr && *address != '\0') ? address : nullptr;
    if (!socket->CreateAndBind(port, SOCK_STREAM, bindAddress)) {
        if (why) *why = socket->GetErrorText().GetCString();
        if (step) *step = kStepCreate;
        return false;
    }
    if (!socket->Listen(kBacklog)) {
        if (why) *why = socket->GetErrorText().GetCString();
        if (step) *step = kStepListen;
        return false;
    }
    socket->SetBlocking(false);
    const int handle = socket->GetHandle();
    if (!reactor_.AddListener(handle, [this] { AcceptConnection(); })) {
        if (why) *why = "the listening socket could not be watched";
        if (step) *step = kStepListen;
        return false;
    }
    port_ = socket->GetLocalPort();
    socket_ = std::move(socket);
    return true;
}

int CAXConnectionListener::GetPort() const {
    return socket_ ? port_ : 0;
}

void CAXConnectionListener::Close() {
    if (!socket_) return;
    reactor_.RemoveListener(socket_->GetHandle());
    socket_.reset();
    port_ = 0;
}

void CAXConnectionListener::AcceptConnection() {
    if (!socket_) return;
    for (;;) {
        auto accepted = std::make_unique<CAXSocket>();
        if (!socket_->Accept(*accepted)) return;
        // The socket layer waits with poll and expects reads that never block.
        accepted->SetBlocking(false);
        try {
            std::unique_ptr<CAXThread> thread = factory_ ? factory_(std::move(accepted)) : nullptr;
            if (thread && !CAXThread::Start(std::move(thread)))
                LogMessage(kLogSevere, "Unable to start a thread for a new connection.");
        } catch (...) {
            LogUnexpectedError(kLogSevere, "CAXConnectionListener::AcceptConnection");
        }
    }
}

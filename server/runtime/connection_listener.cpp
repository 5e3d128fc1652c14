#include "server/runtime/connection_listener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "foundation/protocol/ax_socket.h"
#include "platform/net/ax_net.h"
#include "server/runtime/connection_thread.h"
#include "server/runtime/error_log.h"
#include "server/runtime/reactor.h"

namespace net = ax::platform::net;

CAXConnectionListener::CAXConnectionListener(CAXReactor& reactor, CNVThreadMgr& mgr, ThreadFactory factory)
    : reactor_(reactor), mgr_(mgr), factory_(std::move(factory)) {}

CAXConnectionListener::~CAXConnectionListener() {
    Close();
}

bool CAXConnectionListener::Listen(int port, const char* address, std::string* why, int* step) {
    std::lock_guard<std::mutex> hold(mutex_);
    CloseLocked();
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
    // Made now: when they are needed, no descriptor may be left to make them.
    reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer_ >= 0 && !reactor_.AddListener(timer_, [this] { Resume(); })) {
        ::close(timer_);
        timer_ = -1;
    }
    // Once a second the connections that stayed too long without a log-on end.
    graceTimer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec every{};
    every.it_value.tv_sec = 1;
    every.it_interval.tv_sec = 1;
    if (graceTimer_ >= 0 && (::timerfd_settime(graceTimer_, 0, &every, nullptr) != 0 ||
                             !reactor_.AddListener(graceTimer_, [this] { CloseLateLogons(); }))) {
        ::close(graceTimer_);
        graceTimer_ = -1;
        LogMessage(kLogError, "The timer that ends connections without a log-on could not be made; they end "
                              "only when idle for long.");
    }
    return true;
}

int CAXConnectionListener::GetPort() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return socket_ ? port_ : 0;
}

void CAXConnectionListener::CloseReserve() {
    if (reserve_ >= 0) ::close(reserve_);
    reserve_ = -1;
}

void CAXConnectionListener::CloseLateLogons() {
    uint64_t expirations = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (graceTimer_ < 0) return;  // closed meanwhile
        (void)!::read(graceTimer_, &expirations, sizeof expirations);
    }
    mgr_.CloseLateLogons();
}

void CAXConnectionListener::Close() {
    std::lock_guard<std::mutex> hold(mutex_);
    CloseLocked();
}

void CAXConnectionListener::CloseLocked() {
    if (graceTimer_ >= 0) {
        reactor_.RemoveListener(graceTimer_);
        ::close(graceTimer_);
        graceTimer_ = -1;
    }
    if (timer_ >= 0) {
        reactor_.RemoveListener(timer_);
        ::close(timer_);
        timer_ = -1;
    }
    CloseReserve();
    paused_ = false;
    if (!socket_) return;
    reactor_.RemoveListener(socket_->GetHandle());
    socket_.reset();
    port_ = 0;
}

bool CAXConnectionListener::RefuseWithReserve() {
    if (reserve_ < 0 || !socket_) return false;
    CloseReserve();
    const int refused = ::accept4(socket_->GetHandle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (refused >= 0) ::close(refused);
    // Logged while the reserve is free: writing the log may take a descriptor.
    NoteOutOfDescriptors();
    reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    return refused >= 0;
}

void CAXConnectionListener::NoteOutOfDescriptors() {
    if (outOfDescriptors_) return;
    outOfDescriptors_ = true;
    LogMessage(kLogError,
               "A connection could not be accepted because the server has no file descriptor left; "
               "waiting connections are refused until descriptors are free again.");
}

bool CAXConnectionListener::DescriptorsToSpare() const {
    if (!socket_) return false;
    int probes[kSpareDescriptors] = {};
    int taken = 0;
    while (taken < kSpareDescriptors) {
        const int probe = ::fcntl(socket_->GetHandle(), F_DUPFD_CLOEXEC, 0);
        if (probe < 0) break;
        probes[taken++] = probe;
    }
    const bool spare = taken == kSpareDescriptors;
    while (taken > 0) ::close(probes[--taken]);
    return spare;
}

void CAXConnectionListener::Pause() {
    if (!socket_ || paused_) return;
    if (timer_ < 0) return;  // nothing would end the pause: keep listening
    itimerspec when{};
    when.it_value.tv_nsec = static_cast<long>(kPauseMs) * 1000000L;
    if (::timerfd_settime(timer_, 0, &when, nullptr) != 0) return;
    reactor_.RemoveListener(socket_->GetHandle());
    paused_ = true;
}

void CAXConnectionListener::Resume() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (timer_ >= 0) {
        uint64_t expirations = 0;
        (void)!::read(timer_, &expirations, sizeof expirations);
    }
    if (!socket_ || !paused_) return;
    paused_ = false;
    if (reserve_ < 0) reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Waiting connections are reported again at once.
    reactor_.AddListener(socket_->GetHandle(), [this] { AcceptConnection(); });
}

void CAXConnectionListener::AcceptConnection() {
    for (;;) {
        // Taken anew for each connection: a Close from another thread waits
        // for one connection at most, and the loop ends once it closed.
        std::lock_guard<std::mutex> hold(mutex_);
        if (!socket_ || paused_) return;
        auto accepted = std::make_unique<CAXSocket>();
        if (!socket_->Accept(*accepted)) {
            const int error = net::LastError();
            if (error == net::WSAECONNABORTED) continue;
            if (error != net::WSAEMFILE && error != net::WSAENOBUFS) return;
            // Level-triggered: a waiting connection that is not taken is
            // reported again at once, so it is refused or the listener pauses.
            if (RefuseWithReserve()) continue;
            Pause();
            return;
        }
        // The connection's thread needs a descriptor of its own (its start
        // may open files): the one that leaves fewer than kSpareDescriptors
        // free is refused.
        if (!DescriptorsToSpare()) {
            accepted.reset();
            NoteOutOfDescriptors();
            continue;
        }
        outOfDescriptors_ = false;
        CAXString peer;
        const std::string address = accepted->GetPeerAddress(peer) ? peer.GetCString() : "";
        const CNVThreadMgr::Admission admission = mgr_.AdmitConnection(address);
        if (admission == CNVThreadMgr::Admission::kAtLimit) {
            if (!atLimit_) {
                atLimit_ = true;
                LogMessage(kLogWarning, "The limit of " + std::to_string(mgr_.GetConnectionLimits().maxConnections) +
                                            " connections was reached; further connections are refused "
                                            "until others end.");
            }
            continue;  // the accepted socket closes here
        }
        if (admission == CNVThreadMgr::Admission::kAtAddressLimit) {
            // Said once while the address stays at its limit.
            if (addressesAtLimit_.insert(address).second)
                LogMessage(kLogWarning,
                           "The limit of " + std::to_string(mgr_.GetConnectionLimits().maxPendingPerAddress) +
                               " connections without a log-on from [" + address +
                               "] was reached; further connections from there are refused until those log on "
                               "or end.");
            continue;
        }
        // One that took the place of another of its address leaves that
        // address at its limit.
        if (admission == CNVThreadMgr::Admission::kServe) {
            atLimit_ = false;
            addressesAtLimit_.erase(address);
        }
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

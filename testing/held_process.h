// Holds a server process still from the outside, so that a test can put
// what a client sends where the server will find it before its next step,
// instead of racing the server: a process held with SIGSTOP runs no line of
// its own while its kernel still takes what arrives on its sockets.
// HeldProcess holds it while the object lives (or until Release);
// WaitUntilTaken waits until the peer's kernel has taken (acknowledged)
// every byte a socket sent, which a held peer does without running. One
// thread at a time per object.
#pragma once

#include <linux/sockios.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>

#include <chrono>
#include <thread>

namespace ax::testing {

class HeldProcess {
public:
    explicit HeldProcess(pid_t pid) : pid_(pid) { held_ = pid_ > 0 && ::kill(pid_, SIGSTOP) == 0; }
    ~HeldProcess() { Release(); }
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;
    bool Held() const { return held_; }
    void Release() {
        if (held_) ::kill(pid_, SIGCONT);
        held_ = false;
    }

private:
    pid_t pid_;
    bool held_ = false;
};

// True once nothing the socket sent waits for the peer's acknowledgement;
// false when the socket cannot say, or after a minute (a peer that takes
// nothing: the test fails rather than hangs).
inline bool WaitUntilTaken(int socket) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
        int unacknowledged = 0;
        if (::ioctl(socket, SIOCOUTQ, &unacknowledged) != 0) return false;
        if (unacknowledged == 0) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace ax::testing

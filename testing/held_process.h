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
#include <cstdio>
#include <fstream>
#include <string>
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

// How many connections to the port on this machine's loopback have bytes
// their receiver has not read yet: a held server's kernel takes a request it
// is sent while the server runs no line, so a test can tell that a peer has
// sent it one. Read from /proc/net/tcp.
inline int ConnectionsWithUnreadBytes(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        unsigned localAddress = 0, localPort = 0, state = 0, sendQueue = 0, receiveQueue = 0;
        // State 1 is an established connection.
        if (std::sscanf(line.c_str(), " %*d: %x:%x %*x:%*x %x %x:%x", &localAddress, &localPort, &state,
                        &sendQueue, &receiveQueue) == 5 &&
            static_cast<int>(localPort) == port && state == 1 && receiveQueue > 0)
            ++count;
    }
    return count;
}

// Waits until at least n such connections are there; false after a minute.
inline bool AwaitConnectionsWithUnreadBytes(int port, int n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (ConnectionsWithUnreadBytes(port) < n) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace ax::testing

// A TCP relay on 127.0.0.1 in front of a server's port: each connection it
// accepts is counted and relayed byte for byte to the server, so that a test
// sees how many connections a client really opened; and it can cut every
// relayed connection at once, as a server that ends its idle connections
// does, or hold back what the server sends on the next connections, as a
// server busy elsewhere does. Safe for concurrent use.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ax::testing {

class CountingProxy {
public:
    explicit CountingProxy(uint16_t serverPort) : serverPort_(serverPort) {}
    CountingProxy(const CountingProxy&) = delete;
    CountingProxy& operator=(const CountingProxy&) = delete;
    // Stops accepting and closes every relayed connection.
    ~CountingProxy();

    // Listens on a free port of 127.0.0.1; false (why set) when it cannot.
    bool Start(std::string* why);
    uint16_t Port() const { return port_; }
    // Connections accepted so far.
    int Accepted();
    // Waits until n connections were accepted in all; false when the guard
    // passed first.
    bool AwaitAccepted(int n, std::chrono::milliseconds guard);
    // The next count connections accepted relay what the client sends, but
    // keep what the server sends until ReleaseReplies.
    void HoldRepliesOfNext(int count);
    // What the server sends on the connections relayed now waits until
    // ReleaseReplies, as with a server that stopped answering (what the
    // client sends still reaches it). A relay that was idle takes the hold
    // from the client's next bytes on.
    void HoldRepliesNow();
    // Relays what was held, and from now on all that comes; ends holding.
    void ReleaseReplies();
    // Waits until a client has sent bytes on a connection whose replies are
    // held, since the last HoldRepliesNow or HoldRepliesOfNext (a request
    // that waits for its answer now); false when the guard passed first.
    bool AwaitHeldRequest(std::chrono::milliseconds guard);
    // Closes both sides of every connection relayed now and returns once
    // their relays have ended.
    void CutAll();

private:
    struct Pair {
        CountingProxy* proxy = nullptr;
        int client = -1;
        int server = -1;
        std::thread relay;
        std::atomic<bool> ended{false};
        std::atomic<bool> held{false};
    };
    void AcceptLoop();
    static void Relay(Pair* pair);
    // Shuts both sides down and waits for the relays (under no lock).
    static void Finish(std::vector<std::unique_ptr<Pair>>& pairs);

    const uint16_t serverPort_;
    uint16_t port_ = 0;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread acceptor_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int accepted_ = 0;
    int holdNext_ = 0;
    int heldRequests_ = 0;
    std::vector<std::unique_ptr<Pair>> pairs_;
};

}  // namespace ax::testing

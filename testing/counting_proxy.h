// A TCP relay on 127.0.0.1 in front of a server's port: each connection it
// accepts is counted and relayed byte for byte to the server, so that a test
// sees how many connections a client really opened; and it can cut every
// relayed connection at once, as a server that ends its idle connections
// does. Safe for concurrent use.
#pragma once

#include <atomic>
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
    // Closes both sides of every connection relayed now and returns once
    // their relays have ended.
    void CutAll();

private:
    struct Pair {
        int client = -1;
        int server = -1;
        std::thread relay;
        std::atomic<bool> ended{false};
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
    int accepted_ = 0;
    std::vector<std::unique_ptr<Pair>> pairs_;
};

}  // namespace ax::testing

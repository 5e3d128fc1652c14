// LAN discovery of directory servers over UDP: the seeker broadcasts the
// query "gREQ" and collects one answer per sender address (the answer is
// the directory server's TCP port as decimal text); the answerer, run by a
// directory server, replies to each query. The seeker is used by one thread
// at a time; the answerer is safe for concurrent use.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

inline constexpr uint16_t kDiscoveryPort = 5999;
inline constexpr const char* kDiscoveryQuery = "gREQ";

// One answering server: its address in dotted form and the text it answered.
struct CDiscoveryAnswer {
    std::string address;
    std::string text;
    // The TCP port the answer names (its leading decimal digits; 0 when none).
    uint32_t Port() const;
};

// Where the query goes and how long the seeker waits for further answers.
struct CDiscoverySettings {
    std::string broadcastAddress = "255.255.255.255";
    uint16_t port = kDiscoveryPort;
    uint32_t quietMs = 5000;  // the collection ends after this long without an answer
};

class CUdpServerFinder {
public:
    explicit CUdpServerFinder(CDiscoverySettings settings = {}) : settings_(std::move(settings)) {}
    virtual ~CUdpServerFinder() { Close(); }
    CUdpServerFinder(const CUdpServerFinder&) = delete;
    CUdpServerFinder& operator=(const CUdpServerFinder&) = delete;

    // Creates the UDP socket (broadcasts allowed when asked); true on success.
    bool Open(bool broadcast);
    // Sends text (no terminating zero) as one datagram to address:port.
    // Returns the byte count or -1.
    long SendTo(const std::string& text, const std::string& address, uint16_t port);
    // Receives one datagram into buffer (at most size - 1 bytes, then a zero
    // byte) and its sender's dotted address. Returns the byte count or -1
    // (also when the receive time-out passes).
    long ReceiveFrom(char* buffer, size_t size, std::string* sender);
    void Close();
    // Sends the query to the broadcast address; true when sent.
    bool SendDiscoveryQuery();
    // Adds the answers that arrive until none comes for the quiet time; an
    // address already in the list keeps its first answer.
    void CollectDiscoveryReplies(std::vector<CDiscoveryAnswer>* list);
    // The whole seek: open, rounds of query and collection, close.
    void FindServers(std::vector<CDiscoveryAnswer>* list, int16_t rounds);

private:
    CDiscoverySettings settings_;
    int socket_ = -1;
};

// Answers discovery queries with a TCP port as decimal text.
class CUdpDiscoveryAnswerer {
public:
    CUdpDiscoveryAnswerer() = default;
    virtual ~CUdpDiscoveryAnswerer() { Stop(); }
    CUdpDiscoveryAnswerer(const CUdpDiscoveryAnswerer&) = delete;
    CUdpDiscoveryAnswerer& operator=(const CUdpDiscoveryAnswerer&) = delete;

    // Binds address:port (port 0: any free port; the port is shared with
    // other answerers on this host) and answers on a thread of its own.
    // Returns true when listening; why (optional) gets the reason otherwise.
    bool Start(const std::string& bindAddress, uint16_t port, uint32_t tcpPort, std::string* why = nullptr);
    // Stops answering and waits for the thread to end.
    void Stop();
    // The bound UDP port; 0 when not listening.
    uint16_t Port() const { return port_; }
    // Queries answered so far.
    uint64_t Answered() const { return answered_.load(); }

private:
    void Run();

    int socket_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::string answer_;
    std::atomic<uint64_t> answered_{0};
    std::thread thread_;
};

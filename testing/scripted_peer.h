// A scripted line-protocol server on 127.0.0.1 for the mail client tests: it
// plays the SMTP or POP3 host replies that a real server will not produce
// (odd codes, refusals, a dropped connection, silence, over-long lines). It
// accepts connections one after the other on a thread of its own, sends the
// greeting, and answers each line the client sends with what the test's
// reply function returns; every line received is recorded. The reply
// function runs on the peer's thread. Safe for concurrent use.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ax::testing {

class ScriptedPeer {
public:
    // What a reply function may return besides the bytes to send: close the
    // connection at once, or send nothing and keep reading.
    static inline const std::string kDrop = std::string("\x01drop");
    static inline const std::string kNothing = std::string();

    // line: one line the client sent, without its CR LF; connection: its
    // 1-based number. Returns the bytes to send back (with their CR LF).
    using ReplyFunction = std::function<std::string(const std::string& line, int connection)>;

    ScriptedPeer() = default;
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    ~ScriptedPeer() { Stop(); }

    // Listens on a free loopback port and starts serving. greeting is sent
    // when a connection comes (kDrop closes it at once, kNothing sends
    // nothing). False when no listening socket could be made.
    bool Start(std::string greeting, ReplyFunction reply) {
        greeting_ = std::move(greeting);
        reply_ = std::move(reply);
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) return false;
        int one = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(listener_, 8) != 0)
            return false;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
        return true;
    }

    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) ::close(listener_);
        listener_ = -1;
    }

    uint16_t Port() const { return port_; }

    // Every line received so far, in order, over all connections.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> hold(mutex_);
        return lines_;
    }
    // Whether any line received so far contains the text.
    bool Received(const std::string& text) {
        for (const std::string& line : Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    int Connections() {
        std::lock_guard<std::mutex> hold(mutex_);
        return connections_;
    }
    // Waits (without a time bound of its own beyond the generous one given)
    // until n connections have ended.
    bool WaitForClosedConnections(int n, std::chrono::milliseconds bound = std::chrono::minutes(2)) {
        std::unique_lock<std::mutex> hold(mutex_);
        return closedCv_.wait_for(hold, bound, [&] { return closed_ >= n; });
    }

private:
    void Serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            int number = 0;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                number = ++connections_;
            }
            Talk(fd, number);
            ::close(fd);
            {
                std::lock_guard<std::mutex> hold(mutex_);
                ++closed_;
            }
            closedCv_.notify_all();
        }
    }

    // False when the connection is to end.
    static bool SendBytes(int fd, const std::string& bytes) {
        if (bytes == kDrop) return false;
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    void Talk(int fd, int number) {
        if (!SendBytes(fd, greeting_)) return;
        std::string pending;
        char buf[4096];
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            pending.append(buf, static_cast<size_t>(n));
            for (size_t end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                {
                    std::lock_guard<std::mutex> hold(mutex_);
                    lines_.push_back(line);
                }
                if (!SendBytes(fd, reply_(line, number))) return;
            }
        }
    }

    std::string greeting_;
    ReplyFunction reply_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable closedCv_;
    std::vector<std::string> lines_;
    int connections_ = 0;
    int closed_ = 0;
};

}  // namespace ax::testing

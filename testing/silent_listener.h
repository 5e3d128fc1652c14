// A TCP port of 127.0.0.1 where a connect is never answered, as at an
// address where no machine answers: the port listens with the smallest
// backlog and its accept queue is filled with connections of its own that
// are never accepted, so the kernel drops every further SYN and a client's
// connect waits until it gives up. One thread at a time.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ax::testing {

class SilentListener {
public:
    SilentListener() = default;
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    ~SilentListener() {
        for (int fd : fillers_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
    }

    // Listens on a free port and fills its queue; false (why set) when it cannot.
    bool Start(std::string* why) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            *why = std::string("no listener: ") + std::strerror(errno);
            return false;
        }
        port_ = ntohs(a.sin_port);
        // Connections of its own until the queue is full: a listener's
        // TCP_INFO counts the connections queued (unacked) against the most
        // it takes (sacked).
        for (int k = 0; k < 16 && !Full(); ++k) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            fillers_.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) break;
        }
        if (Full()) return true;
        *why = "the accept queue could not be filled";
        return false;
    }
    uint16_t Port() const { return port_; }

private:
    bool Full() const {
        tcp_info info{};
        socklen_t size = sizeof info;
        return ::getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
               info.tcpi_unacked > info.tcpi_sacked;
    }

    int listener_ = -1;
    uint16_t port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace ax::testing

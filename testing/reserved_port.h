// A TCP port on 127.0.0.1 that this object holds for as long as it lives:
// its socket is bound with SO_REUSEADDR and, unless asked to, never listens. Nobody else can
// bind the port meanwhile (nor does the kernel hand it to an outgoing
// connection), a connection to it is refused, and a server whose listener
// sets SO_REUSEADDR, as ours do, can still bind and listen on it later. So a
// test gets "a port where nothing answers" or "the port a server will come
// up on" without hoping that a port found free stays free.
// Port() is 0 when no socket could be bound. One thread at a time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace ax::testing {

class ReservedLoopbackPort {
public:
    // listening: the socket listens too, as a program that holds the port
    // does (a connection to it waits, unanswered; no server can bind it).
    explicit ReservedLoopbackPort(bool listening = false) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return;
        const int on = 1;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
            ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
            (!listening || ::listen(fd_, 1) == 0))
            port_ = ntohs(addr.sin_port);
    }
    ~ReservedLoopbackPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    ReservedLoopbackPort(const ReservedLoopbackPort&) = delete;
    ReservedLoopbackPort& operator=(const ReservedLoopbackPort&) = delete;

    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace ax::testing

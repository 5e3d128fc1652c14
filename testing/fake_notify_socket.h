// A stand-in for the service manager's notification socket: a datagram
// socket the test binds (a path, or an abstract name starting with "@"),
// with NOTIFY_SOCKET pointing at it while the object lives. One thread at a time.
#pragma once

#include <errno.h>
#include <poll.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "testing/env.h"

namespace ax::testing {

class FakeNotifySocket {
public:
    explicit FakeNotifySocket(const std::string& name) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, name.data(), std::min(name.size(), sizeof addr.sun_path));
        if (!name.empty() && name[0] == '@') addr.sun_path[0] = '\0';
        socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), len), 0) << std::strerror(errno);
        env_ = std::make_unique<ScopedEnv>("NOTIFY_SOCKET", name.c_str());
    }
    ~FakeNotifySocket() { close(fd_); }
    FakeNotifySocket(const FakeNotifySocket&) = delete;
    FakeNotifySocket& operator=(const FakeNotifySocket&) = delete;

    // The next datagram. The long guard only ends a test whose peer never
    // sends; nothing depends on how fast it comes.
    std::string Next() {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 60000) != 1) return "<nothing>";
        char buf[4096];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        return n < 0 ? "<error>" : std::string(buf, static_cast<size_t>(n));
    }

private:
    int fd_ = -1;
    std::unique_ptr<ScopedEnv> env_;
};

}  // namespace ax::testing

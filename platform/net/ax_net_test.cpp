#include "platform/net/ax_net.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "testing/silent_listener.h"

namespace net = ax::platform::net;

namespace {

// A connected pair over 127.0.0.1 through a real listener.
struct LoopbackPair {
    int listener = -1, client = -1, server = -1;
    LoopbackPair() {
        listener = net::OpenSocket(net::StreamType());
        EXPECT_TRUE(net::SetReuseAddress(listener));
        net::Address any{net::LoopbackAddress(), 0};
        EXPECT_EQ(net::Bind(listener, any), 0);
        EXPECT_EQ(net::Listen(listener, 4), 0);
        net::Address bound;
        EXPECT_TRUE(net::LocalAddress(listener, &bound));
        client = net::OpenSocket(net::StreamType());
        EXPECT_EQ(net::Connect(client, bound), 0);
        net::Address peer;
        server = net::Accept(listener, &peer);
        EXPECT_GE(server, 0);
        EXPECT_EQ(net::FormatAddress(peer.ip), "127.0.0.1");
        // Each end names the other: the client's peer is the listener's port,
        // the server's peer the client's own port.
        net::Address clientPeer, clientLocal, serverPeer;
        EXPECT_TRUE(net::PeerAddress(client, &clientPeer));
        EXPECT_TRUE(net::LocalAddress(client, &clientLocal));
        EXPECT_TRUE(net::PeerAddress(server, &serverPeer));
        EXPECT_EQ(clientPeer.port, bound.port);
        EXPECT_EQ(serverPeer.port, clientLocal.port);
        EXPECT_NE(clientLocal.port, bound.port);
    }
    ~LoopbackPair() {
        for (int fd : {listener, client, server})
            if (fd >= 0) net::CloseSocket(fd);
    }
};

// Blocks until one of events (or an error or hang-up, which poll always
// reports) is pending on fd; the events seen among those asked for, or -1.
int WaitForEvents(int fd, short events) {
    struct pollfd p {
        fd, events, 0
    };
    for (;;) {
        const int rc = ::poll(&p, 1, -1);
        if (rc > 0) return events == 0 ? p.revents : (p.revents & events);
        if (rc < 0 && errno != EINTR) return -1;
    }
}

}  // namespace

TEST(Net, ErrnoMapsToWinSockNames) {
    struct {
        int err;
        int wsa;
        const char* name;
    } cases[] = {
        {EWOULDBLOCK, net::WSAEWOULDBLOCK, "WSAEWOULDBLOCK"},
        {ECONNREFUSED, net::WSAECONNREFUSED, "WSAECONNREFUSED"},
        {ECONNRESET, net::WSAECONNRESET, "WSAECONNRESET"},
        {EPIPE, net::WSAECONNRESET, "WSAECONNRESET"},
        {EADDRINUSE, net::WSAEADDRINUSE, "WSAEADDRINUSE"},
        {ETIMEDOUT, net::WSAETIMEDOUT, "WSAETIMEDOUT"},
        {ENOTCONN, net::WSAENOTCONN, "WSAENOTCONN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(net::ErrnoToWsa(c.err), c.wsa) << c.name;
        EXPECT_STREQ(net::ErrorName(c.wsa), c.name);
    }
    EXPECT_EQ(net::ErrorName(12345), nullptr);
}

TEST(Net, StartupGrantsVersionOneOne) {
    int major = 0, minor = 0;
    EXPECT_TRUE(net::Startup(1, 1, &major, &minor));
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 1);
    EXPECT_FALSE(net::Startup(1, 0, &major, &minor));
    EXPECT_EQ(net::LastError(), net::WSAVERNOTSUPPORTED);
}

TEST(Net, AddressesParseAndResolve) {
    uint32_t ip = 0;
    EXPECT_TRUE(net::ParseDotted("127.0.0.1", &ip));
    EXPECT_EQ(ip, net::LoopbackAddress());
    EXPECT_FALSE(net::ParseDotted("localhost", &ip));
    EXPECT_FALSE(net::ParseDotted("300.1.1.1", &ip));
    EXPECT_TRUE(net::ResolveHost("localhost", &ip));
    EXPECT_EQ(net::FormatAddress(ip).rfind("127.", 0), 0u);
    EXPECT_FALSE(net::ResolveHost("no-such-host.invalid", &ip));
    EXPECT_EQ(net::LastError(), net::WSAEINVAL);
    EXPECT_NE(net::LastErrorReason(), "") << "the resolver's words";
}

TEST(Net, NonBlockingReceivePeekAndBytesWaiting) {
    LoopbackPair p;
    ASSERT_TRUE(net::SetBlocking(p.server, false));
    char buf[16];
    EXPECT_EQ(net::Recv(p.server, buf, sizeof buf, 0), -1);
    EXPECT_EQ(net::LastError(), net::WSAEWOULDBLOCK);
    EXPECT_EQ(net::WaitReadable(p.server, 0), 0);

    // Waits below have no time-out: each waits for an event that must come.
    ASSERT_EQ(net::Send(p.client, "hello", 5, 0), 5);
    ASSERT_EQ(net::WaitReadable(p.server, -1), 1);
    EXPECT_EQ(net::BytesWaiting(p.server), 5);
    EXPECT_EQ(net::Recv(p.server, buf, 2, net::PeekFlag()), 2);
    EXPECT_EQ(net::BytesWaiting(p.server), 5);  // a peek consumes nothing
    EXPECT_EQ(net::Recv(p.server, buf, sizeof buf, 0), 5);
    EXPECT_EQ(std::memcmp(buf, "hello", 5), 0);

    // A peer that has gone gives end of stream to the reader and an error,
    // not SIGPIPE, to a writer.
    EXPECT_FALSE(net::PeerClosed(p.server));
    ASSERT_EQ(net::Send(p.client, "z", 1, 0), 1);
    net::CloseSocket(p.client);
    p.client = -1;
    ASSERT_EQ(WaitForEvents(p.server, POLLRDHUP), POLLRDHUP);  // the peer's FIN has arrived
    EXPECT_TRUE(net::PeerClosed(p.server));                    // even with a byte still waiting
    EXPECT_EQ(net::Recv(p.server, buf, sizeof buf, 0), 1);
    ASSERT_EQ(net::WaitReadable(p.server, -1), 1);
    EXPECT_EQ(net::Recv(p.server, buf, sizeof buf, 0), 0);
    // The closed peer answers the first byte with a reset; the send after it fails.
    ASSERT_EQ(net::Send(p.server, "x", 1, 0), 1);
    ASSERT_NE(WaitForEvents(p.server, 0) & POLLERR, 0);
    EXPECT_EQ(net::Send(p.server, "x", 1, 0), -1);
    EXPECT_EQ(net::LastError(), net::WSAECONNRESET);
}

TEST(Net, ConnectToClosedPortIsRefused) {
    // Bind a port, then free it so that nothing listens there.
    int fd = net::OpenSocket(net::StreamType());
    net::Address a{net::LoopbackAddress(), 0};
    ASSERT_EQ(net::Bind(fd, a), 0);
    ASSERT_TRUE(net::LocalAddress(fd, &a));
    net::CloseSocket(fd);
    fd = net::OpenSocket(net::StreamType());
    EXPECT_EQ(net::Connect(fd, a), -1);
    EXPECT_EQ(net::LastError(), net::WSAECONNREFUSED);
    EXPECT_EQ(net::LastErrorReason(), std::strerror(ECONNREFUSED));
    // Put back with its own code, the error keeps its words; another code has none.
    net::SetLastError(net::WSAECONNREFUSED);
    EXPECT_EQ(net::LastErrorReason(), std::strerror(ECONNREFUSED));
    net::SetLastError(net::WSAEINVAL);
    EXPECT_EQ(net::LastErrorReason(), "");
    net::CloseSocket(fd);
}

// A connect that polls: it asks its caller after each silent slice whether to
// go on, so an address that never answers holds nobody longer than the
// caller wants; an answering or refusing address never asks. The socket
// keeps its blocking mode either way.
TEST(Net, APollingConnectAsksWhetherToGoOnOnlyWhileNothingAnswers) {
    ax::testing::SilentListener silent;
    std::string why;
    ASSERT_TRUE(silent.Start(&why)) << why;
    LoopbackPair pair;
    net::Address listening;
    ASSERT_TRUE(net::LocalAddress(pair.listener, &listening));
    int fd = net::OpenSocket(net::StreamType());
    net::Address refused{net::LoopbackAddress(), 0};
    ASSERT_EQ(net::Bind(fd, refused), 0);
    ASSERT_TRUE(net::LocalAddress(fd, &refused));
    net::CloseSocket(fd);

    const struct {
        const char* what;
        net::Address to;
        int result;
        int error;
        bool asked;
    } cases[] = {
        {"silent", {net::LoopbackAddress(), silent.Port()}, -1, net::WSAETIMEDOUT, true},
        {"listening", listening, 0, 0, false},
        {"refused", refused, -1, net::WSAECONNREFUSED, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fd = net::OpenSocket(net::StreamType());
        int asked = 0;
        EXPECT_EQ(net::ConnectPolling(fd, c.to, 20, [&asked] { return ++asked < 3; }), c.result);
        if (c.result != 0) EXPECT_EQ(net::LastError(), c.error);
        EXPECT_EQ(asked, c.asked ? 3 : 0);
        const int flags = ::fcntl(fd, F_GETFL, 0);
        EXPECT_EQ(flags & O_NONBLOCK, 0) << "still a blocking socket";
        net::CloseSocket(fd);
    }
}

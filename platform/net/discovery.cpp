/*
 * Implements both ends of a small UDP question-and-answer exchange. The finder sends a query, then
 * reads datagrams until its receive time-out passes, building a list with one entry per sender
 * address; FindServers runs these steps in the order they need. The answerer runs a thread that
 * sleeps in poll on two descriptors, the bound socket and a pipe, and Stop writes to the pipe to
 * end it. Start sets the descriptors and the answer text before it creates the thread, so the loop
 * reads them without a lock.
 */
#include "platform/net/discovery.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/common/errno_text.h"

namespace {

// False unless dotted is a numeric IPv4 address: inet_pton looks up no host names, so "localhost"
// fails here.
bool ToAddress(const std::string& dotted, uint16_t port, sockaddr_in* out) {
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(port);
    return inet_pton(AF_INET, dotted.c_str(), &out->sin_addr) == 1;
}

std::string Dotted(const sockaddr_in& addr) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
    return text;
}

}  // namespace

uint32_t CDiscoveryAnswer::Port() const {
    return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

bool CUdpServerFinder::Open(bool broadcast) {
    Close();
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return false;
    int on = 1;
    // Without SO_BROADCAST the kernel refuses a send to a broadcast address.
    if (broadcast && setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return false;
    return true;
}

long CUdpServerFinder::SendTo(const std::string& text, const std::string& address, uint16_t port) {
    sockaddr_in to;
    if (socket_ < 0 || !ToAddress(address, port, &to)) return -1;
    ssize_t n;
    do {
        n = sendto(socket_, text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                   sizeof to);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

long CUdpServerFinder::ReceiveFrom(char* buffer, size_t size, std::string* sender) {
    if (socket_ < 0 || size == 0) return -1;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n;
    do {
        // One byte is held back for the closing zero, which is why a size of 0 is refused above. A
        // datagram longer than size - 1 is cut and its rest is lost.
        n = recvfrom(socket_, buffer, size - 1, 0, reinterpret_cast<sockaddr*>(&from), &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    buffer[n] = '\0';
    *sender = Dotted(from);
    return static_cast<long>(n);
}

void CUdpServerFinder::Close() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
}

bool CUdpServerFinder::SendDiscoveryQuery() {
    return SendTo(kDiscoveryQuery, settings_.broadcastAddress, settings_.port) ==
           static_cast<long>(std::strlen(kDiscoveryQuery));
}

void CUdpServerFinder::CollectDiscoveryReplies(std::vector<CDiscoveryAnswer>* list) {
    try {
        // A quietMs of 1500 becomes 1 second and 500000 microseconds. The time-out applies to each
        // receive afresh, so every datagram that arrives restarts the wait.
        timeval tv{};
        tv.tv_sec = settings_.quietMs / 1000;
        tv.tv_usec = static_cast<suseconds_t>(settings_.quietMs % 1000) * 1000;
        if (setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return;
        char buffer[1024 + 1];
        for (;;) {
            std::string sender;
            long n = ReceiveFrom(buffer, sizeof buffer, &sender);
            if (n < 0) return;  // the quiet time passed, or the socket failed
            std::string text(buffer, static_cast<size_t>(n));
            bool known = std::any_of(list->begin(), list->end(),
                                     [&](const CDiscoveryAnswer& a) { return a.address == sender; });
            if (!known) list->push_back({sender, text});
        }
    } catch (...) {}
}

// The same list goes through all the rounds, so a server that answers twice is added once. Two
// silent rounds at the default 5000 ms take about ten seconds.
void CUdpServerFinder::FindServers(std::vector<CDiscoveryAnswer>* list, int16_t rounds) {
    if (Open(true) && rounds > 0) {
        for (int16_t i = 0; i < rounds; ++i)
            if (SendDiscoveryQuery()) CollectDiscoveryReplies(list);
    }
    Close();
}

bool CUdpDiscoveryAnswerer::Start(const std::string& bindAddress, uint16_t port, uint32_t tcpPort,
                                  std::string* why) {
    Stop();
    auto fail = [&](const std::string& what) {
        // The reason is built from errno before close, which may overwrite it.
        if (why != nullptr) *why = what + ": " + ax::platform::ErrnoText(errno);
        if (socket_ >= 0) close(socket_);
        socket_ = -1;
        return false;
    };
    sockaddr_in addr;
    if (!ToAddress(bindAddress, port, &addr)) {
        errno = EINVAL;
        return fail("discovery address \"" + bindAddress + "\"");
    }
    socket_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return fail("discovery socket");
    int on = 1;
    // Must come before bind: it is what lets a second answerer on this host bind the same port.
    setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail("discovery port " + std::to_string(port));
    // With port 0 the kernel picks the port at bind, so the real number is read back for Port().
    socklen_t len = sizeof addr;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&addr), &len);
    if (pipe2(wake_, O_CLOEXEC) != 0) return fail("discovery thread");
    port_ = ntohs(addr.sin_port);
    answer_ = std::to_string(tcpPort);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void CUdpDiscoveryAnswerer::Run() {
    char buffer[1024];
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The pipe is looked at before the socket, so a stop request wins over queries still
        // waiting.
        if (fds[1].revents != 0) return;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Length and bytes must both match, so "gREQx" (5 bytes) and "greq" are ignored. A failed
        // receive gives -1, which matches no length either.
        if (n != static_cast<ssize_t>(std::strlen(kDiscoveryQuery)) ||
            std::memcmp(buffer, kDiscoveryQuery, static_cast<size_t>(n)) != 0)
            continue;  // not a query: nothing to answer
        sendto(socket_, answer_.data(), answer_.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from),
               len);
        ++answered_;
    }
}

void CUdpDiscoveryAnswerer::Stop() {
    if (thread_.joinable()) {
        // One byte makes the pipe readable and wakes poll. The join comes before the descriptors
        // are closed, so the thread never polls a number that has been closed or given to another
        // file.
        char b = 1;
        if (write(wake_[1], &b, 1) < 0) {}
        thread_.join();
    }
    for (int& fd : wake_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    port_ = 0;
}

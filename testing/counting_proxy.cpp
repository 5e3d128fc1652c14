/*
 * Relays connections with one accepting thread plus a thread for each connection. Start binds the
 * listener and launches AcceptLoop, which connects on to the server, counts the connection,
 * decides whether its replies are held and hands both sockets to a Relay thread. The counters and
 * the list of pairs are guarded by mutex_, and changed_ wakes the tests that wait on the counters.
 * CutAll and the destructor empty the list first, then end the pairs through Finish.
 */
#include "testing/counting_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ax::testing {

namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    return addr;
}

// Writes all n bytes; false when the peer is gone.
bool WriteAll(int fd, const char* bytes, ssize_t n) {
    while (n > 0) {
        // send may take only part: of 10 bytes with 4 taken, bytes moves on by 4 and 6 remain for
        // the next round. MSG_NOSIGNAL makes a vanished peer an error return, where SIGPIPE would
        // by default end the test process.
        const ssize_t sent = ::send(fd, bytes, static_cast<size_t>(n), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes += sent;
        n -= sent;
    }
    return true;
}

}  // namespace

CountingProxy::~CountingProxy() {
    if (wake_[1] >= 0) {
        const char stop = 1;
        (void)!::write(wake_[1], &stop, 1);
    }
    // The acceptor ends first, so that no pair can enter pairs_ after the swap; the descriptors it
    // polls are closed last.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::unique_ptr<Pair>> pairs;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        pairs.swap(pairs_);
    }
    Finish(pairs);
    for (int fd : {listener_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

bool CountingProxy::Start(std::string* why) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        *why = std::string("the proxy cannot listen: ") + std::strerror(errno);
        return false;
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

int CountingProxy::Accepted() {
    std::lock_guard<std::mutex> hold(mutex_);
    return accepted_;
}

bool CountingProxy::AwaitAccepted(int n, std::chrono::milliseconds guard) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, guard, [&] { return accepted_ >= n; });
}

void CountingProxy::HoldRepliesOfNext(int count) {
    std::lock_guard<std::mutex> hold(mutex_);
    heldRequests_ = 0;
    // Replaces what is left of an earlier count, never adds to it. After a call with 2, the next
    // two accepted connections start held and the third does not.
    holdNext_ = count;
}

void CountingProxy::HoldRepliesNow() {
    std::lock_guard<std::mutex> hold(mutex_);
    heldRequests_ = 0;
    for (auto& pair : pairs_) pair->held = true;
}

bool CountingProxy::AwaitHeldRequest(std::chrono::milliseconds guard) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, guard, [&] { return heldRequests_ > 0; });
}

void CountingProxy::ReleaseReplies() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Holds not yet handed out lapse too. A relay already holding notices when its 20 ms poll
    // ends.
    holdNext_ = 0;
    for (auto& pair : pairs_) pair->held = false;
}

void CountingProxy::CutAll() {
    std::vector<std::unique_ptr<Pair>> pairs;
    {
        // Finish must join without mutex_ here: a relay whose replies are held takes that lock to
        // count a request, and would wait for us while we wait for it.
        std::lock_guard<std::mutex> hold(mutex_);
        pairs.swap(pairs_);
    }
    Finish(pairs);
}

void CountingProxy::Finish(std::vector<std::unique_ptr<Pair>>& pairs) {
    // Shutting every pair down first wakes the relays blocked in poll, so they end side by side.
    // Descriptors are closed only after the join, or a relay could use a number the system had
    // already given to something else.
    for (auto& pair : pairs) {
        ::shutdown(pair->client, SHUT_RDWR);
        ::shutdown(pair->server, SHUT_RDWR);
    }
    for (auto& pair : pairs) {
        if (pair->relay.joinable()) pair->relay.join();
        ::close(pair->client);
        ::close(pair->server);
    }
    pairs.clear();
}

void CountingProxy::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = Loopback(serverPort_);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            ::close(client);
            if (server >= 0) ::close(server);
            continue;
        }
        auto pair = std::make_unique<Pair>();
        pair->proxy = this;
        pair->client = client;
        pair->server = server;
        Pair* raw = pair.get();
        std::vector<std::unique_ptr<Pair>> ended;
        std::lock_guard<std::mutex> hold(mutex_);
        // Relays whose connection ended go, so that their descriptors do not pile up.
        for (auto it = pairs_.begin(); it != pairs_.end();) {
            if ((*it)->ended) {
                ended.push_back(std::move(*it));
                it = pairs_.erase(it);
            } else {
                ++it;
            }
        }
        // This joins under mutex_, yet cannot wait for a relay that wants the lock: a relay sets
        // ended as its last step, after its last use of mutex_.
        Finish(ended);
        ++accepted_;
        if (holdNext_ > 0) {
            --holdNext_;
            pair->held = true;
        }
        changed_.notify_all();
        pair->relay = std::thread([raw] { Relay(raw); });
        pairs_.push_back(std::move(pair));
    }
}

void CountingProxy::Relay(Pair* pair) {
    char bytes[16384];
    for (;;) {
        // While held, the server's bytes wait in its socket; the relay looks
        // now and then whether the hold has ended.
        const bool held = pair->held;
        pollfd fds[2] = {{pair->client, POLLIN, 0}, {pair->server, POLLIN, 0}};
        // While held, only the client is polled. The server's entry keeps revents 0 and is skipped
        // below, so a server that closes goes unnoticed until the release.
        if (::poll(fds, held ? 1 : 2, held ? 20 : -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bool open = true;
        for (int i = 0; i < 2 && open; ++i) {
            if (fds[i].revents == 0) continue;
            const ssize_t n = ::recv(fds[i].fd, bytes, sizeof bytes, 0);
            open = n > 0 && WriteAll(i == 0 ? pair->server : pair->client, bytes, n);
            // Reads held afresh, since the copy above may predate a HoldRepliesNow made while this
            // relay sat in poll.
            if (open && i == 0 && pair->held) {
                std::lock_guard<std::mutex> hold(pair->proxy->mutex_);
                ++pair->proxy->heldRequests_;
                pair->proxy->changed_.notify_all();
            }
        }
        if (!open) break;
    }
    // One side ended: the other learns it at once.
    ::shutdown(pair->client, SHUT_RDWR);
    ::shutdown(pair->server, SHUT_RDWR);
    pair->ended = true;
}

}  // namespace ax::testing

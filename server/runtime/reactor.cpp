/*
 * Turns epoll readiness into callbacks on the thread that calls Run. Open comes first: without an
 * epoll set the other calls refuse, do nothing or merely queue. Each epoll entry carries a 64-bit
 * key of handle and generation, which Run takes apart to tell the eventfd, listeners and watched
 * connections from one another. The maps, the posted queue and the stop flag are guarded by
 * mutex_, which is not recursive, so it is released before a callback runs and the callback may
 * call the reactor again.
 */
#include "server/runtime/reactor.h"

#include <cerrno>
#include <string>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/common/errno_text.h"

namespace {

// Events of listening sockets and the eventfd carry this in the generation half.
constexpr uint32_t kFixedGeneration = 0;
// EPOLLONESHOT disables the entry after one event until Rearm sets it again. EPOLLHUP and EPOLLERR
// are not listed because epoll reports them regardless.
constexpr uint32_t kConnectionEvents = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;

// Handle 5 with generation 2 gives 0x0000000200000005. The cast through uint32_t keeps a negative
// handle from spreading its sign bits over the generation half.
uint64_t Key(int handle, uint32_t generation) {
    return (static_cast<uint64_t>(generation) << 32) | static_cast<uint32_t>(handle);
}

}  // namespace

CAXReactor::CAXReactor() = default;

CAXReactor::~CAXReactor() {
    if (wake_ >= 0) ::close(wake_);
    if (epoll_ >= 0) ::close(epoll_);
}

int CAXReactor::Open(std::string* why) {
    if (epoll_ >= 0) return 0;
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) {
        const int e = errno;
        if (why) *why = ax::platform::ErrnoText(e);
        return -e;
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = Key(wake_, kFixedGeneration);
    // When eventfd fails, epoll_ctl is not reached, so errno belongs to whichever call failed; it
    // is saved before the closes below can change it.
    if (wake_ < 0 || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev) != 0) {
        const int e = errno;
        if (why) *why = ax::platform::ErrnoText(e);
        ::close(epoll_);
        epoll_ = -1;
        if (wake_ >= 0) ::close(wake_);
        wake_ = -1;
        return -e;
    }
    return 0;
}

bool CAXReactor::AddListener(int handle, std::function<void()> onAccept) {
    if (epoll_ < 0 || handle < 0) return false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Stored before the handle joins the epoll set, so that an event arriving at once already
        // finds its callback.
        listeners_[handle] = std::move(onAccept);
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = Key(handle, kFixedGeneration);
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, handle, &ev) != 0) {
        std::lock_guard<std::mutex> hold(mutex_);
        listeners_.erase(handle);
        return false;
    }
    return true;
}

void CAXReactor::RemoveListener(int handle) {
    if (epoll_ < 0) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, handle, nullptr);
    std::lock_guard<std::mutex> hold(mutex_);
    listeners_.erase(handle);
}

bool CAXReactor::Watch(int handle) {
    if (epoll_ < 0 || handle < 0) return false;
    std::lock_guard<std::mutex> hold(mutex_);
    uint32_t generation = ++generation_;
    // After the counter wraps it would yield 0, and Run would take the connection's events for a
    // listener's.
    if (generation == kFixedGeneration) generation = ++generation_;
    watched_[handle] = generation;
    epoll_event ev{};
    ev.events = kConnectionEvents;
    ev.data.u64 = Key(handle, generation);
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, handle, &ev) != 0) {
        watched_.erase(handle);
        return false;
    }
    return true;
}

bool CAXReactor::Rearm(int handle) {
    if (epoll_ < 0) return false;
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = watched_.find(handle);
    // A handle that was unwatched in the meantime is refused here, so a late re-arm cannot revive
    // it.
    if (it == watched_.end()) return false;
    epoll_event ev{};
    ev.events = kConnectionEvents;
    ev.data.u64 = Key(handle, it->second);
    return ::epoll_ctl(epoll_, EPOLL_CTL_MOD, handle, &ev) == 0;
}

void CAXReactor::Unwatch(int handle) {
    if (epoll_ < 0) return;
    std::lock_guard<std::mutex> hold(mutex_);
    if (watched_.erase(handle) != 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, handle, nullptr);
}

void CAXReactor::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        posted_.push_back(std::move(fn));
    }
    const uint64_t one = 1;
    // Wake-ups add up in the eventfd's counter, so several posts may be served by one pass of
    // DrainPosted.
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
}

void CAXReactor::Stop() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stop_ = true;
    }
    const uint64_t one = 1;
    if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
}

void CAXReactor::DrainPosted() {
    // The read resets the counter before the queue is emptied. Without it the level-triggered
    // eventfd would wake the loop endlessly; done afterwards, it could swallow the wake-up of a
    // Post that came in between.
    uint64_t count = 0;
    (void)!::read(wake_, &count, sizeof count);
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (posted_.empty()) return;
            fn = std::move(posted_.front());
            posted_.pop_front();
        }
        if (fn) fn();
    }
}

int CAXReactor::Run() {
    if (epoll_ < 0) return -EBADF;
    epoll_event events[64];
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (stop_) {
                // Cleared so that Run can be called again; a Stop made before Run makes that Run
                // return at once.
                stop_ = false;
                return 0;
            }
        }
        const int n = ::epoll_wait(epoll_, events, 64, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -errno;
        }
        for (int i = 0; i < n; ++i) {
            const int handle = static_cast<int>(events[i].data.u64 & 0xFFFFFFFFu);
            const uint32_t generation = static_cast<uint32_t>(events[i].data.u64 >> 32);
            if (handle == wake_) {
                DrainPosted();
                continue;
            }
            if (generation == kFixedGeneration) {
                std::function<void()> onAccept;
                {
                    std::lock_guard<std::mutex> hold(mutex_);
                    auto it = listeners_.find(handle);
                    // Copied, so a callback that removes its own listener does not destroy the
                    // function it is running in.
                    if (it != listeners_.end()) onAccept = it->second;
                }
                if (onAccept) onAccept();
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(mutex_);
                auto it = watched_.find(handle);
                // If handle 7 was watched as generation 3, then unwatched and watched again as 4,
                // an event still carrying 3 is dropped here.
                if (it == watched_.end() || it->second != generation) continue;
            }
            const uint32_t what = events[i].events;
            bool closed = (what & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
            bool read = (what & EPOLLIN) != 0;
            if (closed) {
                // Bytes that came before the close are read first; the close
                // is reported again once they are gone.
                int waiting = 0;
                // EPOLLIN is also set at end of stream, so the byte count decides: 12 bytes
                // waiting give the sink read without closed, 0 bytes give closed without read.
                if (::ioctl(handle, FIONREAD, &waiting) == 0 && waiting > 0)
                    closed = false;
                else
                    read = false;
            }
            if (sink_) sink_(handle, read, closed);
        }
    }
}

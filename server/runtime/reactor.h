// The main thread's event loop: an epoll reactor that stands where window
// messages stood. Listening sockets report pending connections, connection
// sockets report "data waiting" and "peer closed" once each until their
// owner re-arms them, and other threads post work to the loop through an
// eventfd. Safe for concurrent use (Run on one thread; Watch, Rearm, Unwatch,
// Post and Stop from any).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

class CAXReactor {
public:
    // A connection socket's event: data is waiting (read) and/or the peer
    // closed or the socket failed (closed).
    using SocketEvent = std::function<void(int handle, bool read, bool closed)>;

    CAXReactor();
    ~CAXReactor();
    CAXReactor(const CAXReactor&) = delete;
    CAXReactor& operator=(const CAXReactor&) = delete;

    // Creates the epoll set and the wake-up eventfd. 0 on success, a negative
    // errno value on failure (why, when given, gets its text).
    int Open(std::string* why = nullptr);
    // Calls onAccept on the loop's thread whenever the listening handle has a
    // connection pending (the callback accepts it). False when the handle
    // could not be added.
    bool AddListener(int handle, std::function<void()> onAccept);
    void RemoveListener(int handle);
    // Routes connection sockets' events to sink (set before Run).
    void SetSocketEventSink(SocketEvent sink) { sink_ = std::move(sink); }
    // Starts reporting a connection socket: one event, then silence until Rearm.
    bool Watch(int handle);
    // Reports the socket's next event (data already waiting reports at once).
    bool Rearm(int handle);
    // Stops reporting before the handle is closed; events already collected
    // for it are dropped.
    void Unwatch(int handle);
    // Runs fn on the loop's thread, in posting order.
    void Post(std::function<void()> fn);
    // Runs until Stop; returns 0, or a negative errno value when epoll failed.
    int Run();
    // Makes Run return after the work in hand.
    void Stop();
    bool IsOpen() const { return epoll_ >= 0; }

private:
    void DrainPosted();

    int epoll_ = -1;
    int wake_ = -1;
    SocketEvent sink_;
    std::mutex mutex_;
    // Handle -> generation, so that an event of a closed handle is not taken
    // for one of a new socket that got the same number.
    std::unordered_map<int, uint32_t> watched_;
    std::unordered_map<int, std::function<void()>> listeners_;
    uint32_t generation_ = 0;
    std::deque<std::function<void()>> posted_;
    bool stop_ = false;
};

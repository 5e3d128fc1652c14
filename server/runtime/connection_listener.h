// The listening socket of a server: bound to its port, reported by the
// reactor, and every connection it accepts handed to a new connection
// thread made by the program's factory. It serves at most the thread
// manager's connection limit at once, and from one address at most its
// limit of connections without a log-on: where a connection that has not
// logged on waits, it makes room (CNVThreadMgr::AdmitConnection), else a
// connection beyond a limit is closed as soon as it is accepted (each limit
// logged once each time it is reached). Once a second it ends the
// connections that stayed without a log-on beyond the grace time. A
// connection whose accept leaves fewer than kSpareDescriptors free is closed
// at once. While the process has no file descriptor left,
// each waiting connection is taken with a descriptor kept in reserve and
// closed (refused), and when even that fails the listener pauses for a
// moment: it never spins on a connection it cannot take. Both cases are
// logged once each time they begin. Safe for concurrent use: a stop may
// Close it from any thread while the reactor's thread accepts; once Close
// returned no connection is accepted or handed to a thread any more.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class CAXReactor;
class CAXSocket;
class CAXThread;
class CNVThreadMgr;

class CAXConnectionListener {
public:
    // Makes the thread that serves an accepted socket; null refuses it (the
    // socket is closed).
    using ThreadFactory = std::function<std::unique_ptr<CAXThread>(std::unique_ptr<CAXSocket>)>;
    // The pending-connection queue of the listening socket: as long as the
    // system allows (net.core.somaxconn caps it), so that a burst of
    // connections waits for the accept loop rather than for the clients'
    // retries of connections the system dropped.
    static constexpr int kBacklog = 65535;

    CAXConnectionListener(CAXReactor& reactor, CNVThreadMgr& mgr, ThreadFactory factory);
    ~CAXConnectionListener();
    CAXConnectionListener(const CAXConnectionListener&) = delete;
    CAXConnectionListener& operator=(const CAXConnectionListener&) = delete;

    // The step of Listen that failed.
    enum : int { kStepCreate = 1, kStepListen = 2 };

    // Binds the port (0: any free one) on the dotted address (null or empty:
    // every local address), listens and registers with the reactor. True on
    // success; false with the socket's error text in *why and the step that
    // failed (creating and binding, or listening) in *step.
    bool Listen(int port, const char* address, std::string* why = nullptr, int* step = nullptr);
    // The bound port, 0 when not listening.
    int GetPort() const;
    // Stops listening and closes the socket; waits for the connection being
    // taken at that moment, if any.
    void Close();
    // Accepts every pending connection and starts its thread.
    void AcceptConnection();

    // How long the listener pauses when no descriptor is left even for a refusal.
    static constexpr int kPauseMs = 200;
    // The descriptors that must still be free once a connection is accepted,
    // or it is refused: one for the connection thread's start (it may open
    // a file). The sanitizer build keeps three more: its runtime checks the
    // dynamic type of an object it has not seen yet through a pipe it opens
    // for the moment (two descriptors; without them it reports a sound object
    // as one of the wrong type and stops the server), and a log line being
    // written meanwhile takes one.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr int kSpareDescriptors = 4;
#else
    static constexpr int kSpareDescriptors = 1;
#endif

private:
    void CloseLocked();
    // Takes the waiting connection with the reserve descriptor and closes
    // it; false when that could not be done.
    bool RefuseWithReserve();
    // Logs, once each time it begins, that no descriptor is left.
    void NoteOutOfDescriptors();
    // Whether kSpareDescriptors more descriptors can be had now (the probes
    // are closed again).
    bool DescriptorsToSpare() const;
    // Stops watching the listening socket until the pause timer fires.
    void Pause();
    void Resume();
    void CloseReserve();
    // The grace timer fired.
    void CloseLateLogons();

    CAXReactor& reactor_;
    CNVThreadMgr& mgr_;
    // Held by every step on the socket and timers, so that a Close from
    // another thread never pulls them from under the reactor's callbacks.
    mutable std::mutex mutex_;
    ThreadFactory factory_;
    std::unique_ptr<CAXSocket> socket_;
    int port_ = 0;
    // A descriptor kept open to be given up when the process has none left.
    int reserve_ = -1;
    // The timer that ends a pause; -1 when none was made.
    int timer_ = -1;
    // The timer of the grace time of log-ons; -1 when none was made.
    int graceTimer_ = -1;
    bool paused_ = false;
    // The two conditions are logged once each time they begin.
    bool atLimit_ = false;
    bool outOfDescriptors_ = false;
    // The addresses whose limit of connections without a log-on was logged.
    std::set<std::string> addressesAtLimit_;
};

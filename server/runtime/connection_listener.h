// The listening socket of a server: bound to its port, reported by the
// reactor, and every connection it accepts handed to a new connection
// thread made by the program's factory. One thread at a time: Listen and
// Close on the thread that runs the reactor, or before it runs.
#pragma once

#include <functional>
#include <memory>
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
    // The pending-connection queue of the listening socket.
    static constexpr int kBacklog = 128;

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
    // Stops listening and closes the socket.
    void Close();
    // Accepts every pending connection and starts its thread.
    void AcceptConnection();

private:
    CAXReactor& reactor_;
    CNVThreadMgr& mgr_;
    ThreadFactory factory_;
    std::unique_ptr<CAXSocket> socket_;
    int port_ = 0;
};

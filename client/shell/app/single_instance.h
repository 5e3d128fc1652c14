// One client per user: the first instance holds an exclusive lock on a file
// of the user's settings folder for its life and, once its main window
// shows, listens on a local socket named after that folder; a later start
// that cannot take the lock asks the first over the socket to come to the
// front and ends. A first instance that does not listen (yet) lets the
// later one run as if alone. User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

class QLocalServer;

class CSingleInstance {
public:
    // The lock and socket of the user's settings (the registry stand-in's user root).
    CSingleInstance();
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // True when another instance holds the lock and answered the request to
    // come forward; false when this process is the first (it then holds the
    // lock) or the first one did not answer.
    bool IsAnotherInstanceRunning();
    // Starts listening; activate runs for every later start that asks.
    bool Listen(std::function<void()> activate);
    // The socket's name.
    const std::string& Name() const { return name_; }

private:
    std::string lockPath_;
    std::string name_;
    int lockFd_ = -1;
    std::unique_ptr<QLocalServer> server_;
};

/*
 * Decides at start-up whether this process is the user's first client, and carries a wake-up
 * request from a later one to the first. The lock path and the socket name both derive from the
 * same settings folder, so two processes of one user meet at the same pair.
 * IsAnotherInstanceRunning must run before Listen, which refuses a process without the lock. The
 * exchange is one line each way, after which the first instance closes the connection.
 */
#include "client/shell/app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

#include "platform/registry/registry.h"

namespace {

// Limits each wait on its own, not the whole exchange.
constexpr int kAnswerMs = 5000;
constexpr char kActivate[] = "activate\n";
constexpr char kDone[] = "done\n";

}  // namespace

CSingleInstance::CSingleInstance() {
    const std::string root = ax::platform::registry::RootFolder(ax::platform::registry::Root::User);
    std::error_code ignored;
    std::filesystem::create_directories(root, ignored);
    lockPath_ = root + "/.ambrix-client.lock";
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(root), QCryptographicHash::Sha256).toHex().left(16);
    name_ = "PreventSecondInstanceOfThisApp-" + std::to_string(::getuid()) + "-" + hash.toStdString();
}

CSingleInstance::~CSingleInstance() {
    if (server_ != nullptr) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

bool CSingleInstance::IsAnotherInstanceRunning() {
    lockFd_ = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The lock lasts as long as this descriptor stays open, so it is kept in lockFd_; the system
    // drops it when the process ends, even by a crash.
    if (lockFd_ >= 0 && ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return false;
    if (lockFd_ >= 0) {
        ::close(lockFd_);
        lockFd_ = -1;
    }
    // The first instance holds the lock: ask it to come forward.
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(name_));
    if (!socket.waitForConnected(kAnswerMs)) return false;
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(kAnswerMs)) return false;
    // The answer may arrive in pieces. sizeof counts the closing zero, so the loop waits for 5
    // bytes.
    while (socket.bytesAvailable() < static_cast<qint64>(sizeof kDone - 1))
        if (!socket.waitForReadyRead(kAnswerMs)) return false;
    return socket.readLine().toStdString() == kDone;
}

bool CSingleInstance::Listen(std::function<void()> activate) {
    if (lockFd_ < 0) return false;
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // This process holds the lock, so a socket left behind is stale.
    QLocalServer::removeServer(QString::fromStdString(name_));
    if (!server_->listen(QString::fromStdString(name_))) return false;
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this, activate] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, activate] {
                if (!socket->canReadLine()) return;
                if (socket->readLine() == kActivate) {
                    // The answer goes out only after activate returns, so a callback slower than
                    // kAnswerMs makes the later process give up waiting.
                    if (activate) activate();
                    socket->write(kDone);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

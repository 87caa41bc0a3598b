#include "app/single_instance.h"

#include "app/command_line.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int waitMilliseconds = 5000;

} // namespace

long peerUserId(qintptr descriptor)
{
    struct ucred credentials { };
    socklen_t size = sizeof credentials;
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
}

QString instanceSocketPath()
{
    // Only the session's own runtime folder: a folder made up in /tmp could
    // be one another user prepared.
    QByteArray folder = qgetenv("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !folder.startsWith('/'))
        return {};
    struct stat status { };
    if (stat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != getuid()
        || (status.st_mode & 077) != 0)
        return {};
    return QString::fromLocal8Bit(folder) + QStringLiteral("/ostrevan.socket");
}

bool handOverFiles(const QStringList& names, const QString& socketPath)
{
    if (socketPath.isEmpty() || names.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(waitMilliseconds))
        return false;
    // Only an editor of our own user may be given our file names.
    if (peerUserId(socket.socketDescriptor()) != static_cast<long>(getuid()))
        return false;
    std::vector<std::string> list;
    for (const QString& name : names)
        list.push_back(name.toStdString());
    QByteArray text = QByteArray::fromStdString(joinHandOver(list));
    if (text.size() > handOverLimit)
        return false;
    socket.write(text);
    socket.write("\0", 1);
    if (!socket.waitForBytesWritten(waitMilliseconds))
        return false;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(waitMilliseconds))
            return false;
    return socket.read(1) == "1";
}

InstanceServer::InstanceServer(QObject* parent)
    : QObject(parent)
    , server_(new QLocalServer(this))
{
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString& socketPath)
{
    if (socketPath.isEmpty())
        return false;
    // Listening would rename a new socket over a running editor's one; the
    // lock beside it says whether one runs (a lock of an ended process is
    // taken over).
    auto lock = std::make_unique<QLockFile>(socketPath + QStringLiteral(".lock"));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    // A socket file left by an editor that ended without removing it.
    QLocalServer::removeServer(socketPath);
    if (!server_->listen(socketPath))
        return false;
    lock_ = std::move(lock);
    return true;
}

QString InstanceServer::path() const
{
    return server_->fullServerName();
}

void InstanceServer::accept()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (peerUserId(socket->socketDescriptor()) != static_cast<long>(getuid())) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        readFrom(socket);
    }
}

void InstanceServer::readFrom(QLocalSocket* socket)
{
    // A message may arrive in pieces; what came so far waits on the socket.
    QByteArray buffer = socket->property("handOver").toByteArray() + socket->readAll();
    if (buffer.size() > handOverLimit + 1) {
        socket->abort();
        return;
    }
    socket->setProperty("handOver", buffer);
    qsizetype end = buffer.indexOf('\0');
    if (end < 0)
        return;
    std::optional<std::vector<std::string>> names = splitHandOver(buffer.left(end).toStdString());
    if (!names) {
        socket->write("0");
        socket->disconnectFromServer();
        return;
    }
    QStringList list;
    for (const std::string& name : *names)
        list << QString::fromStdString(name);
    socket->write("1");
    socket->flush();
    socket->disconnectFromServer();
    emit filesReceived(list);
}

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// Hand-over of file names to a running editor of the same user, over a
// local socket in the user's runtime folder. Both sides check the peer's
// user id; a message is at most handOverLimit bytes.
constexpr qint64 handOverLimit = 1 << 20;

// The socket's path in $XDG_RUNTIME_DIR; empty when that is unset or not a
// folder of this user's alone (then every start is a separate instance).
QString instanceSocketPath();

// Sends the names to the running instance; true when it took them.
bool handOverFiles(const QStringList& names, const QString& socketPath = instanceSocketPath());

class InstanceServer : public QObject {
    Q_OBJECT
public:
    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;
    // Listens on the path unless another editor does; a socket file left by
    // an editor that ended is replaced.
    bool listen(const QString& socketPath = instanceSocketPath());
    QString path() const;

signals:
    void filesReceived(const QStringList& names);

private:
    void accept();
    void readFrom(QLocalSocket* socket);

    QLocalServer* server_;
    std::unique_ptr<QLockFile> lock_;
};

// The user id of the process at the other end of a connected local socket
// descriptor, or -1.
long peerUserId(qintptr descriptor);

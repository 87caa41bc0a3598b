// The other end of a hand-over, for tests that need it in a process of its
// own (possibly of another user):
//   handover_probe <socket> <name>...        hands the names over the way a
//       second start does; exit status 0 when they were taken
//   handover_probe --raw <socket> <name>...  sends the message without any
//       check of the peer; exit status 0 when the answer is yes
//   handover_probe --serve <socket>          a receiver that checks nobody:
//       prints "listening", then answers yes to one message and prints each
//       name it was given on a line of its own
#include "app/command_line.h"
#include "app/single_instance.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include <cstdio>
#include <cstring>

namespace {

QByteArray message(char** names, int count)
{
    std::vector<std::string> list(names, names + count);
    return QByteArray::fromStdString(joinHandOver(list)) + '\0';
}

int sendRaw(const QString& socketPath, const QByteArray& text)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(-1))
        return 1;
    socket.write(text);
    socket.waitForBytesWritten(-1);
    // The answer, or the receiver closing the connection without one.
    while (socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState)
        socket.waitForReadyRead(-1);
    return socket.read(1) == "1" ? 0 : 1;
}

int serve(const QString& socketPath)
{
    QLocalServer server;
    server.setSocketOptions(QLocalServer::WorldAccessOption);
    QLocalServer::removeServer(socketPath);
    if (!server.listen(socketPath))
        return 1;
    std::puts("listening");
    std::fflush(stdout);
    if (!server.waitForNewConnection(-1))
        return 1;
    QLocalSocket* socket = server.nextPendingConnection();
    QByteArray text;
    while (!text.contains('\0') && socket->state() == QLocalSocket::ConnectedState) {
        socket->waitForReadyRead(-1);
        text += socket->readAll();
    }
    socket->write("1");
    socket->waitForBytesWritten(-1);
    auto names = splitHandOver(text.left(text.indexOf('\0')).toStdString());
    for (const std::string& name : names.value_or(std::vector<std::string> {}))
        std::puts(name.c_str());
    std::fflush(stdout);
    socket->disconnectFromServer();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], "--raw") == 0)
        return sendRaw(QString::fromLocal8Bit(argv[2]), message(argv + 3, argc - 3));
    if (argc == 3 && std::strcmp(argv[1], "--serve") == 0)
        return serve(QString::fromLocal8Bit(argv[2]));
    if (argc < 3)
        return 2;
    QStringList names;
    for (int i = 2; i < argc; ++i)
        names << QString::fromLocal8Bit(argv[i]);
    return handOverFiles(names, QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}

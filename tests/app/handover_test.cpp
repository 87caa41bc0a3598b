#include "app/command_line.h"
#include "app/single_instance.h"
#include "support/temporary_folder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "handover_tests";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

struct Received {
    QList<QStringList> lists;
};

// Runs a program to its end while the server keeps answering.
int runWhileServing(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    loop.exec();
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class HandOverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        // Other users must reach the folder to be refused by the server
        // rather than by the file system.
        chmod(folder.path().c_str(), 0755);
        socketPath = QString::fromStdString(folder.path()) + "/ostrevan.socket";
        ASSERT_TRUE(server.listen(socketPath));
        QObject::connect(
            &server, &InstanceServer::filesReceived, [this](const QStringList& names) { received.lists << names; });
    }
    TemporaryFolder folder;
    QString socketPath;
    InstanceServer server;
    Received received;
};

TEST_F(HandOverTest, NamesArriveInOrderAndTheSenderHearsYes)
{
    QStringList names = { "/music/a b.wav", "/music/\"quoted\".wav", "/музыка/c.wav" };
    EXPECT_EQ(runWhileServing(OSTREVAN_PROBE, QStringList { socketPath } + names), 0);
    ASSERT_EQ(received.lists.size(), 1);
    EXPECT_EQ(received.lists[0], names);
}

TEST_F(HandOverTest, TheSocketIsForItsUserAlone)
{
    struct stat status { };
    ASSERT_EQ(stat(socketPath.toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_mode & 077, 0u);
}

TEST_F(HandOverTest, AnotherUserIsRefusedEvenWhenTheSocketIsOpenToAll)
{
    if (geteuid() != 0 || QProcess::execute("setpriv", { "--version" }) != 0)
        GTEST_SKIP() << "needs root and setpriv to act as another user";
    QStringList asNobody = { "--reuid=65534", "--regid=65534", "--clear-groups", OSTREVAN_PROBE, socketPath, "/a.wav" };
    // As the socket is made: the file system already keeps them out.
    EXPECT_EQ(runWhileServing("setpriv", asNobody), 1);
    // Opened up by mistake: the server's check of the peer still refuses.
    chmod(socketPath.toLocal8Bit().constData(), 0777);
    EXPECT_EQ(runWhileServing("setpriv", asNobody), 1);
    EXPECT_TRUE(received.lists.isEmpty());
}

TEST_F(HandOverTest, MalformedOrOversizedMessagesAreRefused)
{
    for (QByteArray message : { QByteArray("\"/a\"x") + '\0', QByteArray(handOverLimit + 16, 'x') }) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        ASSERT_TRUE(socket.waitForConnected(-1));
        socket.write(message);
        QEventLoop loop;
        QObject::connect(&socket, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
        QObject::connect(&socket, &QLocalSocket::readyRead, &loop, &QEventLoop::quit);
        if (socket.state() == QLocalSocket::ConnectedState)
            loop.exec();
        EXPECT_NE(socket.readAll(), QByteArray("1"));
    }
    EXPECT_TRUE(received.lists.isEmpty());
}

TEST_F(HandOverTest, ARunningServerIsNeverTakenOver)
{
    InstanceServer second;
    EXPECT_FALSE(second.listen(socketPath));
    EXPECT_EQ(runWhileServing(OSTREVAN_PROBE, { socketPath, "/a.wav" }), 0);
    EXPECT_EQ(received.lists.size(), 1);
}

TEST(HandOverServer, ASocketLeftByAnEndedEditorIsReplaced)
{
    application();
    TemporaryFolder folder;
    QString path = QString::fromStdString(folder.path()) + "/ostrevan.socket";
    {
        // An editor that ended without removing its socket file.
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    InstanceServer server;
    EXPECT_TRUE(server.listen(path));
    QList<QStringList> received;
    QObject::connect(&server, &InstanceServer::filesReceived, [&](const QStringList& names) { received << names; });
    EXPECT_EQ(runWhileServing(OSTREVAN_PROBE, { path, "/b.wav" }), 0);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], QStringList { "/b.wav" });
}

TEST(HandOverPath, NoRuntimeFolderMeansNoHandOver)
{
    EXPECT_FALSE(handOverFiles({ "/a.wav" }, QString()));
}

} // namespace

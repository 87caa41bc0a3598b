#include "app/command_line.h"
#include "app/single_instance.h"
#include "support/required_tools.h"
#include "support/temporary_folder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "handover_tests";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// setpriv's arguments that run the rest of a command as the user nobody.
const QStringList asNobody = { "--reuid=nobody", "--regid=nogroup", "--clear-groups" };

// Acting as another user takes root and setpriv.
std::optional<std::string> requireAnotherUser()
{
    if (auto missing = requireCondition(geteuid() == 0, "root (to act as another user)"))
        return missing;
    return requireTool("setpriv");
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

// Another user's process is refused by each side on its own: the receiver
// answers no client of another user, whatever that client checks itself,
// and the sender talks to no receiver of another user, whatever that
// receiver answers.
TEST_F(HandOverTest, TheReceiverRefusesAClientOfAnotherUser)
{
    SKIP_WITHOUT(requireAnotherUser());
    QStringList raw = { "--raw", socketPath, "/a.wav" };
    // As the socket is made: the file system already keeps them out.
    EXPECT_EQ(runWhileServing("setpriv", asNobody + QStringList { OSTREVAN_PROBE } + raw), 1);
    // Opened up by mistake: the receiver's check of the peer still refuses.
    chmod(socketPath.toLocal8Bit().constData(), 0777);
    EXPECT_EQ(runWhileServing("setpriv", asNobody + QStringList { OSTREVAN_PROBE } + raw), 1);
    EXPECT_TRUE(received.lists.isEmpty());
    // The same client of our own user is answered.
    EXPECT_EQ(runWhileServing(OSTREVAN_PROBE, raw), 0);
    EXPECT_EQ(received.lists, QList<QStringList> { { "/a.wav" } });
}

TEST(HandOverSender, GivesNothingToAReceiverOfAnotherUser)
{
    application();
    SKIP_WITHOUT(requireAnotherUser());
    TemporaryFolder folder;
    chmod(folder.path().c_str(), 0777);
    QString socketPath = QString::fromStdString(folder.path()) + "/ostrevan.socket";
    // A receiver that answers everyone yes, of another user.
    QProcess receiver;
    receiver.start("setpriv", asNobody + QStringList { OSTREVAN_PROBE, "--serve", socketPath });
    QByteArray said;
    while (!said.contains("listening\n") && receiver.waitForReadyRead(-1))
        said += receiver.readAllStandardOutput();
    ASSERT_TRUE(said.contains("listening\n")) << receiver.readAllStandardError().toStdString();

    EXPECT_FALSE(handOverFiles({ "/a.wav" }, socketPath));
    ASSERT_TRUE(receiver.waitForFinished(-1));
    said += receiver.readAllStandardOutput();
    EXPECT_EQ(said, "listening\n") << "the receiver was given the names";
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

// The runtime folder the socket lives in, as $XDG_RUNTIME_DIR names it.
class RuntimeFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        const char* before = std::getenv("XDG_RUNTIME_DIR");
        saved = before ? std::optional<std::string>(before) : std::nullopt;
        chmod(folder.path().c_str(), 0700);
    }
    void TearDown() override
    {
        if (saved)
            setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    // Whether a receiver listening in the folder is handed the names when
    // the socket's path comes from the environment.
    bool handedOver()
    {
        InstanceServer server;
        if (!server.listen(QString::fromStdString(folder.path()) + "/ostrevan.socket"))
            return false;
        QList<QStringList> received;
        QObject::connect(&server, &InstanceServer::filesReceived, [&](const QStringList& names) { received << names; });
        int status = runWhileServing(OSTREVAN_PROBE, { instanceSocketPath(), "/a.wav" });
        return status == 0 && received.size() == 1;
    }

    TemporaryFolder folder;
    std::optional<std::string> saved;
};

TEST_F(RuntimeFolder, OnlyAFolderOfOursAloneCarriesTheSocket)
{
    setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    EXPECT_EQ(instanceSocketPath(), QString::fromStdString(folder.path()) + "/ostrevan.socket");
    EXPECT_TRUE(handedOver());

    for (mode_t mode : { 0750, 0705, 0701, 0710 }) {
        chmod(folder.path().c_str(), mode);
        EXPECT_EQ(instanceSocketPath(), QString()) << std::oct << mode;
        EXPECT_FALSE(handedOver()) << std::oct << mode;
    }
}

TEST_F(RuntimeFolder, AFolderOfAnotherUserCarriesNone)
{
    SKIP_WITHOUT(requireAnotherUser());
    passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(folder.path().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    EXPECT_EQ(instanceSocketPath(), QString());
    EXPECT_FALSE(handedOver());
}

TEST_F(RuntimeFolder, NoneWithoutAnAbsoluteFolder)
{
    std::string file = folder.path() + "/file";
    std::FILE* made = std::fopen(file.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    chmod(file.c_str(), 0700);
    // A folder of ours alone, named relative to the working folder.
    std::string relative = "runtime";
    ASSERT_EQ(mkdir((folder.path() + "/" + relative).c_str(), 0700), 0);
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    for (std::string value : { std::string(), relative, file, folder.path() + "/missing" }) {
        setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
        EXPECT_EQ(instanceSocketPath(), QString()) << value;
    }
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(instanceSocketPath(), QString());
    std::filesystem::current_path(before);
}

} // namespace

// The editor program itself, started as a user would start it.
#include "config/config_store.h"
#include "config/settings_key.h"
#include "config/sqlite_store.h"
#include "support/temporary_folder.h"
#include "support/required_tools.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace {

// Created once and never deleted, so the application outlives every test, and QProcess always has
// a core application to run under.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "editor_program_tests";
    static char* argv[] = { name, nullptr };
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

class EditorProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        // The runtime folder gets owner-only permissions, which Qt expects of XDG_RUNTIME_DIR.
        chmod(runtime.path().c_str(), 0700);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // Every test gets fresh config, runtime and state folders, so the editor starts with no
        // settings, no socket and no leftover workspaces.
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home.path()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
        // Its own workspaces: what an editor of the user's left unsaved is never offered here.
        environment.insert("XDG_STATE_HOME", QString::fromStdString(home.path() + "/state"));
    }

    void start(QProcess& process, const QStringList& arguments)
    {
        process.setProcessEnvironment(environment);
        process.start(OSTREVAN_EDITOR, arguments);
        // -1 waits without a time limit until the process has started.
        ASSERT_TRUE(process.waitForStarted(-1));
    }
    // Waits for the program's end; a program that never ends is killed and
    // the test fails rather than hangs.
    int finish(QProcess& process)
    {
        // The run is allowed two minutes (120000 ms) before it is killed.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished(-1);
            ADD_FAILURE() << "the editor did not end";
            return -1;
        }
        // A crash or kill is reported as -1, so it can never pass for the exit code 0 that the
        // tests expect.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    std::string makeSound(const char* name)
    {
        std::string path = files.path() + "/" + name;
        // sox writes 0.1 s of a 300 Hz sine, mono at 8000 Hz (800 frames); the path is
        // single-quoted for the shell.
        std::system(("sox -n -r 8000 -c 1 '" + path + "' synth 0.1 sine 300").c_str());
        return path;
    }

    TemporaryFolder home, runtime, files;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(EditorProgram, OpensAnAbsolutePathAndStoresTheDefaultsOnAFreshStart)
{
    SKIP_WITHOUT(requireTool("sox"));
    std::string sound = makeSound("t.wav");
    QProcess editor;
    // -close ends the editor once it has opened the file, so finish returns without a kill.
    start(editor, { "-nosplash", QString::fromStdString(sound), "-close" });
    ASSERT_EQ(finish(editor), 0) << editor.readAllStandardError().toStdString();
    // The file was opened and, when the editor closed, its window put it at
    // the top of the recent files.
    SqliteStore stored(home.path() + "/Ostrevan/user.db", SqliteStore::Mode::ReadOnly);
    SettingsKey recent(stored, "Recent Files");
    EXPECT_EQ(recent.readText("0", ""), sound);
    SettingsKey options(stored, "Options");
    // These are the defaults a fresh start writes to the store: startup options 8 and 15 undo
    // levels.
    EXPECT_EQ(options.readInteger("StartupOptions", -1), 8);
    EXPECT_EQ(options.readInteger("UndoLevels", -1), 15);
    // The key name is read exactly as it is written here.
    EXPECT_FALSE(options.readText("TempoararyFolder", "").empty());
}

TEST_F(EditorProgram, SameHandsTheFilesToTheRunningEditorAndEndsAtOnce)
{
    SKIP_WITHOUT(requireTool("sox"));
    std::string a = makeSound("a.wav"), b = makeSound("b.wav");
    QProcess first;
    start(first, { "-nosplash" });
    // The socket in the runtime folder marks the first editor as ready to take files.
    QString socket = QString::fromStdString(runtime.path()) + "/ostrevan.socket";
    // Polls in 50 ms steps and gives up early if the first editor has already ended.
    while (!QFileInfo::exists(socket) && first.state() == QProcess::Running)
        first.waitForFinished(50);
    ASSERT_TRUE(QFileInfo::exists(socket));

    QProcess second;
    // With an editor already listening, -same only hands the two files over and exits with 0.
    start(second, { "-same", QString::fromStdString(a), QString::fromStdString(b) });
    EXPECT_EQ(finish(second), 0);
    // The first editor was started without -close, so it is terminated here.
    first.terminate();
    first.waitForFinished(-1);
}

TEST_F(EditorProgram, SameWithoutARunningEditorStartsOneOfItsOwn)
{
    SKIP_WITHOUT(requireTool("sox"));
    std::string a = makeSound("a.wav");
    QProcess editor;
    // No socket exists here, so -same starts an editor of its own; the file at the top of the
    // recent list shows that this editor opened it.
    start(editor, { "-same", QString::fromStdString(a), "-close" });
    EXPECT_EQ(finish(editor), 0);
    SqliteStore stored(home.path() + "/Ostrevan/user.db", SqliteStore::Mode::ReadOnly);
    SettingsKey recent(stored, "Recent Files");
    EXPECT_EQ(recent.readText("0", ""), a);
}

// --help prints the switches and ends at once: even with no display to
// start the editor on, it succeeds, and it opens nothing it is given.
TEST_F(EditorProgram, HelpPrintsTheSwitchesAndStartsNothing)
{
    for (const char* flag : { "--help", "-h" }) {
        SCOPED_TRACE(flag);
        QProcessEnvironment bare = environment;
        // With no platform or display left, any attempt to start the window would fail, so success
        // shows that help ends before that point.
        for (const char* name : { "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY" })
            bare.remove(QString::fromLatin1(name));
        QProcess editor;
        editor.setProcessEnvironment(bare);
        // The path does not exist, so any attempt to open it would show up.
        editor.start(OSTREVAN_EDITOR, { QString::fromLatin1(flag), QStringLiteral("/nonexistent/x.wav") });
        ASSERT_TRUE(editor.waitForStarted(-1));
        ASSERT_EQ(finish(editor), 0) << editor.readAllStandardError().toStdString();
        QString usage = QString::fromUtf8(editor.readAllStandardOutput());
        EXPECT_TRUE(usage.startsWith(QStringLiteral("Usage: ostrevan"))) << usage.toStdString();
        // Each switch must appear with its dash and a following space.
        for (const char* name : { "nosplash", "install", "config", "same", "play", "record", "new", "close" })
            EXPECT_TRUE(usage.contains(QStringLiteral("-") + QString::fromLatin1(name) + QLatin1Char(' '))) << name;
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home.path()) + QStringLiteral("/Ostrevan")))
            << "no settings were written";
    }
}

// The settings folder reached through a link is the user's own; a store
// that cannot be used is said once and the editor runs on its defaults.
TEST_F(EditorProgram, StartsWhateverBecameOfTheSettingsStore)
{
    const struct {
        const char* name;
        // Prepares XDG_CONFIG_HOME; answers where the database ends up.
        std::function<std::string(const std::string& home)> prepare;
        bool told;
    } rows[] = {
        { "a linked settings folder",
            [](const std::string& home) {
                std::filesystem::create_directories(home + "/real");
                // The settings folder is a link to real, so the database must end up under real.
                std::filesystem::create_directory_symlink(home + "/real", home + "/Ostrevan");
                return home + "/real/user.db";
            },
            false },
        { "a damaged store",
            [](const std::string& home) {
                std::filesystem::create_directories(home + "/Ostrevan");
                // 4096 'Z' bytes are not a valid SQLite file.
                std::ofstream(home + "/Ostrevan/user.db") << std::string(4096, 'Z');
                return home + "/Ostrevan/user.db";
            },
            true },
        { "a store that cannot be opened",
            [](const std::string& home) {
                // A folder stands where the database file should be, so the store cannot be
                // opened.
                std::filesystem::create_directories(home + "/Ostrevan/user.db");
                return home + "/Ostrevan/user.db";
            },
            true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TemporaryFolder settings;
        std::string database = row.prepare(settings.path());
        // Each row uses its own config home in place of the one set in SetUp.
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(settings.path()));
        QProcess editor;
        start(editor, { "-nosplash", "-close" });
        ASSERT_EQ(finish(editor), 0);
        std::string errors = editor.readAllStandardError().toStdString();
        // An uncaught exception would print this line before the process aborted.
        EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
        size_t said = errors.find("The settings store cannot be used");
        EXPECT_EQ(said != std::string::npos, row.told) << errors;
        if (said != std::string::npos)
            EXPECT_EQ(errors.find("The settings store cannot be used", said + 1), std::string::npos) << "said once";
        struct stat status { };
        ASSERT_EQ(::stat(database.c_str(), &status), 0);
        // Only a regular file is checked for size; in the last row the path is a folder.
        if (S_ISREG(status.st_mode))
            EXPECT_GT(status.st_size, 0) << "no empty database";
        if (!row.told) {
            // In the linked case the defaults must have been written through the link.
            SqliteStore stored(database, SqliteStore::Mode::ReadOnly);
            EXPECT_EQ(SettingsKey(stored, "Options").readInteger("UndoLevels", -1), 15);
        }
    }
}

} // namespace

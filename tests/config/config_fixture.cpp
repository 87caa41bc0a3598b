/*
 * Gives the config tests a private store and a way to run helper programs. SetUp makes a fresh
 * temporary directory and points XDG_CONFIG_HOME at it, store() opens the user store on first use,
 * and TearDown closes it before deleting the directory. runProgram forks and executes a command,
 * collecting its standard output and error separately. runPython builds on it, and
 * pythonStoreHelpers gives scripts functions that reach keys and values directly in the store's
 * SQLite tables.
 */
#include "config_fixture.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

void ConfigTest::SetUp()
{
    char pattern[] = "/tmp/ostrevan-config-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    // The last argument 1 replaces any value already set, for the rest of the process.
    setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
}

void ConfigTest::TearDown()
{
    // The store is closed before the directory is deleted; a failure to delete is ignored.
    closeStore();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

ConfigStore& ConfigTest::store()
{
    if (!store_)
        store_ = openUserStore();
    return *store_;
}

ProgramResult runProgram(const std::vector<std::string>& arguments)
{
    int output[2], errors[2];
    // O_CLOEXEC keeps these pipe ends from passing into the executed program; the copies dup2
    // makes on 1 and 2 do not carry the flag.
    if (pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0)
        return {};
    pid_t child = fork();
    if (child == 0) {
        dup2(output[1], 1);
        dup2(errors[1], 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only when execv fails, so the parent sees exit status 127.
        _exit(127);
    }
    close(output[1]);
    close(errors[1]);
    ProgramResult result;
    // Both pipes are drained from one poll loop, so a child that fills its error pipe cannot stall
    // while the parent waits on output.
    pollfd streams[2] = { { output[0], POLLIN, 0 }, { errors[0], POLLIN, 0 } };
    std::string* targets[2] = { &result.output, &result.errors };
    int open = 2;
    while (open > 0) {
        if (poll(streams, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char buffer[4096];
            ssize_t count = read(streams[i].fd, buffer, sizeof buffer);
            if (count > 0) {
                targets[i]->append(buffer, count);
            } else {
                // End of file or a read error closes that stream; poll skips a negative fd, and
                // the loop ends once both are closed.
                close(streams[i].fd);
                streams[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal reports -1.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string runPython(const std::string& script, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command = { OSTREVAN_PYTHON3, "-c", script };
    command.insert(command.end(), arguments.begin(), arguments.end());
    ProgramResult result = runProgram(command);
    // When the script fails, its error output is shown with the failure.
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    return result.output;
}

// key() walks the path from parent 0 one name at a time, matching lower-cased names and creating
// missing keys unless create is false; put replaces a value with the same folded name.
const char* const pythonStoreHelpers = R"py(
import sqlite3, struct, sys
con = sqlite3.connect(sys.argv[1])
def fold(name):
    return name.lower()
def key(path, create=True):
    k = 0
    for name in path.split('\\'):
        row = con.execute("SELECT id FROM config_keys WHERE parent = ? AND folded = ?", (k, fold(name))).fetchone()
        if row is None:
            if not create:
                return None
            k = con.execute("INSERT INTO config_keys(parent, name, folded) VALUES (?, ?, ?)",
                            (k, name, fold(name))).lastrowid
        else:
            k = row[0]
    return k
def put(path, name, data):
    con.execute("INSERT OR REPLACE INTO config_values(key, name, folded, data) VALUES (?, ?, ?, ?)",
                (key(path), name, fold(name), data))
def values(path):
    k = key(path, False)
    if k is None:
        return []
    return con.execute("SELECT name, typeof(data), data FROM config_values WHERE key = ? ORDER BY id",
                       (k,)).fetchall()
)py";

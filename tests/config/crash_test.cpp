/*
 * Forks a child that keeps writing presets and chains into the user store, kills it at a random
 * moment, and repeats this for eight rounds. The child reports an index through a pipe only after
 * both that iteration's preset and its chain are saved, and the parent keeps the last index
 * reported in each round. Afterwards the file must pass SQLite's integrity check, and every
 * reported preset must read back. Each round's chain must be exactly the last reported one or the
 * next, never a mixture of the two.
 */
#include "config/chains.h"
#include "config/settings_key.h"
#include "config/settings_stream.h"
#include "config_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <map>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using CrashTest = ConfigTest;

std::string roundKey(int round)
{
    // Each round writes under its own key, so a later round never overwrites an earlier round's
    // presets.
    return "Presets\\Effect\\Crash\\Round " + std::to_string(round);
}

std::string presetName(int index)
{
    return "Preset " + std::to_string(index);
}

// Iteration i writes a preset that names itself, then replaces the round's
// chain by one of 1 + i % 5 effects whose settings are the byte i, and only
// then reports i as done.
std::vector<ChainLink> chainOf(int index)
{
    std::vector<ChainLink> links;
    // Index 7, for example, gives 1 + 7 % 5 = 3 links, each storing the single byte 7. Because the
    // count changes between iterations, a half-replaced chain would show the wrong number of
    // values.
    for (int k = 0; k < 1 + index % 5; ++k) {
        links.push_back({ "Effect " + std::to_string(k) + " <Ostrevan*>", [index](Obase::ConfigWrite& stream) {
                             // The cast keeps index modulo 256, which is why the check below
                             // compares against last & 0xFF.
                             unsigned char byte = static_cast<unsigned char>(index);
                             return stream.writeData(&byte, 1);
                         } });
    }
    return links;
}

// Runs only in the forked child and ends only through _exit, so the parent's test state is never
// torn down twice. Exit codes 2, 3 and 4 name the step that failed, and 0 means the loop finished
// before the kill.
[[noreturn]] void writeUntilKilled(int round, int reports)
{
    try {
        std::unique_ptr<ConfigStore> opened = openUserStore();
        ConfigStore& store = *opened;
        for (int32_t index = 0; index < 1000000; ++index) {
            SettingsWriter stream;
            // Each preset holds the round, the index and index % 50 x's, so the reader can tell
            // exactly which write it found.
            stream.writeData(&round, 4);
            stream.writeData(&index, 4);
            stream.writeString(std::string(index % 50, 'x').c_str());
            stream.save(store, roundKey(round), presetName(index));
            if (!saveChain(store, "Round " + std::to_string(round), chainOf(index)))
                _exit(3);
            // The report comes only after both saves have returned, so a reported index means both
            // are stored.
            if (write(reports, &index, 4) != 4)
                _exit(4);
        }
    } catch (...) {
        _exit(2);
    }
    _exit(0);
}

// Reads reports until the pipe closes, or until a report has come and the
// moment has passed, whichever is first.
void collectReports(int pipe, std::chrono::steady_clock::time_point until, int& lastDone)
{
    pollfd wait = { pipe, POLLIN, 0 };
    for (;;) {
        // A timeout of -1 blocks until data arrives or the pipe closes. The deadline counts only
        // once a report has come, so a deadline of now still waits for the first one.
        int timeout = -1;
        if (lastDone >= 0 && until != std::chrono::steady_clock::time_point::max()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            // A deadline already past gives a timeout of 0, which reads only the reports already
            // waiting.
            timeout = std::max<int>(0, static_cast<int>(left.count()));
        }
        // A timeout or error from poll ends the collection, and so does read returning 0 once the
        // child's end is closed.
        if (poll(&wait, 1, timeout) <= 0)
            return;
        int32_t index;
        if (read(pipe, &index, 4) != 4)
            return;
        lastDone = index;
    }
}

TEST_F(CrashTest, AKilledWriterLeavesAnIntactStoreWithEveryReportedWrite)
{
    store();
    // The child opens its own connection; none may be shared across fork.
    closeStore();
    // The fixed seed makes the kill delays the same on every run, so a failure can be repeated.
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> delay(0, 40);
    constexpr int rounds = 8;
    std::map<int, int> lastDone;
    for (int round = 0; round < rounds; ++round) {
        int reports[2];
        ASSERT_EQ(pipe(reports), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(reports[0]);
            writeUntilKilled(round, reports[1]);
        }
        close(reports[1]);
        int last = -1;
        // Kill only once the writer has finished something, at a random
        // moment after that.
        auto firstReport = std::chrono::steady_clock::now();
        // The deadline is already past, so this returns as soon as the first report is in and
        // nothing more is pending.
        collectReports(reports[0], firstReport, last);
        collectReports(reports[0], std::chrono::steady_clock::now() + std::chrono::milliseconds(delay(random)), last);
        kill(child, SIGKILL);
        // The child held the only write end, so after the kill this drains any reports sent just
        // before death until the end of the pipe.
        collectReports(reports[0], std::chrono::steady_clock::time_point::max(), last);
        close(reports[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // If the child exited by itself, its exit status from writeUntilKilled tells which step
        // failed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << WEXITSTATUS(status);
        lastDone[round] = last;
        ASSERT_GE(last, 0);
    }

    std::string script = std::string(pythonStoreHelpers) + "print(con.execute('PRAGMA integrity_check').fetchone()[0])";
    ASSERT_EQ(runPython(script, { databasePath() }), "ok\n");

    for (auto [round, last] : lastDone) {
        SCOPED_TRACE("round " + std::to_string(round) + ", last reported " + std::to_string(last));
        for (int index = 0; index <= last; ++index) {
            SettingsReader stream(store(), roundKey(round), presetName(index));
            int32_t storedRound = -1, storedIndex = -1;
            char text[64];
            ASSERT_TRUE(stream.readData(&storedRound, 4));
            ASSERT_TRUE(stream.readData(&storedIndex, 4));
            ASSERT_TRUE(stream.readString(text, sizeof text));
            EXPECT_EQ(storedRound, round);
            EXPECT_EQ(storedIndex, index);
            EXPECT_EQ(std::string(text), std::string(index % 50, 'x'));
        }
        // The chain is whole: the last reported one, or the one being
        // written when the writer died, never a mixture.
        SettingsKey chain(store(), "Chains\\Round " + std::to_string(round));
        std::vector<std::string> names = chain.valueNames();
        ASSERT_FALSE(names.empty());
        auto settings = chain.readBinary(names.front());
        ASSERT_TRUE(settings && settings->size() == 1);
        int index = (*settings)[0];
        // The child may have saved chain last + 1 and died before reporting it, so either of those
        // two may be stored.
        EXPECT_TRUE(index == (last & 0xFF) || index == ((last + 1) & 0xFF)) << index;
        // The link count follows from which chain it is. With last 6 and a stored byte of 7, the
        // chain is index 7's, with 1 + 7 % 5 = 3 links.
        int count = 1 + (index == (last & 0xFF) ? last : last + 1) % 5;
        ASSERT_EQ(names.size(), static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            // Stored names carry a 1-based position and a colon before each effect name, so the
            // order of the links is checked too.
            EXPECT_EQ(names[k], std::to_string(k + 1) + ":Effect " + std::to_string(k) + " <Ostrevan*>");
            EXPECT_EQ(chain.readBinary(names[k]), ConfigBytes { static_cast<unsigned char>(index) });
        }
    }
}

} // namespace

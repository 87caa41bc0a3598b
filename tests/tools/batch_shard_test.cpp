/*
 * Tests how a run is split into numbered shares: parseBatchShard reads a share written as
 * number/count, inBatchShard decides from a path alone whether it belongs to a share, and
 * slurmArrayShard works out the share from a Slurm array task's environment variables. The tests
 * check that the parser takes nothing but digits in range, that shares split any list into
 * disjoint parts whatever its order, that given paths stay in given shares, and that each array
 * setting gives either a share or an error naming what is wrong.
 */
#include "tools/batch_shard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Paths spread over folders of 100, with spaces in the names, so many paths share long prefixes.
std::vector<std::string> archivePaths(int count)
{
    std::vector<std::string> paths;
    for (int index = 0; index < count; ++index)
        paths.push_back("archive/" + std::to_string(index / 100) + "/take " + std::to_string(index) + ".wav");
    return paths;
}

TEST(BatchShard, ParsesOnlyAShareWithinItsCount)
{
    // Only digits/digits with 1 ≤ number ≤ count pass: zero, a number past the count, signs, a
    // missing part, a leading space, trailing text, a second slash, a word and a count too large
    // for a 64-bit integer all give nullopt.
    struct Case {
        const char* text;
        std::optional<BatchShard> shard;
    } cases[] = {
        { "1/1", BatchShard { 1, 1 } },
        { "3/4", BatchShard { 3, 4 } },
        { "4/4", BatchShard { 4, 4 } },
        { "0/4", std::nullopt },
        { "5/4", std::nullopt },
        { "1/0", std::nullopt },
        { "-1/4", std::nullopt },
        { "1/-4", std::nullopt },
        { "2", std::nullopt },
        { "2/", std::nullopt },
        { "/4", std::nullopt },
        { "2/4x", std::nullopt },
        { " 2/4", std::nullopt },
        { "2/4/8", std::nullopt },
        { "auto", std::nullopt },
        { "1/99999999999999999999", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseBatchShard(c.text), c.shard) << c.text;
}

// Shares of any count split a list so that each file is in exactly one, and
// a share keeps its files whatever order the list is given in.
TEST(BatchShard, EveryFileFallsIntoExactlyOneShareWhateverTheOrder)
{
    const std::vector<std::string> paths = archivePaths(2000);
    std::vector<std::string> shuffled = paths;
    // A fixed seed gives the same shuffled order on every run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    for (int count : { 1, 2, 3, 4, 7, 16, 100 }) {
        std::map<std::string, int> shareOf;
        std::vector<int> sizes(count);
        // Every path is asked of every share; a failed emplace means a path answered yes to two
        // shares.
        for (int number = 1; number <= count; ++number)
            for (const std::string& path : paths)
                if (inBatchShard(path, { number, count })) {
                    EXPECT_TRUE(shareOf.emplace(path, number).second) << path << " in two of " << count;
                    ++sizes[number - 1];
                }
        // Equal sizes mean no path was left out of every share.
        EXPECT_EQ(shareOf.size(), paths.size()) << count << " shares";
        // Asking again in shuffled order must give the same share, so membership depends on the
        // path alone and not on its place in the list.
        for (const std::string& path : shuffled)
            for (int number = 1; number <= count; ++number)
                EXPECT_EQ(inBatchShard(path, { number, count }), shareOf[path] == number) << path;
        // A hash share is no exact split, but none is empty or double.
        const double even = static_cast<double>(paths.size()) / count;
        // For 4 shares the even size is 500, so each must hold between 350 and 650 paths; the
        // count <= 16 condition ends the loop at once for 100 shares, where each holds about 20 of
        // the 2000.
        for (int number = 1; number <= count && count <= 16; ++number) {
            EXPECT_GT(sizes[number - 1], even * 0.7) << number << "/" << count;
            EXPECT_LT(sizes[number - 1], even * 1.3) << number << "/" << count;
        }
    }
}

// The hash is our own (64-bit FNV-1a of the path's bytes, modulo the count),
// so a share means the same files on every machine of a cluster and in
// every later version; the shares below were computed apart, in Python.
TEST(BatchShard, ASharesFilesAreFixedForAllTime)
{
    struct Case {
        const char* path;
        int count;
        int number;
    } cases[] = {
        { "", 4, 2 },
        { "a.wav", 4, 1 },
        { "in/take 1.wav", 4, 4 },
        { "/archive/1987/05/tape-12.flac", 10, 8 },
        { "запись.wav", 3, 2 },
    };
    // For each path only the listed share claims it and every other number refuses it.
    for (const Case& c : cases)
        for (int number = 1; number <= c.count; ++number)
            EXPECT_EQ(inBatchShard(c.path, { number, c.count }), number == c.number) << c.path << " " << number;
}

TEST(BatchShard, SlurmArrayTaskGivesItsShareOrSaysWhatIsWrong)
{
    using Variables = std::map<std::string, std::string>;
    // errorPart is searched for in the error; the rows that give a share use an empty part, which
    // find locates in any text, so for them only the error.empty() check bites.
    struct Case {
        const char* name;
        Variables variables;
        std::optional<BatchShard> shard;
        const char* errorPart;
    } cases[] = {
        { "first of 0-3",
            { { "SLURM_ARRAY_TASK_ID", "0" }, { "SLURM_ARRAY_TASK_MIN", "0" }, { "SLURM_ARRAY_TASK_COUNT", "4" } },
            BatchShard { 1, 4 }, "" },
        { "last of 0-3",
            { { "SLURM_ARRAY_TASK_ID", "3" }, { "SLURM_ARRAY_TASK_MIN", "0" }, { "SLURM_ARRAY_TASK_COUNT", "4" } },
            BatchShard { 4, 4 }, "" },
        { "from 1",
            { { "SLURM_ARRAY_TASK_ID", "5" }, { "SLURM_ARRAY_TASK_MIN", "1" }, { "SLURM_ARRAY_TASK_COUNT", "10" } },
            BatchShard { 5, 10 }, "" },
        { "stepped 0-9:3",
            { { "SLURM_ARRAY_TASK_ID", "6" }, { "SLURM_ARRAY_TASK_MIN", "0" }, { "SLURM_ARRAY_TASK_COUNT", "4" },
                { "SLURM_ARRAY_TASK_STEP", "3" } },
            BatchShard { 3, 4 }, "" },
        { "one task resubmitted alone",
            { { "SLURM_ARRAY_TASK_ID", "2" }, { "SLURM_ARRAY_TASK_MIN", "2" }, { "SLURM_ARRAY_TASK_COUNT", "1" } },
            BatchShard { 1, 1 }, "" },
        { "no array job", {}, std::nullopt, "SLURM_ARRAY_TASK_ID" },
        { "no minimum", { { "SLURM_ARRAY_TASK_ID", "2" }, { "SLURM_ARRAY_TASK_COUNT", "4" } }, std::nullopt,
            "SLURM_ARRAY_TASK_MIN" },
        { "no count", { { "SLURM_ARRAY_TASK_ID", "2" }, { "SLURM_ARRAY_TASK_MIN", "0" } }, std::nullopt,
            "SLURM_ARRAY_TASK_COUNT" },
        { "a gap: 1,3,5 as task 5",
            { { "SLURM_ARRAY_TASK_ID", "5" }, { "SLURM_ARRAY_TASK_MIN", "1" }, { "SLURM_ARRAY_TASK_COUNT", "3" } },
            std::nullopt, "--array=A-B" },
        { "below the minimum",
            { { "SLURM_ARRAY_TASK_ID", "0" }, { "SLURM_ARRAY_TASK_MIN", "1" }, { "SLURM_ARRAY_TASK_COUNT", "3" } },
            std::nullopt, "not one of 3 tasks" },
        { "off the step",
            { { "SLURM_ARRAY_TASK_ID", "4" }, { "SLURM_ARRAY_TASK_MIN", "0" }, { "SLURM_ARRAY_TASK_COUNT", "4" },
                { "SLURM_ARRAY_TASK_STEP", "3" } },
            std::nullopt, "in steps of 3" },
        { "no tasks",
            { { "SLURM_ARRAY_TASK_ID", "0" }, { "SLURM_ARRAY_TASK_MIN", "0" }, { "SLURM_ARRAY_TASK_COUNT", "0" } },
            std::nullopt, "not one of 0 tasks" },
        { "not a number",
            { { "SLURM_ARRAY_TASK_ID", "x" }, { "SLURM_ARRAY_TASK_MIN", "0" }, { "SLURM_ARRAY_TASK_COUNT", "4" } },
            std::nullopt, "SLURM_ARRAY_TASK_ID is not a whole number" },
        { "a zero step",
            { { "SLURM_ARRAY_TASK_ID", "0" }, { "SLURM_ARRAY_TASK_MIN", "0" }, { "SLURM_ARRAY_TASK_COUNT", "4" },
                { "SLURM_ARRAY_TASK_STEP", "0" } },
            std::nullopt, "SLURM_ARRAY_TASK_STEP" },
    };
    // The rows fit a share number of (ID − MIN) / STEP + 1 out of COUNT, with STEP 1 when unset:
    // ID 6, MIN 0, STEP 3 gives 3 of 4, and ID 5, MIN 1 gives 5 of 10. ID 4 with STEP 3 leaves a
    // remainder and is refused, and ID 5 from MIN 1 with COUNT 3 lands past the last task, for
    // which the error points to --array=A-B.
    for (const Case& c : cases) {
        // The lookup reads the row's map and returns nullptr for an unset variable, as getenv does
        // for one missing from the environment.
        SlurmArrayShard task = slurmArrayShard([&](const char* name) -> const char* {
            auto found = c.variables.find(name);
            return found == c.variables.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(task.shard, c.shard) << c.name;
        EXPECT_NE(task.error.find(c.errorPart), std::string::npos) << c.name << ": " << task.error;
        // An error and a share never come together: the error is empty exactly when a share is
        // given.
        EXPECT_EQ(task.error.empty(), c.shard.has_value()) << c.name;
    }
}

} // namespace

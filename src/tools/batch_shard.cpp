/*
 * Parses a "K/N" share, decides whether a path belongs to a share, and derives a share from the
 * variables of a Slurm array task. wholeNumber is the one number reader under both parsers, and
 * pathHash is the only input to membership besides the share itself. Share numbers run from 1 to
 * count, while hash remainders run from 0 to count − 1, so inBatchShard compares the remainder
 * against number − 1.
 */
#include "tools/batch_shard.h"

#include <charconv>
#include <cstdint>

namespace {

// Succeeds only when from_chars consumes the whole text. Empty text, a leading '+' or blank,
// trailing characters, or a value out of range for long all give nullopt. A leading '-' is
// accepted, so callers check the sign themselves.
std::optional<long> wholeNumber(std::string_view text)
{
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// 64-bit FNV-1a: fixed here rather than std::hash, whose values may differ
// between libraries and so between the machines of one cluster.
uint64_t pathHash(std::string_view path)
{
    // These are the standard 64-bit FNV offset basis and prime. The unsigned multiply wraps modulo
    // 2^64, so every platform gets the same hash for the same bytes.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : path) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

std::optional<BatchShard> parseBatchShard(std::string_view text)
{
    // Splits at the first '/', so "1/2/3" leaves "2/3" as the count, and that text fails
    // wholeNumber.
    size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::optional<long> number = wholeNumber(text.substr(0, slash));
    std::optional<long> count = wholeNumber(text.substr(slash + 1));
    // Capping the count at 1000000 keeps both values within int for the casts below. For example
    // "3/4" gives {3, 4}, while "0/4", "5/4" and "2/0" give nothing.
    if (!number || !count || *count < 1 || *count > 1000000 || *number < 1 || *number > *count)
        return std::nullopt;
    return BatchShard { static_cast<int>(*number), static_cast<int>(*count) };
}

bool inBatchShard(std::string_view path, BatchShard shard)
{
    // The remainder falls in 0..count−1, so each path lands in exactly one share. With count 4 and
    // a hash that leaves remainder 2, the path belongs to share 3.
    return pathHash(path) % static_cast<uint64_t>(shard.count) == static_cast<uint64_t>(shard.number - 1);
}

SlurmArrayShard slurmArrayShard(const std::function<const char*(const char* name)>& variable)
{
    // These three variables are required. The first one that is unset or not a whole number ≥ 0
    // ends the call with an error that names it.
    const char* names[] = { "SLURM_ARRAY_TASK_ID", "SLURM_ARRAY_TASK_MIN", "SLURM_ARRAY_TASK_COUNT" };
    long values[3] = {};
    for (int index = 0; index < 3; ++index) {
        const char* text = variable(names[index]);
        if (!text)
            return { std::nullopt,
                std::string("--shard auto needs ") + names[index]
                    + " of a Slurm array task (sbatch --array); give --shard K/N elsewhere" };
        std::optional<long> value = wholeNumber(text);
        if (!value || *value < 0)
            return { std::nullopt, std::string(names[index]) + " is not a whole number: " + text };
        values[index] = *value;
    }
    const long id = values[0], minimum = values[1], count = values[2];
    long step = 1;
    // The step is optional and stays 1 when the variable is unset.
    if (const char* text = variable("SLURM_ARRAY_TASK_STEP")) {
        std::optional<long> value = wholeNumber(text);
        if (!value || *value < 1)
            return { std::nullopt, std::string("SLURM_ARRAY_TASK_STEP is not a whole number above 0: ") + text };
        step = *value;
    }
    // Example: ids 5, 7, 9 give minimum 5, step 2 and count 3, so id 7 gives offset 2, index 1 and
    // share {2, 3}. An id of 6 leaves 6 − 5 = 1, which is not a multiple of 2, and that gives the
    // error below.
    const long offset = id - minimum;
    if (count < 1 || offset < 0 || offset % step != 0 || offset / step >= count || count > 1000000)
        return { std::nullopt,
            "the array task " + std::to_string(id) + " is not one of " + std::to_string(count) + " tasks from "
                + std::to_string(minimum) + " in steps of " + std::to_string(step)
                + ": submit --array=A-B without gaps, or give --shard K/N" };
    return { BatchShard { static_cast<int>(offset / step) + 1, static_cast<int>(count) }, {} };
}

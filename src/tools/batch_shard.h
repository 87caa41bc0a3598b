#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// One of `count` shares of a batch's files, numbered from 1. A file's share
// follows from a hash of its path's own text alone, so processes given the
// same files in any order, each with its own share, process every file
// exactly once between them.
struct BatchShard {
    int number = 1;
    int count = 1;
    bool operator==(const BatchShard&) const = default;
};

// "K/N" with 1 <= K <= N; nothing for any other text.
std::optional<BatchShard> parseBatchShard(std::string_view text);

// Whether `path` falls into the share.
bool inBatchShard(std::string_view path, BatchShard shard);

// The share of a task of a Slurm array job, from SLURM_ARRAY_TASK_ID,
// SLURM_ARRAY_TASK_MIN, SLURM_ARRAY_TASK_COUNT and, for a stepped range,
// SLURM_ARRAY_TASK_STEP, as `variable` gives them (null when unset). The
// task ids must run from the minimum in steps with no gap; otherwise, or
// when one is missing, `error` says why.
struct SlurmArrayShard {
    std::optional<BatchShard> shard;
    std::string error;
};
SlurmArrayShard slurmArrayShard(const std::function<const char*(const char* name)>& variable);

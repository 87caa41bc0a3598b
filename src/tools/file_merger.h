#pragma once

#include "audiofile/audio_module.h"
#include "ostrevan/audio_file.h"
#include "ostrevan/progress.h"

#include <string>
#include <vector>

// Joins sound files end to end into one new file: each input is streamed
// in turn through the conversion to the output's rate and channels, with
// one block buffer for the whole run and one input open at a time. The new
// file takes the destination's name only once complete; a failed or
// cancelled merge leaves the destination as it was and nothing beside it.
struct MergeRequest {
    std::string destination; // absolute
    std::vector<std::string> inputs; // absolute, in order
    Oap::Format* format = nullptr; // stays the caller's
    int rate = 44100; // for a format that takes any rate
    Ofx::Progress* progress = nullptr; // spans 0 … the number of inputs
    std::string workspace; // where the save records its pending rename
};

struct MergeResult {
    int code = 0; // 0, 17 when cancelled, else the failure's code
    std::string message; // to show; empty for a cancel
};

MergeResult mergeFiles(const std::vector<AudioModule>& modules, const MergeRequest& request);

#pragma once

// The options of an "Example PCM" file, stored in presets as this record.
struct ExampleSettings {
    int rate = 44100;
    int channels = 2;
};
static_assert(sizeof(ExampleSettings) == 8);

constexpr int minimumRate = 1000;
constexpr int maximumRate = 384000;

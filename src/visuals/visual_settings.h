#pragma once

#include "ostrevan/config_stream.h"
#include "visuals/spectrum_rules.h"

#include <cstdint>

// The settings blocks of the built-in visuals. A block comes from the
// settings store, which anyone with the user's files can write: a reader
// refuses (false, leaving the settings as they were) a block it cannot read
// and clamps values it can.

struct LevelSettings {
    bool showScale = true;
    float decayTime = 0.83f; // seconds, 0.01 .. 10
    float peakTime = 0.5f; // seconds, 0 .. 60
};
constexpr float decayTimeMinimum = 0.01f;
constexpr float decayTimeMaximum = 10.0f;
constexpr float peakTimeMaximum = 60.0f;

// How the waveform visual draws a channel; stored as one byte.
enum class WaveStyle : uint8_t { Line = 0, ColouredDots = 1 };

struct WaveSettings {
    WaveStyle style = WaveStyle::ColouredDots;
    bool swap = false; // time runs down the window
    bool slowFade = false;
    bool grid = true;
};

// The colour schemes of the bar and surface visuals, in the order of their
// pages.
constexpr int colourSchemeCount = 7;

struct BulgeSettings {
    int32_t scheme = 0;
    bool logarithmic = true;
};

bool readLevelSettings(Obase::ConfigRead& stream, LevelSettings& settings);
void writeLevelSettings(Obase::ConfigWrite& stream, const LevelSettings& settings);

bool readWaveSettings(Obase::ConfigRead& stream, WaveSettings& settings);
void writeWaveSettings(Obase::ConfigWrite& stream, const WaveSettings& settings);

// A fixed range that the page would refuse reads as the automatic one.
bool readRangeSettings(Obase::ConfigRead& stream, FrequencyRange& range);
void writeRangeSettings(Obase::ConfigWrite& stream, const FrequencyRange& range);

bool readColourScheme(Obase::ConfigRead& stream, int32_t& scheme);
void writeColourScheme(Obase::ConfigWrite& stream, int32_t scheme);

bool readBulgeSettings(Obase::ConfigRead& stream, BulgeSettings& settings);
void writeBulgeSettings(Obase::ConfigWrite& stream, const BulgeSettings& settings);

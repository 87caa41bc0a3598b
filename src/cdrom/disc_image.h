#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A disc held in a file (a cue sheet with its raw 2352-byte-sector BINARY
// file) or made up: its tracks in sectors, and where each sector's bytes
// come from. Sectors are absolute, the 150 of the lead-in included.
struct DiscImage {
    struct Track {
        int number = 0;
        uint8_t control = 0; // 4 for a data track
        int session = 1;
        int64_t sector = 0; // start on the disc
    };

    std::vector<Track> tracks;
    int64_t leadOut = 0; // of the last session
    int64_t firstSessionLeadOut = 0; // equals leadOut on a one-session disc
    // Sectors of the file are disc sectors from 150 on, except that sectors
    // from gapStart on lie gapLength later on the disc (the run-out,
    // lead-in and pregap between sessions).
    int64_t gapStart = 0, gapLength = 0;

    std::string binaryPath; // empty: the frame-counter pattern below
    uint64_t binaryBytes = 0;

    // The file sector holding disc sector `sector`, or nullopt in the gap.
    std::optional<int64_t> fileSector(int64_t sector) const;
};

// Disc sectors between one session's end and the next session's first
// track: a lead-out of 6750, a lead-in of 4500 and a pregap of 150.
constexpr int64_t sessionGapSectors = 11400;

// Parses a cue sheet (FILE once, BINARY; TRACK nn AUDIO or MODE1/2352 or
// MODE2/2352; INDEX 01 mm:ss:ff; REM SESSION nn starts a session). The
// binary file is looked up beside the sheet. nullopt with `error` set when
// the sheet is not one we can read.
std::optional<DiscImage> parseCueSheetImage(
    const std::string& text, const std::string& folder, uint64_t binaryBytes, std::string& error);

// Reads the sheet at `path` and sizes its binary file.
std::optional<DiscImage> loadCueSheetImage(const std::string& path, std::string& error);

// A made-up disc: tracks starting at the given sectors (absolute), the
// lead-out, and with `dataLast` the last track a data track in a second
// session. Every frame's samples hold its own number on the disc: left the
// low 16 bits, right the next 16, so any misplaced frame shows.
DiscImage generatedDisc(const std::vector<int64_t>& starts, int64_t leadOut, bool dataLast = false);

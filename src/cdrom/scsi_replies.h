#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Readers of what drives answer. Each reads only within `length`, the bytes
// the drive actually delivered (never more than the buffer), so a short or
// lying answer cannot make them read past it.

struct TocEntry {
    uint8_t control = 0; // bit 2 set: a data track
    int track = 0; // 0xAA for the lead-out
    int minutes = 0, seconds = 0, frames = 0;

    int64_t sector() const { return minutes * 4500LL + seconds * 75LL + frames; }
    double startSeconds() const { return minutes * 60.0 + seconds + frames / 75.0; }
};

struct Toc {
    int firstTrack = 0, lastTrack = 0;
    std::vector<TocEntry> entries; // as delivered, the lead-out among them
};

// READ TOC format 0 (MSF): nullopt when even the header is missing.
std::optional<Toc> parseToc(const uint8_t* data, int length);

// READ TOC format 2: the start sector of session 1's lead-out (point 0xA2).
std::optional<int64_t> parseFirstSessionLeadOut(const uint8_t* data, int length);

// MODE SENSE(6) of the capabilities page: the maximum read speed in
// kilobytes per second, 0 when the answer holds none. The page follows the
// header and whatever block descriptors the header counts.
int parseMaximumSpeed(const uint8_t* data, int length);

// INQUIRY: the 28 characters of vendor, product and revision, anything
// unprintable as a blank.
std::string parseInquiryName(const uint8_t* data, int length);

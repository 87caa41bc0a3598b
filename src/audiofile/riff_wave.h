#pragma once

#include "audiofile/rf64_wave.h"
#include "audiofile/wave_chunks.h"
#include "ostrevan/audio_file.h"

// RIFF WAVE: chunks named by four letters, each with a 32-bit size of its
// body, bodies padded to an even length. Cues travel in "cue " and
// "LIST"/"adtl", information in "LIST"/"INFO". RF64 files walk the same
// way with their sizes taken from the "ds64" chunk.
namespace Riff {

constexpr int headerBytes = 12; // "RIFF", size, "WAVE"
constexpr int sizeFieldEnd = 8;

bool isHeader(const uint8_t* bytes, int64_t count);
bool isWave(const uint8_t* bytes, int64_t count); // "WAVE" after the size

// Walks the chunks after the header, riffSize being what the header's
// size field holds (or the "ds64" chunk's, given large).
void walk(File& file, int64_t fileSize, int64_t riffSize, const Rf64::LargeSizes* large, Oap::CueList* cues,
    Oap::InfoList* info, WaveContents& contents);

// The header up to the data chunk's size, which finishing fills in: "RIFF",
// "WAVE", reservedBytes of a "JUNK" chunk if any, "fmt " and "data".
std::vector<uint8_t> header(const WaveRecord& record, int reservedBytes);
// The sample count of a format that needs one; a count past 32 bits is the
// RF64 marker.
void writeFact(File& output, int64_t frames);
void writeCues(File& output, Oap::CueList& cues, double rate);
void writeInfo(File& output, Oap::InfoList& info);
// Fills in the data chunk's and the file's 32-bit sizes.
void writeSizes(File& output, int64_t fileSize, int64_t dataStart, int64_t dataSize);

} // namespace Riff

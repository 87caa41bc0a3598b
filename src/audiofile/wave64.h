#pragma once

#include "audiofile/wave_chunks.h"

// Wave64: chunks named by 16-byte identifiers, each with a 64-bit size
// that counts its 24-byte header, every chunk starting on 8 bytes.
namespace Wave64 {

constexpr int headerBytes = 40; // "riff" identifier, size, "wave" identifier
constexpr int sizeFieldEnd = 24; // the file's size counts from the start

bool isFile(const uint8_t* bytes, int64_t count);
// The size the header gives to what follows its size field.
uint64_t sizeAfterSizeField(const uint8_t* header);
// Walks the chunks up to riffEnd, the end the header's size gives.
void walk(File& file, int64_t fileSize, int64_t riffEnd, WaveContents& contents);

} // namespace Wave64

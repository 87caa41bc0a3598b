#pragma once

#include "ostrevan/audio_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The information tags of MPEG audio files. Texts in the information list
// are UTF-8; tags hold Latin-1, UTF-16 or (ID3v2.4) UTF-8.

// Reads the items of a whole ID3v2.3 or v2.4 tag (header included) into
// info. False when the bytes are no such tag; a tag of another version is
// skipped by the caller and read as no tag.
bool readId3v2(const uint8_t* tag, size_t size, Oap::InfoList& info);

// Reads an ID3v1 tag from the last 128 bytes of a file; false when they
// are not one.
bool readId3v1(const uint8_t* last128, Oap::InfoList& info);

// An ID3v2.3 tag of the list's items, with a track length frame to patch
// once the length is known; empty when no item but the writing tool is set.
struct Id3v2Written {
    std::vector<uint8_t> bytes;
    size_t lengthOffset = 0; // of the track length frame's header in bytes
};
Id3v2Written makeId3v2(Oap::InfoList& info);
// The text of the track length frame for a length in milliseconds: twelve
// digits; empty when the length needs more.
std::string trackLengthText(int64_t milliseconds);
// Where in the track length frame its digits start.
constexpr size_t trackLengthDigitsOffset = 11;

#pragma once

#include "ostrevan/audio_file.h"

#include <string>
#include <string_view>
#include <vector>

// The information items as the "FIELD=value" comments that FLAC, Ogg
// Vorbis and Opus files carry. Field names are matched without regard to
// case when read, and written upper-case as most tools write them.

// One comment per non-empty item that has a field.
std::vector<std::string> vorbisCommentsOf(Oap::InfoList& info);
// Sets the item the comment's field names, unless an earlier comment of the
// file already set it; comments without a field of ours are skipped.
void readVorbisComment(std::string_view comment, Oap::InfoList& info);

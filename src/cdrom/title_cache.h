#pragma once

#include "cdrom/cddb.h"

#include <cstdint>
#include <optional>
#include <string>

// The titles of discs looked up or typed, one file per disc named from its
// identifier (Cddb::cacheFileName, holding Cddb::cacheText), in
// "ostrevan/cddb" under the user's data folder: $XDG_DATA_HOME when it is
// an absolute path, else ~/.local/share. The folder is its owner's alone.
// A disc found here needs no lookup, in the editor or on the command line.
std::string titleCacheFolder();
// At most Cddb::cacheLimit bytes are read; none for a file without entries.
std::optional<Cddb::DiscInfo> readTitleCache(uint32_t identifier, size_t tracks);
// Replaces the disc's file in one rename; false when it could not.
bool writeTitleCache(uint32_t identifier, const Cddb::DiscInfo& info);

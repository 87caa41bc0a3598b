#pragma once

#include "audiofile/audio_module.h"
#include "audiofile/cue_list.h"
#include "cdrom/cd_reader_transform.h"
#include "cdrom/disc_reader.h"
#include "cdrom/disc_tracks.h"
#include "ostrevan/audio_file.h"
#include "ostrevan/progress.h"

#include <functional>
#include <string>
#include <vector>

// A track title as a file name in a folder: every character that file
// names cannot hold (< > \ / . : | " * ? and control characters) becomes
// `replacement`; an empty title gives "Track NN"; with prefixNumber a
// title comes after its number ("NN Title"); the name with its extension is
// cut to 255 bytes on a character boundary.
std::string trackFileName(
    const std::string& title, int number, char replacement, const std::string& extension, bool prefixNumber = false);

// The files a save of the checked tracks makes, and the report lines of
// those it skips: data tracks, names that exist (without overwrite) or are
// in use, and a name an earlier track of the same save already took.
struct TrackSavePlan {
    struct Item {
        size_t track; // index in the track list
        std::string path;
    };
    std::vector<Item> items;
    std::vector<std::string> report;
};

struct TrackSaveChoice {
    std::string folder; // with a trailing "/"
    std::string extension;
    char replacement = '-';
    bool overwrite = false;
    bool prefixNumber = false; // "NN Title": files sort in the disc's order
    std::function<bool(const std::string& path)> exists;
    std::function<bool(const std::string& path)> inUse;
};

TrackSavePlan planTrackSave(const DiscTracks& tracks, const std::vector<bool>& checked, const TrackSaveChoice& choice);

constexpr char existsText[] = "Этот файт уже существует и не может быть заменен.";
constexpr char inUseText[] = "This file is being used by Ostrevan or another program and cannot be overwritten.";
constexpr char sameRunText[] = "Another track of this save has the same file name.";

// Writes the disc from start to end seconds (a CdReaderTransform in the
// given mode over the configured reader) as a new file at `path`, which
// takes the name only once complete. 0 or the code of the failure.
struct DiscStretchSave {
    std::string path; // absolute
    Oap::Format* format = nullptr; // the caller's
    double start = 0, end = 0;
    CdReadMode mode = CdReadMode::Tracks;
    CueTable* cues = nullptr;
    InfoTable* info = nullptr;
    Oap::Asker* asker = nullptr;
    Ofx::Progress* progress = nullptr;
    std::function<bool()> continueAfterGap;
    int readStatus = 0; // out: the CD status of a failed read
    std::string workspace; // where the save records its pending rename
};
int saveDiscStretch(const std::vector<AudioModule>& modules, DiscReader& reader, DiscStretchSave& request);

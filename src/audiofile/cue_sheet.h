#pragma once

#include "ostrevan/audio_file.h"

#include <string>

// The cue sheet side file: cues of a sound kept beside it as "name.cue",
// for file types that cannot store them. Messages go to the asker as OK
// boxes; both functions answer whether they succeeded.

// "name.cue" for "name.ext" (the extension after the last "/" replaced).
std::string cueSheetPath(const std::string& soundPath);

// typeName is the sound file's type ("Wave", "MPEG Audio", "Apple", ...).
// Without overwrite, an existing sheet is replaced only after the user
// agrees.
bool writeCueSheet(
    const std::string& soundPath, const char* typeName, Oap::CueList& cues, Oap::Asker* asker, bool overwrite);

// Adds the sheet's cues to the list as they complete.
bool readCueSheet(const std::string& soundPath, Oap::CueList& cues, Oap::Asker* asker);

// The sheet's text for the cues, as written (exposed for tests and fuzzing).
std::string cueSheetText(const std::string& soundPath, const char* typeName, Oap::CueList& cues);
// Parses sheet text into the list; answers the number of cues added.
int parseCueSheet(const std::string& text, Oap::CueList& cues);

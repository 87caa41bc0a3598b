#pragma once

#include "ostrevan/audio_file.h"
#include "ostrevan/progress.h"

#include <string>

class CueTable;
class SoundDocument;

// Cues placed by rule, cues as text, and the sound split into one file per
// cue. Cue positions are seconds, as the cue list keeps them.

// A cue every `interval` seconds from `start` while before the sound's end,
// each named with its time; answers how many were added.
int addIntervalCues(SoundDocument& document, double start, double interval);

struct SilenceSearch {
    double thresholdDb = -40; // quieter samples are silence
    double length = 1.5; // seconds a silence must last
    double separation = 0; // seconds between cues at least
    double placement = 50; // percent: where in the silence its cue goes
};
// A cue in each silence of the selection, found block by block; answers how
// many were added, or −17 when the progress was cancelled (the cues found
// so far stay).
int addSilenceCues(SoundDocument& document, const SilenceSearch& search, Ofx::Progress* progress = nullptr);

// The cues by position, five CR LF lines each (time, frame, name,
// description) and an empty line between cues.
std::string cuesAsText(CueTable& cues, int rate);

// One file per cue: the sound up to the first cue, then from each cue to
// the next, named after the cues or numbered.
struct SplitRequest {
    std::string folder;
    bool overwrite = false;
    bool byNames = false;
    std::string baseName = "track###"; // its '#'s take the number
    int firstNumber = 1;
    enum Output { CompactDisc, Chosen, Current } output = CompactDisc;
    Oap::Format* chosen = nullptr; // for Chosen; stays the caller's
    Ofx::Progress* progress = nullptr;
};
struct SplitResult {
    int files = 0; // written
    std::string message; // why it stopped; empty when it did not
};

// Why the base name cannot number `cues` + 1 files from `first`, or empty.
std::string checkSplitName(const std::string& baseName, int first, int cues);
// A cue's name as a file name: every character a file name cannot hold, or
// that could lead out of the folder, is a blank.
std::string fileNameOf(const std::string& cueName);

SplitResult splitByCues(SoundDocument& document, const SplitRequest& request);

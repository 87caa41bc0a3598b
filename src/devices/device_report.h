#pragma once

#include "devices/audio_backend.h"
#include "devices/mixer_access.h"

#include <string>
#include <vector>

// The device troubleshooting report: the mixers' output and input levels,
// then every playback and record device with what it can do. Problems are
// marked, and so are the good signs; the caller closes its own devices
// first, so that each one can be opened.
struct ReportLine {
    enum Tone { Plain, Problem, Good };
    struct Piece {
        std::string text;
        Tone tone = Plain;
    };
    std::vector<Piece> pieces;
    int indent = 0;
};

struct ReportChoice {
    std::string playbackDevice; // the selected devices' names, as listed
    std::string recordDevice;
};

std::vector<ReportLine> deviceReport(AudioBackend& backend, MixerAccess* mixers, const ReportChoice& chosen);

// The report as rich text: problems in maroon, good marks in green, tabs
// kept; every text escaped.
std::string reportHtml(const std::vector<ReportLine>& lines);
// The report as plain text, indented by two spaces a level.
std::string reportText(const std::vector<ReportLine>& lines);

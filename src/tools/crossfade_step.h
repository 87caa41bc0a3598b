#pragma once

#include <optional>
#include <string>

class SoundDocument;

// The clipboard's sound crossfaded into the document at the selection's
// start or end, over seconds, with the curves given (0 none, 1 linear, 2
// logarithmic): nullopt when done, else why not.
std::optional<std::string> crossfadeFromClipboard(
    SoundDocument& document, double seconds, int fadeOutCurve, int fadeInCurve, bool atEnd);

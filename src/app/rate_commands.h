#pragma once

#include <functional>
#include <string>

class SoundDocument;

// The two rate commands of the Effect menu. `tell` shows a message to the
// user (an information or warning box).
using Teller = std::function<void(const std::string& message)>;

extern const char* const noChangeMessage;
extern const char* const rateNotStoredMessage;

// Converts the whole sound to rate, as one undo step that also restores the
// rate. False when nothing was done (same rate, failure or cancel).
bool resampleDocument(SoundDocument& document, int rate, const Teller& tell);
// Plays the same frames at another rate: cue times follow. One undo step.
bool changePlaybackRate(SoundDocument& document, int rate, const Teller& tell);

#pragma once

#include "base/referencer.h"
#include "ostrevan/audio_file.h"

#include <string>

// A format of the type for a sound: the sound's own when it is of that type
// and channel count, else the type's default for the channel count. Null
// when the type cannot take the sound.
Referencer<Oap::Format> formatFor(const std::string& typeName, int channels, int rate, Oap::Format* current);

#pragma once

#include "base/referencer.h"
#include "ostrevan/audio_file.h"

#include <optional>
#include <string>

// The writable type named, or else the one whose extensions hold the
// output's; null when there is none.
const Oap::TypeEntry* chooseOutputType(const std::string& typeName, const std::string& output);

// Entry N of the type's formats when one is given, else what saving picks
// for a sound of channels and rate in the current format; null when there
// is no such entry.
Referencer<Oap::Format> chooseOutputFormat(
    const Oap::TypeEntry& type, std::optional<long> entry, int channels, int rate, Oap::Format* current);

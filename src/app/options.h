#pragma once

#include "engine/program_options.h"

#include <optional>
#include <string>

// The user's music folder when no sound folder is set.
std::string defaultSoundFolder();

// Where the main window goes from its stored location on a desktop: nothing
// when the stored bounds are smaller than 51 x 51; a top-left corner more
// than 5 pixels off the desktop moves onto its left and top edges.
std::optional<ConfigRect> placeMainWindow(const ConfigRect& stored, const ConfigRect& desktop);

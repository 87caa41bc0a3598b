#pragma once

#include "config/config_store.h"

#include <string>
#include <string_view>

// A readable listing of the settings below a key, for debugging:
//   [Software\Ostrevan\Ostrevan\Presets\Effect\Ostrevan*\Эхо]
//   "Default"=hex:01,00,00,00
//   "Count"=dword:00000005
//   "Name"="text with \"quotes\" and \\ escaped"
// Keys follow depth first, everything in stored order. path is below the
// product key; the product key's own name in front of it is also accepted.
// False, with nothing written, when the key does not exist. Never writes to
// the store.
bool dumpConfig(ConfigStore& store, std::string_view path, std::string& out);

#pragma once

#include <string>

// A path taken from the working folder when relative; unchanged when the
// working folder cannot be told (it was removed).
std::string absolutePath(const std::string& path);

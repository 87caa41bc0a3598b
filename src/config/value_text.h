#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text forms of the typed settings that the store keeps as strings. They
// are read and written the same way on every desktop locale (no printf or
// scanf), so "0.5" never becomes "0,5" and a Russian or German desktop reads
// what an English one wrote.

struct ConfigRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ConfigRect&) const = default;
};

struct ConfigPoint {
    int x = 0, y = 0;
    bool operator==(const ConfigPoint&) const = default;
};

std::string boolText(bool value);
// True for "yes" in any case or the decimal text of a non-zero integer, false
// for a zero; nothing for any other text.
std::optional<bool> parseBool(std::string_view text);

// Eight upper-case hexadecimal digits.
std::string hexText(unsigned value);
// Up to eight hexadecimal digits after optional blanks, as "%08X" reads them.
std::optional<unsigned> parseHex(std::string_view text);

// "(left, top)-(right, bottom)"; a text with fewer than four numbers in that
// pattern parses to nothing.
std::string rectText(const ConfigRect& rect);
std::optional<ConfigRect> parseRect(std::string_view text);

// "(x, y)".
std::string pointText(const ConfigPoint& point);
std::optional<ConfigPoint> parsePoint(std::string_view text);

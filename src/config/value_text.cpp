/*
 * Converts typed settings to and from text: booleans, 32-bit words as hexadecimal, rectangles and
 * points. Writing uses std::to_chars and fixed punctuation, and reading uses std::from_chars and
 * hand-written scanning, so the desktop locale never changes the format. Each parser returns
 * nothing on text it cannot read. Rectangles and points are read by scanPattern, which walks a
 * short pattern and calls scanInteger for each 'd'.
 */
#include "config/value_text.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace {

// The same six characters that isspace accepts in the C locale, checked without consulting any
// locale.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

void skipBlanks(std::string_view text, size_t& at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
}

// Reads a decimal integer the way "%d" does: blanks, an optional sign, digits.
bool scanInteger(std::string_view text, size_t& at, int& value)
{
    skipBlanks(text, at);
    // start is taken after the blanks, so a failed read leaves the leading blanks consumed but the
    // sign unread.
    size_t start = at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    int64_t magnitude = 0;
    auto [end, failure] = std::from_chars(text.data() + at, text.data() + text.size(), magnitude);
    // from_chars accepts a '-' of its own, so this check rejects a second sign as in "--5" or
    // "+-5". It runs only after from_chars has succeeded, so at is inside the text; a failure such
    // as an empty rest short-circuits first.
    if (failure != std::errc() || text[at] == '-') {
        at = start;
        return false;
    }
    int64_t signedValue = negative ? -magnitude : magnitude;
    // "2147483648" is rejected, while "-2147483648" has magnitude 2147483648 and is exactly the
    // int minimum, so it is accepted.
    if (signedValue < std::numeric_limits<int>::min() || signedValue > std::numeric_limits<int>::max()) {
        at = start;
        return false;
    }
    at = static_cast<size_t>(end - text.data());
    value = static_cast<int>(signedValue);
    return true;
}

// Matches text against a pattern of literal characters, blanks (any run of
// blanks, also none) and 'd' for an integer; returns how many integers were
// read before the first mismatch, as sscanf does.
int scanPattern(std::string_view text, std::string_view pattern, int* values)
{
    size_t at = 0;
    int count = 0;
    for (char element : pattern) {
        if (element == 'd') {
            // values needs room for one int per 'd' in the pattern.
            if (!scanInteger(text, at, values[count]))
                return count;
            ++count;
        } else if (element == ' ') {
            // A pattern blank may match nothing, so "(3,4)" matches "(d, d)". scanInteger skips
            // blanks only before a number, so "(3 , 4)" stops at the blank after 3 with a count of
            // 1.
            skipBlanks(text, at);
        } else {
            if (at >= text.size() || text[at] != element)
                return count;
            ++at;
        }
    }
    return count;
}

void appendInteger(std::string& out, int value)
{
    // An int needs at most 11 characters ("-2147483648"), so to_chars cannot run out of room here.
    char digits[16];
    auto [end, failure] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

} // namespace

std::string boolText(bool value)
{
    return value ? "1" : "0";
}

std::optional<bool> parseBool(std::string_view text)
{
    size_t start = 0;
    skipBlanks(text, start);
    size_t end = text.size();
    while (end > start && isBlank(text[end - 1]))
        --end;
    text = text.substr(start, end - start);
    // Accepts "yes", "YES" or "Yes" once the surrounding blanks are trimmed.
    if (text.size() == 3) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
        if (lower(text[0]) == 'y' && lower(text[1]) == 'e' && lower(text[2]) == 's')
            return true;
    }
    // Any decimal integer counts, however long: only whether it is zero matters.
    size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    // An empty text, or a lone sign, is not a number. Otherwise "-0" gives false, "+007" gives
    // true and "1e3" gives nothing.
    if (at == text.size())
        return std::nullopt;
    bool nonZero = false;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9')
            return std::nullopt;
        nonZero = nonZero || text[at] != '0';
    }
    return nonZero;
}

std::string hexText(unsigned value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    // Fills from the last digit, four bits at a time, so 255 becomes "000000FF" and any bits above
    // the low 32 are dropped.
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[i] = digits[value & 0xF];
    return text;
}

std::optional<unsigned> parseHex(std::string_view text)
{
    size_t at = 0;
    skipBlanks(text, at);
    // Reads at most eight characters and ignores anything after them, so "123456789" parses as
    // 0x12345678 and "1fzz" as 0x1F.
    std::string_view digits = text.substr(at, 8);
    uint32_t value = 0;
    auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    if (failure != std::errc())
        return std::nullopt;
    return value;
}

std::string rectText(const ConfigRect& rect)
{
    std::string text = "(";
    appendInteger(text, rect.left);
    text += ", ";
    appendInteger(text, rect.top);
    text += ")-(";
    appendInteger(text, rect.right);
    text += ", ";
    appendInteger(text, rect.bottom);
    text += ")";
    return text;
}

std::optional<ConfigRect> parseRect(std::string_view text)
{
    int values[4];
    // Text after the last ')' is not checked; "(0, 0)-(640, 480)" gives {0, 0, 640, 480}.
    if (scanPattern(text, "(d, d)-(d, d)", values) < 4)
        return std::nullopt;
    return ConfigRect { values[0], values[1], values[2], values[3] };
}

std::string pointText(const ConfigPoint& point)
{
    std::string text = "(";
    appendInteger(text, point.x);
    text += ", ";
    appendInteger(text, point.y);
    text += ")";
    return text;
}

std::optional<ConfigPoint> parsePoint(std::string_view text)
{
    int values[2];
    if (scanPattern(text, "(d, d)", values) < 2)
        return std::nullopt;
    return ConfigPoint { values[0], values[1] };
}

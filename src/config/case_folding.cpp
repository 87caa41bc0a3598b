/*
 * Folds names for case-insensitive comparison by decoding UTF-8 one code point at a time, mapping
 * each code point through a script-specific function chosen by its range, and encoding the result
 * again. foldName drives the loop. decode reports a sequence length, or 0 for bytes that do not
 * form a sequence. foldCodePoint picks foldLatin, foldGreek or foldCyrillic, and encode appends
 * the folded code point. Bytes that are not well-formed UTF-8 are copied through one at a time, so
 * any input yields an output.
 */
#include "config/case_folding.h"

namespace {

// Latin folds by fixed offsets and pair parity rather than a table; e.g. U+00C9 lies in the second
// run and becomes U+00E9, while U+00D7 falls in the gap between the runs and is returned
// unchanged.
char32_t foldLatin(char32_t c)
{
    if (c >= U'A' && c <= U'Z')
        return c + 0x20;
    if (c == 0x00B5) // micro sign folds to Greek mu
        return 0x03BC;
    if ((c >= 0x00C0 && c <= 0x00D6) || (c >= 0x00D8 && c <= 0x00DE))
        return c + 0x20;
    if (c >= 0x0100 && c <= 0x017F) {
        if (c == 0x0130 || c == 0x0131 || c == 0x0138 || c == 0x0149)
            return c; // dotted I, dotless i, kra and 'n have no simple folding
        if (c == 0x0178)
            return 0x00FF;
        if (c == 0x017F) // long s
            return U's';
        // Pairs start on even code points except in 0139..0148 and 0179..017E.
        bool oddFirst = (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E);
        // In even-first ranges the even code point is the upper member, so U+0100 becomes U+0101
        // and U+0101 stays. In odd-first ranges the parity flips, so U+0139 becomes U+013A.
        bool isUpper = oddFirst ? (c & 1) != 0 : (c & 1) == 0;
        return isUpper ? c + 1 : c;
    }
    return c;
}

// Greek letters whose folding follows no run of the alphabet.
constexpr struct {
    char32_t from, to;
} greekSingles[] = {
    { 0x0345, 0x03B9 },
    { 0x0370, 0x0371 },
    { 0x0372, 0x0373 },
    { 0x0376, 0x0377 },
    { 0x037F, 0x03F3 },
    { 0x0386, 0x03AC },
    { 0x038C, 0x03CC },
    { 0x038E, 0x03CD },
    { 0x038F, 0x03CE },
    { 0x03C2, 0x03C3 }, // final sigma
    { 0x03CF, 0x03D7 },
    { 0x03D0, 0x03B2 },
    { 0x03D1, 0x03B8 },
    { 0x03D5, 0x03C6 },
    { 0x03D6, 0x03C0 },
    { 0x03F0, 0x03BA },
    { 0x03F1, 0x03C1 },
    { 0x03F4, 0x03B8 },
    { 0x03F5, 0x03B5 },
    { 0x03F7, 0x03F8 },
    { 0x03F9, 0x03F2 },
    { 0x03FA, 0x03FB },
};

char32_t foldGreek(char32_t c)
{
    for (auto single : greekSingles) {
        if (single.from == c)
            return single.to;
    }
    if (c >= 0x0388 && c <= 0x038A)
        return c + 0x25;
    // U+03A2 sits between the two ranges and stays unchanged; e.g. U+0391 becomes U+03B1.
    if ((c >= 0x0391 && c <= 0x03A1) || (c >= 0x03A3 && c <= 0x03AB))
        return c + 0x20;
    if (c >= 0x03D8 && c <= 0x03EF && (c & 1) == 0)
        return c + 1;
    if (c >= 0x03FD && c <= 0x03FF)
        return c - 0x82;
    return c;
}

char32_t foldCyrillic(char32_t c)
{
    if (c >= 0x0400 && c <= 0x040F)
        return c + 0x50;
    if (c >= 0x0410 && c <= 0x042F)
        return c + 0x20;
    if (c == 0x04C0)
        return 0x04CF;
    // Here pairs start on odd code points, so U+04C1 becomes U+04C2 and U+04C2 stays.
    if (c >= 0x04C1 && c <= 0x04CE)
        return (c & 1) != 0 ? c + 1 : c;
    if ((c >= 0x0460 && c <= 0x0481) || (c >= 0x048A && c <= 0x04BF) || (c >= 0x04D0 && c <= 0x052F))
        return (c & 1) == 0 ? c + 1 : c;
    return c;
}

// Decodes one UTF-8 sequence at text[at]; returns its length, or 0 when the
// bytes there are not a well-formed sequence.
size_t decode(std::string_view text, size_t at, char32_t& codePoint)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(at);
    size_t length;
    char32_t value;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before any continuation byte is read, so a sequence cut off by the end of the text
    // yields 0 instead of reading past it.
    if (at + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    // Rejects overlong forms by the smallest value each length may carry; e.g. E0 80 80 decodes to
    // 0, which is below 0x800, and fails. Values above U+10FFFF and UTF-16 surrogates fail too.
    static constexpr char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

void encode(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

char32_t foldCodePoint(char32_t c)
{
    if (c < 0x0345)
        return foldLatin(c);
    if (c < 0x0400)
        return foldGreek(c);
    if (c < 0x0530)
        return foldCyrillic(c);
    return c;
}

std::string foldName(std::string_view name)
{
    std::string folded;
    // The reserved size is only a hint: folding can shorten the text, e.g. U+017F takes two bytes
    // and folds to the single byte 's'.
    folded.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        char32_t codePoint;
        size_t length = decode(name, at, codePoint);
        // Only the one bad byte is copied and skipped, so decoding tries again from the very next
        // byte.
        if (length == 0) {
            folded += name[at++];
            continue;
        }
        encode(foldCodePoint(codePoint), folded);
        at += length;
    }
    return folded;
}

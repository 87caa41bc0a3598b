#include "audiofile/codecs/ascii_codecs.h"

#include "base/sample_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigitIn(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0' < base;
    char lower = static_cast<char>(c | 0x20);
    return base == 16 && lower >= 'a' && lower <= 'f';
}

// A decimal number as the C library's strtod reads it in the "C" locale
// (an optional sign, digits with a point, an exponent, inf, nan); null
// when none starts at p.
const char* parseReal(const char* p, const char* end, double& value)
{
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no '+', and a second sign after ours is no number.
    if (p == end || *p == '+' || *p == '-')
        return nullptr;
    auto [next, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (next == p)
        return nullptr;
    if (error == std::errc::result_out_of_range) {
        // Too large is infinite, too small is zero; either way it clamps.
        bool tiny = false;
        for (const char* q = p; q < next; ++q)
            if (*q == 'e' || *q == 'E') {
                tiny = q + 1 < next && q[1] == '-';
                break;
            }
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    if (negative)
        value = -value;
    return next;
}

// An integer as strtol reads it with base 0: a sign, then "0x" for
// hexadecimal, a leading 0 for octal, else decimal.
const char* parseInteger(const char* p, const char* end, double& value)
{
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || !isDigitIn(*p, 10))
        return nullptr;
    int base = 10;
    if (*p == '0') {
        if (p + 2 < end && (p[1] | 0x20) == 'x' && isDigitIn(p[2], 16)) {
            base = 16;
            p += 2;
        } else {
            base = 8;
        }
    }
    unsigned long long magnitude = 0;
    // "0" before an 8 or a 9 is the 0 alone, as for strtol.
    auto [next, error] = std::from_chars(p, end, magnitude, base);
    double result
        = error == std::errc::result_out_of_range ? std::numeric_limits<double>::max() : static_cast<double>(magnitude);
    value = negative ? -result : result;
    return next;
}

float clampSample(double value)
{
    if (std::isnan(value))
        return -1.0f;
    auto narrowed = static_cast<float>(std::clamp(value, -1.0, 1.0));
    return narrowed;
}

} // namespace

namespace AsciiSamples {

int parse(const char* begin, const char* end, float* out, int room, bool integers, int channels, const char*& used)
{
    const char* p = begin;
    const char* lastStart = begin;
    int produced = 0;
    while (p < end && produced < room) {
        if (isSpace(*p)) {
            ++p;
            continue;
        }
        double value = 0;
        const char* next = integers ? parseInteger(p, end, value) : parseReal(p, end, value);
        if (!next) {
            ++p;
            continue;
        }
        lastStart = p;
        out[produced++] = clampSample(integers ? value / SampleScale::textInteger : value);
        p = next;
    }
    if (channels == 2 && produced % 2 == 1) {
        --produced;
        p = lastStart;
    }
    used = p;
    return produced;
}

int format(float x, bool integers, char* out)
{
    x = std::isnan(x) ? -1.0f : std::clamp(x, -1.0f, 1.0f);
    char* end = out + maxLineBytes;
    std::to_chars_result written;
    if (integers)
        written = std::to_chars(out, end, static_cast<int>(static_cast<double>(x) * SampleScale::textInteger));
    else
        written = std::to_chars(out, end, static_cast<double>(x), std::chars_format::fixed, 6);
    char* p = written.ptr;
    *p++ = ' ';
    *p++ = '\r';
    *p++ = '\n';
    return static_cast<int>(p - out);
}

} // namespace AsciiSamples

AsciiDecoder::AsciiDecoder(std::unique_ptr<CodecReader> reader, int channels, bool integers)
    : SequentialDecoder(std::move(reader), channels)
    , integers_(integers)
{
    // Text is read from the start to the end, never sought into: one byte a frame.
    setByteRate(96000, 12000);
}

void AsciiDecoder::convert(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool last)
{
    const char* begin = reinterpret_cast<const char*>(input);
    const char* end = begin + inputBytes;
    // A number cut by the end of this block is left for the next. The last
    // block has no next: its final number counts even without a line break
    // after it.
    if (!last) {
        const char* cut = end;
        while (cut > begin && !isSpace(cut[-1]))
            --cut;
        // A block without any white space is no number anyone wrote: it is
        // read as it is rather than waited on forever.
        if (cut > begin)
            end = cut;
    }
    const char* used = begin;
    int room = outputBytes / static_cast<int>(sizeof(float));
    int produced = AsciiSamples::parse(begin, end, output, room, integers_, channels_, used);
    // At the end of the stream nothing is left over: a lone left sample
    // makes no frame.
    if (last && produced < room)
        used = reinterpret_cast<const char*>(input) + inputBytes;
    inputBytes = static_cast<int>(used - begin);
    outputBytes = produced * static_cast<int>(sizeof(float));
}

AsciiEncoder::AsciiEncoder(std::unique_ptr<CodecWriter> writer, int channels, bool integers)
    : SequentialEncoder(std::move(writer), channels)
    , integers_(integers)
{
}

void AsciiEncoder::convert(const float* input, uint8_t* output, int& inputBytes, int& outputBytes, bool)
{
    const int samples = inputBytes / static_cast<int>(sizeof(float));
    char* out = reinterpret_cast<char*>(output);
    int written = 0;
    int taken = 0;
    while (taken < samples && outputBytes - written >= AsciiSamples::maxLineBytes) {
        // Frames are never split between calls.
        if (channels_ == 2 && taken % 2 == 0 && taken + 1 == samples)
            break;
        written += AsciiSamples::format(input[taken], integers_, out + written);
        ++taken;
    }
    inputBytes = taken * static_cast<int>(sizeof(float));
    outputBytes = written;
}

#pragma once

#include "audiofile/codecs/sequential.h"

#include <cstdint>

// Samples as text, one number a line: decimals ("0.500000") or integers
// scaled by 2^15 ("16384", also "0x4000" and octal "040000"). Numbers are
// written and parsed the same in every locale.
namespace AsciiSamples {

// Parses the numbers in [begin, end) into out (at most room samples),
// skipping a character wherever no number starts. Stereo keeps whole frames:
// an odd last sample is withdrawn. Answers the samples produced; `used` is
// where parsing stopped (the start of a withdrawn sample).
int parse(const char* begin, const char* end, float* out, int room, bool integers, int channels, const char*& used);

// Writes one sample's line ("%1.6f \r\n", or "%d \r\n" of x * 32768 cut
// toward zero) at out, which has room for at least maxLineBytes; answers
// its length.
constexpr int maxLineBytes = 25;
int format(float x, bool integers, char* out);

} // namespace AsciiSamples

class AsciiDecoder final : public SequentialDecoder {
public:
    AsciiDecoder(std::unique_ptr<CodecReader> reader, int channels, bool integers);

protected:
    void convert(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool last) override;

private:
    bool integers_;
};

class AsciiEncoder final : public SequentialEncoder {
public:
    AsciiEncoder(std::unique_ptr<CodecWriter> writer, int channels, bool integers);

protected:
    void convert(const float* input, uint8_t* output, int& inputBytes, int& outputBytes, bool last) override;

private:
    bool integers_;
};

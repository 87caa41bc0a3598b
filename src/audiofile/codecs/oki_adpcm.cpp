/*
 * Codes 12-bit samples as 4-bit ADPCM and wraps that as a mono voice-file decoder and encoder over
 * the sequential codecs. Each code holds a sign bit and three magnitude bits. Decoding moves the
 * predictor by a step-scaled difference and shifts the step index. Encoding runs decode on its own
 * code. The decoder writes two floats per byte, high nibble first. The encoder packs two codes a
 * byte.
 */
#include "audiofile/codecs/oki_adpcm.h"

#include <algorithm>
#include <cmath>

namespace OkiAdpcm {

namespace {

constexpr int steps[49] = { 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97, 107, 118,
    130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060,
    1166, 1282, 1411, 1552 };
// Magnitudes 0 to 3 shrink the step index by one; 4 to 7 grow it by 2 to 8.
constexpr int indexChanges[8] = { -1, -1, -1, -1, 2, 4, 6, 8 };
constexpr int limit = 2047;

} // namespace

int decode(State& state, int code)
{
    // (2 x magnitude + 1) x step / 8 in one product, as the decoders of
    // other tools work it out: summing step, step / 2, step / 4 and step / 8
    // each truncated drifts away from them by a step at a time.
    int difference = steps[state.index] * (2 * (code & 7) + 1) / 8;
    if (code & 8)
        difference = -difference;
    // Both saturate: the predictor at ±2047, the index at the table's ends.
    state.predictor = std::clamp(state.predictor + difference, -limit, limit);
    state.index = std::clamp(state.index + indexChanges[code & 7], 0, 48);
    return state.predictor;
}

int encode(State& state, int sample)
{
    const int step = steps[state.index];
    int difference = sample - state.predictor;
    int code = 0;
    if (difference < 0) {
        code = 8;
        difference = -difference;
    }
    // Successive approximation against step, step / 2 and step / 4: from predictor -2 and index 0,
    // sample 20 leaves 22, takes 4 then 1 for code 5, and decoding 5 lands exactly on 20.
    if (difference >= step) {
        code |= 4;
        difference -= step;
    }
    if (difference >= step / 2) {
        code |= 2;
        difference -= step / 2;
    }
    if (difference >= step / 4)
        code |= 1;
    // Updating through decode keeps this state equal to that of a decoder reading the same codes.
    decode(state, code);
    return code;
}

} // namespace OkiAdpcm

namespace {

int twelveBits(float x)
{
    if (std::isnan(x))
        return 0;
    // NaN becomes 0; others are clamped to ±2047 and then truncated toward zero.
    return static_cast<int>(std::clamp(x * 2047.0f, -2047.0f, 2047.0f));
}

} // namespace

VoxDecoder::VoxDecoder(std::unique_ptr<CodecReader> reader)
    : SequentialDecoder(std::move(reader), 1)
{
    // 32000 bits per second over 8000 frames is four bits a frame, so seeking to frame 1000 lands
    // on byte 500.
    setByteRate(32000, 8000);
}

void VoxDecoder::convert(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool)
{
    // Each input byte yields two floats, eight output bytes.
    const int bytes = std::min(inputBytes, outputBytes / 8);
    constexpr float scale = 1.0f / 2047.0f;
    for (int i = 0; i < bytes; ++i) {
        output[2 * i] = static_cast<float>(OkiAdpcm::decode(state_, input[i] >> 4)) * scale;
        output[2 * i + 1] = static_cast<float>(OkiAdpcm::decode(state_, input[i] & 15)) * scale;
    }
    inputBytes = bytes;
    outputBytes = bytes * 8;
}

VoxEncoder::VoxEncoder(std::unique_ptr<CodecWriter> writer)
    : SequentialEncoder(std::move(writer), 1)
{
}

void VoxEncoder::convert(const float* input, uint8_t* output, int& inputBytes, int& outputBytes, bool last)
{
    const int samples = inputBytes / 4;
    const int pairs = std::min(samples / 2, outputBytes);
    for (int i = 0; i < pairs; ++i) {
        const int high = OkiAdpcm::encode(state_, twelveBits(input[2 * i]));
        const int low = OkiAdpcm::encode(state_, twelveBits(input[2 * i + 1]));
        output[i] = static_cast<uint8_t>(high << 4 | low);
    }
    int used = 2 * pairs;
    int produced = pairs;
    // An odd last sample fills both nibbles.
    if (last && samples - used == 1 && produced < outputBytes) {
        const int sample = twelveBits(input[used]);
        const int high = OkiAdpcm::encode(state_, sample);
        const int low = OkiAdpcm::encode(state_, sample);
        output[produced++] = static_cast<uint8_t>(high << 4 | low);
        ++used;
    }
    // An odd sample left before the last call stays unconsumed, and the caller keeps it for the
    // next pass.
    inputBytes = used * 4;
    outputBytes = produced;
}

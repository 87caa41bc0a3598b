#pragma once

#include "audiofile/codecs/sequential.h"

// The 4-bit ADPCM of telephony voice files, mono, two samples a byte (the
// first in the high nibble), on a 12-bit scale.
namespace OkiAdpcm {

struct State {
    int predictor = -2;
    int index = 0;
};

// One code to the next 12-bit sample, updating the state.
int decode(State& state, int code);
// The code for a 12-bit sample, updating the state as decoding it would.
int encode(State& state, int sample);

} // namespace OkiAdpcm

class VoxDecoder final : public SequentialDecoder {
public:
    explicit VoxDecoder(std::unique_ptr<CodecReader> reader);

protected:
    void convert(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool last) override;
    void restart() override { state_ = {}; }

private:
    OkiAdpcm::State state_;
};

class VoxEncoder final : public SequentialEncoder {
public:
    explicit VoxEncoder(std::unique_ptr<CodecWriter> writer);

protected:
    void convert(const float* input, uint8_t* output, int& inputBytes, int& outputBytes, bool last) override;

private:
    OkiAdpcm::State state_;
};

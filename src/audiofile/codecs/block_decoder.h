#pragma once

#include "audiofile/codec.h"

// Compressed data in fixed-size blocks that each decode to a fixed number of
// frames (ADPCM and the like). Random access is by whole blocks: a read that
// starts inside a block decodes it and drops its head.
class BlockDecoder : public AudioDecoder {
public:
    int read(float* buffer, int frames) override;
    void seek(int64_t frame) override;

protected:
    BlockDecoder(
        std::unique_ptr<CodecReader> reader, int channels, int bufferSize, int framesPerBlock, int bytesPerBlock);

    // Decodes whole blocks from input into output. inputBytes and
    // outputBytes come in as the sizes available and go out as the bytes
    // used and produced; last is set when the data ended early.
    virtual void convert(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool last) = 0;

    int framesPerBlock_;
    int bytesPerBlock_;
};

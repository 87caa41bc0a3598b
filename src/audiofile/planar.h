#pragma once

#include "audiofile/codec.h"

#include <cstdio>
#include <memory>
#include <vector>

// Two-channel samples stored planar, all of the left channel and then all
// of the right, handed out interleaved as if stored so: the plain decoders
// read them in place.
class PlanarReader final : public NamedFileReader {
public:
    PlanarReader(std::string path, int64_t start, int64_t channelSamples, int sampleBytes);

    void open() override;
    bool seek(int64_t offset) override;
    int64_t read(void* buffer, int64_t bytes) override;

private:
    int64_t start_;
    int64_t channelSamples_;
    int sampleBytes_;
    int64_t position_ = 0; // frames
    std::vector<uint8_t> right_;
};

// Writes the left channel of interleaved two-channel 8-bit samples through
// to the writer and spools the right one, which closing appends.
class PlanarEncoder final : public AudioEncoder {
public:
    explicit PlanarEncoder(std::unique_ptr<CodecWriter> writer);
    ~PlanarEncoder() override;

    int write(const float* buffer, int frames) override;
    void close() override;

private:
    std::FILE* spool_ = nullptr;
};

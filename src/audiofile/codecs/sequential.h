#pragma once

#include "audiofile/codec.h"

// Byte streams with no fixed relation between bytes and frames (MPEG, the
// system codecs). Decoded output that the caller did not take yet is kept
// for the next read instead of being decoded again.
class SequentialDecoder : public AudioDecoder {
public:
    int read(float* buffer, int frames) override;
    void seek(int64_t frame) override;

    // Frames in the stream when known (0 = unknown); reads stop there.
    void setTotal(int64_t frames) { total_ = frames; }
    int64_t total() const { return total_; }
    // Bits of stored data per second over the rate: seeking lands on
    // frame x bits / rate / 8 bytes.
    void setByteRate(double bitsNumerator, double rateDenominator)
    {
        bitsNumerator_ = bitsNumerator;
        rateDenominator_ = rateDenominator;
    }

protected:
    SequentialDecoder(std::unique_ptr<CodecReader> reader, int channels, int bufferSize = codecBufferBytes);

    // inputBytes and outputBytes come in as the sizes available and go out
    // as the bytes used and produced; last asks the codec to flush.
    virtual void convert(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool last) = 0;
    // Drops the codec's state after a seek.
    virtual void restart() { }

private:
    int deliverLeftover(float* buffer, int frames);

    int64_t total_ = 0;
    int64_t leftoverSamples_ = 0;
    int64_t leftoverOffset_ = 0;
    int inputFilled_ = 0;
    bool ended_ = false;
    double bitsNumerator_ = 0;
    double rateDenominator_ = 1;
};

class SequentialEncoder : public AudioEncoder {
public:
    int write(const float* buffer, int frames) override;
    // Flushes the codec with the last flag set, then closes the writer.
    void close() override;

protected:
    SequentialEncoder(std::unique_ptr<CodecWriter> writer, int channels, int bufferSize = codecBufferBytes);

    virtual void convert(const float* input, uint8_t* output, int& inputBytes, int& outputBytes, bool last) = 0;

private:
    // One conversion of the collected floats; true when it made progress.
    bool convertOnce(bool last);

    int64_t filledSamples_ = 0;
    int64_t capacitySamples_;
};

#pragma once

#include "audiofile/codecs/sequential.h"
#include "audiofile/compression.h"

#include <memory>
#include <vector>

// The compressed WAVE formats through the system's compression service. The
// sample side of a stream is float when the service takes it, otherwise
// 16-bit PCM converted here with the 16-bit sample rule.
class CompressedWaveCodec {
public:
    enum class Direction { Decode, Encode };

    // The service must outlive the codec.
    CompressedWaveCodec(CompressionService& service, const WaveRecord& record, Direction direction);

    // Opens the stream; no codec for the record is Oerr::NoCodec.
    void open();
    void reset();
    // One conversion step between file bytes and float bytes. inputBytes
    // and outputBytes come in as available and go out as used and produced.
    void decode(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool last);
    void encode(const float* input, uint8_t* output, int& inputBytes, int& outputBytes, bool last);

    // 16-bit PCM bytes that bytes of the record decode to (0: no codec).
    static int64_t predictPcmBytes(CompressionService& service, const WaveRecord& record, int64_t bytes);

private:
    CompressionService& service_;
    WaveRecord record_;
    Direction direction_;
    std::unique_ptr<CompressionStream> stream_;
    bool intermediate16_ = false;
    std::vector<int16_t> intermediate_;
};

class CompressedWaveDecoder final : public SequentialDecoder {
public:
    CompressedWaveDecoder(CompressionService& service, std::unique_ptr<CodecReader> reader, const WaveRecord& record);
    void open() override;

protected:
    void convert(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool last) override;
    void restart() override { codec_.reset(); }

private:
    CompressedWaveCodec codec_;
};

class CompressedWaveEncoder final : public SequentialEncoder {
public:
    CompressedWaveEncoder(CompressionService& service, std::unique_ptr<CodecWriter> writer, const WaveRecord& record);
    void open() override;

protected:
    void convert(const float* input, uint8_t* output, int& inputBytes, int& outputBytes, bool last) override;

private:
    CompressedWaveCodec codec_;
};

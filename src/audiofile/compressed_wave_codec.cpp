/*
 * Adapts a CompressionStream to the float buffers of the sequential decoder and encoder. open asks
 * the service for a stream between the file's record and float samples of the same channels and
 * rate, and falls back to 16-bit PCM; intermediate16_ records which one it got. In the 16-bit
 * case, decode and encode convert through intermediate_. Both throw until a successful open. Each
 * wrapper class holds one codec and opens its base before it.
 */
#include "audiofile/compressed_wave_codec.h"

#include "audiofile/codecs/sample_encodings.h"
#include "base/errors.h"

#include <algorithm>

namespace {

// Describes the plain-sample side with the file's channels and rate: stereo 44100 Hz with 4 bytes
// per sample gives block align 8, 32 bits and 352800 bytes per second.
WaveRecord sampleSide(const WaveRecord& record, int tag, int bytes)
{
    int channels = record.channels();
    uint32_t rate = record.rate();
    // Wraps like the 32-bit field it fills; no codec takes such rates.
    auto average = static_cast<uint32_t>(static_cast<uint64_t>(rate) * channels * bytes);
    return WaveRecord::make(tag, channels, rate, channels * bytes, 8 * bytes, average);
}

WaveRecord floatSide(const WaveRecord& record)
{
    return sampleSide(record, WaveRecord::IeeeFloat, 4);
}

WaveRecord pcm16Side(const WaveRecord& record)
{
    return sampleSide(record, WaveRecord::Pcm, 2);
}

std::unique_ptr<CompressionStream> openStream(
    CompressionService& service, const WaveRecord& file, const WaveRecord& samples, bool decode)
{
    // The service takes the source record first, so decoding runs file to samples and encoding
    // runs samples to file.
    return decode ? service.open(file, samples) : service.open(samples, file);
}

} // namespace

CompressedWaveCodec::CompressedWaveCodec(CompressionService& service, const WaveRecord& record, Direction direction)
    : service_(service)
    , record_(record)
    , direction_(direction)
{
}

void CompressedWaveCodec::open()
{
    bool decoding = direction_ == Direction::Decode;
    stream_ = openStream(service_, record_, floatSide(record_), decoding);
    intermediate16_ = false;
    if (!stream_) {
        stream_ = openStream(service_, record_, pcm16Side(record_), decoding);
        intermediate16_ = true;
    }
    if (!stream_)
        throw Oerr::Exception(Oerr::NoCodec);
}

void CompressedWaveCodec::reset()
{
    if (stream_)
        stream_->reset();
}

void CompressedWaveCodec::decode(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool last)
{
    if (!stream_)
        throw Oerr::Exception(Oerr::InterfaceNotAvailable);
    // Float output bytes become stream capacity. With the 16-bit side, each 4-byte float needs 2
    // bytes, so outputBytes 4098 gives 2049, and rounding down to a multiple of 4 gives 2048.
    uint32_t capacity = static_cast<uint32_t>(outputBytes) / (intermediate16_ ? 2 : 1);
    capacity -= capacity % 4;
    // A sourceSize of 0 means the stream cannot say, and then all available input is offered.
    uint32_t limit = stream_->sourceSize(capacity);
    uint32_t source = static_cast<uint32_t>(inputBytes);
    if (limit > 0)
        source = std::min(source, limit);
    // The stream is told to flush only on the last call once less than one block of input remains;
    // otherwise whole blocks convert and the caller comes back for the rest.
    bool end = last && static_cast<int>(source) < std::max(1, record_.blockAlign());
    uint8_t* destination = reinterpret_cast<uint8_t*>(output);
    if (intermediate16_) {
        intermediate_.resize(capacity / 2);
        destination = reinterpret_cast<uint8_t*>(intermediate_.data());
    }
    uint32_t used = 0;
    uint32_t produced = 0;
    if (!stream_->convert(input, source, destination, capacity, end, used, produced))
        throw Oerr::Exception(Oerr::NoCodec);
    if (intermediate16_) {
        uint32_t samples = produced / 2;
        // Each 16-bit sample becomes one float, so 1000 produced bytes give 500 floats and 2000
        // output bytes.
        for (uint32_t i = 0; i < samples; ++i)
            output[i] = SampleEncoding::Traits<short>::decode(reinterpret_cast<const uint8_t*>(&intermediate_[i]));
        produced = samples * 4;
    }
    inputBytes = static_cast<int>(used);
    outputBytes = static_cast<int>(produced);
}

void CompressedWaveCodec::encode(const float* input, uint8_t* output, int& inputBytes, int& outputBytes, bool last)
{
    if (!stream_)
        throw Oerr::Exception(Oerr::InterfaceNotAvailable);
    // Input is cut to whole floats: inputBytes 10 gives 2 samples, 8 bytes.
    uint32_t samples = static_cast<uint32_t>(inputBytes) / 4;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(input);
    uint32_t sourceBytes = samples * 4;
    if (intermediate16_) {
        intermediate_.resize(samples);
        SampleEncoding::encodeTo<short, false>(input, reinterpret_cast<uint8_t*>(intermediate_.data()), samples);
        source = reinterpret_cast<const uint8_t*>(intermediate_.data());
        sourceBytes = samples * 2;
    }
    uint32_t limit = stream_->sourceSize(static_cast<uint32_t>(outputBytes));
    if (limit > 0)
        sourceBytes = std::min(sourceBytes, limit);
    uint32_t used = 0;
    uint32_t produced = 0;
    if (!stream_->convert(source, sourceBytes, output, static_cast<uint32_t>(outputBytes), last, used, produced))
        throw Oerr::Exception(Oerr::NoCodec);
    // Used 16-bit bytes map back to float bytes at 2 for 1, so 1010 used means 2020 input bytes
    // consumed.
    inputBytes = static_cast<int>(intermediate16_ ? used * 2 : used);
    outputBytes = static_cast<int>(produced);
}

int64_t CompressedWaveCodec::predictPcmBytes(CompressionService& service, const WaveRecord& record, int64_t bytes)
{
    std::unique_ptr<CompressionStream> trial = service.open(record, pcm16Side(record));
    if (!trial)
        return 0;
    // Halved first so the 32-bit query cannot overflow.
    int halvings = 0;
    // Example: 120000000 bytes halve twice to 30000000, and the answer is shifted left by 2.
    // Remainders dropped while halving make large predictions approximate.
    while (bytes > 50000000) {
        bytes /= 2;
        ++halvings;
    }
    return static_cast<int64_t>(trial->destinationSize(static_cast<uint32_t>(bytes))) << halvings;
}

// The base gets at least one channel even for a record that declares none.
CompressedWaveDecoder::CompressedWaveDecoder(
    CompressionService& service, std::unique_ptr<CodecReader> reader, const WaveRecord& record)
    : SequentialDecoder(std::move(reader), std::max(1, record.channels()))
    , codec_(service, record, CompressedWaveCodec::Direction::Decode)
{
}

void CompressedWaveDecoder::open()
{
    SequentialDecoder::open();
    codec_.open();
}

void CompressedWaveDecoder::convert(const uint8_t* input, float* output, int& inputBytes, int& outputBytes, bool last)
{
    codec_.decode(input, output, inputBytes, outputBytes, last);
}

CompressedWaveEncoder::CompressedWaveEncoder(
    CompressionService& service, std::unique_ptr<CodecWriter> writer, const WaveRecord& record)
    : SequentialEncoder(std::move(writer), std::max(1, record.channels()))
    , codec_(service, record, CompressedWaveCodec::Direction::Encode)
{
}

void CompressedWaveEncoder::open()
{
    SequentialEncoder::open();
    codec_.open();
}

void CompressedWaveEncoder::convert(const float* input, uint8_t* output, int& inputBytes, int& outputBytes, bool last)
{
    codec_.encode(input, output, inputBytes, outputBytes, last);
}

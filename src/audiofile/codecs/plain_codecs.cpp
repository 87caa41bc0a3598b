/*
 * Holds the byte-code codecs and the float passthrough codecs. The byte-code decoder tables its
 * conversion once, reads raw bytes into the caller's float buffer and widens them in place. The
 * encoder converts in chunks through its own buffer. Reads end in finishRead, which counts whole
 * frames.
 */
#include "audiofile/codecs/plain_codecs.h"

BasicDecoderFn<unsigned char>::BasicDecoderFn(std::unique_ptr<CodecReader> reader, int channels, Function decode)
    : AudioDecoder(std::move(reader), channels, 0)
{
    // One byte has 256 values: decode each once.
    for (int byte = 0; byte < 256; ++byte)
        table_[byte] = decode(static_cast<uint8_t>(byte));
}

int BasicDecoderFn<unsigned char>::read(float* buffer, int frames)
{
    if (frames <= 0)
        return 0;
    int64_t received = reader_->read(buffer, static_cast<int64_t>(frames) * channels_);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(buffer);
    // Backwards, because float i covers bytes 4i to 4i + 3, which hold only bytes already
    // converted or byte i itself, read first.
    for (int64_t i = received - 1; i >= 0; --i)
        buffer[i] = table_[bytes[i]];
    return PlainCodec::finishRead(*reader_, position_, received, channels_, 1);
}

BasicEncoderFn<unsigned char>::BasicEncoderFn(std::unique_ptr<CodecWriter> writer, int channels, Function encode)
    : AudioEncoder(std::move(writer), channels, codecBufferBytes)
    , encode_(encode)
{
}

int BasicEncoderFn<unsigned char>::write(const float* buffer, int frames)
{
    int64_t samples = static_cast<int64_t>(frames) * channels_;
    for (int64_t done = 0; done < samples;) {
        // One byte per sample, so a chunk never exceeds the buffer.
        int64_t n = std::min<int64_t>(bufferSize_, samples - done);
        for (int64_t i = 0; i < n; ++i)
            bytes_[i] = encode_(buffer[done + i]);
        writer_->write(bytes_.data(), n);
        done += n;
    }
    return frames;
}

int PassthroughDecoder::read(float* buffer, int frames)
{
    if (frames <= 0)
        return 0;
    // Dividing by 4 counts whole floats only.
    int64_t received = reader_->read(buffer, static_cast<int64_t>(frames) * channels_ * 4) / 4;
    return PlainCodec::finishRead(*reader_, position_, received, channels_, 4);
}

int PassthroughEncoder::write(const float* buffer, int frames)
{
    writer_->write(buffer, static_cast<int64_t>(frames) * channels_ * 4);
    return frames;
}

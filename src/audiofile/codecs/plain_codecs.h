#pragma once

#include "audiofile/codec.h"
#include "audiofile/codecs/sample_encodings.h"
#include "base/errors.h"

#include <algorithm>

// Decoders and encoders of the plain sample encodings: integer widths,
// signedness, byte order and floats. Decoders read straight into the
// caller's float buffer and widen in place; encoders convert into their own
// buffer and hand it to the writer one chunk at a time.

namespace PlainCodec {

// Shared by the plain decoders: after a short read that ends inside a
// frame, the reader is put back on the frame boundary so the next read
// starts on a whole frame.
inline int finishRead(CodecReader& reader, int64_t& position, int64_t samples, int channels, int sampleSize)
{
    int64_t frames = samples / channels;
    position += frames;
    if (frames * channels != samples && !reader.seek(position * channels * sampleSize))
        throw Oerr::Exception(Oerr::CannotSeek);
    return static_cast<int>(frames);
}

inline void seek(CodecReader& reader, int64_t& position, int64_t frame, int channels, int sampleSize)
{
    if (frame < 0 || !reader.seek(frame * channels * sampleSize))
        throw Oerr::Exception(Oerr::CannotSeek);
    position = frame;
}

} // namespace PlainCodec

template <typename T, bool swap = false> class BasicDecoderOf final : public AudioDecoder {
    static constexpr int size = SampleEncoding::Traits<T>::size;
    static constexpr bool wide = size > 4;

public:
    BasicDecoderOf(std::unique_ptr<CodecReader> reader, int channels)
        : AudioDecoder(std::move(reader), channels, wide ? codecBufferBytes : 0)
    {
    }

    int read(float* buffer, int frames) override
    {
        if (frames <= 0)
            return 0;
        int64_t samples = static_cast<int64_t>(frames) * channels_;
        int64_t received = 0;
        if constexpr (wide) {
            // Wider than a float: through the codec's own buffer.
            int64_t perChunk = bufferSize_ / size;
            while (received < samples) {
                int64_t want = std::min(perChunk, samples - received);
                int64_t got = reader_->read(bytes_.data(), want * size) / size;
                SampleEncoding::decodeFrom<T, swap>(
                    bytes_.data(), buffer + received, got, reinterpret_cast<uint8_t*>(samples_.data()));
                received += got;
                if (got < want)
                    break;
            }
        } else {
            received = reader_->read(buffer, samples * size) / size;
            SampleEncoding::decodeInPlace<T, swap>(buffer, received);
        }
        return PlainCodec::finishRead(*reader_, position_, received, channels_, size);
    }

    void seek(int64_t frame) override { PlainCodec::seek(*reader_, position_, frame, channels_, size); }
};

template <typename T> using BasicDecoder = BasicDecoderOf<T, false>;
template <typename T> using BasicSwapDecoder = BasicDecoderOf<T, true>;

template <typename T, bool swap = false> class BasicEncoderOf final : public AudioEncoder {
    static constexpr int size = SampleEncoding::Traits<T>::size;

public:
    BasicEncoderOf(std::unique_ptr<CodecWriter> writer, int channels)
        : AudioEncoder(std::move(writer), channels, codecBufferBytes)
    {
    }

    int write(const float* buffer, int frames) override
    {
        int64_t samples = static_cast<int64_t>(frames) * channels_;
        // A chunk is measured in floats, or in output bytes when the stored
        // type is wider than a float.
        int64_t perChunk = bufferSize_ / std::max(size, 4);
        for (int64_t done = 0; done < samples;) {
            int64_t n = std::min(perChunk, samples - done);
            SampleEncoding::encodeTo<T, swap>(buffer + done, bytes_.data(), n);
            writer_->write(bytes_.data(), n * size);
            done += n;
        }
        return frames;
    }
};

template <typename T> using BasicEncoder = BasicEncoderOf<T, false>;
template <typename T> using BasicSwapEncoder = BasicEncoderOf<T, true>;

// One byte per sample through a conversion function: the µ-law and A-law
// byte codes.
template <typename T> class BasicDecoderFn;
template <typename T> class BasicEncoderFn;

template <> class BasicDecoderFn<unsigned char> final : public AudioDecoder {
public:
    using Function = float (*)(uint8_t);
    BasicDecoderFn(std::unique_ptr<CodecReader> reader, int channels, Function decode);
    int read(float* buffer, int frames) override;
    void seek(int64_t frame) override { PlainCodec::seek(*reader_, position_, frame, channels_, 1); }

private:
    float table_[256];
};

template <> class BasicEncoderFn<unsigned char> final : public AudioEncoder {
public:
    using Function = uint8_t (*)(float);
    BasicEncoderFn(std::unique_ptr<CodecWriter> writer, int channels, Function encode);
    int write(const float* buffer, int frames) override;

private:
    Function encode_;
};

// Floats as stored, in the host's (little-endian) byte order.
class PassthroughDecoder final : public AudioDecoder {
public:
    PassthroughDecoder(std::unique_ptr<CodecReader> reader, int channels)
        : AudioDecoder(std::move(reader), channels, 0)
    {
    }
    int read(float* buffer, int frames) override;
    void seek(int64_t frame) override { PlainCodec::seek(*reader_, position_, frame, channels_, 4); }
};

class PassthroughEncoder final : public AudioEncoder {
public:
    PassthroughEncoder(std::unique_ptr<CodecWriter> writer, int channels)
        : AudioEncoder(std::move(writer), channels, 0)
    {
    }
    int write(const float* buffer, int frames) override;
};

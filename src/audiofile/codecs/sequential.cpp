/*
 * Drives codecs whose input bytes and output frames do not line up, one convert call at a time.
 * The decoder keeps unconsumed input at the front of bytes_ and undelivered floats as a leftover
 * span in samples_, handing those out before converting again. The encoder collects floats until
 * full, converts them for the writer, and keeps what the codec left.
 */
#include "audiofile/codecs/sequential.h"

#include "base/errors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

SequentialDecoder::SequentialDecoder(std::unique_ptr<CodecReader> reader, int channels, int bufferSize)
    : AudioDecoder(std::move(reader), channels, bufferSize)
{
}

int SequentialDecoder::deliverLeftover(float* buffer, int frames)
{
    // Whole frames only, and no more than the caller asked for.
    int64_t take = std::min<int64_t>(leftoverSamples_ / channels_, frames);
    std::memcpy(buffer, samples_.data() + leftoverOffset_, static_cast<size_t>(take * channels_) * sizeof(float));
    leftoverOffset_ += take * channels_;
    leftoverSamples_ -= take * channels_;
    return static_cast<int>(take);
}

int SequentialDecoder::read(float* buffer, int frames)
{
    if (frames <= 0)
        return 0;
    bool lastPass = false;
    // With a known total, the request is clipped to what remains and the codec is told to flush.
    if (total_ > 0 && position_ + frames > total_) {
        frames = static_cast<int>(std::max<int64_t>(0, total_ - position_));
        lastPass = true;
        if (frames == 0)
            return 0;
    }
    int delivered = deliverLeftover(buffer, frames);
    const int bufferBytes = static_cast<int>(bytes_.size());
    while (delivered < frames && !ended_) {
        int asked = bufferBytes - inputFilled_;
        int64_t got = asked > 0 ? reader_->read(bytes_.data() + inputFilled_, asked) : 0;
        inputFilled_ += static_cast<int>(got);
        // A short read means the stream ran out, so the codec flushes.
        bool last = lastPass || got < asked;
        int inputBytes = inputFilled_;
        int outputBytes = static_cast<int>(samples_.size() * sizeof(float));
        convert(bytes_.data(), samples_.data(), inputBytes, outputBytes, last);
        // Finished when nothing came out and the codec either took all input or was flushing after
        // a short read; ended_ sticks only in the second case.
        if (outputBytes == 0 && (inputBytes == inputFilled_ || (last && got < asked))) {
            // Nothing more will come out of this stream.
            inputFilled_ -= inputBytes;
            ended_ = got < asked;
            break;
        }
        // A pass that neither consumes nor produces would loop forever.
        if (outputBytes == 0 && inputBytes == 0)
            throw Oerr::Exception(Oerr::NoCodec);
        std::memmove(bytes_.data(), bytes_.data() + inputBytes, static_cast<size_t>(inputFilled_ - inputBytes));
        inputFilled_ -= inputBytes;
        leftoverOffset_ = 0;
        // Rounded down to whole frames so deliverLeftover never splits one.
        leftoverSamples_ = (outputBytes / 4) / channels_ * channels_;
        delivered += deliverLeftover(buffer + static_cast<int64_t>(delivered) * channels_, frames - delivered);
    }
    position_ += delivered;
    return delivered;
}

void SequentialDecoder::seek(int64_t frame)
{
    if (frame < 0 || rateDenominator_ <= 0)
        throw Oerr::Exception(Oerr::CannotSeek);
    // Rounded to the nearest byte: 128000 bits over 44100 puts frame 44100 at byte 16000.
    auto offset = static_cast<int64_t>(static_cast<double>(frame) * bitsNumerator_ / rateDenominator_ / 8 + 0.5);
    if (!reader_->seek(offset))
        throw Oerr::Exception(Oerr::CannotSeek);
    position_ = frame;
    // Buffered input, output and the end mark belong to the old position.
    leftoverSamples_ = 0;
    leftoverOffset_ = 0;
    inputFilled_ = 0;
    ended_ = false;
    restart();
}

SequentialEncoder::SequentialEncoder(std::unique_ptr<CodecWriter> writer, int channels, int bufferSize)
    : AudioEncoder(std::move(writer), channels, bufferSize)
    , capacitySamples_(static_cast<int64_t>(bufferSize) / (channels * 4) * channels)
{
}

bool SequentialEncoder::convertOnce(bool last)
{
    int inputBytes = static_cast<int>(filledSamples_ * 4);
    int outputBytes = static_cast<int>(bytes_.size());
    convert(samples_.data(), bytes_.data(), inputBytes, outputBytes, last);
    if (outputBytes > 0)
        writer_->write(bytes_.data(), outputBytes);
    int64_t usedSamples = inputBytes / 4;
    // Floats the codec left are moved to the front for the next pass.
    std::memmove(samples_.data(), samples_.data() + usedSamples,
        static_cast<size_t>(filledSamples_ - usedSamples) * sizeof(float));
    filledSamples_ -= usedSamples;
    return inputBytes > 0 || outputBytes > 0;
}

int SequentialEncoder::write(const float* buffer, int frames)
{
    int64_t samples = static_cast<int64_t>(frames) * channels_;
    for (int64_t done = 0; done < samples;) {
        int64_t take = std::min(capacitySamples_ - filledSamples_, samples - done);
        std::memcpy(samples_.data() + filledSamples_, buffer + done, static_cast<size_t>(take) * sizeof(float));
        filledSamples_ += take;
        done += take;
        // Converts only once full; a full buffer the codec will not touch could never drain.
        if (filledSamples_ == capacitySamples_ && !convertOnce(false))
            throw Oerr::Exception(Oerr::NoCodec);
    }
    return frames;
}

void SequentialEncoder::close()
{
    while (convertOnce(true)) { }
    writer_->close();
}

/*
 * Reads two-channel audio stored planar as if it were interleaved, and writes 8-bit stereo in that
 * planar layout. PlanarReader reads matching runs of both channels and interleaves them in the
 * caller's buffer. PlanarEncoder writes left samples straight through and keeps right ones in a
 * temporary file until close appends them.
 */
#include "audiofile/planar.h"

#include "base/errors.h"
#include "base/sample_scale.h"

#include <algorithm>
#include <cstring>

namespace {

// Left samples from the second half of out, right ones from their own
// buffer, into frames at the start of out. Frame i ends at or before left
// sample i + 1, so no copy overwrites a left sample still to be read.
template <int size> void interleave(uint8_t* out, const uint8_t* left, const uint8_t* right, int64_t frames)
{
    for (int64_t i = 0; i < frames; ++i) {
        std::memcpy(out + 2 * i * size, left + i * size, size);
        std::memcpy(out + (2 * i + 1) * size, right + i * size, size);
    }
}

} // namespace

PlanarReader::PlanarReader(std::string path, int64_t start, int64_t channelSamples, int sampleBytes)
    : NamedFileReader(std::move(path))
    , start_(start)
    , channelSamples_(channelSamples)
    , sampleBytes_(sampleBytes)
{
}

void PlanarReader::open()
{
    openByPath();
    position_ = 0;
}

bool PlanarReader::seek(int64_t offset)
{
    // Offsets count interleaved bytes: with 2-byte samples a frame is 4 bytes, so offset 40 is
    // frame 10. Only whole frames up to and including the end are accepted.
    const int64_t frameBytes = 2 * sampleBytes_;
    if (offset < 0 || offset % frameBytes != 0 || offset / frameBytes > channelSamples_)
        return false;
    position_ = offset / frameBytes;
    return true;
}

int64_t PlanarReader::read(void* buffer, int64_t bytes)
{
    if (!file_.isOpen())
        throw Oerr::Exception(Oerr::InterfaceNotAvailable);
    const int64_t size = sampleBytes_;
    // Whole frames only, limited to what remains: 4096 bytes of 2-byte samples ask for 1024
    // frames.
    int64_t frames = std::clamp<int64_t>(bytes / (2 * size), 0, channelSamples_ - position_);
    if (frames == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // The left channel lands in the second half of the output, the right in
    // a buffer of its own; interleaving then walks forwards safely.
    uint8_t* left = out + frames * size;
    right_.resize(static_cast<size_t>(frames * size));
    int64_t gotLeft = file_.readAt(left, frames * size, start_ + position_ * size);
    // The right channel starts channelSamples_ samples after the start of the left.
    int64_t gotRight = file_.readAt(right_.data(), frames * size, start_ + (channelSamples_ + position_) * size);
    // A short read of either channel limits the frames to what both returned.
    frames = std::min(gotLeft, gotRight) / size;
    switch (size) {
    case 1:
        interleave<1>(out, left, right_.data(), frames);
        break;
    case 2:
        interleave<2>(out, left, right_.data(), frames);
        break;
    case 4:
        interleave<4>(out, left, right_.data(), frames);
        break;
    // Any size other than 1, 2 or 4 is copied 8 bytes at a time.
    default:
        interleave<8>(out, left, right_.data(), frames);
        break;
    }
    position_ += frames;
    // Bytes handed out, two samples per frame.
    return 2 * frames * size;
}

PlanarEncoder::PlanarEncoder(std::unique_ptr<CodecWriter> writer)
    : AudioEncoder(std::move(writer), 2, codecBufferBytes)
{
}

PlanarEncoder::~PlanarEncoder()
{
    if (spool_)
        std::fclose(spool_);
}

int PlanarEncoder::write(const float* buffer, int frames)
{
    if (!spool_) {
        // Made on the first write; a tmpfile is removed when it is closed.
        spool_ = std::tmpfile();
        if (!spool_)
            throw Oerr::Exception(Oerr::CannotCreate);
    }
    // One byte per 8-bit sample, half the buffer per channel: if bufferSize_ were 8192, each pass
    // would take up to 4096 frames.
    const int64_t half = bufferSize_ / 2;
    uint8_t* left = bytes_.data();
    uint8_t* right = bytes_.data() + half;
    for (int64_t done = 0; done < frames;) {
        int64_t n = std::min<int64_t>(half, frames - done);
        const float* in = buffer + 2 * done;
        for (int64_t i = 0; i < n; ++i) {
            // The signed 8-bit value is stored as its byte.
            left[i] = static_cast<uint8_t>(static_cast<int8_t>(SampleScale::toSigned8(in[2 * i])));
            right[i] = static_cast<uint8_t>(static_cast<int8_t>(SampleScale::toSigned8(in[2 * i + 1])));
        }
        writer_->write(left, n);
        if (std::fwrite(right, 1, static_cast<size_t>(n), spool_) != static_cast<size_t>(n))
            throw Oerr::Exception(Oerr::CannotWrite);
        done += n;
    }
    return frames;
}

void PlanarEncoder::close()
{
    if (spool_) {
        std::rewind(spool_);
        // Read back from the start in buffer-sized pieces, so the whole right channel follows the
        // whole left one.
        for (size_t got; (got = std::fread(bytes_.data(), 1, bytes_.size(), spool_)) > 0;)
            writer_->write(bytes_.data(), static_cast<int64_t>(got));
        std::fclose(spool_);
        // Nulled so the destructor does not close it again.
        spool_ = nullptr;
    }
    writer_->close();
}

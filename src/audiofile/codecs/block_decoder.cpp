/*
 * Maps frame positions onto fixed-size compressed blocks. seek only records the frame. read seeks
 * the reader to the start of the block holding that frame and reads whole blocks in passes sized
 * to the buffers. The subclass's convert decodes each pass, the frames before the requested
 * position are dropped from the first pass, and the rest are copied out.
 */
#include "audiofile/codecs/block_decoder.h"

#include "base/errors.h"

#include <algorithm>
#include <cstring>

namespace {

int bufferFor(int requested, int channels, int framesPerBlock, int bytesPerBlock)
{
    // At least one block in and its frames out.
    return std::max({ requested, bytesPerBlock, framesPerBlock * channels * 4 });
}

} // namespace

BlockDecoder::BlockDecoder(
    std::unique_ptr<CodecReader> reader, int channels, int bufferSize, int framesPerBlock, int bytesPerBlock)
    : AudioDecoder(std::move(reader), channels, bufferFor(bufferSize, channels, framesPerBlock, bytesPerBlock))
    , framesPerBlock_(framesPerBlock)
    , bytesPerBlock_(bytesPerBlock)
{
    // Checked after the base is built; read divides by framesPerBlock.
    if (framesPerBlock <= 0 || bytesPerBlock <= 0 || channels <= 0)
        throw Oerr::Exception(Oerr::Corrupt);
}

void BlockDecoder::seek(int64_t frame)
{
    // Positions past the end are accepted; read then delivers fewer frames or none.
    if (frame < 0)
        throw Oerr::Exception(Oerr::CannotSeek);
    position_ = frame;
}

int BlockDecoder::read(float* buffer, int frames)
{
    if (frames <= 0)
        return 0;
    const int64_t F = framesPerBlock_;
    const int64_t B = bytesPerBlock_;
    // With F=1017, position 2500 and 1000 frames: blocks 2 to 3 (2 blocks), and the first 466
    // decoded frames are skipped.
    int64_t firstBlock = position_ / F;
    int64_t lastBlock = (position_ + frames - 1) / F;
    int64_t blocksLeft = lastBlock - firstBlock + 1;
    int64_t skip = position_ % F;
    // Both the blocks read and the frames they decode to must fit the buffers.
    int64_t blockFloatBytes = F * channels_ * 4;
    // With 32768-byte buffers, B=1024 and stereo F=1017, this is 32768/8136 = 4 blocks a pass.
    int64_t blocksPerPass = std::max<int64_t>(1, bufferSize_ / std::max(B, blockFloatBytes));

    // A refused seek delivers nothing and leaves position_ unchanged.
    if (!reader_->seek(firstBlock * B))
        return 0;
    int64_t delivered = 0;
    while (blocksLeft > 0 && delivered < frames) {
        int64_t blocks = std::min(blocksPerPass, blocksLeft);
        int64_t asked = blocks * B;
        int64_t got = reader_->read(bytes_.data(), asked);
        if (got <= 0)
            break;
        int inputBytes = static_cast<int>(got);
        int outputBytes = static_cast<int>(samples_.size() * sizeof(float));
        convert(bytes_.data(), samples_.data(), inputBytes, outputBytes, got < asked);
        // A convert call that neither used nor produced anything raises NoCodec.
        if (inputBytes == 0 && outputBytes == 0)
            throw Oerr::Exception(Oerr::NoCodec);
        int64_t produced = outputBytes / (4 * channels_);
        // Only the first pass skips, and never more frames than it produced.
        int64_t from = std::min(skip, produced);
        skip = 0;
        int64_t take = std::min<int64_t>(produced - from, frames - delivered);
        std::memcpy(buffer + delivered * channels_, samples_.data() + from * channels_,
            static_cast<size_t>(take * channels_) * sizeof(float));
        delivered += take;
        blocksLeft -= blocks;
        // A short read means the data ended, so no further pass is attempted.
        if (got < asked)
            break;
    }
    position_ += delivered;
    return static_cast<int>(delivered);
}

/*
 * Presents a document's selected sound to an expression evaluator as numbered frames, and collects
 * the evaluator's results into a new store. Reads go through blockFor, which returns a cached
 * block or loads one round robin; load takes frames below written_ from the output store and the
 * rest from the document. Writes fill one block at a time (writing_), and flushWriting pushes that
 * block into the output when store moves past it or when finish is called. written_ grows as
 * blocks are flushed, so later reads of those frames see results, and a recorded writeFailure_
 * makes every later store fail. flushWriting writes through output_, so makeDestination must come
 * before any stored block is flushed.
 */
#include "tools/audio_wave.h"

#include "base/errors.h"
#include "document/sound_document.h"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>

// reader_ owns this wrapper, so the header only needs its forward declaration.
struct AudioWave::DocumentReader {
    explicit DocumentReader(SoundDocument& document) : reader(document) {}
    SoundDocument::Reader reader;
};

namespace {

// A result as a stored sample, without raising a floating-point flag the
// formula did not: beyond the float range it saturates, below it is 0.
float toSample(double value)
{
    // One magnitude test covers both signs: 1e-40 gives 0 and -1e40 gives -FLT_MAX. A NaN fails
    // both comparisons and is cast as it is.
    double magnitude = std::fabs(value);
    if (magnitude < FLT_MIN)
        return 0.0f;
    if (magnitude > FLT_MAX)
        return value > 0 ? FLT_MAX : -FLT_MAX;
    return static_cast<float>(value);
}

} // namespace

// channelOffset_ is 1 only for a stereo document with channelSelection 2. A selection end before
// its start gives 0 frames, so every sample reads 0 and every store fails.
AudioWave::AudioWave(SoundDocument& document, int expressionChannels)
    : document_(document),
      documentChannels_(document.channels()),
      expressionChannels_(expressionChannels),
      channelOffset_(document.channels() == 2 && document.channelSelection == 2 ? 1 : 0),
      selectionStart_(document.selectionStart),
      frames_(std::max<int64_t>(0, document.selectionEnd - document.selectionStart)),
      reader_(std::make_unique<DocumentReader>(document))
{
    // Each block holds blockFrames frames in the document's channels, whatever the expression's:
    // 2048 × 2 = 4096 floats for stereo.
    for (Block& block : blocks_)
        block.samples.assign(static_cast<size_t>(blockFrames * documentChannels_), 0.0f);
}

AudioWave::~AudioWave() = default;

int AudioWave::expressionChannels(const SoundDocument& document)
{
    return document.singleChannelSelected() ? 1 : document.channels();
}

void AudioWave::makeDestination()
{
    // An empty selection still gets a store of one frame.
    output_ = document_.createStorage(std::max<int64_t>(frames_, 1), -1, DefaultKind, false);
}

void AudioWave::load(Block& block, int64_t start)
{
    // Converting stored samples may raise floating-point flags of its own;
    // the evaluator reads the flags as the formula's.
    std::fexcept_t formulaFlags;
    // The RestoreFlags destructor puts the saved flags back on every way out of load, including a
    // throwing read.
    std::fegetexceptflag(&formulaFlags, FE_ALL_EXCEPT);
    struct RestoreFlags {
        const std::fexcept_t& flags;
        ~RestoreFlags() { std::fesetexceptflag(&flags, FE_ALL_EXCEPT); }
    } restore{formulaFlags};
    block.start = start;
    // Frames that no read reaches (past frames_, or after a short read) stay silent.
    std::fill(block.samples.begin(), block.samples.end(), 0.0f);
    // The last block stops at frames_: with 5000 frames, the block at 4096 loads 904 frames.
    int64_t end = std::min(start + blockFrames, frames_);
    // Frames already written come from the results, the rest from the sound.
    for (int64_t at = start; at < end;) {
        bool fromOutput = output_ && at < written_;
        int64_t until = fromOutput ? std::min(end, written_) : end;
        float* into = block.samples.data() + (at - start) * documentChannels_;
        auto count = static_cast<int32_t>(until - at);
        // The output is indexed from the selection's start, while the document is indexed by its
        // own frame numbers. A result of 0 or less stops the loop and leaves zeros.
        int32_t got = fromOutput ? output_->read(into, at, count) : reader_->reader.read(into, selectionStart_ + at, count);
        if (got <= 0)
            break;
        at += got;
    }
}

AudioWave::Block& AudioWave::blockFor(int64_t k, bool forWriting)
{
    // A hit can return writing_ itself, so reads see results that are not yet flushed.
    for (Block& block : blocks_)
        if (block.holds(k))
            return block;
    Block* chosen = nullptr;
    // With three blocks and at most one of them being written, at most one try is skipped. store
    // flushes the old writing block before it asks with forWriting, so replacing it loses nothing.
    for (int tries = 0; tries < 3 && !chosen; ++tries) {
        Block& candidate = blocks_[static_cast<size_t>(nextBlock_)];
        nextBlock_ = (nextBlock_ + 1) % 3;
        // The block being written is never replaced by a read.
        if (forWriting || &candidate != writing_)
            chosen = &candidate;
    }
    // Blocks start at multiples of blockFrames: k = 5000 loads the block at 4096.
    load(*chosen, k / blockFrames * blockFrames);
    return *chosen;
}

double AudioWave::sample(int64_t k, int channel)
{
    if (k < 0 || k >= frames_)
        return 0.0;
    Block& block = blockFor(k, false);
    const float* frame = block.samples.data() + (k - block.start) * documentChannels_;
    // The channel argument counts only when the channel counts match. A mono expression over a
    // stereo document reads the mean of both channels (0.2 and 0.6 give 0.4). A stereo expression
    // over a mono document reads column channelOffset_, which is 0 there.
    if (expressionChannels_ == documentChannels_)
        return frame[channel];
    if (expressionChannels_ < documentChannels_)
        return (static_cast<double>(frame[0]) + frame[1]) * 0.5;
    return frame[channelOffset_];
}

bool AudioWave::store(int64_t k, int channel, double value)
{
    if (k < 0 || k >= frames_ || writeFailure_)
        return false;
    if (!writing_ || !writing_->holds(k)) {
        // The left value of a stereo frame waits for the right one, which
        // moves to the frame's block.
        if (expressionChannels_ == 2 && channel == 0) {
            heldLeft_ = value;
            return true;
        }
        // A failed flush has set writeFailure_, so this store and all later ones answer false.
        if (flushWriting() != 0)
            return false;
        writing_ = &blockFor(k, true);
        if (expressionChannels_ == 2)
            writing_->samples[static_cast<size_t>((k - writing_->start) * documentChannels_)] = toSample(heldLeft_);
    }
    // Example: a stereo document with offset 0, k = 2050 in the block at 2048, and channel 1 give
    // index (2050 - 2048) × 2 + 1 = 5.
    writing_->samples[static_cast<size_t>((k - writing_->start) * documentChannels_ + channelOffset_ + channel)]
        = toSample(value);
    dirty_ = true;
    return true;
}

int AudioWave::flushWriting()
{
    if (!writing_ || !dirty_)
        return 0;
    // The last block writes only the frames up to frames_.
    int64_t end = std::min(writing_->start + blockFrames, frames_);
    try {
        output_->write(writing_->samples.data(), writing_->start, static_cast<int32_t>(end - writing_->start));
    } catch (const Oerr::Exception& failure) {
        // dirty_ stays true and the code is kept for finish and writeFailure.
        return writeFailure_ = failure.code();
    }
    // The maximum is taken so that flushing an earlier block cannot shrink written_.
    written_ = std::max(written_, end);
    dirty_ = false;
    return 0;
}

void AudioWave::copyWritten(int64_t k, int32_t frames, float* into) const
{
    if (!writing_)
        return;
    // Reads only from the block being written, so the whole range must lie in it. Rows are
    // repacked from the document's channel stride to the expression's, starting at the selected
    // channel.
    const float* from = writing_->samples.data() + (k - writing_->start) * documentChannels_ + channelOffset_;
    for (int32_t i = 0; i < frames; ++i)
        for (int c = 0; c < expressionChannels_; ++c)
            into[static_cast<int64_t>(i) * expressionChannels_ + c]
                = from[static_cast<int64_t>(i) * documentChannels_ + c];
}

int AudioWave::finish()
{
    // After a failure the pending block is not written again, and the first code is returned.
    return writeFailure_ ? writeFailure_ : flushWriting();
}

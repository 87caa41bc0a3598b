#pragma once

#include "storage/region.h"
#include "tools/expression.h"

#include <array>
#include <memory>
#include <vector>

class SoundDocument;

// A sound as an expression sees it: frame k is frame selectionStart + k of
// the document, read through three cached blocks of 2048 whole frames so a
// reference near the frame being written and the block being written do
// not evict each other. The sound written also takes the results: they go
// into a new store of the selection's length, block by block, and frames it
// has written read back from there (so a formula can feed back on itself).
class AudioWave final : public ExpressionWave {
public:
    static constexpr int64_t blockFrames = 2048;

    // expressionChannels: the channels of the expression that reads it.
    AudioWave(SoundDocument& document, int expressionChannels);
    ~AudioWave() override;

    // Makes this the sound written. Throws the store's error when no store
    // of the selection's length can be made.
    void makeDestination();

    double sample(int64_t k, int channel) override;
    bool store(int64_t k, int channel, double value) override;

    // Writes the block still pending into the store: 0, or the code of the
    // failure, which stored results may also have met (see writeFailure).
    int finish();
    // Copies the results of frames [k, k + frames), all in the block being
    // written, interleaved in the expression's channels.
    void copyWritten(int64_t k, int32_t frames, float* into) const;
    int writeFailure() const { return writeFailure_; }
    // The store of the results, whole once finish answered 0.
    RegionRef output() const { return output_; }
    int64_t frames() const { return frames_; }

    // The channels an expression writing into document has: 1 when one
    // channel of a stereo selection is chosen, else the sound's.
    static int expressionChannels(const SoundDocument& document);

private:
    struct Block {
        int64_t start = -1;
        std::vector<float> samples;
        bool holds(int64_t k) const { return start >= 0 && k >= start && k < start + blockFrames; }
    };
    Block& blockFor(int64_t k, bool forWriting);
    void load(Block& block, int64_t start);
    int flushWriting();

    SoundDocument& document_;
    int documentChannels_;
    int expressionChannels_;
    int channelOffset_; // 1 when only the right channel is selected
    int64_t selectionStart_;
    int64_t frames_;
    std::array<Block, 3> blocks_;
    int nextBlock_ = 0; // round robin over the blocks for reading
    Block* writing_ = nullptr;
    bool dirty_ = false;
    int64_t written_ = 0; // frames [0, written_) are in the store
    double heldLeft_ = 0;
    RegionRef output_;
    int writeFailure_ = 0;
    struct DocumentReader;
    std::unique_ptr<DocumentReader> reader_;
};

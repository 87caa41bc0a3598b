#pragma once

#include "storage/audio_storage.h"

#include <atomic>
#include <memory>
#include <vector>

// Frames in memory blocks of 65536 frames that never move once allocated.
// One writer fills the store while other threads may read what is already
// written: the block table is republished whole when it grows, and old
// tables stay alive until the store dies, so a reader never sees it change.
class MemoryStorage final : public AudioStorage {
public:
    static constexpr int64_t blockFrames = 65536;

    // Allocates blocks for length frames; a store that is not growable holds
    // exactly length frames.
    MemoryStorage(int channels, int64_t length, bool growable);

    int32_t read(float* buffer, int64_t position, int32_t count) override;
    void write(const float* buffer, int64_t position, int32_t count) override;

    int64_t capacity() const { return capacity_; }
    int64_t blockCount() const { return static_cast<int64_t>(ownedBlocks_.size()); }

private:
    struct BlockTable {
        std::unique_ptr<float*[]> blocks;
        int64_t size;
    };

    void growTo(int64_t end);
    void appendBlock();
    float* block(int64_t index) const { return table_.load(std::memory_order_acquire)->blocks[index]; }

    std::vector<std::unique_ptr<float[]>> ownedBlocks_;
    std::vector<std::unique_ptr<BlockTable>> tables_;
    std::atomic<BlockTable*> table_{nullptr};
    int64_t capacity_ = 0;
    bool growable_;
};

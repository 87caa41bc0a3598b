/*
 * Keeps frames in fixed-size blocks, reached through a table of block pointers that is published
 * through an atomic pointer. appendBlock allocates a zeroed block, and when the table is full it
 * first copies the table into one twice the size, at least eight entries; superseded tables stay
 * in tables_ until the store dies. read and write split each transfer at block boundaries and copy
 * interleaved samples. A write past capacity grows a growable store block by block and is refused
 * otherwise.
 */
#include "storage/memory_storage.h"

#include "base/errors.h"

#include <algorithm>
#include <new>

MemoryStorage::MemoryStorage(int channels, int64_t length, bool growable)
    : AudioStorage(channels), growable_(growable)
{
    // The empty first table makes the published pointer non-null from the start.
    tables_.push_back(std::make_unique<BlockTable>(BlockTable{nullptr, 0}));
    table_.store(tables_.back().get(), std::memory_order_release);
    growTo(length);
    // A non-growable store's capacity is cut from whole blocks down to exactly length: 100000
    // frames allocate two blocks, 131072 frames, yet writes past 100000 are refused.
    if (!growable_)
        capacity_ = length;
}

void MemoryStorage::appendBlock()
{
    BlockTable* current = tables_.back().get();
    int64_t used = static_cast<int64_t>(ownedBlocks_.size());
    if (used == current->size) {
        // Table sizes run 8, 16, 32 and so on; entries already in use are copied to the new table.
        int64_t size = std::max<int64_t>(8, current->size * 2);
        auto grown = std::make_unique<BlockTable>();
        grown->blocks.reset(new (std::nothrow) float*[size]);
        if (!grown->blocks)
            throw Oerr::Exception(Oerr::OutOfMemory);
        grown->size = size;
        std::copy_n(current->blocks.get(), used, grown->blocks.get());
        tables_.push_back(std::move(grown));
        current = tables_.back().get();
    }
    // The () value-initialises the samples, so frames never written read as zero.
    std::unique_ptr<float[]> samples(new (std::nothrow) float[blockFrames * channels_]());
    if (!samples)
        throw Oerr::Exception(Oerr::OutOfMemory);
    current->blocks[used] = samples.get();
    ownedBlocks_.push_back(std::move(samples));
    // Published after the new entry is stored, so a reader that loads this table also sees the
    // block pointer.
    table_.store(current, std::memory_order_release);
    capacity_ += blockFrames;
}

void MemoryStorage::growTo(int64_t end)
{
    while (capacity_ < end)
        appendBlock();
}

int32_t MemoryStorage::read(float* buffer, int64_t position, int32_t count)
{
    count = clampToLength(position, count);
    int64_t done = 0;
    // With 65536-frame blocks, 1000 frames from frame 65000 come as 536 from block 0 at offset
    // 65000, then 464 from block 1 at offset 0.
    while (done < count) {
        int64_t frame = position + done;
        int64_t offset = frame % blockFrames;
        int64_t piece = std::min<int64_t>(count - done, blockFrames - offset);
        const float* from = block(frame / blockFrames) + offset * channels_;
        std::copy_n(from, piece * channels_, buffer + done * channels_);
        done += piece;
    }
    return count;
}

void MemoryStorage::write(const float* buffer, int64_t position, int32_t count)
{
    if (count <= 0)
        return;
    // Checked before growing, so a bad position allocates nothing.
    if (position < 0)
        throw Oerr::Exception(Oerr::OutOfRange);
    int64_t end = position + count;
    if (end > capacity_) {
        if (!growable_)
            throw Oerr::Exception(Oerr::OutOfRange);
        growTo(end);
    }
    int64_t done = 0;
    while (done < count) {
        int64_t frame = position + done;
        int64_t offset = frame % blockFrames;
        int64_t piece = std::min<int64_t>(count - done, blockFrames - offset);
        float* to = block(frame / blockFrames) + offset * channels_;
        std::copy_n(buffer + done * channels_, piece * channels_, to);
        done += piece;
    }
    // The length only grows; rewriting earlier frames leaves it as it was.
    if (end > length())
        setLength(end);
}

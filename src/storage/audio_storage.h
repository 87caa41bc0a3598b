#pragma once

#include "storage/region.h"

// A region that holds sample data. Stores are filled by one writer before
// they join a sound and are only read after that; their derived regions are
// views onto the store.
class AudioStorage : public Region {
public:
    explicit AudioStorage(int channels, int64_t length = 0) : Region(length), channels_(channels) {}

    RegionRef part(int64_t start, int64_t count) override;
    RegionRef channel(int ch, int64_t start, int64_t count) override;
    RegionRef channelAsStereo(int ch, int64_t start, int64_t count) override;
    RegionRef monoToStereo(int64_t start, int64_t count) override;
    RegionRef stereoToMono(int64_t start, int64_t count) override;
    int channels() const final { return channels_; }

    // Bytes of one frame as stored: one 32-bit float per channel.
    int64_t frameBytes() const { return static_cast<int64_t>(channels_) * sizeof(float); }

protected:
    int channels_;
};

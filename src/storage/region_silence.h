/*
 * Declares the silent region, which keeps only a channel count beside the length Region holds. Its
 * shape reports Silence with no source, so it never holds a reference to another region.
 */
#pragma once

#include "storage/region.h"

// Silence: a length and a channel count, no storage.
class RegionSilence final : public Region {
public:
    RegionSilence(int64_t length, int channels) : Region(length), channels_(channels) {}

    RegionRef part(int64_t start, int64_t count) override;
    RegionRef channel(int ch, int64_t start, int64_t count) override;
    RegionRef channelAsStereo(int ch, int64_t start, int64_t count) override;
    RegionRef monoToStereo(int64_t start, int64_t count) override;
    RegionRef stereoToMono(int64_t start, int64_t count) override;
    int32_t read(float* buffer, int64_t position, int32_t count) override;
    bool peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries& missing) override;
    int channels() const override { return channels_; }
    RegionShape shape() const override { return {RegionShape::Silence}; }

private:
    // Used as the number of zeros written per frame and returned by channels(); peaks clamps it to
    // two.
    int channels_;
};

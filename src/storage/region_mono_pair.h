#pragma once

#include "storage/region.h"

// Stereo: mono region A on the left and mono region B on the right, each
// from its own offset. Delivers only as many frames as both can give.
class RegionMonoPair final : public Region {
public:
    RegionMonoPair(Region* left, int64_t leftOffset, Region* right, int64_t rightOffset, int64_t length);

    RegionRef part(int64_t start, int64_t count) override;
    RegionRef channel(int ch, int64_t start, int64_t count) override;
    RegionRef channelAsStereo(int ch, int64_t start, int64_t count) override;
    RegionRef monoToStereo(int64_t start, int64_t count) override;
    RegionRef stereoToMono(int64_t start, int64_t count) override;
    int32_t read(float* buffer, int64_t position, int32_t count) override;
    bool peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries& missing) override;
    int channels() const override { return 2; }
    RegionShape shape() const override
    {
        return {RegionShape::Double, left_.get(), leftOffset_, right_.get(), rightOffset_};
    }

private:
    RegionRef left_;
    int64_t leftOffset_;
    RegionRef right_;
    int64_t rightOffset_;
};

#pragma once

#include "storage/region.h"

// Views: regions that show frames of another region (their source) from an
// offset, converting channels on the fly. Each holds one reference on its
// source and shifts every position by its offset before passing it on.
// Views keep no state between reads, so any number of threads may read one.

class RegionView : public Region {
public:
    RegionView(Region* source, int64_t offset, int64_t length);

protected:
    RegionRef source_;
    int64_t offset_;
};

// Frames offset … offset+length−1 of the source, unchanged.
class RegionPart final : public RegionView {
public:
    using RegionView::RegionView;
    RegionRef part(int64_t start, int64_t count) override;
    RegionRef channel(int ch, int64_t start, int64_t count) override;
    RegionRef channelAsStereo(int ch, int64_t start, int64_t count) override;
    RegionRef monoToStereo(int64_t start, int64_t count) override;
    RegionRef stereoToMono(int64_t start, int64_t count) override;
    int32_t read(float* buffer, int64_t position, int32_t count) override;
    bool peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries& missing) override;
    int channels() const override { return source_->channels(); }
    RegionShape shape() const override { return {RegionShape::Part, source_.get(), offset_}; }
};

// Mono: channel ch of a stereo source.
class RegionChannel final : public RegionView {
public:
    RegionChannel(Region* source, int ch, int64_t offset, int64_t length);
    RegionRef part(int64_t start, int64_t count) override;
    RegionRef channel(int ch, int64_t start, int64_t count) override;
    RegionRef channelAsStereo(int ch, int64_t start, int64_t count) override;
    RegionRef monoToStereo(int64_t start, int64_t count) override;
    RegionRef stereoToMono(int64_t start, int64_t count) override;
    int32_t read(float* buffer, int64_t position, int32_t count) override;
    bool peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries& missing) override;
    int channels() const override { return 1; }
    RegionShape shape() const override { return {RegionShape::Channel, source_.get(), offset_, nullptr, 0, ch_}; }

private:
    int ch_;
};

// Stereo: channel ch of a stereo source heard in both channels.
class RegionChannelStereo final : public RegionView {
public:
    RegionChannelStereo(Region* source, int ch, int64_t offset, int64_t length);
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
        return {RegionShape::ChannelAsStereo, source_.get(), offset_, nullptr, 0, ch_};
    }

private:
    int ch_;
};

// Stereo: a mono source heard in both channels.
class RegionMonoToStereo final : public RegionView {
public:
    using RegionView::RegionView;
    RegionRef part(int64_t start, int64_t count) override;
    RegionRef channel(int ch, int64_t start, int64_t count) override;
    RegionRef channelAsStereo(int ch, int64_t start, int64_t count) override;
    RegionRef monoToStereo(int64_t start, int64_t count) override;
    RegionRef stereoToMono(int64_t start, int64_t count) override;
    int32_t read(float* buffer, int64_t position, int32_t count) override;
    bool peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries& missing) override;
    int channels() const override { return 2; }
    RegionShape shape() const override { return {RegionShape::MonoToStereo, source_.get(), offset_}; }
};

// Mono: a stereo source with left and right averaged. The peaks of an
// average are not those of its channels: it keeps a summary of its own.
class RegionStereoToMono final : public RegionView {
public:
    using RegionView::RegionView;
    RegionRef part(int64_t start, int64_t count) override;
    RegionRef channel(int ch, int64_t start, int64_t count) override;
    RegionRef channelAsStereo(int ch, int64_t start, int64_t count) override;
    RegionRef monoToStereo(int64_t start, int64_t count) override;
    RegionRef stereoToMono(int64_t start, int64_t count) override;
    int32_t read(float* buffer, int64_t position, int32_t count) override;
    int channels() const override { return 1; }
    RegionShape shape() const override { return {RegionShape::StereoToMono, source_.get(), offset_}; }
};

/*
 * Implements the views that show another region's frames: a plain range, one channel as mono, one
 * channel doubled to stereo, mono spread to stereo, and stereo averaged to mono. Each view holds a
 * reference to its source and an offset into it. Deriving from a view asks the source directly,
 * adding the offset, so chains of views collapse instead of nesting. Reads go to the source and
 * convert channels either in the caller's buffer or through a stack block. Peaks come from the
 * source's peaks, with channels mapped the way the view maps them.
 */
#include "storage/region_views.h"

#include <algorithm>
#include <array>

namespace {

// Channel conversions go through a stack block, so views stay reentrant
// (a view may read another view) and never allocate on a reading thread.
constexpr int32_t scratchStereoFrames = 4096;

// Reads stereo frames of source through a stack block in pieces and hands
// each piece to convert(stereoFrames, count, outputOffset).
template <typename Convert>
int32_t readStereoThroughScratch(Region& source, int64_t position, int32_t count, Convert convert)
{
    // 8192 floats hold exactly the 4096 stereo frames a piece asks for.
    std::array<float, regionBlockFrames> scratch;
    int32_t delivered = 0;
    while (delivered < count) {
        int32_t wanted = std::min(count - delivered, scratchStereoFrames);
        int32_t got = source.read(scratch.data(), position + delivered, wanted);
        // A source at its end gives 0, so the total can be less than count.
        if (got <= 0)
            break;
        // delivered is passed as the frame offset into the caller's output, so each piece lands
        // after the one before.
        convert(scratch.data(), got, delivered);
        delivered += got;
    }
    return delivered;
}

} // namespace

// share adds a reference that source_ holds until the view is destroyed.
RegionView::RegionView(Region* source, int64_t offset, int64_t length)
    : Region(length), source_(RegionRef::share(source)), offset_(offset)
{
}

// RegionPart

RegionRef RegionPart::part(int64_t start, int64_t count)
{
    if (isWhole(start, count))
        return shared();
    // This returns the source's own part, not a part of this view, so a part of a part points
    // straight at the source.
    return source_->part(offset_ + start, count);
}

RegionRef RegionPart::channel(int ch, int64_t start, int64_t count)
{
    return source_->channel(ch, offset_ + start, count);
}

RegionRef RegionPart::channelAsStereo(int ch, int64_t start, int64_t count)
{
    return source_->channelAsStereo(ch, offset_ + start, count);
}

RegionRef RegionPart::monoToStereo(int64_t start, int64_t count)
{
    return source_->monoToStereo(offset_ + start, count);
}

RegionRef RegionPart::stereoToMono(int64_t start, int64_t count)
{
    return source_->stereoToMono(offset_ + start, count);
}

int32_t RegionPart::read(float* buffer, int64_t position, int32_t count)
{
    count = clampToLength(position, count);
    if (count == 0)
        return 0;
    // The count is already within the view, so the source is read only over frames the view shows.
    return source_->read(buffer, offset_ + position, count);
}

// RegionChannel

RegionChannel::RegionChannel(Region* source, int ch, int64_t offset, int64_t length)
    : RegionView(source, offset, length), ch_(ch)
{
}

RegionRef RegionChannel::part(int64_t start, int64_t count)
{
    if (isWhole(start, count))
        return shared();
    // A range of a channel view is a new channel view taken directly from the source.
    return source_->channel(ch_, offset_ + start, count);
}

RegionRef RegionChannel::channel(int, int64_t start, int64_t count)
{
    // A mono view has one channel, so any ch gives this view's range.
    return part(start, count);
}

RegionRef RegionChannel::channelAsStereo(int, int64_t start, int64_t count)
{
    return source_->channelAsStereo(ch_, offset_ + start, count);
}

RegionRef RegionChannel::monoToStereo(int64_t start, int64_t count)
{
    // Spreading this view's channel to both sides is the same as the source's channelAsStereo for
    // ch_.
    return source_->channelAsStereo(ch_, offset_ + start, count);
}

RegionRef RegionChannel::stereoToMono(int64_t start, int64_t count)
{
    return part(start, count);
}

int32_t RegionChannel::read(float* buffer, int64_t position, int32_t count)
{
    count = clampToLength(position, count);
    // Copying ch_ into a local lets the lambda capture a value instead of this.
    int ch = ch_;
    // Picks sample ch of each stereo frame: with ch 1, out[i] is stereo[2i+1].
    return readStereoThroughScratch(*source_, offset_ + position, count, [=](const float* stereo, int32_t got, int32_t at) {
        float* out = buffer + at;
        for (int32_t i = 0; i < got; ++i)
            out[i] = stereo[2 * i + ch];
    });
}

// RegionChannelStereo

RegionChannelStereo::RegionChannelStereo(Region* source, int ch, int64_t offset, int64_t length)
    : RegionView(source, offset, length), ch_(ch)
{
}

RegionRef RegionChannelStereo::part(int64_t start, int64_t count)
{
    if (isWhole(start, count))
        return shared();
    return source_->channelAsStereo(ch_, offset_ + start, count);
}

RegionRef RegionChannelStereo::channel(int, int64_t start, int64_t count)
{
    // Both channels carry ch_, so either one is the source's channel ch_.
    return source_->channel(ch_, offset_ + start, count);
}

RegionRef RegionChannelStereo::channelAsStereo(int, int64_t start, int64_t count)
{
    return part(start, count);
}

RegionRef RegionChannelStereo::monoToStereo(int64_t start, int64_t count)
{
    return part(start, count);
}

RegionRef RegionChannelStereo::stereoToMono(int64_t start, int64_t count)
{
    // Averaging two equal samples gives that sample back, so the mono form is the source's channel
    // ch_.
    return source_->channel(ch_, offset_ + start, count);
}

int32_t RegionChannelStereo::read(float* buffer, int64_t position, int32_t count)
{
    count = clampToLength(position, count);
    if (count == 0)
        return 0;
    int32_t got = source_->read(buffer, offset_ + position, count);
    // other is the channel that gets overwritten: ch_ 0 gives 1, and ch_ 1 gives 0.
    int other = 1 - ch_;
    for (int32_t i = 0; i < got; ++i)
        buffer[2 * i + other] = buffer[2 * i + ch_];
    // max maps a negative result from the source to 0.
    return std::max(got, 0);
}

// RegionMonoToStereo

RegionRef RegionMonoToStereo::part(int64_t start, int64_t count)
{
    if (isWhole(start, count))
        return shared();
    return source_->monoToStereo(offset_ + start, count);
}

RegionRef RegionMonoToStereo::channel(int, int64_t start, int64_t count)
{
    // Both channels are the mono source, so either channel is a part of it.
    return source_->part(offset_ + start, count);
}

RegionRef RegionMonoToStereo::channelAsStereo(int, int64_t start, int64_t count)
{
    return part(start, count);
}

RegionRef RegionMonoToStereo::monoToStereo(int64_t start, int64_t count)
{
    return part(start, count);
}

RegionRef RegionMonoToStereo::stereoToMono(int64_t start, int64_t count)
{
    return source_->part(offset_ + start, count);
}

int32_t RegionMonoToStereo::read(float* buffer, int64_t position, int32_t count)
{
    count = clampToLength(position, count);
    if (count == 0)
        return 0;
    // The mono source fills only the first got floats; the caller's buffer must hold 2 * count
    // floats for the spread below.
    int32_t got = source_->read(buffer, offset_ + position, count);
    // Spread from the last frame backwards so no sample is overwritten unread.
    for (int32_t i = got - 1; i >= 0; --i) {
        float sample = buffer[i];
        buffer[2 * i] = sample;
        buffer[2 * i + 1] = sample;
    }
    return std::max(got, 0);
}

// RegionStereoToMono

RegionRef RegionStereoToMono::part(int64_t start, int64_t count)
{
    if (isWhole(start, count))
        return shared();
    return source_->stereoToMono(offset_ + start, count);
}

RegionRef RegionStereoToMono::channel(int, int64_t start, int64_t count)
{
    return part(start, count);
}

RegionRef RegionStereoToMono::channelAsStereo(int, int64_t start, int64_t count)
{
    // A mono region has no separate channels to pick from, so this view is wrapped; the new view
    // holds a reference to it.
    return makeRegion<RegionMonoToStereo>(this, start, count);
}

RegionRef RegionStereoToMono::monoToStereo(int64_t start, int64_t count)
{
    return makeRegion<RegionMonoToStereo>(this, start, count);
}

RegionRef RegionStereoToMono::stereoToMono(int64_t start, int64_t count)
{
    return part(start, count);
}

int32_t RegionStereoToMono::read(float* buffer, int64_t position, int32_t count)
{
    count = clampToLength(position, count);
    // Each output sample is the mean of a frame's two samples: 0.4 and -0.2 give 0.1.
    return readStereoThroughScratch(*source_, offset_ + position, count, [=](const float* stereo, int32_t got, int32_t at) {
        float* out = buffer + at;
        for (int32_t i = 0; i < got; ++i)
            out[i] = (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f;
    });
}

// The peaks of a view are those of the frames it shows, channels mapped as
// it maps them; a view never needs a summary of its own.

namespace {

// The source's peaks over this view's frames, clamped to the view.
bool sourcePeaks(Region& source, int64_t offset, int64_t length, int64_t start, int64_t count, FramePeaks& peaks,
    MissingSummaries& missing)
{
    // With view length 1000, start 900 and count 500, the count becomes 100 and the source is
    // asked at offset + 900.
    count = std::min(count, length - start);
    if (count <= 0 || start < 0)
        return true;
    // The source's answer, including the regions it adds to missing, is passed back unchanged.
    return source.peaks(offset + start, count, peaks, missing);
}

} // namespace

bool RegionPart::peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries& missing)
{
    return sourcePeaks(*source_, offset_, length(), start, count, peaks, missing);
}

bool RegionChannel::peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries& missing)
{
    FramePeaks stereo;
    const bool ready = sourcePeaks(*source_, offset_, length(), start, count, stereo, missing);
    // If the source is not ready, stereo stays empty, and taking its infinities leaves peaks as
    // they were.
    peaks.take(0, stereo.low[ch_], stereo.high[ch_]);
    return ready;
}

bool RegionChannelStereo::peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries& missing)
{
    FramePeaks stereo;
    const bool ready = sourcePeaks(*source_, offset_, length(), start, count, stereo, missing);
    // Both sides get the extremes of the same source channel.
    peaks.take(0, stereo.low[ch_], stereo.high[ch_]);
    peaks.take(1, stereo.low[ch_], stereo.high[ch_]);
    return ready;
}

bool RegionMonoToStereo::peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries& missing)
{
    FramePeaks mono;
    const bool ready = sourcePeaks(*source_, offset_, length(), start, count, mono, missing);
    // The mono source's only channel goes to both sides.
    peaks.take(0, mono.low[0], mono.high[0]);
    peaks.take(1, mono.low[0], mono.high[0]);
    return ready;
}

#pragma once

#include "storage/peak_summary.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

class RegionRef;
class Region;

// What a region is made of, so that an edit list can be written down and
// built again elsewhere: a store, silence, or a view of one or two sources.
struct RegionShape {
    enum Kind : uint8_t { Store, Silence, Part, Channel, ChannelAsStereo, MonoToStereo, StereoToMono, Double };
    Kind kind = Store;
    Region* source = nullptr; // views; the left source of Double
    int64_t offset = 0;
    Region* second = nullptr; // the right source of Double
    int64_t secondOffset = 0;
    int channel = 0; // Channel and ChannelAsStereo
};

// An immutable, reference-counted range of sample frames: a store, silence,
// or a view derived from other regions. Frames are interleaved 32-bit floats.
//
// References are held by RegionRef handles only: a region starts with one
// reference, which makeRegion hands to its first handle; every copy of a
// handle adds one, and the handle that drops the last one destroys the
// region. The operations that derive regions return a handle of their own.
// Counts are atomic because the interface thread edits while the read-ahead,
// scan and recording threads hold the same regions.
class Region {
public:
    explicit Region(int64_t length = 0) : length_(length) {}
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    virtual ~Region() = default;

    int refCount() const noexcept { return refCount_.load(std::memory_order_relaxed); }

    // Stores being filled grow while other threads read them.
    int64_t length() const noexcept { return length_.load(std::memory_order_acquire); }

    // {part(0, position), part(position, rest)}.
    virtual std::pair<RegionRef, RegionRef> split(int64_t position);
    // part(0, length()) is this region with one more reference.
    virtual RegionRef part(int64_t start, int64_t count) = 0;
    // Mono region of channel ch (0 left, 1 right) of the range.
    virtual RegionRef channel(int ch, int64_t start, int64_t count) = 0;
    // Stereo region carrying channel ch of the range in both channels.
    virtual RegionRef channelAsStereo(int ch, int64_t start, int64_t count) = 0;
    virtual RegionRef monoToStereo(int64_t start, int64_t count) = 0;
    // Mono region of the range, left and right averaged.
    virtual RegionRef stereoToMono(int64_t start, int64_t count) = 0;
    // Up to count frames from position, clamped to the length; 0 at the end.
    virtual int32_t read(float* buffer, int64_t position, int32_t count) = 0;
    // Only stores keep what is written; views and silence ignore it.
    virtual void write(const float* buffer, int64_t position, int32_t count) {}

    // Samples per frame; every region knows it so that views can check.
    virtual int channels() const = 0;
    // Stores answer Store; views and silence say what they show.
    virtual RegionShape shape() const { return {}; }

    // Takes the min and max of each channel over frames [start, start +
    // count): exact, from peak summaries where they are ready and by reading
    // where a range is short. Views pass the question to what they show. A
    // region whose summary is not ready adds itself to `missing` and answers
    // false, its frames not taken.
    virtual bool peaks(int64_t start, int64_t count, FramePeaks& peaks, MissingSummaries& missing);
    // Makes this region's summary if nobody has; a second caller waits for
    // the first unless its `cancel` is set. False when there is none.
    bool buildSummary(const std::atomic<bool>& cancel);
    std::shared_ptr<const PeakSummary> summary() const;

protected:
    void setLength(int64_t length) noexcept { length_.store(length, std::memory_order_release); }
    bool isWhole(int64_t start, int64_t count) const noexcept { return start == 0 && count == length(); }
    // This region with one more reference.
    RegionRef shared() noexcept;
    // The count of a read after clamping to the length, never below 0.
    int32_t clampToLength(int64_t position, int32_t count) const noexcept;
    // Takes the peaks of frames [start, start + count) by reading them.
    void readPeaks(int64_t start, int64_t count, FramePeaks& peaks);

private:
    friend class RegionRef;

    void addRef() noexcept { refCount_.fetch_add(1, std::memory_order_relaxed); }
    // True when the last reference was dropped: the caller destroys the region.
    bool dropRef() noexcept { return refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    // Adds a reference unless the region is already being destroyed.
    bool tryAddRef() noexcept
    {
        int count = refCount_.load(std::memory_order_relaxed);
        while (count > 0)
            if (refCount_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
                return true;
        return false;
    }

    std::atomic<int> refCount_{1};
    std::atomic<int64_t> length_;
    // Made once on a scanning thread, read by any: the pointer under a lock.
    mutable std::mutex summaryLock_;
    std::shared_ptr<const PeakSummary> summary_;
    std::mutex building_;
};

// Owns one reference to a region; the last one destroys it.
class RegionRef {
public:
    RegionRef() = default;
    // Adds a reference of its own.
    static RegionRef share(Region* region) noexcept
    {
        if (region)
            region->addRef();
        return RegionRef(region);
    }
    // A reference of its own unless the region is already being destroyed
    // (then none); for lists that know a region without holding a reference.
    static RegionRef tryShare(Region* region) noexcept
    {
        return RegionRef(region && region->tryAddRef() ? region : nullptr);
    }

    RegionRef(const RegionRef& other) noexcept : region_(other.region_)
    {
        if (region_)
            region_->addRef();
    }
    RegionRef(RegionRef&& other) noexcept : region_(std::exchange(other.region_, nullptr)) {}
    RegionRef& operator=(RegionRef other) noexcept
    {
        std::swap(region_, other.region_);
        return *this;
    }
    ~RegionRef()
    {
        if (region_ && region_->dropRef())
            delete region_;
    }

    Region* get() const noexcept { return region_; }
    Region* operator->() const noexcept { return region_; }
    Region& operator*() const noexcept { return *region_; }
    explicit operator bool() const noexcept { return region_ != nullptr; }

private:
    template <typename T, typename... Arguments> friend RegionRef makeRegion(Arguments&&... arguments);

    // Takes over the reference a new region starts with.
    explicit RegionRef(Region* region) noexcept : region_(region) {}
    Region* region_ = nullptr;
};

// A new region of type T, held by the handle that owns its first reference.
template <typename T, typename... Arguments> RegionRef makeRegion(Arguments&&... arguments)
{
    return RegionRef(new T(std::forward<Arguments>(arguments)...));
}

inline RegionRef Region::shared() noexcept
{
    return RegionRef::share(this);
}

// Largest number of frames the pipeline moves per call, and the size of the
// scratch block views convert through.
constexpr int32_t regionBlockFrames = 8192;

#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

// An immutable, reference-counted range of sample frames: a store, silence,
// or a view derived from other regions. Frames are interleaved 32-bit floats.
//
// A region starts with one reference owned by its creator; every holder adds
// one and releases it when done, and the last release destroys the region.
// The operations that derive regions return a new reference for the caller.
// Counts are atomic because the interface thread edits while the read-ahead,
// scan and recording threads hold the same regions.
class Region {
public:
    explicit Region(int64_t length = 0) : length_(length) {}
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    void addRef() noexcept { refCount_.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept
    {
        if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int refCount() const noexcept { return refCount_.load(std::memory_order_relaxed); }
    // Adds a reference unless the region is already being destroyed; for
    // lists that know a region without holding a reference on it.
    bool tryAddRef() noexcept
    {
        int count = refCount_.load(std::memory_order_relaxed);
        while (count > 0)
            if (refCount_.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
                return true;
        return false;
    }

    // Stores being filled grow while other threads read them.
    int64_t length() const noexcept { return length_.load(std::memory_order_acquire); }

    virtual ~Region() = default;
    // left = part(0, position), right = part(position, rest); returns right.
    virtual Region* split(int64_t position, Region*& left, Region*& right);
    // part(0, length()) is this region with one more reference.
    virtual Region* part(int64_t start, int64_t count) = 0;
    // Mono region of channel ch (0 left, 1 right) of the range.
    virtual Region* channel(int ch, int64_t start, int64_t count) = 0;
    // Stereo region carrying channel ch of the range in both channels.
    virtual Region* channelAsStereo(int ch, int64_t start, int64_t count) = 0;
    virtual Region* monoToStereo(int64_t start, int64_t count) = 0;
    // Mono region of the range, left and right averaged.
    virtual Region* stereoToMono(int64_t start, int64_t count) = 0;
    // Up to count frames from position, clamped to the length; 0 at the end.
    virtual int32_t read(float* buffer, int64_t position, int32_t count) = 0;
    // Only stores keep what is written; views and silence ignore it.
    virtual void write(const float* buffer, int64_t position, int32_t count) {}

    // Samples per frame; every region knows it so that views can check.
    virtual int channels() const = 0;

protected:
    void setLength(int64_t length) noexcept { length_.store(length, std::memory_order_release); }
    bool isWhole(int64_t start, int64_t count) const noexcept { return start == 0 && count == length(); }
    Region* shared() noexcept
    {
        addRef();
        return this;
    }
    // The count of a read after clamping to the length, never below 0.
    int32_t clampToLength(int64_t position, int32_t count) const noexcept;

private:
    std::atomic<int> refCount_{1};
    std::atomic<int64_t> length_;
};

// Owns one reference to a region.
class RegionRef {
public:
    RegionRef() = default;
    // Takes over a reference the caller owns (as returned by part, channel, new).
    static RegionRef adopt(Region* region) noexcept { return RegionRef(region); }
    // Adds a reference of its own.
    static RegionRef share(Region* region) noexcept
    {
        if (region)
            region->addRef();
        return RegionRef(region);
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
        if (region_)
            region_->release();
    }

    Region* get() const noexcept { return region_; }
    Region* operator->() const noexcept { return region_; }
    Region& operator*() const noexcept { return *region_; }
    explicit operator bool() const noexcept { return region_ != nullptr; }
    // Hands the reference to the caller.
    Region* detach() noexcept { return std::exchange(region_, nullptr); }

private:
    explicit RegionRef(Region* region) noexcept : region_(region) {}
    Region* region_ = nullptr;
};

// Largest number of frames the pipeline moves per call, and the size of the
// scratch block views convert through.
constexpr int32_t regionBlockFrames = 8192;

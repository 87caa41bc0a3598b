#pragma once

#include "storage/store_factory.h"
#include "storage/virtual_storage.h"

#include <cstdint>
#include <mutex>

// A sound as streams see it: the edit list with its channel count, sampling
// rate, selection, the kind of store new material goes to, and the growing
// recording shown over it. The document builds its editing on this; readers
// and trains need no more than this.
class VirtualSound : public VirtualStorage {
public:
    // New temporary stores go to the storage context's folder; it outlives
    // the sound.
    VirtualSound(StorageContext& storage, int channels, int rate, int storageKind = TempFileKind);

    // The selected frames [selectionStart, selectionEnd) and channels
    // (−1 both, 1 left only, 2 right only).
    int64_t selectionStart = 0;
    int64_t selectionEnd = 0;
    int32_t channelSelection = -1;

    int channels() const { return channels_; }
    int rate() const { return rate_; }
    int storageKind() const { return storageKind_; }
    StorageContext& storage() const { return storage_; }
    // Only one channel of a stereo sound is selected.
    bool singleChannelSelected() const { return channels_ == 2 && channelSelection != -1; }

    // A new store for this sound. channels −1 means the sound's own count;
    // kind DefaultKind means the sound's own kind.
    RegionRef createStorage(int64_t length, int channels = -1, int kind = DefaultKind, bool growable = true) const;

    // While recording into the sound, the growing recording is shown in
    // place of the sound's frames from position on.
    void setOverlay(Region* overlay, int64_t position);
    void clearOverlay();
    // The length readers see: a recording that runs past the end makes the
    // sound longer while it grows.
    int64_t shownLength() const;

    // Streams frames of the sound for one consumer; caches the link it is
    // in so that sequential reads do not search the list.
    class Reader {
    public:
        explicit Reader(VirtualSound& sound);
        // Up to count frames from position, clamped to the sound's length.
        int32_t read(float* buffer, int64_t position, int32_t count);
        // Takes the min and max of each channel over frames [start, end),
        // exact, from the links' summaries; false when a summary was not
        // ready (its region is added to `missing`).
        bool peaks(int64_t start, int64_t end, FramePeaks& peaks, MissingSummaries& missing);

    private:
        int32_t readList(float* buffer, int64_t position, int32_t count);
        bool listPeaks(int64_t start, int64_t end, FramePeaks& peaks, MissingSummaries& missing);
        void relocate(int64_t position);

        VirtualSound& sound_;
        LinkIterator link_;
        int64_t linkStart_ = 0;
        uint64_t generation_;
    };

protected:
    StorageContext& storage_;
    int channels_;
    int rate_;
    int storageKind_;

private:
    struct Overlay {
        RegionRef region;
        int64_t position = 0;
    };
    Overlay overlay() const;

    // Held only to copy the overlay's reference: recording sets it while
    // readers on other threads look at it.
    mutable std::mutex overlayLock_;
    Overlay overlay_;
};

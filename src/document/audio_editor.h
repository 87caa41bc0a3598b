#pragma once

#include "storage/store_factory.h"
#include "storage/virtual_storage.h"

#include <cstdint>
#include <mutex>

// The sound document: an edit list with its channel count, sampling rate and
// the kind of store its new material goes to.
class AudioEditor : public VirtualStorage {
public:
    AudioEditor(int channels, int rate, int storageKind = TempFileKind);

    // The selected frames [selectionStart, selectionEnd) and channel
    // (−1 both, 1 left, 2 right).
    int64_t selectionStart = 0;
    int64_t selectionEnd = 0;
    int selectionChannel = -1;

    int channels() const { return channels_; }
    int rate() const { return rate_; }
    int storageKind() const { return storageKind_; }

    // A new store for this document. channels −1 means the document's;
    // kind DefaultKind means the document's own kind.
    Region* createStorage(int64_t length, int channels = -1, int kind = DefaultKind, bool growable = true) const;

    // While recording into the sound, the growing recording is shown in
    // place of the document's frames from position on.
    void setOverlay(Region* overlay, int64_t position);
    void clearOverlay();

    // Streams frames of the document for one consumer; caches the link it is
    // in so that sequential reads do not search the list.
    class Reader {
    public:
        explicit Reader(AudioEditor& document);
        // Up to count frames from position, clamped to the document's length.
        int32_t read(float* buffer, int64_t position, int32_t count);

    private:
        int32_t readList(float* buffer, int64_t position, int32_t count);
        void relocate(int64_t position);

        AudioEditor& document_;
        LinkIterator link_;
        int64_t linkStart_ = 0;
        uint64_t generation_;
    };

private:
    struct Overlay {
        RegionRef region;
        int64_t position = 0;
    };
    Overlay overlay() const;

    int channels_;
    int rate_;
    int storageKind_;
    // Held only to copy the overlay's reference: recording sets it while
    // readers on other threads look at it.
    mutable std::mutex overlayLock_;
    Overlay overlay_;
};

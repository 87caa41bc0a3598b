#pragma once

#include "ostrevan/audio_file.h"
#include "ostrevan/progress.h"
#include "ostrevan/transform.h"
#include "pipeline/owned_transform.h"
#include "storage/virtual_sound.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

// A chain of transforms, built by appending and linking one after the other,
// then pumped to its end with progress and cancel (run) or read block by
// block by a device. The train destroys the transforms it owns, last first;
// a borrowed one stays its holder's, who keeps it alive as long as the train.
class Train {
public:
    explicit Train(Ofx::Progress* progress = nullptr);
    // Takes over first, destroyed at once when it refuses to head a train.
    Train(Ofx::Progress* progress, OwnedTransform<> first);
    virtual ~Train();
    Train(const Train&) = delete;
    Train& operator=(const Train&) = delete;

    virtual void stop() { stop_.store(true, std::memory_order_relaxed); }
    // A device has finished with the train; its holder may play it again
    // where the train supports that. Nothing to do for a plain train.
    virtual void done() { }

    // Links transform to the current last one and keeps it; false for none
    // or when its link refuses, and the transform is destroyed then.
    bool append(OwnedTransform<> transform);
    // Links a transform that stays its holder's; false when it refuses.
    bool appendBorrowed(Ofx::Transform& transform);
    // As append, a refusal raised as Oerr::InvalidParameter. The transform
    // stays reachable through the reference while the train holds it.
    template <typename T> T& appendOwn(OwnedTransform<T> transform)
    {
        T* kept = transform.get();
        appendOwned(std::move(transform));
        return *kept;
    }
    // Takes transform out of the list; with relink the one after it is
    // linked to the one before it. An owned one comes back to the caller, a
    // borrowed one (or one not in the list) as none.
    OwnedTransform<> takeTransform(Ofx::Transform* transform, bool relink);
    Ofx::Transform* transform(int index) const;
    Ofx::Transform* last() const { return links_.empty() ? nullptr : pointerOf(links_.back()); }
    int count() const { return static_cast<int>(links_.size()); }

    int32_t read(float* buffer, int32_t count);
    void reset();
    int32_t channels() const;
    int32_t rate() const;
    double position() const;
    bool stopped() const { return stop_.load(std::memory_order_relaxed); }

    // The train owns the progress object and lets it go through its release.
    void setProgress(Ofx::Progress* progress);
    Ofx::Progress* progress() const { return progress_.get(); }

    // Pumps the train to its end in blocks of 8192 frames: the frames read.
    // A transform's error is raised as Oerr::Exception with its code, and a
    // cancel in the progress object as Oerr::Cancelled; the progress is ended
    // first.
    int64_t run();

protected:
    struct ReleaseProgress {
        void operator()(Ofx::Progress* progress) const { progress->release(); }
    };

    std::atomic<bool> stop_ { false };
    std::unique_ptr<Ofx::Progress, ReleaseProgress> progress_;
    bool oneShot_ = false;

private:
    // A transform of the train: owned, or borrowed from its holder.
    using Link = std::variant<OwnedTransform<>, Ofx::Transform*>;
    static Ofx::Transform* pointerOf(const Link& link);
    bool appendLink(Link link);
    void appendOwned(OwnedTransform<> transform);

    std::vector<Link> links_;
};

// Reads a range of a document: [start, end), or the document's selection.
class TrainEffect : public Train {
public:
    TrainEffect(VirtualSound& document, int64_t start, int64_t end, Ofx::Progress* progress = nullptr);
    TrainEffect(VirtualSound& document, Ofx::Progress* progress = nullptr);

    // Rewinds so that it can be played again, unless one-shot.
    void done() override;
    // A one-shot train is played once; one played again stays its holder's.
    void setOneShot(bool oneShot) { oneShot_ = oneShot; }
    bool oneShot() const { return oneShot_; }
};

// Mixes the selection of source into target from position on, converted to
// the target's channels and rate, at volume.
class TrainMix : public TrainEffect {
public:
    TrainMix(VirtualSound& source, VirtualSound& target, int64_t position, int64_t targetLength, float volume);
};

// Crossfades the selection of source with the selection of target over
// duration seconds; with atEnd the target's end fades out into the source,
// otherwise the source's end fades out into the target.
class TrainCrossfade : public TrainEffect {
public:
    TrainCrossfade(VirtualSound& target, VirtualSound& source, int64_t targetLength, double duration,
        int32_t fadeOutCurve, int32_t fadeInCurve, bool atEnd);
};

// Appends the conversions that turn the train's output of sourceFrames
// frames into rate and channels; a rate conversion gives exactly
// convertedLength frames (none set when sourceFrames is -1, unknown). False
// when one of them could not be appended.
bool appendFormatConversion(Train& train, int32_t rate, int32_t channels, int64_t sourceFrames);
bool appendFormatConversion(Train& train, Oap::Format& format, int64_t sourceFrames);

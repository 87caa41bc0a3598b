#pragma once

#include "ostrevan/transform.h"
#include "storage/virtual_sound.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class OutputTrain;
class Train;

// What a player needs of the sound window it plays: the sound, and the
// selection and view bounds, read on the read-ahead thread while the
// interface thread may move them, so they are atomics. A window outlives the
// playback of it: closing its document (which stops playback) comes first.
class PlayWindow {
public:
    virtual ~PlayWindow() = default;
    virtual VirtualSound& sound() = 0;
    virtual int64_t selectionStart() = 0;
    virtual int64_t selectionEnd() = 0;
    virtual int64_t firstVisible() = 0;
    virtual int64_t lastVisible() = 0;
    // The play train reading this window's document, or none when it stops.
    virtual void attachTrain(OutputTrain* train) { }
};

// A window over a sound with no display: the selection comes from the sound
// when made, the view is the whole sound; both can be moved while playing.
class SoundPlayWindow : public PlayWindow {
public:
    explicit SoundPlayWindow(VirtualSound& sound);
    VirtualSound& sound() override { return sound_; }
    int64_t selectionStart() override { return selectionStart_.load(std::memory_order_relaxed); }
    int64_t selectionEnd() override { return selectionEnd_.load(std::memory_order_relaxed); }
    int64_t firstVisible() override { return firstVisible_.load(std::memory_order_relaxed); }
    int64_t lastVisible() override { return lastVisible_.load(std::memory_order_relaxed); }
    void setSelection(int64_t start, int64_t end);
    void setView(int64_t first, int64_t last);

private:
    VirtualSound& sound_;
    std::atomic<int64_t> selectionStart_;
    std::atomic<int64_t> selectionEnd_;
    std::atomic<int64_t> firstVisible_;
    std::atomic<int64_t> lastVisible_;
};

// The transforms at the ends of device trains: no time range of their own,
// and a map from stream time back to document time.
class DeviceTransform : public Ofx::Transform {
public:
    double startTime() override { return 0.0; }
    double endTime() override { return -1.0; }
    virtual double mapTime(double time) { return position(); }
    virtual void attachTrain(OutputTrain* train) { }
};

class DevicePlayTransform : public DeviceTransform {
public:
    // Continue from the document time that stream time belongs to; takes
    // effect at the next reset, which the train does at once.
    virtual void seekTo(double time) { }
    std::atomic<bool> reverse { false };
};

// Reads a document in a range mode with loops and reverse, and remembers
// which document positions the delivered frames came from.
class SoundPlayer : public DevicePlayTransform {
public:
    enum RangeMode : int32_t {
        All = 0,
        Selection = 1,
        Unselected = 2,
        View = 3,
        ViewToEnd = 4,
        Finish = 5,
        IntroLoopEnd = 6,
        Range = 7,
    };
    static constexpr int32_t endlessLoops = 10;
    static constexpr size_t mapEntries = 100;

    struct TimeMap {
        int32_t loopsLeft;
        int32_t segment;
        int32_t wraps;
        bool reverse;
        int64_t startPos;
        int64_t endPos;
        double startTime;
        double endTime;
    };

    SoundPlayer(PlayWindow& window, int32_t rangeMode, bool loop, int32_t loopCount);
    // Mode Range over [start, end); a negative bound is the selection's.
    void setRange(int64_t start, int64_t end);

    int32_t read(float* buffer, int32_t count) override;
    // Back to the start, or to the place seekTo chose.
    void reset() override;
    double position() override;
    double mapTime(double time) override;
    void seekTo(double time) override;
    void attachTrain(OutputTrain* train) override { window_.attachTrain(train); }
    bool isEmpty();

    // Segment bounds of the mode, for tests and the display.
    void segmentBounds(int32_t segment, int64_t& start, int64_t& end);
    size_t mapSize();

private:
    bool advance(bool first);
    void closeStretch(TimeMap& stretch);

    PlayWindow& window_;
    VirtualSound::Reader reader_;
    int64_t segmentStart_ = 0;
    int64_t segmentEnd_ = 0;
    std::atomic<int64_t> position_ { 0 };
    int64_t total_ = 0;
    int64_t rangeStart_ = -1;
    int64_t rangeEnd_ = -1;
    int32_t loopsLeft_ = 0;
    int32_t segment_ = 0;
    int32_t segmentCount_ = 0;
    int32_t loopCount_;
    int32_t rangeMode_;
    bool loop_;
    bool finished_ = false;
    bool priorityRaised_ = false;

    std::mutex mapLock_;
    std::deque<TimeMap> timeMap_;
    // A seek waiting for the next reset; guarded by mapLock.
    bool seekPending_ = false;
    int64_t seekPosition_ = 0;
    bool seekRestores_ = false;
    int32_t seekLoopsLeft_ = 0;
    int32_t seekSegment_ = 0;
};

// Plays any train (a preview, a generated sound) as a device source.
class TrainPlayer : public DevicePlayTransform {
public:
    // Plays a train its holder keeps; the device's end with it is the
    // train's done.
    explicit TrainPlayer(Train& train);
    // Plays a train of its own, destroyed with this transform.
    explicit TrainPlayer(std::unique_ptr<Train> train);
    ~TrainPlayer() override;

    int32_t read(float* buffer, int32_t count) override;
    void reset() override { }
    double position() override;
    double mapTime(double time) override { return time + offset_; }

private:
    std::unique_ptr<Train> owned_;
    Train& train_;
    double offset_;
};

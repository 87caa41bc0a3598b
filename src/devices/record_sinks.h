#pragma once

#include "devices/sound_player.h"
#include "storage/region.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RecordMail;
class SoundDocument;

// How a recording fills the selection it starts over.
enum class RecordMode : int32_t {
    Bounded = 0, // stops at the selection's end
    Looped = 1, // wraps to the selection's start and overwrites
    Unbounded = 2, // goes on past it
};

// What recording needs to know when it is built.
struct RecordSettings {
    RecordMode mode = RecordMode::Bounded;
    bool setFinish = false; // the selection ends where the recording does
    bool levelActivated = false;
    double threshold = 0.5; // linear, 0 to 1
    double holdTime = 1.0; // seconds
    double prebufferTime = 0.0; // seconds, 0 to 1
    bool timeStamp = false;
    std::string timeStampFormat = "%d %b %y, %H:%M:%S";
};

// A finished recording, waiting to replace the selection it was made over.
struct Recording {
    RegionRef region;
    int64_t selStart = 0;
    int64_t selEnd = 0;
    bool bounded = true;
    bool setFinish = false;
};

// Replaces [selStart, selEnd) with the recording as one undo step "Record".
// A bounded recording that ended early is followed by silence, so the sound
// keeps its length. Interface thread only.
void commitRecording(SoundDocument& document, const Recording& recording);

// The sinks at the end of record trains.
class RecordSink : public DeviceTransform {
public:
    // The sink keeps its own format: the train converts to it.
    bool link(Ofx::Transform* from) override
    {
        source = from;
        return true;
    }
};

// Takes nothing: the capture device runs only so that the meters show the
// input.
class MonitorSink : public RecordSink {
public:
    explicit MonitorSink(int32_t rate)
    {
        channelCount = 2;
        sampleRate = rate;
    }
    int32_t read(float*, int32_t count) override { return count; }
    double position() override { return 0.0; }
    double mapTime(double) override { return 0.0; }
};

// Writes what it reads into a new, growing region over the document's
// selection; the document shows the region while it grows. Destroying the
// recorder posts the commit to the interface thread.
class SoundRecorder : public RecordSink {
public:
    SoundRecorder(SoundDocument& document, const RecordSettings& settings, RecordMail& mail);
    ~SoundRecorder() override;

    int32_t read(float* buffer, int32_t count) override;
    void reset() override { }
    // Document seconds of the record head.
    double position() override;
    double mapTime(double) override { return position(); }

    int64_t written() const { return writePos_.load(std::memory_order_acquire); }
    SoundDocument& document() { return document_; }

protected:
    // Writes count frames, wrapping or stopping as the mode says: the frames
    // taken, fewer than count when the selection is full or writing failed.
    int32_t write(const float* frames, int32_t count);
    // At most count, and no more than a bounded recording still has room
    // for: 0 once it is full, so it ends then instead of waiting for frames
    // it would not keep (a source may hand out nothing more for seconds).
    int32_t framesWanted(int32_t count) const;

    SoundDocument& document_;
    RecordMail& mail_;
    int64_t selStart_;
    int64_t selEnd_;
    bool loopMode_;
    bool bounded_;
    bool setFinish_;
    RegionRef region_;
    std::atomic<int64_t> writePos_ { 0 };
};

// Records only passages louder than the threshold: from prebuffer seconds
// before the first loud frame to hold seconds after the last one. Each
// passage can get a cue named by the time it began.
class ThresholdRecorder : public SoundRecorder {
public:
    ThresholdRecorder(SoundDocument& document, const RecordSettings& settings, RecordMail& mail);

    int32_t read(float* buffer, int32_t count) override;

    int32_t prebufferCapacity() const { return prebufferCapacity_; }

private:
    bool flushOutput();
    bool writePrebuffer();
    void addTimeStamp();

    float threshold_;
    int32_t holdFrames_;
    int32_t holdLeft_ = 0;
    // The pre-buffer is a ring of whole frames, so that a wrap never splits
    // a frame between its end and its start.
    int32_t prebufferCapacity_; // frames
    int32_t prebufferHead_ = 0; // frame index of the next store
    int32_t prebufferFrames_ = 0;
    bool active_ = false;
    bool timeStamp_;
    std::string timeStampFormat_;
    std::vector<float> output_;
    int32_t outputFrames_ = 0;
    std::vector<float> prebuffer_;
};

// The local time in format (strftime's conventions); newlines and tabs become
// spaces. An empty format gives the standard date-and-time text.
std::string timeStampText(const std::string& format);

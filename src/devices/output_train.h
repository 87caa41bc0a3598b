#pragma once

#include "devices/sound_player.h"
#include "pipeline/train.h"

#include <atomic>
#include <cstdint>

class TransformRate;
class TransformThread;

// Volume and balance for the play train: left gain = volume × (1 − balance)
// for a balance to the right, right gain = volume × (1 + balance) for one to
// the left; mono gets the volume only.
class PlayGainTransform : public Ofx::Transform {
public:
    void setGain(float balance, float volume);
    int32_t read(float* buffer, int32_t count) override;

private:
    float left_ = 1.0f;
    float right_ = 1.0f;
    float volume_ = 1.0f;
};

// The output device's train: source → read-ahead → rate converter for the
// speed → mono to stereo → volume and balance. Its settings are changed by
// the output device under its lock, on the threads that read the stages.
class OutputTrain : public Train {
public:
    // latencySeconds × the source's rate frames are read ahead.
    OutputTrain(OwnedTransform<DevicePlayTransform> source, double latencySeconds);
    ~OutputTrain() override;

    DevicePlayTransform& source() { return *source_; }
    // Stream time of the next frame the rate converter takes, in source
    // seconds.
    double currentTime();
    // True when the flag changed; the caller then restarts or seeks.
    bool setReverse(bool reverse);
    bool isReversed() const { return source_->reverse.load(std::memory_order_relaxed); }
    void setRateFactor(int32_t perMille);
    int32_t rateFactor() const { return rateFactor_; }
    void setGain(float balance, float volume);
    double mapTime(double time) { return source_->mapTime(time); }
    // Every stage back to its start, the source at stream time `time`.
    void seekTo(double time);
    // Every stage back to its start, the source from its beginning.
    void restart();

private:
    DevicePlayTransform* source_;
    TransformThread* readAhead_ = nullptr;
    TransformRate* rateConverter_ = nullptr;
    PlayGainTransform* gain_ = nullptr;
    int32_t rateFactor_ = 1000;
};

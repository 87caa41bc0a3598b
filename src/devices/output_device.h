#pragma once

#include "devices/device.h"

#include <memory>

class OutputTrain;

// The output device: pulls stereo frames from the attached play train,
// converts them to the device format and keeps target bytes queued ahead of
// the play cursor. The time ring remembers, for the last 25 writes, how many
// bytes had been written and the train's time then, so that the play cursor
// can be turned back into train time.
class OutputDevice : public Device {
public:
    static constexpr int32_t timeEntries = 25;
    static constexpr int32_t scratchFrames = 8192;

    explicit OutputDevice(AudioBackend& backend, int32_t tickMilliseconds = 15);
    ~OutputDevice() override;

    // Stops a running device, attaches train and starts it; true when running.
    bool start(std::shared_ptr<OutputTrain> train);
    void setSpeed(int32_t perMille);
    void setFastSpeed(int32_t perMille);
    void setRewindSpeed(int32_t perMille);
    void setVolume(float gain);
    void setBalance(int32_t percent);
    void setDelayedStart(bool delayed);

    // The train being played, or none; for the playback controls.
    std::shared_ptr<OutputTrain> train();
    int32_t rateFactor();
    int32_t target();
    // Underruns since the device was made: those the fill found (the cursor
    // ran past everything queued) and those the platform reported.
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }
    uint64_t platformUnderruns();
    // Why the platform refused the device at the last start, when it did:
    // empty when the device opened.
    AudioBackend::OpenFailure openFailure();
    // The last playback ended because the platform lost the device (a sound
    // server that went away or stopped answering), not at its end.
    bool outputLost();
    static constexpr const char* outputLostMessage
        = "Playback stopped: the output device was lost (the sound server went away or does not answer).";

protected:
    double playPosition() override;
    double soundPosition() override;
    void onTick() override;
    void openDevice() override;
    void stopDevice() override;
    void startDevice() override;
    void applyMode() override;
    void closeDevice() override;
    void freeBuffers() override;
    bool hasTrain() const override { return train_ != nullptr; }
    void copyRecent(float* buffer) override;

private:
    bool createBuffers();
    void releaseBuffer();
    void resetForStart();
    void fill();
    void zeroBuffer();
    int32_t computeRateFactor() const;
    void giveSettings();

    bool opened_ = false; // the platform device is reachable
    bool outputLost_ = false;
    AudioBackend::OpenFailure openFailure_;
    std::unique_ptr<OutputBuffer> buffer_;
    uint32_t writeCursor_ = 0;
    int32_t speed_ = 1000;
    int32_t fastSpeed_ = 2000;
    int32_t rewindSpeed_ = 1000;
    int32_t timeIndex_ = 0;
    float volume_ = 1.0f;
    int32_t balance_ = 0;
    struct TimeEntry {
        int64_t bytes;
        double time;
    };
    TimeEntry timeRing_[timeEntries] {};
    std::shared_ptr<OutputTrain> train_;
    std::unique_ptr<float[]> scratch_;
    bool delayedStart_ = false;
    std::atomic<uint64_t> underruns_ { 0 };
    uint64_t platformUnderruns_ = 0; // of buffers already released
};

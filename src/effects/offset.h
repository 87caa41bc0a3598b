#pragma once

#include "effects/editor_effect.h"

#include <atomic>
#include <memory>

extern const EffectDescriptor offsetDescriptor;

// Adds a constant to each processed channel: removes a DC offset, or adds
// one. The page's scan measures the selection's offset and proposes its
// negation.
class OffsetEffect final : public ChannelEffect {
public:
    // The page's boxes.
    static constexpr double largestOffset = 1.0;

    OffsetEffect();
    ~OffsetEffect() override;
    bool link(Ofx::Transform* from) override;
    void reset() override;
    bool seek(double seconds) override { return source && source->seek(seconds); }
    int32_t read(float* buffer, int32_t count) override;
    // Keeps the progress object for the page's scan.
    bool scan(Ofx::Progress& progress) override;

    bool WriteConfig(Obase::ConfigWrite& stream) override;
    bool ReadConfig(Obase::ConfigRead& stream) override;

    double leftOffset() const { return left_.load(std::memory_order_relaxed); }
    double rightOffset() const { return right_.load(std::memory_order_relaxed); }
    void setOffsets(double left, double right);
    struct Settings {
        double leftOffset = 0;
        double rightOffset = 0;
    };
    Settings settings() const { return { leftOffset(), rightOffset() }; }
    void setSettings(const Settings& settings) { setOffsets(settings.leftOffset, settings.rightOffset); }

    bool processesLeft() const { return processLeft_; }
    bool processesRight() const { return processRight_; }
    // The scan is offered before the first read of a run, with a progress
    // object and a source that can seek to its start.
    bool canScanNow() const { return !started_.load() && progress_ && canScan_; }
    // Measures the mean of each channel over the selection and takes its
    // negation as the offsets; false (nothing changed) on a failure or a
    // cancel. The effect is reset afterwards either way.
    bool scanOffsets();

private:
    struct ReleaseProgress {
        void operator()(Ofx::Progress* progress) const { progress->release(); }
    };

    std::atomic<double> left_ { 0 };
    std::atomic<double> right_ { 0 };
    std::atomic<bool> started_ { false };
    bool canScan_ = false;
    std::unique_ptr<Ofx::Progress, ReleaseProgress> progress_;
};

#pragma once

#include "ostrevan/progress.h"

#include <cstdint>
#include <functional>
#include <string>

// The host's progress objects. The window they report to is behind an
// interface, so that the engine runs without a display and a test can
// watch what a window would show.

class TrainProgress : public Ofx::Progress {
public:
    void setup(const char* title, double start, double end) override;
    void begin() override { }
    bool update(double position) override { return true; }
    void end() override { }

    double spanStart() const { return start_; }
    double spanEnd() const { return endPosition_; }

protected:
    double start_ = 0.0;
    double endPosition_ = 1.0;
};

// What a progress window shows; the Qt form implements it.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual bool visible() const = 0;
    virtual void setBar(int percent) = 0;
    virtual void setLabel(const std::string& text) = 0;
    virtual std::string caption() const = 0;
    virtual void setCaption(const std::string& text) = 0;
    // Lets the interface handle pending events, so Cancel and repainting work.
    virtual void processMessages() = 0;
    virtual bool cancelled() const = 0;
};

// Keeps a progress window's bar and remaining-time label up to date.
class ProgressBase : public TrainProgress {
public:
    explicit ProgressBase(ProgressWindow* window = nullptr)
        : window_(window)
    {
    }

    void setup(const char* title, double start, double end) override;
    bool update(double position) override;

    void setWindow(ProgressWindow* window) { window_ = window; }
    const std::string& title() const { return title_; }
    // Milliseconds of a monotonic clock; replaceable for tests.
    void setClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

    // Clears pending floating-point exception flags on every update: the
    // start-up option "FixFPU" asks this of the program's progress objects.
    void setClearFloatingPointFlags(bool clear) { clearFloatingPointFlags_ = clear; }

protected:
    ProgressWindow* window_;
    std::string firstCaption_;
    std::string title_ = "...";
    int updates_ = 0;
    int64_t lastLabelTime_ = 0;
    std::function<int64_t()> clock_;
    bool clearFloatingPointFlags_ = false;

private:
    int64_t now() const;
};

// A progress object owned by a window (the batch window): release leaves
// it alive.
class ProgressNoDestroy : public ProgressBase {
public:
    using ProgressBase::ProgressBase;
    void release() override { }
};

// "HH:MM:SS" for a number of seconds.
std::string formatRemainingTime(double seconds);

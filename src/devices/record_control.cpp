/*
 * Drives the capture device for one interface thread, either recording into a document or only
 * monitoring. The device holds the record train; this object keeps just a weak reference, and an
 * expired reference means the device has let the train go. While recording, a DocumentHolder is
 * registered on the document, so an edit or close stops the capture first. A timed start keeps the
 * device paused until tick sees the time has come. Commits posted by the dying sink run through
 * the mail, and stopRecording delivers them at once.
 */
#include "devices/record_control.h"

#include "base/errors.h"
#include "devices/record_train.h"

std::time_t timedStartTime(std::time_t now, int32_t weekday, int32_t seconds)
{
    std::tm local {};
    localtime_r(&now, &local);
    const int32_t nowSeconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    // Worked example: now is Wednesday (3) and the timer says Monday (1), so days is -2 and
    // becomes 5. On the same weekday with a time already past, days goes from 0 to 7.
    int32_t days = weekday - local.tm_wday;
    if (days < 0 || (days == 0 && seconds < nowSeconds))
        days += 7;
    // tm_mday may now run past the month's end; mktime normalises it, and tm_isdst of -1 lets
    // mktime decide whether daylight saving applies on that date.
    local.tm_mday += days;
    local.tm_hour = seconds / 3600;
    local.tm_min = seconds / 60 % 60;
    local.tm_sec = seconds % 60;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// Stands in the recorded document's device train: an edit or a close of the
// document stops the recording first. The commit then follows through the
// mail, after the edit.
class RecordControl::DocumentHolder : public SoundDocument::ThreadHolder {
public:
    explicit DocumentHolder(RecordControl& control)
        : control_(control)
    {
    }
    void stop() override
    {
        SoundDocument* document = control_.document_;
        if (!document)
            return;
        // A monitor is left running; only a recording's capture is stopped.
        if (!control_.monitor_)
            control_.capture_.stop();
        control_.pendingStart_.reset();
        control_.detachDocument();
    }

private:
    RecordControl& control_;
};

RecordControl::RecordControl(CaptureDevice& capture, RecordMail& mail, std::function<void(const std::string&)> tell)
    : capture_(capture)
    , mail_(mail)
    , tell_(std::move(tell))
    , holder_(std::make_unique<DocumentHolder>(*this))
{
}

RecordControl::~RecordControl()
{
    stopRecording();
    stopMonitor();
}

void RecordControl::detachDocument()
{
    if (document_)
        document_->unregisterReader(holder_.get());
    document_ = nullptr;
}

bool RecordControl::startRecording(SoundDocument* document, bool ctrlDown)
{
    // A record press on a paused recording resumes it, since pauseRecording toggles the mode, and
    // it also drops any timed start still waiting.
    if (recording() && paused()) {
        pauseRecording();
        pendingStart_.reset();
        return true;
    }
    if (holdCtrl && !ctrlDown) {
        tell_(holdCtrlMessage);
        return false;
    }
    if (!document)
        return false;
    if (isPlaying && isPlaying(*document)) {
        tell_(recordWhilePlayingMessage);
        return false;
    }
    // Any earlier recording or monitor is stopped first, so the old train lets go and its commit
    // is posted before the new one starts.
    stopRecording();
    stopMonitor();
    OwnedTransform<RecordSink> sink;
    try {
        if (settings.levelActivated)
            sink = makeTransform<ThresholdRecorder>(*document, settings, mail_);
        else
            sink = makeTransform<SoundRecorder>(*document, settings, mail_);
    } catch (const Oerr::Exception&) {
        tell_(cannotStartMessage);
        return false;
    }
    auto train = std::make_shared<RecordTrain>(std::move(sink));
    // Only a weak reference is kept; once start hands the train over, the device owns it.
    train_ = train;
    monitor_ = false;
    if (timer.on) {
        pendingStart_ = timedStartTime(std::time(nullptr), timer.day, timer.seconds);
        // With the timer on, the device starts paused and tick switches it to normal at the
        // computed time.
        capture_.setMode(Device::Paused);
    } else {
        pendingStart_.reset();
        capture_.setMode(Device::Normal);
    }
    // An edit of the document from now on stops the recording first.
    document->stopReaders();
    document_ = document;
    document->registerReader(holder_.get(), SoundDocument::ReaderKind::DeviceTrain);
    // If the device does not take the train, the recorder dies with it and posts its commit;
    // delivering at once clears the document's overlay before the user is told.
    if (!capture_.start(std::move(train))) {
        detachDocument();
        pendingStart_.reset();
        mail_.deliver();
        tell_(cannotStartMessage);
        return false;
    }
    return true;
}

void RecordControl::pauseRecording()
{
    if (!recording())
        return;
    // Toggles between paused and normal, so the same call both pauses and resumes.
    capture_.setMode(capture_.mode() == Device::Paused ? Device::Normal : Device::Paused);
}

void RecordControl::stopRecording()
{
    pendingStart_.reset();
    // The capture is stopped only for a recording whose train the device still holds; delivering
    // the mail afterwards runs the commit, so the document is whole on return.
    if (!monitor_ && !train_.expired())
        capture_.stop();
    detachDocument();
    mail_.deliver();
}

bool RecordControl::startMonitor(int32_t rate)
{
    // While the device runs, nothing is restarted; the answer is only whether what runs is a
    // monitor.
    if (capture_.state() == Device::Running)
        return capture_.isMonitoring();
    capture_.setMode(Device::Normal);
    auto train = RecordTrain::monitor(rate);
    train_ = train;
    monitor_ = true;
    return capture_.start(std::move(train));
}

void RecordControl::stopMonitor()
{
    if (monitor_ && !train_.expired())
        capture_.stop();
}

bool RecordControl::recording()
{
    // An expired train means the device has already let the recording go.
    if (monitor_ || train_.expired())
        return false;
    return capture_.state() == Device::Running;
}

bool RecordControl::monitoring()
{
    return monitor_ && !train_.expired() && capture_.isMonitoring();
}

bool RecordControl::paused()
{
    return capture_.mode() == Device::Paused;
}

SoundDocument* RecordControl::recordingDocument()
{
    return recording() ? document_ : nullptr;
}

int64_t RecordControl::recordCursor()
{
    // -1 is also returned while a timed start is still waiting, because nothing has been recorded
    // yet.
    if (!recording() || pendingStart_)
        return -1;
    return capture_.positionFrames();
}

void RecordControl::tick(std::time_t now)
{
    // The pending time is cleared before the mode changes, so a later tick does nothing.
    if (pendingStart_ && now >= *pendingStart_) {
        pendingStart_.reset();
        capture_.setMode(Device::Normal);
    }
}

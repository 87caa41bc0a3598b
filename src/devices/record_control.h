#pragma once

#include "devices/capture_device.h"
#include "devices/record_mail.h"
#include "devices/record_sinks.h"
#include "document/sound_document.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class RecordTrain;

// When a recording timed for weekday (0 Sunday) at seconds after midnight
// starts, seen from now: today when that time is still ahead, else the next
// such weekday (a week on when it is today and already past).
std::time_t timedStartTime(std::time_t now, int32_t weekday, int32_t seconds);

// Starts, pauses and stops recording into a document on the capture device,
// and the monitor that keeps the device running for the meters. Lives on
// the interface thread; the commit and cues of a recording arrive through
// mail, which the interface thread delivers.
class RecordControl {
public:
    static constexpr const char* holdCtrlMessage = "Please hold down the Ctrl key when using the record button.\n\n"
                                                   "See the Control Properties Record page to change this feature.";
    static constexpr const char* recordWhilePlayingMessage = "Запись при воспроизведении невозможна.";
    static constexpr const char* cannotStartMessage
        = "Cannot start recording.  Make sure correct recording\ndevice/quality is selected, no other programs are\n"
          "recording, and the sound card supports the file's\nsampling rate.";

    struct Timer {
        bool on = false;
        int32_t day = 0; // 0 Sunday to 6 Saturday
        int32_t seconds = 0; // after midnight
    };

    // tell shows a message to the user.
    RecordControl(CaptureDevice& capture, RecordMail& mail, std::function<void(const std::string&)> tell);
    ~RecordControl();
    RecordControl(const RecordControl&) = delete;
    RecordControl& operator=(const RecordControl&) = delete;

    RecordSettings settings;
    Timer timer;
    bool holdCtrl = false;
    // Whether the document is being played now; recording it then is refused.
    std::function<bool(const SoundDocument&)> isPlaying;

    // Records into document from its selection. ctrlDown tells whether the
    // Ctrl key is held. True when the device records afterwards (or a paused
    // recording was resumed).
    bool startRecording(SoundDocument* document, bool ctrlDown = true);
    // Pauses or resumes a recording (not a monitor).
    void pauseRecording();
    // Stops the recording and commits it at once; the document is whole
    // again when this returns.
    void stopRecording();
    // Keeps the device running at rate without recording; false when it
    // cannot be started.
    bool startMonitor(int32_t rate);
    void stopMonitor();

    bool recording(); // recording into a document, not monitoring
    bool monitoring();
    bool paused();
    SoundDocument* recordingDocument();
    // The document frame of the record head, or −1.
    int64_t recordCursor();
    // A timed start still waiting, or none; any thread may ask (the visuals
    // count down to it).
    std::optional<std::time_t> pendingStart() const { return pendingStart_.get(); }
    // Called with the current time by the interface's timer: a timed start
    // whose time has come starts recording.
    void tick(std::time_t now);
    // Runs the commits and cues that arrived.
    void deliver() { mail_.deliver(); }

    CaptureDevice& device() { return capture_; }

private:
    class DocumentHolder;
    void detachDocument();

    CaptureDevice& capture_;
    RecordMail& mail_;
    std::function<void(const std::string&)> tell_;
    // The device holds the train: when it lets it go, the recording's sink
    // dies and posts its commit.
    std::weak_ptr<RecordTrain> train_;
    bool monitor_ = false;
    SoundDocument* document_ = nullptr;
    std::unique_ptr<DocumentHolder> holder_;
    // Set and cleared on the interface thread, read from the visual thread.
    class PendingTime {
    public:
        void reset() { at_.store(none); }
        PendingTime& operator=(std::time_t at)
        {
            at_.store(at);
            return *this;
        }
        explicit operator bool() const { return at_.load() != none; }
        std::time_t operator*() const { return static_cast<std::time_t>(at_.load()); }
        std::optional<std::time_t> get() const
        {
            const int64_t at = at_.load();
            return at == none ? std::nullopt : std::optional<std::time_t>(static_cast<std::time_t>(at));
        }

    private:
        static constexpr int64_t none = INT64_MIN;
        std::atomic<int64_t> at_ { none };
    };
    PendingTime pendingStart_;
};

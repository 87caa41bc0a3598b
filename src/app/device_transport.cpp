/*
 * Drives a sound document's playback, recording and settings previews through one output device
 * and one capture device opened on an audio backend. Playback goes through playback_, which plays
 * either a SoundPlayWindow over a document or a preview train; window_ tells which document, if
 * any, is playing. Recording goes through recorder_, whose commits are posted from the device
 * threads as queued calls to mailbox_ and land in deliverRecording on the interface thread. The
 * playback and record controls read each other's state through callbacks the constructor installs,
 * and apply copies stored control settings onto both devices and controls.
 */
#include "app/device_transport.h"

#include "config/control_settings.h"
#include "devices/device_list.h"
#include "document/sound_document.h"

#include <QCoreApplication>

DeviceTransport::DeviceTransport(std::function<void(const std::string&)> tell)
    : DeviceTransport(makeSystemBackend(BackendKind::Automatic), std::move(tell))
{
}

// Delegates with the backend reference first; moving the pointer into system_ afterwards keeps the
// object at the same address, so backend_ and the devices still refer to it. Only this path
// creates a real mixer; the reference constructor leaves mixer_ null.
DeviceTransport::DeviceTransport(std::unique_ptr<AudioBackend> system, std::function<void(const std::string&)> tell)
    : DeviceTransport(*system, std::move(tell))
{
    system_ = std::move(system);
    mixer_ = std::make_unique<AlsaMixerAccess>();
}

DeviceTransport::DeviceTransport(AudioBackend& backend, std::function<void(const std::string&)> tell)
    : backend_(backend)
    , output_(backend)
    , playback_(output_, tell)
    , mail_([this] {
        // The device threads call mail_, which posts deliverRecording to mailbox_'s thread, so
        // commits run on the event loop rather than on a device thread.
        QMetaObject::invokeMethod(
            &mailbox_, [this] { deliverRecording(); }, Qt::QueuedConnection);
    })
    , capture_(backend)
    , recorder_(capture_, mail_, tell)
{
    // The recorder can ask whether a document is playing, and playback can see whether capture
    // runs or monitors and which document records, so the two sides coordinate without owning each
    // other.
    recorder_.isPlaying = [this](const SoundDocument& document) { return isPlaying(document); };
    playback_.recordState = [this] {
        return PlaybackControl::RecordState { capture_.state() == Device::Running, capture_.isMonitoring(),
            recorder_.recordingDocument() };
    };
    playback_.stopMonitor = [this] { recorder_.stopMonitor(); };
}

DeviceTransport::~DeviceTransport()
{
    // Both stop before the members are destroyed, so no device thread still calls into playback_
    // or recorder_ during destruction.
    playback_.stopPlayback();
    recorder_.stopRecording();
}

bool DeviceTransport::record(SoundDocument& document)
{
    // Over a selection the recording stops at its end; from the cursor it
    // runs until stopped.
    const bool selected = document.selectionEnd > document.selectionStart;
    // Looped and unbounded modes pass through unchanged; bounded with an empty selection becomes
    // unbounded. Example: selectionStart 500 and selectionEnd 500 give no selection, so a bounded
    // request records until stopped.
    recorder_.settings.mode = recordMode == RecordMode::Bounded && !selected ? RecordMode::Unbounded : recordMode;
    if (!recorder_.startRecording(&document))
        return false;
    // Kept so that deliverRecording can tell the window which document received the commit.
    lastRecorded_ = &document;
    return true;
}

namespace {
// A mixer that cannot be opened.
class NoMixer : public MixerAccess {
public:
    std::vector<std::string> devices() override { return {}; }
    std::optional<std::vector<MixerElement>> elements(int32_t) override { return std::nullopt; }
    bool readVolume(int32_t, const std::string&, bool, int64_t&) override { return false; }
    bool writeVolume(int32_t, const std::string&, bool, int64_t) override { return false; }
    bool readSwitch(int32_t, const std::string&, bool, bool&) override { return false; }
    bool writeSwitch(int32_t, const std::string&, bool, bool) override { return false; }
    bool readItem(int32_t, const std::string&, int32_t&) override { return false; }
    bool writeItem(int32_t, const std::string&, int32_t) override { return false; }
};
} // namespace

RecordHint DeviceTransport::recordHint(const SoundDocument& document)
{
    // Stands in when mixer_ is null: it lists no devices, and every read and write on it fails. It
    // lives only for the length of this call.
    NoMixer none;
    return makeRecordHint(capture_.deviceName(), mixer_ ? *mixer_ : static_cast<MixerAccess&>(none), 0,
        recorder_.settings, recorder_.timer.on, document.selectionEnd - document.selectionStart, document.rate());
}

void DeviceTransport::deliverRecording()
{
    recorder_.deliver();
    // The pointer is dropped only once no recording runs, so a recording still going on keeps
    // reaching recorded with each later commit.
    if (lastRecorded_ && recorded)
        recorded(*lastRecorded_);
    if (!recorder_.recordingDocument())
        lastRecorded_ = nullptr;
}

void DeviceTransport::stopRecording(SoundDocument& document)
{
    // A request for a document that is not the one recording does not stop anything.
    if (recorder_.recordingDocument() == &document)
        recorder_.stopRecording();
    // A recording that ended by itself may still wait to be committed.
    if (lastRecorded_ == &document)
        deliverRecording();
}

void DeviceTransport::pauseRecording(SoundDocument& document)
{
    if (recorder_.recordingDocument() == &document)
        recorder_.pauseRecording();
}

bool DeviceTransport::isRecording(const SoundDocument& document) const
{
    return recorder_.recordingDocument() == &document;
}

void DeviceTransport::play(SoundDocument& document, int64_t from, int64_t to, PlayCommand)
{
    playback_.stopPlayback();
    // A fresh window is built each time, after the old playback has stopped, so nothing still
    // plays from a window being destroyed.
    window_ = std::make_unique<SoundPlayWindow>(document);
    playback_.playRange(*window_, from, to);
}

void DeviceTransport::stop(SoundDocument& document)
{
    if (isPlaying(document))
        playback_.stopPlayback();
}

void DeviceTransport::pause(SoundDocument& document)
{
    stop(document);
}

bool DeviceTransport::isPlaying(const SoundDocument& document) const
{
    // True only while the device runs a window over this very document; during a preview train
    // window_ is empty, so the answer is false.
    return output_.state() == Device::Running && window_ && &window_->sound() == &document;
}

int64_t DeviceTransport::playCursor(const SoundDocument& document)
{
    return isPlaying(document) ? playback_.playCursor() : -1;
}

bool DeviceTransport::play(Train& train)
{
    playback_.stopPlayback();
    // Clearing the window makes isPlaying false for every document while the train plays.
    window_.reset();
    return playback_.playTrain(train);
}

void DeviceTransport::stop()
{
    if (playing())
        playback_.stopPlayback();
}

bool DeviceTransport::playing() const
{
    // A running output with no window playing means a preview train owns the output.
    return output_.state() == Device::Running && !playback_.playingWindow();
}

bool DeviceTransport::playSound(
    SoundDocument& document, int32_t mode, bool secondButton, int64_t firstVisible, int64_t lastVisible)
{
    if (!window_ || &window_->sound() != &document) {
        // The old window may still be playing: it goes only once stopped.
        playback_.stopPlayback();
        window_ = std::make_unique<SoundPlayWindow>(document);
    }
    // Selection and view are refreshed on every call, so a reused window follows the latest edits.
    window_->setSelection(document.selectionStart, document.selectionEnd);
    window_->setView(firstVisible, lastVisible);
    return playback_.playSound(mode, secondButton, window_.get());
}

void DeviceTransport::stopPlayback()
{
    playback_.stopPlayback();
}

void DeviceTransport::togglePause()
{
    if (output_.state() == Device::Running)
        output_.setMode(output_.mode() == Device::Paused ? Device::Normal : Device::Paused);
}

SoundDocument* DeviceTransport::playingDocument() const
{
    if (output_.state() != Device::Running || !window_ || playback_.playingWindow() != window_.get())
        return nullptr;
    // The window's sound is cast back; the result is null when it is not a SoundDocument.
    return dynamic_cast<SoundDocument*>(&window_->sound());
}

namespace {

// Selects the stored device by name, keeping the current one when the
// list is empty; true when the choice changed.
bool selectStored(Device& device, const DeviceList& list, const std::string& stored)
{
    // A negative index keeps the current device, and a stored name equal to the current device's
    // returns false without reselecting.
    const int index = storedDeviceIndex(list.devices(), stored);
    if (index < 0 || list.devices()[index]->name == device.deviceName())
        return false;
    return device.selectDevice(*list.devices()[index]);
}

} // namespace

void DeviceTransport::apply(const ControlSettings& s)
{
    playback_.buttons[0] = { s.green.rangeMode, s.green.loop, s.green.loopCount };
    playback_.buttons[1] = { s.yellow.rangeMode, s.yellow.loop, s.yellow.loopCount };
    // Speeds become thousandths, rounded: 1.5 gives 1500 and 0.2004 gives 200. The volume percent
    // becomes a fraction, so 80 gives 0.8.
    output_.setFastSpeed(static_cast<int32_t>(s.fastSpeed * 1000 + 0.5));
    output_.setRewindSpeed(static_cast<int32_t>(s.rewindSpeed * 1000 + 0.5));
    output_.setVolume(static_cast<float>(s.volume) / 100.0f);
    output_.setBalance(s.balance);
    output_.setDelayedStart(s.delayStart);
    output_.setLatency(s.latency);
    output_.setQuality(ControlSettings::bitsOf(s.playResolution));
    capture_.setQuality(ControlSettings::bitsOf(s.recordResolution));
    // Whether the choice changed is not used here.
    selectStored(output_, DeviceListPlayback(backend_), s.playbackDevice);
    selectStored(capture_, DeviceListRecord(backend_), s.recordDevice);

    recordMode = static_cast<RecordMode>(s.recordMode);
    RecordSettings& record = recorder_.settings;
    record.setFinish = s.recordSetFinish;
    record.levelActivated = s.recordLevel;
    record.threshold = s.recordThreshold;
    record.holdTime = s.recordDuration;
    record.prebufferTime = s.recordPrebuffer;
    record.timeStamp = s.recordTimeStamp;
    record.timeStampFormat = s.recordTimeStampFormat;
    recorder_.timer = { s.recordTimer, s.recordDay, s.recordTime };
    recorder_.holdCtrl = s.recordSafety;
}

void DeviceTransport::closeDevices()
{
    // Playback, recording and monitoring stop before close is requested, so neither device is
    // asked to close while still in use.
    playback_.stopPlayback();
    recorder_.stopRecording();
    recorder_.stopMonitor();
    output_.requestClose();
    capture_.requestClose();
}

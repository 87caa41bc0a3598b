#include "app/device_transport.h"

#include "document/sound_document.h"

#include <QCoreApplication>

DeviceTransport::DeviceTransport(std::function<void(const std::string&)> tell)
    : DeviceTransport(makeSystemBackend(BackendKind::Automatic), std::move(tell))
{
}

DeviceTransport::DeviceTransport(std::unique_ptr<AudioBackend> system, std::function<void(const std::string&)> tell)
    : DeviceTransport(*system, std::move(tell))
{
    system_ = std::move(system);
    mixer_ = std::make_unique<AlsaMixerAccess>();
}

DeviceTransport::DeviceTransport(AudioBackend& backend, std::function<void(const std::string&)> tell)
    : output_(backend)
    , playback_(output_, tell)
    , mail_([this] {
        QMetaObject::invokeMethod(
            &mailbox_, [this] { deliverRecording(); }, Qt::QueuedConnection);
    })
    , capture_(backend)
    , recorder_(capture_, mail_, tell)
{
    recorder_.isPlaying = [this](const SoundDocument& document) { return isPlaying(document); };
    playback_.recordState = [this] {
        return PlaybackControl::RecordState { capture_.state() == Device::Running, capture_.isMonitoring(),
            recorder_.recordingDocument() };
    };
    playback_.stopMonitor = [this] { recorder_.stopMonitor(); };
}

DeviceTransport::~DeviceTransport()
{
    playback_.stopPlayback();
    recorder_.stopRecording();
}

bool DeviceTransport::record(SoundDocument& document)
{
    // Over a selection the recording stops at its end; from the cursor it
    // runs until stopped.
    recorder_.settings.mode
        = document.selectionEnd > document.selectionStart ? RecordMode::Bounded : RecordMode::Unbounded;
    if (!recorder_.startRecording(&document))
        return false;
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
    NoMixer none;
    return makeRecordHint(capture_.deviceName(), mixer_ ? *mixer_ : static_cast<MixerAccess&>(none), 0,
        recorder_.settings, recorder_.timer.on, document.selectionEnd - document.selectionStart, document.rate());
}

void DeviceTransport::deliverRecording()
{
    recorder_.deliver();
    if (lastRecorded_ && recorded)
        recorded(*lastRecorded_);
    if (!recorder_.recordingDocument())
        lastRecorded_ = nullptr;
}

void DeviceTransport::stopRecording(SoundDocument& document)
{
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
    return output_.state() == Device::Running && window_ && &window_->sound() == &document;
}

int64_t DeviceTransport::playCursor(const SoundDocument& document)
{
    return isPlaying(document) ? playback_.playCursor() : -1;
}

bool DeviceTransport::play(Train& train)
{
    playback_.stopPlayback();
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
    return output_.state() == Device::Running && !playback_.playingWindow();
}

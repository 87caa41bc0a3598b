/*
 * Starts and stops playback on a DevicePlay output for the interface thread. Each play call stops
 * any running playback and checks the recording state. It then builds a source: a DevicePlayer
 * over a window, or a TrainToPlayTransform over a given train. It wraps that source in a
 * DevicePlayTrain sized by the device latency, sets the transport mode and starts the device. On
 * success it records the playing window and its sound and installs its DocumentHolder as that
 * document's deviceTrain, so that an edit calls the holder's stop.
 */
#include "devices/playback.h"

#include "devices/device_play_train.h"
#include "pipeline/train.h"

// Stands in the playing document's device train: every edit of the
// document stops playback before it changes the edit list.
class Playback::DocumentHolder : public AudioEditor::ThreadHolder {
public:
    explicit DocumentHolder(Playback& playback)
        : playback_(playback)
    {
    }
    // Called by the document; clears deviceTrain only while it still points at this holder, and
    // forgets the document either way.
    void stop() override
    {
        AudioEditor* document = document_;
        if (!document)
            return;
        // The window may be gone already when its document closes.
        if (playback_.playingSound_ == document)
            playback_.StopPlayback();
        // The document may be on its way out; it is not kept.
        if (document->deviceTrain == this)
            document->deviceTrain = nullptr;
        document_ = nullptr;
    }
    AudioEditor* document_ = nullptr;

private:
    Playback& playback_;
};

Playback::Playback(DevicePlay& output, std::function<void(const std::string&)> tell)
    : output_(output)
    , tell_(std::move(tell))
    , holder_(std::make_unique<DocumentHolder>(*this))
{
}

Playback::~Playback()
{
    // Detaching clears the document's pointer to the holder, which is destroyed with this object.
    StopPlayback();
    detachDocument();
}

void Playback::attachDocument(PlayWindow* window)
{
    // Detaching first means at most one document points at the holder; a sound that is not an
    // AudioEditor gets no holder.
    detachDocument();
    auto* document = window ? dynamic_cast<AudioEditor*>(&window->sound()) : nullptr;
    if (!document)
        return;
    holder_->document_ = document;
    document->deviceTrain = holder_.get();
}

void Playback::detachDocument()
{
    AudioEditor* document = holder_->document_;
    // Only an entry that is still this holder's is cleared.
    if (document && document->deviceTrain == holder_.get())
        document->deviceTrain = nullptr;
    holder_->document_ = nullptr;
}

bool Playback::refusedWhileRecording(VirtualSound* sound)
{
    // Playback is allowed when there is no recording callback, no recording, or only monitoring,
    // in which case monitoring is stopped first. While recording, a null sound (a train) or the
    // recorded sound itself is refused unless playWhileRecord is set.
    if (!recordState)
        return false;
    RecordState record = recordState();
    if (!record.running)
        return false;
    if (record.monitorOnly) {
        if (stopMonitor)
            stopMonitor();
        return false;
    }
    if ((!sound || record.sound == sound) && !playWhileRecord) {
        tell_(playWhileRecordingMessage);
        return true;
    }
    return false;
}

bool Playback::PlaySound(int32_t transportMode, bool useSecondButton, PlayWindow* active)
{
    if (output_.state() == Device::Running) {
        // When the same window is still playing, a new mode switches without restarting and the
        // same fast or rewind mode keeps playing; normal play again falls through to a restart.
        if (active && active == playing_) {
            if (transportMode != output_.mode()) {
                output_.SetMode(transportMode);
                return true;
            }
            if (transportMode != Device::Normal)
                return true;
            // Plain play again restarts.
        }
        StopPlayback();
    }
    if (!active)
        return false;
    if (refusedWhileRecording(&active->sound()))
        return false;
    // The second button, fast forward and rewind use buttons[1]; plain play otherwise uses
    // buttons[0].
    const PlayButton& button
        = buttons[useSecondButton || transportMode == Device::Fast || transportMode == Device::Rewind ? 1 : 0];
    auto* player = new DevicePlayer(*active, button.rangeMode, button.loop, button.loopCount);
    if (player->IsEmpty()) {
        // An empty range starts nothing, and the player is freed here because no train took it.
        delete player;
        return false;
    }
    return startTrain(std::make_shared<DevicePlayTrain>(player, output_.GetLatency()), transportMode, active);
}

bool Playback::PlayRange(PlayWindow& window, int64_t start, int64_t end)
{
    // Playback stops even when the recording check then refuses.
    StopPlayback();
    if (refusedWhileRecording(&window.sound()))
        return false;
    auto* player = new DevicePlayer(window, DevicePlayer::Range, false, 0);
    player->setRange(start, end);
    if (player->IsEmpty()) {
        delete player;
        return false;
    }
    return startTrain(std::make_shared<DevicePlayTrain>(player, output_.GetLatency()), Device::Normal, &window);
}

bool Playback::PlayTrain(Train* train)
{
    // Here the check comes before stopping, so a refused train leaves the current playback running
    // and is told it is done.
    if (refusedWhileRecording(nullptr)) {
        train->done();
        return false;
    }
    StopPlayback();
    auto* source = new TrainToPlayTransform(train);
    return startTrain(std::make_shared<DevicePlayTrain>(source, output_.GetLatency()), Device::Normal, nullptr);
}

bool Playback::startTrain(std::shared_ptr<DevicePlayTrain> train, int32_t transportMode, PlayWindow* window)
{
    // The mode is set before the start, so the device starts in it; on failure the playing window
    // is left unchanged.
    output_.SetMode(transportMode);
    if (!output_.Start(std::move(train))) {
        tell_(cannotStartMessage);
        return false;
    }
    playing_ = window;
    playingSound_ = window ? &window->sound() : nullptr;
    attachDocument(window);
    return true;
}

void Playback::StopPlayback()
{
    if (output_.state() == Device::Running)
        output_.Stop();
    playing_ = nullptr;
    playingSound_ = nullptr;
}

int64_t Playback::playCursor()
{
    // Train playback has no window, so it reports −1 as well.
    if (!playing_)
        return -1;
    return output_.GetPositionFrames();
}

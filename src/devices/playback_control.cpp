/*
 * Starts and stops playback on an OutputDevice for the interface thread. Each play call stops any
 * running playback, checks the recording state and builds an owned source: a SoundPlayer over a
 * window, or a TrainPlayer over a borrowed or handed-over train. It wraps that source in an
 * OutputTrain using the device latency, sets the transport mode and starts the device. On a failed
 * start it reports either the generic message or the device and reason the platform gave. On
 * success it records the playing window and sound and registers its DocumentHolder as the
 * document's device-train reader, so an edit calls stop first.
 */
#include "devices/playback_control.h"

#include "devices/output_train.h"
#include "pipeline/train.h"

// Stands in the playing document's device train: every edit of the
// document stops playback before it changes the edit list.
class PlaybackControl::DocumentHolder : public SoundDocument::ThreadHolder {
public:
    explicit DocumentHolder(PlaybackControl& playback)
        : playback_(playback)
    {
    }
    // Called by the document; it stops playback only if this document is the one playing, then
    // unregisters and forgets it.
    void stop() override
    {
        SoundDocument* document = document_;
        if (!document)
            return;
        // The window may be gone already when its document closes.
        if (playback_.playingSound_ == document)
            playback_.stopPlayback();
        // The document may be on its way out; it is not kept.
        document->unregisterReader(this);
        document_ = nullptr;
    }
    SoundDocument* document_ = nullptr;

private:
    PlaybackControl& playback_;
};

PlaybackControl::PlaybackControl(OutputDevice& output, std::function<void(const std::string&)> tell)
    : output_(output)
    , tell_(std::move(tell))
    , holder_(std::make_unique<DocumentHolder>(*this))
{
}

PlaybackControl::~PlaybackControl()
{
    // Unregistering removes the holder from the document before the holder is destroyed with this
    // object.
    stopPlayback();
    detachDocument();
}

void PlaybackControl::attachDocument(PlayWindow* window)
{
    detachDocument();
    // Detaching first keeps the holder registered with at most one document; a sound that is not a
    // SoundDocument gets none.
    auto* document = window ? dynamic_cast<SoundDocument*>(&window->sound()) : nullptr;
    if (!document)
        return;
    holder_->document_ = document;
    document->registerReader(holder_.get(), SoundDocument::ReaderKind::DeviceTrain);
}

void PlaybackControl::detachDocument()
{
    SoundDocument* document = holder_->document_;
    if (document)
        document->unregisterReader(holder_.get());
    holder_->document_ = nullptr;
}

bool PlaybackControl::refusedWhileRecording(VirtualSound* sound)
{
    // Playback is allowed when there is no recording callback, no recording, or only monitoring,
    // which is stopped first. While recording, a null sound (a train) or the recorded sound itself
    // is refused unless playWhileRecord is set.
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

bool PlaybackControl::playSound(int32_t transportMode, bool useSecondButton, PlayWindow* active)
{
    if (output_.state() == Device::Running) {
        // When the same window is still playing, a new mode switches without restarting and the
        // same fast or rewind mode keeps playing; plain play again restarts.
        if (active && active == playing_) {
            if (transportMode != output_.mode()) {
                output_.setMode(transportMode);
                return true;
            }
            if (transportMode != Device::Normal)
                return true;
            // Plain play again restarts.
        }
        stopPlayback();
    }
    if (!active)
        return false;
    if (refusedWhileRecording(&active->sound()))
        return false;
    // The second button, fast forward and rewind use buttons[1]; plain play otherwise uses
    // buttons[0].
    const PlayButton& button
        = buttons[useSecondButton || transportMode == Device::Fast || transportMode == Device::Rewind ? 1 : 0];
    auto player = makeTransform<SoundPlayer>(*active, button.rangeMode, button.loop, button.loopCount);
    // An empty range starts nothing and no train is built.
    if (player->isEmpty())
        return false;
    return startTrain(
        std::make_shared<OutputTrain>(std::move(player), output_.latencySeconds()), transportMode, active);
}

bool PlaybackControl::playRange(PlayWindow& window, int64_t start, int64_t end)
{
    stopPlayback();
    if (refusedWhileRecording(&window.sound()))
        return false;
    auto player = makeTransform<SoundPlayer>(window, SoundPlayer::Range, false, 0);
    player->setRange(start, end);
    if (player->isEmpty())
        return false;
    return startTrain(
        std::make_shared<OutputTrain>(std::move(player), output_.latencySeconds()), Device::Normal, &window);
}

bool PlaybackControl::playTrain(Train& train)
{
    // The check comes before stopping, so a refused borrowed train leaves current playback running
    // and is told it is done.
    if (refusedWhileRecording(nullptr)) {
        train.done();
        return false;
    }
    stopPlayback();
    auto source = makeTransform<TrainPlayer>(train);
    return startTrain(
        std::make_shared<OutputTrain>(std::move(source), output_.latencySeconds()), Device::Normal, nullptr);
}

bool PlaybackControl::playTrain(std::unique_ptr<Train> train)
{
    // A handed-over train is not told done on refusal.
    if (refusedWhileRecording(nullptr))
        return false;
    stopPlayback();
    auto source = makeTransform<TrainPlayer>(std::move(train));
    return startTrain(
        std::make_shared<OutputTrain>(std::move(source), output_.latencySeconds()), Device::Normal, nullptr);
}

bool PlaybackControl::startTrain(std::shared_ptr<OutputTrain> train, int32_t transportMode, PlayWindow* window)
{
    // The mode is set first, so the device starts in it.
    output_.setMode(transportMode);
    if (!output_.start(std::move(train))) {
        AudioBackend::OpenFailure failure = output_.openFailure();
        // An empty reason gives the generic message; otherwise the device name is quoted and the
        // reason follows, as in noDeviceMessage "Speakers" (busy).
        if (failure.reason.empty())
            tell_(cannotStartMessage);
        else
            tell_(noDeviceMessage + ("\"" + failure.device + "\"")
                + (failure.reason.empty() ? "" : " (" + failure.reason + ")") + ".");
        return false;
    }
    // Reached only after a successful start, so a failed start leaves the playing window
    // unchanged.
    playing_ = window;
    playingSound_ = window ? &window->sound() : nullptr;
    attachDocument(window);
    return true;
}

void PlaybackControl::stopPlayback()
{
    if (output_.state() == Device::Running)
        output_.stop();
    playing_ = nullptr;
    playingSound_ = nullptr;
}

int64_t PlaybackControl::playCursor()
{
    // Train playback has no window, so it reports −1 as well.
    if (!playing_)
        return -1;
    return output_.positionFrames();
}

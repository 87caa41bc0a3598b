#include "app/device_transport.h"

#include "document/audio_editor.h"

DeviceTransport::DeviceTransport(std::function<void(const std::string&)> tell)
    : output_(backend_), playback_(output_, std::move(tell))
{
}

DeviceTransport::~DeviceTransport()
{
    playback_.StopPlayback();
}

void DeviceTransport::play(AudioEditor& document, int64_t from, int64_t to, bool)
{
    playback_.StopPlayback();
    window_ = std::make_unique<SoundPlayWindow>(document);
    playback_.PlayRange(*window_, from, to);
}

void DeviceTransport::stop(AudioEditor& document)
{
    if (isPlaying(document))
        playback_.StopPlayback();
}

void DeviceTransport::pause(AudioEditor& document)
{
    stop(document);
}

bool DeviceTransport::isPlaying(const AudioEditor& document) const
{
    return output_.state() == Device::Running && window_ && &window_->sound() == &document;
}

int64_t DeviceTransport::playCursor(const AudioEditor& document)
{
    return isPlaying(document) ? playback_.playCursor() : -1;
}

bool DeviceTransport::play(Train& train)
{
    playback_.StopPlayback();
    window_.reset();
    return playback_.PlayTrain(&train);
}

void DeviceTransport::stop()
{
    if (playing())
        playback_.StopPlayback();
}

bool DeviceTransport::playing() const
{
    return output_.state() == Device::Running && !playback_.playingWindow();
}

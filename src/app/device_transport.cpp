#include "app/device_transport.h"

#include "document/sound_document.h"

DeviceTransport::DeviceTransport(std::function<void(const std::string&)> tell)
    : DeviceTransport(makeSystemBackend(BackendKind::Automatic), std::move(tell))
{
}

DeviceTransport::DeviceTransport(std::unique_ptr<AudioBackend> system, std::function<void(const std::string&)> tell)
    : system_(std::move(system))
    , output_(*system_)
    , playback_(output_, std::move(tell))
{
}

DeviceTransport::DeviceTransport(AudioBackend& backend, std::function<void(const std::string&)> tell)
    : output_(backend)
    , playback_(output_, std::move(tell))
{
}

DeviceTransport::~DeviceTransport()
{
    playback_.stopPlayback();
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

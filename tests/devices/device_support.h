#pragma once

#include "devices/output_device.h"
#include "devices/output_train.h"
#include "devices/sound_player.h"
#include "document/sound_document.h"
#include "storage/memory_storage.h"
#include "storage/virtual_sound.h"
#include "support/fake_backend.h"
#include "support/standalone_sound.h"

#include <cmath>
#include <memory>
#include <vector>

// Samples that tell which frame they came from: left = (index + 1) / 2^20,
// right = −left, exact in floats, so silence (0) is never a frame.
constexpr double indexScale = 1048576.0;

inline void fillIndexed(VirtualSound& sound, int channels, int64_t length)
{
    RegionRef store = makeRegion<MemoryStorage>(channels, length, false);
    std::vector<float> block(static_cast<size_t>(length) * channels);
    for (int64_t i = 0; i < length; ++i)
        for (int c = 0; c < channels; ++c)
            block[i * channels + c] = static_cast<float>((c == 0 ? 1 : -1) * (i + 1) / indexScale);
    for (int64_t done = 0; done < length;) {
        auto n = static_cast<int32_t>(std::min<int64_t>(length - done, 8192));
        store->write(block.data() + done * channels, done, n);
        done += n;
    }
    sound.insertRegion(store.get(), 0);
}

inline std::unique_ptr<VirtualSound> indexedSound(int channels, int rate, int64_t length)
{
    auto sound = std::make_unique<StandaloneSound>(channels, rate, MemoryKind);
    fillIndexed(*sound, channels, length);
    return sound;
}

inline std::unique_ptr<SoundDocument> indexedDocument(
    DocumentContext& documents, int channels, int rate, int64_t length)
{
    auto document
        = std::make_unique<SoundDocument>(documents, 0.0, rate, channels, MemoryKind, Referencer<Oap::Format>());
    fillIndexed(*document, channels, length);
    return document;
}

// The frame indices of heard stereo float frames; silence is dropped.
inline std::vector<int64_t> heardIndices(const std::vector<float>& stereo)
{
    std::vector<int64_t> indices;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2)
        if (stereo[i] != 0.0f)
            indices.push_back(std::llround(stereo[i] * indexScale) - 1);
    return indices;
}

// Runs the fake card until the device stops by itself or maxFrames have
// been heard, step frames at a time, each followed by two device ticks.
inline void runUntilStopped(FakeBackend& fake, OutputDevice& device, int64_t step, int64_t maxFrames)
{
    for (int64_t heard = 0; heard < maxFrames && device.state() == Device::Running; heard += step) {
        fake.advance(step);
        device.waitTicks(2);
    }
}

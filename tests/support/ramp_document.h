#pragma once

#include "document/sound_document.h"
#include "support/frames_model.h"
#include "support/stores.h"

#include <memory>
#include <vector>

// A stereo sound in memory whose left channel rises in equal steps to 1 and
// whose right channel falls to -rightEnd, so that every frame differs.
inline std::unique_ptr<SoundDocument> rampDocument(
    DocumentContext& documents, int64_t frames, int rate, float rightEnd = 1.0f)
{
    Frames samples { 2, {} };
    for (int64_t i = 0; i < frames; ++i) {
        float step = static_cast<float>(i + 1) / static_cast<float>(frames);
        samples.samples.push_back(step);
        samples.samples.push_back(-rightEnd * step);
    }
    auto document = std::make_unique<SoundDocument>(documents, 0.0, rate, 2, MemoryKind, Referencer<Oap::Format>());
    RegionRef store = memoryStoreOf(samples);
    document->insertRegion(store.get(), 0);
    return document;
}

// Every sample of a stereo document, interleaved.
inline std::vector<float> samplesOf(SoundDocument& document)
{
    std::vector<float> samples(static_cast<size_t>(document.length()) * 2);
    SoundDocument::Reader reader(document);
    for (int64_t at = 0; at < document.length();)
        at += reader.read(samples.data() + at * 2, at, 8192);
    return samples;
}

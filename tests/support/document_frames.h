#pragma once

#include "document/sound_document.h"

#include <vector>

// Every frame of a sound as its reader gives it, interleaved.
inline std::vector<float> framesOf(SoundDocument& document)
{
    std::vector<float> samples(static_cast<size_t>(document.length() * document.channels()));
    SoundDocument::Reader reader(document);
    for (int64_t at = 0; at < document.length();)
        at += reader.read(samples.data() + at * document.channels(), at, 8192);
    return samples;
}

/*
 * Measures the loudness of a span of a sound by streaming its frames through a Train reader in
 * 8192-frame blocks into a LoudnessMeter, reporting the position to the progress after each block.
 * When one channel of a stereo sound is wanted, each block is first packed down to that channel in
 * place, and the meter is built for one channel.
 */
#include "tools/loudness_analysis.h"

#include "base/errors.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"
#include "storage/virtual_sound.h"

#include <vector>

std::optional<LoudnessFigures> measureLoudness(
    VirtualSound& sound, int64_t start, int64_t end, int32_t channelMask, Ofx::Progress* progress)
{
    const int channels = sound.channels();
    // Only a stereo sound with mask 1 or 2 takes the one-channel path, and mask 2 gives measured
    // 1, the right sample of each interleaved pair.
    const bool one = channels == 2 && (channelMask == 1 || channelMask == 2);
    const int measured = one ? channelMask - 1 : 0;
    LoudnessMeter meter(one ? 1 : channels, sound.rate());
    Train train(nullptr, makeTransform<TransformReader>(sound, start, end));
    if (progress) {
        progress->setup("Loudness", static_cast<double>(start) / sound.rate(), static_cast<double>(end) / sound.rate());
        progress->begin();
    }
    constexpr int32_t block = 8192;
    std::vector<float> frames(static_cast<size_t>(block) * channels);
    bool cancelled = false;
    for (;;) {
        int32_t got = train.read(frames.data(), block);
        if (got < 0) {
            if (progress)
                progress->end();
            throw Oerr::Exception(got);
        }
        if (got == 0)
            break;
        if (one)
            for (int32_t i = 0; i < got; ++i)
                frames[i] = frames[static_cast<size_t>(i) * 2 + measured];
        meter.add(frames.data(), got);
        if (progress && !progress->update(train.position())) {
            cancelled = true;
            break;
        }
    }
    if (progress)
        progress->end();
    if (cancelled)
        return std::nullopt;
    return meter.figures();
}

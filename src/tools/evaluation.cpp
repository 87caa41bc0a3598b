/*
 * Computes a compiled formula into the destination sound's selection and replaces the selection
 * with the result. The destination is wrapped as the wave being written, and each other listed
 * sound as a wave to read. The expression is prepared over them and evaluated in fixed pieces
 * while progress is reported. The written wave is finished, and the sound changed, only when no
 * step failed or was cancelled. result.code tells which step stopped the run, and fileError holds
 * any underlying file error.
 */
#include "tools/evaluation.h"

#include "base/errors.h"
#include "base/shown_progress.h"
#include "document/sound_document.h"
#include "ostrevan/progress.h"
#include "tools/audio_wave.h"

#include <memory>

namespace {

constexpr int64_t pieceFrames = 8192;

} // namespace

EvaluationResult evaluateIntoSelection(const EvaluationRequest& request)
{
    EvaluationResult result;
    SoundDocument* destination = request.destination;
    if (!destination) {
        result.code = ExpressionError::CannotPrepare;
        return result;
    }
    // An empty selection has no frames to compute: nothing to do, and
    // nothing to report.
    if (destination->selectionEnd <= destination->selectionStart)
        return result;
    Expression expression;
    // A compile error also records where in the formula it was found. A formula that compiles to
    // nothing returns code 0 and leaves the sound unchanged.
    if ((result.code = expression.compile(request.formula)) != 0) {
        result.inFormula = true;
        result.errorPosition = expression.errorPosition();
        return result;
    }
    if (expression.empty())
        return result;
    int channels = AudioWave::expressionChannels(*destination);
    try {
        auto written = std::make_unique<AudioWave>(*destination, channels);
        written->makeDestination();
        std::vector<std::unique_ptr<AudioWave>> others;
        std::vector<ExpressionWave*> waves;
        for (SoundDocument* sound : request.sounds) {
            // When the destination appears among the sounds, the formula reads it through the same
            // wave that is being written rather than through a second reader.
            if (sound == destination) {
                waves.push_back(written.get());
                continue;
            }
            others.push_back(std::make_unique<AudioWave>(*sound, channels));
            waves.push_back(others.back().get());
        }
        expression.variables = request.variables;
        // The period is the duration of one frame in seconds, so 48000 Hz gives about 20.8 µs.
        expression.variables.period = 1.0 / destination->rate();
        int64_t frames = written->frames();
        if ((result.code = expression.prepare(written.get(), waves, channels, frames)) != 0)
            return result;

        Ofx::Progress* progress = request.progress;
        ShownProgress shown(progress, "Evaluation", 0.0, static_cast<double>(frames) / destination->rate());
        // Evaluation proceeds 8192 frames at a time, and progress is reported in seconds of sound
        // done. A false answer from update cancels the run.
        while (expression.framesDone() < frames) {
            if ((result.code = expression.evaluate(pieceFrames)) != 0)
                break;
            double done = static_cast<double>(expression.framesDone()) / destination->rate();
            if (progress && !progress->update(done)) {
                result.code = ExpressionError::Cancelled;
                break;
            }
        }
        // Every block is in the store before the sound changes, so a write
        // failure stops the run instead of going unseen.
        int failure = written->writeFailure() ? written->writeFailure() : result.code ? 0 : written->finish();
        if (failure) {
            result.fileError = failure;
            result.code = ExpressionError::Calculation;
        }
        if (result.code != 0)
            return result;
        RegionRef output = written->output();
        destination->replaceRange(output.get(), destination->selectionStart, destination->selectionEnd, "Evaluation");
    } catch (const Oerr::Exception& error) {
        result.fileError = error.code();
        result.code = ExpressionError::Calculation;
    } catch (const std::bad_alloc&) {
        result.code = ExpressionError::NoMemory;
    }
    return result;
}

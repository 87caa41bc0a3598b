/*
 * Runs a formula over the destination's selection as a pulled transform: start() compiles and
 * prepares, read() evaluates the next pieces into the result store and copies them out, and
 * reset() prepares again so the run restarts at frame 0. EvaluationTrain owns one of these
 * transforms and rewinds it after playback.
 */
#include "tools/evaluation_transform.h"

#include "document/sound_document.h"
#include "pipeline/owned_transform.h"
#include "tools/audio_wave.h"

#include <algorithm>

// A selection whose end lies before its start gives 0 frames, which start() then refuses with
// CannotPrepare.
EvaluationTransform::EvaluationTransform(const EvaluationRequest& request)
    : destination_(*request.destination)
    , formula_(request.formula)
    , variables_(request.variables)
    , channels_(AudioWave::expressionChannels(*request.destination))
    , frames_(std::max<int64_t>(0, request.destination->selectionEnd - request.destination->selectionStart))
{
    channelCount = channels_;
    sampleRate = destination_.rate();
    mask = -1;
    written_ = std::make_unique<AudioWave>(destination_, channels_);
    written_->makeDestination();
    // The open sounds keep their order, so waves_[K−1] is "waveK". The destination itself is
    // replaced by the result store, so naming it reads this run's results.
    for (SoundDocument* sound : request.sounds) {
        if (sound == &destination_) {
            waves_.push_back(written_.get());
            continue;
        }
        others_.push_back(std::make_unique<AudioWave>(*sound, channels_));
        waves_.push_back(others_.back().get());
    }
    // At 48000 Hz, T is about 20.8 µs, the step t takes per frame.
    variables_.period = 1.0 / destination_.rate();
}

EvaluationTransform::~EvaluationTransform() = default;

EvaluationResult EvaluationTransform::start()
{
    EvaluationResult result;
    if (frames_ <= 0) {
        result.code = error_ = ExpressionError::CannotPrepare;
        return result;
    }
    if ((result.code = expression_.compile(formula_)) != 0) {
        error_ = result.code;
        result.inFormula = true;
        result.errorPosition = expression_.errorPosition();
        return result;
    }
    result.code = prepare();
    started_ = result.code == 0 && expression_.prepared();
    return result;
}

int EvaluationTransform::prepare()
{
    // Expression::prepare refuses a program that is already prepared, so the stack is released
    // first; copying variables_ again restores the user's n and t.
    expression_.release();
    expression_.variables = variables_;
    error_ = expression_.prepare(written_.get(), waves_, channels_, frames_);
    return error_;
}

bool EvaluationTransform::link(Ofx::Transform*)
{
    source = nullptr;
    return started_;
}

void EvaluationTransform::reset()
{
    if (started_)
        prepare();
}

// A piece stops at a block boundary or at the selection's end: 100 frames short of a boundary with
// 512 asked, the first piece is 100. A null buffer only advances the run.
int32_t EvaluationTransform::read(float* buffer, int32_t count)
{
    if (error_ || !started_)
        return 0;
    int32_t done = 0;
    while (done < count) {
        const int64_t at = expression_.framesDone();
        // A piece never crosses a block of the results, so all of it is in
        // the block being written when it is copied out.
        const int64_t piece
            = std::min<int64_t>({ count - done, AudioWave::blockFrames - at % AudioWave::blockFrames, frames_ - at });
        if (piece <= 0)
            break;
        // Frames already made are still returned; the next call returns 0 because error_ is set.
        if ((error_ = expression_.evaluate(piece)) != 0)
            break;
        if (buffer)
            written_->copyWritten(at, static_cast<int32_t>(piece), buffer + static_cast<int64_t>(done) * channels_);
        done += static_cast<int32_t>(piece);
    }
    return done;
}

double EvaluationTransform::position()
{
    return startTime() + static_cast<double>(expression_.framesDone()) / sampleRate;
}

double EvaluationTransform::startTime()
{
    return static_cast<double>(destination_.selectionStart) / sampleRate;
}

double EvaluationTransform::endTime()
{
    return startTime() + static_cast<double>(frames_) / sampleRate;
}

EvaluationTrain::EvaluationTrain(std::unique_ptr<EvaluationTransform> evaluation)
    : Train(nullptr, OwnedTransform<>(evaluation.release()))
{
}

void EvaluationTrain::done()
{
    reset();
    stop_.store(false, std::memory_order_relaxed);
}

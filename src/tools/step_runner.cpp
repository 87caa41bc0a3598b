/*
 * Runs a step list on one document in order, stopping at the first step that fails or at a cancel,
 * and returns the step that stopped it. Edits are applied directly and report failure through
 * lastError. Formulas are evaluated into the selection, and crossfades take the clipboard. Effects
 * and chains are built into a TrainEffect and applied, unless the list's last step covers the
 * whole sound and the caller asked for that train back. The callbacks for step start and warnings
 * are optional.
 */
#include "tools/step_runner.h"

#include "base/errors.h"
#include "base/lent_progress.h"
#include "document/document_context.h"
#include "document/sound_document.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "pipeline/train.h"
#include "tools/crossfade_step.h"
#include "tools/evaluation.h"

namespace {

constexpr char nothingSelected[] = "Nothing is selected.  Selection has zero length.";

// message and detail start out equal; evaluate later enlarges detail with the error code and
// position.
StepRunner::Failure failure(size_t index, std::string message)
{
    StepRunner::Failure made;
    made.step = index;
    made.detail = message;
    made.message = std::move(message);
    return made;
}

StepRunner::Failure cancel(size_t index)
{
    // The index is the step where the cancel was seen. After the last step it is steps_.size(),
    // one past the end.
    StepRunner::Failure made = failure(index, Oerr::message(Oerr::Cancelled));
    made.code = Oerr::Cancelled;
    return made;
}

} // namespace

Ofx::Progress* StepRunner::trainProgress(SoundDocument& document, const std::string& title) const
{
    // A factory given by the caller comes first. Otherwise the document's own progress is lent,
    // and with neither there is no progress.
    if (newProgress)
        return newProgress();
    if (!document.progress)
        return nullptr;
    // The document's own lent progress, titled and spanning the selection
    // as the editor's effects show it.
    auto* lent = new LentProgress(*document.progress);
    double rate = document.rate();
    lent->setup(title.c_str(), document.selectionStart / rate, document.selectionEnd / rate);
    return lent;
}

std::optional<StepRunner::Failure> StepRunner::run(
    SoundDocument& document, std::unique_ptr<TrainEffect>* finalTrain) const
{
    for (size_t index = 0; index < steps_.size(); ++index) {
        // The cancel check runs before each step, so a step that has begun runs until it finishes
        // or makes its own check.
        if (isCancelled())
            return cancel(index);
        const BatchStep& step = steps_[index];
        switch (step.kind) {
        case BatchStep::Edit: {
            if (started)
                started(index);
            step.edit->apply(document, [&](const std::string& line) {
                if (warn)
                    warn(step, Warning::EditReport, line);
            });
            // An edit reports failure only through the document's last error, which is read right
            // after apply.
            if (int code = document.lastError()) {
                Failure failed = failure(index, Oerr::message(code));
                failed.code = code;
                return failed;
            }
            break;
        }
        case BatchStep::Expression:
            if (auto failed = evaluate(document, index))
                return failed;
            break;
        case BatchStep::Crossfade: {
            if (started)
                started(index);
            const BatchStep::Fade& fade = *step.fade;
            if (auto why
                = crossfadeFromClipboard(document, fade.seconds, fade.fadeOutCurve, fade.fadeInCurve, fade.atEnd))
                return failure(index, *why);
            break;
        }
        case BatchStep::Effect:
        case BatchStep::Chain:
            // Only the list's last step may hand back its train. Once it has, the run ends without
            // applying it.
            if (auto failed = runEffect(document, index, index + 1 == steps_.size() ? finalTrain : nullptr))
                return failed;
            if (finalTrain && *finalTrain)
                return std::nullopt;
            break;
        }
    }
    // A cancel that arrives during the final step still counts, and is reported at index
    // steps_.size().
    return isCancelled() ? std::optional(cancel(steps_.size())) : std::nullopt;
}

std::optional<StepRunner::Failure> StepRunner::runEffect(
    SoundDocument& document, size_t index, std::unique_ptr<TrainEffect>* finalTrain) const
{
    const BatchStep& step = steps_[index];
    if (document.selectionEnd == document.selectionStart && warn)
        warn(step, Warning::NothingSelected, nothingSelected);
    auto train = std::make_unique<TrainEffect>(document);
    SoundDocument& clipboard = document.context().clipboard();
    std::optional<std::string> why;
    if (step.kind == BatchStep::Chain) {
        // Chains come from the settings store, one worker at a time.
        std::unique_lock<std::mutex> lock;
        // The lock stays empty when no lock is shared, so the chain is then built unlocked.
        if (settingsLock)
            lock = std::unique_lock(*settingsLock);
        why = buildChain(step.caption, *train, clipboard);
    } else {
        // A scan reads the whole sound, cancelled with the run: only the
        // preset's reading waits for the other workers.
        why = createFromLocation(
            step.caption, *train, clipboard, step.preset, newProgress ? newProgress() : nullptr, settingsLock);
    }
    if (isCancelled())
        return cancel(index); // a cancelled scan is no failure of the file
    if (why)
        return failure(index, *why);
    if (!step.settings.empty()) {
        // Fields set by name go over the preset just read; only the
        // editor's own effects have named fields.
        EffectLocation where = splitEffectLocation(step.caption);
        const SettingsFields* record
            = where.module == builtinEffectModuleName ? builtinSettingsFields(where.displayName) : nullptr;
        if (!record)
            return failure(index, "no named settings");
        // Named fields are set on the train's last effect, the one just created from the location.
        if (auto bad = changeEffectSettings(dynamic_cast<Ofx::Effect&>(*train->last()), *record, step.settings)) {
            Failure failed = failure(index, *bad);
            failed.badSettings = true;
            return failed;
        }
    }
    // Titled as the editor titles an effect's progress: the effect's own
    // name, or the chain's undo name.
    train->setProgress(trainProgress(document,
        step.kind == BatchStep::Chain ? std::string(chainUndoName)
                                      : std::string(dynamic_cast<Ofx::Effect&>(*train->last()).Name())));
    train->reset();
    bool whole
        = document.selectionStart == 0 && document.selectionEnd == document.length() && document.channelSelection == -1;
    if (finalTrain && whole) {
        *finalTrain = std::move(train);
        return std::nullopt;
    }
    if (started)
        started(index);
    document.applyTrain(*train);
    if (isCancelled())
        return cancel(index);
    return std::nullopt;
}

std::optional<StepRunner::Failure> StepRunner::evaluate(SoundDocument& document, size_t index) const
{
    const BatchStep& step = steps_[index];
    const BatchStep::Formula& formula = *step.formula;
    if (started)
        started(index);
    EvaluationRequest request;
    request.formula = formula.text;
    request.destination = &document;
    request.sounds = { &document };
    request.progress = evaluationProgress;
    request.variables = formula.variables;
    if (!formula.timeGiven)
        request.variables.t = static_cast<double>(document.selectionStart) / document.rate();
    int32_t selectedBefore = document.channelSelection;
    // For a one-channel formula on a stereo document the channel selection is switched, then
    // restored right after evaluation whether or not it succeeded. On a mono document the formula
    // writes the only channel.
    if (formula.channels != BatchStep::Channels::Both && document.channels() == 2)
        document.channelSelection = static_cast<int32_t>(formula.channels);
    EvaluationResult result = evaluateIntoSelection(request);
    document.channelSelection = selectedBefore;
    if (isCancelled())
        return cancel(index);
    if (result.code == 0)
        return std::nullopt;
    Failure failed = failure(index, ExpressionError::message(result.code));
    failed.detail = "error " + std::to_string(result.code) + ": " + ExpressionError::message(result.code);
    if (result.inFormula)
        failed.detail += " (at character " + std::to_string(result.errorPosition + 1) + ")";
    if (result.fileError)
        failed.detail += std::string(" ") + Oerr::message(result.fileError);
    return failed;
}

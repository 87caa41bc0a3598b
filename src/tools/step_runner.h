#pragma once

#include "tools/step_list.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class SoundDocument;
class TrainEffect;
namespace Ofx {
class Progress;
}

// Runs a step list on an open document, without undo: the one executor of
// `process` (a batch of one file) and of every file of a batch run. Edit
// steps go through their EditCommand, effects and chains through a train
// over the selection, formulas through the evaluator and crossfades
// straight on the document.
class StepRunner {
public:
    struct Failure {
        size_t step = 0; // index in the list
        std::string message; // why, as a batch report line gives it after the caption
        std::string detail; // why, with the formula's error code and place: as process prints it
        int code = 0; // an edit step's document error, Oerr::Cancelled for a cancel
        bool badSettings = false; // a field set by name is out of its range
    };
    enum class Warning { EditReport, NothingSelected };

    // Called with each step's index as it starts (an effect's once its
    // train is built).
    std::function<void(size_t index)> started;
    // An edit step's report line, or an effect or chain about to run on an
    // empty selection.
    std::function<void(const BatchStep& step, Warning kind, const std::string& line)> warn;
    std::function<bool()> cancelled;
    // A new progress for each train (the train releases it); none gives the
    // document's own.
    std::function<Ofx::Progress*()> newProgress;
    Ofx::Progress* evaluationProgress = nullptr; // lent to the evaluator
    // Held while a preset or a chain is read from a settings store that
    // other workers share.
    std::mutex* settingsLock = nullptr;

    explicit StepRunner(const StepList& steps)
        : steps_(steps)
    {
    }

    // Runs the steps in order: nullopt when all ran. With finalTrain given,
    // a last effect or chain over the whole sound is built but not run:
    // the caller reads its train into the output instead of into the
    // document.
    std::optional<Failure> run(SoundDocument& document, std::unique_ptr<TrainEffect>* finalTrain = nullptr) const;

private:
    std::optional<Failure> runEffect(
        SoundDocument& document, size_t index, std::unique_ptr<TrainEffect>* finalTrain) const;
    std::optional<Failure> evaluate(SoundDocument& document, size_t index) const;
    bool isCancelled() const { return cancelled && cancelled(); }
    Ofx::Progress* trainProgress(SoundDocument& document, const std::string& title) const;

    const StepList& steps_;
};

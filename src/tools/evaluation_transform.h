#pragma once

#include "ostrevan/transform.h"
#include "pipeline/train.h"
#include "tools/evaluation.h"
#include "tools/expression.h"

#include <memory>
#include <vector>

class AudioWave;

// The evaluator as a transform: the head of a train that computes the
// formula block by block as the train is read, so a preview plays at once
// however long the selection. The results also go into a store of their
// own (never into the destination), from which "wave" reads them back.
// Resetting prepares the run again: n and t start over, rand is seeded
// anew, and "wave" still reads what the pass before wrote until this pass
// writes over it. One run at a time: the evaluation state is the run's.
class EvaluationTransform final : public Ofx::Transform {
public:
    // The request's destination and sounds must outlive the transform; its
    // progress is not used. Throws the store's error when no store of the
    // selection's length can be made.
    explicit EvaluationTransform(const EvaluationRequest& request);
    ~EvaluationTransform() override;

    // Compiles and prepares: code 0, or the error, with its place in the
    // formula for one that does not compile. Before the train is built.
    EvaluationResult start();
    // The first error the run met while read, 0 while none.
    int error() const { return error_; }

    bool link(Ofx::Transform* from) override;
    void reset() override;
    int32_t read(float* buffer, int32_t count) override;
    double position() override;
    double startTime() override;
    double endTime() override;

private:
    int prepare();

    SoundDocument& destination_;
    std::unique_ptr<AudioWave> written_;
    std::vector<std::unique_ptr<AudioWave>> others_;
    std::vector<ExpressionWave*> waves_;
    std::string formula_;
    ExpressionVariables variables_;
    Expression expression_;
    int channels_;
    int64_t frames_;
    int error_ = 0;
    bool started_ = false;
};

// A train of an evaluation alone that can be played again: a device that
// has finished with it rewinds it, which runs the formula afresh.
class EvaluationTrain final : public Train {
public:
    explicit EvaluationTrain(std::unique_ptr<EvaluationTransform> evaluation);
    void done() override;
};

#pragma once

#include "tools/expression.h"

#include <string>
#include <vector>

class SoundDocument;
namespace Ofx {
class Progress;
}

// One run of a formula over the selection of a sound: the result replaces
// the selection as one undo step "Evaluation"; a failed or cancelled run
// leaves the sound as it was, and an empty selection is left alone without
// an error.
struct EvaluationRequest {
    std::string formula;
    SoundDocument* destination = nullptr;
    // The open sounds, "wave1" the first; the destination may be one of them.
    std::vector<SoundDocument*> sounds;
    // n, t, f, x and y as the user set them; N and T are the run's own.
    ExpressionVariables variables;
    Ofx::Progress* progress = nullptr; // none runs without one
};

struct EvaluationResult {
    int code = 0; // ExpressionError, 0 when done
    bool inFormula = false; // the formula did not compile: errorPosition is where
    size_t errorPosition = 0;
    int fileError = 0; // the store's own code when results could not be written
};

EvaluationResult evaluateIntoSelection(const EvaluationRequest& request);

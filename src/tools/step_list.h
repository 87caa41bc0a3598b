#pragma once

#include "config/batch_settings.h"
#include "document/edit_command.h"
#include "effects/settings_fields.h"
#include "tools/expression.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// One step of a step list, as `process` and `batch` read it from their
// arguments, the batch dialog composes it and a stored list holds it: an
// effect with its preset and fields set by name, a stored chain, an edit
// step, a formula computed into the selection, or the clipboard crossfaded
// into the selection. Steps are shared read-only by the workers of a run.
struct BatchStep {
    enum Kind { Effect, Chain, Edit, Expression, Crossfade };
    Kind kind = Effect;
    std::string caption; // effect location, chain name, edit step name, "Evaluation" or "Crossfade"
    std::string preset; // an effect's; empty means "Default"
    std::shared_ptr<const EditCommand> edit;
    // Fields set over an editor's own effect's preset, by name.
    std::vector<FieldAssignment> settings;

    // The channel a formula writes alone; both when the sound is mono.
    enum class Channels : int32_t { Both = -1, Left = 1, Right = 2 };
    struct Formula {
        std::string text;
        ExpressionVariables variables;
        bool timeGiven = false; // else t starts at the selection
        Channels channels = Channels::Both;
    };
    std::optional<Formula> formula;

    // Curves: 0 none, 1 linear, 2 logarithmic.
    struct Fade {
        double seconds = 0;
        int fadeOutCurve = 1, fadeInCurve = 1;
        bool atEnd = false;
    };
    std::optional<Fade> fade;
};

using StepList = std::vector<BatchStep>;

constexpr char evaluationCaption[] = "Evaluation";
constexpr char crossfadeCaption[] = "Crossfade";

// The stored form of a step, and back. A formula and a crossfade are stored
// as edit records of kinds past the edit steps' own (see stepRecord), an
// effect's fields as "NAME=VALUE" texts; none comes back for a record or a
// field that does not read.
std::optional<BatchStep> batchStepFrom(const StoredBatchStep& stored);
StoredBatchStep storedStepOf(const BatchStep& step);

// What the step list shows beside a step's caption: the preset of an
// effect, "[start] - [end]" for a selection, the gain in dB for a mix, the
// duration for silence and a crossfade, the formula of an evaluation.
std::string stepDescription(const BatchStep& step);
std::string editStepDescription(const std::vector<uint8_t>& record);

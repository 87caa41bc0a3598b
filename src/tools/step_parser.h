#pragma once

#include "tools/step_list.h"

#include <optional>
#include <string>
#include <string_view>

// A position as typed: seconds ("1.5"), a percentage ("10%") or frames
// ("4410s"); a negative one counts back from the end.
struct StepPosition {
    enum Unit { Seconds, Percent, Frames } unit = Seconds;
    double value = 0;
    bool fromEnd = false;

    // As a selection step takes it; the same in files of every rate.
    PositionSpec selectionPosition() const;
};
std::optional<StepPosition> parseStepPosition(std::string text);

// A number as typed on a command line, whatever the locale ("0.5", "+2").
bool parseStepNumber(std::string_view text, double& value);

// Reads the step flags of a command line into a step list, each flag with
// the values it takes and the flags that qualify the step before it
// (--preset and --set after --effect, --let and --only after --expression,
// --curves and --at-end after --crossfade). The flags:
//   --select START END, --copy --cut --paste --overwrite --replace --delete
//   --trim --mute, --mix DB, --insert-silence SECONDS, --effect LOCATION,
//   --chain NAME, --expression FORMULA, --crossfade SECONDS.
class StepParser {
public:
    enum class Outcome { NotAStep, Taken, Failed };

    // Reads the flag at arguments[at] with its values, leaving `at` on the
    // last one read. Failed comes with the message in failure().
    Outcome take(int count, char** arguments, int& at);
    const std::string& failure() const { return failure_; }

    StepList& steps() { return steps_; }

private:
    Outcome fail(std::string message);

    StepList steps_;
    std::string failure_;
};

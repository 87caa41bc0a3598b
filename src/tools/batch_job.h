#pragma once

#include "effects/settings_fields.h"
#include "tools/expression.h"

#include "audiofile/audio_module.h"
#include "base/referencer.h"
#include "config/batch_settings.h"
#include "document/edit_command.h"
#include "effects/effect_manager.h"
#include "ostrevan/audio_file.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class DocumentContext;
class InfoTable;
class SoundDocument;

// One step of a batch run: an effect with its preset, a stored chain, or an
// edit step. Steps are shared read-only by the workers of a run.
struct BatchStep {
    StoredBatchStep::Kind kind = StoredBatchStep::Effect;
    std::string caption; // effect location, chain name or edit step name
    std::string preset; // an effect's; empty means "Default"
    std::shared_ptr<const EditCommand> edit;
    // Fields set over an editor's own effect's preset, by name; the command
    // line's, never stored.
    std::vector<FieldAssignment> settings;
    // A formula computed into the selection instead (the command line's
    // --expression, never stored); t starts at the selection unless given.
    struct Expression {
        std::string formula;
        ExpressionVariables variables;
        bool timeGiven = false;
    };
    std::optional<Expression> expression;
    // The clipboard crossfaded into the selection (the command line's
    // --crossfade, never stored).
    struct Crossfade {
        double seconds = 0;
        int fadeOutCurve = 1, fadeInCurve = 1;
        bool atEnd = false;
    };
    std::optional<Crossfade> crossfade;
};

// The step a stored one describes; none for an edit record that is not one.
std::optional<BatchStep> batchStepFrom(const StoredBatchStep& stored);
StoredBatchStep storedStepOf(const BatchStep& step);
// What the step list shows beside an edit step: "[start] - [end]" for a
// selection, the gain in dB for a mix, the duration for silence.
std::string editStepDescription(const std::vector<uint8_t>& record);

enum class BatchSeverity { Summary = -1, Information = 0, Error = 1, Warning = 2 };

struct BatchRequest {
    BatchSettings settings;
    std::vector<BatchStep> steps;
    std::vector<std::string> entries; // paths, or paths with a wildcard pattern
    // With convertAll: the output format for a document (null when the type
    // cannot take it) and the extension outputs get.
    std::function<Referencer<Oap::Format>(SoundDocument& document)> outputFormat;
    std::string extension;
    const InfoTable* info = nullptr; // written into every output with replaceInfo
    int jobs = 1; // files processed at once
};

struct BatchSummary {
    int files = 0;
    int successes = 0;
    int errors = 0;
    int warnings = 0;
};

// Applies a list of steps to many files, each opened as a document of its
// own and written out under its output name only once complete. Per-file
// failures become error lines and the run goes on; a cancel stops every
// worker after its current block, dropping the partial outputs. With more
// than one job each worker has its own documents' context, so the
// clipboard the edit steps use stays the worker's.
class BatchJob {
public:
    // Report lines: the severity, the file they concern (empty for none)
    // and the text with line breaks and tabs made spaces. Called by one
    // worker at a time.
    using Report = std::function<void(BatchSeverity severity, const std::string& file, const std::string& line)>;
    // Called as each file starts: its position from 1 and the file count.
    using Started = std::function<void(int number, int count, const std::string& file)>;

    // Called as each step starts: "caption - i/n", "caption/Saving - i/n"
    // for a step written straight to the output, "Saving" for the save.
    using Step = std::function<void(const std::string& text)>;

    // Each file gets a documents' context of its own over the settings
    // store and the modules of shared, which must outlive the job.
    BatchJob(const DocumentContext& shared, BatchRequest request);

    void setReport(Report report) { report_ = std::move(report); }
    void setStarted(Started started) { started_ = std::move(started); }
    void setStep(Step step) { step_ = std::move(step); }
    // Safe from any thread and from a signal handler.
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

    // Every file matching the entries, in entry order, without duplicates.
    static std::vector<std::string> expand(const std::vector<std::string>& entries);
    // The output name of a source under the settings.
    std::string outputName(const std::string& source) const;

    // Runs the whole batch and reports the summary lines.
    BatchSummary run();

private:
    struct Worker;
    void processFile(size_t index, Worker& worker);
    bool claimOutput(const std::string& output, const std::string& source);
    void report(BatchSeverity severity, const std::string& file, const std::string& line);
    void showStep(const std::string& text);

    const DocumentContext& shared_;
    BatchRequest request_;
    Report report_;
    Started started_;
    Step step_;
    std::atomic<bool> cancelled_ { false };
    std::vector<std::string> files_;
    std::atomic<size_t> next_ { 0 };
    std::mutex reportLock_;
    std::mutex claimLock_;
    std::set<std::string> claimed_;
    BatchSummary summary_;
};

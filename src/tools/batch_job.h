#pragma once

#include "audiofile/audio_module.h"
#include "base/referencer.h"
#include "config/batch_settings.h"
#include "document/edit_command.h"
#include "effects/effect_manager.h"
#include "ostrevan/audio_file.h"
#include "storage/store_factory.h"
#include "tools/batch_report_file.h"
#include "tools/batch_shard.h"
#include "tools/step_list.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class DocumentContext;
class InfoTable;
class SoundDocument;

enum class BatchSeverity { Summary = -1, Information = 0, Error = 1, Warning = 2 };

struct BatchRequest {
    BatchSettings settings;
    StepList steps;
    std::vector<std::string> entries; // paths, or paths with a wildcard pattern
    // With convertAll: the output format for a document (null when the type
    // cannot take it) and the extension outputs get.
    std::function<Referencer<Oap::Format>(SoundDocument& document)> outputFormat;
    std::string extension;
    const InfoTable* info = nullptr; // written into every output with replaceInfo
    // Where each file's new samples are kept (a StorageKind): the editor's
    // storage option, as for the documents it opens itself.
    int storageKind = TempFileKind;
    int jobs = 1; // files processed at once
    // Only the files of this share of the expanded list (--shard).
    std::optional<BatchShard> shard;
    // A file whose output exists is skipped: outputs take their name only
    // once complete, so an existing one is finished (--skip-done).
    bool skipDone = false;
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
    // Called as each file ends, with how it ended and how long it took.
    using Finished = std::function<void(const BatchFileOutcome& outcome)>;
    void setFinished(Finished finished) { finished_ = std::move(finished); }
    // Safe from any thread and from a signal handler.
    void cancel() { cancelled_.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

    // Every file matching the entries, in entry order, without duplicates.
    static std::vector<std::string> expand(const std::vector<std::string>& entries);
    // Those of files in the share, in their order.
    static std::vector<std::string> shareOf(const std::vector<std::string>& files, BatchShard shard);
    // The output name of a source under the settings.
    std::string outputName(const std::string& source) const;

    // Runs the whole batch and reports the summary lines.
    BatchSummary run();

private:
    struct Worker;
    void runFile(size_t index, Worker& worker);
    void processFile(size_t index, Worker& worker);
    void succeeded(Worker& worker, BatchFileStatus how);
    bool claimOutput(const std::string& output, const std::string& source);
    void report(BatchSeverity severity, const std::string& file, const std::string& line);
    void showStep(const std::string& text);

    const DocumentContext& shared_;
    BatchRequest request_;
    Report report_;
    Started started_;
    Step step_;
    Finished finished_;
    std::atomic<bool> cancelled_ { false };
    std::vector<std::string> files_;
    std::atomic<size_t> next_ { 0 };
    std::mutex reportLock_;
    std::mutex claimLock_;
    std::set<std::string> claimed_;
    // The first error line of each file being processed, for its outcome.
    std::map<std::string, std::string> firstErrors_;
    BatchSummary summary_;
};

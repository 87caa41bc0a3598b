/*
 * Runs a batch of files. The entries are expanded to regular files and optionally cut to one
 * shard; then threads take file indexes from the shared next_ counter and each runs runFile, and
 * through it processFile, for one file at a time. processFile claims the output name, checks any
 * existing output, opens the source as a document in its own context, settles the output format,
 * rate and info, runs the steps with StepRunner, and saves through a PendingFile that takes the
 * output name only when complete. Every report line passes through report, which counts errors and
 * warnings into summary_ under reportLock_ and records each file's first error for runFile's
 * outcome. cancelled_ is checked between files, by progress objects, and by the save's read
 * callback.
 */
#include "tools/batch_job.h"

#include "audiofile/audio_module.h"
#include "audiofile/cue_list.h"
#include "audiofile/host_save.h"
#include "base/errors.h"
#include "base/file.h"
#include "base/file_paths.h"
#include "base/pending_file.h"
#include "document/document_context.h"
#include "document/sound_document.h"
#include "effects/effect_manager.h"
#include "pipeline/rate_conversion.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"
#include "storage/storage_context.h"
#include "storage/store_factory.h"
#include "storage/temporary_files.h"
#include "tools/step_runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <glob.h>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char systemFailure[] = "A system exception has occurred.  Processing has been terminated.";
constexpr char cannotOverwrite[] = "This file is being used by Ostrevan or another program and cannot be overwritten.";
constexpr char alreadyExists[] = "Этот файт уже существует и не может быть заменен.";
constexpr char sameOutput[] = "Another file of this run has the same output name; it is not overwritten.";
constexpr char rateRefused[] = "The sampling rate for the output file could not be set.";
constexpr char done[] = "Готово.";
constexpr char outputComplete[] = "Its output exists: skipped.";
constexpr char tooLarge[]
    = "The file is too large for this file format (4GB limit).  Use Extended Audio, Ogg, or WMA format instead.";

// Passes the run's cancel to a train's progress checks, block by block.
class CancelProgress final : public Ofx::Progress {
public:
    explicit CancelProgress(const std::atomic<bool>& cancelled)
        : cancelled_(cancelled)
    {
    }
    void setup(const char*, double, double) override { }
    void begin() override { }
    // Once cancel() has been called this answers false, which is how a train or an open learns to
    // stop; the other callbacks have nothing to show in a batch.
    bool update(double) override { return !cancelled_.load(std::memory_order_relaxed); }
    void end() override { }

private:
    // This refers to the job's flag, so a progress object must not outlive the job.
    const std::atomic<bool>& cancelled_;
};

// What saving would ask a user becomes a warning line of the file; the
// default answer stands.
class ReportAsker final : public Oap::Asker {
public:
    explicit ReportAsker(std::function<void(const std::string&)> warn)
        : warn_(std::move(warn))
    {
    }
    // A null message adds no line. Returning the default answer lets saving go on as if the user
    // had accepted the default.
    int Ask(const char* message, int, int defaultAnswer) override
    {
        if (message)
            warn_(message);
        return defaultAnswer;
    }
    void Release() override { }

private:
    std::function<void(const std::string&)> warn_;
};

std::string baseName(const std::string& path)
{
    // A path without a slash is its own base name, and "dir/" gives an empty one.
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string flattened(std::string line)
{
    // Keeps each report to a single line, whatever a message contains.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return line;
}

bool hasWildcard(const std::string& path)
{
    return path.find_first_of("*?[") != std::string::npos;
}

bool isRegularFile(const std::string& path)
{
    struct stat status;
    // stat follows links, so a link to a regular file counts. Folders and missing paths do not.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

struct BatchJob::Worker {
    // All workers of one run share this lock, which is handed to StepRunner.
    std::mutex* settingsLock = nullptr;
    // How the current file ended, once it was written or skipped.
    std::optional<BatchFileStatus> ended;
};

BatchJob::BatchJob(const DocumentContext& shared, BatchRequest request)
    : shared_(shared)
    , request_(std::move(request))
{
}

std::vector<std::string> BatchJob::expand(const std::vector<std::string>& entries)
{
    std::vector<std::string> files;
    std::set<std::string> seen;
    // Duplicates are caught by exact string, so "a.wav" and "./a.wav" are both kept.
    auto add = [&](const std::string& path) {
        if (isRegularFile(path) && seen.insert(path).second)
            files.push_back(path);
    };
    for (const std::string& entry : entries) {
        if (!hasWildcard(baseName(entry))) {
            add(entry);
            continue;
        }
        glob_t found {};
        // Matches are added in glob's sorted order. A failed glob, or one with no match, adds
        // nothing, and globfree runs either way.
        if (::glob(entry.c_str(), 0, nullptr, &found) == 0)
            for (size_t i = 0; i < found.gl_pathc; ++i)
                add(found.gl_pathv[i]);
        ::globfree(&found);
    }
    return files;
}

std::vector<std::string> BatchJob::shareOf(const std::vector<std::string>& files, BatchShard shard)
{
    std::vector<std::string> share;
    std::copy_if(files.begin(), files.end(), std::back_inserter(share),
        [shard](const std::string& file) { return inBatchShard(file, shard); });
    return share;
}

std::string BatchJob::outputName(const std::string& source) const
{
    const BatchSettings& settings = request_.settings;
    std::string output = source;
    // Example: folder "out" and source "/in/a.wav" give "out/a.wav".
    if (settings.commonFolder) {
        std::string folder = settings.folder;
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        output = folder + baseName(source);
    }
    if (settings.convertAll && !request_.extension.empty()) {
        auto slash = output.rfind('/');
        auto dot = output.rfind('.');
        // A dot counts only after the last slash: "/in/a.wav" becomes "/in/a.mp3", while
        // "/my.dir/song" becomes "/my.dir/song.mp3".
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            output.erase(dot);
        output += "." + request_.extension;
    }
    return output;
}

void BatchJob::report(BatchSeverity severity, const std::string& file, const std::string& line)
{
    std::lock_guard lock(reportLock_);
    if (severity == BatchSeverity::Error) {
        ++summary_.errors;
        // A first error is kept only when a finished callback will use it, and try_emplace keeps
        // the earliest line. Callbacks run under reportLock_, so they must not call back into
        // report.
        if (finished_ && !file.empty())
            firstErrors_.try_emplace(file, flattened(line));
    } else if (severity == BatchSeverity::Warning)
        ++summary_.warnings;
    if (report_)
        report_(severity, file, flattened(line));
}

void BatchJob::showStep(const std::string& text)
{
    std::lock_guard lock(reportLock_);
    if (step_)
        step_(text);
}

bool BatchJob::claimOutput(const std::string& output, const std::string& source)
{
    // Two sources with one output name would silently replace each other's
    // result: the later one fails instead.
    std::string key = absolutePath(output);
    std::lock_guard lock(claimLock_);
    // claimed_ is cleared only by run, so a claim holds for the whole run even when its file
    // fails.
    if (claimed_.insert(key).second)
        return true;
    report(BatchSeverity::Error, source, "\"" + baseName(output) + "\": " + sameOutput);
    return false;
}

BatchSummary BatchJob::run()
{
    files_ = expand(request_.entries);
    if (request_.shard)
        files_ = shareOf(files_, *request_.shard);
    summary_ = {};
    summary_.files = static_cast<int>(files_.size());
    next_ = 0;
    // Resets the counters and the claims so a job can run again.
    claimed_.clear();

    std::mutex settingsLock;
    auto work = [&] {
        Worker worker;
        worker.settingsLock = &settingsLock;
        for (;;) {
            // A cancel is seen only between files; a file in progress stops through its own
            // progress checks.
            if (cancelled())
                return;
            // fetch_add gives each index to exactly one worker.
            size_t index = next_.fetch_add(1);
            if (index >= files_.size())
                return;
            runFile(index, worker);
        }
    };
    // The calling thread is one of the workers: jobs = 4 starts 3 threads plus this one.
    int jobs = std::clamp(request_.jobs, 1, 64);
    std::vector<std::thread> threads;
    for (int i = 1; i < jobs; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();

    // Written after every worker has joined, so the counts are final. Summary lines change no
    // counter.
    report(BatchSeverity::Summary, {},
        "Выполнено: " + std::to_string(summary_.successes) + " из " + std::to_string(summary_.files) + ".");
    report(BatchSeverity::Summary, {},
        "Ошибок: " + std::to_string(summary_.errors) + ",  Предупреждений: " + std::to_string(summary_.warnings));
    return summary_;
}

void BatchJob::runFile(size_t index, Worker& worker)
{
    // A Worker is reused across files, so the last file's ending must be cleared first.
    worker.ended.reset();
    const auto start = std::chrono::steady_clock::now();
    processFile(index, worker);
    if (!finished_)
        return;
    BatchFileOutcome outcome;
    outcome.input = files_[index];
    outcome.output = outputName(outcome.input);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard lock(reportLock_);
    auto error = firstErrors_.find(outcome.input);
    // Precedence: a recorded ending, then the file's first error, then Cancelled or Failed with no
    // message.
    if (worker.ended) {
        outcome.status = *worker.ended;
        outcome.message = *worker.ended == BatchFileStatus::Skipped ? outputComplete : done;
    } else if (error != firstErrors_.end()) {
        outcome.status = BatchFileStatus::Failed;
        outcome.message = error->second;
    } else {
        outcome.status = cancelled() ? BatchFileStatus::Cancelled : BatchFileStatus::Failed;
    }
    // Erasing the entry keeps firstErrors_ limited to files still in progress.
    if (error != firstErrors_.end())
        firstErrors_.erase(error);
    finished_(outcome);
}

void BatchJob::succeeded(Worker& worker, BatchFileStatus how)
{
    worker.ended = how;
    // Workers count concurrently, so successes is raised under the lock.
    std::lock_guard lock(reportLock_);
    ++summary_.successes;
}

void BatchJob::processFile(size_t index, Worker& worker)
{
    const std::string& source = files_[index];
    const BatchSettings& settings = request_.settings;
    if (started_) {
        std::lock_guard lock(reportLock_);
        started_(static_cast<int>(index) + 1, static_cast<int>(files_.size()), source);
    }
    auto error = [&](const std::string& line) { report(BatchSeverity::Error, source, line); };

    std::string output = outputName(source);
    // The claim comes before any check of the existing output, so a name reused in this run fails
    // even if a file already exists under it.
    if (!claimOutput(output, source))
        return;
    struct stat existing;
    bool exists = ::stat(output.c_str(), &existing) == 0;
    // The skip test comes before the overwrite test, so a finished output is skipped even without
    // overwrite. A folder under the output name does not count as finished.
    if (exists && request_.skipDone && S_ISREG(existing.st_mode)) {
        // Done by an earlier run: it counts as done in this one's summary.
        succeeded(worker, BatchFileStatus::Skipped);
        return report(BatchSeverity::Information, source, "\"" + baseName(output) + "\": " + outputComplete);
    }
    if (exists && !settings.overwrite)
        return error("\"" + baseName(output) + "\": " + alreadyExists);
    // Overwriting needs a regular file that is writable.
    if (exists && (::access(output.c_str(), W_OK) != 0 || !S_ISREG(existing.st_mode)))
        return error("\"" + baseName(output) + "\": " + cannotOverwrite);

    // Each file has its documents' context: the clipboard its edit steps
    // fill is its own, whichever worker runs it.
    DocumentContext context = DocumentContext::sharing(shared_);
    std::unique_ptr<SoundDocument> document;
    CancelProgress progress(cancelled_);
    try {
        SoundDocument::OpenOptions open;
        open.quiet = true;
        // Opening can be cancelled through progress. A Cancelled code writes no line, and runFile
        // then marks the file Cancelled.
        document = std::make_unique<SoundDocument>(context, source, request_.storageKind, &progress, open);
    } catch (const Oerr::Exception& failure) {
        if (failure.code() != Oerr::Cancelled)
            error(Oerr::message(failure.code()));
        return;
    }
    SoundDocument& sound = *document;
    // The steps start from the whole sound with every channel selected (-1).
    sound.selectionStart = 0;
    sound.selectionEnd = sound.length();
    sound.channelSelection = -1;

    Referencer<Oap::Format> format;
    // With convertAll the callback picks the format and may return null. Otherwise the source's
    // own format is cloned, with its module name copied over. Either kind of miss ends in
    // FormatNotSupported.
    if (settings.convertAll) {
        if (request_.outputFormat)
            format = request_.outputFormat(sound);
    } else if (sound.format) {
        format = Referencer<Oap::Format>(sound.format->Clone());
        if (format)
            format->moduleName = sound.format->moduleName;
    }
    if (!format)
        return error(Oerr::message(Oerr::FormatNotSupported));
    // With convertAll, a rate box or a fixed-rate format sets the target (the box's rate, else the
    // sound's), and a refused change fails the file. Otherwise an any-rate format takes the
    // sound's rate, and a fixed-rate one keeps its own.
    if (settings.convertAll && (settings.rateBox || !(format->Flags() & Oap::AnyRate))) {
        int rate = settings.rateBox ? settings.rate : sound.rate();
        if (format->Rate() != rate && format->SetRate(rate) != 0)
            return error(rateRefused);
    } else if (format->Flags() & Oap::AnyRate) {
        format->SetRate(sound.rate());
    }
    // A sound too large for its type fails before any step has run.
    double seconds = static_cast<double>(sound.length()) / sound.rate();
    // Bits per second × seconds × 1/8 is the size in bytes: 1411200 × 3600 × 0.125 = 635,040,000,
    // which is compared with fourGigabyteLimit.
    if (!(format->Flags() & Oap::Beyond4GB)
        && static_cast<double>(format->BitRate()) * seconds * 0.125 > fourGigabyteLimit)
        return error(tooLarge);
    InfoTable info;
    if (settings.replaceInfo && request_.info) {
        info.copyFrom(const_cast<InfoTable&>(*request_.info));
        const char* numbered = info.Get(InfoItem::TrackNumber);
        // A track number of "##" becomes the file's position from 1 in this run's list,
        // zero-padded: index 4 gives "05". With a shard this is the position within the share.
        if (numbered && std::strcmp(numbered, "##") == 0) {
            char number[16];
            std::snprintf(number, sizeof number, "%02d", static_cast<int>(index) + 1);
            info.Set(InfoItem::TrackNumber, number);
        }
    } else {
        info.copyFrom(sound.info);
    }

    // Writes what the train delivers into the output: converted to the
    // format's rate and channels as saving does, under a name of its own
    // until complete.
    auto write = [&](Train& train) -> bool {
        if (!appendFormatConversion(train, *format, sound.selectionEnd - sound.selectionStart)) {
            error(Oerr::message(Oerr::FormatNotSupported));
            return false;
        }
        // The result goes to a pending name and receives the output name only through publish.
        PendingFile written(folderOf(absolutePath(output)), sound.storage().workspaceFolder());
        File handed = written.writerFor(output);
        if (!handed.isOpen()) {
            error(Oerr::message(Oerr::CannotCreate));
            return false;
        }
        sound.cues.sort();
        // Saving's questions are warnings when it goes on, the reason when
        // it stops.
        std::vector<std::string> told;
        // Lines that saving reports are collected and sorted by severity only after its outcome is
        // known.
        ReportAsker asker([&](const std::string& line) { told.push_back(line); });
        SaveRequest save;
        save.asker = &asker;
        save.path = written.path();
        // The descriptor is released from handed and passed on to the save.
        save.descriptor = handed.release();
        save.format = format.get();
        save.cues = &sound.cues;
        save.info = &info;
        save.rate = format->Rate();
        // The length is counted in frames at the output rate.
        save.length = convertedLength(sound.selectionEnd - sound.selectionStart, sound.rate(), format->Rate());
        save.read = [&](float* buffer, int frames) {
            // A negative Cancelled code from the read stops the save as soon as the job is
            // cancelled.
            if (cancelled())
                return -static_cast<int>(Oerr::Cancelled);
            return static_cast<int>(train.read(buffer, frames));
        };
        int code;
        try {
            code = saveAudioFile(context.audioModules(), save).code;
        } catch (const std::exception&) {
            error(systemFailure);
            // An unexpected exception has already been reported, so the Cancelled code only keeps
            // a second line from being added below.
            code = Oerr::Cancelled;
        }
        for (const std::string& line : told)
            report(code == 0 ? BatchSeverity::Warning : BatchSeverity::Error, source, line);
        // On failure the pending file is dropped; the generic line appears only when no collected
        // line already gives the reason.
        if (code != 0) {
            written.discard();
            if (code != Oerr::Cancelled && told.empty())
                error(Oerr::message(code));
            return false;
        }
        std::string keptAt;
        // When publishing fails, keptAt names where the finished content was left, for the error
        // line.
        if (!written.publish(output, &keptAt)) {
            error("Cannot replace the original file.  It may be read-only or is currently\nopened in Ostrevan or "
                  "another program.  The contents have\nbeen saved in "
                + keptAt);
            return false;
        }
        report(BatchSeverity::Information, source, done);
        return true;
    };

    try {
        const StepList& steps = request_.steps;
        // Steps are numbered from 1, so index 0 of 3 shows " - 1/3".
        auto counted = [&](size_t index) {
            return " - " + std::to_string(index + 1) + "/" + std::to_string(steps.size());
        };
        CancelProgress evaluationProgress(cancelled_);
        StepRunner runner(steps);
        runner.started = [&](size_t index) { showStep(steps[index].caption + counted(index)); };
        runner.warn = [&](const BatchStep& step, StepRunner::Warning, const std::string& line) {
            report(BatchSeverity::Warning, source, step.caption + ": " + line);
        };
        runner.cancelled = [this] { return cancelled(); };
        runner.newProgress = [this] { return new CancelProgress(cancelled_); };
        runner.evaluationProgress = &evaluationProgress;
        runner.settingsLock = worker.settingsLock;
        std::unique_ptr<TrainEffect> finalTrain;
        // A cancelled step leaves no line; other failures name the step.
        if (auto failure = runner.run(sound, &finalTrain)) {
            if (failure->code != Oerr::Cancelled)
                error(steps[failure->step].caption + ": " + failure->message);
            return;
        }
        // The last step comes back as a train rather than applied, so its output goes to the file
        // without a second pass over the sound.
        if (finalTrain) {
            // The last effect over the whole sound is written straight to
            // the output.
            showStep(steps.back().caption + "/Saving" + counted(steps.size() - 1));
            if (write(*finalTrain))
                succeeded(worker, BatchFileStatus::Done);
            return;
        }
        if (cancelled())
            return;
        showStep("Saving");
        // The steps may leave a different length and selection, so the whole current sound is
        // selected again before saving.
        sound.selectionStart = 0;
        sound.selectionEnd = sound.length();
        Train train(new CancelProgress(cancelled_), makeTransform<TransformReader>(sound, 0, sound.length(), -1));
        if (write(train))
            succeeded(worker, BatchFileStatus::Done);
    } catch (const Oerr::Exception& failure) {
        if (failure.code() != Oerr::Cancelled)
            error(Oerr::message(failure.code()));
    } catch (const std::exception&) {
        error(systemFailure);
    }
}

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
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "tools/crossfade_step.h"
#include "tools/evaluation.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"
#include "storage/store_factory.h"
#include "storage/temporary_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <glob.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The step's named fields over the preset just loaded: only the editor's
// own effects have named fields.
std::optional<std::string> changeSettings(const BatchStep& step, Ofx::Effect& effect)
{
    EffectLocation where = splitEffectLocation(step.caption);
    const SettingsFields* record
        = where.module == builtinEffectModuleName ? builtinSettingsFields(where.displayName) : nullptr;
    if (!record)
        return std::string("no named settings");
    return changeEffectSettings(effect, *record, step.settings);
}


constexpr char nothingSelected[] = "Nothing is selected.  Selection has zero length.";
constexpr char systemFailure[] = "A system exception has occurred.  Processing has been terminated.";
constexpr char cannotOverwrite[] = "This file is being used by Ostrevan or another program and cannot be overwritten.";
constexpr char alreadyExists[] = "Этот файт уже существует и не может быть заменен.";
constexpr char sameOutput[] = "Another file of this run has the same output name; it is not overwritten.";
constexpr char rateRefused[] = "The sampling rate for the output file could not be set.";
constexpr char done[] = "Готово.";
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
    bool update(double) override { return !cancelled_.load(std::memory_order_relaxed); }
    void end() override { }

private:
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
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string flattened(std::string line)
{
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
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string fixed(double value, int decimals)
{
    char text[64];
    auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, written.ptr);
}

std::string positionText(const uint8_t* bytes)
{
    double value;
    int32_t origin;
    std::memcpy(&value, bytes + 1, sizeof value);
    std::memcpy(&origin, bytes + 9, sizeof origin);
    if (bytes[0])
        return fixed(value, 1) + "%";
    return std::string(origin == 1 ? "|+" : origin == 2 ? "T-" : "") + fixed(value, 3);
}

} // namespace

std::optional<BatchStep> batchStepFrom(const StoredBatchStep& stored)
{
    BatchStep step;
    step.kind = stored.kind;
    step.caption = stored.caption;
    step.preset = stored.preset;
    if (stored.kind == StoredBatchStep::Edit) {
        std::unique_ptr<EditCommand> edit = EditCommand::fromRecord(stored.record);
        if (!edit)
            return std::nullopt;
        step.caption = edit->name();
        step.edit = std::move(edit);
    }
    return step;
}

StoredBatchStep storedStepOf(const BatchStep& step)
{
    StoredBatchStep stored;
    stored.kind = step.kind;
    stored.caption = step.caption;
    stored.preset = step.preset;
    if (step.edit)
        stored.record = step.edit->record();
    return stored;
}

std::string editStepDescription(const std::vector<uint8_t>& record)
{
    std::unique_ptr<EditCommand> edit = EditCommand::fromRecord(record);
    if (!edit)
        return {};
    if (edit->kind() == EditCommand::setSelection)
        return "[" + positionText(record.data() + 8) + "] - [" + positionText(record.data() + 21) + "]";
    if (edit->kind() == EditCommand::Mix)
        return static_cast<const Mix&>(*edit).description();
    if (edit->kind() == EditCommand::InsertSilence) {
        double seconds;
        std::memcpy(&seconds, record.data() + 8, sizeof seconds);
        return fixed(seconds, 3);
    }
    return {};
}

struct BatchJob::Worker {
    std::mutex* settingsLock = nullptr;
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
        if (::glob(entry.c_str(), 0, nullptr, &found) == 0)
            for (size_t i = 0; i < found.gl_pathc; ++i)
                add(found.gl_pathv[i]);
        ::globfree(&found);
    }
    return files;
}

std::string BatchJob::outputName(const std::string& source) const
{
    const BatchSettings& settings = request_.settings;
    std::string output = source;
    if (settings.commonFolder) {
        std::string folder = settings.folder;
        if (folder.empty() || folder.back() != '/')
            folder += '/';
        output = folder + baseName(source);
    }
    if (settings.convertAll && !request_.extension.empty()) {
        auto slash = output.rfind('/');
        auto dot = output.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            output.erase(dot);
        output += "." + request_.extension;
    }
    return output;
}

void BatchJob::report(BatchSeverity severity, const std::string& file, const std::string& line)
{
    std::lock_guard lock(reportLock_);
    if (severity == BatchSeverity::Error)
        ++summary_.errors;
    else if (severity == BatchSeverity::Warning)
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
    if (claimed_.insert(key).second)
        return true;
    report(BatchSeverity::Error, source, "\"" + baseName(output) + "\": " + sameOutput);
    return false;
}

BatchSummary BatchJob::run()
{
    files_ = expand(request_.entries);
    summary_ = {};
    summary_.files = static_cast<int>(files_.size());
    next_ = 0;
    claimed_.clear();

    std::mutex settingsLock;
    auto work = [&] {
        Worker worker;
        worker.settingsLock = &settingsLock;
        for (;;) {
            if (cancelled())
                return;
            size_t index = next_.fetch_add(1);
            if (index >= files_.size())
                return;
            processFile(index, worker);
        }
    };
    int jobs = std::clamp(request_.jobs, 1, 64);
    std::vector<std::thread> threads;
    for (int i = 1; i < jobs; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();

    report(BatchSeverity::Summary, {},
        "Выполнено: " + std::to_string(summary_.successes) + " из " + std::to_string(summary_.files) + ".");
    report(BatchSeverity::Summary, {},
        "Ошибок: " + std::to_string(summary_.errors) + ",  Предупреждений: " + std::to_string(summary_.warnings));
    return summary_;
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
    if (!claimOutput(output, source))
        return;
    struct stat existing;
    bool exists = ::stat(output.c_str(), &existing) == 0;
    if (exists && !settings.overwrite)
        return error("\"" + baseName(output) + "\": " + alreadyExists);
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
        document = std::make_unique<SoundDocument>(context, source, TempFileKind, &progress, open);
    } catch (const Oerr::Exception& failure) {
        if (failure.code() != Oerr::Cancelled)
            error(Oerr::message(failure.code()));
        return;
    }
    SoundDocument& sound = *document;
    sound.selectionStart = 0;
    sound.selectionEnd = sound.length();
    sound.channelSelection = -1;

    Referencer<Oap::Format> format;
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
    if (settings.convertAll && (settings.rateBox || !(format->Flags() & Oap::AnyRate))) {
        int rate = settings.rateBox ? settings.rate : sound.rate();
        if (format->Rate() != rate && format->SetRate(rate) != 0)
            return error(rateRefused);
    } else if (format->Flags() & Oap::AnyRate) {
        format->SetRate(sound.rate());
    }
    // A sound too large for its type fails before any step has run.
    double seconds = static_cast<double>(sound.length()) / sound.rate();
    if (!(format->Flags() & Oap::Beyond4GB)
        && static_cast<double>(format->BitRate()) * seconds * 0.125 > fourGigabyteLimit)
        return error(tooLarge);
    InfoTable info;
    if (settings.replaceInfo && request_.info) {
        info.copyFrom(const_cast<InfoTable&>(*request_.info));
        const char* numbered = info.Get(9);
        if (numbered && std::strcmp(numbered, "##") == 0) {
            char number[16];
            std::snprintf(number, sizeof number, "%02d", static_cast<int>(index) + 1);
            info.Set(9, number);
        }
    } else {
        info.copyFrom(sound.info);
    }

    // Writes what the train delivers into the output: converted to the
    // format's rate and channels as saving does, under a name of its own
    // until complete.
    auto write = [&](Train& train) -> bool {
        if (!appendFormatConversion(train, *format)) {
            error(Oerr::message(Oerr::FormatNotSupported));
            return false;
        }
        PendingFile written(folderOf(absolutePath(output)));
        File handed = written.writerFor(output);
        if (!handed.isOpen()) {
            error(Oerr::message(Oerr::CannotCreate));
            return false;
        }
        sound.cues.sort();
        // Saving's questions are warnings when it goes on, the reason when
        // it stops.
        std::vector<std::string> told;
        ReportAsker asker([&](const std::string& line) { told.push_back(line); });
        SaveRequest save;
        save.asker = &asker;
        save.path = written.path();
        save.descriptor = handed.release();
        save.format = format.get();
        save.cues = &sound.cues;
        save.info = &info;
        save.rate = format->Rate();
        save.length = static_cast<int64_t>(std::llround(
            static_cast<double>(sound.selectionEnd - sound.selectionStart) * format->Rate() / sound.rate()));
        save.read = [&](float* buffer, int frames) {
            if (cancelled())
                return -static_cast<int>(Oerr::Cancelled);
            return static_cast<int>(train.read(buffer, frames));
        };
        int code;
        try {
            code = saveAudioFile(context.audioModules(), save).code;
        } catch (const std::exception&) {
            error(systemFailure);
            code = Oerr::Cancelled;
        }
        for (const std::string& line : told)
            report(code == 0 ? BatchSeverity::Warning : BatchSeverity::Error, source, line);
        if (code != 0) {
            written.discard();
            if (code != Oerr::Cancelled && told.empty())
                error(Oerr::message(code));
            return false;
        }
        std::string keptAt;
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
        const std::vector<BatchStep>& steps = request_.steps;
        for (size_t i = 0; i < steps.size(); ++i) {
            if (cancelled())
                return;
            const BatchStep& step = steps[i];
            if (step.expression) {
                showStep(step.caption + " - " + std::to_string(i + 1) + "/" + std::to_string(steps.size()));
                CancelProgress progress(cancelled_);
                EvaluationRequest evaluation;
                evaluation.formula = step.expression->formula;
                evaluation.destination = &sound;
                evaluation.sounds = {&sound};
                evaluation.variables = step.expression->variables;
                if (!step.expression->timeGiven)
                    evaluation.variables.t = static_cast<double>(sound.selectionStart) / sound.rate();
                evaluation.progress = &progress;
                EvaluationResult result = evaluateIntoSelection(evaluation);
                if (cancelled())
                    return;
                if (result.code != 0)
                    return error(step.caption + ": " + ExpressionError::message(result.code));
                continue;
            }
            if (step.crossfade) {
                showStep(step.caption + " - " + std::to_string(i + 1) + "/" + std::to_string(steps.size()));
                const BatchStep::Crossfade& fade = *step.crossfade;
                if (auto failure
                    = crossfadeFromClipboard(sound, fade.seconds, fade.fadeOutCurve, fade.fadeInCurve, fade.atEnd))
                    return error(step.caption + ": " + *failure);
                continue;
            }
            if (step.kind == StoredBatchStep::Edit)
                showStep(step.caption + " - " + std::to_string(i + 1) + "/" + std::to_string(steps.size()));
            bool empty = sound.selectionEnd == sound.selectionStart;
            if (step.kind == StoredBatchStep::Edit) {
                step.edit->apply(sound, [&](const std::string& line) {
                    report(BatchSeverity::Warning, source, std::string(step.edit->name()) + ": " + line);
                });
                if (sound.lastError() != 0 && sound.lastError() != Oerr::Cancelled)
                    return error(std::string(step.edit->name()) + ": " + Oerr::message(sound.lastError()));
                continue;
            }
            if (empty)
                report(BatchSeverity::Warning, source, step.caption + ": " + nothingSelected);
            TrainEffect train(sound, new CancelProgress(cancelled_));
            std::optional<std::string> failure;
            if (step.kind == StoredBatchStep::Chain) {
                // Chains come from the settings store, one worker at a time.
                std::lock_guard lock(*worker.settingsLock);
                failure = buildChain(step.caption, train, context.clipboard());
            } else {
                // A scan reads the whole sound, cancelled with the run:
                // only the preset's reading waits for the other workers.
                failure = createFromLocation(step.caption, train, context.clipboard(), step.preset,
                    new CancelProgress(cancelled_), worker.settingsLock);
            }
            if (cancelled())
                return; // a cancelled scan is no failure of the file
            if (!failure && !step.settings.empty())
                failure = changeSettings(step, dynamic_cast<Ofx::Effect&>(*train.last()));
            if (failure)
                return error(step.caption + ": " + *failure);
            bool whole
                = sound.selectionStart == 0 && sound.selectionEnd == sound.length() && sound.channelSelection == -1;
            std::string counted = " - " + std::to_string(i + 1) + "/" + std::to_string(steps.size());
            if (i + 1 == steps.size() && whole) {
                showStep(step.caption + "/Saving" + counted);
                train.reset();
                if (write(train)) {
                    std::lock_guard lock(reportLock_);
                    ++summary_.successes;
                }
                return;
            }
            showStep(step.caption + counted);
            train.reset();
            sound.applyTrain(train);
        }
        if (cancelled())
            return;
        showStep("Saving");
        sound.selectionStart = 0;
        sound.selectionEnd = sound.length();
        Train train(new CancelProgress(cancelled_), new TransformReader(sound, 0, sound.length(), -1));
        if (write(train)) {
            std::lock_guard lock(reportLock_);
            ++summary_.successes;
        }
    } catch (const Oerr::Exception& failure) {
        if (failure.code() != Oerr::Cancelled)
            error(Oerr::message(failure.code()));
    } catch (const std::exception&) {
        error(systemFailure);
    }
}

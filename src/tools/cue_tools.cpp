/*
 * Places cues on a document, either at fixed intervals or in the silences of its selection, writes
 * cues as CR LF text, and splits the sound into one file per cue. sortedCues gives the
 * position-ordered copy that both the text output and the split work from. splitByCues first picks
 * an output format and extension, then computes where each file ends in output frames, then
 * streams the whole sound once through a single reader chain. Files are written in segment order,
 * each taking the next frames of that stream, and each is published only after its save succeeds.
 */
#include "tools/cue_tools.h"

#include "audiofile/audio_register.h"
#include "audiofile/cue_list.h"
#include "audiofile/host_save.h"
#include "audiofile/save_format.h"
#include "base/errors.h"
#include "base/file.h"
#include "base/pending_file.h"
#include "base/shown_progress.h"
#include "base/time_text.h"
#include "document/sound_document.h"
#include "pipeline/stream_transforms.h"
#include "pipeline/train.h"
#include "storage/storage_context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// scanBlockFrames is how many frames the silence scan reads and judges at a time. sectorFrames is
// one compact-disc sector, because 44100 / 75 = 588.
constexpr int64_t scanBlockFrames = 2048;
constexpr int mostSilenceCues = 501;
constexpr int64_t sectorFrames = 588; // 1/75 s at 44100 Hz

std::string cueTime(double seconds)
{
    return timeText(seconds, -5, TimeTextForm::Full);
}

void addCue(SoundDocument& document, double position, const std::string& name, const std::string& text = {})
{
    Oap::CuePoint cue{position, name.c_str(), text.c_str()};
    document.cues.Add(&cue);
}

// Rejects control characters, path separators, '.' and the characters that file systems reserve.
// Because of this, a name built from cue text cannot contain "..", '/' or an extension of its own.
bool isForbidden(unsigned char c)
{
    return c < 32 || std::string_view("<>\\/.:|\"*?").find(static_cast<char>(c)) != std::string_view::npos;
}

struct SortedCue {
    double position;
    std::string name;
    std::string text;
};

// Cues with a null name or text get empty strings. The sort is stable, so cues at the same
// position keep their table order.
std::vector<SortedCue> sortedCues(CueTable& cues)
{
    std::vector<SortedCue> sorted;
    for (int i = 0; i < cues.count; ++i) {
        const Oap::CuePoint* cue = cues.Get(i);
        sorted.push_back({cue->position, cue->name ? cue->name : "", cue->text ? cue->text : ""});
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    return sorted;
}

int hashCount(const std::string& name)
{
    return static_cast<int>(std::count(name.begin(), name.end(), '#'));
}

// The base name with its '#'s replaced, in order, by the number's digits.
std::string numberedName(const std::string& baseName, int number)
{
    // The '#'s take the number zero-padded to their count, so "track###" with 7 gives "track007".
    // When the number has more digits than there are '#'s, only the leading digits are placed:
    // 1234 in "###" gives "123".
    int width = hashCount(baseName);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*d", width, number);
    std::string name = baseName;
    size_t next = 0;
    for (char& c : name)
        if (c == '#' && digits[next])
            c = digits[next++];
    return name;
}

// The format the files are written in, and their extension.
struct Output {
    Referencer<Oap::Format> format;
    std::string extension;
};

// For CompactDisc, it searches the built-in Wave module's formats for 44100 Hz stereo at 1411200
// bit/s, setting the rate of any free-rate format to 44100 before testing it. Otherwise it clones
// the chosen format, or the document's own, and gives a free-rate clone the document's rate.
Output outputFor(SoundDocument& document, const SplitRequest& request)
{
    Output output;
    if (request.output == SplitRequest::CompactDisc) {
        Referencer<Oap::AudioFile> file(createAudioFile(builtinModuleOf(document.context().audioModules()), "Wave"));
        Referencer<Oap::FormatList> formats(file ? file->Formats() : nullptr);
        for (int i = 0; formats && i < formats->count && !output.format; ++i) {
            Referencer<Oap::Format> candidate(formats->Get(i)->Clone());
            if (candidate->Flags() & Oap::AnyRate)
                candidate->SetRate(44100);
            if (candidate->Rate() == 44100 && candidate->Channels() == 2 && candidate->BitRate() == 1411200)
                output.format = std::move(candidate);
        }
        if (output.format)
            output.format->moduleName = builtinModuleName;
    } else {
        Oap::Format* source = request.output == SplitRequest::Chosen && request.chosen ? request.chosen
                                                                                       : document.format.get();
        if (source) {
            output.format = Referencer<Oap::Format>(source->Clone());
            if (output.format) {
                output.format->moduleName = source->moduleName;
                if (output.format->Flags() & Oap::AnyRate)
                    output.format->SetRate(document.rate());
            }
        }
        // The document's own extension is kept only when at least two characters follow the dot.
        // For example "song.wav" gives "wav", while "a.b" falls back to the format's extension.
        if (source == document.format.get()) {
            std::string name = document.fileName.substr(document.fileName.rfind('/') + 1);
            size_t dot = name.rfind('.');
            if (dot != std::string::npos && name.size() - dot >= 3)
                output.extension = name.substr(dot + 1);
        }
    }
    if (output.format && output.extension.empty() && output.format->Extension())
        output.extension = output.format->Extension();
    // A leading dot is dropped because the path is built with its own "." before the extension.
    if (!output.extension.empty() && output.extension[0] == '.')
        output.extension.erase(0, 1);
    return output;
}

// A file to write: its last frame (exclusive, in output frames), name and
// the cue that starts it (none for the sound before the first cue).
struct Segment {
    int64_t end;
    std::string name;
    const SortedCue* cue;
};

} // namespace

// Each time is computed as start + k·interval instead of by repeated addition, so rounding does
// not drift over many cues. Example: start 0, interval 60 and a 150 s sound give cues at 0, 60 and
// 120, so the answer is 3.
int addIntervalCues(SoundDocument& document, double start, double interval)
{
    if (interval <= 0 || document.rate() <= 0)
        return 0;
    double duration = static_cast<double>(document.length()) / document.rate();
    int added = 0;
    for (int64_t k = 0;; ++k) {
        double t = start + static_cast<double>(k) * interval;
        if (t >= duration)
            break;
        addCue(document, t, cueTime(t));
        ++added;
    }
    return added;
}

int addSilenceCues(SoundDocument& document, const SilenceSearch& search, Ofx::Progress* progress)
{
    const int channels = document.channels();
    // Converts dB to amplitude, so −40 dB becomes 0.01.
    const double threshold = std::pow(10.0, search.thresholdDb * 0.05);
    const double placement = search.placement / 100.0;
    const auto leastLength = static_cast<int64_t>(search.length * document.rate() + 0.5);
    const auto separation = static_cast<int64_t>(search.separation * document.rate() + 0.5);
    const int64_t end = document.selectionEnd;
    ShownProgress shown(progress, "По тишине", static_cast<double>(document.selectionStart), static_cast<double>(end));
    std::vector<float> block(static_cast<size_t>(scanBlockFrames * channels));
    SoundDocument::Reader reader(document);
    int added = 0;
    // The scan starts one separation after the selection start and stops while a whole block plus
    // a separation still fits before the selection end.
    int64_t p = document.selectionStart + separation;
    int64_t quietStart = p;
    while (p < end - scanBlockFrames - separation) {
        int32_t got = reader.read(block.data(), p, static_cast<int32_t>(scanBlockFrames));
        if (got <= 0)
            break;
        p += scanBlockFrames;
        int64_t loud = 0;
        for (int32_t i = 0; i < got * channels; ++i)
            loud += std::fabs(block[static_cast<size_t>(i)]) > threshold ? 1 : 0;
        // A block counts as loud when more than 5% of its samples exceed the threshold. For
        // stereo, 2048 frames hold 4096 samples, so 205 loud samples are needed.
        if (loud * 20 > channels * scanBlockFrames) {
            // p has already moved past the loud block, so the quiet span used for placement leaves
            // that block out. Example: with quietStart 0 and a loud block starting at frame 44100,
            // the span is 44100, and a placement of 50% puts the cue at frame 22050.
            if (p - quietStart >= leastLength) {
                auto frame = static_cast<int64_t>(
                    static_cast<double>(quietStart) + static_cast<double>(p - quietStart - scanBlockFrames) * placement);
                double position = static_cast<double>(frame) / document.rate();
                addCue(document, position, cueTime(position));
                // The scan stops once the count goes past mostSilenceCues. After each cue it skips
                // ahead by the separation and starts a new quiet run.
                if (++added > mostSilenceCues)
                    break;
                p += separation;
            }
            quietStart = p;
        }
        if (progress && !progress->update(static_cast<double>(p)))
            return -Oerr::Cancelled;
    }
    return added;
}

std::string cuesAsText(CueTable& cues, int rate)
{
    std::string text;
    bool first = true;
    for (const SortedCue& cue : sortedCues(cues)) {
        if (!first)
            text += "\r\n";
        first = false;
        // The frame is rounded and clamped at 0. For example, a cue at 1.5 s at 44100 Hz gives
        // frame 66150.
        auto frame = static_cast<uint64_t>(std::max(0.0, cue.position * rate + 0.5));
        // Each cue is four lines ending in CR LF. The "\r\n" put before every cue but the first
        // makes the empty line between cues.
        text += cueTime(cue.position) + "\r\n" + std::to_string(frame) + "\r\n" + cue.name + "\r\n" + cue.text + "\r\n";
    }
    return text;
}

std::string checkSplitName(const std::string& baseName, int first, int cues)
{
    // The digits needed are those of first + cues + 1, computed in 64 bits so that a large first
    // number cannot overflow. For example, first 1 with 9 cues gives 11, so at least two '#'s are
    // needed.
    int needed = static_cast<int>(std::to_string(static_cast<int64_t>(first) + cues + 1).size());
    int hashes = hashCount(baseName);
    if (hashes < needed) {
        char message[128];
        std::snprintf(message, sizeof message, "The base filename must contain at least %d or more '#' symbols.", needed);
        return message;
    }
    // The number of '#'s must therefore lie between the digits needed and 8.
    if (hashes >= 9)
        return "The base filename contains too many '#' symbols.";
    if (std::any_of(baseName.begin(), baseName.end(), [](char c) { return isForbidden(static_cast<unsigned char>(c)); }))
        return "The filename contains invalid characters.";
    return {};
}

std::string fileNameOf(const std::string& cueName)
{
    std::string name = cueName;
    // Each forbidden character becomes a blank and the length stays the same, so "A/B.c" becomes
    // "A B c".
    for (char& c : name)
        if (isForbidden(static_cast<unsigned char>(c)))
            c = ' ';
    return name;
}

SplitResult splitByCues(SoundDocument& document, const SplitRequest& request)
{
    SplitResult result;
    std::vector<SortedCue> cues = sortedCues(document.cues);
    if (cues.empty()) {
        result.message = "Файл не содержит маркеров и не может быть разделен.";
        return result;
    }
    Output output = outputFor(document, request);
    // Stops early when no module can create a writer that supports writing for the chosen format.
    Referencer<Oap::AudioFile> writer(output.format ? createForFormat(document.context().audioModules(), *output.format) : nullptr);
    if (!writer || !(writer->Flags() & Oap::CanWrite)) {
        result.message = "A file writer could not be created for this file format.";
        return result;
    }
    std::string folder = request.folder;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    const int rate = output.format->Rate();
    const bool compactDisc = request.output == SplitRequest::CompactDisc;

    // Where each file ends, in the output's frames. Segments that are not
    // written (before the first named cue, after an unnamed one, or too
    // short) give their frames to the next file; those after the last file
    // go to the last one, so nothing of the sound is lost.
    std::vector<Segment> segments;
    int64_t lastEnd = 0;
    int numbered = 0;
    // The duration is in seconds at the document's rate, and frames are counted at the output
    // rate. A 10 s sound at 48000 Hz therefore gives 441000 frames for compact disc.
    const double duration = static_cast<double>(document.length()) / document.rate();
    const auto totalFrames = static_cast<int64_t>(duration * rate + 0.5);
    // Pass i ends the segment that starts at cue i−1, or at the sound's start when i is 0. The
    // extra last pass ends at the duration. Example: cues at 2 s and 5 s in a 10 s sound give
    // files ending at 2, 5 and 10 s when numbering.
    for (size_t i = 0; i <= cues.size(); ++i) {
        double position = i < cues.size() ? cues[i].position : duration;
        auto end = std::min(totalFrames, static_cast<int64_t>(std::max(0.0, position) * rate + 0.5));
        const SortedCue* cue = i > 0 ? &cues[i - 1] : nullptr;
        // A skipped segment leaves lastEnd where it was, so its frames open the next written file.
        if (request.byNames && (!cue || cue->name.empty()))
            continue;
        int64_t length = end - lastEnd;
        // Cues at the same position give an empty segment here. The later of those cues then
        // starts and names the file.
        if (length <= 0)
            continue;
        std::string name = request.byNames ? fileNameOf(cue->name)
                                           : numberedName(request.baseName, request.firstNumber + numbered++);
        segments.push_back({end, name, cue});
        lastEnd = end;
    }
    if (segments.empty()) {
        result.message = "Файл не содержит маркеров и не может быть разделен.";
        return result;
    }
    // The last file runs to the sound's end, taking any frames after it.
    segments.back().end = totalFrames;
    // Compact-disc files are whole sectors, all but the last.
    if (compactDisc) {
        int64_t start = 0;
        for (size_t i = 0; i + 1 < segments.size(); ++i) {
            // Each end is rounded down to whole sectors counted from the previous end. From start
            // 0, an end at frame 1000 becomes 588, and the other 412 frames pass to the next file.
            segments[i].end = start + (segments[i].end - start) / sectorFrames * sectorFrames;
            start = segments[i].end;
        }
    }

    // A single reader over the whole document, followed by the format conversion, feeds every file
    // in turn. Segments must therefore be written in order, and each save reads exactly its own
    // length.
    Train train(nullptr, makeTransform<TransformReader>(document, 0, document.length(), -1));
    if (!appendFormatConversion(train, *output.format, document.length())) {
        result.message = "A file writer could not be created for this file format.";
        return result;
    }
    InfoTable info;
    info.copyFrom(document.info);
    const char* track = info.Get(InfoItem::TrackNumber);
    // A track number of "##" in the document's info makes each file's track number its position
    // among the files written, counting from 1.
    bool numberTracks = track && std::string(track) == "##";
    std::set<std::string> used;
    int64_t written = 0;
    for (const Segment& segment : segments) {
        int64_t length = segment.end - written;
        if (length <= 0)
            continue;
        std::string path = folder + segment.name + (output.extension.empty() ? "" : "." + output.extension);
        // Two segments that map to the same path stop the split before the second one would
        // overwrite the first.
        if (!used.insert(path).second) {
            result.message = path + "\nA duplicate filename was detected.  Split settings or cue point names must be "
                                    "changed to avoid filename clashes.";
            return result;
        }
        struct stat existing;
        // lstat makes any existing entry count as existing, symbolic links included.
        bool replacing = ::lstat(path.c_str(), &existing) == 0;
        if (replacing && !request.overwrite) {
            result.message = path + "\nЭтот файт уже существует и не может быть заменен.";
            return result;
        }
        if (request.byNames)
            info.Set(InfoItem::Title, segment.cue->name.c_str());
        if (numberTracks)
            info.Set(InfoItem::TrackNumber, std::to_string(result.files + 1).c_str());
        // Each file carries one cue at 0 s with the name and text of the cue that starts it.
        CueTable fileCues;
        if (segment.cue) {
            Oap::CuePoint cue{0.0, segment.cue->name.c_str(), segment.cue->text.c_str()};
            fileCues.Add(&cue);
        }

        // The file is written at a pending place and moved to its path only by publish once the
        // save succeeded. On any failure it is discarded.
        PendingFile pending(request.folder.empty() ? "." : request.folder, document.storage().workspaceFolder());
        File handed = pending.writerFor(path);
        if (!handed.isOpen()) {
            result.message = path + "\n" + Oerr::message(Oerr::CannotCreate);
            return result;
        }
        if (request.progress) {
            request.progress->setup(("Saving " + path).c_str(), 0.0, static_cast<double>(length) / rate);
            request.progress->begin();
        }
        int64_t left = length;
        SaveRequest save;
        save.path = pending.path();
        // release hands the open descriptor over to the save request.
        save.descriptor = handed.release();
        save.format = output.format.get();
        save.cues = &fileCues;
        save.info = &info;
        save.rate = rate;
        save.length = length;
        save.progress = request.progress;
        // Each read is capped at the frames left, so a file never takes frames that belong to the
        // next one.
        save.read = [&](float* buffer, int frames) {
            int got = train.read(buffer, static_cast<int32_t>(std::min<int64_t>(frames, left)));
            if (got > 0)
                left -= got;
            return got;
        };
        int code = saveAudioFile(document.context().audioModules(), save).code;
        if (request.progress)
            request.progress->end();
        std::string keptAt;
        if (code == 0 && !pending.publish(path, &keptAt))
            code = Oerr::CannotWrite;
        if (code != 0) {
            pending.discard();
            // A cancelled save ends the split without a message, and result.files still counts the
            // files finished before it.
            if (code != Oerr::Cancelled)
                result.message = path + "\n" + Oerr::message(code);
            return result;
        }
        // Recording the end that was reached lets a following segment that rounding left empty be
        // skipped without losing frames.
        written = segment.end;
        ++result.files;
    }
    return result;
}

/*
 * Turns track titles into file names, decides which checked tracks a save writes and where, and
 * writes a stretch of the disc to a file. planTrackSave names each candidate with trackFileName
 * and refuses repeats and existing or busy files. saveDiscStretch feeds CdReaderTransform samples
 * to saveAudioFile through a PendingFile, which takes its name only on success.
 */
#include "cdrom/track_saving.h"

#include "audiofile/host_save.h"
#include "base/errors.h"
#include "base/file.h"
#include "base/pending_file.h"
#include "cdrom/cd_reader_transform.h"
#include "storage/temporary_files.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace {

constexpr size_t nameLimit = 255;

bool forbidden(unsigned char c)
{
    return c < 0x20 || c == 0x7F || std::strchr("<>\\/.:|\"*?", c) != nullptr;
}

// The longest prefix of text within `bytes` that does not split a UTF-8
// sequence.
std::string cutUtf8(const std::string& text, size_t bytes)
{
    if (text.size() <= bytes)
        return text;
    size_t end = bytes;
    // Backs off over UTF-8 continuation bytes so the cut falls before a sequence starts. "aé" (61
    // C3 A9) cut at 2 finds A9 at byte 2, moves to 1, and keeps "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

std::string trackFileName(
    const std::string& title, int number, char replacement, const std::string& extension, bool prefixNumber)
{
    std::string name;
    bool blank = true;
    for (char c : title) {
        name += forbidden(static_cast<unsigned char>(c)) ? replacement : c;
        // blank stays true only while every character is a space, so an all-space title is also
        // numbered.
        blank = blank && c == ' ';
    }
    char numbered[24];
    if (blank) {
        std::snprintf(numbered, sizeof numbered, "Track %02d", number);
        name = numbered;
    } else if (prefixNumber) {
        std::snprintf(numbered, sizeof numbered, "%02d ", number);
        name = numbered + name;
    }
    std::string suffix = extension.empty() ? std::string() : "." + extension;
    // Room is left for the suffix within 255 bytes; a suffix that alone reaches the limit leaves
    // no name.
    return cutUtf8(name, nameLimit > suffix.size() ? nameLimit - suffix.size() : 0) + suffix;
}

TrackSavePlan planTrackSave(const DiscTracks& tracks, const std::vector<bool>& checked, const TrackSaveChoice& choice)
{
    TrackSavePlan plan;
    std::set<std::string> taken;
    // The last entry of the track list is never a candidate, and checked may be shorter than the
    // list.
    for (size_t i = 0; i + 1 < tracks.size() && i < checked.size(); ++i) {
        if (!checked[i] || tracks[i].isData())
            continue;
        std::string name
            = trackFileName(tracks[i].title, tracks[i].number, choice.replacement, choice.extension, choice.prefixNumber);
        std::string path = choice.folder + name;
        const char* refusal = nullptr;
        if (taken.count(path))
            refusal = sameRunText;
        else if (choice.exists && choice.exists(path))
            refusal = !choice.overwrite ? existsText : choice.inUse && choice.inUse(path) ? inUseText : nullptr;
        if (refusal) {
            plan.report.push_back("\"" + name + "\": " + refusal);
            continue;
        }
        taken.insert(path);
        plan.items.push_back({ i, path });
    }
    return plan;
}

int saveDiscStretch(const std::vector<AudioModule>& modules, DiscReader& reader, DiscStretchSave& request)
{
    CdReaderTransform audio(reader, request.start, request.end, request.mode);
    audio.continueAfterGap = request.continueAfterGap;
    audio.link(nullptr);
    PendingFile written(folderOf(request.path), request.workspace);
    File handed = written.writerFor(request.path);
    if (!handed.isOpen())
        return Oerr::CannotCreate;

    SaveRequest save;
    save.path = written.path();
    save.descriptor = handed.release();
    save.format = request.format;
    save.rate = 44100;
    save.length = audio.frames();
    save.cues = request.cues;
    save.info = request.info;
    save.asker = request.asker;
    save.progress = request.progress;
    save.read = [&](float* buffer, int frames) { return audio.read(buffer, frames); };
    int code = saveAudioFile(modules, save).code;
    // The read status is copied out whether the save succeeded or not, so a caller can tell a
    // failed disc read apart.
    request.readStatus = audio.lastStatus();
    if (code != 0) {
        // On failure the partial file is discarded and nothing is published at request.path.
        written.discard();
        return code;
    }
    if (!written.publish(request.path))
        return Oerr::CannotWrite;
    return 0;
}

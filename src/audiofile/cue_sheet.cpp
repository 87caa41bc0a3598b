/*
 * Writes and reads cue sheets kept beside a sound file. Writing copies the cues into a sorted
 * CueTable and emits a FILE line. Each cue then gets TRACK, TITLE and INDEX 01 lines, plus REM OV
 * when it has a description. Reading caps the file's size and hands the text to parseCueSheet,
 * which gathers one PendingCue per TRACK and adds it when the next TRACK or the end arrives.
 * Description line breaks travel as a literal backslash and n.
 */
#include "audiofile/cue_sheet.h"

#include "audiofile/cue_list.h"
#include "base/file.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace {

// A cue sheet of a thousand tracks is some 100 KB; anything beyond this is
// not one, and reading it whole would take the memory.
constexpr int64_t largestCueSheet = 1 << 20;

void show(Oap::Asker* asker, const std::string& message)
{
    if (asker)
        asker->Ask(message.c_str(), Oap::AnswerOk, Oap::AnswerOk);
}

// Null or unknown type names become BINARY.
const char* fileKind(const char* typeName)
{
    std::string type = typeName ? typeName : "";
    if (type == "Wave")
        return "WAVE";
    if (type == "MPEG Audio")
        return "MP3";
    if (type == "Apple")
        return "AIFF";
    return "BINARY";
}

// Each quote is doubled, as unquoted expects: a"b is written as "a""b".
std::string quoted(const char* text)
{
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        out += *p;
        if (*p == '"')
            out += '"';
    }
    return out + "\"";
}

// CRLF and a lone LF both become backslash-n; a lone CR stays.
std::string escapedLines(const char* text)
{
    std::string in = text;
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
            out += "\\n";
            ++i;
        } else if (in[i] == '\n') {
            out += "\\n";
        } else {
            out += in[i];
        }
    }
    return out;
}

std::string trimmed(const std::string& text)
{
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    size_t last = text.size();
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// Compares only the prefix, case-blind, against an uppercase keyword. So "index" matches INDEX,
// and so does any longer word that starts with the keyword.
bool startsWithKeyword(const std::string& line, const char* keyword)
{
    size_t n = std::strlen(keyword);
    if (line.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != keyword[i])
            return false;
    return true;
}

std::string unquoted(const std::string& value)
{
    // An unquoted value is taken whole. In a quoted one, text after the closing quote is dropped,
    // and without a closing quote the rest of the line is kept.
    if (value.empty() || value[0] != '"')
        return value;
    std::string out;
    for (size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '"') {
            if (i + 1 < value.size() && value[i + 1] == '"') {
                out += '"';
                ++i;
                continue;
            }
            break;
        }
        out += value[i];
    }
    return out;
}

std::string withLineBreaks(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += "\r\n";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Lines as a 256-byte line buffer reads them: longer lines go on as the
// next line.
std::vector<std::string> sheetLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string current;
    for (char c : text) {
        current += c;
        // Example: 600 characters with no newline give lines of 255, 255 and 90; a newline counts
        // toward the 255.
        if (c == '\n' || current.size() == 255) {
            lines.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        lines.push_back(current);
    return lines;
}

struct PendingCue {
    bool positioned = false;
    double position = 0;
    std::string name;
    std::string text;
};

void complete(const PendingCue& cue, Oap::CueList& cues, int& added)
{
    // A track without an INDEX 01 adds nothing. An unnamed cue is named by the list's count, so
    // "3" when three cues are already there.
    if (!cue.positioned)
        return;
    std::string name = cue.name.empty() ? std::to_string(cues.count) : cue.name;
    Oap::CuePoint point { cue.position, name.c_str(), cue.text.c_str() };
    if (cues.Add(&point))
        ++added;
}

} // namespace

std::string cueSheetPath(const std::string& soundPath)
{
    size_t slash = soundPath.rfind('/');
    size_t dot = soundPath.rfind('.');
    // Only a dot after the last slash counts: "x.d/song" gives "x.d/song.cue", and "x/song.wav"
    // gives "x/song.cue".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return soundPath + ".cue";
    return soundPath.substr(0, dot) + ".cue";
}

std::string cueSheetText(const std::string& soundPath, const char* typeName, Oap::CueList& cues)
{
    CueTable sorted;
    sorted.copyFrom(cues);
    sorted.sort();
    std::string out = "FILE \"" + soundPath + "\" " + fileKind(typeName) + "\n";
    char line[64];
    for (int i = 0; i < sorted.count; ++i) {
        const Oap::CuePoint* cue = sorted.Get(i);
        // Tracks number from 1 in sorted order; past 99 the number takes three digits.
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n", i + 1);
        out += line;
        out += "    TITLE " + quoted(cue->name) + "\n";
        // Whole 1/75 s units, with a small allowance so that a position read
        // from a sheet (m x 60 + s + f / 75) writes back the same frame
        // instead of drifting one frame early on every cycle.
        double position = std::max(0.0, cue->position);
        // Example: 61.5 s is 4612.5 units, floored to 4612 and written as 01:01:37.
        auto units = static_cast<int64_t>(std::floor(position * 75 + 1e-6));
        std::snprintf(line, sizeof line, "    INDEX 01 %02lld:%02d:%02d\n", static_cast<long long>(units / 4500),
            static_cast<int>(units / 75 % 60), static_cast<int>(units % 75));
        out += line;
        if (cue->text && *cue->text)
            out += "    REM OV " + escapedLines(cue->text) + "\n";
    }
    return out;
}

bool writeCueSheet(
    const std::string& soundPath, const char* typeName, Oap::CueList& cues, Oap::Asker* asker, bool overwrite)
{
    // An empty list writes nothing and leaves any existing sheet in place.
    if (cues.count == 0)
        return true;
    if (soundPath.empty()) {
        show(asker, "Sound file currently has no name.  Cue file cannot be created without a name.");
        return false;
    }
    std::string path = cueSheetPath(soundPath);
    struct stat status;
    // The question is asked only without overwrite, for an existing file and with an asker;
    // without an asker the file is replaced.
    if (!overwrite && ::stat(path.c_str(), &status) == 0 && asker
        && asker->Ask("Файл маркеров уже существует. Заменить?", Oap::AnswerOk | Oap::AnswerCancel, Oap::AnswerOk)
            == Oap::AnswerCancel)
        return false;
    std::string text = cueSheetText(soundPath, typeName, cues);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out << text;
    // Checked after close, so a failure to open, write or flush all reach the message.
    out.close();
    if (!out) {
        show(asker, path + "\nНевозможно создать файл маркеров.");
        return false;
    }
    return true;
}

int parseCueSheet(const std::string& text, Oap::CueList& cues)
{
    int added = 0;
    bool inTrack = false;
    PendingCue cue;
    for (const std::string& raw : sheetLines(text)) {
        std::string line = trimmed(raw);
        // Lines before the first TRACK are ignored, and each new TRACK completes the previous one.
        if (startsWithKeyword(line, "TRACK")) {
            if (inTrack)
                complete(cue, cues, added);
            inTrack = true;
            cue = PendingCue {};
            continue;
        }
        if (!inTrack)
            continue;
        if (startsWithKeyword(line, "INDEX")) {
            int index, minutes, seconds, frames;
            // Only index 01 sets the position, and a later INDEX 01 in the same track overrides
            // it. Example: 01:01:37 gives 60 + 1 + 37/75, about 61.4933 s, which the writer's
            // allowance brings back to frame 37.
            if (std::sscanf(line.c_str() + 5, "%d %d:%d:%d", &index, &minutes, &seconds, &frames) == 4 && index == 1) {
                cue.position = minutes * 60.0 + seconds + frames / 75.0;
                cue.positioned = true;
            }
        } else if (startsWithKeyword(line, "TITLE")) {
            // startsWithKeyword guarantees the line is long enough for these substr calls.
            cue.name = unquoted(trimmed(line.substr(5)));
        } else if (startsWithKeyword(line, "REM OV")) {
            cue.text = withLineBreaks(trimmed(line.substr(6)));
        }
    }
    if (inTrack)
        complete(cue, cues, added);
    return added;
}

bool readCueSheet(const std::string& soundPath, Oap::CueList& cues, Oap::Asker* asker)
{
    std::string path = cueSheetPath(soundPath);
    // Read only a regular file of sensible size: a name linked to
    // /dev/zero would fill the memory, a FIFO would wait for ever.
    File in;
    if (!in.openForReading(path)) {
        // Those two errno values get the not-a-regular-file message; any other open failure is
        // reported as a missing sheet.
        if (errno == ENXIO || errno == EISDIR)
            show(asker, path + "\nThe cue file is not a regular file and is not read.");
        else
            show(asker, path + "\nНе найден файл маркеров.");
        return false;
    }
    int64_t size = in.size();
    // Sizes over largestCueSheet (1048576 bytes) are refused before any memory is taken.
    if (size < 0 || size > largestCueSheet) {
        show(asker, path + "\nThe cue file is larger than 1 MB and is not read.");
        return false;
    }
    std::string text(static_cast<size_t>(size), '\0');
    int64_t read = in.read(text.data(), size);
    if (read < 0) {
        show(asker, path + "\nНе найден файл маркеров.");
        return false;
    }
    // A short read keeps only the bytes actually read.
    text.resize(static_cast<size_t>(read));
    // A sheet with no cues, or whose cues all fail to add, counts as unparsable.
    if (parseCueSheet(text, cues) == 0) {
        show(asker, path + "\nCould not parse cue file.");
        return false;
    }
    return true;
}

/*
 * Reads a restricted cue sheet and its raw binary file into a DiscImage with absolute sector
 * starts, and builds made-up discs of the same shape. Cue-sheet times are file offsets: the parser
 * adds the 150-sector lead-in and, for second-session tracks, the session gap, recording gapStart
 * and gapLength so fileSector can map disc sectors back to file sectors. loadCueSheetImage parses
 * twice, first to learn the binary's name, then, once that file is checked, with its real size.
 */
#include "cdrom/disc_image.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

constexpr int64_t sectorBytes = 2352;
constexpr int64_t leadIn = 150;

// Also drops a trailing carriage return, so sheets with CRLF line ends parse.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The next blank-separated word, or a double-quoted text.
std::string_view word(std::string_view& text)
{
    text = trimmed(text);
    // A quoted text may hold spaces; an unclosed quote yields an empty view and leaves text
    // unconsumed, which callers treat as a missing word.
    if (!text.empty() && text.front() == '"') {
        size_t close = text.find('"', 1);
        if (close == std::string_view::npos)
            return {};
        std::string_view quoted = text.substr(1, close - 1);
        text.remove_prefix(close + 1);
        return quoted;
    }
    size_t end = text.find_first_of(" \t");
    std::string_view result = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    return result;
}

// The whole text must be a number within low to high; empty text or a trailing character fails.
std::optional<int> number(std::string_view text, int low, int high)
{
    int value = 0;
    auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (failure != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// mm:ss:ff as a sector count.
std::optional<int64_t> time(std::string_view text)
{
    // Needs the eight characters of mm:ss:ff. With 75 frames a second, a minute is 4500:
    // "03:02:10" is 3*4500 + 2*75 + 10 = 13660.
    if (text.size() < 8)
        return std::nullopt;
    size_t first = text.find(':');
    size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    auto minutes = number(text.substr(0, first), 0, 99);
    auto seconds = number(text.substr(first + 1, second - first - 1), 0, 59);
    auto frames = number(text.substr(second + 1), 0, 74);
    if (!minutes || !seconds || !frames)
        return std::nullopt;
    return *minutes * 4500LL + *seconds * 75LL + *frames;
}

// upper must already be upper-case; only ASCII letters of text are folded.
bool upperEquals(std::string_view text, std::string_view upper)
{
    if (text.size() != upper.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if ((text[i] >= 'a' && text[i] <= 'z' ? text[i] - 32 : text[i]) != upper[i])
            return false;
    return true;
}

// Whether a FILE name stays inside the sheet's folder: a downloaded image
// must not make a rip copy bytes from elsewhere ("../../etc/…", "/usr/…").
bool namesFileInFolder(std::string_view name)
{
    // Refuses an absolute name and a ".." component anywhere, as in "a/../b"; "./x" and "a//b"
    // pass. Only '/' separates components.
    if (name.empty() || name.front() == '/')
        return false;
    while (!name.empty()) {
        size_t slash = name.find('/');
        if (name.substr(0, slash) == "..")
            return false;
        name.remove_prefix(slash == std::string_view::npos ? name.size() : slash + 1);
    }
    return true;
}

// Whether the file a path leads to, links followed, lies within folder.
bool resolvesInside(const std::string& path, const std::string& folder)
{
    // realpath allocates when given nullptr, hence the frees; if either path does not resolve, the
    // answer is false. The added slash keeps "/music2/x" from counting as inside "/music", and is
    // left off when the folder is the root.
    char* resolvedPath = ::realpath(path.c_str(), nullptr);
    char* resolvedFolder = ::realpath(folder.c_str(), nullptr);
    bool inside = false;
    if (resolvedPath && resolvedFolder) {
        std::string prefix = std::string(resolvedFolder) + (std::strcmp(resolvedFolder, "/") == 0 ? "" : "/");
        inside = std::string_view(resolvedPath).substr(0, prefix.size()) == prefix;
    }
    std::free(resolvedPath);
    std::free(resolvedFolder);
    return inside;
}

} // namespace

std::optional<int64_t> DiscImage::fileSector(int64_t sector) const
{
    // File sector 0 is disc sector 150. Example with gapStart 180000 and gapLength 11400: disc
    // 180150 falls in the gap, and disc 191550 gives 191550 - 150 - 11400 = 180000, the file
    // sector after the first session's last.
    int64_t inFile = sector - leadIn;
    if (gapLength > 0 && inFile >= gapStart) {
        if (inFile < gapStart + gapLength)
            return std::nullopt;
        inFile -= gapLength;
    }
    return inFile;
}

std::optional<DiscImage> parseCueSheetImage(
    const std::string& text, const std::string& folder, uint64_t binaryBytes, std::string& error)
{
    DiscImage image;
    std::string fileName;
    int session = 1;
    // trackOpen and indexSeen describe the latest TRACK; previousStart holds the last INDEX 01,
    // which every later one must exceed.
    bool trackOpen = false, indexSeen = false;
    int64_t previousStart = -1;
    auto fail = [&](const std::string& why) -> std::optional<DiscImage> {
        error = why;
        return std::nullopt;
    };
    size_t at = 0;
    int line = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string_view rest(text.data() + at, (end == std::string::npos ? text.size() : end) - at);
        at = end == std::string::npos ? text.size() : end + 1;
        ++line;
        std::string where = "line " + std::to_string(line) + ": ";
        std::string_view keyword = word(rest);
        if (keyword.empty())
            continue;
        if (upperEquals(keyword, "FILE")) {
            if (!fileName.empty())
                return fail(where + "only one FILE is supported");
            std::string_view name = word(rest);
            if (name.empty() || !upperEquals(word(rest), "BINARY"))
                return fail(where + "FILE needs a name and the BINARY type");
            if (!namesFileInFolder(name))
                return fail(where + "FILE must name a file in the sheet's folder");
            fileName = std::string(name);
        } else if (upperEquals(keyword, "TRACK")) {
            if (fileName.empty())
                return fail(where + "TRACK before FILE");
            // A new TRACK needs the previous one closed by its INDEX 01.
            if (trackOpen && !indexSeen)
                return fail(where + "a track without INDEX 01");
            auto track = number(word(rest), 1, 99);
            std::string_view mode = word(rest);
            if (!track)
                return fail(where + "a track number from 1 to 99");
            // Numbers must rise by one from whatever the first track's number is.
            if (!image.tracks.empty() && *track != image.tracks.back().number + 1)
                return fail(where + "tracks must be numbered in order");
            DiscImage::Track entry;
            entry.number = *track;
            entry.session = session;
            if (upperEquals(mode, "AUDIO"))
                entry.control = 0;
            else if (upperEquals(mode, "MODE1/2352") || upperEquals(mode, "MODE2/2352"))
                entry.control = 4;
            else
                return fail(where + "track modes are AUDIO, MODE1/2352 and MODE2/2352");
            // Catches REM SESSION 02 before any track.
            if (session > 1 && image.tracks.empty())
                return fail(where + "the first session has no track");
            image.tracks.push_back(entry);
            trackOpen = true;
            indexSeen = false;
        } else if (upperEquals(keyword, "INDEX")) {
            auto index = number(word(rest), 0, 99);
            auto start = time(word(rest));
            if (!trackOpen || !index || !start)
                return fail(where + "INDEX nn mm:ss:ff within a track");
            // Other indexes, such as INDEX 00, are accepted but carry nothing.
            if (*index != 1)
                continue;
            if (indexSeen)
                return fail(where + "one INDEX 01 per track");
            DiscImage::Track& track = image.tracks.back();
            int64_t sector = *start;
            if (sector <= previousStart)
                return fail(where + "track starts must increase");
            previousStart = sector;
            // The first INDEX 01 of session 2 opens the gap at its file offset. Example: 40:00:00
            // is file sector 180000, so gapStart is 180000, firstSessionLeadOut 180150, and the
            // track starts at 180000 + 150 + 11400 = 191550; later session-2 tracks shift by the
            // same gap.
            if (track.session > 1 && image.gapLength == 0) {
                image.gapStart = sector;
                image.gapLength = sessionGapSectors;
                image.firstSessionLeadOut = sector + leadIn;
            }
            track.sector = sector + leadIn + (track.session > 1 ? image.gapLength : 0);
            indexSeen = true;
        } else if (upperEquals(keyword, "REM")) {
            if (upperEquals(word(rest), "SESSION")) {
                auto next = number(word(rest), 1, 99);
                // Only the same session or the next may follow, and none past 2: 01 then 02 pass,
                // 03 fails, and so does 01 after 02.
                if (!next || *next < session || *next > session + 1 || *next > 2)
                    return fail(where + "sessions 1 and 2, in order");
                session = *next;
            }
        } else if (upperEquals(keyword, "PREGAP") || upperEquals(keyword, "POSTGAP")) {
            return fail(where + "PREGAP and POSTGAP are not supported");
        }
        // Other commands (TITLE, PERFORMER, CATALOG, FLAGS, ISRC…) carry
        // nothing the table of contents needs.
    }
    if (image.tracks.empty())
        return fail("the sheet has no track");
    if (!indexSeen)
        return fail("the last track has no INDEX 01");
    // A partial last sector is dropped. Example: a one-session file of 2352 * 180000 bytes gives
    // leadOut 180150; with a second session it lies 11400 later.
    int64_t fileSectors = static_cast<int64_t>(binaryBytes / sectorBytes);
    image.leadOut = fileSectors + leadIn + image.gapLength;
    if (image.gapLength == 0)
        image.firstSessionLeadOut = image.leadOut;
    if (image.tracks.back().sector >= image.leadOut)
        return fail("the binary file ends before the last track starts");
    image.binaryPath = folder.empty() ? fileName : folder + "/" + fileName;
    image.binaryBytes = binaryBytes;
    return image;
}

std::optional<DiscImage> loadCueSheetImage(const std::string& path, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::string text;
    char chunk[4096];
    size_t got;
    // Reading stops once the text reaches 1 MiB, keeping at most one chunk past it.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && text.size() < (1u << 20))
        text.append(chunk, got);
    std::fclose(file);
    size_t slash = path.rfind('/');
    // A bare file name means the current folder; the sheet's FILE is taken relative to this
    // folder.
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    // The binary's size is needed for the lead-out: parse once for its name.
    std::optional<DiscImage> image = parseCueSheetImage(text, folder, UINT64_MAX / 2, error);
    if (!image)
        return std::nullopt;
    struct stat about;
    // stat follows links, so a link to a regular file passes here; resolvesInside then checks
    // where it leads.
    if (::stat(image->binaryPath.c_str(), &about) != 0 || !S_ISREG(about.st_mode)) {
        error = "cannot find " + image->binaryPath;
        return std::nullopt;
    }
    if (!resolvesInside(image->binaryPath, folder)) {
        error = image->binaryPath + " leads outside the sheet's folder";
        return std::nullopt;
    }
    // The second pass sets the lead-out from the real size and checks the last track against it.
    return parseCueSheetImage(text, folder, static_cast<uint64_t>(about.st_size), error);
}

DiscImage generatedDisc(const std::vector<int64_t>& starts, int64_t leadOut, bool dataLast)
{
    DiscImage image;
    for (size_t i = 0; i < starts.size(); ++i) {
        DiscImage::Track track;
        track.number = static_cast<int>(i) + 1;
        track.sector = starts[i];
        // The gap is placed so the data track's first file sector follows the first session's
        // last. Example: a last start of 200000 gives firstSessionLeadOut 188600 and gapStart
        // 188450, and fileSector(200000) is 188450.
        if (dataLast && i + 1 == starts.size()) {
            track.control = 4;
            track.session = 2;
            image.firstSessionLeadOut = starts[i] - sessionGapSectors;
            image.gapStart = image.firstSessionLeadOut - leadIn;
            image.gapLength = sessionGapSectors;
        }
        image.tracks.push_back(track);
    }
    image.leadOut = leadOut;
    if (!dataLast)
        image.firstSessionLeadOut = leadOut;
    return image;
}

// ostrevan-cli cd [--device D] [--sectors F] [--overlap T] [--swap] toc | rip TRACK OUT:
// a CD's table of contents, or one track saved as a file (--swap exchanges
// the bytes of every sample, for drives that give them big-endian). With
// --lookup (or --server HOST[:PORT]/PATH) rip takes the disc's titles from
// the editor's title cache or the track database first and writes the
// track's album, artist, title, number, year and genre into the file's
// information.
#include "commands.h"
#include "output_format.h"
#include "stored_options.h"
#include "terminal.h"

#include "audiofile/audio_register.h"
#include "base/errors.h"
#include "base/file_paths.h"
#include "cdrom/cd_reader_transform.h"
#include "cdrom/cd_status.h"
#include "cdrom/cddb_connection.h"
#include "cdrom/disc_lookup.h"
#include "cdrom/disc_reader.h"
#include "cdrom/drive_choice.h"
#include "cdrom/sg_drive.h"
#include "cdrom/title_cache.h"
#include "cdrom/track_saving.h"
#include "cdrom/track_tags.h"
#include "config/settings_key.h"
#include "engine/engine_context.h"
#include "engine/plugin_managers.h"
#include "storage/storage_context.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The defaults are 12 sectors per read with an overlap of 3; cdCommand keeps overlap below
// sectors. words holds the non-option arguments: "toc", or "rip", a track and an output path.
struct CdOptions {
    std::string device;
    long sectors = 12, overlap = 3;
    bool swap = false;
    std::string typeName;
    std::optional<long> format;
    bool lookup = false;
    std::string server; // empty: the editor's stored server, or the default
    std::vector<std::string> words;
};

// Status texts can end in newlines. These are trimmed so the texts can be joined into one error
// line.
std::string statusText(int status)
{
    std::string text = CdStatus::text(status);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// A sector count is formatted as minutes, seconds and frames at 75 sectors a second (4500 a
// minute). For example, 4650 gives 01:02:00: 4650 / 4500 = 1, 4650 / 75 % 60 = 2 and 4650 % 75 =
// 0.
std::string msf(int64_t sector)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(sector / 4500),
        static_cast<int>(sector / 75 % 60), static_cast<int>(sector % 75));
    return text;
}

// Seconds are rounded to the nearest sector, so 2.0 s gives sector 150.
int64_t sectorOf(double seconds)
{
    return static_cast<int64_t>(std::llround(seconds * 75.0));
}

// Opens the drive access and selects the device; prints why not.
bool openDisc(const CdOptions& options, DiscReader& reader, std::string& name)
{
    // The access layer's own error text is preferred; otherwise the status is turned into text.
    ChosenDrives chosen = openDriveAccess(DriveLayer::System);
    if (!chosen.access) {
        printError(chosen.error.empty() ? statusText(chosen.status) : chosen.error);
        return false;
    }
    int index = 0;
    long number = 0;
    // A non-negative number picks a drive by index. Any other text is a device path, which only
    // the SgDrive layer can add; addDevice returns the path's index. Drives are counted only when
    // no --device is given.
    if (!options.device.empty() && parseInteger(options.device.c_str(), number) && number >= 0) {
        index = static_cast<int>(number);
    } else if (!options.device.empty()) {
        auto* system = dynamic_cast<SgDrive*>(chosen.access.get());
        if (!system) {
            printError("--device takes a number for a disc image");
            return false;
        }
        index = system->addDevice(options.device);
    } else if (chosen.access->enumerate() == 0) {
        printError(statusText(CdStatus::NoDrives));
        return false;
    }
    reader.setDrive(std::move(chosen.access));
    // A non-zero status from the reader means failure; name is filled only on success.
    if (int status = reader.deviceName(index, name)) {
        printError(statusText(CdStatus::DeviceNameFailed) + statusText(status));
        return false;
    }
    if (int status = reader.testReady()) {
        printError(statusText(status));
        return false;
    }
    return true;
}

// The tracks, with a data track that ends the disc moved to where its
// session begins, so the last audio track ends where its session ends.
int readTracks(DiscReader& reader, DiscTracks& tracks, uint32_t& identifier)
{
    if (int status = reader.readToc(tracks, identifier))
        return status;
    // The table ends with a lead-out entry, so count is the number of real tracks.
    size_t count = tracks.size() - 1;
    // This needs at least two tracks with the last one data. The start of the track before it and
    // the data track's start are passed on for the session end.
    if (count >= 2 && tracks[count - 1].isData())
        reader.firstSessionEnd(tracks[count - 2].start, tracks[count - 1].start);
    return 0;
}

int printToc(DiscReader& reader, const std::string& name)
{
    DiscTracks tracks;
    uint32_t identifier = 0;
    // The TOC is listed as read; readTracks' data-track adjustment is not applied here.
    if (int status = reader.readToc(tracks, identifier)) {
        printError(statusText(CdStatus::TocFailed) + statusText(status));
        return exitFailure;
    }
    std::printf("drive: %s\n", name.c_str());
    std::printf("track  start     sector  length    type\n");
    for (size_t i = 0; i < tracks.size(); ++i) {
        const DiscTrack& track = tracks[i];
        // The printed sector subtracts the 150-sector (2 s) lead-in offset. A track at 2.0 s shows
        // 00:02:00 and sector 0.
        int64_t start = sectorOf(track.start);
        if (track.isLeadOut()) {
            std::printf("%5d  %s  %6lld            leadout\n", track.number, msf(start).c_str(),
                static_cast<long long>(start - 150));
            continue;
        }
        // A track's length runs to the next entry's start. This needs the lead-out to be last,
        // since lead-out entries skip this line.
        int64_t length = sectorOf(tracks[i + 1].start) - start;
        std::printf("%5d  %s  %6lld  %s  %s\n", track.number, msf(start).c_str(), static_cast<long long>(start - 150),
            msf(length).c_str(), track.isData() ? "data" : "audio");
    }
    std::printf("disc id: %08x\n", identifier);
    return exitSuccess;
}

// The disc's titles: from the title cache as the editor keeps it, else from
// the track database, kept in the cache for the next time; prints why
// not. Of several matches the first is taken, and named.
std::optional<Cddb::DiscInfo> lookUp(
    ConfigStore& settings, const CdOptions& options, uint32_t identifier, const DiscTracks& tracks)
{
    // The cache is keyed by the disc identifier and the track count without the lead-out.
    if (std::optional<Cddb::DiscInfo> cached = readTitleCache(identifier, tracks.size() - 1))
        return cached;
    // The CD dialog's stored server unless one is given.
    std::string server = options.server.empty() ? SettingsKey(settings, "CD Reader").readText("Url", Cddb::defaultServer)
                                                : options.server;
    // An unparsable stored server is reported as being unable to connect.
    std::optional<Cddb::Address> address = Cddb::parseAddress(server);
    if (!address) {
        printError(statusText(CdStatus::CannotConnect));
        return std::nullopt;
    }
    DiscLookup lookup;
    // The request goes over the parsed address; the int argument is not used.
    lookup.fetch = [&](const std::string& request, int) { return Cddb::fetchOverConnection(*address, request); };
    // Every multi-match answer takes entry 0, naming it on stderr.
    lookup.choose = [](const std::vector<Cddb::Match>& matches) {
        printError("several entries match the disc; taking [" + matches[0].category + "] " + matches[0].title);
        return 0;
    };
    DiscLookup::Outcome outcome = lookup.run(identifier, tracks);
    if (!outcome.found) {
        std::string why = outcome.message;
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        printError(why.empty() ? "the track database has no entry for the disc" : why);
        return std::nullopt;
    }
    // Only a found entry is cached, so a failed lookup is tried again next time.
    writeTitleCache(identifier, outcome.info);
    return outcome.info;
}

// The track number and the output type and format are checked before the disc is read. The TOC
// comes next, then the read settings, then the titles, then the speed, and the save comes last.
int rip(EngineContext& engine, const CdOptions& options, DiscReader& reader)
{
    const std::vector<AudioModule>& modules = engine.plugins().audio.modules();
    long number = 0;
    // cdCommand has already checked that words holds exactly three entries, so words[1] and
    // words[2] exist.
    if (!parseInteger(options.words[1].c_str(), number)) {
        printError("rip takes a track number");
        return exitUsage;
    }
    std::string out = absolutePath(options.words[2]);
    // With no --type, the type is chosen from the output path's extension.
    const OutputType type = chooseOutputType(modules, options.typeName, out);
    if (!type) {
        printError(options.typeName.empty() ? "no writable file type has the extension of " + out
                                            : "no writable file type is called " + options.typeName);
        return exitUsage;
    }
    // The format is asked for as 2 channels at 44100 Hz, the shape of CD audio.
    Referencer<Oap::Format> format = chooseOutputFormat(type, options.format, 2, 44100, nullptr);
    if (!format) {
        printError("no such format of " + std::string(type.type->name));
        return exitUsage;
    }
    // Only formats flagged as taking any rate have the rate forced to 44100.
    if (format->Flags() & Oap::AnyRate)
        format->SetRate(44100);

    DiscTracks tracks;
    uint32_t identifier = 0;
    if (int status = readTracks(reader, tracks, identifier)) {
        printError(statusText(CdStatus::TocFailed) + statusText(status));
        return exitFailure;
    }
    size_t index = 0;
    // The search stops before the lead-out. When no track has this number, index ends at size - 1,
    // which the next test rejects.
    while (index + 1 < tracks.size() && tracks[index].number != number)
        ++index;
    if (index + 1 >= tracks.size()) {
        printError("the disc has no track " + std::to_string(number));
        return exitFailure;
    }
    if (tracks[index].isData()) {
        printError(statusText(CdStatus::DataTrackInRange));
        return exitFailure;
    }
    // The overlap is set only if the buffers were accepted. The first non-zero status is the one
    // printed.
    if (int status = reader.setBuffers(static_cast<int>(options.sectors));
        status || (status = reader.setOverlap(static_cast<int>(options.overlap)))) {
        printError(statusText(status));
        return exitFailure;
    }
    InfoTable info;
    if (options.lookup) {
        std::optional<Cddb::DiscInfo> titles = lookUp(engine.settings(), options, identifier, tracks);
        if (!titles)
            return exitFailure;
        DiscTrack track = tracks[index];
        // Titles are indexed by position in the table, not by track number; a missing title leaves
        // the track's own.
        if (index < titles->titles.size())
            track.title = titles->titles[index];
        tagTrack(info, *titles, track);
    }
    int maximum = reader.maximumSpeed();
    // A drive that reports no maximum is sent 0xFFFF instead.
    reader.setSpeed(maximum > 0 ? maximum : 0xFFFF);
    reader.byteSwap = options.swap;

    TerminalProgress progress;
    TerminalAsker asker;
    DiscStretchSave save;
    save.workspace = engine.storage().workspaceFolder();
    save.path = out;
    save.format = format.get();
    save.start = tracks[index].start;
    // The stretch ends where the next entry starts. After readTracks that may be a moved
    // data-track start, or the lead-out.
    save.end = tracks[index + 1].start;
    save.mode = CdReadMode::Tracks;
    // Information is attached only when titles were looked up; otherwise save.info stays as
    // DiscStretchSave sets it.
    if (options.lookup)
        save.info = &info;
    save.asker = &asker;
    save.progress = &progress;
    // A non-zero code means the save failed. The drive's read status is added when one was
    // recorded.
    if (int code = saveDiscStretch(modules, reader, save)) {
        std::string why = Oerr::message(code);
        if (save.readStatus)
            why += " (" + statusText(save.readStatus) + ")";
        printError(out + ": " + why);
        return exitFailure;
    }
    return exitSuccess;
}

} // namespace

// --server implies --lookup and is checked as an address at once. The word list must be exactly
// "toc" or "rip TRACK OUT", and the overlap must be below the sectors before any drive is opened.
int cdCommand(EngineContext& engine, int argc, char** argv)
{
    CdOptions options;
    for (int i = 0; i < argc; ++i) {
        std::string argument = argv[i];
        // value returns null when nothing follows, without printing; each caller prints its own
        // message.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (argument == "--device") {
            const char* text = value();
            if (!text)
                return printError("--device takes a drive number or path"), exitUsage;
            options.device = text;
        } else if (argument == "--sectors" || argument == "--overlap") {
            const char* text = value();
            long number = 0;
            bool sectors = argument == "--sectors";
            // --sectors takes 6 to 27 and --overlap 0 to 25. For example, --sectors 5 is refused,
            // while --overlap 25 passes here but must still fall below the sectors.
            if (!text || !parseInteger(text, number) || number < (sectors ? 6 : 0) || number > (sectors ? 27 : 25))
                return printError(sectors ? "--sectors takes 6 to 27" : "--overlap takes 0 to 25"), exitUsage;
            (sectors ? options.sectors : options.overlap) = number;
        } else if (argument == "--swap") {
            options.swap = true;
        } else if (argument == "--lookup") {
            options.lookup = true;
        } else if (argument == "--server") {
            const char* text = value();
            if (!text || !Cddb::parseAddress(text))
                return printError("--server takes HOST[:PORT]/PATH"), exitUsage;
            options.server = text;
            options.lookup = true;
        } else if (argument == "--type") {
            const char* text = value();
            if (!text)
                return printError("--type takes a type name"), exitUsage;
            options.typeName = text;
        } else if (argument == "--format") {
            const char* text = value();
            long number = 0;
            if (!text || !parseInteger(text, number) || number < 0)
                return printError("--format takes an entry of the type's formats"), exitUsage;
            options.format = number;
        } else if (argument.size() > 1 && argument[0] == '-') {
            printError("unknown option: " + argument);
            return exitUsage;
        } else {
            options.words.push_back(argument);
        }
    }
    bool toc = options.words.size() == 1 && options.words[0] == "toc";
    bool ripping = options.words.size() == 3 && options.words[0] == "rip";
    if (!toc && !ripping) {
        printError("cd takes toc, or rip TRACK OUT");
        return exitUsage;
    }
    // With the defaults, 3 < 12 passes. --sectors 6 --overlap 6 fails here.
    if (options.overlap >= options.sectors) {
        printError("--overlap must be below --sectors");
        return exitUsage;
    }
    // Stored startup options are applied only after all arguments are valid, just before the drive
    // is opened.
    followStoredStartupOptions(engine);
    DiscReader reader;
    std::string name;
    if (!openDisc(options, reader, name))
        return exitFailure;
    return toc ? printToc(reader, name) : rip(engine, options, reader);
}

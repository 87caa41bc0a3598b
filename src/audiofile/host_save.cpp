/*
 * Saves a sound file through the type that writes the chosen format, and builds the save-format
 * table and the open-dialog filter from the modules' type entries. saveAudioFile checks the
 * request, asks about lost information and cues, sets the rate, refuses sizes the format cannot
 * hold, then creates the file, pulls audio through writeAll until the reader runs dry, and
 * finishes it. A failed save removes the path unless the file was never created. SaveFormatList
 * keeps, for each writable type, its formats followed by "Custom" and the stored presets, and
 * choose turns a row into a Format.
 */
#include "audiofile/host_save.h"

#include "audiofile/audio_base.h"
#include "audiofile/host_open.h"
#include "audiofile/audio_register.h"
#include "audiofile/plugin_loader.h"
#include "base/errors.h"
#include "base/shown_progress.h"

#include <algorithm>
#include <unistd.h>

namespace {

constexpr const char* infoLossMessage
    = "Note: File information (artist, title, copyright, etc.) cannot be stored in this file format.";
constexpr const char* cueLossMessage
    = "Cue points cannot be stored in this file format.  See \"Options | Storage\" to change the current "
      "import/export setting.\n\nExport cues to a separate file?";
constexpr const char* rateMessage = "The sampling rate for the output file could not be set.";
constexpr const char* tooLargeMessage
    = "The file is too large for this file format (4GB limit).  Use Extended Audio, Ogg, or WMA format instead.";

// With no asker the default answer stands, so a quiet save goes on past the information note and
// answers the cue question Yes.
int ask(Oap::Asker* asker, const char* message, int buttons, int defaultAnswer)
{
    return asker ? asker->Ask(message, buttons, defaultAnswer) : defaultAnswer;
}

// Splits a comma list and trims spaces, dropping empty pieces: "wav, wave,," gives {"wav",
// "wave"}, and null gives an empty list.
std::vector<std::string> splitExtensions(const char* extensions)
{
    std::vector<std::string> list;
    std::string current;
    for (const char* p = extensions ? extensions : "";; ++p) {
        if (*p == ',' || *p == 0) {
            size_t first = current.find_first_not_of(' ');
            size_t last = current.find_last_not_of(' ');
            if (first != std::string::npos)
                list.push_back(current.substr(first, last - first + 1));
            current.clear();
            if (*p == 0)
                break;
        } else {
            current += *p;
        }
    }
    return list;
}

// Returns 0 once read gives zero frames, the negated code when read returns a negative number (-17
// gives 17), the first nonzero Write code, or Cancelled when progress refuses to go on. Progress
// is in seconds: 88200 frames at 44100 Hz shows 2.0, and rate 0 always shows 0.
int writeAll(Oap::AudioFile& file, const SaveRequest& request)
{
    ShownProgress shown(request.progress);
    // Stereo room whatever the format: a stream narrowing stereo to mono
    // fills the caller's block with stereo frames before it narrows them.
    std::vector<float> buffer(static_cast<size_t>(savePieceFrames) * 2);
    int64_t written = 0;
    double seconds = request.rate > 0 ? 1.0 / request.rate : 0.0;
    for (;;) {
        int got = request.read(buffer.data(), savePieceFrames);
        if (got < 0)
            return -got;
        if (got == 0)
            return 0;
        int code = file.Write(buffer.data(), got);
        if (code != 0)
            return code;
        written += got;
        if (request.progress && !request.progress->update(static_cast<double>(written) * seconds))
            return Oerr::Cancelled;
    }
}

} // namespace

SaveResult saveAudioFile(const std::vector<AudioModule>& modules, const SaveRequest& request)
{
    File handed;
    handed.adopt(request.descriptor);
    SaveResult result;
    if (!request.format || !request.read) {
        result.code = Oerr::InvalidParameter;
        return result;
    }
    Referencer<Oap::AudioFile> file(createForFormat(modules, *request.format));
    if (!file) {
        result.code = Oerr::TypeNotSupported;
        return result;
    }
    int flags = file->Flags();
    // Asked only when the type cannot store information and there is some to lose; Cancel ends the
    // save before anything is created.
    if (!(flags & Oap::StoresInfo) && request.info && request.info->hasInformationToLose()
        && ask(request.asker, infoLossMessage, Oap::AnswerOk | Oap::AnswerCancel, Oap::AnswerOk) == Oap::AnswerCancel) {
        result.code = Oerr::Cancelled;
        return result;
    }
    // A side file for cues makes the question moot; Yes sets exportCues for the caller, No saves
    // without the cues.
    if (!(flags & Oap::StoresCues) && request.cues && request.cues->count > 0 && !request.cueSideFile) {
        int answer
            = ask(request.asker, cueLossMessage, Oap::AnswerYes | Oap::AnswerNo | Oap::AnswerCancel, Oap::AnswerYes);
        if (answer == Oap::AnswerCancel) {
            result.code = Oerr::Cancelled;
            return result;
        }
        result.exportCues = answer == Oap::AnswerYes;
    }
    int formatFlags = request.format->Flags();
    // An AnyRate format takes the request's rate; if it refuses, the user is told and the save
    // ends as Cancelled.
    if ((formatFlags & Oap::AnyRate) && request.format->SetRate(request.rate) != 0) {
        ask(request.asker, rateMessage, Oap::AnswerOk, Oap::AnswerOk);
        result.code = Oerr::Cancelled;
        return result;
    }
    // Bit rate times seconds, over 8: 1411200 with 441000 frames at 44100 Hz is 10 s, giving
    // 1764000 bytes. Rate 0 gives 0.
    const double expectedBytes = request.rate > 0
        ? static_cast<double>(request.format->BitRate()) * (static_cast<double>(request.length) / request.rate) / 8
        : 0.0;
    // Checked only for formats without Beyond4GB and with a known rate.
    if (!(formatFlags & Oap::Beyond4GB) && request.rate > 0) {
        if (expectedBytes > fourGigabyteLimit) {
            ask(request.asker, tooLargeMessage, Oap::AnswerOk, Oap::AnswerOk);
            result.code = Oerr::Cancelled;
            return result;
        }
    }

    // Sorted before the type gets them, so it sees them in the list's order.
    if (request.cues)
        request.cues->sort();
    file->Attach(request.cues, request.info, request.asker);
    // A plug-in's type knows only names: it opens the file that is there.
    auto* own = dynamic_cast<AudioBase*>(file.get());
    // A plug-in type gets no descriptor: it is closed and the type creates the file by path. An
    // own type learns the expected size and writes on the handed descriptor when it is open,
    // otherwise by path too.
    if (!own)
        handed.close();
    else
        own->expectDataBytes(static_cast<int64_t>(expectedBytes));
    int code = own && handed.isOpen() ? own->createOn(handed.release(), request.format)
                                      : file->Create(request.path.c_str(), request.format);
    // Finish runs even after a failed write, and the write's code wins over Finish's.
    if (code == 0) {
        code = writeAll(*file, request);
        int finished = file->Finish();
        if (code == 0)
            code = finished;
    }
    // CannotCreate means the file was never created, so the name is not ours.
    if (code != 0 && code != Oerr::CannotCreate)
        ::unlink(request.path.c_str());
    result.code = code;
    return result;
}

// Gives "Name (*.first extension)", and a plug-in type gets its module appended: name "Wave",
// extensions "wav,wave", module "x" gives "Wave (*.wav)   <x>".
std::string typeLabel(const Oap::TypeEntry& type, const AudioModule& module, bool builtin)
{
    std::vector<std::string> extensions = splitExtensions(type.extensions);
    std::string label = std::string(type.name) + " (*." + (extensions.empty() ? "" : extensions[0]) + ")";
    if (!builtin)
        label += "   <" + module.name + ">";
    return label;
}

// One table per writable type whose module yields at least one format. Rows are the format
// descriptions, then, for types with options, "Custom" and one "Preset: " row per stored preset
// except "Default"; realFormats marks where the real formats end. A DefaultFormat entry sets the
// stereo or mono default by its channel count.
SaveFormatList::SaveFormatList(const std::vector<AudioModule>& modules, PresetSource presets)
    : presets_(std::move(presets))
{
    for (size_t m = 0; m < modules.size(); ++m) {
        const AudioModule& module = modules[m];
        if (!module.table)
            continue;
        for (int t = 0; t < module.table->typeCount; ++t) {
            const Oap::TypeEntry& entry = module.table->types[t];
            if (!(entry.flags & Oap::CanWrite))
                continue;
            // A type whose module throws is left out of the list; the rest stay.
            Referencer<Oap::FormatList> formats(
                callPlugin<Oap::FormatList*>(module.name, logToStderr, nullptr, [&]() -> Oap::FormatList* {
                    Referencer<Oap::AudioFile> file(createAudioFile(module, entry.name));
                    return file ? file->Formats() : nullptr;
                }));
            if (!formats || formats->count == 0)
                continue;
            TypeTable table;
            table.label = typeLabel(entry, module, module.name == builtinModuleName);
            table.formats = formats;
            table.module = &module;
            table.typeName = entry.name;
            table.hasOptions = (entry.flags & Oap::HasOptions) != 0;
            table.realFormats = formats->count;
            for (int i = 0; i < formats->count; ++i) {
                Oap::Format* format = formats->Get(i);
                format->moduleName = module.name.c_str();
                if (format->Flags() & Oap::DefaultFormat)
                    (format->Channels() == 2 ? table.defaultStereo : table.defaultMono) = i;
                const char* description = format->Description();
                table.texts.emplace_back(description ? description : "");
            }
            if (table.hasOptions) {
                table.texts.emplace_back("Custom");
                if (presets_.names)
                    for (const std::string& preset : presets_.names("File\\" + module.name, entry.name))
                        if (preset != "Default")
                            table.texts.push_back("Preset: " + preset);
            }
            labels_.push_back(table.label);
            types_.push_back(std::move(table));
        }
    }
}

// Rows below realFormats return the type's own format. Later rows build a new object and load
// settings into it: "Custom" loads the "Default" preset, and "Preset: Loud" loads "Loud". With
// realFormats 3 and rows [a, b, c, Custom, Preset: Loud], entry 4 loads "Loud".
Oap::Format* SaveFormatList::choose(int type, int entry)
{
    if (type < 0 || type >= static_cast<int>(types_.size()))
        return nullptr;
    TypeTable& table = types_[static_cast<size_t>(type)];
    if (entry < 0 || entry >= static_cast<int>(table.texts.size()))
        return nullptr;
    if (entry < table.realFormats)
        return table.formats->Get(entry);
    Referencer<Oap::AudioFile> file(
        guardPlugin(table.module->name, [&] { return createAudioFile(*table.module, table.typeName.c_str()); }));
    if (!file)
        return nullptr;
    file->moduleName = table.module->name.c_str();
    const std::string& text = table.texts[static_cast<size_t>(entry)];
    bool custom = text == "Custom";
    std::string preset = custom ? "Default" : text.substr(std::string("Preset: ").size());
    bool loaded = presets_.load && presets_.load("File\\" + table.module->name, table.typeName, preset, *file);
    // Custom without stored settings is the type's own; a named preset that
    // does not load must not turn silently into other settings.
    if (!custom && !loaded)
        return nullptr;
    // Kept in the table, so the returned pointer lives until the same type is chosen again.
    table.chosen = Referencer<Oap::Format>(file->CurrentFormat());
    if (table.chosen)
        table.chosen->moduleName = table.module->name.c_str();
    return table.chosen.get();
}

// Builds "Supported files|*.wav;*.wave;...", then a "|label|pattern" pair for each readable type,
// and ends with "|All (*.*)|*.*".
std::string openDialogFilter(const std::vector<AudioModule>& modules)
{
    std::string all;
    std::string entries;
    for (size_t m = 0; m < modules.size(); ++m) {
        const AudioModule& module = modules[m];
        if (!module.table)
            continue;
        for (int t = 0; t < module.table->typeCount; ++t) {
            const Oap::TypeEntry& entry = module.table->types[t];
            if (!(entry.flags & Oap::CanRead))
                continue;
            std::string pattern;
            for (const std::string& extension : splitExtensions(entry.extensions))
                pattern += (pattern.empty() ? "*." : ";*.") + extension;
            all += (all.empty() ? "" : ";") + pattern;
            entries += "|" + typeLabel(entry, module, module.name == builtinModuleName) + "|" + pattern;
        }
    }
    return "Supported files|" + all + entries + "|All (*.*)|*.*";
}

// ostrevan-cli info FILE...: what a sound file holds, opened in place.
#include "commands.h"
#include "forced_input.h"
#include "terminal.h"

#include "audiofile/audio_register.h"
#include "base/errors.h"
#include "document/sound_document.h"
#include "engine/engine_context.h"
#include "engine/plugin_managers.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Seconds are frames divided by rate, e.g. 88200 frames at 44100 Hz print as 2.
void printInfo(SoundDocument& document)
{
    Oap::Format& format = *document.format;
    std::printf("file: %s\n", document.fileName.c_str());
    std::printf("type: %s\n", format.TypeName());
    // Like type labels, only a plug-in module is named.
    if (format.moduleName && std::strcmp(format.moduleName, builtinModuleName) != 0)
        std::printf("module: %s\n", format.moduleName);
    std::printf("format: %s\n", format.Description());
    std::printf("rate: %d\n", document.rate());
    std::printf("channels: %d\n", document.channels());
    std::printf("frames: %lld\n", static_cast<long long>(document.length()));
    std::printf("seconds: %s\n", numberText(static_cast<double>(document.length()) / document.rate()).c_str());
    for (int i = 0; i < document.cues.count; ++i) {
        const Oap::CuePoint* cue = document.cues.Get(i);
        std::printf("cue: %s %s\n", numberText(cue->position).c_str(), cue->name);
    }
    // Only info items with non-empty text are printed, each under its control name.
    for (int item = 0; item < Oap::infoItemCount; ++item) {
        const char* text = document.info.Get(item);
        if (text && *text)
            std::printf("info: %s %s\n", InfoItem::items[item].controlName, text);
    }
}

} // namespace

// Options may come anywhere. A --type or --format with no value after it fails its i + 1 < argc
// test and is taken as a file name.
int infoCommand(EngineContext& engine, int argc, char** argv)
{
    ForcedInput forced;
    std::vector<char*> files;
    for (int i = 0; i < argc; ++i) {
        bool bad = false;
        if (parseRawOption(argc, argv, i, forced, bad)) {
            if (bad)
                return exitUsage;
        } else if (std::strcmp(argv[i], "--type") == 0 && i + 1 < argc) {
            forced.type = argv[++i];
        } else if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
            long number = 0;
            if (!parseInteger(argv[++i], number) || number < 0) {
                printError("--format needs a whole number");
                return exitUsage;
            }
            forced.format = number;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        printError("info needs at least one file");
        return exitUsage;
    }
    // Raw settings without --type are refused rather than silently ignored.
    if (!forced.wanted() && (forced.format || forced.rate || forced.channels || forced.skip)) {
        printError("--format and the --raw- options need --type, e.g. --type Raw");
        return exitUsage;
    }
    TerminalAsker asker;
    int status = exitSuccess;
    DocumentContext documents = makeDocumentContext(engine);
    SoundDocument::OpenOptions options;
    options.asker = &asker;
    options.quiet = true;
    // The forced format is set up once and applies to every file listed.
    if (forced.wanted() && !forced.applyTo(options, documents.audioModules()))
        return exitUsage;
    // A blank line separates the reports. A file that fails to open prints its error and sets
    // exitFailure, but the remaining files are still reported.
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0)
            std::printf("\n");
        try {
            SoundDocument document(documents, files[i], TempFileKind, nullptr, options);
            printInfo(document);
        } catch (const Oerr::Exception& error) {
            // A plug-in's failure carries its own text.
            printError(std::string(files[i]) + ": " + error.what());
            status = exitFailure;
        }
    }
    return status;
}

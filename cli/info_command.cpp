// ostrevan-cli info FILE...: what a sound file holds, opened in place.
#include "commands.h"
#include "terminal.h"

#include "base/errors.h"
#include "document/sound_document.h"

#include <cstdio>
#include <cstring>

namespace {

void printInfo(SoundDocument& document)
{
    Oap::Format& format = *document.format;
    std::printf("file: %s\n", document.fileName.c_str());
    std::printf("type: %s\n", format.TypeName());
    std::printf("format: %s\n", format.Description());
    std::printf("rate: %d\n", document.rate());
    std::printf("channels: %d\n", document.channels());
    std::printf("frames: %lld\n", static_cast<long long>(document.length()));
    std::printf("seconds: %s\n", numberText(static_cast<double>(document.length()) / document.rate()).c_str());
    for (int i = 0; i < document.cues.count; ++i) {
        const Oap::CuePoint* cue = document.cues.Get(i);
        std::printf("cue: %s %s\n", numberText(cue->position).c_str(), cue->name);
    }
    for (int item = 0; item < Oap::infoItemCount; ++item) {
        const char* text = document.info.Get(item);
        if (text && *text)
            std::printf("info: %s %s\n", InfoItem::items[item].controlName, text);
    }
}

} // namespace

int infoCommand(int argc, char** argv)
{
    if (argc < 1) {
        printError("info needs at least one file");
        return exitUsage;
    }
    TerminalAsker asker;
    int status = exitSuccess;
    DocumentContext documents;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            std::printf("\n");
        try {
            SoundDocument::OpenOptions options;
            options.asker = &asker;
            options.quiet = true;
            SoundDocument document(documents, argv[i], TempFileKind, nullptr, options);
            printInfo(document);
        } catch (const Oerr::Exception& error) {
            printError(std::string(argv[i]) + ": " + Oerr::message(error.code()));
            status = exitFailure;
        }
    }
    return status;
}

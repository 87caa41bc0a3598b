#include "audiofile/audio_register.h"

#include "audiofile/aiff.h"
#include "audiofile/matlab.h"
#include "audiofile/mpeg.h"
#include "audiofile/media_file.h"
#include "audiofile/raw_file.h"
#include "audiofile/sample_dump.h"
#include "audiofile/sun.h"
#include "audiofile/voc.h"
#include "audiofile/vox.h"
#include "audiofile/wave.h"
#include "audiofile/xac.h"
#include "base/file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace {

bool decodersDisabled = false;
Oap::Asker* configureAsker = nullptr;

int configureBuiltin(void*)
{
    const char* question
        = decodersDisabled ? "Восстановить системные декодеры?" : "Отключить системные декодеры в этом сеансе?";
    int answer = configureAsker ? configureAsker->Ask(question, Oap::AnswerYes | Oap::AnswerNo, Oap::AnswerYes)
                                : Oap::AnswerNo;
    if (answer == Oap::AnswerYes)
        decodersDisabled = !decodersDisabled;
    return 0;
}

bool isPath(const char* text)
{
    return text[0] == '/' || text[0] == '.' || text[0] == '\\' || (text[0] != 0 && text[1] == ':');
}

Oap::AudioFile* probePath(const std::string& path)
{
    File file;
    if (!file.openForReading(path))
        return nullptr;
    uint8_t bytes[probeBytes];
    int64_t count = file.read(bytes, probeBytes);
    if (count < 0)
        return nullptr;
    file.close();
    std::string extension = probeExtension(path);
    for (const AudioRegister& record : audioRegisters())
        if (record.probe && record.probe(path, bytes, static_cast<int>(count), extension))
            return record.factory();
    return nullptr;
}

} // namespace

const std::vector<AudioRegister>& audioRegisters()
{
    static const std::vector<AudioRegister> records = {
        { "Wave", Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues, "wav, w64", Wave::probe,
            Wave::create },
        { "MPEG Audio", Oap::HasOptions | Oap::CanRead | Oap::CanWrite | Oap::StoresInfo, "mp3", Mpeg::probe,
            Mpeg::create },
        { "Extended Audio", Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues, "xac", Xac::probe,
            Xac::create },
        { "Apple", Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues, "aif, aiff", Aiff::probe,
            Aiff::createApple },
        { "Apple-C", Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues, "afc, aifc", Aiff::probe,
            Aiff::createAppleC },
        { "Amiga", Oap::CanRead | Oap::CanWrite | Oap::StoresInfo, "iff", Aiff::probe, Aiff::createAmiga },
        { "Sun", Oap::CanRead | Oap::CanWrite, "au", Sun::probe, Sun::create },
        { "Sound Blaster", Oap::CanRead | Oap::CanWrite, "voc", Voc::probe, Voc::create },
        { "MIDI Instrument Sample", Oap::CanRead | Oap::CanWrite, "sds", SampleDump::probe, SampleDump::create },
        { "Sample Vision", Oap::CanRead | Oap::CanWrite, "smp", SampleVision::probe, SampleVision::create },
        { "Dialogic", Oap::CanRead | Oap::CanWrite | Oap::Headerless, "vox", nullptr, Vox::create },
        { "Matlab", Oap::CanRead | Oap::CanWrite, "mat", Matlab::probe, Matlab::create },
        // Raw files have no probe: they open only with a format.
        { "Raw", Oap::HasOptions | Oap::CanRead | Oap::CanWrite | Oap::Headerless, "snd, raw", nullptr, Raw::create },
        { "Numerical Text", Oap::CanRead | Oap::CanWrite, "txt", Text::probe, Text::create },
        { "Ostrevan Tmp File", Oap::CanRead, "tmp", Tmp::probe, Tmp::create },
        // Last: it trial-opens whatever no other type recognised.
        { "System", Oap::CanRead, "avi, mp2, mov, mpg, mp4, ac3, aac, wmv, m4a, flac, ogg, opus", MediaFile::probe,
            MediaFile::create },
    };
    return records;
}

const Oap::Interface& builtinInterface()
{
    static const std::vector<Oap::TypeEntry> entries = [] {
        std::vector<Oap::TypeEntry> list;
        for (const AudioRegister& record : audioRegisters())
            list.push_back({ record.name, record.flags, record.extensions });
        return list;
    }();
    static const Oap::Interface table
        = { 1.0f, static_cast<int>(entries.size()), entries.data(), createBuiltinAudioFile, configureBuiltin };
    return table;
}

Oap::AudioFile* createBuiltinAudioFile(const char* nameOrPath)
{
    if (!nameOrPath || !*nameOrPath)
        return nullptr;
    if (isPath(nameOrPath))
        return probePath(nameOrPath);
    for (const AudioRegister& record : audioRegisters())
        if (std::strcmp(record.name, nameOrPath) == 0)
            return record.factory();
    return nullptr;
}

std::string probeExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot);
    if (extension.size() >= 50)
        return {};
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool systemDecodersDisabled()
{
    return decodersDisabled;
}

void setConfigureAsker(Oap::Asker* asker)
{
    configureAsker = asker;
}

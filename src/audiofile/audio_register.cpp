/*
 * Builds the program's own file-type registry and answers requests for objects from it.
 * audioRegisters holds one static list whose order is the probe order, and builtinInterface
 * derives the plug-in table's entries from that list once. createBuiltinAudioFile either matches a
 * type name or, for a path, reads the file's first probeBytes once. It then asks each record's
 * probe in order, and the first that accepts makes the object with the caller's choices.
 * probeExtension supplies the extension the probes compare against.
 */
#include "audiofile/audio_register.h"

#include "audiofile/aiff.h"
#include "audiofile/flac.h"
#include "audiofile/matlab.h"
#include "audiofile/media_file.h"
#include "audiofile/mpeg.h"
#include "audiofile/ogg_vorbis.h"
#include "audiofile/opus_file.h"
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

namespace {

// The types that make their objects alone.
template <Oap::AudioFile* (*make)()> Oap::AudioFile* madeAlone(const FileTypeChoices&)
{
    // Adapts a no-argument create to the Factory signature; the choices are dropped.
    return make();
}

bool isPath(const char* text)
{
    // A leading '/', '.' or '\\', or a ':' in second place as in "C:\x.wav", marks a path; a name
    // such as "Wave" fails every test. The check on text[0] keeps text[1] from being read past an
    // empty string's terminator.
    return text[0] == '/' || text[0] == '.' || text[0] == '\\' || (text[0] != 0 && text[1] == ':');
}

Oap::AudioFile* probePath(const std::string& path, const FileTypeChoices& choices)
{
    File file;
    if (!file.openForReading(path))
        return nullptr;
    // Short files give a count below probeBytes, and probes get that count so they stop where the
    // data ends.
    uint8_t bytes[probeBytes];
    int64_t count = file.read(bytes, probeBytes);
    if (count < 0)
        return nullptr;
    file.close();
    std::string extension = probeExtension(path);
    // Records without a probe never match a path. System-decoder records are skipped unless the
    // choices allow them, and "System" sits last so it sees only what the others rejected.
    for (const AudioRegister& record : audioRegisters())
        if (record.probe && (choices.systemDecodersAllowed || !record.systemDecoders)
            && record.probe(path, bytes, static_cast<int>(count), extension))
            return record.factory(choices);
    return nullptr;
}

} // namespace

const std::vector<AudioRegister>& audioRegisters()
{
    // A function-local static, so it is built once on first call.
    static const std::vector<AudioRegister> records = {
        { "Wave", Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues, "wav, w64", Wave::probe,
            Wave::create },
        { "MPEG Audio", Oap::HasOptions | Oap::CanRead | Oap::CanWrite | Oap::StoresInfo, "mp3", Mpeg::probe,
            madeAlone<Mpeg::create> },
        { "Extended Audio", Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues, "xac", Xac::probe,
            madeAlone<Xac::create> },
        { "Apple", Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues, "aif, aiff", Aiff::probe,
            madeAlone<Aiff::createApple> },
        { "Apple-C", Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues, "afc, aifc", Aiff::probe,
            madeAlone<Aiff::createAppleC> },
        { "Amiga", Oap::CanRead | Oap::CanWrite | Oap::StoresInfo, "iff", Aiff::probe, madeAlone<Aiff::createAmiga> },
        { "Sun", Oap::CanRead | Oap::CanWrite, "au", Sun::probe, madeAlone<Sun::create> },
        { "Sound Blaster", Oap::CanRead | Oap::CanWrite, "voc", Voc::probe, madeAlone<Voc::create> },
        { "MIDI Instrument Sample", Oap::CanRead | Oap::CanWrite, "sds", SampleDump::probe,
            madeAlone<SampleDump::create> },
        { "Sample Vision", Oap::CanRead | Oap::CanWrite, "smp", SampleVision::probe, madeAlone<SampleVision::create> },
        { "Dialogic", Oap::CanRead | Oap::CanWrite | Oap::Headerless, "vox", nullptr, madeAlone<Vox::create> },
        { "Matlab", Oap::CanRead | Oap::CanWrite, "mat", Matlab::probe, madeAlone<Matlab::create> },
        // Raw files have no probe: they open only with a format.
        { "Raw", Oap::HasOptions | Oap::CanRead | Oap::CanWrite | Oap::Headerless, "snd, raw", nullptr,
            madeAlone<Raw::create> },
        { "Numerical Text", Oap::CanRead | Oap::CanWrite, "txt", Text::probe, madeAlone<Text::create> },
        { "Ostrevan Tmp File", Oap::CanRead, "tmp", Tmp::probe, madeAlone<Tmp::create> },
        { "FLAC", Oap::HasOptions | Oap::CanRead | Oap::CanWrite | Oap::StoresInfo | Oap::StoresCues, "flac",
            Flac::probe,
            madeAlone<Flac::create> },
        // Written here, opened by the system decoders.
        { "Ogg Vorbis", Oap::HasOptions | Oap::CanWrite | Oap::StoresInfo, "ogg, oga", nullptr,
            madeAlone<OggVorbis::create> },
        { "Opus", Oap::HasOptions | Oap::CanWrite | Oap::StoresInfo, "opus", nullptr, madeAlone<OpusFile::create> },
        // Last: it trial-opens whatever no other type recognised.
        { "System", Oap::CanRead, MediaFile::extensions, MediaFile::probe,
            madeAlone<MediaFile::create>, true },
    };
    return records;
}

const Oap::Interface& builtinInterface()
{
    // The table points into entries.data(), so this vector must stay alive and unchanged for as
    // long as the table is used.
    static const std::vector<Oap::TypeEntry> entries = [] {
        std::vector<Oap::TypeEntry> list;
        for (const AudioRegister& record : audioRegisters())
            list.push_back({ record.name, record.flags, record.extensions });
        return list;
    }();
    // The create lambda passes no choices, so objects get FileTypeChoices{}; the trailing null is
    // the absent configure.
    static const Oap::Interface table = { 1.0f, static_cast<int>(entries.size()), entries.data(),
        [](const char* nameOrPath) { return createBuiltinAudioFile(nameOrPath); }, nullptr };
    return table;
}

Oap::AudioFile* createBuiltinAudioFile(const char* nameOrPath, const FileTypeChoices& choices)
{
    if (!nameOrPath || !*nameOrPath)
        return nullptr;
    if (isPath(nameOrPath))
        return probePath(nameOrPath, choices);
    // Exact byte comparison: "wave" does not find "Wave".
    for (const AudioRegister& record : audioRegisters())
        if (std::strcmp(record.name, nameOrPath) == 0)
            return record.factory(choices);
    return nullptr;
}

std::string probeExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "/a/b.d/file" gives empty, while
    // "/x/Song.MP3" gives ".mp3" with its dot.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string extension = path.substr(dot);
    if (extension.size() >= 50)
        return {};
    // Each char goes through unsigned char, because tolower is undefined for negative values other
    // than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

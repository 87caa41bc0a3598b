#include "audiofile/save_format.h"

#include "audiofile/audio_register.h"

Referencer<Oap::Format> formatFor(
    const AudioModule& module, const std::string& typeName, int channels, int rate, Oap::Format* current)
{
    auto cloneOf = [&](Oap::Format* format) {
        Referencer<Oap::Format> clone(format ? format->Clone() : nullptr);
        if (clone) {
            clone->moduleName = module.name.c_str();
            if (clone->Channels() != channels)
                clone->SetChannels(channels);
            if (clone->Rate() != rate && (clone->Flags() & Oap::AnyRate))
                clone->SetRate(rate);
        }
        return clone;
    };
    // A format no module has claimed yet is taken as the module's.
    if (current && typeName == current->TypeName() && current->Channels() == channels
        && (!current->moduleName || module.name == current->moduleName))
        return cloneOf(current);
    Referencer<Oap::AudioFile> file(createAudioFile(module, typeName.c_str()));
    Referencer<Oap::FormatList> formats(file ? file->Formats() : nullptr);
    Oap::Format* fallback = nullptr;
    for (int i = 0; formats && i < formats->count; ++i) {
        Oap::Format* format = formats->Get(i);
        if (format->Channels() != channels)
            continue;
        if (format->Flags() & Oap::DefaultFormat)
            return cloneOf(format);
        fallback = fallback ? fallback : format;
    }
    return cloneOf(fallback);
}

Referencer<Oap::Format> formatFor(
    const std::vector<AudioModule>& modules, const std::string& typeName, int channels, int rate, Oap::Format* current)
{
    return formatFor(builtinModuleOf(modules), typeName, channels, rate, current);
}

Referencer<Oap::Format> formatFor(const std::string& typeName, int channels, int rate, Oap::Format* current)
{
    return formatFor(builtinModules(), typeName, channels, rate, current);
}

int typeNamed(SaveFormatList& list, const std::string& typeName)
{
    for (size_t t = 0; t < list.types().size(); ++t)
        if (list.types()[t].typeName == typeName)
            return static_cast<int>(t);
    return -1;
}

std::string typeExtension(const TypeTable& table)
{
    const Oap::Interface* types = table.module ? table.module->table : nullptr;
    for (int t = 0; types && t < types->typeCount; ++t)
        if (table.typeName == types->types[t].name)
            return firstExtension(types->types[t]);
    return {};
}

std::string firstExtension(const Oap::TypeEntry& type)
{
    const std::string extensions = type.extensions ? type.extensions : "";
    const std::string first = extensions.substr(0, extensions.find(','));
    const size_t start = first.find_first_not_of(' ');
    const size_t end = first.find_last_not_of(' ');
    return start == std::string::npos ? std::string() : first.substr(start, end - start + 1);
}

int entryNamed(const TypeTable& table, const std::string& text)
{
    for (size_t e = 0; e < table.texts.size(); ++e)
        if (table.texts[e] == text)
            return static_cast<int>(e);
    return -1;
}

int proposedEntry(const TypeTable& table, int channels, Oap::Format* current)
{
    if (table.texts.empty())
        return -1;
    bool sameModule = !current || !current->moduleName || !table.module || table.module->name == current->moduleName;
    if (current && sameModule && table.typeName == current->TypeName() && current->Channels() == channels) {
        for (int e = 0; e < table.realFormats; ++e) {
            Oap::Format* format = table.formats->Get(e);
            if (format->Channels() == channels && format->Matches(current))
                return e;
        }
        // The same layout may be stored under another header (24-bit PCM
        // with or without the extensible header): an entry that describes
        // itself alike at the sound's rate is the sound's own.
        std::string own = current->Description() ? current->Description() : "";
        for (int e = 0; e < table.realFormats; ++e) {
            Referencer<Oap::Format> format(table.formats->Get(e)->Clone());
            if (!format || format->Channels() != channels)
                continue;
            if (format->Flags() & Oap::AnyRate)
                format->SetRate(current->Rate());
            const char* description = format->Description();
            if (description && own == description)
                return e;
        }
    }
    int preset = channels == 2 ? table.defaultStereo : table.defaultMono;
    if (preset >= 0)
        return preset;
    for (int e = 0; e < table.realFormats; ++e)
        if (table.formats->Get(e)->Channels() == channels)
            return e;
    return 0;
}

Referencer<Oap::Format> defaultSaveFormat(
    SaveFormatList& list, const std::string& typeName, const std::string& attributes, int channels)
{
    int type = typeNamed(list, typeName);
    if (type < 0)
        return {};
    const TypeTable& table = list.types()[static_cast<size_t>(type)];
    int entry = entryNamed(table, attributes);
    if (entry < 0)
        entry = proposedEntry(table, channels, nullptr);
    Oap::Format* chosen = list.choose(type, entry);
    Referencer<Oap::Format> format(chosen ? chosen->Clone() : nullptr);
    if (!format)
        return {};
    format->moduleName = chosen->moduleName;
    // One stored text serves mono and stereo sounds alike.
    if (format->Channels() != channels)
        format->SetChannels(channels);
    return format;
}

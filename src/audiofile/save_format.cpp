/*
 * Chooses save formats and file names for sound types. formatFor keeps the sound's current format
 * when type, channels and module agree. Otherwise it takes the module's entry marked DefaultFormat
 * for the channel count, or else the first entry with that count, and clones it with the channels,
 * rate and module name set. The extension helpers compare a name's last extension,
 * case-insensitively, against a type's comma-separated extension list, and saveNameFor appends the
 * first listed extension when the name has none of them. proposedEntry and proposedEntryKeeping
 * pick an entry index in a TypeTable: the entry matching the current format, then one described
 * alike, then the preset default, then the first entry with the channel count, else 0.
 * defaultSaveFormat joins these with list.choose into a cloned format.
 */
#include "audiofile/save_format.h"

#include "audiofile/audio_register.h"

#include <cctype>

Referencer<Oap::Format> formatFor(
    const AudioModule& module, const std::string& typeName, int channels, int rate, Oap::Format* current)
{
    auto cloneOf = [&](Oap::Format* format) {
        // A null format, or a failed Clone, yields an empty result.
        Referencer<Oap::Format> clone(format ? format->Clone() : nullptr);
        if (clone) {
            // The clone points into module.name, so it stays valid only while the module does.
            clone->moduleName = module.name.c_str();
            if (clone->Channels() != channels)
                clone->SetChannels(channels);
            // Formats without AnyRate keep their own rate.
            if (clone->Rate() != rate && (clone->Flags() & Oap::AnyRate))
                clone->SetRate(rate);
        }
        return clone;
    };
    // A format no module has claimed yet is taken as the module's.
    if (current && typeName == current->TypeName() && current->Channels() == channels
        && (!current->moduleName || module.name == current->moduleName))
        return cloneOf(current);
    // A type the module cannot create leaves formats empty, so the loop is skipped and an empty
    // format comes back.
    Referencer<Oap::AudioFile> file(createAudioFile(module, typeName.c_str()));
    Referencer<Oap::FormatList> formats(file ? file->Formats() : nullptr);
    Oap::Format* fallback = nullptr;
    for (int i = 0; formats && i < formats->count; ++i) {
        Oap::Format* format = formats->Get(i);
        if (format->Channels() != channels)
            continue;
        // The first DefaultFormat entry with the channel count wins at once; otherwise the first
        // entry with that count is kept as fallback.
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
    // The type's entry is found by name in the module's interface table; no module or no such name
    // gives an empty extension.
    const Oap::Interface* types = table.module ? table.module->table : nullptr;
    for (int t = 0; types && t < types->typeCount; ++t)
        if (table.typeName == types->types[t].name)
            return firstExtension(types->types[t]);
    return {};
}

std::string firstExtension(const Oap::TypeEntry& type)
{
    const std::string extensions = type.extensions ? type.extensions : "";
    // Takes the first comma-separated item with spaces trimmed: " wav , bwf" gives "wav", and an
    // all-space item gives empty.
    const std::string first = extensions.substr(0, extensions.find(','));
    const size_t start = first.find_first_not_of(' ');
    const size_t end = first.find_last_not_of(' ');
    return start == std::string::npos ? std::string() : first.substr(start, end - start + 1);
}

namespace {

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension of a name's last component, without its dot; empty when it
// has none (a leading dot starts a hidden name, not an extension).
std::string extensionOfName(const std::string& name)
{
    // Only the last component counts: "a.b/c" and ".hidden" have no extension, and "take." has an
    // empty one.
    const size_t slash = name.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot <= start)
        return {};
    return name.substr(dot + 1);
}

// The first entry of channels whose description at the sound's rate (where
// descriptions name it) is current's own; -1 when none is.
int entryDescribedAlike(const TypeTable& table, int channels, Oap::Format& current)
{
    const std::string own = current.Description() ? current.Description() : "";
    for (int e = 0; e < table.realFormats; ++e) {
        // A clone is changed, so setting its rate leaves the table's entry as it was; a failed
        // clone is skipped.
        Referencer<Oap::Format> format(table.formats->Get(e)->Clone());
        if (!format || format->Channels() != channels)
            continue;
        // Entries that take any rate are described at the sound's rate, so the texts can match.
        if (format->Flags() & Oap::AnyRate)
            format->SetRate(current.Rate());
        const char* description = format->Description();
        if (description && own == description)
            return e;
    }
    return -1;
}

} // namespace

bool typeClaimsExtension(const TypeTable& table, const std::string& extension)
{
    const Oap::Interface* types = table.module ? table.module->table : nullptr;
    const std::string wanted = lowerCase(extension);
    // An empty extension matches no type, so a name without one is never claimed.
    if (wanted.empty())
        return false;
    for (int t = 0; types && t < types->typeCount; ++t) {
        if (table.typeName != types->types[t].name)
            continue;
        const std::string extensions = types->types[t].extensions ? types->types[t].extensions : "";
        // Running to at == size also checks the empty item after a trailing comma; "wav,bwf"
        // yields "wav" then "bwf".
        for (size_t at = 0; at <= extensions.size();) {
            size_t comma = extensions.find(',', at);
            if (comma == std::string::npos)
                comma = extensions.size();
            std::string one = extensions.substr(at, comma - at);
            const size_t first = one.find_first_not_of(' ');
            const size_t last = one.find_last_not_of(' ');
            // Blank items are skipped, and both sides are compared in lower case.
            if (first != std::string::npos && lowerCase(one.substr(first, last - first + 1)) == wanted)
                return true;
            at = comma + 1;
        }
    }
    return false;
}

int typeClaimingName(SaveFormatList& list, const std::string& name, int chosen)
{
    const std::string extension = extensionOfName(name);
    const std::vector<TypeTable>& types = list.types();
    // The chosen type is preferred when it claims the extension; otherwise the first claiming type
    // in list order.
    if (chosen >= 0 && chosen < static_cast<int>(types.size())
        && typeClaimsExtension(types[static_cast<size_t>(chosen)], extension))
        return chosen;
    for (size_t t = 0; t < types.size(); ++t)
        if (typeClaimsExtension(types[t], extension))
            return static_cast<int>(t);
    return -1;
}

std::string saveNameFor(const std::string& name, const TypeTable& table)
{
    // A name whose extension the type already claims, in any case, is kept as is.
    if (typeClaimsExtension(table, extensionOfName(name)))
        return name;
    const std::string extension = typeExtension(table);
    if (extension.empty())
        return name;
    // "take." is a name with an empty extension: the dot is not doubled.
    return name + (!name.empty() && name.back() == '.' ? "" : ".") + extension;
}

int proposedEntryKeeping(const TypeTable& table, int channels, Oap::Format* current)
{
    const bool sameType = current && table.typeName == current->TypeName();
    // Only for a different type: a sound with the same channels and a description gets the entry
    // described alike. The same type goes to proposedEntry, which tries Matches first.
    if (current && !sameType && current->Channels() == channels && current->Description()) {
        if (int alike = entryDescribedAlike(table, channels, *current); alike >= 0)
            return alike;
    }
    return proposedEntry(table, channels, current);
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
    // Counts as the same module when either side names no module.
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
        if (int alike = entryDescribedAlike(table, channels, *current); alike >= 0)
            return alike;
    }
    // A negative preset means none is set for that channel count.
    int preset = channels == 2 ? table.defaultStereo : table.defaultMono;
    if (preset >= 0)
        return preset;
    for (int e = 0; e < table.realFormats; ++e)
        if (table.formats->Get(e)->Channels() == channels)
            return e;
    // Entry 0 is the fallback even when no entry has the channel count.
    return 0;
}

Referencer<Oap::Format> defaultSaveFormat(
    SaveFormatList& list, const std::string& typeName, const std::string& attributes, int channels)
{
    int type = typeNamed(list, typeName);
    if (type < 0)
        return {};
    const TypeTable& table = list.types()[static_cast<size_t>(type)];
    // Attributes are matched against the stored entry texts; unknown text falls back to a proposal
    // with no current format.
    int entry = entryNamed(table, attributes);
    if (entry < 0)
        entry = proposedEntry(table, channels, nullptr);
    Oap::Format* chosen = list.choose(type, entry);
    Referencer<Oap::Format> format(chosen ? chosen->Clone() : nullptr);
    if (!format)
        return {};
    // The clone takes the chosen entry's module name.
    format->moduleName = chosen->moduleName;
    // One stored text serves mono and stereo sounds alike.
    if (format->Channels() != channels)
        format->SetChannels(channels);
    return format;
}

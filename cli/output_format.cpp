/*
 * Picks the file type and the format that a command writes. chooseOutputType walks the enabled
 * modules' writable types and matches either the given type name or the output path's lower-cased
 * extension. chooseOutputFormat either hands the choice to formatFor or clones one entry of a
 * newly created file's format list, tagging the clone with its module's name. FormatOptions
 * collects the --option settings while arguments are parsed and applies them later to a format.
 * Settings succeed only on an XiphFormat; with no settings, any format is accepted.
 */
#include "output_format.h"

#include "audiofile/audio_register.h"
#include "audiofile/save_format.h"
#include "audiofile/xiph_format.h"

#include <cctype>

namespace {

// The extension counts only when the last dot comes after the last slash, and it is returned
// lower-cased. For example, "Out.FLAC" gives "flac", while "/a.b/c" and "name." both give an empty
// string.
std::string extensionOf(const std::string& path)
{
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

} // namespace

OutputType chooseOutputType(
    const std::vector<AudioModule>& modules, const std::string& typeName, const std::string& output)
{
    const std::string extension = extensionOf(output);
    for (const AudioModule& module : modules) {
        // A disabled module, or one without a type table, offers no types at all.
        if (!module.enabled || !module.table)
            continue;
        for (int i = 0; i < module.table->typeCount; ++i) {
            const Oap::TypeEntry& type = module.table->types[i];
            if (!(type.flags & Oap::CanWrite))
                continue;
            // When a name is given, extensions are ignored entirely: a name that matches no type
            // gives an empty result, even if the extension would have matched.
            if (!typeName.empty()) {
                // The "Name <Module>" form picks a type of that name from one particular module
                // when several modules have it.
                if (typeName == type.name || typeName == std::string(type.name) + " <" + module.name + ">")
                    return { &module, &type };
                continue;
            }
            std::string extensions = type.extensions;
            // The type's extensions are a comma-separated list with leading spaces trimmed, so
            // "flac, fla" yields "flac" and then "fla". They are compared exactly against the
            // lower-cased output extension.
            for (size_t at = 0; at < extensions.size();) {
                size_t comma = extensions.find(',', at);
                std::string one = extensions.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                one.erase(0, one.find_first_not_of(' '));
                // An output with no extension never matches, so without a type name it gets no
                // type.
                if (!extension.empty() && one == extension)
                    return { &module, &type };
                at = comma == std::string::npos ? extensions.size() : comma + 1;
            }
        }
    }
    return {};
}

Referencer<Oap::Format> chooseOutputFormat(
    const OutputType& output, std::optional<long> entry, int channels, int rate, Oap::Format* current)
{
    if (!entry)
        return formatFor(*output.module, output.type->name, channels, rate, current);
    // A file is created only to read its format list; the entry index is checked against that
    // list's count.
    Referencer<Oap::AudioFile> file(createAudioFile(*output.module, output.type->name));
    Referencer<Oap::FormatList> formats(file ? file->Formats() : nullptr);
    if (!formats || *entry < 0 || *entry >= formats->count)
        return {};
    Referencer<Oap::Format> clone(formats->Get(static_cast<int>(*entry))->Clone());
    // moduleName points into the module's own name string, so the module has to outlive the
    // returned clone.
    if (clone)
        clone->moduleName = output.module->name.c_str();
    return clone;
}

bool FormatOptions::take(int argc, char** argv, int& i, std::string& failure)
{
    // Returning false lets the caller try its other options on this argument.
    if (std::string(argv[i]) != "--option")
        return false;
    if (i + 1 >= argc) {
        failure = "--option needs NAME=VALUE";
        // A true return with failure set means the option was recognised but is unusable, so
        // callers must check failure as well as the result.
        return true;
    }
    settings.emplace_back(argv[++i]);
    return true;
}

bool FormatOptions::applyTo(Oap::Format& format, std::string& failure) const
{
    // For a format that is not an XiphFormat, the cast gives null and any setting fails. An empty
    // settings list still succeeds for any format.
    auto* xiph = dynamic_cast<XiphFormat*>(&format);
    for (const std::string& setting : settings) {
        if (!xiph || !xiph->setOption(setting)) {
            failure = "the type " + std::string(format.TypeName()) + " takes no option " + setting;
            return false;
        }
    }
    return true;
}

// A file-type module written with the standard library's containers and
// strings, as third-party modules are: its template instances must stay
// inside the module, leaving the entry point its only export.
#include "ostrevan/audio_file.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

class ListedFile final : public Oap::AudioFile {
public:
    const char* Name() override { return "Listed"; }
    int Open(const char*, Oap::Format*) override { return 0; }
    int Read(float*, int) override { return 0; }
    int Seek(int64_t) override { return 0; }
    int Close() override { return 0; }
    int Reserved() override { return 18; }
    int Create(const char*, Oap::Format*) override { return 1; }
    int Write(const float*, int) override { return 19; }
    int Finish() override { return 19; }
    int64_t Length() override { return 0; }
    Oap::FormatList* Formats() override { return nullptr; }
    Oap::Format* CurrentFormat() override { return nullptr; }
    Oap::CueList* GetCues() override { return nullptr; }
    Oap::InfoList* GetInfo() override { return nullptr; }
    Oap::Asker* GetAsker() override { return nullptr; }
    void Attach(Oap::CueList*, Oap::InfoList*, Oap::Asker*) override { }
};

// Extensions by type name, kept the way a module's own code would keep them.
const std::map<std::string, std::vector<std::string>>& extensions()
{
    static const std::map<std::string, std::vector<std::string>> byType { { "Listed", { "lst", "list" } } };
    return byType;
}

Oap::AudioFile* create(const char* nameOrPath)
{
    if (!nameOrPath)
        return nullptr;
    std::string path(nameOrPath);
    if (path == "Listed")
        return new ListedFile;
    std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos)
        return nullptr;
    const std::vector<std::string>& known = extensions().at("Listed");
    return std::find(known.begin(), known.end(), path.substr(dot + 1)) != known.end() ? new ListedFile : nullptr;
}

const Oap::TypeEntry types[] = { { "Listed", Oap::CanRead, "lst" } };
const Oap::Interface table { 1.0f, 1, types, create, nullptr };

} // namespace

OSTREVAN_MODULE_ENTRY const Oap::Interface* GetAudioInterface()
{
    return &table;
}

// A file-type module with one type, FIXTURE_TYPE, that claims every path
// ending in ".claim" and reads nothing from it; built under several names
// and versions (FIXTURE_VERSION) to show which module gets a file first.
#include "ostrevan/audio_file.h"

#include <cstring>

namespace {

class ClaimFile final : public Oap::AudioFile {
public:
    const char* Name() override { return FIXTURE_TYPE; }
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

Oap::AudioFile* create(const char* nameOrPath)
{
    size_t length = nameOrPath ? std::strlen(nameOrPath) : 0;
    bool claimed = length > 6 && std::strcmp(nameOrPath + length - 6, ".claim") == 0;
    return claimed || (nameOrPath && std::strcmp(nameOrPath, FIXTURE_TYPE) == 0) ? new ClaimFile : nullptr;
}

const Oap::TypeEntry types[] = { { FIXTURE_TYPE, Oap::CanRead, "claim" } };
const Oap::Interface table { FIXTURE_VERSION, 1, types, create, nullptr };

} // namespace

OSTREVAN_MODULE_ENTRY const Oap::Interface* GetAudioInterface()
{
    return &table;
}

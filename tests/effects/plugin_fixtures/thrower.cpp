// A module of both kinds that throws from every entry: its entry points
// (when built with THROW_FROM_ENTRY), create and configure.
#include "ostrevan/audio_file.h"
#include "ostrevan/effect.h"

#include <stdexcept>

namespace {

Oap::AudioFile* createFile(const char*)
{
    throw std::runtime_error("thrower: no file today");
}

Ofx::Effect* createEffect(const char*)
{
    throw std::runtime_error("thrower: no effect today");
}

int configure(void*)
{
    throw std::runtime_error("thrower: no settings today");
}

const Oap::TypeEntry types[] = { { "Thrown", Oap::CanRead | Oap::CanWrite, "thrown" } };
const Oap::Interface fileTable { 1.0f, 1, types, createFile, configure };
const Ofx::EffectEntry effects[] = { { "Boom", 0, 0 } };
const Ofx::Interface effectTable { 1.0f, 1, effects, createEffect, configure };

} // namespace

OSTREVAN_MODULE_ENTRY const Oap::Interface* GetAudioInterface()
{
#ifdef THROW_FROM_ENTRY
    throw std::runtime_error("thrower: no interface today");
#endif
    return &fileTable;
}

OSTREVAN_MODULE_ENTRY const Ofx::Interface* GetEffectInterface()
{
#ifdef THROW_FROM_ENTRY
    throw 42;
#endif
    return &effectTable;
}

// A module of all three kinds that throws from every entry: its entry
// points (when built with THROW_FROM_ENTRY), create and configure, and its
// visuals from the call each is named after.
#include "ostrevan/audio_file.h"
#include "ostrevan/effect.h"
#include "ostrevan/visual.h"

#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

// Every file open through this module ends here, so the host has to turn this text into its own
// error, as the tests expect "Thrower: thrower: no file today".
Oap::AudioFile* createFile(const char*)
{
    throw std::runtime_error("thrower: no file today");
}

// Each create throws, so running the module's only effect, Boom, can never produce an effect
// object.
Ofx::Effect* createEffect(const char*)
{
    throw std::runtime_error("thrower: no effect today");
}

// One function serves as the configure entry of all three tables, so configuring this module as
// any kind throws the same text.
int configure(void*)
{
    throw std::runtime_error("thrower: no settings today");
}

// "Create" throws from create, the others from their own call.
class ThrowingVisual final : public Ovp::Visual {
public:
    explicit ThrowingVisual(const char* name)
        : name_(name)
    {
    }
    // Throws only for the visual created as "Name"; the others return the pointer they were built
    // with.
    const char* Name() override
    {
        throwIf("Name");
        return name_;
    }
    // Returns true for every visual except the one created as "Render", which throws after its
    // first write.
    bool render(Ovp::RenderContext& context) override
    {
        // Something drawn first, which stays beneath the host's message.
        if (context.bits)
            context.bits[0] = 0x001F;
        throwIf("Render");
        return true;
    }
    void stateChanged(const Ovp::State& windowState, int flags) override
    {
        throwIf("State");
        // Reached only when this visual is not "State", so the base sees only changes that did not
        // throw.
        Ovp::Visual::stateChanged(windowState, flags);
    }
    int mouse(const Ovp::MouseEvent&) override
    {
        throwIf("Mouse");
        return 0;
    }

private:
    // Exact, case-sensitive match against the creation name, so each visual throws from one call
    // at most; "Create" matches none of the four calls here and throws only from createVisual.
    void throwIf(const char* call) const
    {
        if (std::strcmp(name_, call) == 0)
            throw std::runtime_error(std::string("thrower: no ") + call + " today");
    }
    // Points at the string in the visuals table, which is static, so it stays valid while the
    // module is loaded.
    const char* name_;
};

const Ovp::VisualEntry visuals[]
    = { { "Create", 0x3C0 }, { "Name", 0x3C0 }, { "Render", 0x3C0 }, { "State", 0x3C0 }, { "Mouse", 0x3C0 } };

// A null or unknown name gives null rather than a throw; "Create" throws only after it is found in
// the table.
Ovp::Visual* createVisual(const char* name)
{
    for (const Ovp::VisualEntry& entry : visuals)
        if (name && std::strcmp(name, entry.name) == 0) {
            if (std::strcmp(name, "Create") == 0)
                throw std::runtime_error("thrower: no visual today");
            return new ThrowingVisual(entry.name);
        }
    return nullptr;
}

const Oap::TypeEntry types[] = { { "Thrown", Oap::CanRead | Oap::CanWrite, "thrown" } };
const Oap::Interface fileTable { 1.0f, 1, types, createFile, configure };
const Ofx::EffectEntry effects[] = { { "Boom", 0, 0 } };
const Ofx::Interface effectTable { 1.0f, 1, effects, createEffect, configure };
// The count is taken from the array, so adding an entry to visuals needs no change here.
const Ovp::Interface visualTable { 1.0f, static_cast<int32_t>(std::size(visuals)), visuals, createVisual, configure };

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
    // An int rather than an exception object, so the host has no text to show and must report an
    // unknown failure.
    throw 42;
#endif
    return &effectTable;
}

OSTREVAN_MODULE_ENTRY const Ovp::Interface* GetVisualInterface()
{
#ifdef THROW_FROM_ENTRY
    throw std::runtime_error("thrower: no visuals today");
#endif
    return &visualTable;
}

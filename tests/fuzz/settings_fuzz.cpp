// Settings blocks and curve profiles come from the settings store, which
// anyone with the user's files can write: every built effect reads the
// block, the shape record reads it, and the curve editor parses it as a
// profile text. The first byte picks the reader.
#include "config/settings_stream.h"
#include "controls/shape_model.h"
#include "effects/builtin_effects.h"
#include "effects/effect_shape.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const uint8_t pick = data[0];
    const uint8_t* block = data + 1;
    const int count = static_cast<int>(size - 1);
    const Ofx::Interface& module = builtinEffectInterface();
    switch (pick % 4) {
    case 0: {
        // Any of the effects built, however many there are.
        int available = 0;
        for (int i = 0; i < module.count; ++i)
            available += builtinEffectAvailable(module.entries[i].name) ? 1 : 0;
        if (available == 0)
            return 0;
        Ofx::Effect* effect = nullptr;
        for (int i = 0, built = 0; i < module.count && !effect; ++i) {
            if (!builtinEffectAvailable(module.entries[i].name))
                continue;
            if (built++ == (pick / 4) % available)
                effect = module.create(module.entries[i].name);
        }
        if (!effect)
            return 0;
        SettingsReader stream(block, count);
        try {
            effect->ReadConfig(stream);
        } catch (const Obase::ConfigException&) {
        }
        effect->Release();
        break;
    }
    case 1:
    case 2: {
        ShapeRecord record = ShapeRecord::flat(0, 10, 1, 0, 1.5);
        SettingsReader stream(block, count);
        record.read(stream, pick % 4 == 2);
        break;
    }
    default: {
        ShapeModel model;
        model.setProfile(std::string_view(reinterpret_cast<const char*>(block), static_cast<size_t>(count)));
        model.addPoint();
        break;
    }
    }
    return 0;
}

#include "effects/builtin_effects.h"

#include "effects/band_filter.h"
#include "effects/declick.h"
#include "effects/dynamics.h"
#include "effects/echo.h"
#include "effects/equalizer.h"
#include "effects/expander.h"
#include "effects/fade.h"
#include "effects/invert.h"
#include "effects/maximize.h"
#include "effects/parametric_eq.h"
#include "effects/pass_filter.h"
#include "effects/reverb.h"
#include "effects/reverse.h"
#include "effects/silencer.h"
#include "effects/volume.h"

#include <cstring>

namespace {

using BuiltinEffect::band;
using BuiltinEffect::declick;
using BuiltinEffect::dynamics;
using BuiltinEffect::echo;
using BuiltinEffect::equalizer;
using BuiltinEffect::expander;
using BuiltinEffect::fadeIn;
using BuiltinEffect::fadeOut;
using BuiltinEffect::invert;
using BuiltinEffect::maximize;
using BuiltinEffect::parametricEq;
using BuiltinEffect::pass;
using BuiltinEffect::reverb;
using BuiltinEffect::reverse;
using BuiltinEffect::silencer;
using BuiltinEffect::volume;

const std::array<Ofx::EffectEntry, 32> entries = { {
    { "Обрезать", 0xD180, 1350 },
    { "Скорость", 0x1801, 1030 },
    { dynamics.name, dynamics.flags, dynamics.icon },
    { echo.name, echo.flags, echo.icon },
    { expander.name, expander.flags, expander.icon },
    { "Флэнжер", 0x0001, 1100 },
    { "Интерполяция", 0x0100, 1110 },
    { invert.name, invert.flags, invert.icon },
    { "Механизм", 0x0201, 1140 },
    { "Компенсация", 0x0041, 1160 },
    { "Тон", 0x1001, 1200 },
    { reverb.name, reverb.flags, reverb.icon },
    { reverse.name, reverse.flags, reverse.icon },
    { "Продолжительность", 0x1001, 1270 },
    { band.name, band.flags, band.icon },
    { equalizer.name, equalizer.flags, equalizer.icon },
    { pass.name, pass.flags, pass.icon },
    { "Подавление Шума", 0x8B41, 1150 },
    { parametricEq.name, parametricEq.flags, parametricEq.icon },
    { declick.name, declick.flags, declick.icon },
    { silencer.name, silencer.flags, silencer.icon },
    { "Сглаживание", 0x0001, 1260 },
    { "Микшер Каналов", 0x2001, 1020 },
    { "Максимальный уровень", 0x2080, 1340 },
    { "Динамический Баланс", 0x2841, 1170 },
    { "Удаление Голоса", 0x2001, 1220 },
    { volume.name, volume.flags, volume.icon },
    { fadeOut.name, fadeOut.flags, fadeOut.icon },
    { fadeIn.name, fadeIn.flags, fadeIn.icon },
    { maximize.name, maximize.flags, maximize.icon },
    { "Уровень", 0x0081, 1310 },
    { "Форма", 0x0841, 1320 },
} };

struct Maker {
    const char* name;
    Ofx::Effect* (*make)();
};

const Maker makers[] = {
    { invert.name, [] -> Ofx::Effect* { return new InvertEffect; } },
    { reverse.name, [] -> Ofx::Effect* { return new ReverseEffect; } },
    { volume.name, [] -> Ofx::Effect* { return new VolumeEffect; } },
    { fadeOut.name, [] -> Ofx::Effect* { return new FadeOutEffect; } },
    { fadeIn.name, [] -> Ofx::Effect* { return new FadeEffect; } },
    { echo.name, [] -> Ofx::Effect* { return new EchoEffect; } },
    { reverb.name, [] -> Ofx::Effect* { return new ReverbEffect; } },
    { band.name, [] -> Ofx::Effect* { return new BandEffect; } },
    { equalizer.name, [] -> Ofx::Effect* { return new EqualizerEffect; } },
    { pass.name, [] -> Ofx::Effect* { return new PassEffect; } },
    { parametricEq.name, [] -> Ofx::Effect* { return new ParametricEQEffect; } },
    { dynamics.name, [] -> Ofx::Effect* { return new DynamicsEffect; } },
    { expander.name, [] -> Ofx::Effect* { return new ExpanderEffect; } },
    { maximize.name, [] -> Ofx::Effect* { return new MaximizeEffect; } },
    { silencer.name, [] -> Ofx::Effect* { return new SilencerEffect; } },
    { declick.name, [] -> Ofx::Effect* { return new DeclickEffect; } },
};

Ofx::Effect* create(const char* displayName)
{
    return createBuiltinEffect(displayName);
}

} // namespace

const Ofx::Interface& builtinEffectInterface()
{
    static const Ofx::Interface table{1.0f, static_cast<int32_t>(entries.size()), entries.data(), create, nullptr};
    return table;
}

Ofx::Effect* createBuiltinEffect(const char* displayName)
{
    if (!displayName)
        return nullptr;
    for (const Maker& maker : makers)
        if (std::strcmp(maker.name, displayName) == 0)
            return maker.make();
    return nullptr;
}

bool builtinEffectAvailable(const char* displayName)
{
    for (const Maker& maker : makers)
        if (displayName && std::strcmp(maker.name, displayName) == 0)
            return true;
    return false;
}

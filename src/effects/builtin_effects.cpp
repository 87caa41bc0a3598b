#include "effects/builtin_effects.h"

#include "effects/band_filter.h"
#include "effects/echo.h"
#include "effects/equalizer.h"
#include "effects/fade.h"
#include "effects/invert.h"
#include "effects/noise_reduction.h"
#include "effects/parametric_eq.h"
#include "effects/pass_filter.h"
#include "effects/pitch.h"
#include "effects/reverb.h"
#include "effects/reverse.h"
#include "effects/time_warp.h"
#include "effects/volume.h"

#include <cstring>

namespace {

using BuiltinEffect::band;
using BuiltinEffect::echo;
using BuiltinEffect::equalizer;
using BuiltinEffect::fadeIn;
using BuiltinEffect::fadeOut;
using BuiltinEffect::invert;
using BuiltinEffect::noiseReduction;
using BuiltinEffect::parametricEq;
using BuiltinEffect::pass;
using BuiltinEffect::pitch;
using BuiltinEffect::reverb;
using BuiltinEffect::reverse;
using BuiltinEffect::timeWarp;
using BuiltinEffect::volume;

const std::array<Ofx::EffectEntry, 32> entries = { {
    { "Обрезать", 0xD180, 1350 },
    { "Скорость", 0x1801, 1030 },
    { "Динамика", 0x0001, 1040 },
    { echo.name, echo.flags, echo.icon },
    { "Сужение/Расширение", 0x0001, 1070 },
    { "Флэнжер", 0x0001, 1100 },
    { "Интерполяция", 0x0100, 1110 },
    { invert.name, invert.flags, invert.icon },
    { "Механизм", 0x0201, 1140 },
    { "Компенсация", 0x0041, 1160 },
    { pitch.name, pitch.flags, pitch.icon },
    { reverb.name, reverb.flags, reverb.icon },
    { reverse.name, reverse.flags, reverse.icon },
    { timeWarp.name, timeWarp.flags, timeWarp.icon },
    { band.name, band.flags, band.icon },
    { equalizer.name, equalizer.flags, equalizer.icon },
    { pass.name, pass.flags, pass.icon },
    { noiseReduction.name, noiseReduction.flags, noiseReduction.icon },
    { parametricEq.name, parametricEq.flags, parametricEq.icon },
    { "Фильтр Щелчков", 0x0001, 1210 },
    { "Сокращение тишины", 0x5001, 1330 },
    { "Сглаживание", 0x0001, 1260 },
    { "Микшер Каналов", 0x2001, 1020 },
    { "Максимальный уровень", 0x2080, 1340 },
    { "Динамический Баланс", 0x2841, 1170 },
    { "Удаление Голоса", 0x2001, 1220 },
    { volume.name, volume.flags, volume.icon },
    { fadeOut.name, fadeOut.flags, fadeOut.icon },
    { fadeIn.name, fadeIn.flags, fadeIn.icon },
    { "Нормализация", 0x0081, 1130 },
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
    { pitch.name, [] -> Ofx::Effect* { return new PitchEffect; } },
    { timeWarp.name, [] -> Ofx::Effect* { return new TimeWarpEffect; } },
    { noiseReduction.name, [] -> Ofx::Effect* { return new NoiseReductionEffect; } },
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

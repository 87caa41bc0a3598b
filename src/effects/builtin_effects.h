#pragma once

#include "ostrevan/effect.h"

#include <array>

// The editor's own effect module, "Ostrevan*": its table of entries in the
// order menus and chains know them, and the effects it makes. An entry that
// has no effect of its own stays in the table, and create answers none for
// it, so its command is shown but disabled.

constexpr const char* builtinEffectModuleName = "Ostrevan*";

namespace BuiltinEffect {
struct Entry {
    const char* name;
    int flags;
    uint16_t icon;
};
constexpr Entry echo{"Эхо", 0x1001, 1050};
constexpr Entry reverb{"Реверберация", 0x1001, 1230};
constexpr Entry invert{"Инверсия", 0x0000, 1120};
constexpr Entry reverse{"Реверс", 0x8900, 1240};
constexpr Entry volume{"Громкость", 0x0001, 1300};
constexpr Entry fadeOut{"Затухание", 0x0801, 1090};
constexpr Entry fadeIn{"Нарастание", 0x0801, 1080};
constexpr Entry band { "Фильтр частот", 0x0001, 1010 };
constexpr Entry equalizer { "Эквалайзер", 0x0001, 1060 };
constexpr Entry pass { "Высокие/Низкие", 0x0001, 1190 };
constexpr Entry parametricEq { "ПМ Эквалайзер", 0x0001, 1180 };
constexpr Entry dynamics { "Динамика", 0x0001, 1040 };
constexpr Entry expander { "Сужение/Расширение", 0x0001, 1070 };
constexpr Entry declick { "Фильтр Щелчков", 0x0001, 1210 };
constexpr Entry silencer { "Сокращение тишины", 0x5001, 1330 };
constexpr Entry maximize { "Нормализация", 0x0081, 1130 };
constexpr Entry autoTrim { "Обрезать", 0xD180, 1350 };
constexpr Entry doppler { "Скорость", 0x1801, 1030 };
constexpr Entry flanger { "Флэнжер", 0x0001, 1100 };
constexpr Entry interpolate { "Интерполяция", 0x0100, 1110 };
constexpr Entry mechanize { "Механизм", 0x0201, 1140 };
constexpr Entry offset { "Компенсация", 0x0041, 1160 };
constexpr Entry smoother { "Сглаживание", 0x0001, 1260 };
constexpr Entry channelMix { "Микшер Каналов", 0x2001, 1020 };
constexpr Entry maxMatch { "Максимальный уровень", 0x2080, 1340 };
constexpr Entry pan { "Динамический Баланс", 0x2841, 1170 };
constexpr Entry removeVocals { "Удаление Голоса", 0x2001, 1220 };
constexpr Entry match { "Уровень", 0x0081, 1310 };
constexpr Entry volumeShape { "Форма", 0x0841, 1320 };
constexpr Entry pitch { "Тон", 0x1001, 1200 };
constexpr Entry timeWarp { "Продолжительность", 0x1001, 1270 };
constexpr Entry noiseReduction { "Подавление Шума", 0x8B41, 1150 };
} // namespace BuiltinEffect

// The module's table of all 32 effects.
const Ofx::Interface& builtinEffectInterface();

// A new effect by its exact display name; none for an unknown name or an
// entry that has no effect.
Ofx::Effect* createBuiltinEffect(const char* displayName);
// Whether the effect of that display name can be created.
bool builtinEffectAvailable(const char* displayName);

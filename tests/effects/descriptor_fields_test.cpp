// Every field of every built-in effect, set alone by name: the block the
// effect then writes has that field changed and every other field as it
// was. A field declared at the wrong place, or two fields exchanged between
// the block and the record, shows up as a neighbour that moved.
#include "config/settings_stream.h"
#include "effects/builtin_effects.h"
#include "effects/settings_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <variant>

namespace {

struct EffectReleaser {
    void operator()(Ofx::Effect* effect) const { effect->Release(); }
};
using EffectHandle = std::unique_ptr<Ofx::Effect, EffectReleaser>;

std::vector<FieldValue> writtenValues(Ofx::Effect& effect, const SettingsFields& record)
{
    SettingsWriter writer;
    EXPECT_TRUE(effect.WriteConfig(writer));
    auto values = decodeSettings(record, { writer.data(), static_cast<size_t>(writer.size()) });
    EXPECT_TRUE(values.has_value());
    return values.value_or(std::vector<FieldValue>(record.fields.size()));
}

std::string textOf(const SettingsField& field, const FieldValue& value)
{
    return std::string(field.name) + "=" + valueText(field, value);
}

// A value other than `current`, inside the range in force, close to it so
// that no rule between fields (a join no longer than the run kept) moves it.
FieldValue movedValue(const SettingsField& field, const FieldValue& current, double minimum, double maximum)
{
    FieldValue moved = current;
    const double span = maximum - minimum;
    switch (field.type) {
    case SettingsField::Double: {
        const double step = span / 100;
        moved.number = current.number + step <= maximum ? current.number + step : current.number - step;
        break;
    }
    case SettingsField::Int32:
        moved.number = current.number < maximum ? current.number + 1 : current.number - 1;
        break;
    case SettingsField::Byte:
        moved.number = current.number == 0 ? 1 : 0;
        break;
    case SettingsField::Shape:
        moved.points = { { 0, minimum + span * 0.25 }, { 0.5, minimum + span * 0.75 }, { 1, minimum + span * 0.5 } };
        break;
    case SettingsField::Bands:
        moved.bands = { { 3, 2000, 100 } };
        break;
    }
    return moved;
}

// Fields whose range follows a switch start where both ranges hold them,
// so that the switch can be set alone.
std::vector<FieldValue> valuesEitherSwitchTakes(const SettingsFields& record, std::vector<FieldValue> values)
{
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const SettingsField& field = record.fields[i];
        if (field.switchField < 0)
            continue;
        const double lowest = std::max(field.minimum, field.switchedMinimum);
        const double highest = std::min(field.maximum, field.switchedMaximum);
        if (lowest <= highest)
            values[i].number = std::clamp(values[i].number, lowest, highest);
    }
    return values;
}

std::vector<FieldAssignment> assignmentsOf(const SettingsFields& record, const std::vector<FieldValue>& values)
{
    std::vector<FieldAssignment> assignments;
    for (size_t i = 0; i < record.fields.size(); ++i)
        assignments.push_back({ static_cast<int>(i), values[i] });
    return assignments;
}

TEST(DescriptorFields, EachFieldSetByNameChangesThatFieldAlone)
{
    int casesRun = 0;
    for (const EffectDescriptor* descriptor : builtinEffects()) {
        const SettingsFields& record = descriptor->settings;
        if (record.fields.empty())
            continue;
        EffectHandle made(createBuiltinEffect(descriptor->name));
        ASSERT_TRUE(made) << descriptor->name;
        const std::vector<FieldValue> base = valuesEitherSwitchTakes(record, writtenValues(*made, record));

        for (size_t changed = 0; changed < record.fields.size(); ++changed) {
            const SettingsField& field = record.fields[changed];
            if (field.versionWord)
                continue;
            SCOPED_TRACE(std::string(descriptor->name) + " " + field.name);
            const bool switched = field.switchField >= 0 && base[field.switchField].number != 0;
            const FieldValue moved = movedValue(field, base[changed], switched ? field.switchedMinimum : field.minimum,
                switched ? field.switchedMaximum : field.maximum);
            ASSERT_NE(textOf(field, moved), textOf(field, base[changed]));

            auto parsed = parseAssignment(record, textOf(field, moved));
            ASSERT_TRUE(std::holds_alternative<FieldAssignment>(parsed)) << std::get<std::string>(parsed);
            std::vector<FieldAssignment> assignments = assignmentsOf(record, base);
            assignments.push_back(std::get<FieldAssignment>(parsed));

            EffectHandle effect(createBuiltinEffect(descriptor->name));
            auto failure = changeEffectSettings(*effect, record, assignments);
            ASSERT_FALSE(failure) << *failure;

            // Written, and read back by a new effect: the same values.
            SettingsWriter writer;
            ASSERT_TRUE(effect->WriteConfig(writer));
            EffectHandle reader(createBuiltinEffect(descriptor->name));
            SettingsReader stream(writer.data(), writer.size());
            ASSERT_TRUE(reader->ReadConfig(stream));
            const std::vector<FieldValue> written = writtenValues(*reader, record);
            for (size_t other = 0; other < record.fields.size(); ++other)
                EXPECT_EQ(textOf(record.fields[other], written[other]),
                    textOf(record.fields[other], other == changed ? moved : base[other]));
            ++casesRun;
        }
    }
    // Every field of the 27 effects with settings, but the version words.
    EXPECT_GT(casesRun, 80);
}

// The stored place of a fixed field is the sum of the sizes before it, and a
// field after a shape or bands has none.
TEST(DescriptorFields, OffsetsFollowTheFieldsBeforeThem)
{
    struct Case {
        const char* effect;
        const char* field;
        int offset; // -1: none
    } cases[] = {
        { "Эхо", "version", 0 },
        { "Эхо", "delay", 4 },
        { "Эхо", "echoes", 28 },
        { "Эхо", "makeTail", 33 },
        { "Продолжительность", "value", 4 },
        { "Продолжительность", "bySpeed", 37 },
        { "Подавление Шума", "envelope", 0 },
        { "Подавление Шума", "printSource", -1 },
    };
    for (const Case& c : cases) {
        const SettingsFields* record = builtinSettingsFields(c.effect);
        ASSERT_NE(record, nullptr) << c.effect;
        const int index = record->indexOf(c.field);
        ASSERT_GE(index, 0) << c.field;
        EXPECT_EQ(fieldOffset(*record, index).value_or(-1), c.offset) << c.effect << " " << c.field;
    }
}

// The module's table as plug-in hosts, menus and stored chains know it: the
// order, the names, the capability bits and the icons stay as they were
// when the flags were written as numbers.
TEST(DescriptorFields, TheModuleTableKeepsItsEntries)
{
    struct Entry {
        const char* name;
        int flags;
        uint16_t icon;
    } entries[] = {
        { "Обрезать", 0xD180, 1350 },
        { "Скорость", 0x1801, 1030 },
        { "Динамика", 0x0001, 1040 },
        { "Эхо", 0x1001, 1050 },
        { "Сужение/Расширение", 0x0001, 1070 },
        { "Флэнжер", 0x0001, 1100 },
        { "Интерполяция", 0x0100, 1110 },
        { "Инверсия", 0x0000, 1120 },
        { "Механизм", 0x0201, 1140 },
        { "Компенсация", 0x0041, 1160 },
        { "Тон", 0x1001, 1200 },
        { "Реверберация", 0x1001, 1230 },
        { "Реверс", 0x8900, 1240 },
        { "Продолжительность", 0x1001, 1270 },
        { "Фильтр частот", 0x0001, 1010 },
        { "Эквалайзер", 0x0001, 1060 },
        { "Высокие/Низкие", 0x0001, 1190 },
        { "Подавление Шума", 0x8B41, 1150 },
        { "ПМ Эквалайзер", 0x0001, 1180 },
        { "Фильтр Щелчков", 0x0001, 1210 },
        { "Сокращение тишины", 0x5001, 1330 },
        { "Сглаживание", 0x0001, 1260 },
        { "Микшер Каналов", 0x2001, 1020 },
        { "Максимальный уровень", 0x2080, 1340 },
        { "Динамический Баланс", 0x2841, 1170 },
        { "Удаление Голоса", 0x2001, 1220 },
        { "Громкость", 0x0001, 1300 },
        { "Затухание", 0x0801, 1090 },
        { "Нарастание", 0x0801, 1080 },
        { "Нормализация", 0x0081, 1130 },
        { "Уровень", 0x0081, 1310 },
        { "Форма", 0x0841, 1320 },
        { "Loudness (LUFS)", 0x0081, 1130 },
    };
    const Ofx::Interface& table = builtinEffectInterface();
    ASSERT_EQ(table.count, static_cast<int32_t>(std::size(entries)));
    for (int i = 0; i < table.count; ++i) {
        EXPECT_STREQ(table.entries[i].name, entries[i].name) << i;
        EXPECT_EQ(table.entries[i].flags, entries[i].flags) << entries[i].name;
        EXPECT_EQ(table.entries[i].icon, entries[i].icon) << entries[i].name;
    }
}

} // namespace

// Writes the stored settings fixture (stored_settings_fixture.h) from the
// code as it is: run once, when the fixture is made, never by the tests.
//
//   stored_settings_generator FOLDER
//
// Every field of every built-in effect with settings is moved inside the
// range in force to a value other than its default; the generator reports
// any value the effect did not keep, so that a case is chosen again.
#include "stored_settings_fixture.h"

#include "config/config_store.h"
#include "config/settings_stream.h"
#include "config/sqlite_store.h"
#include "effects/builtin_effects.h"
#include "effects/effect_manager.h"
#include "effects/settings_fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <variant>

namespace {

// Values chosen by hand where the effect holds fields to each other.
const std::map<std::string, std::map<std::string, std::string>> chosen = {
    { "Сокращение тишины", { { "keepLength", "2.5" }, { "joinLength", "0.75" } } },
    { "Фильтр частот", { { "initialFrom", "300" }, { "initialTo", "3000" }, { "finalFrom", "600" }, { "finalTo", "6000" } } },
    { "Удаление Голоса", { { "fromFrequency", "150" }, { "toFrequency", "4000" } } },
    { "ПМ Эквалайзер", { { "bands", "3.5:500:50,-6:4000:200" } } },
};

// Finds the default by parsing "name=default" as an assignment would be parsed. If that fails, it
// reads the leading number of the default text, and leaves the number as FieldValue starts it if
// none can be read.
FieldValue defaultOf(const SettingsFields& record, const SettingsField& field)
{
    auto parsed = parseAssignment(record, std::string(field.name) + "=" + field.defaultText);
    if (auto* assignment = std::get_if<FieldAssignment>(&parsed))
        return assignment->value;
    // A switched field's default is checked only with the switch.
    FieldValue value;
    std::from_chars(field.defaultText, field.defaultText + std::strlen(field.defaultText), value.number);
    return value;
}

// Starts every field at its default and flips each Byte. It then moves every other field into its
// range, with a larger fraction for later fields. Fields of one type and range therefore get
// different values, so exchanging them changes the block. One text is pushed per field in field
// order, which main relies on when it indexes the values.
std::vector<std::string> movedValues(const SettingsFields& record)
{
    std::vector<FieldValue> values;
    for (const SettingsField& field : record.fields)
        values.push_back(defaultOf(record, field));
    // Flipped in a pass of their own first, so a switch read below already has its final value,
    // wherever it sits in the list.
    for (size_t i = 0; i < record.fields.size(); ++i)
        if (record.fields[i].type == SettingsField::Byte)
            values[i].number = values[i].number == 0 ? 1 : 0;
    std::vector<std::string> texts;
    auto hand = chosen.find(record.effectName);
    for (size_t i = 0; i < record.fields.size(); ++i) {
        const SettingsField& field = record.fields[i];
        FieldValue& value = values[i];
        double minimum = field.minimum, maximum = field.maximum;
        // The switched range applies when the flipped switch is on. A switch off by default is on
        // here, so its switched fields use the switched range.
        if (field.switchField >= 0 && values[field.switchField].number != 0) {
            minimum = field.switchedMinimum;
            maximum = field.switchedMaximum;
        }
        // Field 0 gets 0.3 and field 4 gets 0.55; a Double at index 4 with range 0 to 10 becomes
        // 5.5.
        const double fraction = 0.3 + 0.0625 * static_cast<double>(i);
        // A hand-chosen text is used verbatim; the computed value for the field is dropped.
        if (hand != chosen.end() && hand->second.count(field.name)) {
            texts.push_back(std::string(field.name) + "=" + hand->second.at(field.name));
            continue;
        }
        switch (field.type) {
        case SettingsField::Byte:
            break;
        case SettingsField::Double:
            value.number = minimum + (maximum - minimum) * fraction;
            break;
        case SettingsField::Int32:
            // A fixed Int32 range leaves the default as it is.
            if (minimum != maximum) {
                // Range 0 to 10 at index 2 gives round(4.25) = 4; if the default is 4, it becomes
                // 5, or 1 less when it is already at the maximum.
                double moved = std::round(minimum + (maximum - minimum) * fraction);
                if (moved == value.number)
                    moved = moved < maximum ? moved + 1 : moved - 1;
                value.number = moved;
            }
            break;
        case SettingsField::Shape:
            // Three points at x 0, 0.375 and 1, at a quarter of the range, the maximum and
            // five-eighths of the range.
            value.points = { { 0, minimum + (maximum - minimum) * 0.25 }, { 0.375, maximum },
                { 1, minimum + (maximum - minimum) * 0.625 } };
            break;
        case SettingsField::Bands:
            break;
        }
        // Byte fields reach here with their flipped value and Bands fields with their default.
        texts.push_back(std::string(field.name) + "=" + valueText(field, value));
    }
    return texts;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 for a wrong argument count, 1 for a hard failure.
    if (argc != 2) {
        std::fputs("usage: stored_settings_generator FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // A fixed folder under the temp directory is wiped first, so the store is always created
    // fresh.
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "stored-settings-generator";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    SqliteStore store(home / "user.db", SqliteStore::Mode::Create);

    int status = 0;
    std::vector<StoredEffectBlock> blocks;
    const Ofx::Interface& table = builtinEffectInterface();
    for (int i = 0; i < table.count; ++i) {
        const char* name = table.entries[i].name;
        const SettingsFields* record = builtinSettingsFields(name);
        // Effects with no record or no fields get no block.
        if (!record || record->fields.empty())
            continue;
        StoredEffectBlock stored { effectLocation(name, builtinEffectModuleName), movedValues(*record), {} };
        std::vector<FieldAssignment> assignments;
        // A value that will not parse, or settings the effect refuses, stop the run at once with
        // exit code 1.
        for (const std::string& text : stored.values) {
            auto parsed = parseAssignment(*record, text);
            if (auto* failure = std::get_if<std::string>(&parsed)) {
                std::fprintf(stderr, "%s: %s\n", name, failure->c_str());
                return 1;
            }
            assignments.push_back(std::get<FieldAssignment>(parsed));
        }
        Ofx::Effect* effect = createBuiltinEffect(name);
        if (auto failure = changeEffectSettings(*effect, *record, assignments)) {
            std::fprintf(stderr, "%s: %s\n", name, failure->c_str());
            return 1;
        }
        SettingsWriter writer;
        effect->WriteConfig(writer);
        effect->Release();
        // The block is exactly the bytes the effect wrote after its settings were changed.
        stored.block.assign(writer.data(), writer.data() + writer.size());
        // The effect must have kept every value as given.
        auto decoded = decodeSettings(*record, stored.block);
        for (size_t field = 0; field < record->fields.size(); ++field) {
            std::string kept = std::string(record->fields[field].name) + "="
                + (decoded ? valueText(record->fields[field], (*decoded)[field]) : "?");
            // Index field matches stored.values because movedValues gives one text per field in
            // order. A mismatch sets status but the run goes on, so every mismatch is listed.
            if (kept != stored.values[field]) {
                std::fprintf(stderr, "%s: set %s, kept %s\n", name, stored.values[field].c_str(), kept.c_str());
                status = 1;
            }
        }
        blocks.push_back(std::move(stored));
    }

    // The same saveFixtureConfig the test runs, using the blocks just made.
    if (auto failure = saveFixtureConfig(store, blocks)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    // Binary mode keeps the newlines as written; the header starts with '#', which
    // parseEffectBlocks skips.
    std::ofstream(folder / "stored_settings_blocks.txt", std::ios::binary)
        << "# Written by stored_settings_generator; see stored_settings_fixture.h.\n" << formatEffectBlocks(blocks);
    std::ofstream(folder / "stored_settings_config.txt", std::ios::binary) << fixtureConfigListing(store);
    std::filesystem::remove_all(home);
    // The files are still written when a value was not kept, but the exit code is 1.
    return status;
}

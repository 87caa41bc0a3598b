/*
 * Moves the batch processor's settings and step lists between the structs and the configuration
 * store. loadBatchSettings reads each value with the struct's default as fallback and resets an
 * out-of-range rate; saveBatchSettings writes them back. Step lists are numbered values under each
 * preset's key. They are read until the first gap and written in one replaceValues call, with an
 * effect's field lines split and joined at newlines.
 */
#include "config/batch_settings.h"

#include "config/settings_key.h"

#include <string>
#include <utility>

namespace {

std::string stepsKey(const std::string& preset)
{
    return std::string(batchKey) + "\\Preset\\" + preset;
}

// Splits at each newline. A trailing newline adds no empty last line, an empty line between two
// newlines is kept, and empty text gives no lines.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> found;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        found.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return found;
}

std::string joinedLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

} // namespace

BatchSettings loadBatchSettings(ConfigStore& store)
{
    SettingsKey key(store, batchKey);
    BatchSettings settings;
    settings.convertAll = key.readBool("ConvertAll", settings.convertAll);
    settings.rateBox = key.readBool("RateBox", settings.rateBox);
    settings.rate = key.readInteger("Rate", settings.rate);
    // A stored rate outside 1000 to 192000, such as 500 or 384000, falls back to 44100.
    if (settings.rate < 1000 || settings.rate > 192000)
        settings.rate = 44100;
    settings.commonFolder = key.readBool("CommonFolder", settings.commonFolder);
    settings.folder = key.readText("Folder", "");
    settings.overwrite = key.readBool("Overwrite", settings.overwrite);
    settings.replaceInfo = key.readBool("ReplaceInfo", settings.replaceInfo);
    settings.addFolder = key.readText("AddFolder", "");
    settings.module = key.readText("Module", "");
    settings.type = key.readText("Type", "");
    settings.attributes = key.readText("Attributes", "");
    return settings;
}

void saveBatchSettings(ConfigStore& store, const BatchSettings& settings)
{
    SettingsKey key(store, batchKey);
    key.writeBool("ConvertAll", settings.convertAll);
    key.writeBool("RateBox", settings.rateBox);
    key.writeInteger("Rate", settings.rate);
    key.writeBool("CommonFolder", settings.commonFolder);
    key.writeText("Folder", settings.folder);
    key.writeBool("Overwrite", settings.overwrite);
    key.writeBool("ReplaceInfo", settings.replaceInfo);
    key.writeText("AddFolder", settings.addFolder);
    // Custom is always written as false and is not read back by loadBatchSettings.
    key.writeBool("Custom", false);
    key.writeText("Module", settings.module);
    key.writeText("Type", settings.type);
    key.writeText("Attributes", settings.attributes);
}

std::vector<StoredBatchStep> loadBatchSteps(ConfigStore& store, const std::string& preset)
{
    SettingsKey key(store, stepsKey(preset));
    std::vector<StoredBatchStep> steps;
    // Numbering starts at 0, and a step is read only if every lower number has a caption, so
    // saveBatchSteps writes indices without gaps.
    for (int n = 0;; ++n) {
        std::string name = std::to_string(n);
        if (!key.valueExists(name))
            break;
        StoredBatchStep step;
        step.caption = key.readText(name, "");
        // The kind depends on which companion value exists. NP is checked first, so an NC beside
        // it is ignored. Failing that, a readable NC makes an edit step, and anything else is a
        // chain.
        if (key.valueExists(name + "P")) {
            step.kind = StoredBatchStep::Effect;
            step.preset = key.readText(name + "P", "");
            if (key.valueExists(name + "S"))
                step.settings = lines(key.readText(name + "S", ""));
        } else if (auto record = key.readBinary(name + "C")) {
            step.kind = StoredBatchStep::Edit;
            step.record.assign(record->begin(), record->end());
        } else {
            step.kind = StoredBatchStep::Chain;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

void saveBatchSteps(ConfigStore& store, const std::vector<StoredBatchStep>& steps, const std::string& preset)
{
    // All values are collected before a single replaceValues call. A chain contributes only its
    // caption.
    std::vector<std::pair<std::string, ConfigValue>> values;
    for (size_t n = 0; n < steps.size(); ++n) {
        std::string name = std::to_string(n);
        const StoredBatchStep& step = steps[n];
        values.emplace_back(name, step.caption);
        if (step.kind == StoredBatchStep::Effect)
            values.emplace_back(name + "P", step.preset);
        // An effect without fields writes no NS value and reads back with an empty field list.
        if (step.kind == StoredBatchStep::Effect && !step.settings.empty())
            values.emplace_back(name + "S", joinedLines(step.settings));
        else if (step.kind == StoredBatchStep::Edit)
            values.emplace_back(name + "C", ConfigBytes(step.record.begin(), step.record.end()));
    }
    SettingsKey(store, stepsKey(preset)).replaceValues(values);
}

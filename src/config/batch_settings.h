#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ConfigStore;

// The batch processor's stored settings: the key "Batch" holds the choices,
// "Batch\Preset\<name>" the step list ("Default" is the dialog's own).

struct BatchSettings {
    bool convertAll = false;
    bool rateBox = false;
    int rate = 44100;
    bool commonFolder = false;
    std::string folder;
    bool overwrite = false;
    bool replaceInfo = false;
    std::string addFolder; // the last folder a pattern was added from
    // The output format when converting: the format choice's "Module",
    // "Type" and "Attributes" (a format's description as listed).
    std::string module;
    std::string type;
    std::string attributes;
};

// One stored step: an effect (caption its location, with a preset name and
// the fields set over it by name), a chain (caption its name) or an edit
// step (caption its name, with its binary record, which is untrusted until
// the edit step accepts it).
//
// Under the list's key, step N is the value "N" (the caption) with "NP" (the
// preset) for an effect or "NC" (the record) for an edit step; neither makes
// it a chain. "NS", an effect's fields as "NAME=VALUE" lines, came later:
// lists without it read as they always did.
struct StoredBatchStep {
    enum Kind { Effect = 0, Chain = 1, Edit = 2 };
    Kind kind = Effect;
    std::string caption;
    std::string preset;
    std::vector<uint8_t> record;
    std::vector<std::string> settings;
};

constexpr const char* batchKey = "Batch";
constexpr const char* defaultBatchPreset = "Default";

BatchSettings loadBatchSettings(ConfigStore& store);
void saveBatchSettings(ConfigStore& store, const BatchSettings& settings);

// The steps stored under the preset, in order; reading stops at the first
// missing caption.
std::vector<StoredBatchStep> loadBatchSteps(ConfigStore& store, const std::string& preset = defaultBatchPreset);
// Replaces the preset's steps in one transaction.
void saveBatchSteps(
    ConfigStore& store, const std::vector<StoredBatchStep>& steps, const std::string& preset = defaultBatchPreset);

#pragma once

class ConfigStore;
class EngineContext;
struct PluginKinds;

// Follows the start-up options the editor stored, as far as the command-line
// program has their subjects: without the system's compression service the
// compressed WAVE formats are not offered by the engine's built-in types.
// A store that cannot be read leaves the defaults.
void followStoredStartupOptions(EngineContext& engine);

// The plug-in kinds the stored start-up options leave on.
PluginKinds storedPluginKinds(ConfigStore& store);

// Where documents keep new samples under the stored storage option: memory
// or temporary files (a StorageKind).
int storedStorageKind(ConfigStore& store);

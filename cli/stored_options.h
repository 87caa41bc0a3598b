#pragma once

// Follows the start-up options the editor stored, as far as the command-line
// program has their subjects: without the system's compression service the
// compressed WAVE formats are not offered. Reads only a store that exists
// and creates nothing; a store that cannot be read leaves the defaults.
void followStoredStartupOptions();

struct PluginKinds;
// The plug-in kinds the stored start-up options leave on.
PluginKinds storedPluginKinds();

class AudioManager;
// The stored file-type precedence, when there is a store.
void loadStoredPrecedence(AudioManager& manager);

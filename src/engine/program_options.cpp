/*
 * Maps Options to and from named values under a settings key. On reading, an absent or unusable
 * value takes its default from the struct. readChoice guards the enumerated options.
 * applyEngineOptions passes the options the engine follows into the document context and the
 * built-in audio module, picks the temporary folder and answers the storage kind. pluginKindsOf
 * turns start-up bits into the plug-in kinds that load.
 */
#include "engine/program_options.h"

#include "config/settings_key.h"
#include "document/document_context.h"
#include "engine/engine_context.h"
#include "storage/storage_context.h"
#include "storage/store_factory.h"
#include "storage/temporary_files.h"

#include <cstdlib>

namespace {

// A stored choice is its number among choices; any other number is the default.
template <typename Choice> Choice readChoice(SettingsKey& key, const char* name, Choice defaultValue, int choices)
{
    // For example, MainWindowMode stored as 5 or −1, with 3 choices, reads as the default
    // AtStoredLocation.
    int value = key.readInteger(name, static_cast<int>(defaultValue));
    return value >= 0 && value < choices ? static_cast<Choice>(value) : defaultValue;
}

} // namespace

Options readOptions(SettingsKey& key)
{
    // A default-built Options supplies the fallback for every read below.
    Options defaults;
    Options o;
    o.soundFolder = key.readText("SoundFolder", defaults.soundFolder);
    o.temporaryFolder = key.readText("TempoararyFolder", defaults.temporaryFolder);
    o.defaultSaveType = key.readText("DefaultSaveType", defaults.defaultSaveType);
    o.defaultSaveAttributes = key.readText("DefaultSaveAttributes", defaults.defaultSaveAttributes);
    o.useRam = key.readBool("UseRam", defaults.useRam);
    o.useLastFolder = key.readBool("UseLastFolder", defaults.useLastFolder);
    o.useDefaultSave = key.readBool("UseDefaultSave", defaults.useDefaultSave);
    o.zeroSnap = key.readBool("ZeroSnap", defaults.zeroSnap);
    o.confirmSave = key.readBool("ConfirmSave", defaults.confirmSave);
    o.drawOverview = key.readBool("DrawOverview", defaults.drawOverview);
    o.oldMouse = key.readBool("OldMouse", defaults.oldMouse);
    o.updateDefaultPreset = key.readBool("UpdateDefaultPreset", defaults.updateDefaultPreset);
    o.useCueFile = key.readBool("UseCueFile", defaults.useCueFile);
    o.undoLevels = key.readInteger("UndoLevels", defaults.undoLevels);
    // Levels from 0 to 1000 are kept; −1 or 2000 becomes 15.
    if (o.undoLevels < 0 || o.undoLevels > maximumUndoLevels)
        o.undoLevels = defaults.undoLevels;
    o.clearUndoOnSave = key.readBool("ClearUndoOnSave", defaults.clearUndoOnSave);
    o.initialZoom = readChoice(key, "InitialZoom", defaults.initialZoom, initialZoomChoices);
    o.presetZoom = key.readReal("PresetZoom", defaults.presetZoom);
    // The negated test also rejects NaN, so a zero, negative or non-numeric zoom becomes 1.0.
    if (!(o.presetZoom > 0.0))
        o.presetZoom = defaults.presetZoom;
    o.mainWindowMode = readChoice(key, "MainWindowMode", defaults.mainWindowMode, mainWindowModes);
    o.mainWindowLocation = key.readRect("MainWindowLocation", defaults.mainWindowLocation);
    o.soundWindowMode = readChoice(key, "SoundWindowMode", defaults.soundWindowMode, soundWindowModes);
    o.xAxis = readChoice(key, "XAxis", defaults.xAxis, timeAxisStyles);
    o.yAxis = readChoice(key, "YAxis", defaults.yAxis, amplitudeAxisStyles);
    o.mouseWheel = readChoice(key, "MouseWheel", defaults.mouseWheel, mouseWheelModes);
    // The mask keeps the nine known bits (0x1FF), so a stored 0x208 reads as 0x008.
    o.startupOptions = key.readInteger("StartupOptions", defaults.startupOptions) & ((1 << startupOptionCount) - 1);
    o.controlVisible = key.readBool("Visible", defaults.controlVisible);
    return o;
}

// The names must match readOptions exactly, or a written value would not be read back. Values are
// written as they are, without range checks.
void writeOptions(SettingsKey& key, const Options& o)
{
    key.writeText("SoundFolder", o.soundFolder);
    key.writeText("TempoararyFolder", o.temporaryFolder);
    key.writeText("DefaultSaveType", o.defaultSaveType);
    key.writeText("DefaultSaveAttributes", o.defaultSaveAttributes);
    key.writeBool("UseRam", o.useRam);
    key.writeBool("UseLastFolder", o.useLastFolder);
    key.writeBool("UseDefaultSave", o.useDefaultSave);
    key.writeBool("ZeroSnap", o.zeroSnap);
    key.writeBool("ConfirmSave", o.confirmSave);
    key.writeBool("DrawOverview", o.drawOverview);
    key.writeBool("OldMouse", o.oldMouse);
    key.writeBool("UpdateDefaultPreset", o.updateDefaultPreset);
    key.writeBool("UseCueFile", o.useCueFile);
    key.writeInteger("UndoLevels", o.undoLevels);
    key.writeBool("ClearUndoOnSave", o.clearUndoOnSave);
    key.writeInteger("InitialZoom", o.initialZoom);
    key.writeReal("PresetZoom", o.presetZoom);
    key.writeInteger("MainWindowMode", static_cast<int>(o.mainWindowMode));
    key.writeRect("MainWindowLocation", o.mainWindowLocation);
    key.writeInteger("SoundWindowMode", static_cast<int>(o.soundWindowMode));
    key.writeInteger("XAxis", o.xAxis);
    key.writeInteger("YAxis", o.yAxis);
    key.writeInteger("MouseWheel", o.mouseWheel);
    key.writeInteger("StartupOptions", o.startupOptions);
    key.writeBool("Visible", o.controlVisible);
}

int applyEngineOptions(
    Options& options, EngineContext& engine, DocumentContext& documents, const std::string& workspaceFolder)
{
    documents.undoLevels = options.undoLevels;
    documents.clearUndoOnSave = options.clearUndoOnSave;
    documents.useCueFile = options.useCueFile;
    // Any bit test that is nonzero turns the flag on.
    documents.clearFloatingPointFlags = (options.startupOptions & FixFPU) != 0;
    // The compressed formats are offered unless DisableACM is set.
    engine.plugins().audio.builtin().setCompressedFormatsOffered((options.startupOptions & DisableACM) == 0);
    options.temporaryFolder = chooseTemporaryFolder(options.temporaryFolder);
    // chooseTemporaryFolder({}) is the folder chosen with nothing stored. ownFolder is true only
    // when the options name some other folder.
    bool ownFolder = options.temporaryFolder != chooseTemporaryFolder({});
    // For example, if the stored folder is empty, the chosen folder is the system's, ownFolder is
    // false, and a given workspaceFolder wins.
    documents.storage().setTemporaryFolder(
        workspaceFolder.empty() || ownFolder ? options.temporaryFolder : workspaceFolder);
    return options.useRam ? MemoryKind : TempFileKind;
}

PluginKinds pluginKindsOf(int startupOptions)
{
    // The order follows PluginKinds (files, effects, visuals), not the bit order, where
    // DisableEffect comes first.
    return { (startupOptions & DisableFile) == 0, (startupOptions & DisableEffect) == 0,
        (startupOptions & DisableVisual) == 0 };
}

#include "app/options.h"

#include "audiofile/compression.h"
#include "config/settings_key.h"
#include "document/document_context.h"
#include "pipeline/train_progress.h"
#include "storage/store_factory.h"
#include "storage/temporary_files.h"

#include <cstdlib>

namespace {

int readChoice(SettingsKey& reg, const char* name, int defaultValue, int choices)
{
    int value = reg.readInteger(name, defaultValue);
    return value >= 0 && value < choices ? value : defaultValue;
}

} // namespace

Options readOptions(SettingsKey& reg)
{
    Options defaults;
    Options o;
    o.soundFolder = reg.readText("SoundFolder", defaults.soundFolder);
    o.temporaryFolder = reg.readText("TempoararyFolder", defaults.temporaryFolder);
    o.defaultSaveType = reg.readText("DefaultSaveType", defaults.defaultSaveType);
    o.defaultSaveAttributes = reg.readText("DefaultSaveAttributes", defaults.defaultSaveAttributes);
    o.useRam = reg.readBool("UseRam", defaults.useRam);
    o.useLastFolder = reg.readBool("UseLastFolder", defaults.useLastFolder);
    o.useDefaultSave = reg.readBool("UseDefaultSave", defaults.useDefaultSave);
    o.zeroSnap = reg.readBool("ZeroSnap", defaults.zeroSnap);
    o.confirmSave = reg.readBool("ConfirmSave", defaults.confirmSave);
    o.drawOverview = reg.readBool("DrawOverview", defaults.drawOverview);
    o.oldMouse = reg.readBool("OldMouse", defaults.oldMouse);
    o.updateDefaultPreset = reg.readBool("UpdateDefaultPreset", defaults.updateDefaultPreset);
    o.useCueFile = reg.readBool("UseCueFile", defaults.useCueFile);
    o.undoLevels = reg.readInteger("UndoLevels", defaults.undoLevels);
    if (o.undoLevels < 0 || o.undoLevels > maximumUndoLevels)
        o.undoLevels = defaults.undoLevels;
    o.initialZoom = readChoice(reg, "InitialZoom", defaults.initialZoom, initialZoomChoices);
    o.presetZoom = reg.readReal("PresetZoom", defaults.presetZoom);
    if (!(o.presetZoom > 0.0))
        o.presetZoom = defaults.presetZoom;
    o.mainWindowMode = readChoice(reg, "MainWindowMode", defaults.mainWindowMode, mainWindowModes);
    o.mainWindowLocation = reg.readRect("MainWindowLocation", defaults.mainWindowLocation);
    o.soundWindowMode = readChoice(reg, "SoundWindowMode", defaults.soundWindowMode, soundWindowModes);
    o.xAxis = readChoice(reg, "XAxis", defaults.xAxis, timeAxisStyles);
    o.yAxis = readChoice(reg, "YAxis", defaults.yAxis, amplitudeAxisStyles);
    o.mouseWheel = readChoice(reg, "MouseWheel", defaults.mouseWheel, mouseWheelModes);
    o.startupOptions = reg.readInteger("StartupOptions", defaults.startupOptions) & ((1 << startupOptionCount) - 1);
    o.controlVisible = reg.readBool("Visible", defaults.controlVisible);
    return o;
}

void writeOptions(SettingsKey& reg, const Options& o)
{
    reg.writeText("SoundFolder", o.soundFolder);
    reg.writeText("TempoararyFolder", o.temporaryFolder);
    reg.writeText("DefaultSaveType", o.defaultSaveType);
    reg.writeText("DefaultSaveAttributes", o.defaultSaveAttributes);
    reg.writeBool("UseRam", o.useRam);
    reg.writeBool("UseLastFolder", o.useLastFolder);
    reg.writeBool("UseDefaultSave", o.useDefaultSave);
    reg.writeBool("ZeroSnap", o.zeroSnap);
    reg.writeBool("ConfirmSave", o.confirmSave);
    reg.writeBool("DrawOverview", o.drawOverview);
    reg.writeBool("OldMouse", o.oldMouse);
    reg.writeBool("UpdateDefaultPreset", o.updateDefaultPreset);
    reg.writeBool("UseCueFile", o.useCueFile);
    reg.writeInteger("UndoLevels", o.undoLevels);
    reg.writeInteger("InitialZoom", o.initialZoom);
    reg.writeReal("PresetZoom", o.presetZoom);
    reg.writeInteger("MainWindowMode", o.mainWindowMode);
    reg.writeRect("MainWindowLocation", o.mainWindowLocation);
    reg.writeInteger("SoundWindowMode", o.soundWindowMode);
    reg.writeInteger("XAxis", o.xAxis);
    reg.writeInteger("YAxis", o.yAxis);
    reg.writeInteger("MouseWheel", o.mouseWheel);
    reg.writeInteger("StartupOptions", o.startupOptions);
    reg.writeBool("Visible", o.controlVisible);
}

int applyEngineOptions(Options& options, DocumentContext& documents, const std::string& workspaceFolder)
{
    documents.undoLevels = options.undoLevels;
    documents.useCueFile = options.useCueFile;
    ProgressBase::clearFloatingPointFlags = (options.startupOptions & FixFPU) != 0;
    offerCompressedFormats((options.startupOptions & DisableACM) == 0);
    options.temporaryFolder = chooseTemporaryFolder(options.temporaryFolder);
    bool ownFolder = options.temporaryFolder != chooseTemporaryFolder({});
    setTemporaryFolder(workspaceFolder.empty() || ownFolder ? options.temporaryFolder : workspaceFolder);
    return options.useRam ? MemoryKind : TempFileKind;
}

std::string defaultSoundFolder()
{
    const char* home = std::getenv("HOME");
    std::string base = home && *home == '/' ? home : "/";
    std::string music = base + (base.back() == '/' ? "" : "/") + "Music";
    return folderExists(music) ? music : base;
}

std::optional<ConfigRect> placeMainWindow(const ConfigRect& stored, const ConfigRect& desktop)
{
    constexpr int smallest = 51;
    constexpr int slack = 5;
    int width = stored.right - stored.left;
    int height = stored.bottom - stored.top;
    if (width < smallest || height < smallest)
        return std::nullopt;
    ConfigRect placed = stored;
    if (stored.left < desktop.left - slack || stored.left > desktop.right + slack) {
        placed.left = desktop.left;
        placed.right = desktop.left + width;
    }
    if (stored.top < desktop.top - slack || stored.top > desktop.bottom + slack) {
        placed.top = desktop.top;
        placed.bottom = desktop.top + height;
    }
    return placed;
}

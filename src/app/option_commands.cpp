/*
 * Carries out the Options menu commands. Each dialog command loads the current options or settings
 * into a dialog and does nothing on cancel. On OK it writes the values back, applies them to the
 * editor, redraws the sound windows and saves them to the settings store. The three wheel commands
 * set the wheel mode from the command table's tag and then recheck all three actions. commands()
 * maps each command name to its member.
 */
#include "app/option_commands.h"

#include "app/commands.h"
#include "app/dialogs.h"
#include "app/file_commands.h"
#include "app/option_pages.h"
#include "app/options.h"
#include "app/sound_child.h"
#include "app/spectral_view_dialog.h"
#include "app/user_dialogs.h"
#include "config/config_store.h"
#include "soundwindow/editor_context.h"
#include "soundwindow/wave_options.h"

#include <QAction>

namespace {

// These three actions' checked states show the current wheel mode.
constexpr const char* wheelCommands[] = { "WheelZoom", "WheelSpeed", "WheelScroll" };

// A wheel command's mode is its tag in the command table.
int wheelMode(const char* command)
{
    // This relies on the name being present in the command table.
    return static_cast<int>(commandTable()[commandIndex(command)].tag);
}

} // namespace

OptionCommands::OptionCommands(CommandHost& host, FileCommands& files)
    : host_(host)
    , files_(files)
{
}

const std::vector<CommandEntry<OptionCommands>>& OptionCommands::commands()
{
    // The table is built once, on the first call.
    static const std::vector<CommandEntry<OptionCommands>> table = {
        { "OptionStorage", &OptionCommands::optionStorage },
        { "OptionColour", &OptionCommands::optionColour },
        { "OptionWindow", &OptionCommands::optionWindow },
        { "OptionSpectralView", &OptionCommands::optionSpectralView },
        { "WheelZoom", &OptionCommands::wheelZoom },
        { "WheelSpeed", &OptionCommands::wheelSpeed },
        { "WheelScroll", &OptionCommands::wheelScroll },
    };
    return table;
}

void OptionCommands::optionStorage()
{
    Options& options = host_.options();
    StorageDialog form(host_.dialogs(), &host_.owner());
    form.load(options);
    if (form.exec() != QDialog::Accepted)
        return;
    form.store(options);
    EditorContext& context = host_.editor();
    // The engine options return the storage kind that the file commands then use for new samples;
    // the settings are written afterwards.
    files_.setStorageKind(applyEngineOptions(options, context.engine, context.documents, context.workspaceFolder));
    host_.writeSettings();
}

void OptionCommands::redrawSounds()
{
    for (SoundChild* sound : host_.sounds()) {
        // All four parts are redrawn, and update() schedules the repaint.
        sound->redraw(WaveDisplay::RedrawWave | WaveDisplay::RedrawSelection | WaveDisplay::RedrawAxes
            | WaveDisplay::RedrawOverviewFrame);
        sound->update();
    }
}

void OptionCommands::optionColour()
{
    EditorContext& context = host_.editor();
    ColourOptionsDialog form(context.waveOptions.colours, &host_.owner());
    if (form.exec() != QDialog::Accepted)
        return;
    // The new colours take effect before they are written; if the write fails, an error code is
    // shown but the colours stay in use.
    context.waveOptions.colours = form.colours();
    redrawSounds();
    try {
        writeColours(context.engine.settings(), form.colours());
    } catch (const ConfigStoreError& error) {
        host_.showError(error.code());
    }
}

void OptionCommands::optionSpectralView()
{
    EditorContext& context = host_.editor();
    SpectralViewDialog form(context.waveOptions.spectrogram, &host_.owner());
    if (form.exec() != QDialog::Accepted)
        return;
    // As with colours, the settings are used even when writing them fails.
    context.waveOptions.spectrogram = form.settings();
    redrawSounds();
    try {
        writeSpectrogramSettings(context.engine.settings(), context.waveOptions.spectrogram);
    } catch (const ConfigStoreError& error) {
        host_.showError(error.code());
    }
}

void OptionCommands::optionWindow()
{
    Options& options = host_.options();
    WindowOptionsDialog form(&host_.owner());
    form.load(options);
    if (form.exec() != QDialog::Accepted)
        return;
    form.store(options);
    applyWaveOptions(options, host_.editor().waveOptions);
    // The dialog may have changed the wheel mode, so the three actions' checks are refreshed.
    showWheelMode();
    redrawSounds();
    // The dialog may have changed how sound windows are arranged.
    host_.arrangeSounds();
    try {
        host_.writeSettings();
    } catch (const ConfigStoreError& error) {
        host_.showError(error.code());
    }
}

void OptionCommands::showWheelMode()
{
    for (const char* command : wheelCommands) {
        QAction* wheel = host_.action(command);
        wheel->setCheckable(true);
        // An action is checked when its tag equals the stored mode.
        wheel->setChecked(wheelMode(command) == host_.options().mouseWheel);
    }
}

void OptionCommands::setWheelMode(const char* command)
{
    // The mode is changed only in memory; nothing is written to the settings store here.
    host_.options().mouseWheel = wheelMode(command);
    applyWaveOptions(host_.options(), host_.editor().waveOptions);
    showWheelMode();
}

void OptionCommands::wheelZoom()
{
    setWheelMode("WheelZoom");
}

void OptionCommands::wheelSpeed()
{
    setWheelMode("WheelSpeed");
}

void OptionCommands::wheelScroll()
{
    setWheelMode("WheelScroll");
}

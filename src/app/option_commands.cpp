#include "app/factory_presets.h"
#include "app/main_window.h"
#include "app/option_pages.h"
#include "app/sound_child.h"
#include "app/tool_bar_layout.h"
#include "config/config_store.h"
#include "config/settings_key.h"
#include "soundwindow/wave_options.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

namespace {

// StatusTop's panel widths are kept beside its units, under "StatusBar".
constexpr const char* statusBarKey = "StatusBar";
constexpr int statusWidthSteps = 9;
constexpr int statusPanelWidth = 80;
constexpr int statusWidthStepPixels = 16;

constexpr const char* presetsMissingMessage
    = "Settings and presets could not be found.\n\nIf Ostrevan was installed by a different user, please run the "
      "installation program to install the settings for this user.";

} // namespace

void MainWindow::installPresets()
{
    if (installFactoryPresets(settingsStore(), QCoreApplication::applicationDirPath().toStdString()))
        presetsMissing_ = false;
}

// Nobody runs an installer for each user here, so a user without presets
// gets the factory ones; the warning is left for a store that refuses them.
void MainWindow::checkPresets()
{
    if (presetsInstalled(settingsStore()))
        return;
    presetsMissing_ = true;
    installPresets();
}

void MainWindow::warnMissingPresets()
{
    if (!presetsMissing_)
        return;
    presetsMissing_ = false;
    dialogs_->message(UserDialogs::Warning, QString::fromLatin1(presetsMissingMessage), Oap::AnswerOk, Oap::AnswerOk);
}

void MainWindow::setToolBarLayout(const std::vector<std::string>& layout)
{
    toolBarLayout_ = cleanToolBarLayout(layout);
    toolBar_->clear();
    for (const std::string& name : toolBarLayout_) {
        if (name == toolBarSeparator)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(action(name.c_str()));
    }
}

void MainWindow::redrawSounds()
{
    for (SoundChild* sound : sounds()) {
        sound->redraw(WaveDisplay::RedrawWave | WaveDisplay::RedrawSelection | WaveDisplay::RedrawAxes
            | WaveDisplay::RedrawOverviewFrame);
        sound->update();
    }
}

void MainWindow::optionColour()
{
    ColourOptionsDialog form(context_.waveOptions.colours, this);
    if (form.exec() != QDialog::Accepted)
        return;
    context_.waveOptions.colours = form.colours();
    redrawSounds();
    try {
        writeColours(settingsStore(), form.colours());
    } catch (const ConfigStoreError& error) {
        showError(error.code());
    }
}

void MainWindow::optionToolBar()
{
    ToolBarDialog form(toolBarLayout_, this);
    if (form.exec() != QDialog::Accepted)
        return;
    setToolBarLayout(form.layout());
    try {
        writeToolBarLayout(settingsStore(), toolBarLayout_);
    } catch (const ConfigStoreError& error) {
        showError(error.code());
    }
}

void MainWindow::optionWindow()
{
    WindowOptionsDialog form(this);
    form.load(options_);
    if (form.exec() != QDialog::Accepted)
        return;
    form.store(options_);
    applyWaveOptions(options_, context_.waveOptions);
    for (const char* name : { "WheelZoom", "WheelSpeed", "WheelScroll" })
        action(name)->setChecked(static_cast<int>(commandTable()[commandIndex(name)].tag) == options_.mouseWheel);
    redrawSounds();
    tileIfWanted();
    try {
        writeSettings();
    } catch (const ConfigStoreError& error) {
        showError(error.code());
    }
}

void MainWindow::addStatusWidthMenus()
{
    struct Panel {
        const char* name;
        const char* caption;
        const char* value;
        int* step;
        QLabel* label;
    };
    statusMenu_->addSeparator();
    for (const Panel& panel :
        { Panel { "Channel", "Ширина поля канала", "Channel", &statusChannelWidth_, channelPanel_ },
            Panel { "Length", "Ширина поля длины", "Length", &statusLengthWidth_, lengthPanel_ } }) {
        QMenu* menu = statusMenu_->addMenu(QString::fromUtf8(panel.caption));
        menu->setObjectName(QStringLiteral("MenuStatusWidth") + QLatin1String(panel.name));
        auto* group = new QActionGroup(menu);
        for (int step = 0; step < statusWidthSteps; ++step) {
            QAction* item = menu->addAction(QString::number(step));
            item->setObjectName(QStringLiteral("StatusWidth%1%2").arg(QLatin1String(panel.name)).arg(step));
            item->setCheckable(true);
            item->setChecked(*panel.step == step);
            group->addAction(item);
            connect(item, &QAction::triggered, this, [this, panel, step] {
                *panel.step = step;
                panel.label->setMinimumWidth(statusPanelWidth + statusWidthStepPixels * step);
                try {
                    SettingsKey key(settingsStore(), statusBarKey);
                    key.writeInteger(panel.value, step);
                } catch (const ConfigStoreError& error) {
                    showError(error.code());
                }
            });
        }
    }
}

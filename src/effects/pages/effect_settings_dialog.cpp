/*
 * Builds the modal settings dialog of an effect. PresetPageFrame ties a plug-in page to the preset
 * panel and keeps presets in a ConfigStore under a group. EffectSettingsDialog lays the page out
 * above preset, preview and OK/Cancel/Apply/Help controls. The page comes from effectPage and is
 * released by PresetPageFrame's destructor. Preview plays the given train through
 * context.previewPlayer, and a 100 ms timer keeps Apply in step with playback and lets the page
 * idle. On OK, done validates and applies the page and may save the default preset before closing;
 * showSettings wraps the whole run and turns its outcome into an optional reason text.
 */
#include "effects/pages/effect_settings_dialog.h"

#include "audiofile/plugin_loader.h"
#include "config/presets.h"
#include "effects/pages/effect_page.h"
#include "effects/pages/effect_preview.h"
#include "effects/pages/help_target.h"
#include "effects/pages/help_window.h"
#include "pipeline/train.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// Hands the panel's size to the page, as a resizable page wants it.
class PanelSizer : public QObject {
public:
    // Parented to the panel, so it is deleted with it; it sees the panel's events through an event
    // filter.
    PanelSizer(QWidget* panel, Obase::Page* page)
        : QObject(panel)
        , page_(page)
    {
        panel->installEventFilter(this);
    }
    // Passes each resize of the panel on to the page as its new width and height; returning false
    // lets the panel still handle the event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* panel = static_cast<QWidget*>(watched);
            page_->resize(panel->width(), panel->height());
        }
        return false;
    }

private:
    Obase::Page* page_;
};

} // namespace


PresetPageFrame::PresetPageFrame(ConfigStore& store, Obase::PluginObject& object, const QString& group, QWidget* parent)
    : PresetPanel(parent)
    , store_(store)
    , object_(object)
    , group_(group.toStdString())
{
}

PresetPageFrame::~PresetPageFrame()
{
    // page_ stays null unless a subclass sets it, so the release is guarded.
    if (page_)
        page_->Release();
}

QStringList PresetPageFrame::listPresets()
{
    QStringList names;
    for (const std::string& name : ::listPresets(store_, group_, object_))
        names << text(name);
    return names;
}

bool PresetPageFrame::loadPreset(const QString& name)
{
    bool loaded = ::loadPreset(store_, group_, object_, name.toStdString());
    // After a preset is loaded into the object, the form is told to show the new values; a page
    // without an EffectPageForm is left alone.
    if (loaded && page_)
        if (EffectPageForm* form = effectForm(page_))
            form->showSettings();
    return loaded;
}

bool PresetPageFrame::savePreset(const QString& name)
{
    // The page is applied to the object first so the saved preset holds what is on screen; if
    // apply fails nothing is saved and false is returned.
    if (page_ && !page_->apply())
        return false;
    return ::savePreset(store_, group_, object_, name.toStdString());
}

bool PresetPageFrame::deletePreset(const QString& name)
{
    return ::deletePreset(store_, group_, object_, name.toStdString());
}

EffectSettingsDialog::EffectSettingsDialog(
    Ofx::Effect& effect, const EffectDialogContext& context, Train* previewTrain, QWidget* parent)
    : PresetPageFrame(context.settings, effect, QStringLiteral("Effect\\"), parent)
    , context_(context)
    , previewTrain_(context.previewPlayer ? previewTrain : nullptr)
{
    setObjectName(QStringLiteral("EffectWrapper"));
    setWindowTitle(QString::fromUtf8(effect.Name()));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    pagePanel = new QWidget(this);
    pagePanel->setObjectName(QStringLiteral("PagePanel"));
    // page_ may be null; the layout code below then treats the page flags as 0.
    page_ = effectPage(effect);

    buttonOk = new QPushButton(QStringLiteral("OK"), this);
    buttonOk->setObjectName(QStringLiteral("ButtonOk"));
    buttonOk->setDefault(true);
    buttonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    buttonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    buttonApply = new QPushButton(QStringLiteral("Применить"), this);
    buttonApply->setObjectName(QStringLiteral("ButtonApply"));
    buttonHelp = new QPushButton(QStringLiteral("Справка"), this);
    buttonHelp->setObjectName(QStringLiteral("ButtonHelp"));

    auto* previewFrame = new QGroupBox(QStringLiteral("Прослушивание"), this);
    previewFrame->setObjectName(QStringLiteral("PreviewFrame"));
    previewPlay = new QPushButton(QStringLiteral("Прослушать"), previewFrame);
    previewPlay->setObjectName(QStringLiteral("PreviewPlay"));
    previewStop = new QPushButton(QStringLiteral("Стоп"), previewFrame);
    previewStop->setObjectName(QStringLiteral("PreviewStop"));
    auto* previewRow = new QHBoxLayout(previewFrame);
    previewRow->addWidget(previewPlay);
    previewRow->addWidget(previewStop);

    // Makes a dialog-wide action that calls handler; an empty shortcut string, as for Apply, gives
    // it no shortcut.
    auto action = [this](const char* name, const char* shortcut, void (EffectSettingsDialog::*handler)()) {
        auto* item = new QAction(this);
        item->setObjectName(QString::fromLatin1(name));
        if (*shortcut)
            item->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        addAction(item);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    previewAction = action("PreviewAction", "F4", &EffectSettingsDialog::previewPlayClick);
    stopAction = action("StopAction", "F8", &EffectSettingsDialog::previewStopClick);
    // Apply lets a running preview hear the page's values.
    applyAction = action("ApplyAction", "", &EffectSettingsDialog::applyClick);
    // The Apply button goes through the action, so both follow the enabled state that idle sets on
    // the action.
    connect(buttonApply, &QPushButton::clicked, applyAction, &QAction::trigger);
    connect(previewPlay, &QPushButton::clicked, this, &EffectSettingsDialog::previewPlayClick);
    connect(previewStop, &QPushButton::clicked, this, &EffectSettingsDialog::previewStopClick);
    connect(buttonOk, &QPushButton::clicked, this, &EffectSettingsDialog::buttonOkClick);
    connect(buttonCancel, &QPushButton::clicked, this, &EffectSettingsDialog::buttonCancelClick);
    connect(buttonHelp, &QPushButton::clicked, this, &EffectSettingsDialog::buttonHelpClick);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : { buttonOk, buttonCancel, buttonApply, buttonHelp })
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto* bottom = new QHBoxLayout;
    // presetGroup is the preset panel's own box, stretched to take the spare width.
    bottom->addWidget(presetGroup, 1);
    bottom->addWidget(previewFrame);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pagePanel, 1);
    layout->addLayout(bottom);

    // With no page, flags is 0: the dialog gets a fixed size and no Help button.
    int flags = page_ ? page_->pageFlags() : 0;
    if (page_) {
        // The page builds its window inside pagePanel; the panel's minimum is the page's own size,
        // and PanelSizer keeps the page sized to the panel as it grows.
        auto* form = static_cast<QWidget*>(page_->window(pagePanel));
        pagePanel->setMinimumSize(page_->width(), page_->height());
        new PanelSizer(pagePanel, page_);
        if (form)
            form->show();
    }
    // Only a page flagged PageResizable lets the dialog be resized; otherwise the layout fixes it
    // at its size hint.
    if (!(flags & Obase::PageResizable))
        layout->setSizeConstraint(QLayout::SetFixedSize);
    buttonHelp->setVisible((flags & Obase::PageHasHelp) != 0);
    previewFrame->setVisible(previewTrain_ != nullptr);
    previewAction->setEnabled(previewTrain_ != nullptr);
    stopAction->setEnabled(previewTrain_ != nullptr);

    // Every 100 ms idle refreshes Apply and lets the page idle; the direct call sets the state
    // before the first tick.
    auto* idleTimer = new QTimer(this);
    connect(idleTimer, &QTimer::timeout, this, &EffectSettingsDialog::idle);
    idleTimer->start(100);
    idle();
}

EffectSettingsDialog::~EffectSettingsDialog()
{
    // Stops any preview still playing the train when the dialog goes away.
    previewStopClick();
}

void EffectSettingsDialog::idle()
{
    // Apply is shown only for pages flagged PageCanApply, and enabled only while the preview
    // player is playing, since applying then changes what is heard.
    bool canApply = page_ && (page_->pageFlags() & Obase::PageCanApply);
    buttonApply->setVisible(canApply);
    bool previewing = previewTrain_ && context_.previewPlayer && context_.previewPlayer->playing();
    buttonApply->setEnabled(canApply && previewing);
    applyAction->setEnabled(canApply && previewing);
    if (page_)
        page_->idle();
}

void EffectSettingsDialog::applyClick()
{
    if (page_)
        page_->apply();
}

void EffectSettingsDialog::previewPlayClick()
{
    if (!previewTrain_ || !context_.previewPlayer)
        return;
    // The player is stopped and the train rewound to position 0 so each preview starts from the
    // beginning; if the page then fails to apply, playback stays stopped.
    context_.previewPlayer->stop();
    if (previewTrain_->position() != 0)
        previewTrain_->reset();
    if (page_ && !page_->apply())
        return;
    context_.previewPlayer->play(*previewTrain_);
    // Refreshes Apply at once instead of waiting for the next timer tick.
    idle();
}

void EffectSettingsDialog::previewStopClick()
{
    // Stops only a player that is playing, so done and the destructor can call it when nothing
    // plays.
    if (previewTrain_ && context_.previewPlayer && context_.previewPlayer->playing())
        context_.previewPlayer->stop();
}

void EffectSettingsDialog::buttonOkClick()
{
    accept();
}

void EffectSettingsDialog::buttonCancelClick()
{
    reject();
}

void EffectSettingsDialog::buttonHelpClick()
{
    // Does nothing without a page or without a help key.
    if (!page_ || !page_->helpKey())
        return;
    QString manual = helpFolder(QCoreApplication::applicationDirPath()) + QStringLiteral("/manual.html");
    // A module's own help files lie beside it, in the folder of its kind:
    // below the plug-in root, which is ../lib/ostrevan for an installed program.
    QString modules = QString::fromStdString(pluginRoot());
    HelpWindow::open(
        helpTarget(QString::fromUtf8(page_->helpKey()), modules, QStringLiteral("Effect\\"), manual), this);
}

void EffectSettingsDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        // Returning without calling the base keeps the dialog open: OK closes only when
        // validate(true) passes and the page applies.
        if (!validate(true) || (page_ && !page_->apply()))
            return;
        // With updateDefaultPreset set, the accepted values are also saved as the default preset.
        if (context_.updateDefaultPreset)
            ::savePreset(store_, group_, object_, defaultPresetName);
    }
    // Both outcomes stop the preview and hide the page before the base closes the dialog.
    previewStopClick();
    if (page_)
        page_->hide();
    PresetPageFrame::done(result);
}

std::optional<std::string> showSettings(
    Ofx::Effect& effect, QWidget* owner, const EffectDialogContext& context, Train* previewTrain)
{
    // An effect without the HasSettings flag, or with no page, gets the no-settings reason without
    // any dialog.
    if (!(effect.Flags() & Ofx::HasSettings) || !effectPage(effect))
        return std::string("The effect does not have any settings.");
    EffectSettingsDialog dialog(effect, context, previewTrain, owner);
    // Any result other than Accepted, such as Cancel or closing the window, gives the cancelled
    // reason.
    if (dialog.exec() != QDialog::Accepted)
        return std::string("Settings cancelled.");
    return std::nullopt;
}

/*
 * Holds the effect settings dialog that reads its preview player and its default-preset switch
 * from two module-wide variables, set through setEffectPreview and
 * TEffectWrapper::setUpdateDefaultPreset and shared by every dialog. TPageForm links a plug-in
 * page to the preset form, keeps presets under a group and releases the page when destroyed.
 * TEffectWrapper creates the page from the effect, lays it out above preset, preview and button
 * controls, and runs a 100 ms timer that refreshes Apply and lets the page idle. done applies the
 * page on OK before closing, and showSettings reports the outcome as an optional reason text.
 */
#include "effects/pages/effect_wrapper.h"

#include "config/presets.h"
#include "effects/pages/effect_page.h"
#include "effects/pages/effect_preview.h"
#include "effects/pages/help_target.h"
#include "pipeline/train.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Set by setEffectPreview; a dialog built while it is null has preview off for its whole life.
EffectPreview* installedPreview = nullptr;
// Read by done on OK; set through setUpdateDefaultPreset.
bool updateDefault = false;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// Hands the panel's size to the page, as a resizable page wants it.
class PanelSizer : public QObject {
public:
    // Parented to the panel, so it is deleted with it.
    PanelSizer(QWidget* panel, Obase::Page* page)
        : QObject(panel)
        , page_(page)
    {
        panel->installEventFilter(this);
    }
    // Resizes the page to every new panel size; returning false lets the panel still get the
    // event.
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

void setEffectPreview(EffectPreview* preview)
{
    installedPreview = preview;
}

EffectPreview* effectPreview()
{
    return installedPreview;
}

TPageForm::TPageForm(Obase::PluginObject& object, const QString& group, QWidget* parent)
    : TPresetForm(parent)
    , object_(object)
    , group_(group.toStdString())
{
}

TPageForm::~TPageForm()
{
    if (page_)
        page_->Release();
}

QStringList TPageForm::listPresets()
{
    QStringList names;
    for (const std::string& name : ::listPresets(group_, object_))
        names << text(name);
    return names;
}

bool TPageForm::loadPreset(const QString& name)
{
    bool loaded = ::loadPreset(group_, object_, name.toStdString());
    // A loaded preset is shown on the form when the page has one.
    if (loaded && page_)
        if (TFormEffectPage* form = effectForm(page_))
            form->showSettings();
    return loaded;
}

bool TPageForm::savePreset(const QString& name)
{
    // Applies the page first so the saved preset holds what is on screen; a failed apply saves
    // nothing.
    if (page_ && !page_->apply())
        return false;
    return ::savePreset(group_, object_, name.toStdString());
}

bool TPageForm::deletePreset(const QString& name)
{
    return ::deletePreset(group_, object_, name.toStdString());
}

void TEffectWrapper::setUpdateDefaultPreset(bool update)
{
    updateDefault = update;
}

TEffectWrapper::TEffectWrapper(Ofx::Effect& effect, Train* previewTrain, QWidget* parent)
    : TPageForm(effect, QStringLiteral("Effect\\"), parent)
    , previewTrain_(installedPreview ? previewTrain : nullptr)
{
    setObjectName(QStringLiteral("EffectWrapper"));
    setWindowTitle(QString::fromUtf8(effect.Name()));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    PagePanel = new QWidget(this);
    PagePanel->setObjectName(QStringLiteral("PagePanel"));
    page_ = effect.CreatePage();

    ButtonOk = new QPushButton(QStringLiteral("OK"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonApply = new QPushButton(QStringLiteral("Применить"), this);
    ButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    ButtonHelp = new QPushButton(QStringLiteral("Справка"), this);
    ButtonHelp->setObjectName(QStringLiteral("ButtonHelp"));

    auto* previewFrame = new QGroupBox(QStringLiteral("Прослушивание"), this);
    previewFrame->setObjectName(QStringLiteral("PreviewFrame"));
    PreviewPlay = new QPushButton(QStringLiteral("Прослушать"), previewFrame);
    PreviewPlay->setObjectName(QStringLiteral("PreviewPlay"));
    PreviewStop = new QPushButton(QStringLiteral("Стоп"), previewFrame);
    PreviewStop->setObjectName(QStringLiteral("PreviewStop"));
    auto* previewRow = new QHBoxLayout(previewFrame);
    previewRow->addWidget(PreviewPlay);
    previewRow->addWidget(PreviewStop);

    // Builds a dialog-wide action calling handler; an empty shortcut string leaves it without one.
    auto action = [this](const char* name, const char* shortcut, void (TEffectWrapper::*handler)()) {
        auto* item = new QAction(this);
        item->setObjectName(QString::fromLatin1(name));
        if (*shortcut)
            item->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
        addAction(item);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    PreviewAction = action("PreviewAction", "F4", &TEffectWrapper::PreviewPlayClick);
    StopAction = action("StopAction", "F8", &TEffectWrapper::PreviewStopClick);
    // Apply lets a running preview hear the page's values.
    ApplyAction = action("ApplyAction", "", &TEffectWrapper::ApplyClick);
    // The Apply button and action share the enabled state that idle sets.
    connect(ButtonApply, &QPushButton::clicked, ApplyAction, &QAction::trigger);
    connect(PreviewPlay, &QPushButton::clicked, this, &TEffectWrapper::PreviewPlayClick);
    connect(PreviewStop, &QPushButton::clicked, this, &TEffectWrapper::PreviewStopClick);
    connect(ButtonOk, &QPushButton::clicked, this, &TEffectWrapper::ButtonOkClick);
    connect(ButtonCancel, &QPushButton::clicked, this, &TEffectWrapper::ButtonCancelClick);
    connect(ButtonHelp, &QPushButton::clicked, this, &TEffectWrapper::ButtonHelpClick);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : { ButtonOk, ButtonCancel, ButtonApply, ButtonHelp })
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PresetGroup, 1);
    bottom->addWidget(previewFrame);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PagePanel, 1);
    layout->addLayout(bottom);

    // No page means flags 0: a fixed size and no Help button.
    int flags = page_ ? page_->pageFlags() : 0;
    if (page_) {
        // The panel's minimum is the page's own size, and PanelSizer then keeps the page sized to
        // the panel as it grows.
        auto* form = static_cast<QWidget*>(page_->window(PagePanel));
        PagePanel->setMinimumSize(page_->width(), page_->height());
        new PanelSizer(PagePanel, page_);
        if (form)
            form->show();
    }
    // Only a PageResizable page lets the dialog be resized.
    if (!(flags & Obase::PageResizable))
        layout->setSizeConstraint(QLayout::SetFixedSize);
    ButtonHelp->setVisible((flags & Obase::PageHasHelp) != 0);
    previewFrame->setVisible(previewTrain_ != nullptr);
    PreviewAction->setEnabled(previewTrain_ != nullptr);
    StopAction->setEnabled(previewTrain_ != nullptr);

    auto* idleTimer = new QTimer(this);
    connect(idleTimer, &QTimer::timeout, this, &TEffectWrapper::idle);
    // idle runs every 100 ms and once now, so Apply starts in the right state.
    idleTimer->start(100);
    idle();
}

TEffectWrapper::~TEffectWrapper()
{
    PreviewStopClick();
}

void TEffectWrapper::idle()
{
    bool canApply = page_ && (page_->pageFlags() & Obase::PageCanApply);
    ButtonApply->setVisible(canApply);
    // Apply is enabled only while the installed preview plays, so applying changes what is being
    // heard.
    bool previewing = previewTrain_ && installedPreview && installedPreview->playing();
    ButtonApply->setEnabled(canApply && previewing);
    ApplyAction->setEnabled(canApply && previewing);
    if (page_)
        page_->idle();
}

void TEffectWrapper::ApplyClick()
{
    if (page_)
        page_->apply();
}

void TEffectWrapper::PreviewPlayClick()
{
    if (!previewTrain_ || !installedPreview)
        return;
    // Stops and rewinds the train so preview starts at position 0; a failed apply leaves playback
    // stopped.
    installedPreview->stop();
    if (previewTrain_->position() != 0)
        previewTrain_->reset();
    if (page_ && !page_->apply())
        return;
    installedPreview->play(*previewTrain_);
    idle();
}

void TEffectWrapper::PreviewStopClick()
{
    if (previewTrain_ && installedPreview && installedPreview->playing())
        installedPreview->stop();
}

void TEffectWrapper::ButtonOkClick()
{
    accept();
}

void TEffectWrapper::ButtonCancelClick()
{
    reject();
}

void TEffectWrapper::ButtonHelpClick()
{
    if (!page_ || !page_->helpKey())
        return;
    QString program = QCoreApplication::applicationDirPath();
    QString manual = helpFolder(program) + QStringLiteral("/manual.html");
    // The target, built from the page's help key, the program folder and the manual path, is
    // opened with the system's URL handler.
    QDesktopServices::openUrl(
        helpTarget(QString::fromUtf8(page_->helpKey()), program, QStringLiteral("Effect\\"), manual));
}

void TEffectWrapper::done(int result)
{
    if (result == QDialog::Accepted) {
        // Returning early keeps the dialog open until validation and apply both succeed.
        if (!Validate(true) || (page_ && !page_->apply()))
            return;
        // With the module switch on, the accepted values also become the default preset.
        if (updateDefault)
            ::savePreset(group_, object_, defaultPresetName);
    }
    PreviewStopClick();
    if (page_)
        page_->hide();
    TPageForm::done(result);
}

std::optional<std::string> showSettings(Ofx::Effect& effect, QWidget* owner, Train* previewTrain)
{
    // Reports no settings, without a dialog, when the flag is missing or no page can be created.
    if (!(effect.Flags() & Ofx::HasSettings) || !effect.CreatePage())
        return std::string("The effect does not have any settings.");
    TEffectWrapper dialog(effect, previewTrain, owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::string("Settings cancelled.");
    return std::nullopt;
}

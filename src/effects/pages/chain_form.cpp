/*
 * Builds and runs the chain form: each effect picked from the selection tree is created into a
 * TrainEffect the form owns and shown as a TChainLink button stacked in a scroll area, with links_
 * and the train's transforms added and removed together at the end. A link's click opens its
 * effect's settings, the preview plays the whole train, and named chains are handled through the
 * preset form's list, load, save and delete hooks. LinkBuilder replays a stored chain through
 * placeLink and dropLastEffect. changed_ marks edits not saved as a preset, and settingsOpen_
 * disables the buttons while settings are shown.
 */
#include "effects/pages/chain_form.h"

#include "config/chains.h"
#include "controls/messages.h"
#include "effects/effect_manager.h"
#include "effects/pages/effect_preview.h"
#include "effects/pages/effect_select_frame.h"
#include "effects/pages/effect_wrapper.h"
#include "pipeline/train.h"

#include "document/audio_editor.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Links are fixed-size and stacked without gaps, so link n is at y = n * linkHeight.
constexpr int linkWidth = 200;
constexpr int linkHeight = 38;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

} // namespace

// The button shows the effect's name and holds only a reference to the effect, so the effect must
// outlive it.
TChainLink::TChainLink(Ofx::Effect& effect, QWidget* parent)
    : QPushButton(QString::fromUtf8(effect.Name()), parent)
    , effect_(effect)
{
    setFixedSize(linkWidth, linkHeight);
    setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    setIconSize(QSize(32, 32));
}

// A null moduleName becomes an empty module; this string is what savePreset stores for the link.
std::string TChainLink::location() const
{
    return effectLocation(effect_.Name(), effect_.moduleName ? effect_.moduleName : "");
}

// Appends a stored chain's effects to the form, with their links.
class LinkBuilder final : public ChainBuilder {
public:
    explicit LinkBuilder(TChainForm& form)
        : form_(form)
    {
    }
    // On success the train's last transform is the effect just created and gets a link; the
    // failure text, if any, is returned to loadChain as is.
    std::optional<std::string> appendEffect(const EffectLocation& location) override
    {
        auto failure = createFromLocation(effectLocation(location.displayName, location.module), *form_.train_);
        if (!failure)
            form_.placeLink(dynamic_cast<Ofx::Effect&>(*form_.train_->last()));
        return failure;
    }
    // Applies to the last placed link, which appendEffect has just added; effects without settings
    // read nothing and succeed, and a ConfigException is turned into false.
    bool readSettings(Obase::ConfigRead& stream) override
    {
        Ofx::Effect& effect = form_.links_.back()->effect();
        if (!(effect.Flags() & Ofx::HasSettings))
            return true;
        try {
            return effect.ReadConfig(stream);
        } catch (const Obase::ConfigException&) {
            return false;
        }
    }
    // Lets loadChain take back an effect it could not complete.
    void removeLastEffect() override { form_.dropLastEffect(); }

private:
    TChainForm& form_;
};

// The train is made over the document and owned by this form for its whole life.
TChainForm::TChainForm(AudioEditor& document, QWidget* parent)
    : TPresetForm(parent)
    , train_(std::make_unique<TrainEffect>(document))
{
    setObjectName(QStringLiteral("ChainForm"));
    setWindowTitle(QStringLiteral("Цепочка эффектов"));
    // Previews rewind the train at their end; it belongs to this form.
    train_->setOneShot(false);
    PresetGroup->setTitle(QStringLiteral("Цепочки"));

    // The tree is filled with hiddenFlags and dragging is turned on so items can be dropped on the
    // chain.
    EffectSelectFrame = new TEffectSelectFrame(this);
    EffectSelectFrame->fill(hiddenFlags, false);
    EffectSelectFrame->setDragEnabled(true);
    EffectSelectFrame->setMinimumSize(220, 260);

    ChainWindow = new QScrollArea(this);
    ChainWindow->setObjectName(QStringLiteral("ChainWindow"));
    // The contents widget starts zero high and grows by linkHeight per link; the scroll area keeps
    // 24 pixels beyond the link width at least.
    chainContents_ = new QWidget;
    chainContents_->resize(linkWidth, 0);
    ChainWindow->setWidget(chainContents_);
    ChainWindow->setMinimumSize(linkWidth + 24, 260);
    // The viewport accepts drops and sends its events to eventFilter.
    ChainWindow->viewport()->setAcceptDrops(true);
    ChainWindow->viewport()->installEventFilter(this);

    auto button = [this](const char* name, const QString& caption) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    AddEffect = button("AddEffect", QStringLiteral("Добавить >>"));
    RemoveEffect = button("RemoveEffect", QStringLiteral("<< Удалить"));
    RemoveAll = button("RemoveAll", QStringLiteral("Удалить все"));
    ButtonOk = button("ButtonOk", QStringLiteral("OK"));
    ButtonCancel = button("ButtonCancel", QStringLiteral("Отмена"));
    auto* previewFrame = new QGroupBox(QStringLiteral("Прослушивание"), this);
    PreviewPlay = new QPushButton(QStringLiteral("Прослушать"), previewFrame);
    PreviewPlay->setObjectName(QStringLiteral("PreviewPlay"));
    PreviewPlay->setShortcut(QKeySequence(Qt::Key_F4));
    PreviewStop = new QPushButton(QStringLiteral("Стоп"), previewFrame);
    PreviewStop->setObjectName(QStringLiteral("PreviewStop"));
    PreviewStop->setShortcut(QKeySequence(Qt::Key_F8));
    auto* previewRow = new QHBoxLayout(previewFrame);
    previewRow->addWidget(PreviewPlay);
    previewRow->addWidget(PreviewStop);
    // The listening group appears only when effectPreview() returns a player, as PreviewPlayClick
    // also requires.
    previewFrame->setVisible(effectPreview() != nullptr);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton* each : { AddEffect, RemoveEffect, RemoveAll })
        middle->addWidget(each);
    middle->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(EffectSelectFrame, 1);
    top->addLayout(middle);
    top->addWidget(ChainWindow, 1);
    auto* closing = new QVBoxLayout;
    closing->addWidget(ButtonOk);
    closing->addWidget(ButtonCancel);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(PresetGroup, 1);
    bottom->addWidget(previewFrame);
    bottom->addLayout(closing);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    // Only enabled items that carry a location are added on double-click.
    connect(EffectSelectFrame, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && !item->isDisabled() && !TEffectSelectFrame::location(item).isEmpty())
            addEffect(TEffectSelectFrame::location(item));
    });
    // The add button follows the tree's selection, so it is refreshed when the current item
    // changes.
    connect(EffectSelectFrame, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(AddEffect, &QPushButton::clicked, this, &TChainForm::AddEffectClick);
    connect(RemoveEffect, &QPushButton::clicked, this, &TChainForm::RemoveEffectClick);
    connect(RemoveAll, &QPushButton::clicked, this, &TChainForm::RemoveAllClick);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    // Cancel runs reject, which may ask about unsaved changes; OK accepts directly.
    connect(ButtonCancel, &QPushButton::clicked, this, &TChainForm::reject);
    connect(PreviewPlay, &QPushButton::clicked, this, &TChainForm::PreviewPlayClick);
    connect(PreviewStop, &QPushButton::clicked, this, &TChainForm::PreviewStopClick);
    updateButtons();
}

// A preview still playing the train is stopped before the form and its train go away.
TChainForm::~TChainForm()
{
    PreviewStopClick();
}

// An open settings dialog disables every button here, the add-preset button too; ChainButtonClick
// re-enables that one itself.
void TChainForm::updateButtons()
{
    bool any = !links_.empty();
    RemoveEffect->setEnabled(any && !settingsOpen_);
    RemoveAll->setEnabled(any && !settingsOpen_);
    AddEffect->setEnabled(!EffectSelectFrame->selectedLocation().isEmpty() && !settingsOpen_);
    ButtonOk->setEnabled(!settingsOpen_);
    ButtonCancel->setEnabled(!settingsOpen_);
    if (settingsOpen_)
        AddPreset->setEnabled(false);
}

// The link is placed under the existing ones before being added, e.g. the fourth link lands at y =
// 3 * 38 = 114 and the contents grow to 152; it is then scrolled into view.
void TChainForm::placeLink(Ofx::Effect& effect)
{
    auto* link = new TChainLink(effect, chainContents_);
    link->move(0, static_cast<int>(links_.size()) * linkHeight);
    links_.push_back(link);
    chainContents_->resize(linkWidth, static_cast<int>(links_.size()) * linkHeight);
    link->show();
    // The captured link pointer stays usable until dropLastEffect deletes the link, which also
    // ends this connection.
    connect(link, &QPushButton::clicked, this, [this, link] { ChainButtonClick(*link); });
    ChainWindow->ensureWidgetVisible(link);
}

bool TChainForm::addEffect(const QString& location)
{
    // Stops the preview because the train is about to change.
    PreviewStopClick();
    if (auto failure = createFromLocation(location.toStdString(), *train_)) {
        // The warning shows the display name split from location, a colon, then the failure text.
        QString name = text(splitEffectLocation(location.toStdString()).displayName);
        messageBoxes().warning(this, name + QStringLiteral(": ") + text(*failure));
        return false;
    }
    // The train's last transform is the effect just created.
    placeLink(dynamic_cast<Ofx::Effect&>(*train_->last()));
    changed_ = true;
    updateButtons();
    return true;
}

void TChainForm::AddEffectClick()
{
    QString location = EffectSelectFrame->selectedLocation();
    if (!location.isEmpty())
        addEffect(location);
}

// An empty chain is left as is; otherwise the last link and its effect are removed together so
// links_ and the train stay aligned.
void TChainForm::dropLastEffect()
{
    if (links_.empty())
        return;
    TChainLink* link = links_.back();
    links_.pop_back();
    // The reference is taken before the button holding it is deleted.
    Ofx::Effect& effect = link->effect();
    delete link;
    // The effect leaves the train first and is destroyed after, once its button is already gone.
    train_->removeTransform(&effect, false);
    effect.destroy();
    chainContents_->resize(linkWidth, static_cast<int>(links_.size()) * linkHeight);
}

void TChainForm::RemoveEffectClick()
{
    PreviewStopClick();
    dropLastEffect();
    // With no links left the chain is no longer counted as changed.
    changed_ = !links_.empty();
    updateButtons();
}

void TChainForm::RemoveAllClick()
{
    PreviewStopClick();
    while (!links_.empty())
        dropLastEffect();
    // An emptied chain has nothing unsaved.
    changed_ = false;
    updateButtons();
}

void TChainForm::ChainButtonClick(TChainLink& link)
{
    PreviewStopClick();
    // The buttons stay disabled for as long as showSettings runs.
    settingsOpen_ = true;
    updateButtons();
    auto failure = showSettings(link.effect(), this, train_.get());
    settingsOpen_ = false;
    // Only the no-settings message is shown; any other result, other failures included, marks the
    // chain changed.
    if (failure && *failure == "The effect does not have any settings.")
        messageBoxes().warning(this, link.text() + QStringLiteral(": ") + text(*failure));
    else
        changed_ = true;
    updateButtons();
    // Adding a preset is enabled again only when the preset box holds a name.
    AddPreset->setEnabled(!PresetBox->currentText().isEmpty());
}

void TChainForm::PreviewPlayClick()
{
    // Requires a preview and at least one link; stopping and resetting first makes the train play
    // from its start.
    EffectPreview* preview = effectPreview();
    if (!preview || links_.empty())
        return;
    preview->stop();
    train_->reset();
    preview->play(*train_);
}

// Stops the preview only when it is playing; without a preview nothing happens.
void TChainForm::PreviewStopClick()
{
    if (EffectPreview* preview = effectPreview(); preview && preview->playing())
        preview->stop();
}

QStringList TChainForm::listPresets()
{
    QStringList names;
    for (const std::string& name : chainNames())
        names << text(name);
    return names;
}

// The chain is cleared, then rebuilt link by link through LinkBuilder; true is returned even after
// a failure, and what was loaded counts as saved.
bool TChainForm::loadPreset(const QString& name)
{
    RemoveAllClick();
    LinkBuilder builder(*this);
    auto failure = loadChain(name.toStdString(), builder);
    changed_ = false;
    updateButtons();
    // A failure is told in the chain's own words, not as a preset's.
    if (failure)
        messageBoxes().warning(this, text(*failure));
    return true;
}

bool TChainForm::savePreset(const QString& name)
{
    // Each writer captures its effect pointer, so the settings written are those the effect has
    // when saveChain calls it.
    std::vector<ChainLink> chain;
    for (TChainLink* link : links_) {
        Ofx::Effect* effect = &link->effect();
        chain.push_back({ link->location(), [effect](Obase::ConfigWrite& stream) {
                             // An effect without settings keeps an empty block.
                             return !(effect->Flags() & Ofx::HasSettings) || effect->WriteConfig(stream);
                         } });
    }
    // changed_ is cleared only after a successful save.
    if (!saveChain(name.toStdString(), chain))
        return false;
    changed_ = false;
    return true;
}

bool TChainForm::deletePreset(const QString& name)
{
    return deleteChain(name.toStdString());
}

// Stops the preview and always allows the form to close.
bool TChainForm::CloseQuery()
{
    PreviewStopClick();
    return true;
}

void TChainForm::reject()
{
    // The question is asked only with unsaved edits and a non-empty chain; declining leaves the
    // form open.
    if (changed_ && !links_.empty() && !messageBoxes().confirm(this, QString::fromUtf8(unsavedQuestion)))
        return;
    PreviewStopClick();
    TPresetForm::reject();
}

bool TChainForm::eventFilter(QObject* watched, QEvent* event)
{
    // Viewport events are handled here and everything else goes to the preset form.
    if (watched == ChainWindow->viewport()) {
        bool fromTree = false;
        // Drag enter, move and drop events all derive from QDropEvent; a drag counts only when it
        // comes from this form's tree with a location selected.
        if (auto* drag = dynamic_cast<QDropEvent*>(event))
            fromTree = drag->source() == EffectSelectFrame && !EffectSelectFrame->selectedLocation().isEmpty();
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            if (fromTree)
                static_cast<QDropEvent*>(event)->acceptProposedAction();
            // Drag events are swallowed either way, accepted only for a drag from the tree.
            return true;
        }
        if (event->type() == QEvent::Drop) {
            if (fromTree) {
                static_cast<QDropEvent*>(event)->acceptProposedAction();
                // The effect added is the tree's current selection, as with the add button.
                addEffect(EffectSelectFrame->selectedLocation());
            }
            return true;
        }
    }
    return TPresetForm::eventFilter(watched, event);
}

/*
 * Builds and runs the chain editor dialog: effects chosen in a tree are created into a TrainEffect
 * owned by the form, and each gets a ChainLinkButton stacked in a scroll area, so links_ and the
 * train's transforms grow and shrink together, always at the end. Clicking a link opens that
 * effect's settings, the preview plays the whole train, and named chains are listed, loaded, saved
 * and deleted through the preset panel's hooks. LinkBuilder lets loadChain rebuild a stored chain
 * through the same placing and dropping steps. changed_ tracks edits not yet saved as a preset,
 * and settingsOpen_ locks the buttons while a settings dialog runs.
 */
#include "effects/pages/chain_editor.h"

#include "config/chains.h"
#include "controls/messages.h"
#include "effects/effect_manager.h"
#include "effects/pages/effect_preview.h"
#include "effects/pages/effect_tree.h"
#include "effects/pages/effect_settings_dialog.h"
#include "pipeline/train.h"

#include "document/sound_document.h"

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

// Each link is a fixed linkWidth by linkHeight button and links stack with no gap, so link n sits
// at y = n * linkHeight.
constexpr int linkWidth = 200;
constexpr int linkHeight = 38;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

} // namespace

// The button is captioned with the effect's name and keeps only a reference to it, so it must not
// outlive the effect.
ChainLinkButton::ChainLinkButton(Ofx::Effect& effect, QWidget* parent)
    : QPushButton(QString::fromUtf8(effect.Name()), parent)
    , effect_(effect)
{
    setFixedSize(linkWidth, linkHeight);
    setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    setIconSize(QSize(32, 32));
}

// Uses an empty module when moduleName is null; savePreset stores this string as each link's
// location.
std::string ChainLinkButton::location() const
{
    return effectLocation(effect_.Name(), effect_.moduleName ? effect_.moduleName : "");
}

// Appends a stored chain's effects to the form, with their links.
class LinkBuilder final : public ChainBuilder {
public:
    explicit LinkBuilder(ChainEditor& form)
        : form_(form)
    {
    }
    // Creates the effect into the form's train and, only on success, places a link for the train's
    // last transform, which is the effect just made; any failure text goes back to loadChain
    // unchanged.
    std::optional<std::string> appendEffect(const EffectLocation& location) override
    {
        auto failure = createFromLocation(
            effectLocation(location.displayName, location.module), *form_.train_, form_.clipboard_);
        if (!failure)
            form_.placeLink(dynamic_cast<Ofx::Effect&>(*form_.train_->last()));
        return failure;
    }
    // Reads into the last placed link's effect, so it relies on appendEffect having succeeded just
    // before; an effect without settings reads nothing and counts as success, and a
    // ConfigException becomes false.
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
    // Lets loadChain undo an effect by dropping the last link together with its effect.
    void removeLastEffect() override { form_.dropLastEffect(); }

private:
    ChainEditor& form_;
};

// Members are set up in declaration order, context_ and clipboard_ before train_, which runs over
// the document.
ChainEditor::ChainEditor(SoundDocument& document, const EffectDialogContext& context, QWidget* parent)
    : PresetPanel(parent)
    , context_(context)
    , clipboard_(document.context().clipboard())
    , train_(std::make_unique<TrainEffect>(document))
{
    setObjectName(QStringLiteral("ChainForm"));
    setWindowTitle(QStringLiteral("Цепочка эффектов"));
    // Previews rewind the train at their end; it belongs to this form.
    train_->setOneShot(false);
    presetGroup->setTitle(QStringLiteral("Цепочки"));

    // The tree is filled from the document's effect modules, filtered with hiddenFlags; dragging
    // is enabled so items can be dropped onto the chain.
    effectSelectFrame = new EffectTree(this);
    effectSelectFrame->fill(document.context().effectModules(), hiddenFlags);
    effectSelectFrame->setDragEnabled(true);
    effectSelectFrame->setMinimumSize(220, 260);

    chainWindow = new QScrollArea(this);
    chainWindow->setObjectName(QStringLiteral("ChainWindow"));
    // The contents start zero pixels high and grow by linkHeight per placed link; the scroll
    // area's minimum width leaves 24 pixels beyond a link's width.
    chainContents_ = new QWidget;
    chainContents_->resize(linkWidth, 0);
    chainWindow->setWidget(chainContents_);
    chainWindow->setMinimumSize(linkWidth + 24, 260);
    // Drops land on the viewport, so it accepts them and reports to this form's eventFilter.
    chainWindow->viewport()->setAcceptDrops(true);
    chainWindow->viewport()->installEventFilter(this);

    auto button = [this](const char* name, const QString& caption) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(QString::fromLatin1(name));
        return made;
    };
    addEffectButton = button("AddEffect", QStringLiteral("Добавить >>"));
    removeEffect = button("RemoveEffect", QStringLiteral("<< Удалить"));
    removeAll = button("RemoveAll", QStringLiteral("Удалить все"));
    buttonOk = button("ButtonOk", QStringLiteral("OK"));
    buttonCancel = button("ButtonCancel", QStringLiteral("Отмена"));
    auto* previewFrame = new QGroupBox(QStringLiteral("Прослушивание"), this);
    previewPlay = new QPushButton(QStringLiteral("Прослушать"), previewFrame);
    previewPlay->setObjectName(QStringLiteral("PreviewPlay"));
    previewPlay->setShortcut(QKeySequence(Qt::Key_F4));
    previewStop = new QPushButton(QStringLiteral("Стоп"), previewFrame);
    previewStop->setObjectName(QStringLiteral("PreviewStop"));
    previewStop->setShortcut(QKeySequence(Qt::Key_F8));
    auto* previewRow = new QHBoxLayout(previewFrame);
    previewRow->addWidget(previewPlay);
    previewRow->addWidget(previewStop);
    // The listening group is shown only when the context has a preview player, the same condition
    // previewPlayClick checks.
    previewFrame->setVisible(context_.previewPlayer != nullptr);

    auto* middle = new QVBoxLayout;
    middle->addStretch(1);
    for (QPushButton* each : { addEffectButton, removeEffect, removeAll })
        middle->addWidget(each);
    middle->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(effectSelectFrame, 1);
    top->addLayout(middle);
    top->addWidget(chainWindow, 1);
    auto* closing = new QVBoxLayout;
    closing->addWidget(buttonOk);
    closing->addWidget(buttonCancel);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(presetGroup, 1);
    bottom->addWidget(previewFrame);
    bottom->addLayout(closing);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    // A double-click adds the item only when it is enabled and carries a location; items without
    // one add nothing.
    connect(effectSelectFrame, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item && !item->isDisabled() && !EffectTree::location(item).isEmpty())
            addEffect(EffectTree::location(item));
    });
    // The add button depends on the tree's selection, so it is re-checked whenever the current
    // item changes.
    connect(effectSelectFrame, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
    connect(addEffectButton, &QPushButton::clicked, this, &ChainEditor::addEffectClick);
    connect(removeEffect, &QPushButton::clicked, this, &ChainEditor::removeEffectClick);
    connect(removeAll, &QPushButton::clicked, this, &ChainEditor::removeAllClick);
    connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
    // Cancel goes through reject so unsaved changes are asked about; OK accepts directly.
    connect(buttonCancel, &QPushButton::clicked, this, &ChainEditor::reject);
    connect(previewPlay, &QPushButton::clicked, this, &ChainEditor::previewPlayClick);
    connect(previewStop, &QPushButton::clicked, this, &ChainEditor::previewStopClick);
    updateButtons();
}

// Stops a running preview before the train it may be playing is destroyed with the form.
ChainEditor::~ChainEditor()
{
    previewStopClick();
}

// While a settings dialog is open every button here is off, the add-preset button included;
// chainButtonClick turns that one back on by its own rule.
void ChainEditor::updateButtons()
{
    bool any = !links_.empty();
    removeEffect->setEnabled(any && !settingsOpen_);
    removeAll->setEnabled(any && !settingsOpen_);
    addEffectButton->setEnabled(!effectSelectFrame->selectedLocation().isEmpty() && !settingsOpen_);
    buttonOk->setEnabled(!settingsOpen_);
    buttonCancel->setEnabled(!settingsOpen_);
    if (settingsOpen_)
        addPreset->setEnabled(false);
}

// The new link is moved below the existing ones before it joins links_, e.g. with two links it
// goes to y = 76 and the contents become 3 * 38 = 114 high; then it is scrolled into view.
void ChainEditor::placeLink(Ofx::Effect& effect)
{
    auto* link = new ChainLinkButton(effect, chainContents_);
    link->move(0, static_cast<int>(links_.size()) * linkHeight);
    links_.push_back(link);
    chainContents_->resize(linkWidth, static_cast<int>(links_.size()) * linkHeight);
    link->show();
    // The lambda holds the raw link pointer; the link is deleted only in dropLastEffect, and its
    // connection goes with it.
    connect(link, &QPushButton::clicked, this, [this, link] { chainButtonClick(*link); });
    chainWindow->ensureWidgetVisible(link);
}

bool ChainEditor::addEffect(const QString& location)
{
    // The preview is stopped first because the train it plays is about to change.
    previewStopClick();
    if (auto failure = createFromLocation(location.toStdString(), *train_, clipboard_)) {
        // The warning names the effect by the display name split out of location, followed by the
        // failure text.
        QString name = text(splitEffectLocation(location.toStdString()).displayName);
        messageBoxesFor(this).warning(this, name + QStringLiteral(": ") + text(*failure));
        return false;
    }
    // The train's last transform is the effect just created.
    placeLink(dynamic_cast<Ofx::Effect&>(*train_->last()));
    changed_ = true;
    updateButtons();
    return true;
}

void ChainEditor::addEffectClick()
{
    QString location = effectSelectFrame->selectedLocation();
    if (!location.isEmpty())
        addEffect(location);
}

// Does nothing on an empty chain; otherwise removes the link and its effect from the end, keeping
// links_ and the train in the same order.
void ChainEditor::dropLastEffect()
{
    if (links_.empty())
        return;
    ChainLinkButton* link = links_.back();
    links_.pop_back();
    // The effect reference is read before the button holding it is deleted.
    Ofx::Effect& effect = link->effect();
    delete link;
    // The effect is taken out of the train and what comes back is reset at once, after its button
    // is already gone; the contents then shrink by one linkHeight.
    train_->takeTransform(&effect, false).reset();
    chainContents_->resize(linkWidth, static_cast<int>(links_.size()) * linkHeight);
}

void ChainEditor::removeEffectClick()
{
    previewStopClick();
    dropLastEffect();
    // Removing the last link leaves nothing to save, so the chain no longer counts as changed.
    changed_ = !links_.empty();
    updateButtons();
}

void ChainEditor::removeAllClick()
{
    previewStopClick();
    while (!links_.empty())
        dropLastEffect();
    // An emptied chain is not treated as unsaved.
    changed_ = false;
    updateButtons();
}

void ChainEditor::chainButtonClick(ChainLinkButton& link)
{
    previewStopClick();
    // settingsOpen_ keeps the form's buttons disabled for as long as showSettings runs.
    settingsOpen_ = true;
    updateButtons();
    auto failure = showSettings(link.effect(), this, context_, train_.get());
    settingsOpen_ = false;
    // Only the no-settings message is shown to the user; any other outcome, other failures
    // included, marks the chain as changed.
    if (failure && *failure == "The effect does not have any settings.")
        messageBoxesFor(this).warning(this, link.text() + QStringLiteral(": ") + text(*failure));
    else
        changed_ = true;
    updateButtons();
    // Adding a preset is allowed again only when the preset box holds a name, since updateButtons
    // left it off.
    addPreset->setEnabled(!presetBox->currentText().isEmpty());
}

void ChainEditor::previewPlayClick()
{
    // Needs a preview player and at least one link; the running preview is stopped and the train
    // rewound so play starts from the beginning.
    EffectPreview* preview = context_.previewPlayer;
    if (!preview || links_.empty())
        return;
    preview->stop();
    train_->reset();
    preview->play(*train_);
}

// Stops only a preview that is playing; without a player this does nothing.
void ChainEditor::previewStopClick()
{
    if (EffectPreview* preview = context_.previewPlayer; preview && preview->playing())
        preview->stop();
}

// Lists the chain names kept in the context's settings.
QStringList ChainEditor::listPresets()
{
    QStringList names;
    for (const std::string& name : chainNames(context_.settings))
        names << text(name);
    return names;
}

// Clears the chain first, then LinkBuilder appends each stored effect with its settings; true is
// returned even when loading failed, and whatever was loaded counts as saved.
bool ChainEditor::loadPreset(const QString& name)
{
    removeAllClick();
    LinkBuilder builder(*this);
    auto failure = loadChain(context_.settings, name.toStdString(), builder);
    changed_ = false;
    updateButtons();
    // A failure is told in the chain's own words, not as a preset's.
    if (failure)
        messageBoxesFor(this).warning(this, text(*failure));
    return true;
}

bool ChainEditor::savePreset(const QString& name)
{
    // Each link's writer captures its effect pointer, so it writes the settings the effect has
    // when saveChain calls it.
    std::vector<ChainLink> chain;
    for (ChainLinkButton* link : links_) {
        Ofx::Effect* effect = &link->effect();
        chain.push_back({ link->location(), [effect](Obase::ConfigWrite& stream) {
                             // An effect without settings keeps an empty block.
                             return !(effect->Flags() & Ofx::HasSettings) || effect->WriteConfig(stream);
                         } });
    }
    // changed_ is cleared only when saveChain succeeds.
    if (!saveChain(context_.settings, name.toStdString(), chain))
        return false;
    changed_ = false;
    return true;
}

bool ChainEditor::deletePreset(const QString& name)
{
    return deleteChain(context_.settings, name.toStdString());
}

// Stops the preview and never blocks closing.
bool ChainEditor::closeQuery()
{
    previewStopClick();
    return true;
}

void ChainEditor::reject()
{
    // Asks only when there are unsaved edits and at least one link; declining keeps the dialog
    // open with the preview untouched.
    if (changed_ && !links_.empty() && !messageBoxesFor(this).confirm(this, QString::fromUtf8(unsavedQuestion)))
        return;
    previewStopClick();
    PresetPanel::reject();
}

bool ChainEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Only events on the chain's viewport are handled here; all others go to the preset panel.
    if (watched == chainWindow->viewport()) {
        bool fromTree = false;
        // Drag enter, drag move and drop events all derive from QDropEvent, so one cast checks the
        // source for all three; only a drag from this form's tree with a selected location counts.
        if (auto* drag = dynamic_cast<QDropEvent*>(event))
            fromTree = drag->source() == effectSelectFrame && !effectSelectFrame->selectedLocation().isEmpty();
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            if (fromTree)
                static_cast<QDropEvent*>(event)->acceptProposedAction();
            // Drag events on the viewport are consumed either way, but the action is accepted only
            // for a drag from the tree.
            return true;
        }
        if (event->type() == QEvent::Drop) {
            if (fromTree) {
                static_cast<QDropEvent*>(event)->acceptProposedAction();
                // The dropped effect is the tree's current selection, added the same way as by the
                // add button.
                addEffect(effectSelectFrame->selectedLocation());
            }
            return true;
        }
    }
    return PresetPanel::eventFilter(watched, event);
}

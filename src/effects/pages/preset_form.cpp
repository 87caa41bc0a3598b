/*
 * Keeps a combo box of named presets beside Add and Remove buttons. The storing itself is done by
 * listPresets, loadPreset, savePreset and deletePreset. The box is refilled in locale order each
 * time the form is shown, and picking an entry loads that preset. Add saves under the typed name,
 * asking first if that name exists. Remove deletes the typed name after asking. Button states
 * follow the typed text: Add needs any text, and Remove needs a name already in the list.
 */
#include "effects/pages/preset_form.h"

#include "controls/messages.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TPresetForm::TPresetForm(QWidget* parent)
    : TValidForm(parent)
{
    PresetGroup = new QGroupBox(QStringLiteral("Заготовки"), this);
    PresetGroup->setObjectName(QStringLiteral("PresetGroup"));
    PresetBox = new QComboBox(PresetGroup);
    PresetBox->setObjectName(QStringLiteral("PresetBox"));
    PresetBox->setEditable(true);
    // With NoInsert, typed text never enters the list. Names are added only by insertSorted, after
    // a save or a refill.
    PresetBox->setInsertPolicy(QComboBox::NoInsert);
    PresetBox->setMaxVisibleItems(12);
    PresetBox->lineEdit()->setMaxLength(100);
    PresetBox->setMinimumWidth(160);
    AddPreset = new QPushButton(QStringLiteral("Добавить"), PresetGroup);
    AddPreset->setObjectName(QStringLiteral("AddPreset"));
    RemovePreset = new QPushButton(QStringLiteral("Удалить"), PresetGroup);
    RemovePreset->setObjectName(QStringLiteral("RemovePreset"));
    auto* row = new QHBoxLayout(PresetGroup);
    row->addWidget(PresetBox, 1);
    row->addWidget(AddPreset);
    row->addWidget(RemovePreset);

    // activated is raised for a choice made by the user, so setting the index from code never
    // loads a preset.
    connect(PresetBox, &QComboBox::activated, this, [this] { PresetBoxChange(); });
    connect(PresetBox, &QComboBox::editTextChanged, this, [this] { updateButtons(); });
    connect(AddPreset, &QPushButton::clicked, this, &TPresetForm::AddPresetClick);
    connect(RemovePreset, &QPushButton::clicked, this, &TPresetForm::RemovePresetClick);
    updateButtons();
}

// Returns the index of the first entry equal to text, or -1. The comparison is exact and
// case-sensitive.
int TPresetForm::entryNamed(const QString& text) const
{
    // Preset names are the store's value names, which compare exactly.
    for (int i = 0; i < PresetBox->count(); ++i)
        if (PresetBox->itemText(i) == text)
            return i;
    return -1;
}

void TPresetForm::insertSorted(const QString& name)
{
    int at = 0;
    // Walks past every entry that sorts before name, keeping the list in locale order. Inserting
    // "b" into "a", "c" puts it at index 1.
    while (at < PresetBox->count() && QString::localeAwareCompare(PresetBox->itemText(at), name) < 0)
        ++at;
    PresetBox->insertItem(at, name);
}

void TPresetForm::refillPresets()
{
    // The typed text survives the refill. If it names a stored preset, that entry becomes current;
    // otherwise it stays as free text with no entry current.
    QString text = PresetBox->currentText();
    PresetBox->clear();
    for (const QString& name : listPresets())
        insertSorted(name);
    PresetBox->setCurrentIndex(-1);
    PresetBox->setEditText(text);
    int named = entryNamed(text);
    if (named >= 0)
        PresetBox->setCurrentIndex(named);
    updateButtons();
}

void TPresetForm::showEvent(QShowEvent* event)
{
    TValidForm::showEvent(event);
    // Refills after the base handler, so each showing lists the store as it is at that moment.
    refillPresets();
}

void TPresetForm::updateButtons()
{
    QString text = PresetBox->currentText();
    AddPreset->setEnabled(!text.isEmpty());
    RemovePreset->setEnabled(entryNamed(text) >= 0);
}

void TPresetForm::PresetBoxChange()
{
    QString text = PresetBox->currentText();
    // Loads only when the text names an entry and an entry is current. A failed load only warns.
    if (entryNamed(text) >= 0 && PresetBox->currentIndex() >= 0 && !loadPreset(text))
        messageBoxes().warning(this, QStringLiteral("The preset could not be loaded: ") + text);
    updateButtons();
}

void TPresetForm::AddPresetClick()
{
    QString text = PresetBox->currentText();
    if (text.isEmpty())
        return;
    bool exists = entryNamed(text) >= 0;
    // Overwriting an existing name needs a Yes; any other answer leaves the store untouched.
    if (exists
        && messageBoxes().question(this, QStringLiteral("Переписать заготовку с текущими настройками?\n\n") + text)
            != MessageBoxes::Yes)
        return;
    if (!savePreset(text)) {
        messageBoxes().warning(this, QStringLiteral("The preset could not be saved: ") + text);
        return;
    }
    // A new name enters the list only after a successful save, so a failed save leaves the box as
    // it was.
    if (!exists)
        insertSorted(text);
    PresetBox->setCurrentIndex(entryNamed(text));
    updateButtons();
}

void TPresetForm::RemovePresetClick()
{
    QString text = PresetBox->currentText();
    int named = entryNamed(text);
    if (named < 0)
        return;
    if (messageBoxes().question(this, QStringLiteral("Удалить заготовку?\n\n") + text) != MessageBoxes::Yes)
        return;
    deletePreset(text);
    // The entry leaves the list, but its name stays as the edit text, so Add can save it again at
    // once.
    PresetBox->removeItem(named);
    PresetBox->setCurrentIndex(-1);
    PresetBox->setEditText(text);
    // Remove is turned off because the text no longer matches any entry.
    RemovePreset->setEnabled(false);
    AddPreset->setEnabled(!text.isEmpty());
}

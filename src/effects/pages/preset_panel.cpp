/*
 * Gives a validating dialog a combo box of named presets with Add and Remove buttons. The derived
 * dialog supplies listing, loading, saving and deleting; the base versions list nothing and report
 * success. Showing the dialog refills the box in locale order, and picking an entry calls
 * loadPreset. Add calls savePreset under the typed name, confirming before it overwrites. Remove
 * confirms, then calls deletePreset. The buttons track the typed text: Add is on for any text, and
 * Remove is on only for a name in the list.
 */
#include "effects/pages/preset_panel.h"

#include "controls/messages.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

PresetPanel::PresetPanel(QWidget* parent)
    : ValidatingDialog(parent)
{
    presetGroup = new QGroupBox(QStringLiteral("Заготовки"), this);
    presetGroup->setObjectName(QStringLiteral("PresetGroup"));
    presetBox = new QComboBox(presetGroup);
    presetBox->setObjectName(QStringLiteral("PresetBox"));
    presetBox->setEditable(true);
    // NoInsert stops the box from adding typed text itself. insertSorted is the only way names
    // enter the list.
    presetBox->setInsertPolicy(QComboBox::NoInsert);
    presetBox->setMaxVisibleItems(12);
    presetBox->lineEdit()->setMaxLength(100);
    presetBox->setMinimumWidth(160);
    addPreset = new QPushButton(QStringLiteral("Добавить"), presetGroup);
    addPreset->setObjectName(QStringLiteral("AddPreset"));
    removePreset = new QPushButton(QStringLiteral("Удалить"), presetGroup);
    removePreset->setObjectName(QStringLiteral("RemovePreset"));
    auto* row = new QHBoxLayout(presetGroup);
    row->addWidget(presetBox, 1);
    row->addWidget(addPreset);
    row->addWidget(removePreset);

    // Only a user's choice raises activated, so setCurrentIndex calls in this class never trigger
    // a load.
    connect(presetBox, &QComboBox::activated, this, [this] { presetBoxChange(); });
    connect(presetBox, &QComboBox::editTextChanged, this, [this] { updateButtons(); });
    connect(addPreset, &QPushButton::clicked, this, &PresetPanel::addPresetClick);
    connect(removePreset, &QPushButton::clicked, this, &PresetPanel::removePresetClick);
    updateButtons();
}

// Exact, case-sensitive linear search that returns the first match or -1.
int PresetPanel::entryNamed(const QString& text) const
{
    // Preset names are the store's value names, which compare exactly.
    for (int i = 0; i < presetBox->count(); ++i)
        if (presetBox->itemText(i) == text)
            return i;
    return -1;
}

void PresetPanel::insertSorted(const QString& name)
{
    int at = 0;
    // Stops at the first entry not sorting before name, so the list stays ordered. With "a" and
    // "c", the name "b" lands at 1.
    while (at < presetBox->count() && QString::localeAwareCompare(presetBox->itemText(at), name) < 0)
        ++at;
    presetBox->insertItem(at, name);
}

void PresetPanel::refillPresets()
{
    // The edit text is kept across clear. It selects the matching entry afterwards, or stays as
    // unsaved text with no entry current.
    QString text = presetBox->currentText();
    presetBox->clear();
    for (const QString& name : listPresets())
        insertSorted(name);
    presetBox->setCurrentIndex(-1);
    presetBox->setEditText(text);
    int named = entryNamed(text);
    if (named >= 0)
        presetBox->setCurrentIndex(named);
    updateButtons();
}

void PresetPanel::showEvent(QShowEvent* event)
{
    ValidatingDialog::showEvent(event);
    // The store is read again on every show, after the base class has handled the event.
    refillPresets();
}

void PresetPanel::updateButtons()
{
    QString text = presetBox->currentText();
    addPreset->setEnabled(!text.isEmpty());
    removePreset->setEnabled(entryNamed(text) >= 0);
}

void PresetPanel::presetBoxChange()
{
    QString text = presetBox->currentText();
    // A load needs both a matching name and a current entry. When loadPreset fails, a warning is
    // shown.
    if (entryNamed(text) >= 0 && presetBox->currentIndex() >= 0 && !loadPreset(text))
        messageBoxesFor(this).warning(this, QStringLiteral("The preset could not be loaded: ") + text);
    updateButtons();
}

void PresetPanel::addPresetClick()
{
    QString text = presetBox->currentText();
    if (text.isEmpty())
        return;
    bool exists = entryNamed(text) >= 0;
    // An existing name is overwritten only after a Yes.
    if (exists
        && messageBoxesFor(this).question(this, QStringLiteral("Переписать заготовку с текущими настройками?\n\n") + text)
            != MessageBoxes::Yes)
        return;
    if (!savePreset(text)) {
        messageBoxesFor(this).warning(this, QStringLiteral("The preset could not be saved: ") + text);
        return;
    }
    // Only a successful save of a new name adds it, and it goes in its sorted place.
    if (!exists)
        insertSorted(text);
    presetBox->setCurrentIndex(entryNamed(text));
    updateButtons();
}

void PresetPanel::removePresetClick()
{
    QString text = presetBox->currentText();
    int named = entryNamed(text);
    if (named < 0)
        return;
    if (messageBoxesFor(this).question(this, QStringLiteral("Удалить заготовку?\n\n") + text) != MessageBoxes::Yes)
        return;
    deletePreset(text);
    // The entry goes but the name stays in the edit text, so the user can save it again straight
    // away.
    presetBox->removeItem(named);
    presetBox->setCurrentIndex(-1);
    presetBox->setEditText(text);
    // No entry matches the text now, so Remove is off.
    removePreset->setEnabled(false);
    addPreset->setEnabled(!text.isEmpty());
}

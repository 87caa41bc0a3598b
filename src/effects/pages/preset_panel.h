#pragma once

#include "controls/validating_dialog.h"

#include <QString>

class QComboBox;
class QGroupBox;
class QPushButton;

// A dialog with a preset box: named presets of whatever the dialog edits.
// The four operations are the derived dialog's; here they do nothing.
class PresetPanel : public ValidatingDialog {
    Q_OBJECT
public:
    explicit PresetPanel(QWidget* parent = nullptr);

    QGroupBox* presetGroup;
    QComboBox* presetBox;
    QPushButton* addPreset;
    QPushButton* removePreset;

    void presetBoxChange();
    void addPresetClick();
    void removePresetClick();

    // Fills the box again from the store.
    void refillPresets();

protected:
    virtual QStringList listPresets() { return {}; }
    virtual bool loadPreset(const QString&) { return true; }
    virtual bool savePreset(const QString&) { return true; }
    virtual bool deletePreset(const QString&) { return true; }

    void showEvent(QShowEvent* event) override;

private:
    int entryNamed(const QString& text) const;
    void insertSorted(const QString& name);
    void updateButtons();
};

#pragma once

#include "effects/pages/effect_preview.h"
#include "effects/pages/preset_panel.h"
#include "ostrevan/effect.h"

#include <optional>
#include <string>

namespace Obase {
class Page;
class PluginObject;
} // namespace Obase
class QAction;
class QPushButton;
class Train;

// A dialog that shows an object's settings page and keeps its presets in
// the store under group ("Effect\" for effects). It releases the page when
// it is destroyed; the store must outlive it.
class PresetPageFrame : public PresetPanel {
    Q_OBJECT
public:
    PresetPageFrame(ConfigStore& store, Obase::PluginObject& object, const QString& group, QWidget* parent = nullptr);
    ~PresetPageFrame() override;

    Obase::Page* page() const { return page_; }

protected:
    QStringList listPresets() override;
    bool loadPreset(const QString& name) override;
    bool savePreset(const QString& name) override;
    bool deletePreset(const QString& name) override;

    ConfigStore& store_;
    Obase::PluginObject& object_;
    std::string group_;
    Obase::Page* page_ = nullptr;
};

// The settings dialog of an effect, with preview of its train.
class EffectSettingsDialog final : public PresetPageFrame {
    Q_OBJECT
public:
    EffectSettingsDialog(Ofx::Effect& effect, const EffectDialogContext& context, Train* previewTrain,
                         QWidget* parent = nullptr);
    ~EffectSettingsDialog() override;

    QWidget* pagePanel;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;
    QPushButton* buttonHelp;
    QPushButton* buttonApply;
    QPushButton* previewPlay;
    QPushButton* previewStop;
    QAction* applyAction;
    QAction* previewAction;
    QAction* stopAction;


    void previewPlayClick();
    void previewStopClick();
    void buttonOkClick();
    void buttonCancelClick();
    void buttonHelpClick();
    void applyClick();

protected:
    void done(int result) override;

private:
    void idle();

    EffectDialogContext context_;
    Train* previewTrain_;
};

// Runs the effect's settings dialog over owner; none on OK, else the reason
// ("Settings cancelled.", or "The effect does not have any settings.").
std::optional<std::string> showSettings(
    Ofx::Effect& effect, QWidget* owner, const EffectDialogContext& context, Train* previewTrain);

#pragma once

#include "effects/pages/preset_form.h"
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
// it is destroyed.
class TPageForm : public TPresetForm {
    Q_OBJECT
public:
    TPageForm(Obase::PluginObject& object, const QString& group, QWidget* parent = nullptr);
    ~TPageForm() override;

    Obase::Page* page() const { return page_; }

protected:
    QStringList listPresets() override;
    bool loadPreset(const QString& name) override;
    bool savePreset(const QString& name) override;
    bool deletePreset(const QString& name) override;

    Obase::PluginObject& object_;
    std::string group_;
    Obase::Page* page_ = nullptr;
};

// The settings dialog of an effect, with preview of its train.
class TEffectWrapper final : public TPageForm {
    Q_OBJECT
public:
    TEffectWrapper(Ofx::Effect& effect, Train* previewTrain, QWidget* parent = nullptr);
    ~TEffectWrapper() override;

    QWidget* PagePanel;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
    QPushButton* ButtonHelp;
    QPushButton* ButtonApply;
    QPushButton* PreviewPlay;
    QPushButton* PreviewStop;
    QAction* ApplyAction;
    QAction* PreviewAction;
    QAction* StopAction;

    // The "Default" preset takes the settings on OK when set.
    static void setUpdateDefaultPreset(bool update);

    void PreviewPlayClick();
    void PreviewStopClick();
    void ButtonOkClick();
    void ButtonCancelClick();
    void ButtonHelpClick();
    void ApplyClick();

protected:
    void done(int result) override;

private:
    void idle();

    Train* previewTrain_;
};

// Runs the effect's settings dialog over owner; none on OK, else the reason
// ("Settings cancelled.", or "The effect does not have any settings.").
std::optional<std::string> showSettings(Ofx::Effect& effect, QWidget* owner, Train* previewTrain);

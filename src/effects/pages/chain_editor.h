#pragma once

#include "effects/pages/effect_preview.h"
#include "effects/pages/preset_panel.h"

#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace Ofx {
class Effect;
}
class SoundDocument;
class QScrollArea;
class EffectTree;
class TrainEffect;

// One effect of the chain, as a button that opens its settings.
class ChainLinkButton final : public QPushButton {
    Q_OBJECT
public:
    ChainLinkButton(Ofx::Effect& effect, QWidget* parent);
    Ofx::Effect& effect() const { return effect_; }
    std::string location() const;

private:
    Ofx::Effect& effect_;
};

// The chain editor: effects picked from the tree are appended to a train
// over the document's selection, each with its settings; the chain can be
// kept as a named preset and is applied by the caller on OK.
class ChainEditor final : public PresetPanel {
    Q_OBJECT
public:
    static constexpr int hiddenFlags = 0x0980;
    static constexpr const char* unsavedQuestion
        = "Пакет фильтров не сохранен.\nНажмите OK для продолжения или\nОтмена, затем сохраните пакет как заготовку.";

    ChainEditor(SoundDocument& document, const EffectDialogContext& context, QWidget* parent = nullptr);
    ~ChainEditor() override;

    EffectTree* effectSelectFrame;
    QScrollArea* chainWindow;
    QPushButton* addEffectButton;
    QPushButton* removeEffect;
    QPushButton* removeAll;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;
    QPushButton* previewPlay;
    QPushButton* previewStop;

    // Appends the effect at location with its "Default" settings; false
    // (after telling the user) when it cannot be made.
    bool addEffect(const QString& location);
    void addEffectClick();
    void removeEffectClick();
    void removeAllClick();
    void chainButtonClick(ChainLinkButton& link);
    void previewPlayClick();
    void previewStopClick();

    const std::vector<ChainLinkButton*>& links() const { return links_; }
    bool changed() const { return changed_; }
    TrainEffect& train() { return *train_; }

protected:
    QStringList listPresets() override;
    bool loadPreset(const QString& name) override;
    bool savePreset(const QString& name) override;
    bool deletePreset(const QString& name) override;
    bool closeQuery() override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class LinkBuilder;
    EffectDialogContext context_;
    SoundDocument& clipboard_;
    void placeLink(Ofx::Effect& effect);
    void dropLastEffect();
    void updateButtons();

    std::unique_ptr<TrainEffect> train_;
    std::vector<ChainLinkButton*> links_;
    QWidget* chainContents_;
    bool changed_ = false;
    bool settingsOpen_ = false;
};

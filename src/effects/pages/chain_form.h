#pragma once

#include "effects/pages/preset_form.h"

#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace Ofx {
class Effect;
}
class AudioEditor;
class QScrollArea;
class TEffectSelectFrame;
class TrainEffect;

// One effect of the chain, as a button that opens its settings.
class TChainLink final : public QPushButton {
    Q_OBJECT
public:
    TChainLink(Ofx::Effect& effect, QWidget* parent);
    Ofx::Effect& effect() const { return effect_; }
    std::string location() const;

private:
    Ofx::Effect& effect_;
};

// The chain editor: effects picked from the tree are appended to a train
// over the document's selection, each with its settings; the chain can be
// kept as a named preset and is applied by the caller on OK.
class TChainForm final : public TPresetForm {
    Q_OBJECT
public:
    static constexpr int hiddenFlags = 0x0980;
    static constexpr const char* unsavedQuestion
        = "Пакет фильтров не сохранен.\nНажмите OK для продолжения или\nОтмена, затем сохраните пакет как заготовку.";

    explicit TChainForm(AudioEditor& document, QWidget* parent = nullptr);
    ~TChainForm() override;

    TEffectSelectFrame* EffectSelectFrame;
    QScrollArea* ChainWindow;
    QPushButton* AddEffect;
    QPushButton* RemoveEffect;
    QPushButton* RemoveAll;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
    QPushButton* PreviewPlay;
    QPushButton* PreviewStop;

    // Appends the effect at location with its "Default" settings; false
    // (after telling the user) when it cannot be made.
    bool addEffect(const QString& location);
    void AddEffectClick();
    void RemoveEffectClick();
    void RemoveAllClick();
    void ChainButtonClick(TChainLink& link);
    void PreviewPlayClick();
    void PreviewStopClick();

    const std::vector<TChainLink*>& links() const { return links_; }
    bool changed() const { return changed_; }
    TrainEffect& train() { return *train_; }

protected:
    QStringList listPresets() override;
    bool loadPreset(const QString& name) override;
    bool savePreset(const QString& name) override;
    bool deletePreset(const QString& name) override;
    bool CloseQuery() override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class LinkBuilder;
    void placeLink(Ofx::Effect& effect);
    void dropLastEffect();
    void updateButtons();

    std::unique_ptr<TrainEffect> train_;
    std::vector<TChainLink*> links_;
    QWidget* chainContents_;
    bool changed_ = false;
    bool settingsOpen_ = false;
};

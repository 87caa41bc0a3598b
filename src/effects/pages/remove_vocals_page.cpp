/*
 * Shows and edits the vocal removal effect's two levels and its frequency band. Every change in
 * any of the four frames sends all four values to the effect at once. showSettings fills the
 * frames under a Showing guard, so filling them sends nothing. The band is kept at least 20 Hz
 * wide: settingsChange raises 'to' when needed, and applyPage refuses a narrower band.
 */
#include "effects/pages/remove_vocals_page.h"

#include "controls/messages.h"
#include "controls/value_frames.h"
#include "effects/pages/page_rows.h"
#include "effects/remove_vocals.h"

#include <QVBoxLayout>

#include <algorithm>

RemoveVocalsPage::RemoveVocalsPage(RemoveVocalsEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , vocals_(effect)
{
    auto* layout = new QVBoxLayout(this);
    cancellationVolume = levelFrame(this, "CancellationVolume", QStringLiteral("Подавление центра (Дб):"), -60, 10);
    cancellationVolume->minIsOff = true;
    cancellationVolume->setValue(0);
    bandstopVolume = levelFrame(this, "BandstopVolume", QStringLiteral("Уровень вне полосы (Дб):"), -60, 10);
    bandstopVolume->minIsOff = true;
    bandstopVolume->setValue(-60);
    from = numberFrame(
        this, "From", QStringLiteral("От (Гц):"), RemoveVocalsEffect::lowestHz, RemoveVocalsEffect::highestHz, 0);
    from->setValue(300);
    to = numberFrame(
        this, "To", QStringLiteral("До (Гц):"), RemoveVocalsEffect::lowestHz, RemoveVocalsEffect::highestHz, 0);
    to->setValue(2500);
    for (NumberFrame* frame :
        { static_cast<NumberFrame*>(cancellationVolume), static_cast<NumberFrame*>(bandstopVolume), from, to }) {
        layout->addWidget(frame);
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
    }
    layout->addStretch(1);
    fitToRows(this);
}

void RemoveVocalsPage::showSettings()
{
    const RemoveVocalsEffect::Settings settings = vocals_.settings();
    bool emptyBand = false;
    {
        Showing showing(*this);
        cancellationVolume->setVolume(settings.cancellation);
        bandstopVolume->setVolume(settings.bandstopLevel);
        // A new effect's band is empty: the page offers its own band
        // instead, and the effect takes it.
        emptyBand = settings.fromFrequency + 20 > settings.toFrequency;
        from->setValue(emptyBand ? 300 : settings.fromFrequency);
        to->setValue(emptyBand ? 2500 : settings.toFrequency);
    }
    // After the guard ends, settingsChange sends the substituted band to the effect.
    if (emptyBand)
        settingsChange();
}

void RemoveVocalsPage::settingsChange()
{
    if (showing_)
        return;
    // The 'to' value sent is at least from + 20. With from 3000 and to 2500, the effect gets 3000
    // to 3020 while the frame still shows 2500.
    vocals_.setSettings({ cancellationVolume->volume(), bandstopVolume->volume(), from->value(),
        std::max(from->value() + 20, to->value()) });
}

bool RemoveVocalsPage::applyPage()
{
    // This checks the frames, not the effect. In the example above the page is refused even though
    // the effect holds a 20 Hz band.
    if (to->value() < from->value() + 20) {
        messageBoxesFor(this).warning(
            this, QStringLiteral("Initial frequency range is too narrow.\n'To' must be 20Hz greater than 'From'."));
        return false;
    }
    return true;
}

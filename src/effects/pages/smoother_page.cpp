/*
 * Connects two frames to a SmootherEffect: the number of samples to average and a gain.
 * showSettings copies the effect's settings into the frames under a Showing guard. A change in
 * either frame builds the complete Settings again and hands it to the effect.
 */
#include "effects/pages/smoother_page.h"

#include "controls/value_frames.h"
#include "effects/pages/page_rows.h"
#include "effects/smoother.h"

#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

SmootherPage::SmootherPage(SmootherEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , smoother_(effect)
{
    auto* layout = new QVBoxLayout(this);
    length = numberFrame(
        this, "Length", QStringLiteral("Длина (отсчётов):"), SmootherEffect::shortest, SmootherEffect::longest, 0);
    // These defaults are shown until showSettings loads the effect's values.
    length->setValue(10);
    volume = levelFrame(this, "Volume", QStringLiteral("Уровень (Дб):"), 0, 20);
    volume->setValue(0);
    layout->addWidget(length);
    layout->addWidget(volume);
    layout->addStretch(1);
    fitToRows(this);
    for (NumberFrame* frame : { length, static_cast<NumberFrame*>(volume) })
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
}

void SmootherPage::showSettings()
{
    Showing showing(*this);
    const SmootherEffect::Settings settings = smoother_.settings();
    length->setValue(settings.length);
    volume->setVolume(settings.volume);
}

void SmootherPage::settingsChange()
{
    if (showing_)
        return;
    // The length is truncated and then held to 2..100 samples, whatever the frame's own limits
    // are: 7.9 becomes 7 and 1 becomes 2. The linear gain is held to 1..10.
    const auto samples = static_cast<int32_t>(std::clamp(std::trunc(length->value()), 2.0, 100.0));
    smoother_.setSettings({ samples, std::clamp(volume->volume(), 1.0, 10.0) });
}

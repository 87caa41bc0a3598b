/*
 * Edits a LoudnessEffect's target and ceiling and reports what the effect measured. Each change
 * writes both values and then reruns showSettings, which reads the settings back into the frames,
 * so any value the effect holds differently shows up, and rewrites the measured text.
 */
#include "effects/pages/loudness_page.h"

#include "controls/value_frames.h"
#include "effects/loudness.h"
#include "effects/pages/page_rows.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString figure(double value, const char* unit)
{
    // Infinite or NaN figures show as a dash; others get one decimal, so -23.04 reads "-23.0
    // LUFS".
    return std::isfinite(value) ? QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(unit)
                                : QStringLiteral("—");
}

} // namespace

LoudnessPage::LoudnessPage(LoudnessEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , loudness_(effect)
{
    auto* layout = new QVBoxLayout(this);
    target = numberFrame(this, "Target", QStringLiteral("Target loudness (LUFS):"), -70, 0, 1);
    ceiling = numberFrame(this, "Ceiling", QStringLiteral("True-peak ceiling (dBTP):"), -20, 0, 1);
    layout->addWidget(target);
    layout->addWidget(ceiling);
    measured = new QLabel(this);
    measured->setObjectName(QStringLiteral("Measured"));
    measured->setTextFormat(Qt::PlainText);
    measured->setWordWrap(true);
    layout->addWidget(measured);
    layout->addStretch(1);
    fitToRows(this);
    for (NumberFrame* frame : { target, ceiling })
        connect(frame, &NumberFrame::changed, this, [this] { settingsChange(); });
}

void LoudnessPage::settingsChange()
{
    if (showing_)
        return;
    loudness_.setSettings({ target->value(), ceiling->value() });
    // Rereading updates the frames and the gain line to what the effect now holds.
    showSettings();
}

void LoudnessPage::showSettings()
{
    Showing showing(*this);
    const LoudnessEffect::Settings settings = loudness_.settings();
    target->setValue(settings.target);
    ceiling->setValue(settings.ceiling);
    std::optional<LoudnessFigures> figures = loudness_.measured();
    // Without a measurement there are no figures, so only a note is shown.
    if (!figures) {
        measured->setText(QStringLiteral("The selection is measured when the effect runs."));
        return;
    }
    QString text = QStringLiteral("Integrated: %1, true peak: %2. Gain: %3")
                       .arg(figure(figures->integrated, "LUFS"), figure(figures->truePeak, "dBTP"),
                           figure(loudness_.gainDecibels(), "dB"));
    // The limiter clause is added only when the effect reports that it limits.
    if (loudness_.limits())
        text += QStringLiteral(", then the limiter holds the peaks under the ceiling");
    measured->setText(text + QLatin1Char('.'));
}

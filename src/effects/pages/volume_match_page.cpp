/*
 * Connects a target-level frame to a MatchEffect and shows the effect's average left and right
 * levels in two read-only fields. Moving the frame sets the effect's target unless the page is
 * loading. showSettings reloads the target and both averages; levelText formats each average as
 * its linear value and in decibels.
 */
#include "effects/pages/volume_match_page.h"

#include "controls/value_frames.h"
#include "effects/level_match.h"
#include "effects/pages/page_rows.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

QString VolumeMatchPage::levelText(double rms)
{
    char text[64];
    // 20·log10 turns the linear RMS into decibels. Zero or a negative value is shown as -200 so
    // log10 never gets 0: an RMS of 0.5 is shown as "0.5000 (-6.02dB)".
    const double decibels = rms > 0 ? 20 * std::log10(rms) : -200.0;
    std::snprintf(text, sizeof text, "%.4f (%+.2fdB)", rms, decibels);
    return QString::fromLatin1(text);
}

VolumeMatchPage::VolumeMatchPage(MatchEffect& effect, QWidget* parent)
    : EffectPageForm(parent)
    , match_(effect)
{
    auto* layout = new QVBoxLayout(this);
    volumeFrame = levelFrame(this, "VolumeFrame", QStringLiteral("Уровень (Дб):"), -40, 0);
    // These presets are levels in decibels, all within the frame's -40..0 limits.
    volumeFrame->presetDecibels = { -12, -16, -18, -20, -22, -24 };
    volumeFrame->setValue(-18);
    layout->addWidget(volumeFrame);
    auto* form = new QFormLayout;
    auto average = [this](const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        return edit;
    };
    leftAvg = average("LeftAvg");
    rightAvg = average("RightAvg");
    form->addRow(QStringLiteral("Средний уровень, левый:"), leftAvg);
    form->addRow(QStringLiteral("Средний уровень, правый:"), rightAvg);
    layout->addLayout(form);
    layout->addStretch(1);
    fitToRows(this);
    connect(volumeFrame, &NumberFrame::changed, this, [this] {
        // The target is sent as a linear gain (volume()) and not as decibels.
        if (!showing_)
            match_.setTarget(volumeFrame->volume());
    });
}

void VolumeMatchPage::showSettings()
{
    Showing showing(*this);
    volumeFrame->setVolume(match_.target());
    leftAvg->setText(levelText(match_.leftRms()));
    rightAvg->setText(levelText(match_.rightRms()));
}

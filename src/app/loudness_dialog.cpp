/*
 * Fills the loudness dialog's labels with the measured figures, each formatted by loudnessText.
 * All five figures are made selectable by mouse so the user can copy them.
 */
#include "app/loudness_dialog.h"

#include "ui_loudness.h"

#include <cmath>

QString loudnessText(double value, const char* unit)
{
    // NaN or infinity shows a dash instead of a number.
    if (!std::isfinite(value))
        return QStringLiteral("—");
    // One decimal, then a space and the unit, so -23.04 with "LUFS" gives "-23.0 LUFS".
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(unit);
}

LoudnessDialog::LoudnessDialog(const LoudnessFigures& figures, const QString& range, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::LoudnessDialog>())
{
    ui->setupUi(this);
    ui->Range->setText(range);
    ui->Integrated->setText(loudnessText(figures.integrated, "LUFS"));
    ui->LoudnessRange->setText(loudnessText(figures.range, "LU"));
    ui->TruePeak->setText(loudnessText(figures.truePeak, "dBTP"));
    ui->MomentaryMax->setText(loudnessText(figures.momentaryMax, "LUFS"));
    ui->ShortTermMax->setText(loudnessText(figures.shortTermMax, "LUFS"));
    for (QLabel* figure : { ui->Integrated, ui->LoudnessRange, ui->TruePeak, ui->MomentaryMax, ui->ShortTermMax })
        figure->setTextInteractionFlags(Qt::TextSelectableByMouse);
}

LoudnessDialog::~LoudnessDialog() = default;

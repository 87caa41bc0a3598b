#include "controls/value_frames.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>

#include <cmath>

TNumFrame::TNumFrame(QWidget* parent)
    : QWidget(parent)
{
    Prompt = new QLabel(this);
    Prompt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Prompt->setTextFormat(Qt::PlainText);
    Fader = new TFader(this);
    Fader->Stripe = true;
    Fader->setMinimumHeight(16);
    Axis = new TDogAxis(this);
    Axis->setFixedHeight(16);
    ValueEdit = new TNumEdit(this);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(Prompt, 0, 0);
    layout->addWidget(Fader, 0, 1);
    layout->addWidget(Axis, 1, 1);
    layout->addWidget(ValueEdit, 0, 2);
    layout->setColumnStretch(1, 1);
    ValueEdit->Buddy = Fader;
    Fader->setAssociate(ValueEdit);
    Axis->setAssociate(Fader);
    connect(ValueEdit, &TNumEdit::valueChanged, this, &TNumFrame::changed);
}

void TNumFrame::setCaption(const QString& caption)
{
    Prompt->setText(caption);
    ValueEdit->Label = caption;
    Fader->setAccessibleName(caption);
}

void TNumFrame::setDecimal(int decimals)
{
    ValueEdit->Decimal = decimals;
    ValueEdit->ShowValue();
}

void TNumFrame::setLine(double line)
{
    Fader->Line = line;
    ValueEdit->LineChange = line;
}

void TNumFrame::setPage(double page)
{
    Fader->Page = page;
    ValueEdit->PageChange = page;
}

void TNumFrame::setLimits(double min, double max)
{
    ValueEdit->Min = min;
    ValueEdit->Max = max;
    Fader->setLimits(min, max);
    Axis->Min = min;
    Axis->Max = max;
    ValueEdit->SetValue(ValueEdit->value());
    Axis->update();
}

void TNumFrame::setPromptWidth(int width)
{
    Prompt->setFixedWidth(width);
}

void TNumFrame::setValueWidth(int width)
{
    ValueEdit->setFixedWidth(width);
}

double TNumFrame::Value()
{
    return ValueEdit->GetLimitedValue();
}

void TNumFrame::setValue(double value)
{
    ValueEdit->SetValue(value);
}

TVolFrame::TVolFrame(QWidget* parent)
    : TNumFrame(parent)
{
    setDecimal(2);
    setLine(0.1);
    setPage(1);
    setLimits(-160, 0);
    Percent = new QLabel(this);
    Percent->setTextFormat(Qt::PlainText);
    Percent->setCursor(Qt::PointingHandCursor);
    Percent->installEventFilter(this);
    static_cast<QGridLayout*>(layout())->addWidget(Percent, 1, 2);
    connect(this, &TNumFrame::changed, this, &TVolFrame::showPercent);
    showPercent();
}

double TVolFrame::Volume()
{
    double decibels = ValueEdit->GetLimitedValue();
    if (MinIsOff && decibels == ValueEdit->Min)
        return 0;
    return decibelsToGain(decibels);
}

void TVolFrame::setVolume(double gain)
{
    setValue(gainToDecibels(gain));
    showPercent();
}

void TVolFrame::showPercent()
{
    double gain = Volume();
    if (MinIsOff && gain == 0) {
        Percent->setText(QStringLiteral("Off"));
        Percent->setStyleSheet(QStringLiteral("color: red"));
    } else {
        Percent->setText(QString::asprintf("%.2lf%%", gain * 100));
        Percent->setStyleSheet(QStringLiteral("color: blue"));
    }
}

std::vector<std::pair<double, QString>> TVolFrame::presets() const
{
    static const std::pair<int, const char*> table[] = {
        { 2000, "   6.02 ДБ   (200%)" },
        { 1500, "   3.52 Дб   (150%)" },
        { 1000, "   0.00 Дб   (100%)" },
        { 750, "  -2.50 ДБ   (75%)" },
        { 500, "  -6.02 ДБ   (50%)" },
        { 250, "-12.04 ДБ   (25%)" },
        { 125, "-18.24 Дб   (12.5%)" },
        { 100, "-20.00 ДБ   (10%)" },
        { 50, "-26.02 ДБ   (5%)" },
        { 25, "-32.04 ДБ   (2.5%)" },
        { 10, "-40.00 ДБ   (1%)" },
    };
    std::vector<std::pair<double, QString>> offered;
    if (!PresetDecibels.empty()) {
        for (double decibels : PresetDecibels)
            offered.emplace_back(decibelsToGain(decibels), QString::asprintf("%.2f Дб", decibels));
        return offered;
    }
    for (auto [thousandths, caption] : table) {
        double gain = thousandths / 1000.0;
        double decibels = gainToDecibels(gain);
        if (decibels >= ValueEdit->Min && decibels <= ValueEdit->Max)
            offered.emplace_back(gain, QString::fromUtf8(caption));
    }
    if (MinIsOff)
        offered.emplace_back(-1, QString::fromUtf8("Выкл"));
    return offered;
}

void TVolFrame::showPresetMenu(const QPoint& globalPosition)
{
    QMenu menu(this);
    for (const auto& [gain, caption] : presets()) {
        QAction* action = menu.addAction(caption);
        double chosen = gain;
        connect(action, &QAction::triggered, this, [this, chosen] {
            if (chosen < 0)
                setValue(ValueEdit->Min);
            else
                setVolume(chosen);
            showPercent();
            emit changed();
        });
    }
    menu.exec(globalPosition);
}

bool TVolFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Percent && event->type() == QEvent::MouseButtonPress) {
        showPresetMenu(Percent->mapToGlobal(QPoint(0, Percent->height())));
        return true;
    }
    return TNumFrame::eventFilter(watched, event);
}

void TVolFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_V && (event->modifiers() & Qt::AltModifier)) {
        showPresetMenu(ValueEdit->mapToGlobal(QPoint(0, ValueEdit->height())));
        return;
    }
    TNumFrame::keyPressEvent(event);
}

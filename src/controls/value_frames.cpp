/*
 * Builds labelled numeric rows. NumberFrame lays a prompt, a Fader with a FaderScale beneath it
 * and a NumberEdit on one grid, and its setters push each setting to both the fader and the field
 * so the two stay in step. LevelFrame reuses that row for a level entered in decibels. It adds a
 * percentage label under the field and a preset menu, opened by clicking that label or pressing
 * Alt+V. Callers hear of changes through the changed signal, forwarded from the field, on which
 * LevelFrame also refreshes its percentage.
 */
#include "controls/value_frames.h"

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>
#include <cmath>

NumberFrame::NumberFrame(QWidget* parent)
    : QWidget(parent)
{
    prompt = new QLabel(this);
    prompt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    prompt->setTextFormat(Qt::PlainText);
    fader_ = new Fader(this);
    fader_->stripe = true;
    fader_->setMinimumHeight(16);
    scale = new FaderScale(this);
    scale->setFixedHeight(16);
    valueEdit = new NumberEdit(this);
    // Row 0 holds prompt, fader and field, and row 1 holds the scale under the fader; LevelFrame
    // later puts its percentage in row 1, column 2. Only column 1 stretches, so extra width goes
    // to the fader.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(prompt, 0, 0);
    layout->addWidget(fader_, 0, 1);
    layout->addWidget(scale, 1, 1);
    layout->addWidget(valueEdit, 0, 2);
    layout->setColumnStretch(1, 1);
    // The field, fader and scale are linked to one another here; changed is forwarded from the
    // field's valueChanged alone.
    valueEdit->buddy = fader_;
    fader_->setAssociate(valueEdit);
    scale->setAssociate(fader_);
    connect(valueEdit, &NumberEdit::valueChanged, this, &NumberFrame::changed);
}

void NumberFrame::setCaption(const QString& caption)
{
    prompt->setText(caption);
    // Re-applies a stored width so the minimum is recomputed for the new caption's length; with no
    // width set yet (0) the prompt keeps its natural size.
    if (promptWidth_ > 0)
        setPromptWidth(promptWidth_);
    valueEdit->label = caption;
    fader_->setAccessibleName(caption);
}

void NumberFrame::setDecimal(int decimals)
{
    valueEdit->decimal = decimals;
    valueEdit->showValue();
}

void NumberFrame::setLine(double line)
{
    fader_->lineStep = line;
    valueEdit->lineChange = line;
}

void NumberFrame::setPage(double page)
{
    fader_->pageStep = page;
    valueEdit->pageChange = page;
}

void NumberFrame::setLimits(double min, double max)
{
    valueEdit->minimum = min;
    valueEdit->maximum = max;
    fader_->setLimits(min, max);
    scale->minimum = min;
    scale->maximum = max;
    // Passes the current value back through setValue so it is handled under the new minimum and
    // maximum.
    valueEdit->setValue(valueEdit->value());
    scale->update();
}

void NumberFrame::setPromptWidth(int width)
{
    // Rows of a page line up at the width asked for; a caption longer than
    // that widens its own row rather than losing its first letters.
    promptWidth_ = width;
    // Example: width 80, a caption 100 pixels wide and margin 0 give max(80, 104) = 104.
    prompt->setFixedWidth(std::max(width, prompt->fontMetrics().horizontalAdvance(prompt->text()) + 2 * prompt->margin() + 4));
}

void NumberFrame::setValueWidth(int width)
{
    valueEdit->setFixedWidth(width);
}

double NumberFrame::value()
{
    return valueEdit->limitedValue();
}

void NumberFrame::setValue(double value)
{
    valueEdit->setValue(value);
}

LevelFrame::LevelFrame(QWidget* parent)
    : NumberFrame(parent)
{
    // Defaults for a level: 2 decimals, steps of 0.1 and 1 dB, and a range of -160 to 0 dB; a page
    // can change them afterwards.
    setDecimal(2);
    setLine(0.1);
    setPage(1);
    setLimits(-160, 0);
    percent = new QLabel(this);
    percent->setTextFormat(Qt::PlainText);
    percent->setCursor(Qt::PointingHandCursor);
    // The filter turns a mouse press on this label into the preset menu (see eventFilter).
    percent->installEventFilter(this);
    static_cast<QGridLayout*>(layout())->addWidget(percent, 1, 2);
    connect(this, &NumberFrame::changed, this, &LevelFrame::showPercent);
    // Called once so the label has text before the first change.
    showPercent();
}

double LevelFrame::volume()
{
    double decibels = valueEdit->limitedValue();
    // With minIsOff the bottom of the range means silence, so 0 is returned instead of the gain of
    // the minimum decibels.
    if (minIsOff && decibels == valueEdit->minimum)
        return 0;
    return decibelsToGain(decibels);
}

void LevelFrame::setVolume(double gain)
{
    setValue(gainToDecibels(gain));
    showPercent();
}

void LevelFrame::showPercent()
{
    double gain = volume();
    if (minIsOff && gain == 0) {
        percent->setText(QStringLiteral("Off"));
        percent->setStyleSheet(QStringLiteral("color: red"));
    } else {
        // Example: gain 0.5 shows "50.00%".
        percent->setText(QString::asprintf("%.2lf%%", gain * 100));
        percent->setStyleSheet(QStringLiteral("color: blue"));
    }
}

std::vector<std::pair<double, QString>> LevelFrame::presets() const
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
    // Levels given by a page replace the table completely and are not checked against the limits.
    if (!presetDecibels.empty()) {
        for (double decibels : presetDecibels)
            offered.emplace_back(decibelsToGain(decibels), QString::asprintf("%.2f Дб", decibels));
        return offered;
    }
    for (auto [thousandths, caption] : table) {
        // Table entries are gains in thousandths, so 750 becomes 0.75; an entry is offered only
        // when its decibel value lies inside the current limits.
        double gain = thousandths / 1000.0;
        double decibels = gainToDecibels(gain);
        if (decibels >= valueEdit->minimum && decibels <= valueEdit->maximum)
            offered.emplace_back(gain, QString::fromUtf8(caption));
    }
    // Off is offered as gain -1, which showPresetMenu maps to the minimum.
    if (minIsOff)
        offered.emplace_back(-1, QString::fromUtf8("Выкл"));
    return offered;
}

void LevelFrame::showPresetMenu(const QPoint& globalPosition)
{
    QMenu menu(this);
    for (const auto& [gain, caption] : presets()) {
        QAction* action = menu.addAction(caption);
        // Copied so that each action's lambda keeps its own gain.
        double chosen = gain;
        connect(action, &QAction::triggered, this, [this, chosen] {
            if (chosen < 0)
                setValue(valueEdit->minimum);
            else
                setVolume(chosen);
            showPercent();
            emit changed();
        });
    }
    // exec blocks until an action is chosen or the menu is dismissed; the menu and its actions are
    // destroyed on return.
    menu.exec(globalPosition);
}

bool LevelFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == percent && event->type() == QEvent::MouseButtonPress) {
        showPresetMenu(percent->mapToGlobal(QPoint(0, percent->height())));
        // Returning true consumes the press, so the label itself gets none of it.
        return true;
    }
    return NumberFrame::eventFilter(watched, event);
}

void LevelFrame::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_V && (event->modifiers() & Qt::AltModifier)) {
        // Alt+V opens the same menu below the value field; every other key goes to the base class.
        showPresetMenu(valueEdit->mapToGlobal(QPoint(0, valueEdit->height())));
        return;
    }
    NumberFrame::keyPressEvent(event);
}

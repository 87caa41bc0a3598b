/*
 * A slider (Fader) with arrow boxes at both ends, a scale (FaderScale) that draws ticks for a
 * Fader or for its own limits, and a stacked up/down button pair (StepButtons) that steps a
 * ValueField. Fader turns each pointer position into a region through SliderGeometry: region 1
 * steps up by lineStep, 2 steps down, 3 pages toward the pointer, 4 drags the thumb and 0 does
 * nothing. A held press repeats through repeatTimer_. Every change goes through setPosition, which
 * clamps the value, emits changed(), passes it to the associated ValueField and shows a
 * short-lived tooltip. While a ValueField is associated, the limits are read from it.
 */
#include "controls/fader.h"

#include "controls/axis_ticks.h"
#include "controls/value_fields.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// A held press repeats after 500 ms and then every 50 ms, for the Fader and for StepButtons alike.
// The value tip disappears 500 ms after its last showing.
constexpr int firstRepeatMs = 500;
constexpr int repeatMs = 50;
constexpr int tipMs = 500;
} // namespace

Fader::Fader(QWidget* parent, bool vertical)
    : QWidget(parent)
    , vertical_(vertical)
{
    // Takes no focus until setFocusAllowed(true).
    setFocusPolicy(Qt::NoFocus);
    resize(vertical ? 16 : 60, vertical ? 60 : 16);
    connect(&repeatTimer_, &QTimer::timeout, this, &Fader::repeat);
    tipTimer_.setSingleShot(true);
    connect(&tipTimer_, &QTimer::timeout, this, [] { QToolTip::hideText(); });
    setToolTip(tipText());
}

QSize Fader::sizeHint() const
{
    return vertical_ ? QSize(16, 60) : QSize(60, 16);
}

double Fader::minimum() const
{
    // While a field is associated, its limits win over min_ and max_.
    return associate_ ? associate_->minimum : min_;
}

double Fader::maximum() const
{
    return associate_ ? associate_->maximum : max_;
}

void Fader::setLimits(double min, double max)
{
    min_ = min;
    max_ = max;
    // max(min_, max_) keeps the upper bound no lower than the lower one, as std::clamp requires;
    // with min 10 and max 0 the position becomes 10.
    position_ = std::clamp(position_, min_, std::max(min_, max_));
    update();
}

void Fader::setAssociate(ValueField* field)
{
    associate_ = field;
    // A null field ends the association and keeps the last limits.
    if (field) {
        min_ = field->minimum;
        max_ = field->maximum;
    }
}

void Fader::setFocusAllowed(bool allowed)
{
    focusAllowed_ = allowed;
    setFocusPolicy(allowed ? Qt::StrongFocus : Qt::NoFocus);
}

QString Fader::tipText() const
{
    // hintFormat is a printf format that receives the position as a double. Otherwise the position
    // is shown truncated as a percentage: 42.7 gives "42%".
    if (!hintFormat.isEmpty())
        return QString::asprintf(hintFormat.toUtf8().constData(), position_);
    return QString::asprintf("%d%%", static_cast<int>(position_));
}

void Fader::setPosition(double value, bool notify)
{
    value = std::clamp(value, minimum(), std::max(minimum(), maximum()));
    // An unchanged value returns early, with no signal, tooltip change or repaint.
    if (value == position_)
        return;
    position_ = value;
    // Every call in this file passes notify as true.
    if (notify) {
        emit changed();
        if (associate_)
            associate_->buddyChange(value);
        showTip();
    }
    QString caption = accessibleName();
    setToolTip(hintFormat.isEmpty() ? caption + QString::asprintf(" (%d%%)", static_cast<int>(position_))
                                : caption + QStringLiteral(" (") + tipText() + QLatin1Char(')'));
    update();
}

void Fader::showTip()
{
    if (!isVisible())
        return;
    QString text = tipText();
    int width = fontMetrics().horizontalAdvance(text) + 8;
    // The tip is placed left of and above the widget's corner. Each new change restarts the hide
    // timer, so the tip stays up during a drag.
    QToolTip::showText(mapToGlobal(QPoint(-width, -fontMetrics().height())), text, this);
    tipTimer_.start(tipMs);
}

SliderGeometry Fader::geometry() const
{
    int length = vertical_ ? height() : width();
    int thickness = vertical_ ? width() : height();
    return SliderGeometry::ofClient(length, thickness, minimum(), maximum());
}

int Fader::along(const QPoint& point) const
{
    // In a vertical fader the y axis is flipped so that values grow upward: with height 60, y 59
    // is position 0.
    return vertical_ ? height() - 1 - point.y() : point.x();
}

int Fader::across(const QPoint& point) const
{
    return vertical_ ? point.x() : point.y();
}

double Fader::toPosition(int x) const
{
    return geometry().toPosition(x);
}

int Fader::toScreen(double value) const
{
    return geometry().toScreen(value);
}

int Fader::regionAt(int x, int y) const
{
    return geometry().region(x, y, position_);
}

void Fader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    SliderGeometry shape = geometry();
    int h = shape.height;
    // Turns an along-the-slide span into a rectangle. Vertically, start 0 and length 16 at height
    // 60 give top 44, covering rows 44 to 59.
    auto box = [&](int start, int length) {
        return vertical_ ? QRect(shape.top, height() - 1 - (start + length) + 1, h, length)
                         : QRect(start, shape.top, length, h);
    };
    painter.fillRect(rect(), palette().window());
    // The slot lies between the two end boxes, each h long, and is narrowed by h/3 on each side;
    // the stripe leaves about two pixels in its middle.
    QRect slot = box(shape.left + h, std::max(0, shape.width - 2 * h));
    painter.fillRect(slot.adjusted(0, h / 3, 0, -h / 3), palette().dark());
    if (stripe)
        painter.fillRect(slot.adjusted(0, h / 2 - 1, 0, -(h / 2 - 1)), palette().highlight());
    painter.fillRect(box(shape.left, h), palette().button());
    painter.fillRect(box(shape.right() - h, h), palette().button());
    painter.setPen(palette().buttonText().color());
    painter.drawText(box(shape.left, h), Qt::AlignCenter, vertical_ ? QStringLiteral("v") : QStringLiteral("<"));
    painter.drawText(box(shape.right() - h, h), Qt::AlignCenter, vertical_ ? QStringLiteral("^") : QStringLiteral(">"));
    QRect thumb = box(shape.toScreen(position_) - h / 2, h);
    painter.fillRect(thumb, palette().button());
    painter.drawRect(thumb.adjusted(0, 0, -1, -1));
}

void Fader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (focusAllowed_)
        setFocus();
    pointer_ = event->position().toPoint();
    pressedRegion_ = regionAt(along(pointer_), across(pointer_));
    // A press on the thumb only starts a drag; the drag never repeats.
    if (pressedRegion_ == 4) {
        dragging_ = true;
        return;
    }
    double before = position_;
    processDown();
    // Repeats only if the press moved the position, so a held arrow at a limit does not tick.
    if (position_ != before && pressedRegion_ != 0)
        repeatTimer_.start(firstRepeatMs);
}

void Fader::processDown()
{
    switch (pressedRegion_) {
    case 1:
        setPosition(goUp(position_, lineStep), true);
        break;
    case 2:
        setPosition(goDown(position_, lineStep), true);
        break;
    case 3: {
        double target = toPosition(along(pointer_));
        // Pages toward the pointer but never past the position under it.
        double next
            = target >= position_ ? std::min(goUp(position_, pageStep), target) : std::max(goDown(position_, pageStep), target);
        setPosition(next, true);
        break;
    }
    default:
        break;
    }
}

void Fader::repeat()
{
    // The first 500 ms shot has passed, so later shots come every 50 ms.
    repeatTimer_.setInterval(repeatMs);
    QPoint now = mapFromGlobal(QCursor::pos());
    if (!rect().contains(now))
        now = pointer_;
    int region = regionAt(along(now), across(now));
    // Repeats only while the pointer stays over the pressed region. pointer_ is refreshed, so
    // track paging stops at the pointer.
    if (region == pressedRegion_ || (pressedRegion_ == 3 && region == 3)) {
        pointer_ = now;
        processDown();
    }
}

void Fader::mouseMoveEvent(QMouseEvent* event)
{
    pointer_ = event->position().toPoint();
    if (dragging_) {
        setPosition(toPosition(along(pointer_)), true);
        // Repaints at once, not at the next event-loop pass, so the thumb keeps up with the
        // pointer.
        repaint();
    }
}

void Fader::mouseReleaseEvent(QMouseEvent* event)
{
    // Emits changed() once more at the end of each press or drag.
    if (event->button() != Qt::LeftButton || pressedRegion_ == 0)
        return;
    cancelPress();
    emit changed();
}

void Fader::cancelPress()
{
    // Clears the press state, both on release and on loss of focus.
    repeatTimer_.stop();
    dragging_ = false;
    pressedRegion_ = 0;
}

void Fader::wheelEvent(QWheelEvent* event)
{
    QPoint at = event->position().toPoint();
    int region = regionAt(along(at), across(at));
    if (region == 0) {
        // Ignored so that the wheel event goes on to the parent, for example a scrolling area.
        event->ignore();
        return;
    }
    // Over the arrows the wheel moves by lineStep, elsewhere by pageStep; turning it down, a
    // negative y delta, moves the position down.
    double step = region == 1 || region == 2 ? lineStep : pageStep;
    bool down = event->angleDelta().y() < 0;
    setPosition(down ? goDown(position_, step) : goUp(position_, step), true);
    event->accept();
}

void Fader::keyPressEvent(QKeyEvent* event)
{
    if (!focusAllowed_) {
        QWidget::keyPressEvent(event);
        return;
    }
    double before = position_;
    switch (event->key()) {
    case Qt::Key_PageUp:
        setPosition(goUp(position_, pageStep), true);
        break;
    case Qt::Key_PageDown:
        setPosition(goDown(position_, pageStep), true);
        break;
    case Qt::Key_Right:
    case Qt::Key_Up:
        setPosition(goUp(position_, lineStep), true);
        break;
    case Qt::Key_Left:
    case Qt::Key_Down:
        setPosition(goDown(position_, lineStep), true);
        break;
    case Qt::Key_Home: // the top of the scale, as on a mixing desk
        setPosition(maximum(), true);
        break;
    case Qt::Key_End:
        setPosition(minimum(), true);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Collects changes over auto-repeated presses so that changed() is emitted once, at the real
    // release below.
    keyChanged_ |= position_ != before;
}

void Fader::keyReleaseEvent(QKeyEvent* event)
{
    if (keyChanged_ && !event->isAutoRepeat()) {
        keyChanged_ = false;
        emit changed();
    }
    QWidget::keyReleaseEvent(event);
}

void Fader::focusOutEvent(QFocusEvent* event)
{
    // Losing focus ends any press or drag and hides the tip.
    cancelPress();
    QToolTip::hideText();
    QWidget::focusOutEvent(event);
}

FaderScale::FaderScale(QWidget* parent, bool vertical)
    : QWidget(parent)
    , vertical_(vertical)
{
    QFont small = font();
    small.setPixelSize(11);
    setFont(small);
    resize(vertical ? 16 : 50, vertical ? 50 : 16);
}

QSize FaderScale::sizeHint() const
{
    return vertical_ ? QSize(24, 50) : QSize(50, 16);
}

void FaderScale::setAssociate(Fader* fader)
{
    associate_ = fader;
    update();
}

int FaderScale::border() const
{
    if (!associate_)
        return borderPixels;
    int h = associate_->isVertical() ? associate_->width() : associate_->height();
    // Keeps the scale ends clear of the fader's end boxes: a thickness of 16 gives (48-6)/2+1 = 22
    // pixels.
    return (3 * h - 6) / 2 + 1;
}

void FaderScale::paintEvent(QPaintEvent*)
{
    double min = associate_ ? associate_->minimum() : minimum;
    double max = associate_ ? associate_->maximum() : maximum;
    int edge = border();
    int length = (vertical_ ? height() : width()) - 2 * edge;
    double charWidth = fontMetrics().horizontalAdvance(QStringLiteral("108")) / 3.0;
    AxisStep step;
    // Ticks are computed over the range with its ends sorted, so a fader with max below min still
    // gets ticks.
    bool ok = timeScale ? timeAxisStep(min, max, length, charWidth, step)
                   : numericAxisStep(std::min(min, max), std::max(min, max), length, charWidth, thousands, step);
    if (!ok)
        return;
    QPainter painter(this);
    painter.setPen(palette().windowText().color());
    for (const AxisTick& tick : axisTicks(std::min(min, max), std::max(min, max), step, timeScale)) {
        double at = axisPixel(tick.value, min, max, edge, length);
        int tickLength = tick.major ? 4 : 2;
        if (vertical_) {
            // Flipped like Fader; each label sits right of its tick in a 12-pixel-high box centred
            // on it.
            int y = height() - 1 - static_cast<int>(std::lround(at));
            painter.drawLine(0, y, tickLength, y);
            if (tick.major)
                painter.drawText(QRect(tickLength + 1, y - 6, width(), 12), Qt::AlignLeft | Qt::AlignVCenter,
                    QString::fromStdString(tick.label));
        } else {
            int x = static_cast<int>(std::lround(at));
            painter.drawLine(x, 0, x, tickLength);
            // Each label is centred below its tick in a 60-pixel-wide box.
            if (tick.major)
                painter.drawText(QRect(x - 30, tickLength, 60, height() - tickLength), Qt::AlignHCenter | Qt::AlignTop,
                    QString::fromStdString(tick.label));
        }
    }
}

StepButtons::StepButtons(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    up_ = new QToolButton(this);
    down_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    for (QToolButton* button : { up_, down_ }) {
        // Holding a button repeats clicked() with the Fader's timing; each click steps the field
        // once.
        button->setAutoRepeat(true);
        button->setAutoRepeatDelay(firstRepeatMs);
        button->setAutoRepeatInterval(repeatMs);
        button->setFixedSize(16, 10);
        layout->addWidget(button);
    }
    connect(up_, &QToolButton::clicked, this, [this] { delta(true); });
    connect(down_, &QToolButton::clicked, this, [this] { delta(false); });
}

void StepButtons::delta(bool up)
{
    if (!associate_)
        return;
    // Steps the field's limited value by lineChange in the chosen direction and hands the result
    // to the field; without a field the buttons do nothing.
    associate_->buddyChange(buddyStep(associate_->limitedValue(), associate_->lineChange, up));
}

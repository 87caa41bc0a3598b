/*
 * Keeps the curve editor's points sorted by x inside the x and y ranges, and applies each kind of
 * edit: moves of the current point from the page's fields, added and removed points, and mouse
 * presses, drags and right clicks mapped between pixels and shape coordinates by toPoint and
 * toShapePoint. Range changes, resets, loaded shapes, profiles and mouse inserts finish with
 * fixEnds, which pins the first and last points to the range limits on any axis whose MoveFlag bit
 * does not let that end move. current_ indexes points_ and is reset or shifted whenever points are
 * inserted or erased, and spacing_ is the smallest x gap kept between neighbours. dragging_ ties
 * mouseDown, mouseMove and mouseUp together, so a move changes the curve only after a press
 * grabbed or made a point.
 */
#include "controls/shape_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

bool has(MoveFlag flags, MoveFlag bit)
{
    // CanMove is both bits together, so has(CanMove, MaxMove) is true while has(Fixed, anything)
    // is false.
    return (static_cast<int>(flags) & static_cast<int>(bit)) != 0;
}

// Truncation toward zero as the mapping asks, kept inside int's range so a
// point far outside the ranges cannot overflow the conversion.
int truncated(double value)
{
    constexpr double limit = 1e6;
    // Written as a negated comparison so that NaN, for which every comparison is false, also lands
    // on -1e6 instead of reaching the conversion.
    if (!(value > -limit))
        return static_cast<int>(-limit);
    if (value > limit)
        return static_cast<int>(limit);
    return static_cast<int>(value);
}

// Where value lies over [low, high] as 0 … 1; 0 for an empty range.
double fraction(double value, double low, double high)
{
    return high != low ? (value - low) / (high - low) : 0;
}

double clampedTo(double value, double low, double high)
{
    // Works whichever order the limits come in: clampedTo(12, 10, 0) gives 10 and clampedTo(5, 10,
    // 0) gives 5, where std::clamp would require low <= high.
    return std::max(std::min(low, high), std::min(value, std::max(low, high)));
}

void skipBlanks(std::string_view text, size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
        ++at;
}

// A number as "%lf" reads it: leading blanks and a '+' allowed.
bool readNumber(std::string_view text, size_t& at, double& value)
{
    skipBlanks(text, at);
    // std::from_chars takes no leading '+', so one is skipped here; a "+-" is left in place so
    // that from_chars refuses it.
    if (at < text.size() && text[at] == '+' && at + 1 < text.size() && text[at + 1] != '-')
        ++at;
    const char* begin = text.data() + at;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc())
        return false;
    // Moves past the characters read, so the caller continues at the separator that follows the
    // number.
    at += static_cast<size_t>(end - begin);
    return true;
}

bool readChar(std::string_view text, size_t& at, char wanted)
{
    if (at >= text.size() || text[at] != wanted)
        return false;
    ++at;
    return true;
}

bool unitValue(double value)
{
    // Profile coordinates are fractions of the ranges, so only finite values within 0 … 1 are
    // accepted.
    return std::isfinite(value) && value >= 0 && value <= 1;
}

} // namespace

std::string shortNumberText(double value)
{
    if (value == 0)
        value = 0; // no "-0"
    char buffer[64];
    // Precision 4 in general form drops trailing zeros: 0.5 gives "0.5", 0.123456 gives "0.1235"
    // and 0.00001 gives "1e-05".
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 4);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

ShapeModel::ShapeModel()
{
    resetToDefault();
}

void ShapeModel::spacingFromRange()
{
    // A log x axis keeps whatever spacing was set; otherwise the gap is a thousandth of the range,
    // so 0 … 20000 gives 20.
    if (xAxis_ != Axis::Log)
        spacing_ = (xMax_ - xMin_) / 1000;
}

void ShapeModel::setXMin(double value)
{
    xMin_ = value;
    // Spacing is recomputed before fixEnds, and the new limit reaches the points only through a
    // fixed end; the other points keep their x.
    spacingFromRange();
    fixEnds();
}

void ShapeModel::setXMax(double value)
{
    xMax_ = value;
    spacingFromRange();
    fixEnds();
}

void ShapeModel::setYMin(double value)
{
    yMin_ = value;
    fixEnds();
}

void ShapeModel::setYMax(double value)
{
    yMax_ = value;
    fixEnds();
}

void ShapeModel::setX1(double value)
{
    x1_ = value;
    // x1_ is the first point that resetToDefault rebuilds; the live first point takes the value at
    // once, and fixEnds is not called here.
    points_.front().x = value;
}

void ShapeModel::setY1(double value)
{
    y1_ = value;
    points_.front().y = value;
}

void ShapeModel::setX2(double value)
{
    x2_ = value;
    points_.back().x = value;
}

void ShapeModel::setY2(double value)
{
    y2_ = value;
    points_.back().y = value;
}

void ShapeModel::setPoint(int number)
{
    // Numbers outside 1 … count() are ignored, so setPoint(0) leaves the current point where it
    // was.
    if (number >= 1 && number <= count())
        current_ = number - 1;
}

bool ShapeModel::xMoveable() const
{
    // Only the two ends depend on the flags; with the default Fixed x flag neither end moves in x,
    // while inner points always move.
    if (current_ == 0)
        return has(xMove_, MoveFlag::MinMove);
    if (current_ == count() - 1)
        return has(xMove_, MoveFlag::MaxMove);
    return true;
}

bool ShapeModel::yMoveable() const
{
    if (current_ == 0)
        return has(yMove_, MoveFlag::MinMove);
    if (current_ == count() - 1)
        return has(yMove_, MoveFlag::MaxMove);
    return true;
}

void ShapeModel::xRange(double& low, double& high) const
{
    // Ends use the range limits, inner points stay one spacing clear of each neighbour: neighbours
    // at 0.2 and 0.5 with spacing 0.001 give 0.201 … 0.499.
    low = current_ > 0 ? points_[current_ - 1].x + spacing_ : xMin_;
    high = current_ < count() - 1 ? points_[current_ + 1].x - spacing_ : xMax_;
}

void ShapeModel::yRange(double& low, double& high) const
{
    low = yMin_;
    high = yMax_;
}

void ShapeModel::setX(double value)
{
    if (!xMoveable())
        return;
    // When the neighbours are closer than two spacings, low exceeds high and the point keeps its
    // x.
    double low, high;
    xRange(low, high);
    // The page's field keeps the value in range; a caller without one must not
    // unsort the points either.
    if (low <= high)
        points_[current_].x = std::clamp(value, low, high);
}

void ShapeModel::setY(double value)
{
    // clampedTo rather than std::clamp, so a y range given high to low still clamps.
    if (yMoveable())
        points_[current_].y = clampedTo(value, yMin_, yMax_);
}

void ShapeModel::resetToDefault()
{
    // fixEnds then overrides the fixed ends, so with the default Fixed x flag the ends sit at xMin
    // and xMax whatever x1 and x2 hold.
    points_ = { { x1_, y1_ }, { x2_, y2_ } };
    // The current point may have been one of many.
    current_ = 0;
    fixEnds();
}

void ShapeModel::fixEnds()
{
    // MinMove governs the first point and MaxMove the last; an end is moved onto its limit only
    // when its bit is clear.
    if (!has(xMove_, MoveFlag::MinMove))
        points_.front().x = xMin_;
    if (!has(xMove_, MoveFlag::MaxMove))
        points_.back().x = xMax_;
    if (!has(yMove_, MoveFlag::MinMove))
        points_.front().y = yMin_;
    if (!has(yMove_, MoveFlag::MaxMove))
        points_.back().y = yMax_;
}

ShapeCurve ShapeModel::shape() const
{
    return ShapeCurve { points_, xMin_, xMax_, yMin_, yMax_ };
}

void ShapeModel::setShape(const ShapeCurve& curve)
{
    xMin_ = curve.xMin;
    xMax_ = curve.xMax;
    yMin_ = curve.yMin;
    yMax_ = curve.yMax;
    // The spacing follows the new x range before the points are copied.
    spacingFromRange();
    current_ = 0;
    // A record with fewer than two points (an empty one counts none) has no
    // ends to keep: the box shows the default curve instead.
    if (curve.points.size() < 2) {
        resetToDefault();
        return;
    }
    // A record longer than maxPoints keeps only its first 500 points.
    size_t taken = std::min(curve.points.size(), static_cast<size_t>(maxPoints));
    points_.assign(curve.points.begin(), curve.points.begin() + static_cast<std::ptrdiff_t>(taken));
    // Each x is raised to at least the previous one, so xs of 0, 0.6, 0.4 become 0, 0.6, 0.6;
    // spacing is not applied here.
    for (size_t i = 1; i < points_.size(); ++i)
        points_[i].x = std::max(points_[i].x, points_[i - 1].x);
    fixEnds();
}

void ShapeModel::insertAt(int index, ShapePoint point)
{
    // The new point becomes the current one, so the page shows its coordinates.
    points_.insert(points_.begin() + index, point);
    current_ = index;
}

bool ShapeModel::addPoint()
{
    if (!pointEditing_ || count() >= maxPoints)
        return false;
    // The gap after the current point, or before it when the current point is last: with three
    // points and the last one current, i is 1 and the new point goes between points 1 and 2.
    int i = current_ == count() - 1 ? current_ - 1 : current_;
    ShapePoint middle { (points_[i].x + points_[i + 1].x) / 2, (points_[i].y + points_[i + 1].y) / 2 };
    // Refused when half the gap is under spacing: points at 0.1 and 0.1015 with spacing 0.001 give
    // 0.00075, so nothing is added.
    if (middle.x - points_[i].x < spacing_)
        return false;
    insertAt(i + 1, middle);
    return true;
}

bool ShapeModel::removePoint()
{
    // The two ends are never removed; the current point steps back to the previous one, which
    // always exists because the current point is not the first.
    if (!pointEditing_ || current_ == 0 || current_ == count() - 1)
        return false;
    points_.erase(points_.begin() + current_);
    --current_;
    return true;
}

bool ShapeModel::insert(double x, double y)
{
    if (!pointEditing_ || count() >= maxPoints)
        return false;
    auto after = std::find_if(points_.begin(), points_.end(), [x](const ShapePoint& p) { return !(p.x < x); });
    // Capped at the last index, so a pointer right of the last point inserts before it: with
    // points at 0, 0.5, 1 and x 0.7 the index is 2 and the range 0.501 … 0.999.
    int index = std::min(static_cast<int>(after - points_.begin()), count() - 1);
    // Between its neighbours, so that the points stay sorted even when the
    // pointer lies beyond an end that was moved in from its limit.
    double low = index > 0 ? std::max(points_[index - 1].x + spacing_, xMin_) : xMin_;
    double high = std::min(points_[index].x - spacing_, xMax_);
    // The negated test also refuses NaN, and a gap narrower than two spacings.
    if (!(low <= high))
        return false;
    insertAt(index, { std::clamp(x, low, high), clampedTo(y, yMin_, yMax_) });
    // A point inserted before a first point that was moved in from xMin becomes the new first
    // point, and fixEnds pins it when that end is fixed.
    fixEnds();
    return true;
}

void ShapeModel::change(double x, double y)
{
    ShapePoint& point = points_[current_];
    // Each axis moves only when the current point may move along it; x stays within xRange, as
    // setX keeps it.
    if (yMoveable())
        point.y = clampedTo(y, yMin_, yMax_);
    if (xMoveable()) {
        double low, high;
        xRange(low, high);
        if (low <= high)
            point.x = std::clamp(x, low, high);
    }
}

ShapePixel ShapeModel::toPoint(double x, double y, const ShapeRect& rect) const
{
    // One less than the span, so xMax lands on the last column: with left 10 and right 110 the
    // width is 99 and x = xMax gives 10 + 99 + 0.5, truncated to 109.
    int width = rect.right - rect.left - 1;
    int height = rect.bottom - rect.top - 1;
    // The bottom-left corner, kept for a log x at or below 0.01 and for an empty range.
    ShapePixel pixel { rect.left, rect.bottom - 1 };
    if (logX()) {
        // Log mapping: x = 200 over 20 … 20000 with width 300 is one decade of three in, so column
        // left + 100.
        if (x > 0.01)
            pixel.x = truncated(rect.left
                + (std::log10(x) - std::log10(xMin_)) * width / (std::log10(xMax_) - std::log10(xMin_)) + 0.5);
    } else if (xMax_ != xMin_) {
        pixel.x = truncated(rect.left + (x - xMin_) / (xMax_ - xMin_) * width + 0.5);
    }
    if (yMax_ != yMin_)
        pixel.y = truncated(rect.bottom - ((y - yMin_) / (yMax_ - yMin_) * height + 0.5));
    return pixel;
}

ShapePoint ShapeModel::toShapePoint(ShapePixel pixel, const ShapeRect& rect) const
{
    int width = rect.right - rect.left - 1;
    int height = rect.bottom - rect.top - 1;
    ShapePoint point { xMin_, yMin_ };
    if (width > 0) {
        // The inverse of toPoint without rounding; pixels beyond the rect give values beyond the
        // ranges, which insert and change clamp.
        double across = static_cast<double>(pixel.x - rect.left) / width;
        if (logX())
            point.x = std::pow(10.0, std::log10(xMin_) + across * (std::log10(xMax_) - std::log10(xMin_)));
        else
            point.x = xMin_ + across * (xMax_ - xMin_);
    }
    if (height > 0)
        point.y = yMin_ + static_cast<double>(rect.bottom - 1 - pixel.y) / height * (yMax_ - yMin_);
    return point;
}

int ShapeModel::closestPoint(ShapePixel pixel, const ShapeRect& rect) const
{
    // Only points within 3 columns of the pixel count; among them the one nearest in rows wins,
    // the first on a tie, and -1 means none.
    int found = -1;
    int nearest = 0;
    for (int i = 0; i < count(); ++i) {
        ShapePixel at = toPoint(points_[i].x, points_[i].y, rect);
        if (std::abs(at.x - pixel.x) > 3)
            continue;
        int distance = std::abs(at.y - pixel.y);
        if (found < 0 || distance < nearest) {
            found = i;
            nearest = distance;
        }
    }
    return found;
}

bool ShapeModel::mouseDown(ShapePixel pixel, const ShapeRect& rect)
{
    constexpr int slack = 2;
    // Presses up to 2 pixels outside the rect still count; anything further returns false, so no
    // event fires.
    if (pixel.x < rect.left - slack || pixel.x >= rect.right + slack || pixel.y < rect.top - slack
        || pixel.y >= rect.bottom + slack)
        return false;
    int close = closestPoint(pixel, rect);
    bool grabbed = false;
    if (close >= 0) {
        current_ = close;
        grabbed = true;
    } else {
        ShapePoint at = toShapePoint(pixel, rect);
        grabbed = insert(at.x, at.y);
    }
    // A press that neither hit nor made a point must not drag the current
    // one, which lies elsewhere, to the pointer.
    dragging_ = grabbed;
    // True for every press inside, whether or not it selected or made a point.
    return true;
}

bool ShapeModel::mouseMove(ShapePixel pixel, const ShapeRect& rect)
{
    if (!dragging_)
        return false;
    ShapePoint at = toShapePoint(pixel, rect);
    change(at.x, at.y);
    return true;
}

bool ShapeModel::rightClick(ShapePixel pixel, const ShapeRect& rect)
{
    if (dragging_ || !pointEditing_)
        return false;
    int close = closestPoint(pixel, rect);
    // A miss (-1) and both ends (0 and the last) are never removed.
    if (close <= 0 || close >= count() - 1)
        return false;
    points_.erase(points_.begin() + close);
    // Shifting keeps current_ on the same point when it lay after the removed one, and on the
    // previous point when it was the removed one.
    if (current_ >= close)
        --current_;
    // Every deletion is reported, so the page copies the shape even when the
    // current point stays where it was.
    return true;
}

std::string ShapeModel::profile() const
{
    // The point count, a space, then "(x,y)" per point as fractions of the ranges: two points at
    // the range corners give "2 (0,0)(1,1)".
    std::string text = std::to_string(count()) + " ";
    for (const ShapePoint& point : points_) {
        text += '(';
        text += shortNumberText(fraction(point.x, xMin_, xMax_));
        text += ',';
        text += shortNumberText(fraction(point.y, yMin_, yMax_));
        text += ')';
    }
    return text;
}

bool ShapeModel::setProfile(std::string_view text)
{
    size_t at = 0;
    skipBlanks(text, at);
    if (at < text.size() && text[at] == '+')
        ++at;
    int wanted = 0;
    // Anything between the count and the first '(' is ignored.
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), wanted);
    size_t open = text.find('(');
    // Refused when the count is unreadable, below 2, above maxPoints, or no '(' follows.
    if (error != std::errc() || wanted < 2 || wanted > maxPoints || open == std::string_view::npos) {
        resetToDefault();
        return false;
    }
    std::vector<ShapePoint> read;
    at = open;
    // Reads exactly the announced count; blanks may precede each '(' and each number, but not ','
    // or ')', and any x smaller than the previous one stops the loop.
    while (static_cast<int>(read.size()) < wanted) {
        ShapePoint point;
        skipBlanks(text, at);
        if (!readChar(text, at, '(') || !readNumber(text, at, point.x) || !readChar(text, at, ',')
            || !readNumber(text, at, point.y) || !readChar(text, at, ')'))
            break;
        if (!unitValue(point.x) || !unitValue(point.y) || (!read.empty() && point.x < read.back().x))
            break;
        read.push_back(point);
    }
    // Fewer valid points than announced gives the default curve; text after the last wanted point
    // is ignored.
    if (static_cast<int>(read.size()) < wanted) {
        resetToDefault();
        return false;
    }
    for (ShapePoint& point : read) {
        // Fractions are scaled to the present ranges: 0.5 over 20 … 20000 gives 10010.
        point.x = xMin_ + point.x * (xMax_ - xMin_);
        point.y = yMin_ + point.y * (yMax_ - yMin_);
    }
    points_ = std::move(read);
    current_ = 0;
    // Fixed ends go to their limits whatever the profile wrote for them.
    fixEnds();
    return true;
}

/*
 * Gathers, for a widget tree already shown and laid out, a list of readable faults: controls with
 * no width or height, siblings whose rectangles intersect, and captions that the widget's current
 * width cannot hold. layoutFaults walks each visible descendant of top that is not a window of its
 * own and not placed by a composite widget, records size faults, passes the widget to checkText
 * for type-specific text measurements, and keeps it for a second pass that compares widgets with
 * the same parent. Each fault line begins with describe's summary, so a failure names the widget,
 * its caption and its geometry. Every check reads current geometry, so the tree must be shown
 * before it is checked.
 */
#pragma once

// What a user sees wrong in a window laid out on screen: a control with no
// width or height, two controls drawn over each other, a caption cut short.
// Checked on the widgets as shown, at whatever scale the platform runs.

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <string>
#include <vector>

namespace layout_faults_detail {

// Builds the start of a fault line: the class name, the object name if one is set, up to 40
// characters of the caption in quotes, and the geometry in parent coordinates. For example, a
// QPushButton named ok with text Apply at 10,20 sized 80x24 gives: QPushButton ok "Apply" at 10,20
// 80x24. Only labels, buttons and group boxes contribute a caption.
inline QString describe(const QWidget& widget)
{
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(&widget))
        text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(&widget))
        text = button->text();
    else if (auto* box = qobject_cast<const QGroupBox*>(&widget))
        text = box->title();
    QString name = widget.objectName().isEmpty() ? QString() : QStringLiteral(" ") + widget.objectName();
    QString shown = text.isEmpty() ? QString() : QStringLiteral(" \"") + text.left(40) + QStringLiteral("\"");
    const QRect area = widget.geometry();
    return QString::fromLatin1(widget.metaObject()->className()) + name + shown
        + QStringLiteral(" at %1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
}

// Widgets that draw their own insides: their children are theirs to place.
inline bool composite(const QWidget& widget)
{
    // These are qobject_cast checks, so subclasses count as well, such as any view that derives
    // from QAbstractScrollArea.
    return qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget)
        || qobject_cast<const QAbstractScrollArea*>(&widget) || qobject_cast<const QTabBar*>(&widget)
        || qobject_cast<const QLineEdit*>(&widget);
}

// The widget lies inside a composite below top, so its place is Qt's.
inline bool insideComposite(const QWidget& widget, const QWidget& top)
{
    // The walk stops at top, so a composite that is top itself, or above it, does not exclude
    // anything; only composites strictly between the widget and top do.
    for (const QWidget* parent = widget.parentWidget(); parent && parent != &top; parent = parent->parentWidget())
        if (composite(*parent))
            return true;
    return false;
}

// Ampersands are dropped before measuring, as mnemonic markers. Each newline-separated line is
// measured in the widget's own font and the widest wins, so "Open\nRecent files" measures as
// "Recent files".
inline int textWidth(const QWidget& widget, QString text)
{
    text.remove(QLatin1Char('&'));
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, widget.fontMetrics().horizontalAdvance(line));
    return widest;
}

// Each branch returns once its type matches, so a widget is judged only as the first of label,
// button, group box, tab bar or header that it is. Any other type adds nothing.
inline void checkText(const QWidget& widget, QStringList& faults)
{
    if (auto* label = qobject_cast<const QLabel*>(&widget)) {
        // Empty labels and labels showing a pixmap have no text that could be cut.
        if (label->text().isEmpty() || label->pixmap().isNull() == false)
            return;
        if (label->wordWrap()) {
            // A wrapping label fits its text to its width by adding lines, so the test compares
            // the height needed at the current width with the height it was given.
            if (label->heightForWidth(label->width()) > label->height())
                faults << describe(widget) + QStringLiteral(": wrapped text taller than the label");
            return;
        }
        if (label->minimumSizeHint().width() > label->width())
            faults << describe(widget) + QStringLiteral(": text wider than the label");
        return;
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        if (button->text().isEmpty())
            return;
        int needed = 0;
        // Check boxes and radio buttons include their indicator in sizeHint, so that width is used
        // whole. Other buttons are estimated from their text, frame and margin.
        if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
            needed = button->sizeHint().width();
        } else {
            const int margin = widget.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &widget);
            const int frame = widget.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &widget);
            // Example: text 50 wide, frame 2, margin 6 gives 50 + 4 + 6 = 60; an icon 16 wide adds
            // 20 for 80; a push button with a menu also adds the style's menu indicator width.
            needed = textWidth(widget, button->text()) + 2 * frame + margin;
            if (!button->icon().isNull())
                needed += button->iconSize().width() + 4;
            if (auto* push = qobject_cast<const QPushButton*>(button); push && push->menu())
                needed += widget.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, &widget);
        }
        if (needed > button->width())
            faults << describe(widget) + QStringLiteral(": text needs %1 pixels").arg(needed);
        return;
    }
    if (auto* box = qobject_cast<const QGroupBox*>(&widget)) {
        if (box->title().isEmpty())
            return;
        // A fixed 8 pixels is added to the title's width; a checkable box also needs its indicator
        // width plus 4.
        int needed = textWidth(widget, box->title()) + 8;
        if (box->isCheckable())
            needed += widget.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &widget) + 4;
        if (needed > box->width())
            faults << describe(widget) + QStringLiteral(": title needs %1 pixels").arg(needed);
        return;
    }
    if (auto* tabs = qobject_cast<const QTabBar*>(&widget)) {
        // A tab may lose some of its padding past the bar's end, not its text.
        const int padding = widget.style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, &widget) / 2;
        for (int i = 0; i < tabs->count(); ++i) {
            const QRect tab = tabs->tabRect(i);
            // shown is the part of tab i inside the bar, its rect clipped to 0..width-1. Example:
            // a tab spanning 300..399 on a bar 350 wide shows 349 - 300 + 1 = 50 pixels, and its
            // text plus half the style's tab space must fit in them.
            const int shown = std::min(tab.right(), tabs->width() - 1) - std::max(tab.left(), 0) + 1;
            if (textWidth(widget, tabs->tabText(i)) + padding > shown)
                faults << describe(widget) + QStringLiteral(": tab \"%1\" cut").arg(tabs->tabText(i));
        }
        return;
    }
    if (auto* header = qobject_cast<const QHeaderView*>(&widget)) {
        // Titles come from the model's headerData, so only horizontal headers that have a model
        // are measured.
        if (header->orientation() != Qt::Horizontal || !header->model())
            return;
        const int margin = widget.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &widget);
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            const QString title = header->model()->headerData(section, Qt::Horizontal).toString();
            if (title.isEmpty())
                continue;
            // Text width plus the header margin on both sides is compared with the section's
            // current size.
            const int needed = textWidth(widget, title) + 2 * margin;
            if (needed > header->sectionSize(section))
                faults << describe(widget) + QStringLiteral(": column \"%1\" cut").arg(title);
        }
    }
}

} // namespace layout_faults_detail

// Every fault of the visible widgets below top, one line each.
inline QStringList layoutFaults(const QWidget& top)
{
    using namespace layout_faults_detail;
    QStringList faults;
    std::vector<const QWidget*> shown;
    for (const QWidget* widget : top.findChildren<QWidget*>()) {
        // isVisibleTo is judged relative to top, so pages of tabs that are not current drop out;
        // separate windows and widgets placed inside a composite are skipped too.
        if (!widget->isVisibleTo(&top) || widget->isWindow() || insideComposite(*widget, top))
            continue;
        shown.push_back(widget);
        if (widget->width() <= 0 || widget->height() <= 0)
            faults << describe(*widget) + QStringLiteral(": no width or height");
        checkText(*widget, faults);
        // The header of a list is inside its scroll area, yet its columns
        // are the form's to size.
        if (auto* list = qobject_cast<const QAbstractScrollArea*>(widget))
            for (const QHeaderView* header : list->findChildren<QHeaderView*>())
                if (header->isVisibleTo(&top))
                    checkText(*header, faults);
    }
    // Overlap is tested only between widgets with the same parent, since geometry is in parent
    // coordinates; a container is therefore never compared with its own children. Each pair is
    // tested once. Widgets that merely abut, one ending at x 99 and the next starting at 100, do
    // not intersect.
    for (size_t a = 0; a < shown.size(); ++a)
        for (size_t b = a + 1; b < shown.size(); ++b) {
            if (shown[a]->parentWidget() != shown[b]->parentWidget())
                continue;
            if (shown[a]->geometry().intersects(shown[b]->geometry()))
                faults << describe(*shown[a]) + QStringLiteral(" overlaps ") + describe(*shown[b]);
        }
    return faults;
}

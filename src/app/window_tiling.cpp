/*
 * Lays the shown, unminimised sub-windows of an MDI area side by side or one above another, in
 * creation order. It gives each window an equal share of the viewport's height or width, and a
 * maximised window is restored before it is placed.
 */
#include "app/window_tiling.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <vector>

void tileInStrips(QMdiArea& area, Qt::Orientation strips)
{
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : area.subWindowList(QMdiArea::CreationOrder))
        if (window->isVisible() && !window->isMinimized())
            windows.push_back(window);
    if (windows.empty())
        return;
    const QRect whole = area.viewport()->rect();
    const bool stacked = strips == Qt::Horizontal;
    const int extent = stacked ? whole.height() : whole.width();
    const int count = static_cast<int>(windows.size());
    // Example: an extent of 100 over 3 windows gives the edges 0..33, 33..66 and 66..100.
    for (int i = 0; i < count; ++i) {
        // Integer edges, so that the strips fill the area without gaps.
        int from = extent * i / count, to = extent * (i + 1) / count;
        QMdiSubWindow* window = windows[static_cast<size_t>(i)];
        // Restored first so the window leaves its maximised state and takes the new geometry.
        if (window->isMaximized())
            window->showNormal();
        window->setGeometry(
            stacked ? QRect(0, from, whole.width(), to - from) : QRect(from, 0, to - from, whole.height()));
    }
}

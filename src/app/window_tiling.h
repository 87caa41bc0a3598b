#pragma once

#include <Qt>

class QMdiArea;

// Tiles the area's shown sound windows in strips: Qt::Horizontal lays them
// one above another, each as wide as the area; Qt::Vertical side by side,
// each as tall as it. Minimised windows stay where they are.
void tileInStrips(QMdiArea& area, Qt::Orientation strips);

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where a window whose outer size is `size` stands centred across `area`:
// the free width split evenly, and 1/`partsAbove` of the free height above it
// (2 centres it; 3 sets it a third of the way down). A window larger than the
// area keeps its top-left corner inside the area, so its caption stays reachable.
QPoint CentredIn(const QRect& area, const QSize& size, int partsAbove = 2);

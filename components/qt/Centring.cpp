/*
 * Splits the free space around a window, counting negative space as none.
 */
#include "components/qt/Centring.h"

#include <algorithm>

QPoint CentredIn(const QRect& area, const QSize& size, int partsAbove) {
    return {area.x() + std::max(0, (area.width() - size.width()) / 2),
            area.y() + std::max(0, (area.height() - size.height()) / partsAbove)};
}

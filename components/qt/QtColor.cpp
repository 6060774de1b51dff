/*
 * Converts colours between the program's TColor and Qt's QColor. A system colour is looked up in
 * the application's palette at each call, so a palette change shows at the next conversion.
 */
#include "components/qt/QtColor.h"

#include <QApplication>
#include <QPalette>

#include "components/SystemColors.h"

QColor ToQColor(TColor color) {
    if ((color & clSystemColor) == 0) {
        return QColor(RedOf(color), GreenOf(color), BlueOf(color));
    }
    const QPalette palette = QApplication::palette();
    switch (color) {
        case clWindow:
            return palette.color(QPalette::Base);
        case clWindowText:
            return palette.color(QPalette::Text);
        case clBtnFace:
            return palette.color(QPalette::Button);
        case clWindowFrame:
            return palette.color(QPalette::WindowText);
        default:
            return Qt::black;  // as the system answers for an index it does not know
    }
}

TColor FromQColor(const QColor& color) {
    // A colour picked as HSV has no direct red, green and blue until converted; alpha is dropped.
    const QColor rgb = color.toRgb();
    return PackColor(rgb.red(), rgb.green(), rgb.blue());
}

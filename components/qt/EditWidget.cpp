#include "components/qt/EditWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

EditWidget::EditWidget(QWidget* parent) : QLineEdit(parent) {}

void EditWidget::SetFlat(bool flat) {
    flat_ = flat;
    setFrame(!flat);
    // Qt keeps two pixels more beside the text than an edit control of the
    // classic look, which cuts a seven-character code in a 57-pixel field.
    const int margin = flat ? 0 : -1;
    setTextMargins(margin, 0, margin, 0);
}

void EditWidget::SetPictureColor(const QColor& colour) {
    picture_ = colour;
    setAttribute(Qt::WA_OpaquePaintEvent);  // nothing of the window shows through
    update();
}

void EditWidget::paintEvent(QPaintEvent* event) {
    if (picture_.isValid()) {
        QPainter(this).fillRect(rect(), picture_);
    }
    // A disabled, empty picture has nothing more to draw: no caret, no text.
    if (!picture_.isValid() || isEnabled() || !text().isEmpty()) {
        QLineEdit::paintEvent(event);
    }
    if (flat_) {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void EditWidget::keyReleaseEvent(QKeyEvent* event) {
    QLineEdit::keyReleaseEvent(event);
    // X11 repeats a held key as release and press pairs; only a real release counts.
    if (!event->isAutoRepeat() && onKeyRelease) {
        onKeyRelease(event);
    }
}

void EditWidget::mousePressEvent(QMouseEvent* event) {
    pressedInside_ = event->button() == Qt::LeftButton;
    QLineEdit::mousePressEvent(event);
}

void EditWidget::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    const bool click = pressedInside_ && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    pressedInside_ = false;
    if (click && onClick) {
        onClick();
    }
}

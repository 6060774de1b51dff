#pragma once

#include <QColor>
#include <QLineEdit>

#include <functional>

// The line edit behind TEdit: a flat one-pixel border when asked, key releases
// without auto-repeat, clicks, and, when it serves as a picture, a colour it
// paints itself and a description.
class EditWidget final : public QLineEdit {
    Q_OBJECT
public:
    explicit EditWidget(QWidget* parent);

    void SetFlat(bool flat);
    // Paints the whole field in `colour`, beneath whatever the line edit
    // draws (its base is then clear): the live swatch changes with every
    // move of the pointer, and a palette of its own for each change costs
    // far more than the fill.
    void SetPictureColor(const QColor& colour);

    std::function<void(QKeyEvent*)> onKeyRelease;
    std::function<void()> onClick;
    // Set when the field serves as a picture: what it shows, in words.
    std::function<QString()> describePicture;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool flat_ = false;
    QColor picture_;  // invalid: not a picture
    bool pressedInside_ = false;
};

#pragma once

#include <QLineEdit>

#include <functional>

// The line edit behind TEdit: a flat one-pixel border when asked, key releases
// without auto-repeat, clicks, and a description when it serves as a picture.
class EditWidget final : public QLineEdit {
    Q_OBJECT
public:
    explicit EditWidget(QWidget* parent);

    void SetFlat(bool flat);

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
    bool pressedInside_ = false;
};

#pragma once

#include <QLineEdit>

#include <functional>

// The line edit behind TEdit: a flat one-pixel border when asked, key releases
// without auto-repeat, and clicks.
class EditWidget final : public QLineEdit {
    Q_OBJECT
public:
    explicit EditWidget(QWidget* parent);

    void SetFlat(bool flat);

    std::function<void(QKeyEvent*)> onKeyRelease;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool flat_ = false;
    bool pressedInside_ = false;
};

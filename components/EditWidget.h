#pragma once

#include <QLineEdit>

#include <functional>

// The line edit behind TEdit: a flat one-pixel border when asked, key releases
// without auto-repeat, clicks, and a count of its paints.
class EditWidget final : public QLineEdit {
    Q_OBJECT
public:
    explicit EditWidget(QWidget* parent);

    void SetFlat(bool flat);
    int PaintCount() const { return paintCount_; }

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
    int paintCount_ = 0;
};

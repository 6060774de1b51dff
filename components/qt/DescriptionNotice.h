#pragma once

#include <QTimer>

#include <chrono>

class QWidget;

// Tells assistive technology that a widget's description changed: at once for
// each change, or, with an interval, at once for a change after a quiet
// interval and then at most once per interval, the last change always told.
// Nothing is done while no assistive technology is listening.
class DescriptionNotice final {
public:
    DescriptionNotice(QWidget* widget, std::chrono::milliseconds interval);
    DescriptionNotice(const DescriptionNotice&) = delete;
    DescriptionNotice& operator=(const DescriptionNotice&) = delete;

    void Changed();

private:
    void Send();

    QWidget* widget_;
    // Runs for an interval after each notice sent; a change meanwhile waits for it.
    QTimer quiet_;
    bool pending_ = false;
};

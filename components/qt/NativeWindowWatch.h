#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

class QWidget;

// Tells when another X client destroys a window of ours (`xdotool
// windowclose`, a session manager): Qt does not notice by itself, and the
// program would go on without its window.
class NativeWindowWatch final : public QAbstractNativeEventFilter {
public:
    NativeWindowWatch(const QWidget& window, std::function<void()> destroyed);
    ~NativeWindowWatch() override;
    NativeWindowWatch(const NativeWindowWatch&) = delete;
    NativeWindowWatch& operator=(const NativeWindowWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    const QWidget& window_;
    std::function<void()> destroyed_;
};

#pragma once

#include <exception>
#include <functional>

// Where an error that escaped an event handler is shown. The application
// installs its error box here; until a sink is installed such an error is
// dropped, as it must never travel on into Qt's event loop.
using HandlerErrorSink = std::function<void(const std::exception& error)>;
void SetHandlerErrorSink(HandlerErrorSink sink);

// Shows an error that escaped an event handler through the installed sink.
void ShowHandlerException(const std::exception& error);

// Every event handler runs through here: an error it raises is shown and the
// program goes on, and no exception ever travels through Qt's event loop.
template <typename Handler>
void Dispatch(Handler&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& error) {
        ShowHandlerException(error);
    }
}

// Raises an event: a bound handler runs through Dispatch with these arguments
// (the sender first); an unbound event does nothing.
template <typename Event, typename... Args>
void FireEvent(const Event& event, Args&&... args) noexcept {
    if (event) {
        Dispatch([&] { event(args...); });
    }
}

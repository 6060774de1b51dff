#include "components/Dispatch.h"

#include <utility>

namespace {
// Built on first use, so that the application object may install its sink
// while the program's globals are still being constructed.
HandlerErrorSink& Sink() {
    static HandlerErrorSink sink;
    return sink;
}
}  // namespace

void SetHandlerErrorSink(HandlerErrorSink sink) {
    Sink() = std::move(sink);
}

void ShowHandlerException(const std::exception& error) {
    try {
        if (Sink()) {
            Sink()(error);
        }
    } catch (...) {
        // Showing the box failed too (out of memory); there is nothing left to show it with.
    }
}

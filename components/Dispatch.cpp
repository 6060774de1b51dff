#include "components/Dispatch.h"

#include "components/TApplication.h"

void ShowHandlerException(const std::exception& error) {
    try {
        Application->ShowException(error);
    } catch (...) {
        // Showing the box failed too (out of memory); there is nothing left to show it with.
    }
}

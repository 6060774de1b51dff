/*
 * Answers screen reads in the style of the Win32 calls by passing them to one replaceable backend,
 * the unreadable one until another is set. GetPixel needs a handle from GetDC, which stays open
 * until ReleaseDC. The backend and handles are shared without a lock, so calls belong on one
 * thread.
 */
#include "screen/Screen.h"

#include <algorithm>
#include <utility>
#include <vector>

struct ScreenDC {
    bool inUse = false;
};

namespace {

struct ScreenState {
    std::unique_ptr<ScreenBackend> backend = std::make_unique<UnreadableScreen>();
    // Handles are reused, so a pass that takes and releases one allocates nothing.
    std::vector<std::unique_ptr<ScreenDC>> handles;
};

ScreenState& State() {
    static ScreenState state;
    return state;
}

bool IsOpenHandle(HDC dc) {
    const auto& handles = State().handles;
    return dc != nullptr && dc->inUse &&
           std::any_of(handles.begin(), handles.end(),
                       [dc](const auto& h) { return h.get() == dc; });
}

}  // namespace

bool GetCursorPos(TPoint* point) {
    return point != nullptr && State().backend->ReadCursorPos(*point);
}

bool TakeScreenChange() {
    return State().backend->TakeChange();
}

HDC GetDC(HWND window) {
    if (window != nullptr) {
        return nullptr;  // only the whole screen is readable
    }
    auto& handles = State().handles;
    auto free =
        std::find_if(handles.begin(), handles.end(), [](const auto& h) { return !h->inUse; });
    // Each handle is allocated on its own, so growing the vector leaves the pointers already given
    // out valid.
    if (free == handles.end()) {
        handles.push_back(std::make_unique<ScreenDC>());
        free = std::prev(handles.end());
    }
    (*free)->inUse = true;
    return free->get();
}

TColor GetPixel(HDC dc, int x, int y) {
    return IsOpenHandle(dc) ? State().backend->ReadPixel(x, y) : CLR_INVALID;
}

int ReleaseDC(HWND, HDC dc) {
    if (!IsOpenHandle(dc)) {
        return 0;
    }
    // The object stays in the list for the next GetDC; releasing it twice in a row returns 0 the
    // second time.
    dc->inUse = false;
    return 1;
}

// Hands the previous backend to the caller, who can put it back later. Null selects the unreadable
// screen, so the backend pointer is never null for the reads.
std::unique_ptr<ScreenBackend> SetScreenBackend(std::unique_ptr<ScreenBackend> backend) {
    if (!backend) {
        backend = std::make_unique<UnreadableScreen>();
    }
    return std::exchange(State().backend, std::move(backend));
}

int OpenScreenDCCount() {
    const auto& handles = State().handles;
    return static_cast<int>(
        std::count_if(handles.begin(), handles.end(), [](const auto& h) { return h->inUse; }));
}

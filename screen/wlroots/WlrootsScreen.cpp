/*
 * Keeps the latest pointer position and its colour in memory, fed by a Wayland connection that
 * wakes the Qt event loop. Connect opens a Connection, whose callbacks gather the globals, build a
 * WlrootsOutput for each output and call Look when something may have changed. Look picks the
 * output that has the pointer and stores the reading that ReadCursorPos and ReadPixel hand out.
 * Two single-shot timers cover absence: the grace before a vanished pointer is reported, and the
 * retry after a lost connection. Nothing here locks, so calls belong on the event loop's thread.
 */
#include "screen/wlroots/WlrootsScreen.h"

#include <QSocketNotifier>
#include <QTimer>

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "ext-image-capture-source-v1-client-protocol.h"
#include "ext-image-copy-capture-v1-client-protocol.h"
#include "screen/wlroots/WlrootsOutput.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace {

using namespace std::chrono_literals;

// After a lost connection the first attempt comes soon, later ones once a
// second, as the X11 reader does.
constexpr auto kFirstRetry = 100ms;
constexpr auto kLaterRetries = 1000ms;
// Moving from one output to another, one session may leave before the other
// enters: only a pointer gone from every output for this long is said.
constexpr auto kGrace = 150ms;

const char* const kNoPosition =
    "the live colour is unavailable: the compositor reports no pointer position (a software "
    "cursor, a hidden pointer, or a screen capture that painted the cursor; it comes back once "
    "the pointer does)";

}  // namespace

// One Wayland connection with the objects made on it. Connect makes a new one for each attempt; a
// broken one is thrown away, not repaired. The raw pointers stay null until Open and the callbacks
// fill them, and the destructor tests each, so a half-opened connection can be dropped too.
struct WlrootsScreen::Connection {
    explicit Connection(WlrootsScreen& owner) : owner(owner) {}
    ~Connection();

    WlrootsScreen& owner;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    WlrootsGlobals globals;
    wl_seat* seat = nullptr;
    // The seat's registry name, kept because a removal gives only that number.
    std::uint32_t seatName = 0;
    bool seatHasPointer = false;
    wl_pointer* pointer = nullptr;
    // Keyed by registry name, the number by which the compositor later withdraws an output.
    std::map<std::uint32_t, std::unique_ptr<WlrootsOutput>> outputs;
    // Outputs announced before the managers that their objects are made from.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pendingOutputs;
    // Each output holds this counter by reference, which makes serials from different outputs
    // comparable; it has to outlive them.
    std::uint64_t positions = 0;
    std::unique_ptr<QSocketNotifier> notifier;
    // Once set, Dispatch and Look do nothing more with this connection, which Lose destroys a turn
    // later.
    bool broken = false;

    bool Open();
    void AddOutput(std::uint32_t name, std::uint32_t version);
    void SetPointer(bool present);
    // Reads and runs what the compositor sent; false once the connection is gone.
    bool Dispatch();

    static void OnGlobal(void*, wl_registry*, std::uint32_t, const char*, std::uint32_t);
    static void OnGlobalRemove(void*, wl_registry*, std::uint32_t);
    static void OnCapabilities(void*, wl_seat*, std::uint32_t);
    static void OnSeatName(void*, wl_seat*, const char*) {}
};

// The order matters: the notifier goes before its descriptor is closed, the outputs before the
// pointer and managers they use, and the display, which carries them all, last.
WlrootsScreen::Connection::~Connection() {
    notifier.reset();
    // Sessions and frames first, then what they were made from.
    outputs.clear();
    if (pointer != nullptr) {
        // Release also tells the compositor, but older versions of the interface lack that
        // request; there the object is dropped on this side only.
        if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) {
            wl_pointer_release(pointer);
        } else {
            wl_pointer_destroy(pointer);
        }
    }
    if (seat != nullptr) {
        wl_seat_destroy(seat);
    }
    if (globals.screencopy != nullptr) {
        zwlr_screencopy_manager_v1_destroy(globals.screencopy);
    }
    if (globals.copyCapture != nullptr) {
        ext_image_copy_capture_manager_v1_destroy(globals.copyCapture);
    }
    if (globals.outputSources != nullptr) {
        ext_output_image_capture_source_manager_v1_destroy(globals.outputSources);
    }
    if (globals.xdgOutputs != nullptr) {
        zxdg_output_manager_v1_destroy(globals.xdgOutputs);
    }
    if (globals.shm != nullptr) {
        wl_shm_destroy(globals.shm);
    }
    if (registry != nullptr) {
        wl_registry_destroy(registry);
    }
    if (display != nullptr) {
        wl_display_disconnect(display);
    }
}

// Runs for what exists at the first roundtrip, and again for globals that appear later, such as an
// output plugged in.
void WlrootsScreen::Connection::OnGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                         const char* interface, std::uint32_t version) {
    auto* self = static_cast<Connection*>(data);
    // Binding above the offered version is a protocol error, so the lower of the two is taken: a
    // seat offered at 9 is bound at 5, one offered at 3 stays at 3.
    const auto bind = [&](const wl_interface* kind, std::uint32_t newest) {
        return wl_registry_bind(registry, name, kind, std::min(version, newest));
    };
    const std::string which = interface;
    if (which == wl_shm_interface.name) {
        self->globals.shm = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (which == zwlr_screencopy_manager_v1_interface.name) {
        self->globals.screencopy = static_cast<zwlr_screencopy_manager_v1*>(
            bind(&zwlr_screencopy_manager_v1_interface, 3));
    } else if (which == ext_image_copy_capture_manager_v1_interface.name) {
        self->globals.copyCapture = static_cast<ext_image_copy_capture_manager_v1*>(
            bind(&ext_image_copy_capture_manager_v1_interface, 1));
    } else if (which == ext_output_image_capture_source_manager_v1_interface.name) {
        self->globals.outputSources = static_cast<ext_output_image_capture_source_manager_v1*>(
            bind(&ext_output_image_capture_source_manager_v1_interface, 1));
    } else if (which == zxdg_output_manager_v1_interface.name) {
        self->globals.xdgOutputs =
            static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
    } else if (which == wl_seat_interface.name && self->seat == nullptr) {
        // The first seat: the one a desktop with one user has.
        static const wl_seat_listener seatListener = {&Connection::OnCapabilities,
                                                      &Connection::OnSeatName};
        self->seat = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        self->seatName = name;
        // libwayland keeps the listener's address and not a copy, which is why the listener is
        // static.
        wl_seat_add_listener(self->seat, &seatListener, self);
    } else if (which == wl_output_interface.name) {
        self->AddOutput(name, version);
    } else if (which.rfind("hyprland_", 0) == 0) {
        self->globals.logicalCursorPositions = true;  // its own protocols name it
    }
}

void WlrootsScreen::Connection::AddOutput(std::uint32_t name, std::uint32_t version) {
    // The outputs wait until the managers are known (the first roundtrip).
    if (globals.copyCapture == nullptr || globals.outputSources == nullptr ||
        globals.screencopy == nullptr || globals.shm == nullptr) {
        // Open hands these back once the first roundtrip has shown that all four are there.
        pendingOutputs.emplace_back(name, version);
        return;
    }
    auto* output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u)));
    auto made = std::make_unique<WlrootsOutput>(output, globals, positions, owner.pace_,
                                                [this] { owner.Look(); });
    // SetPointer reaches only the outputs that exist when it runs; one added afterwards gets the
    // pointer here.
    if (pointer != nullptr) {
        made->FollowPointer(pointer);
    }
    outputs[name] = std::move(made);
}

// The name is the number OnGlobal was given: it finds an output in the map, or else the seat,
// whose removal counts as losing the pointer.
void WlrootsScreen::Connection::OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<Connection*>(data);
    if (self->outputs.erase(name) > 0) {
        self->owner.Look();
    } else if (name == self->seatName && self->seat != nullptr) {
        self->SetPointer(false);
    }
}

void WlrootsScreen::Connection::OnCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    static_cast<Connection*>(data)->SetPointer((capabilities & WL_SEAT_CAPABILITY_POINTER) != 0);
}

// wl_seat.get_pointer without the capability is a protocol error that ends
// the connection: the pointer is asked for only while the seat has one.
void WlrootsScreen::Connection::SetPointer(bool present) {
    seatHasPointer = present;
    // Capabilities are sent again when a keyboard or touch device comes or goes; the pointer
    // object is then left as it is.
    if (present == (pointer != nullptr)) {
        return;
    }
    if (present) {
        pointer = wl_seat_get_pointer(seat);
    }
    // A new pointer is made before this loop and an old one destroyed after it, so the outputs'
    // cursor sessions do not outlast the pointer they follow.
    for (auto& [name, output] : outputs) {
        output->FollowPointer(present ? pointer : nullptr);
    }
    if (!present) {
        if (wl_pointer_get_version(pointer) >= WL_POINTER_RELEASE_SINCE_VERSION) {
            wl_pointer_release(pointer);
        } else {
            wl_pointer_destroy(pointer);
        }
        pointer = nullptr;
    }
    owner.Look();
}

// Blocks in roundtrips until the first state has had time to arrive. On false the object may be
// partly filled, and the caller destroys it.
bool WlrootsScreen::Connection::Open() {
    display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return false;
    }
    static const wl_registry_listener registryListener = {&Connection::OnGlobal,
                                                          &Connection::OnGlobalRemove};
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, this);
    if (wl_display_roundtrip(display) < 0) {
        return false;
    }
    if (globals.copyCapture == nullptr || globals.outputSources == nullptr ||
        globals.screencopy == nullptr || globals.shm == nullptr || seat == nullptr) {
        return false;
    }
    // The list is moved out first, as AddOutput may append to pendingOutputs while this loop runs.
    for (const auto& [name, version] : std::exchange(pendingOutputs, {})) {
        AddOutput(name, version);
    }
    // The seat's capabilities, the outputs' shapes, then the sessions' first state.
    for (int i = 0; i < 3; ++i) {
        if (wl_display_roundtrip(display) < 0) {
            return false;
        }
    }
    // Made after the roundtrips, which read the descriptor themselves; from here on the event loop
    // does so through Dispatch.
    notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(display), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
        if (!Dispatch()) {
            owner.Lose("the connection to the compositor was lost");
        }
    });
    return true;
}

bool WlrootsScreen::Connection::Dispatch() {
    if (broken) {
        return false;
    }
    // Nothing else reads this connection, so after the read every event is
    // dispatched here and none waits in the queue unseen.
    if (wl_display_prepare_read(display) == 0) {
        // Preparing fails when events are already queued. The read is then skipped and the queue
        // run below; a socket still readable wakes the notifier again.
        if (wl_display_read_events(display) < 0) {
            broken = true;
            return false;
        }
    }
    // The callbacks run in this call, and the requests they made are sent by the flush. EAGAIN
    // only means that the socket is full: the rest stays buffered for a later flush.
    if (wl_display_dispatch_pending(display) < 0 ||
        (wl_display_flush(display) < 0 && errno != EAGAIN)) {
        broken = true;
        return false;
    }
    return true;
}

WlrootsScreen::WlrootsScreen(Note note) : note_(std::move(note)) {
    if (!note_) {
        note_ = [](const std::string& line) { std::fprintf(stderr, "kulvet: %s\n", line.c_str()); };
    }
    reconnect_ = std::make_unique<QTimer>();
    reconnect_->setSingleShot(true);
    QObject::connect(reconnect_.get(), &QTimer::timeout, [this] { Connect(); });
    grace_ = std::make_unique<QTimer>();
    grace_->setSingleShot(true);
    grace_->setInterval(kGrace);
    QObject::connect(grace_.get(), &QTimer::timeout, [this] { Unreadable(); });
    // Last, because a failed first attempt already starts the retry timer, and Look may start the
    // grace.
    Connect();
}

// Members are destroyed in reverse order of declaration, which would take the timers and the
// reading before the connection whose callbacks use them; so the connection goes first here.
WlrootsScreen::~WlrootsScreen() {
    grace_->stop();
    connection_.reset();
}

void WlrootsScreen::Connect() {
    auto connection = std::make_unique<Connection>(*this);
    // Stored before Open, whose roundtrips already run callbacks that reach Look, and Look goes
    // through connection_.
    connection_ = std::move(connection);
    if (!connection_->Open()) {
        // Gone before Lose, which then has no connection left to dismantle and only reports and
        // sets the retry.
        connection_.reset();
        Lose("the compositor cannot be reached, or offers no screen capture");
        return;
    }
    failedAttempts_ = 0;
    unreadable_ = false;
    Look();
}

void WlrootsScreen::Lose(const std::string& why) {
    // Out of the notifier's own signal: the connection is gone on the next turn.
    if (connection_) {
        connection_->broken = true;
        if (connection_->notifier) {
            connection_->notifier->setEnabled(false);
        }
        // Tied to reconnect_, the call is dropped if the screen is destroyed first; the test for
        // broken spares a newer connection.
        QTimer::singleShot(0, reconnect_.get(), [this] {
            if (connection_ && connection_->broken) {
                connection_.reset();
            }
        });
    }
    grace_->stop();
    if (reading_) {
        reading_.reset();
        changed_ = true;
    }
    Say("the live colour is unavailable: " + why + " (trying again)");
    // After a working connection is lost the count is 0, so the first retry comes after 100 ms; if
    // that fails the count is 1 and the next comes after 1000 ms.
    reconnect_->start(failedAttempts_ == 0 ? kFirstRetry : kLaterRetries);
    ++failedAttempts_;
}

void WlrootsScreen::Look() {
    if (!connection_ || connection_->broken) {
        return;
    }
    // The newest report inside an output; else one just past an output's far
    // edge, which is on its last column or row.
    const WlrootsOutput* newest = nullptr;
    // Inside beats newer: with serial 9 just past the edge of one output and serial 7 inside
    // another, the first round already settles on 7. The second round runs only when no output
    // holds the pointer inside.
    for (const bool inside : {true, false}) {
        for (const auto& [name, output] : connection_->outputs) {
            if ((inside ? output->HasPointerInside() : output->HasPointer()) &&
                (newest == nullptr || output->PositionSerial() > newest->PositionSerial())) {
                newest = output.get();
            }
        }
        if (newest != nullptr) {
            break;
        }
    }
    if (newest == nullptr) {
        // Gone from every output (or not yet on one): said once the grace is
        // over, unless it comes back.
        if (!unreadable_ && !grace_->isActive()) {
            grace_->start();
        }
        return;
    }
    grace_->stop();
    unreadable_ = false;
    const std::optional<WlrootsOutput::Reading> read = newest->Read();
    if (!read) {
        return;  // the copy under the new position is on its way: the old reading stands
    }
    const Point origin = newest->Origin();
    // Output pixels become layout pixels: with the origin at 1920, 0 and the pointer at 10, 20 the
    // point is 1930, 20.
    const Reading next{{origin.x + read->pointer.x, origin.y + read->pointer.y}, read->colour};
    // Only a different point or colour counts as a change, so a copy that brought the same pixel
    // causes no new pass.
    if (!reading_ || reading_->point.x != next.point.x || reading_->point.y != next.point.y ||
        reading_->colour != next.colour) {
        reading_ = next;
        changed_ = true;
    }
    // The colour can be read again, so the next failure gets its own line.
    said_ = false;
}

void WlrootsScreen::Unreadable() {
    // Set even when there was no reading to drop, as it is what stops Look from starting another
    // grace.
    unreadable_ = true;
    if (reading_) {
        reading_.reset();
        changed_ = true;
    }
    if (!connection_) {
        return;
    }
    if (!connection_->seatHasPointer) {
        Say("the live colour is unavailable: the seat has no pointer");
    } else {
        Say(kNoPosition);
    }
}

// One line per spell of failure: retries that keep failing each second stay silent until Look has
// stored a reading or found one unchanged.
void WlrootsScreen::Say(const std::string& line) {
    if (!said_) {
        said_ = true;
        note_(line);
    }
}

bool WlrootsScreen::ReadCursorPos(TPoint& point) {
    if (!reading_) {
        return false;
    }
    point = reading_->point;
    return true;
}

// Only the pixel under the pointer is known. A point other than the stored one, including one from
// before the pointer moved, gives CLR_INVALID.
TColor WlrootsScreen::ReadPixel(int x, int y) {
    if (!reading_ || reading_->point.x != x || reading_->point.y != y) {
        return CLR_INVALID;
    }
    return reading_->colour;
}

// Answers and clears in one step, so a change is told once. The flag starts out true, which makes
// the first call report one.
bool WlrootsScreen::TakeChange() {
    return std::exchange(changed_, false);
}

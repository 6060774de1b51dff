#include "screen/x11/XcbScreen.h"

#include <fcntl.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "screen/x11/XcbChangeWatch.h"

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

struct DisconnectDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

bool FitsInt16(int v) {
    return v >= std::numeric_limits<std::int16_t>::min() &&
           v <= std::numeric_limits<std::int16_t>::max();
}

// The 8-bit value of the channel that `mask` selects in `pixel`. A wider
// channel keeps its top 8 bits, which is exact whether 8-bit colours were
// widened by shifting or by repeating their bits (scaling reads 10-bit 1020,
// white shifted, as 254); narrower channels are scaled so that their full
// value reads 255.
unsigned ChannelValue(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    const std::uint32_t max = mask >> shift;
    const std::uint32_t value = (pixel & mask) >> shift;
    if (max > 0xFF) {
        int width = 0;
        while ((max >> width) != 0) {
            ++width;
        }
        return value >> (width - 8);
    }
    return static_cast<unsigned>((std::uint64_t{value} * 255 + max / 2) / max);
}

// libxcb writes a server's refusal ("Maximum number of clients reached")
// straight to standard error on every refused attempt. While the server goes
// on refusing, the repeats of a reconnection go nowhere.
class StandardErrorSilenced final {
public:
    StandardErrorSilenced() {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0) {
            return;
        }
        saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
        if (saved_ >= 0) {
            dup2(null, STDERR_FILENO);
        }
        close(null);
    }
    ~StandardErrorSilenced() {
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    StandardErrorSilenced(const StandardErrorSilenced&) = delete;
    StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

private:
    int saved_ = -1;
};

// After a failed connection the next attempt comes soon, later ones about once
// a second: a server that keeps refusing (all its client slots taken) is not
// asked on every pass.
constexpr std::chrono::milliseconds kFirstRetry{100};
constexpr std::chrono::milliseconds kLaterRetries{1000};

}  // namespace

struct XcbScreen::Connection {
    std::unique_ptr<xcb_connection_t, DisconnectDeleter> xcb;
    xcb_window_t root = 0;
    std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;
    std::uint8_t depth = 0;
    std::uint8_t bitsPerPixel = 0;
    bool lsbFirst = true;
    // Only a true-colour root says its colours in the pixel; a DirectColor or
    // palette root would need a colormap look-up for every read.
    bool pixelsReadable = false;
    // Declared after the connection it watches, so it goes first.
    std::unique_ptr<XcbChangeWatch> watch;
    bool watchTried = false;
    // Reads of a pixel sent ahead within a pass, oldest first: the second
    // read with the first, or both with the pointer's where the watch says
    // where the pointer is likely to be.
    struct Sent {
        xcb_get_image_cookie_t cookie;
        int x, y;
    };
    std::vector<Sent> nextReads;

    xcb_get_image_cookie_t GetImage(int x, int y) const {
        return xcb_get_image(xcb.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                             static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 1, 1,
                             std::numeric_limits<std::uint32_t>::max());
    }
    // Reads sent that the pass did not use: their replies are dropped unread.
    void DropNextRead() {
        for (const Sent& sent : nextReads) {
            xcb_discard_reply(xcb.get(), sent.cookie.sequence);
        }
        nextReads.clear();
    }
};

XcbScreen::XcbScreen(std::string display, XcbWatchTiming timing)
    : display_(std::move(display)), timing_(timing) {}
XcbScreen::~XcbScreen() = default;

XcbScreen::Connection* XcbScreen::Live() {
    if (connection_ && !xcb_connection_has_error(connection_->xcb.get())) {
        return connection_.get();
    }
    connection_.reset();
    const auto now = std::chrono::steady_clock::now();
    if (failedAttempts_ > 0 && now < nextAttempt_) {
        return nullptr;
    }
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, DisconnectDeleter> xcb;
    {
        std::optional<StandardErrorSilenced> silenced;
        if (failedAttempts_ > 0) {
            silenced.emplace();  // the first refusal has been said
        }
        xcb.reset(xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screenNumber));
    }
    const auto failed = [&] {
        nextAttempt_ = now + (failedAttempts_ == 0 ? kFirstRetry : kLaterRetries);
        ++failedAttempts_;
        return nullptr;
    };
    if (xcb_connection_has_error(xcb.get())) {
        return failed();
    }
    const xcb_setup_t* setup = xcb_get_setup(xcb.get());
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i) {
        xcb_screen_next(&screens);
    }
    if (!screens.rem) {
        return failed();  // a display without that screen
    }
    failedAttempts_ = 0;
    const xcb_screen_t* screen = screens.data;

    auto c = std::make_unique<Connection>();
    c->root = screen->root;
    c->depth = screen->root_depth;
    c->lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats)) {
        if (formats.data->depth == c->depth) {
            c->bitsPerPixel = formats.data->bits_per_pixel;
        }
    }
    bool trueColour = false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual) {
                trueColour = visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR;
                c->redMask = visuals.data->red_mask;
                c->greenMask = visuals.data->green_mask;
                c->blueMask = visuals.data->blue_mask;
            }
        }
    }
    // Other roots keep the connection for the pointer; their pixels read the failure value.
    c->pixelsReadable = trueColour && c->redMask != 0 && c->bitsPerPixel >= 8 &&
                        c->bitsPerPixel <= 32 && c->bitsPerPixel % 8 == 0;
    c->xcb = std::move(xcb);
    connection_ = std::move(c);
    return connection_.get();
}

bool XcbScreen::ReadCursorPos(TPoint& point) {
    Connection* c = Live();
    if (c == nullptr) {
        return false;
    }
    c->DropNextRead();  // a read of the pixel comes after the pointer's
    const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(c->xcb.get(), c->root);
    // Where the pointer is likely to be (the last motion RECORD reported, or
    // the last pass's position), the pass's two reads of the pixel go with
    // the pointer's: one round trip for the pass. Elsewhere they are dropped.
    std::int32_t likelyX = 0, likelyY = 0;
    if (passOpen_ && c->pixelsReadable && c->watch && c->watch->LikelyPointer(likelyX, likelyY) &&
        FitsInt16(likelyX) && FitsInt16(likelyY)) {
        for (int i = 0; i < 2; ++i) {
            c->nextReads.push_back({c->GetImage(likelyX, likelyY), likelyX, likelyY});
        }
    }
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(c->xcb.get(), cookie, &error));
    std::free(error);
    const bool known = reply && reply->same_screen;
    if (!known || reply->root_x != likelyX || reply->root_y != likelyY) {
        c->DropNextRead();
    }
    if (c->watch) {
        c->watch->NotePointer(known, known ? reply->root_x : 0, known ? reply->root_y : 0);
    }
    if (!known) {
        return false;
    }
    point = {reply->root_x, reply->root_y};
    return true;
}

TColor XcbScreen::ReadPixel(int x, int y) {
    Connection* c = Live();
    if (c == nullptr || !c->pixelsReadable || !FitsInt16(x) || !FitsInt16(y)) {
        return CLR_INVALID;
    }
    xcb_get_image_cookie_t cookie;
    if (!c->nextReads.empty() && c->nextReads.front().x == x && c->nextReads.front().y == y) {
        cookie = c->nextReads.front().cookie;
        c->nextReads.erase(c->nextReads.begin());
    } else {
        c->DropNextRead();
        cookie = c->GetImage(x, y);
        // The pass reads this pixel once more: both requests go together.
        if (passOpen_) {
            c->nextReads.push_back({c->GetImage(x, y), x, y});
        }
    }
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c->xcb.get(), cookie, &error));
    std::free(error);  // a point off the screen answers BadMatch
    const int bytes = c->bitsPerPixel / 8;
    if (!reply || xcb_get_image_data_length(reply.get()) < bytes) {
        return CLR_INVALID;
    }
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    std::uint32_t pixel = 0;
    for (int i = 0; i < bytes; ++i) {
        const int shift = c->lsbFirst ? 8 * i : 8 * (bytes - 1 - i);
        pixel |= std::uint32_t{data[i]} << shift;
    }
    return PackColor(ChannelValue(pixel, c->redMask), ChannelValue(pixel, c->greenMask),
                     ChannelValue(pixel, c->blueMask));
}

bool XcbScreen::AttemptDue() {
    const auto now = std::chrono::steady_clock::now();
    if (failedAttempts_ == 0 || now >= nextAttempt_ || QCoreApplication::instance() == nullptr) {
        return true;
    }
    // A pass now would read nothing: the loop rests until the attempt.
    if (!nextAttemptTimer_) {
        nextAttemptTimer_ = std::make_unique<QTimer>();
        nextAttemptTimer_->setSingleShot(true);
        nextAttemptTimer_->setTimerType(Qt::PreciseTimer);
    }
    if (!nextAttemptTimer_->isActive()) {
        nextAttemptTimer_->start(
            std::max(std::chrono::ceil<std::chrono::milliseconds>(nextAttempt_ - now),
                     std::chrono::milliseconds{1}));
    }
    return false;
}

bool XcbScreen::TakeChange() {
    passOpen_ = TakeChangeOnConnection();
    return passOpen_;
}

bool XcbScreen::TakeChangeOnConnection() {
    Connection* c = connection_.get();
    if (c == nullptr || xcb_connection_has_error(c->xcb.get())) {
        return AttemptDue();  // the pass opens the connection again
    }
    // The last pass is over: a read it sent and did not use is of no use now.
    c->DropNextRead();
    if (!c->watchTried) {
        c->watchTried = true;
        c->watch = XcbChangeWatch::Start(c->xcb.get(), c->root, display_, timing_);
    }
    if (!c->watch) {
        return true;  // a server without DAMAGE or XInput 2.2: read on every pass
    }
    if (c->watch->Broken()) {
        connection_.reset();  // opened again, watch and all, by the pass
        return true;
    }
    return c->watch->TakeChange();
}

#pragma once

#include <memory>
#include <string>

#include "screen/ScreenBackend.h"

struct xcb_connection_t;

// Reads the pointer and the pixels of the X server's first screen through its
// own XCB connection: one round trip per read, errors answered as values.
// A lost connection is opened again on the next read.
class XcbScreen final : public ScreenBackend {
public:
    // `display` as for xcb_connect; empty means $DISPLAY.
    explicit XcbScreen(std::string display = {});
    ~XcbScreen() override;

    bool ReadCursorPos(TPoint& point) override;
    TColor ReadPixel(int x, int y) override;

    // True once a connection is up (it is opened on the first read).
    bool Connected();

private:
    struct Connection;
    std::string display_;
    std::unique_ptr<Connection> connection_;

    Connection* Live();
};

// The 8-bit value of the channel that `mask` selects in `pixel`; narrower
// channels are scaled so that their full value reads 255.
unsigned ChannelValue(std::uint32_t pixel, std::uint32_t mask);

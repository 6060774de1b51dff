#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

// A full-screen Wayland client (xdg-shell, shared-memory buffers) that
// commits its whole surface again at every frame callback, as a video or a
// game does: every frame of the compositor is a new picture. Its own thread
// and connection (WAYLAND_DISPLAY); the picture is one colour throughout, so
// the pixel under the pointer never changes. Frames() counts the frame
// callbacks it got: the frames the compositor gave it.
class FrameClient final {
public:
    explicit FrameClient(std::uint32_t xrgb);
    ~FrameClient();
    FrameClient(const FrameClient&) = delete;
    FrameClient& operator=(const FrameClient&) = delete;

    // Whether its first picture was shown (a first frame callback) within `timeout`.
    bool WaitShown(std::chrono::milliseconds timeout) const;
    long Frames() const { return frames_; }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    void Run();

    std::uint32_t xrgb_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<long> frames_{0};
    std::atomic<int> width_{0}, height_{0};
    std::thread thread_;
};

#pragma once

#include <cstdint>

struct wl_buffer;
struct wl_shm;

// A wl_shm buffer of one format and size in memory of its own (a memfd,
// mapped here), for the compositor to copy a frame into.
class ShmBuffer {
public:
    // Check Valid(): allocation can fail.
    ShmBuffer(wl_shm* shm, std::uint32_t format, int width, int height, int stride);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    bool Valid() const { return buffer_ != nullptr; }
    bool Fits(std::uint32_t format, int width, int height, int stride) const {
        return format == format_ && width == width_ && height == height_ && stride == stride_;
    }
    wl_buffer* Buffer() const { return buffer_; }
    const std::uint8_t* Pixels() const { return static_cast<const std::uint8_t*>(memory_); }

private:
    std::uint32_t format_;
    int width_, height_, stride_;
    int fd_ = -1;
    void* memory_ = nullptr;
    std::size_t length_ = 0;
    wl_buffer* buffer_ = nullptr;
};

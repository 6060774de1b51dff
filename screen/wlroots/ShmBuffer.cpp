/*
 * Builds the buffer in steps; a step that fails returns early and leaves buffer_ null, so Valid()
 * is false, and the destructor releases only what was obtained.
 */
#include "screen/wlroots/ShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

ShmBuffer::ShmBuffer(wl_shm* shm, std::uint32_t format, int width, int height, int stride)
    : format_(format), width_(width), height_(height), stride_(stride) {
    if (width <= 0 || height <= 0 || stride < width) {
        return;  // wl_shm refuses an empty buffer with a fatal error
    }
    // In bytes: 2 rows with a stride of 8 take 16.
    length_ = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    fd_ = memfd_create("kulvet-screencopy", MFD_CLOEXEC);
    // A new memfd is empty; without a size, touching the mapping would raise SIGBUS.
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(length_)) != 0) {
        return;
    }
    memory_ = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (memory_ == MAP_FAILED) {
        // MAP_FAILED is not null, so the destructor would try to unmap it.
        memory_ = nullptr;
        return;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd_, static_cast<std::int32_t>(length_));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    wl_shm_pool_destroy(pool);  // the buffer keeps the memory
}

ShmBuffer::~ShmBuffer() {
    if (buffer_ != nullptr) {
        wl_buffer_destroy(buffer_);
    }
    if (memory_ != nullptr) {
        munmap(memory_, length_);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

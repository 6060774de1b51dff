// The picture and pointer of one monitor's stream, driven by buffers built by
// hand as PipeWire would hand them over.

#include "screen/wayland/MonitorPicture.h"

#include <gtest/gtest.h>
#include <pipewire/stream.h>
#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// BGRx: the pixel at (x, y) of every test picture is this colour.
TColor Painted(int x, int y) {
    return PackColor(static_cast<unsigned>(x * 7 + 1), static_cast<unsigned>(y * 5 + 2), 0x40);
}
constexpr TColor kPadding = 0x00CCBBAA;

// One buffer with its memory and metadata, as a stream's pool holds it.
struct Buffer {
    std::vector<std::uint8_t> memory;
    spa_chunk chunk{};
    spa_data data{};
    spa_meta_header header{};
    spa_meta_region crop{};
    std::vector<std::uint8_t> cursor;  // spa_meta_cursor, then a bitmap when one is sent
    spa_meta metas[3]{};
    spa_buffer spa{};
    pw_buffer pw{};

    // A frame of `width` × `height`, `stride` bytes a row (padding painted
    // kPadding), in memory of `maxsize` bytes (0: just enough).
    static std::unique_ptr<Buffer> Frame(int width, int height, int stride, int maxsize = 0) {
        auto b = std::make_unique<Buffer>();
        const int size = stride * height;
        b->memory.assign(static_cast<std::size_t>(maxsize ? maxsize : size), 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < stride / 4; ++x) {
                const TColor c = x < width ? Painted(x, y) : kPadding;
                std::uint8_t* p = &b->memory[static_cast<std::size_t>(y * stride + x * 4)];
                p[0] = static_cast<std::uint8_t>(BlueOf(c));
                p[1] = static_cast<std::uint8_t>(GreenOf(c));
                p[2] = static_cast<std::uint8_t>(RedOf(c));
            }
        }
        b->chunk.size = static_cast<std::uint32_t>(size);
        b->chunk.stride = stride;
        b->data.data = b->memory.data();
        b->Link();
        return b;
    }
    // A buffer that carries only the pointer, in one of the ways compositors send them.
    enum class PointerOnly { EmptyChunk, CorruptedChunk, CorruptedHeader, NoData };
    static std::unique_ptr<Buffer> Pointer(PointerOnly kind, int width, int height) {
        auto b = Frame(width, height, width * 4);
        switch (kind) {
            case PointerOnly::EmptyChunk:
                b->chunk.size = 0;
                break;
            case PointerOnly::CorruptedChunk:
                b->chunk.flags = SPA_CHUNK_FLAG_CORRUPTED;
                break;
            case PointerOnly::CorruptedHeader:
                b->header.flags = SPA_META_HEADER_FLAG_CORRUPTED;
                break;
            case PointerOnly::NoData:
                b->data.data = nullptr;
                break;
        }
        return b;
    }

    Buffer* WithCrop(int x, int y, int width, int height) {
        crop.region =
            SPA_REGION(x, y, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        Link();
        return this;
    }
    // Cursor metadata with the hot spot at (x, y); id 0 says "not on this monitor".
    Buffer* WithCursor(int x, int y, std::uint32_t id = 1, int bitmapSide = 0) {
        const std::size_t bitmapBytes = static_cast<std::size_t>(bitmapSide) * bitmapSide * 4;
        cursor.assign(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + bitmapBytes, 0);
        auto* meta = reinterpret_cast<spa_meta_cursor*>(cursor.data());
        meta->id = id;
        meta->position = SPA_POINT(x, y);
        meta->hotspot = SPA_POINT(bitmapSide / 2, bitmapSide / 2);
        if (bitmapSide > 0) {
            meta->bitmap_offset = sizeof(spa_meta_cursor);
            auto* bitmap = reinterpret_cast<spa_meta_bitmap*>(cursor.data() + sizeof(*meta));
            bitmap->format = SPA_VIDEO_FORMAT_BGRA;
            bitmap->size = SPA_RECTANGLE(static_cast<std::uint32_t>(bitmapSide),
                                         static_cast<std::uint32_t>(bitmapSide));
            bitmap->stride = bitmapSide * 4;
            bitmap->offset = sizeof(spa_meta_bitmap);
            std::fill(cursor.begin() + sizeof(*meta) + sizeof(*bitmap), cursor.end(), 0xFF);
        }
        Link();
        return this;
    }

    void Link() {
        data.type = SPA_DATA_MemPtr;
        data.maxsize = static_cast<std::uint32_t>(memory.size());
        data.chunk = &chunk;
        metas[0] = {SPA_META_Header, sizeof header, &header};
        metas[1] = {SPA_META_VideoCrop, sizeof crop, &crop};
        metas[2] = {SPA_META_Cursor, static_cast<std::uint32_t>(cursor.size()), cursor.data()};
        spa.n_metas = cursor.empty() ? 2 : 3;
        spa.metas = metas;
        spa.n_datas = 1;
        spa.datas = &data;
        pw.buffer = &spa;
    }
};

MonitorPicture::Format Bgrx(int width, int height) {
    return {SPA_VIDEO_FORMAT_BGRx, static_cast<std::uint32_t>(width),
            static_cast<std::uint32_t>(height)};
}

// What one process callback hands the picture, and what it gives back, in order.
std::vector<const pw_buffer*> Take(MonitorPicture& picture,
                                   std::initializer_list<Buffer*> buffers) {
    std::vector<pw_buffer*> taken;
    for (Buffer* b : buffers) {
        taken.push_back(&b->pw);
    }
    std::vector<pw_buffer*> back(taken.size() + 1);
    back.resize(picture.Take(taken.data(), taken.size(), back.data()));
    return {back.begin(), back.end()};
}
std::vector<const pw_buffer*> Back(std::initializer_list<const Buffer*> buffers) {
    std::vector<const pw_buffer*> back;
    for (const Buffer* b : buffers) {
        back.push_back(&b->pw);
    }
    return back;
}

// A picture of 8 × 6 whose stream has a pool of 4 buffers.
class MonitorPictureTest : public testing::Test {
protected:
    MonitorPicture picture;
    void SetUp() override {
        ASSERT_EQ(picture.SetFormat(Bgrx(8, 6)), nullptr);
        for (int i = 0; i < 4; ++i) {
            picture.BufferAdded();
        }
    }
};

// The newest frame is read in place (a change to its memory shows) while
// its buffer stays checked out; older frames and pointer-only buffers go back
// at once, and the frame's buffer goes back when a newer frame comes.
TEST_F(MonitorPictureTest, TheNewestFrameIsReadInPlaceUntilANewerOneComes) {
    auto first = Buffer::Frame(8, 6, 32);
    auto second = Buffer::Frame(8, 6, 32);
    auto third = Buffer::Frame(8, 6, 32);
    auto pointer = Buffer::Pointer(Buffer::PointerOnly::EmptyChunk, 8, 6);
    EXPECT_EQ(Take(picture, {first.get(), second.get()}), Back({first.get()}));
    second->memory[0] = 0x11;  // blue of (0, 0)
    EXPECT_EQ(BlueOf(picture.Pixel(0, 0)), 0x11u);
    EXPECT_EQ(picture.Pixel(7, 5), Painted(7, 5));
    EXPECT_EQ(picture.Pixel(8, 0), CLR_INVALID);
    EXPECT_EQ(picture.Pixel(-1, 0), CLR_INVALID);
    EXPECT_EQ(Take(picture, {pointer.get()}), Back({pointer.get()}));
    EXPECT_EQ(BlueOf(picture.Pixel(0, 0)), 0x11u);  // still in place
    EXPECT_EQ(Take(picture, {third.get()}), Back({second.get()}));
    second->memory.assign(second->memory.size(), 0xEE);  // the producer reuses it
    EXPECT_EQ(picture.Pixel(0, 0), Painted(0, 0));
    picture.Clear();  // the stream went; its pool goes with it
    EXPECT_EQ(picture.Pixel(0, 0), CLR_INVALID);
    EXPECT_EQ(picture.Width(), 0);
}

// With a pool of n, the frame's buffer goes back with the (n - 2)-th buffer
// that comes after it, first of those given back (the producer would reach it
// with the n-th), after its visible part is copied: reads go on exactly from
// the copy, whatever the producer then paints into the buffer. A pool too
// small to wait in lets every frame go at once.
TEST(MonitorPicturePool, AHeldFrameGoesBackAsACopyBeforeTheProducerReachesIt) {
    for (const int pool : {0, 2, 3, 4, 8}) {
        for (const bool oneCall : {false, true}) {
            SCOPED_TRACE(testing::Message() << "pool of " << pool << (oneCall ? ", one call" : ""));
            MonitorPicture picture;
            ASSERT_EQ(picture.SetFormat(Bgrx(8, 6)), nullptr);
            for (int i = 0; i < pool; ++i) {
                picture.BufferAdded();
            }
            auto frame = Buffer::Frame(8, 6, 48);  // rows padded
            frame->WithCrop(1, 1, 6, 4);
            const int wait = std::max(0, pool - 2);
            std::vector<std::unique_ptr<Buffer>> pointers;
            for (int i = 0; i < wait; ++i) {
                pointers.push_back(Buffer::Pointer(Buffer::PointerOnly::EmptyChunk, 8, 6));
                pointers.back()->WithCursor(i % 6, i % 4);
            }
            if (oneCall) {
                std::vector<const pw_buffer*> expected{&frame->pw};
                std::vector<pw_buffer*> taken{&frame->pw};
                for (auto& p : pointers) {
                    taken.push_back(&p->pw);
                    expected.push_back(&p->pw);
                }
                std::vector<pw_buffer*> back(taken.size() + 1);
                back.resize(picture.Take(taken.data(), taken.size(), back.data()));
                EXPECT_EQ(std::vector<const pw_buffer*>(back.begin(), back.end()), expected);
            } else {
                EXPECT_EQ(Take(picture, {frame.get()}), wait == 0 ? Back({frame.get()}) : Back({}));
                for (int i = 0; i < wait; ++i) {
                    SCOPED_TRACE(i);
                    EXPECT_EQ(Take(picture, {pointers[i].get()}),
                              i + 1 < wait ? Back({pointers[i].get()})
                                           : Back({frame.get(), pointers[i].get()}));
                }
            }
            frame->memory.assign(frame->memory.size(), 0xEE);  // the producer paints it again
            EXPECT_EQ(picture.Width(), 6);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 6; ++x) {
                    ASSERT_EQ(picture.Pixel(x, y), Painted(x + 1, y + 1)) << x << ", " << y;
                }
            }
            EXPECT_EQ(picture.Pixel(6, 0), CLR_INVALID);
            auto later = Buffer::Pointer(Buffer::PointerOnly::EmptyChunk, 8, 6);
            EXPECT_EQ(Take(picture, {later.get()}), Back({later.get()}));  // nothing held now
            auto next = Buffer::Frame(8, 6, 32);
            EXPECT_EQ(Take(picture, {next.get()}), wait == 0 ? Back({next.get()}) : Back({}));
            EXPECT_EQ(picture.Pixel(0, 0), Painted(0, 0));
        }
    }
}

// The pool changes under a held frame (KWin renegotiates when outputs
// change): a buffer being freed is neither read nor given back, and its frame
// stays readable as a copy; the same format again keeps the frame and hands
// the held buffer back.
TEST_F(MonitorPictureTest, APoolOrFormatChangeKeepsTheFrameAndLetsTheHeldBufferGo) {
    auto frame = Buffer::Frame(8, 6, 32);
    auto other = Buffer::Frame(8, 6, 32);
    EXPECT_EQ(Take(picture, {frame.get()}), Back({}));
    picture.BufferRemoved(&other->pw);
    EXPECT_EQ(picture.Pixel(0, 0), Painted(0, 0));
    picture.BufferRemoved(&frame->pw);
    std::fill(frame->memory.begin(), frame->memory.end(), 0);  // unmapped
    EXPECT_EQ(picture.Pixel(0, 0), Painted(0, 0));
    EXPECT_EQ(picture.Pixel(7, 5), Painted(7, 5));
    picture.BufferAdded();  // the pool made anew
    picture.BufferAdded();
    EXPECT_EQ(picture.SetFormat(Bgrx(8, 6)), nullptr);
    EXPECT_EQ(picture.Pixel(7, 5), Painted(7, 5));
    EXPECT_EQ(Take(picture, {other.get()}), Back({}));
    EXPECT_EQ(picture.SetFormat(Bgrx(8, 6)), &other->pw);
    std::fill(other->memory.begin(), other->memory.end(), 0);  // given back, written again
    EXPECT_EQ(picture.Pixel(7, 5), Painted(7, 5));
}

// Each kind of pointer-only buffer, coming right after a frame as in one
// process call: the frame stays, the pointer moves, the buffer goes back.
TEST_F(MonitorPictureTest, APointerOnlyBufferNeverDropsTheFrame) {
    for (const auto kind : {Buffer::PointerOnly::EmptyChunk, Buffer::PointerOnly::CorruptedChunk,
                            Buffer::PointerOnly::CorruptedHeader, Buffer::PointerOnly::NoData}) {
        SCOPED_TRACE(static_cast<int>(kind));
        MonitorPicture fresh;
        ASSERT_EQ(fresh.SetFormat(Bgrx(8, 6)), nullptr);
        auto frame = Buffer::Frame(8, 6, 32);
        frame->WithCursor(1, 1);
        Take(fresh, {frame.get()});
        auto pointer = Buffer::Pointer(kind, 8, 6);
        pointer->memory.assign(pointer->memory.size(), 0xEE);
        pointer->WithCursor(5, 4);
        Take(fresh, {pointer.get()});
        EXPECT_EQ(fresh.Pixel(5, 4), Painted(5, 4));
        const auto cursor = fresh.PointerInside();
        ASSERT_TRUE(cursor.has_value());
        EXPECT_EQ(cursor->x, 5);
        EXPECT_EQ(cursor->y, 4);
    }
}

// The negotiated size rules: padding at the end of a row, a chunk as large as
// the whole mapping and memory too short for the picture never read as pixels.
TEST_F(MonitorPictureTest, TheNegotiatedSizeBoundsEveryRead) {
    auto padded = Buffer::Frame(8, 6, 48);  // four pixels of padding a row
    Take(picture, {padded.get()});
    EXPECT_EQ(picture.Width(), 8);
    EXPECT_EQ(picture.Pixel(7, 5), Painted(7, 5));
    EXPECT_EQ(picture.Pixel(8, 5), CLR_INVALID);

    auto wholeMapping = Buffer::Frame(8, 6, 32, 32 * 20);
    wholeMapping->chunk.size = wholeMapping->data.maxsize;
    Take(picture, {wholeMapping.get()});
    EXPECT_EQ(picture.Height(), 6);
    EXPECT_EQ(picture.Pixel(0, 6), CLR_INVALID);

    auto tooShort = Buffer::Frame(8, 5, 32);  // a row short of the format
    Take(picture, {tooShort.get()});
    auto narrowStride = Buffer::Frame(4, 6, 16);  // rows narrower than the format
    Take(picture, {narrowStride.get()});
    EXPECT_EQ(picture.Pixel(7, 5), Painted(7, 5));  // still the whole-mapping frame
}

TEST_F(MonitorPictureTest, ACropPicksTheVisiblePart) {
    auto cropped = Buffer::Frame(8, 6, 32);
    cropped->WithCrop(2, 1, 3, 4)->WithCursor(2, 3);
    Take(picture, {cropped.get()});
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(picture.Height(), 4);
    EXPECT_EQ(picture.Pixel(0, 0), Painted(2, 1));
    EXPECT_EQ(picture.Pixel(2, 3), Painted(4, 4));
    EXPECT_EQ(picture.Pixel(3, 0), CLR_INVALID);
    ASSERT_TRUE(picture.PointerInside().has_value());

    auto outside = Buffer::Frame(8, 6, 32);
    outside->WithCrop(6, 0, 4, 6);  // past the picture's right edge
    Take(picture, {outside.get()});
}

TEST_F(MonitorPictureTest, ANewOrClearedFormatLetsTheOldFrameGo) {
    auto frame = Buffer::Frame(8, 6, 32);
    Take(picture, {frame.get()});
    EXPECT_EQ(picture.SetFormat(Bgrx(4, 3)), &frame->pw);  // the monitor was resized
    EXPECT_EQ(picture.Pixel(0, 0), CLR_INVALID);
    auto resized = Buffer::Frame(4, 3, 16);
    Take(picture, {resized.get()});
    EXPECT_EQ(picture.Pixel(3, 2), Painted(3, 2));

    EXPECT_EQ(picture.SetFormat(std::nullopt), &resized->pw);
    EXPECT_EQ(picture.Pixel(3, 2), CLR_INVALID);
    auto late = Buffer::Frame(4, 3, 16);
    Take(picture, {late.get()});  // no format, no frame
    EXPECT_EQ(picture.Pixel(3, 2), CLR_INVALID);

    EXPECT_EQ(picture.SetFormat(Bgrx(4, 3)), nullptr);
    Take(picture, {late.get()});
    EXPECT_EQ(picture.Pixel(3, 2), Painted(3, 2));
}

// A monitor whose stream sends only the pointer (KWin 5.27's virtual
// outputs): the pointer is known to be there, at the negotiated size, and
// reads the failure value; it is not left on another monitor.
TEST_F(MonitorPictureTest, AStreamOfPointerOnlyBuffersStillHoldsThePointer) {
    auto pointer = Buffer::Pointer(Buffer::PointerOnly::EmptyChunk, 8, 6);
    pointer->WithCursor(7, 5);
    Take(picture, {pointer.get()});
    ASSERT_TRUE(picture.PointerInside().has_value());
    EXPECT_EQ(picture.Width(), 8);
    EXPECT_EQ(picture.Pixel(7, 5), CLR_INVALID);
    pointer->WithCursor(8, 5);
    Take(picture, {pointer.get()});
    EXPECT_FALSE(picture.PointerInside().has_value());
}

TEST_F(MonitorPictureTest, ThePointerCountsOnlyInsideThePicture) {
    auto frame = Buffer::Frame(8, 6, 32);
    Take(picture, {frame.get()});
    EXPECT_FALSE(picture.PointerInside().has_value());  // no cursor metadata yet
    const struct {
        int x, y;
        std::uint32_t id;
        int bitmap;
        bool inside;
    } cases[] = {
        {3, 2, 1, 0, true},  {0, 0, 1, 0, true},  {7, 5, 1, 384, true},  // the largest bitmap
        {8, 2, 1, 0, false}, {3, 6, 1, 0, false}, {-1, 2, 1, 0, false},
        {3, 2, 0, 0, false},  // id 0: not on this monitor
    };
    std::uint64_t serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " id " << c.id);
        auto pointer = Buffer::Pointer(Buffer::PointerOnly::EmptyChunk, 8, 6);
        pointer->WithCursor(c.x, c.y, c.id, c.bitmap);
        Take(picture, {pointer.get()});
        const auto cursor = picture.PointerInside();
        ASSERT_EQ(cursor.has_value(), c.inside);
        if (cursor) {
            EXPECT_EQ(cursor->x, c.x);
            EXPECT_EQ(cursor->y, c.y);
            EXPECT_GT(cursor->serial, serial);
            serial = cursor->serial;
        }
    }
    // A buffer without cursor metadata leaves the pointer where it was.
    auto plain = Buffer::Frame(8, 6, 32);
    auto again = Buffer::Pointer(Buffer::PointerOnly::EmptyChunk, 8, 6);
    again->WithCursor(4, 4);
    Take(picture, {again.get()});
    Take(picture, {plain.get()});
    ASSERT_TRUE(picture.PointerInside().has_value());
    EXPECT_EQ(picture.PointerInside()->x, 4);
}

}  // namespace

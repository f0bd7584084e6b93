// Guards the picture transfers: 8-bit pictures through their colour table
// (bottom-up rows like the frame buffers), nearest and smooth stretching,
// the enlarged centre part the display shows, blits between bitmaps and
// windows at an offset, and source rectangles that leave the source. To add
// a case, draw a small picture whose every pixel says where it came from.
#include <gtest/gtest.h>

#include "platform/dc.h"
#include "platform/window.h"
#include "tests/support/pixel_text.h"

namespace {

using namespace plat;

// A colour that encodes a source position, so a target pixel tells which
// source pixel it took.
constexpr ColourRef colourOf(int x, int y) { return makeColourRef(x * 10 + 5, y * 10 + 5, 200); }

// An 8-bit picture of w x h whose index at (x, y) (y from the top as shown)
// is y * w + x, stored bottom-up, with a table that maps index to colourOf.
struct IndexedPicture {
    int w, h;
    std::vector<uint8_t> bits;
    ColourTable table{};
    IndexedPicture(int width, int height, bool bottomUp = true) : w(width), h(height) {
        const int stride = ((w + 3) / 4) * 4;
        bits.assign(static_cast<size_t>(stride) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int memoryRow = bottomUp ? h - 1 - y : y;
                bits[memoryRow * stride + x] = static_cast<uint8_t>(y * w + x);
                const ColourRef c = colourOf(x, y);
                table[y * w + x] = RgbQuad{static_cast<uint8_t>(blueOf(c)), static_cast<uint8_t>(greenOf(c)),
                                           static_cast<uint8_t>(redOf(c)), 0};
            }
        bottomUp_ = bottomUp;
    }
    DibView view() const { return DibView{bits.data(), w, bottomUp_ ? h : -h, 8, &table}; }
    bool bottomUp_ = true;
};

class Blit : public ::testing::Test {
protected:
    void SetUp() override { window_ = registerWindow(16, 16); }
    void TearDown() override { unregisterWindow(window_); }
    int32_t window_ = 0;
};

// Rows of a bottom-up picture are shown top row first; a top-down picture
// (negative height) shows the same.
TEST_F(Blit, EightBitPicturesGoThroughTheirColourTableRightSideUp) {
    for (bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        IndexedPicture pic(5, 3, bottomUp);  // odd width: rows padded to 8 bytes
        Dc dc = Dc::forWindow(window_);
        dc.stretchPicture({2, 1, 7, 4}, pic.view(), {0, 0, 5, 3});
        const Image img = windowImage(window_);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(img.colourAt(2 + x, 1 + y), colourOf(x, y)) << x << "," << y;
        EXPECT_EQ(img.colourAt(1, 1), 0u);
        EXPECT_EQ(img.colourAt(7, 1), 0u);
    }
}

// Nearest stretching repeats pixels when enlarging and takes the pixel under
// each target pixel's centre when reducing.
TEST_F(Blit, NearestRepeatsAndDropsByTheTargetPixelsCentre) {
    IndexedPicture pic(4, 4);
    Dc dc = Dc::forWindow(window_);
    dc.stretchPicture({0, 0, 8, 8}, pic.view(), {0, 0, 4, 4});
    dc.stretchPicture({10, 10, 12, 12}, pic.view(), {0, 0, 4, 4});
    const Image img = windowImage(window_);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(img.colourAt(x, y), colourOf(x / 2, y / 2)) << x << "," << y;
    EXPECT_EQ(img.colourAt(10, 10), colourOf(1, 1));
    EXPECT_EQ(img.colourAt(11, 10), colourOf(3, 1));
    EXPECT_EQ(img.colourAt(11, 11), colourOf(3, 3));
}

// The display shows an enlarged centre part: the 8 x 8 bitmap's centre
// 4 x 4 from (2, 2) stretched onto 8 x 8, each source pixel twice.
TEST_F(Blit, CentrePartOfABitmapEnlargedIntoTheWindowAtAScrollOffset) {
    const int32_t bmp = createBitmap(8, 8);
    IndexedPicture pic(8, 8);
    ASSERT_TRUE(setBitmapBits(bmp, pic.view()));
    Dc source = Dc::forBitmap(bmp);
    Dc dc = Dc::forWindow(window_);
    dc.stretchBlt({3, 5, 11, 13}, source, {2, 2, 6, 6});  // (3, 5): the scroll offset
    const Image img = windowImage(window_);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(img.colourAt(3 + x, 5 + y), colourOf(2 + x / 2, 2 + y / 2)) << x << "," << y;
    EXPECT_EQ(zvktest::changedBox(img, 0), (Rect{3, 5, 11, 13}));
    deleteBitmap(bmp);
}

// Smooth stretching averages when reducing and blends when enlarging, never
// mixing in black at the picture's edges.
TEST_F(Blit, SmoothAveragesAndBlends) {
    ColourTable table = greyColourTable();
    const uint8_t halves[4] = {0, 255, 0, 0};  // one row: black, white (padded to 4 bytes)
    const DibView pic{halves, 2, 1, 8, &table};
    Dc dc = Dc::forWindow(window_);
    dc.setStretchMode(StretchMode::Smooth);
    dc.stretchPicture({0, 0, 1, 1}, pic, {0, 0, 2, 1});
    dc.stretchPicture({0, 2, 16, 3}, pic, {0, 0, 2, 1});
    const Image img = windowImage(window_);
    EXPECT_NEAR(redOf(img.colourAt(0, 0)), 128, 16);
    int previous = -1;
    bool between = false;
    for (int x = 0; x < 16; ++x) {
        const int v = redOf(img.colourAt(x, 2));
        EXPECT_GE(v, previous) << x;
        previous = v;
        between = between || (v > 20 && v < 235);
    }
    EXPECT_EQ(redOf(img.colourAt(0, 2)), 0);
    EXPECT_EQ(redOf(img.colourAt(15, 2)), 255);
    EXPECT_TRUE(between);
}

// Only target pixels whose source pixel lies inside the source are drawn.
TEST_F(Blit, SourceRectangleLeavingTheSourceDrawsOnlyWhatExists) {
    const int32_t bmp = createBitmap(4, 4);
    IndexedPicture pic(4, 4);
    setBitmapBits(bmp, pic.view());
    for (StretchMode mode : {StretchMode::Nearest, StretchMode::Smooth}) {
        const int32_t w = registerWindow(16, 16);
        Dc dc = Dc::forWindow(w);
        dc.setStretchMode(mode);
        dc.stretchBlt({0, 0, 8, 8}, Dc::forBitmap(bmp), {-2, -2, 2, 2});
        const Image img = windowImage(w);
        EXPECT_EQ(zvktest::changedBox(img, 0), (Rect{4, 4, 8, 8}));
        if (mode == StretchMode::Nearest) {
            EXPECT_EQ(img.colourAt(7, 7), colourOf(1, 1));
        }
        unregisterWindow(w);
    }
    deleteBitmap(bmp);
}

// Copying the window into a bitmap (what the clipboard and the file outputs
// do), and a blit of a window onto itself that overlaps.
TEST_F(Blit, WindowToBitmapAndOverlappingCopyInOneSurface) {
    IndexedPicture pic(16, 16);
    Dc dc = Dc::forWindow(window_);
    dc.stretchPicture({0, 0, 16, 16}, pic.view(), {0, 0, 16, 16});
    const int32_t bmp = createBitmap(6, 6);
    Dc into = Dc::forBitmap(bmp);
    into.bitBlt(0, 0, 6, 6, dc, 3, 4);
    const Image copy = bitmapImage(bmp);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(copy.colourAt(x, y), colourOf(3 + x, 4 + y));
    dc.bitBlt(1, 0, 15, 16, dc, 0, 0);  // shift right by one pixel
    const Image shifted = windowImage(window_);
    for (int x = 1; x < 16; ++x) EXPECT_EQ(shifted.colourAt(x, 5), colourOf(x - 1, 5)) << x;
    deleteBitmap(bmp);
}

// An 8-bit bitmap keeps indices and its table; it can be a blit source but
// is not drawn into. A 32-bit picture goes into a 32-bit bitmap unchanged.
TEST_F(Blit, BitmapFormatsAndTheirBits) {
    const int32_t indexed = createBitmap(4, 4, BitmapFormat::Indexed8);
    IndexedPicture pic(4, 4);
    ASSERT_TRUE(setBitmapBits(indexed, pic.view()));
    Dc source = Dc::forBitmap(indexed);
    source.setBrush({BrushStyle::Solid, 0xFFFFFF});
    source.rectangle(0, 0, 4, 4);  // not drawn into
    Dc dc = Dc::forWindow(window_);
    dc.bitBlt(0, 0, 4, 4, source, 0, 0);
    EXPECT_EQ(windowImage(window_).colourAt(3, 2), colourOf(3, 2));
    EXPECT_EQ(bitmapImage(indexed).colourAt(1, 3), colourOf(1, 3));
    EXPECT_TRUE(setBitmapColourTable(indexed, greyColourTable()));
    EXPECT_EQ(bitmapImage(indexed).colourAt(1, 3), makeColourRef(13, 13, 13));  // index 3 * 4 + 1

    const int32_t rgb = createBitmap(2, 2);
    const uint8_t pixels[16] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};  // blue, green, red, 0
    ASSERT_TRUE(setBitmapBits(rgb, DibView{pixels, 2, 2, 32, nullptr}));
    EXPECT_EQ(bitmapImage(rgb).colourAt(0, 0), makeColourRef(9, 8, 7));  // bottom-up: last row on top
    EXPECT_FALSE(setBitmapBits(rgb, pic.view()));                       // size differs
    EXPECT_FALSE(setBitmapBits(indexed, DibView{pixels, 2, 2, 32, nullptr}));
    EXPECT_FALSE(setBitmapColourTable(rgb, greyColourTable()));
    deleteBitmap(indexed);
    deleteBitmap(rgb);
}

}  // namespace

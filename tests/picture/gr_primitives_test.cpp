// Guards the drawing primitives and blits by the pixels they leave in a window's
// back image: placement, d / e scaling, halving off target 0, colour limits,
// the display-size crop table. A new case is a row in its test's table.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "tests/support/display_fixture.h"
#include "tests/support/pixel_text.h"

namespace {

using namespace zvktest;

// Every test starts on a black main window, so changedBox against kBlack sees only what that test
// drew.
class Primitives : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        paint(plat::Dc::forWindow(mainWindow), kBlack);
    }
    // Draws on target 0 and returns the box of what changed.
    template <typename F>
    plat::Rect drawnOnMainWindow(F&& draw) {
        // Repainting first keeps each call apart from what earlier cases left; target 0 is the
        // main window. The box's right and bottom are one past the last changed pixel: a row drawn
        // over columns 246 to 265 gives right 266.
        paint(plat::Dc::forWindow(mainWindow), kBlack);
        GR_SETDRAWPAR(0);
        draw();
        return changedBox(mainImage(), kBlack);
    }
};

TEST_F(Primitives, LinesLandWhereTheirCentredPointsSay) {
    // A centred point (x, y) lands at window column 256 + x and row 256 - y. Scaling by d / e
    // multiplies y: 10 and 20 become 20 and 40, rows 236 up to 216, and with the last pixel left
    // out the box is rows 217 to 236. A case the scaling cannot use leaves rows 237 to 246.
    struct Case {
        const char* name;
        int32_t x1, y1, x2, y2;
        double d, e;
        int32_t moveX, moveY;  // KXB_MOVEFRAMEBUFFER before drawing
        plat::Rect box;
    } cases[] = {
        {"row 256 from column 246, last pixel left out", -10, 0, 10, 0, 1.0, 1.0, 0, 0, {246, 256, 266, 257}},
        {"displacement (2, -3) is taken off", -10, 0, 10, 0, 1.0, 1.0, 20, -30, {244, 253, 264, 254}},
        {"y scaled by d / e", 0, 10, 0, 20, 2.0, 1.0, 0, 0, {256, 217, 257, 237}},
        {"d of 0 skips the scaling", 0, 10, 0, 20, 0.0, 1.0, 0, 0, {256, 237, 257, 247}},
        {"e of 0 skips the scaling", 0, 10, 0, 20, 2.0, 0.0, 0, 0, {256, 237, 257, 247}},
        {"NaN skips the scaling", 0, 10, 0, 20, NAN, 1.0, 0, 0, {256, 237, 257, 247}},
        {"huge ratio saturates far outside", 0, 10, 0, 20, 1e200, 1e-100, 0, 0, {}},
        {"equal y values are not scaled", -10, 5, 10, 5, 2.0, 1.0, 0, 0, {246, 251, 266, 252}},
        {"far outside draws nothing", INT_MIN, INT_MIN, INT_MAX, INT_MIN, 1.0, 1.0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case shows buffer 1 and sets its own displacement, so an earlier move does not
        // carry over; a move of (20, -30) shifts the line two columns left and three rows up.
        KXB_SHOWFRAMEBUFFER(1);
        KXB_MOVEFRAMEBUFFER(0, c.moveX, c.moveY);
        const plat::Rect box =
            drawnOnMainWindow([&] { GR_DRAWLINE(c.x1, c.y1, c.x2, c.y2, 2, c.d, c.e); });
        EXPECT_EQ(box, c.box) << box.left << "," << box.top << " " << box.right << "," << box.bottom;
    }
}

TEST_F(Primitives, ModeTwoFillsARectangleOnTargetZeroAndIsHalvedElsewhere) {
    const plat::Rect filled =
        drawnOnMainWindow([] { GR_DRAWTHICKLINE(-10, 10, 10, -10, 2, 2, 1.0, 1.0); });
    // Mode 2 on target 0 fills the box the two corners span: 20 by 20 pixels in colour 2, green.
    EXPECT_EQ(filled, (plat::Rect{246, 246, 266, 266}));
    EXPECT_EQ(countColour(mainImage(), kGreen), 400);

    // On the main display bitmap (target 1) positions and mode are halved:
    // the rectangle becomes a diagonal line, the plain line moves to (123, 128).
    struct Case {
        int32_t mode;
        int32_t x1, y1, x2, y2;
        plat::Rect box;
        // pixels counts green pixels: 10 for a line or diagonal, 100 for mode 4, which fills the
        // halved 10 by 10 box; mode 3 leaves the same diagonal as mode 2.
        int pixels;
    } cases[] = {
        {1, -10, 0, 10, 0, {123, 128, 133, 129}, 10},
        {2, -10, 10, 10, -10, {123, 123, 133, 133}, 10},
        {3, -10, 10, 10, -10, {123, 123, 133, 133}, 10},
        {4, -10, 10, 10, -10, {123, 123, 133, 133}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Target 1 draws into the main display bitmap, not the window, so the bitmap itself is
        // cleared and read back.
        paint(plat::Dc::forBitmap(mainBitmap()), kBlack);
        GR_SETDRAWPAR(1);
        GR_DRAWTHICKLINE(c.x1, c.y1, c.x2, c.y2, 2, c.mode, 1.0, 1.0);
        const plat::Image bitmap = plat::bitmapImage(mainBitmap());
        EXPECT_EQ(changedBox(bitmap, kBlack), c.box);
        EXPECT_EQ(countColour(bitmap, kGreen), c.pixels);
    }
}

TEST_F(Primitives, TargetSelectionReturnsThePreviousTypeAndUnknownTypesDrawNothing) {
    EXPECT_EQ(GR_SETDRAWPAR(0), 1);  // the fixture's (and the load-time) type
    // Type 7 is stored and returned by the next call, but lines, texts and circles on it change no
    // pixel of the main window; -1 is stored and returned the same way.
    EXPECT_EQ(GR_SETDRAWPAR(7), 0);
    GR_DRAWLINE(-10, 0, 10, 0, 7, 1.0, 1.0);
    GR_OUTTEXT(0, 0, 7, 0, 3, "x", 1);
    GR_DRAWCIRCLE(0, 0, 20, 7, 1.0, 1.0);
    EXPECT_EQ(changedBox(mainImage(), kBlack), plat::Rect{});
    EXPECT_EQ(GR_SETDRAWPAR(-1), 7);
    EXPECT_EQ(GR_SETDRAWPAR(1), -1);
}

TEST_F(Primitives, ColourIndicesAreLimitedAndZeroIsSilverOnTheDebugWindow) {
    // Indices above 7 draw like 7 (white) and below 0 like 0; on target 2, 0 and anything below
    // show silver. The mid-grey background lets a black line show as a change.
    struct Case {
        int32_t target;
        int32_t index;
        plat::ColourRef expected;
    } cases[] = {
        {0, 12, kWhite}, {0, 8, kWhite},   {0, INT_MAX, kWhite}, {0, 7, kWhite}, {0, 3, kBlue},
        {0, 0, kBlack},  {0, -3, kBlack},  {0, INT_MIN, kBlack}, {2, 0, kSilver}, {2, -3, kSilver},
        {2, 1, kRed},    {2, 12, kWhite},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << ", colour " << c.index);
        const int32_t window = c.target == 0 ? mainWindow : debugWindow;
        paint(plat::Dc::forWindow(window), 0x808080);
        GR_SETDRAWPAR(c.target);
        GR_DRAWLINE(-10, 0, 10, 0, c.index, 1.0, 1.0);
        // On the debug window the line is halved to (123, 128).
        const plat::Point at = c.target == 0 ? plat::Point{250, 256} : plat::Point{125, 128};
        EXPECT_EQ(plat::windowImage(window).colourAt(at.x, at.y), c.expected);
    }
}

TEST_F(Primitives, CirclesScaleTheirWidthByEOverD) {
    struct Case {
        const char* name;
        int32_t x, y, radius;
        double d, e;
        int32_t moveX, moveY;
        // A circle's box runs from centre - r to centre + r + 1: radius 10 at column 256 gives 246
        // to 267. e / d scales x and the width: with e = 2, x = 10 becomes column 276 and radius 5
        // becomes 10, giving 266 to 287 while rows stay 251 to 262.
        plat::Rect box;
    } cases[] = {
        {"round, box one pixel further right and down", 0, 0, 10, 1.0, 1.0, 0, 0, {246, 246, 267, 267}},
        {"twice as wide", 0, 0, 10, 1.0, 2.0, 0, 0, {236, 246, 277, 267}},
        {"centre x scaled too", 10, 0, 5, 1.0, 2.0, 0, 0, {266, 251, 287, 262}},
        {"d of 0 skips the scaling", 10, 0, 5, 0.0, 2.0, 0, 0, {261, 251, 272, 262}},
        {"displacement taken off", 0, 0, 10, 1.0, 1.0, 20, -30, {244, 243, 265, 264}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KXB_SHOWFRAMEBUFFER(1);
        KXB_MOVEFRAMEBUFFER(0, c.moveX, c.moveY);
        const plat::Rect box = drawnOnMainWindow([&] { GR_DRAWCIRCLE(c.x, c.y, c.radius, 4, c.d, c.e); });
        EXPECT_EQ(box, c.box) << box.left << "," << box.top << " " << box.right << "," << box.bottom;
    }
    // Only the outline: the centre keeps its colour.
    EXPECT_EQ(mainImage().colourAt(255, 254), kBlack);
}

TEST_F(Primitives, DebugCirclesGoStraightToTheMainWindowScaledByTheDisplaySize) {
    struct Case {
        int32_t scaleCode;  // display size
        int32_t scrollX, scrollY;
        // f is display size / 512 in whole numbers, so 256 gives 0 and puts every point at the
        // window's centre. With scroll (4, 6) the centre is (284, 258), as for the point (14, -1):
        // x plus 4, y minus 6. The box reaches 3 pixels left and up, 4 right and down.
        plat::Rect box;
    } cases[] = {
        {-1, 0, 0, {273, 243, 280, 250}},  // 1024: f = 2, centre (276, 246)
        {-1, 4, 6, {281, 255, 288, 262}},  // centre (256 + 14 * 2, 256 + 1 * 2)
        {0, 0, 0, {263, 248, 270, 255}},   // 512: f = 1
        {1, 0, 0, {253, 253, 260, 260}},   // 256: f = 0, the centre of the window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scaleCode);
        FG_SETWNDHANDLES(mainWindow, c.scrollX, c.scrollY, c.scaleCode, debugWindow, overviewWindow, 0, 0, 0);
        GR_SETDRAWPAR(1);  // whatever the target is
        paint(plat::Dc::forWindow(mainWindow), kBlack);
        // NaN and infinity as d and e change nothing here: every box is radius 3 about the centre,
        // unscaled.
        GR_DRAWDEBUGCIRCLE(10, 5, 3, 1, NAN, INFINITY);
        EXPECT_EQ(changedBox(mainImage(), kBlack), c.box);
    }
}

TEST_F(Primitives, TextsSitWithTheirCellAtTheCentredPoint) {
    struct Case {
        int32_t target;
        int32_t x, y, heightIndex;
        // Only left, top and bottom are compared, so right is left 0. On the debug window (-200,
        // 180) gives (56 * 2, 76 * 2) = (112, 152), and 3/4 of the 20-pixel cell makes bottom 167.
        plat::Rect box;
    } cases[] = {
        {0, 0, 0, 2, {256, 256, 0, 276}},        // 20-pixel cell at (256, 256)
        {0, -256, 255, 99, {0, 1, 0, 161}},      // index clamped to 14: 160 pixels
        {0, 10, 10, -4, {266, 246, 0, 262}},     // index clamped to 0: the default height 16
        {2, -200, 180, 2, {112, 152, 0, 167}},   // debug window: twice the position, 3/4 the height
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " (" << c.x << ", " << c.y << ")");
        const int32_t window = c.target == 0 ? mainWindow : debugWindow;
        paint(plat::Dc::forWindow(window), kBlack);
        GR_SETDRAWPAR(c.target);
        GR_OUTTEXT(c.x, c.y, 2, 0, c.heightIndex, "Wg", 1);  // opaque: the whole cell shows
        const plat::Rect box = changedBox(plat::windowImage(window), kBlack);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.bottom, c.box.bottom);
    }
    paint(plat::Dc::forWindow(mainWindow), kBlack);
    GR_SETDRAWPAR(0);
    // A null text draws nothing; the transparent call must leave green glyph pixels but no white.
    GR_OUTTEXT(0, 0, 2, 0, 3, nullptr, 1);
    GR_OUTTEXT(0, 0, 2, 0, 3, "transparent", 0);
    const plat::Image image = mainImage();
    EXPECT_EQ(countColour(image, kWhite), 0) << "no background without the opaque flag";
    EXPECT_GT(countColour(image, kGreen), 0);
}

TEST_F(Primitives, DebugOutClearsToSilverOrWritesText) {
    paint(plat::Dc::forWindow(debugWindow), kBlack);
    // An empty text clears from (1, 1) to (297, 197), one past the end: 296 by 196 silver pixels.
    EXPECT_EQ(GR_DEBUGOUT(0, 0, ""), 0);
    const plat::Image cleared = plat::windowImage(debugWindow);
    EXPECT_EQ(changedBox(cleared, kBlack), (plat::Rect{1, 1, 297, 197}));
    EXPECT_EQ(countColour(cleared, kSilver), 296 * 196);

    paint(plat::Dc::forWindow(debugWindow), kBlack);
    EXPECT_EQ(GR_DEBUGOUT(20, 30, "text"), 0);
    const plat::Rect box = changedBox(plat::windowImage(debugWindow), kBlack);
    // Text at (20, 30) starts one column right of its x and at its y.
    EXPECT_EQ(box.left, 21);
    EXPECT_EQ(box.top, 30);

    paint(plat::Dc::forWindow(debugWindow), kBlack);
    EXPECT_EQ(GR_DEBUGOUT(0, 0, nullptr), 0);
    // With a debug handle of 0 stored, GR_DEBUGOUT still answers 0 but the debug window stays
    // untouched: it writes to the stored handle.
    FG_SETWNDHANDLES(mainWindow, 0, 0, 0, 0, overviewWindow, 0, 0, 0);
    EXPECT_EQ(GR_DEBUGOUT(0, 0, ""), 0);
    EXPECT_EQ(changedBox(plat::windowImage(debugWindow), kBlack), plat::Rect{});
}

// ---- Blits at a display size ------------------------------------------------------

// A bitmap whose every pixel tells where it came from (never black).
int32_t makeCoordinateBitmap() {
    const int32_t bitmap = plat::createBitmap(512, 512);
    std::vector<uint32_t> pixels(512 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            pixels[y * 512 + x] = uint32_t((0x80 | (x >> 8) | ((y >> 8) << 1)) | ((y & 0xFF) << 8) | ((x & 0xFF) << 16));
    plat::setBitmapBits(bitmap, plat::DibView{reinterpret_cast<const uint8_t*>(pixels.data()), 512, -512, 32, nullptr});
    return bitmap;
}

plat::Point sourceOf(plat::ColourRef c) {
    const int blue = plat::blueOf(c);
    return {plat::redOf(c) | ((blue & 1) << 8), plat::greenOf(c) | (((blue >> 1) & 1) << 8)};
}

// The nearest source pixel of target offset i (the stretch's rule).
int nearest(int i, int sourceSize, int targetSize) { return (2 * i + 1) * sourceSize / (2 * targetSize); }

TEST_F(Primitives, BlitAtADisplaySizeShowsTheCropOfItsTable) {
    struct Case {
        int32_t pictureSize;
        int32_t size;
        plat::Rect target;  // relative to the blit's origin
        // Sizes above 512 crop a centred square of 512 * 512 / size source pixels: 1024 shows 256
        // (128 to 384), 16384 shows 16 (248 to 264). Sizes up to 512 show the whole source at size
        // by size; PicSize 640 widens the target to 640 only for sizes of 512 and up. Sizes 700, 0
        // and -512 draw nothing.
        plat::Rect source;
    } cases[] = {
        {512, 16384, {0, 0, 512, 512}, {248, 248, 264, 264}},
        {512, 8192, {0, 0, 512, 512}, {240, 240, 272, 272}},
        {512, 4096, {0, 0, 512, 512}, {224, 224, 288, 288}},
        {512, 2048, {0, 0, 512, 512}, {192, 192, 320, 320}},
        {512, 1024, {0, 0, 512, 512}, {128, 128, 384, 384}},
        {512, 512, {0, 0, 512, 512}, {0, 0, 512, 512}},
        {512, 256, {0, 0, 256, 256}, {0, 0, 512, 512}},
        {512, 128, {0, 0, 128, 128}, {0, 0, 512, 512}},
        {512, 64, {0, 0, 64, 64}, {0, 0, 512, 512}},
        {512, 32, {0, 0, 32, 32}, {0, 0, 512, 512}},
        {640, 16384, {0, 0, 640, 640}, {248, 248, 264, 264}},
        {640, 2048, {0, 0, 640, 640}, {192, 192, 320, 320}},
        {640, 1024, {0, 0, 640, 640}, {128, 128, 384, 384}},
        {640, 512, {0, 0, 640, 640}, {0, 0, 512, 512}},
        {640, 256, {0, 0, 256, 256}, {0, 0, 512, 512}},
        {512, 700, {}, {}},
        {512, 0, {}, {}},
        {512, -512, {}, {}},
        // A stored size below the smallest display size (32) or one whose
        // square no window can have is no size a picture is shown at: it is
        // read as 512. Any other size stands, above 1024 too.
        {0, 512, {0, 0, 512, 512}, {0, 0, 512, 512}},
        {31, 1024, {0, 0, 512, 512}, {128, 128, 384, 384}},
        {-7, 256, {0, 0, 256, 256}, {0, 0, 512, 512}},
        {8193, 512, {0, 0, 512, 512}, {0, 0, 512, 512}},
        {1000000, 1024, {0, 0, 512, 512}, {128, 128, 384, 384}},
        {1025, 256, {0, 0, 256, 256}, {0, 0, 512, 512}},
        {5000, 128, {0, 0, 128, 128}, {0, 0, 512, 512}},
    };
    const int32_t bitmap = makeCoordinateBitmap();
    const int32_t window = plat::registerWindow(700, 700);
    const int32_t dc = plat::createWindowDc(window);
    const plat::Point origin{3 + 7, 4 + 9};  // blit position plus scroll offsets
    FG_SETWNDHANDLES(mainWindow, 7, 9, 0, debugWindow, overviewWindow, 0, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "PicSize " << c.pictureSize << ", size " << c.size);
        // The blit reads PicSize from the settings, so each row writes its own before drawing.
        plat::profileWrite("SYSTEM", "PicSize", std::to_string(c.pictureSize));
        paint(plat::Dc::forWindow(window), kBlack);
        GR_DRAWBMP(bitmap, dc, 3, 4, c.size, 0, 0);
        const plat::Image image = plat::windowImage(window);
        const plat::Rect box = changedBox(image, kBlack);
        if (c.target.empty()) {
            EXPECT_EQ(box, plat::Rect{});
            continue;
        }
        EXPECT_EQ(box, (plat::Rect{origin.x + c.target.left, origin.y + c.target.top, origin.x + c.target.right,
                                   origin.y + c.target.bottom}));
        const int w = c.target.width();
        // Samples at both edges and inside each axis, each from the source pixel nearest its
        // centre: for size 16384, target column 511 maps to 248 + 1023 * 16 / 1024 = 263.
        for (int i : {0, 1, w / 3, w / 2, w - 2, w - 1})
            for (int j : {0, w / 2 + 1, w - 1}) {
                const plat::Point got = sourceOf(image.colourAt(origin.x + i, origin.y + j));
                EXPECT_EQ(got.x, c.source.left + nearest(i, c.source.width(), w)) << i << "," << j;
                EXPECT_EQ(got.y, c.source.top + nearest(j, c.source.height(), w)) << i << "," << j;
            }
        EXPECT_EQ(displayStateCopy().pictureSize,
                  c.pictureSize < 32 || !plat::imageSizeAllowed(c.pictureSize, c.pictureSize) ? 512 : c.pictureSize)
            << "the blit keeps the picture size it read";
    }
    // The halftone mode (Colmode with another picture size) shows the same area.
    plat::profileWrite("SYSTEM", "Colmode", "1");
    plat::profileWrite("SYSTEM", "PicSize", "640");
    paint(plat::Dc::forWindow(window), kBlack);
    // Colmode 1 with PicSize 640 still fills 640 by 640 at the origin (10, 13) for size 2048.
    GR_DRAWBMP(bitmap, dc, 3, 4, 2048, 0, 0);
    EXPECT_EQ(changedBox(plat::windowImage(window), kBlack), (plat::Rect{10, 13, 650, 653}));
    plat::releaseDc(dc);
    plat::unregisterWindow(window);
    plat::deleteBitmap(bitmap);
}

TEST_F(Primitives, BlitDeletesTheCallersBitmapButNeverTheStoresOwn) {
    const int32_t dc = plat::createWindowDc(mainWindow);
    const int32_t own = makeCoordinateBitmap();
    // A last argument of 1 deletes the blitted bitmap after drawing, but not the main display
    // bitmap, which the store keeps.
    GR_DRAWBMP(own, dc, 0, 0, 512, 0, 1);
    EXPECT_FALSE(plat::isBitmap(own));
    GR_DRAWBMP(mainBitmap(), dc, 0, 0, 512, 0, 1);
    EXPECT_TRUE(plat::isBitmap(mainBitmap()));
    GR_DRAWBMP(mainBitmap(), 0, 0, 0, 512, 0, 0);  // unknown context: nothing, no failure
    plat::releaseDc(dc);
}

TEST_F(Primitives, BlitIntoAWindowFitsOrKeepsTheBitmapSize) {
    const int32_t bitmap = makeCoordinateBitmap();
    paint(plat::Dc::forWindow(debugWindow), kBlack);
    // Mode 1 fits the bitmap into the window: 290 by 190 from (3, 3). Mode 0 copies at the
    // bitmap's own size, cropped to the 300 by 200 window, so pixel (299, 199) comes from source
    // (299, 199).
    GR_DRAWBMPTOWND(bitmap, debugWindow, 1);
    EXPECT_EQ(changedBox(plat::windowImage(debugWindow), kBlack), (plat::Rect{3, 3, 293, 193}));
    paint(plat::Dc::forWindow(debugWindow), kBlack);
    GR_DRAWBMPTOWND(bitmap, debugWindow, 0);
    const plat::Image image = plat::windowImage(debugWindow);
    EXPECT_EQ(changedBox(image, kBlack), (plat::Rect{0, 0, 300, 200}));
    EXPECT_EQ(sourceOf(image.colourAt(299, 199)), (plat::Point{299, 199}));
    GR_DRAWBMPTOWND(bitmap, 0, 1);
    GR_DRAWBMPTOWND(0, debugWindow, 1);
    plat::deleteBitmap(bitmap);
}

TEST_F(Primitives, CopyPictureCopiesAndLeavesTheDestinationActive) {
    fillBuffer(2, [](int x, int y) { return uint8_t((x * 3 + y * 7) & 0xFF); });
    fillBuffer(3, [](int, int) { return uint8_t{0}; });
    // Copying 2 to 3 makes 3 active, so FG_GETBSPIX reads the copy.
    GR_COPYPICTURE(2, 3);
    EXPECT_EQ(KXB_GETACTIVECALCFRAMEBUFFER(), 3);
    for (auto [x, y] : {std::pair{-256, -256}, {255, 255}, {17, -99}}) EXPECT_EQ(FG_GETBSPIX(x, y), (x * 3 + y * 7) & 0xFF);
    // Numbers outside 1..4 on either side leave the active buffer at 4.
    for (auto [from, to] : {std::pair{0, 1}, {2, 5}, {-1, 2}, {INT_MAX, INT_MIN}}) {
        KXB_SETACTIVECALCFRAMEBUFFER(4);
        GR_COPYPICTURE(from, to);
        EXPECT_EQ(KXB_GETACTIVECALCFRAMEBUFFER(), 4) << from << " -> " << to;
    }
    GR_COPYPICTURE(3, 3);  // onto itself
    // A copy onto itself keeps the picture: at (17, -99), 51 - 693 = -642, whose low byte is 126.
    EXPECT_EQ(FG_GETBSPIX(17, -99), (17 * 3 - 99 * 7) & 0xFF);
}

}  // namespace

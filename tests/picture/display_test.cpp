// Guards the composed view by window pixels (display sizes, colour path,
// summation, overview, scale order, debug texts, profile line) and leaves PNGs
// of a few views for a person. A new size or case is a row in its test's table.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/display_fixture.h"
#include "tests/support/pixel_text.h"

namespace {

using namespace zvktest;

// Every window is painted with this colour before a display, so changedBox finds exactly the
// pixels the display wrote.
constexpr plat::ColourRef kBackdrop = plat::makeColourRef(1, 2, 3);  // never in a picture

// Values below 8 go through the fixed colour table and all others become an equal grey triple, so
// a check can use this for any buffer value.
plat::ColourRef greyColour(int v) { return v < 8 ? fgio::kColorTable[v] : plat::makeColourRef(v, v, v); }

// The added 256 keeps coordinates from -256 upwards non-negative before the modulo. The result
// stays in 8..255, clear of the fixed table colours; for example (0, 0) gives 5120 % 248 = 160,
// plus 8 = 168.
uint8_t patternValue(int x, int y) { return static_cast<uint8_t>(8 + ((x + 256) * 7 + (y + 256) * 13) % 248); }

// Picks the source pixel whose centre lies nearest the centre of target pixel i. For example, 512
// source pixels on 64 target pixels give i = 0 → 4 and i = 63 → 508; 16 on 512 give i = 511 → 15.
int nearest(int i, int sourceSize, int targetSize) { return (2 * i + 1) * sourceSize / (2 * targetSize); }

class Display : public DisplayTest {
protected:
    // Both windows start in the backdrop colour, so each check can tell written pixels from
    // untouched ones.
    void SetUp() override {
        DisplayTest::SetUp();
        paint(plat::Dc::forWindow(mainWindow), kBackdrop);
        paint(plat::Dc::forWindow(overviewWindow), kBackdrop);
    }
    // The change runs while the library lock is held, so it never overlaps a display call from the
    // library.
    void setState(const std::function<void(fgio::DisplayState&)>& change) {
        kxb::LibGuard guard;
        change(fgio::displayState());
    }
};

TEST_F(Display, ShownBufferAtEveryDisplaySize) {
    struct Case {
        // Code is the size code handed to FG_SETWNDHANDLES, and size is 512 * 2^-code pixels; for
        // example -2 gives 2048 and 4 gives 32.
        int32_t code, size;
        int32_t scrollX, scrollY;
    } cases[] = {
        {-5, 16384, 0, 0}, {-4, 8192, 0, 0}, {-3, 4096, 0, 0}, {-2, 2048, 0, 0}, {-1, 1024, 0, 0},
        {0, 512, 0, 0},    {1, 256, 0, 0},   {2, 128, 0, 0},   {3, 64, 0, 0},    {4, 32, 0, 0},
        {0, 512, 5, 7},    {2, 128, 40, 30},
    };
    // One pattern serves every case; only the window handles and scroll change between rows.
    fillBuffer(1, patternValue);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "display size " << c.size << ", scroll " << c.scrollX << "/" << c.scrollY);
        FG_SETWNDHANDLES(mainWindow, c.scrollX, c.scrollY, c.code, debugWindow, overviewWindow, 0, 0, 0);
        // Each case covers a different part of the window, so the backdrop is restored before each
        // display.
        paint(plat::Dc::forWindow(mainWindow), kBackdrop);
        KXB_DISPLAY();
        const plat::Image image = mainImage();
        // At most 512 window pixels show; smaller sizes show size pixels, for example 128 for code
        // 2.
        const int shown = std::min(c.size, 512);
        // The written box runs from the scroll offset over the shown pixels and is clipped at 512.
        // The row {2, 128, 40, 30} gives 40,30 to 168,158.
        EXPECT_EQ(changedBox(image, kBackdrop), (plat::Rect{c.scrollX, c.scrollY, std::min(512, c.scrollX + shown),
                                                            std::min(512, c.scrollY + shown)}));
        // Sizes above 512 show the centre part: 512 * 512 / size source pixels from 256 - half of it.
        const int sourceSide = c.size > 512 ? 512 * 512 / c.size : 512;
        // For size 2048, sourceSide is 128 and the shown part starts at source pixel 192. For
        // sizes up to 512 it starts at 0 and covers all 512 pixels.
        const int sourceStart = 256 - sourceSide / 2;
        for (int i : {0, 1, shown / 3, shown / 2, shown - 1})
            for (int j : {0, shown / 2 + 1, shown - 2}) {
                const int sx = sourceStart + nearest(i, sourceSide, shown);
                const int sy = sourceStart + nearest(j, sourceSide, shown);
                // Scrolling pushes the last shown pixels past the window's edge. With scroll 5/7,
                // i = 511 lands at 516 and is skipped.
                if (c.scrollX + i >= 512 || c.scrollY + j >= 512) continue;
                // Buffer x is centred (source 0 → -256) and buffer y runs upwards (source row 0 →
                // 255), so the source pixel is turned back into pattern coordinates.
                EXPECT_EQ(image.colourAt(c.scrollX + i, c.scrollY + j), greyColour(patternValue(sx - 256, 255 - sy)))
                    << "window pixel " << i << "," << j;
            }
    }
}

TEST_F(Display, ShowsTheShownBufferAndNothingWithoutAMainWindow) {
    // Buffer 3 is filled and shown explicitly, so this first display proves it is the shown
    // buffer.
    fillBuffer(3, [](int, int) { return uint8_t{77}; });
    KXB_SHOWFRAMEBUFFER(3);
    KXB_DISPLAY();
    EXPECT_EQ(mainImage().colourAt(100, 100), greyColour(77));

    // With handle 0 or the large number, no main window is drawn into; each gets a different
    // buffer value so the bitmap check sees the new frame.
    for (int32_t window : {0, 999999}) {
        SCOPED_TRACE(window);
        FG_SETWNDHANDLES(window, 0, 0, 0, debugWindow, overviewWindow, 0, 0, 0);
        fillBuffer(3, [](int, int) { return uint8_t{99}; });
        paint(plat::Dc::forWindow(mainWindow), kBackdrop);
        KXB_DISPLAY();
        EXPECT_EQ(changedBox(mainImage(), kBackdrop), plat::Rect{});
        // The picture still went into the main display bitmap.
        EXPECT_EQ(plat::bitmapImage(mainBitmap()).colourAt(100, 100), greyColour(99));
    }
}

TEST_F(Display, ColourCameraShowsAColouredCopyOfTheDriversPicture) {
    // Building the store with true is what makes fgio::colourPicture non-null, as the assert below
    // requires.
    rebuildStore(true);
    uint8_t* colour = underLibraryLock([] { return fgio::colourPicture(); });
    ASSERT_NE(colour, nullptr);
    // Four bytes per position in blue, green, red, spare order; positions run row by row, 512 per
    // row.
    for (int i = 0; i < 512 * 512; ++i) {
        colour[4 * i + 0] = static_cast<uint8_t>(i);               // blue
        colour[4 * i + 1] = static_cast<uint8_t>((i * 7) >> 4);    // green
        colour[4 * i + 2] = static_cast<uint8_t>(i >> 9);          // red: the row
        colour[4 * i + 3] = 0;
    }
    // A copy made before displaying, to prove afterwards that the display does not alter the
    // driver's bytes.
    const std::vector<uint8_t> before(colour, colour + 4 * 512 * 512);
    // Each table column is a different function of v, so a byte sent through the wrong column
    // shows up. The no-collapse flag goes on every entry.
    underLibraryLock([] {
        for (int v = 0; v < 256; ++v)
            fgio::paletteTable().entries[v] = {static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2),
                                               static_cast<uint8_t>(v ^ 0x5A), fgio::kPaletteNoCollapse};
        return 0;
    });
    for (int pass = 0; pass < 2; ++pass) {  // a repaint without a new frame looks the same
        SCOPED_TRACE(pass);
        KXB_DISPLAY();
        const plat::Image image = mainImage();
        int wrong = 0;  // every pixel: each byte of every position through its own table
        for (int wy = 0; wy < 512; ++wy)
            for (int wx = 0; wx < 512; ++wx) {
                const int i = (511 - wy) * 512 + wx;  // the colour picture's rows run bottom-up
                // Red goes through column one, green through column two and blue through column
                // three. Window (0, 0) is i = 261632 with bytes red 255, green 32 and blue 0, so
                // it expects (0, 16, 0x5A).
                const plat::ColourRef expected =
                    plat::makeColourRef(255 - before[4 * i + 2], before[4 * i + 1] / 2, before[4 * i] ^ 0x5A);
                // Only the first wrong pixel is reported, so a broken mapping does not flood the
                // output with 262144 failures.
                if (image.colourAt(wx, wy) != expected && wrong++ == 0) ADD_FAILURE() << "first at " << wx << "," << wy;
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(std::memcmp(before.data(), colour, before.size()), 0) << "the driver's picture is left as it was";

    // With an operand operation, and for every other buffer, the grey picture
    // shows as it is (no palette, no fixed colours).
    fillBuffer(1, [](int, int) { return uint8_t{5}; });
    // Value 5 lies below 8, where greyColour would use the fixed table; the plain (5, 5, 5)
    // expected below shows that the operand path skips that table.
    fillBuffer(2, [](int, int) { return uint8_t{200}; });
    setState([](fgio::DisplayState& d) { d.operandOperation = "=+"; });
    KXB_DISPLAY();
    EXPECT_EQ(mainImage().colourAt(40, 40), plat::makeColourRef(5, 5, 5));
    setState([](fgio::DisplayState& d) { d.operandOperation.clear(); });
    // With the operand cleared, a buffer other than the colour camera's is shown as plain grey
    // too.
    KXB_SHOWFRAMEBUFFER(2);
    KXB_DISPLAY();
    EXPECT_EQ(mainImage().colourAt(40, 40), plat::makeColourRef(200, 200, 200));
    // The store is built again without the colour picture, so the rest of the test does not run
    // with it.
    rebuildStore(false);
}

TEST_F(Display, SummationShowsBufferTwoAndLeavesTheOverview) {
    fillBuffer(1, [](int, int) { return uint8_t{50}; });
    fillBuffer(2, [](int, int) { return uint8_t{200}; });
    // Zoom 4 would normally draw the overview; here it shows that summation leaves the overview
    // alone.
    setState([](fgio::DisplayState& d) { d.zoomFactor = 4; });
    // Summation on: the main view shows buffer 2 (200) in place of buffer 1 (50).
    ZVK_FG_SUMMPICTONOFF(1);
    KXB_DISPLAY();
    EXPECT_EQ(mainImage().colourAt(10, 10), greyColour(200));
    EXPECT_EQ(changedBox(plat::windowImage(overviewWindow), kBackdrop), plat::Rect{});
    ZVK_FG_SUMMPICTONOFF(0);
    KXB_DISPLAY();
    EXPECT_EQ(mainImage().colourAt(10, 10), greyColour(50));
    EXPECT_NE(changedBox(plat::windowImage(overviewWindow), kBackdrop), plat::Rect{});
}

TEST_F(Display, ZoomOverviewMarksTheEnlargedRegion) {
    // Only buffer 4 holds 100, and the overview checks below expect that grey.
    fillBuffer(4, [](int, int) { return uint8_t{100}; });
    const plat::ColourRef picture = greyColour(100);
    struct Case {
        int32_t centreX, centreY;
        // For centre 40/-20: left is 40 - 64 + 256 = 232 and top is 20 - 64 + 256 = 212. Zoom 4
        // encloses 512 / 4 = 128 pixels, so the last column is left + 127.
        int left, top;  // the rectangle's corner: centre - 64 + 256, with y downwards
    } cases[] = {{0, 0, 192, 192}, {40, -20, 232, 212}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "centre " << c.centreX << "/" << c.centreY);
        setState([&](fgio::DisplayState& d) {
            d.zoomFactor = 4;
            d.zoomCentreX = c.centreX;
            d.zoomCentreY = c.centreY;
        });
        KXB_DISPLAY();
        const plat::Image o = plat::windowImage(overviewWindow);
        const int right = c.left + 127, bottom = c.top + 127, midX = c.left + 64, midY = c.top + 64;
        // The 8-pixel pen runs along the outline, left and top edge and the
        // last column and row inside.
        for (auto [x, y] : {std::pair{c.left - 3, midY + 1}, {c.left + 3, midY + 1}, {right + 3, midY + 1},
                            {midX + 1, c.top - 3}, {midX + 1, bottom + 3}})
            EXPECT_EQ(o.colourAt(x, y), kBlue) << x << "," << y;
        // Points 6 pixels off the outline, and a far corner, keep the picture; together with the
        // checks 3 pixels off, this bounds the pen's width.
        for (auto [x, y] : {std::pair{c.left - 6, midY + 1}, {right + 6, midY + 1}, {midX + 1, c.top - 6}, {20, 20}})
            EXPECT_EQ(o.colourAt(x, y), picture) << x << "," << y;
        // Inside, the cross hatch lies on multiples of 8 and the picture shows between.
        EXPECT_EQ(o.colourAt(256, 257), kBlue);
        // A point on row 256 inside the region belongs to the horizontal hatch line, while (259,
        // 261) lies between lines.
        EXPECT_EQ(o.colourAt(257, 256), kBlue);
        EXPECT_EQ(o.colourAt(259, 261), picture);
    }
    // Zoom drawing off: the overview window is not touched.
    paint(plat::Dc::forWindow(overviewWindow), kBackdrop);
    // The overview was repainted just before, so any pixel the display wrote would show.
    setState([](fgio::DisplayState& d) { d.overviewDrawing = false; });
    KXB_DISPLAY();
    EXPECT_EQ(changedBox(plat::windowImage(overviewWindow), kBackdrop), plat::Rect{});
    // No overview window: the main view still comes.
    setState([](fgio::DisplayState& d) { d.overviewDrawing = true; });
    // Overview handle 0: there is no overview to draw into, yet the main view must still be
    // written.
    FG_SETWNDHANDLES(mainWindow, 0, 0, 0, debugWindow, 0, 0, 0, 0);
    paint(plat::Dc::forWindow(mainWindow), kBackdrop);
    KXB_DISPLAY();
    EXPECT_NE(changedBox(mainImage(), kBackdrop), plat::Rect{});
}

TEST_F(Display, GridOrderPutsTheScaleUnderOverOrNowhere) {
    struct Case {
        int32_t order;
        // Order -1 draws no scale, order 0 draws the scale over the square, and order 1 draws the
        // square over the scale, which still shows outside it.
        plat::ColourRef onEdge;  // where the x axis crosses the window's left edge
        bool scale;
    } cases[] = {{-1, kRed, false}, {0, kBlue, true}, {1, kRed, true}};
    int32_t window = -1;
    // A red window square from 206 to 306. Its left edge crosses the x axis at (206, 256), while
    // (206, 230) is square edge only and stays red in every case.
    ASSERT_EQ(SCR_DEFINEWINDOWATXY(206, 206, 306, 306, static_cast<int32_t>(kRed), &window), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        setState([&](fgio::DisplayState& d) { d.gridOrder = c.order; });
        KXB_DISPLAY();
        const plat::Image image = mainImage();
        EXPECT_EQ(image.colourAt(206, 256), c.onEdge);
        EXPECT_EQ(image.colourAt(206, 230), kRed);
        // (400, 256) lies on the x axis outside the square, so it is blue exactly when a scale is
        // drawn.
        EXPECT_EQ(image.colourAt(400, 256) == kBlue, c.scale) << "the x axis outside the square";
        EXPECT_EQ(countColour(image, kBlue) > 0, c.scale);
    }
}

TEST_F(Display, DebugModesWriteTheirTexts) {
    setState([](fgio::DisplayState& d) {
        d.frameRateText = "FPS: 25.00";
        d.readTimeText = "BE:   3.50";
        d.frameTimeText = "GES:  12.00";
        d.blackPixelCount = 42;
    });
    // Counts black text pixels in a rectangle; the right and bottom edges are excluded.
    auto blackIn = [](const plat::Image& image, plat::Rect r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += image.colourAt(x, y) == kBlack;
        return n;
    };
    KXB_DISPLAY();
    // Debug mode 0 draws no text, so the top-left corner holds no black.
    EXPECT_EQ(blackIn(mainImage(), {0, 0, 250, 100}), 0);

    setState([](fgio::DisplayState& d) { d.debugMode = 1; });
    KXB_DISPLAY();
    const plat::Image timed = mainImage();
    // In mode 1 each of the six text slots holds some black.
    for (plat::Rect r : {plat::Rect{110, 10, 220, 28}, {10, 30, 100, 48}, {110, 30, 220, 48}, {10, 50, 100, 68},
                         {110, 50, 220, 68}, {10, 70, 100, 88}})
        EXPECT_GT(blackIn(timed, r), 0) << r.left << "," << r.top;
    // The display builds the BLP text from the count of 42; both part-time texts are 6 characters.
    const fgio::DisplayState d = displayStateCopy();
    EXPECT_EQ(d.blackPixelText, "BLP: 42");
    EXPECT_EQ(d.firstPartTimeText.size(), 6u);
    EXPECT_EQ(d.secondPartTimeText.size(), 6u);
    EXPECT_EQ(timed.colourAt(8, 72), greyColour(128)) << "transparent background";

    // Mode 999 writes only the one text at (10, 70), on an opaque white background.
    setState([](fgio::DisplayState& s) { s.debugMode = 999; });
    KXB_DISPLAY();
    const plat::Image rate = mainImage();
    EXPECT_GT(blackIn(rate, {10, 70, 100, 88}), 0);
    EXPECT_EQ(rate.colourAt(10, 70), kWhite) << "opaque background";
    EXPECT_EQ(blackIn(rate, {110, 10, 220, 68}), 0);
}

TEST_F(Display, DisplacementIsTheRoundedTenthOfTheSums) {
    auto displacement = [] {
        // Both outputs start at -99, so an output left unwritten would show.
        int32_t x = -99, y = -99;
        KXB_GETXYDISPLACEMENT(&x, &y);
        return std::pair{x, y};
    };
    // The call names buffer 12345 and still adds to the displacement sums.
    KXB_MOVEFRAMEBUFFER(12345, 15, -15);
    EXPECT_EQ(displacement(), (std::pair{2, -2}));  // 1.5 and -1.5 to even
    KXB_MOVEFRAMEBUFFER(0, 10, 40);
    EXPECT_EQ(displacement(), (std::pair{2, 2}));  // 2.5 to even, 25 / 10
    // Showing a buffer sets both sums back to zero.
    KXB_SHOWFRAMEBUFFER(3);
    EXPECT_EQ(displacement(), (std::pair{0, 0}));
    KXB_MOVEFRAMEBUFFER(0, 7, 0);
    KXB_SHOWFRAMEBUFFER(5);
    EXPECT_EQ(displacement(), (std::pair{0, 0})) << "cleared even for a number that names no buffer";
    // Buffer 5 leaves buffer 3 shown, although the sums were still cleared.
    EXPECT_EQ(underLibraryLock([] { return fgio::shownBufferNumber(); }), 3);
    KXB_MOVEFRAMEBUFFER(0, INT_MAX, INT_MIN);
    KXB_MOVEFRAMEBUFFER(0, INT_MAX, INT_MIN);
    // INT_MAX twice saturates at INT_MAX, and its tenth, 214748364.7, rounds to 214748365. INT_MIN
    // saturates the same way, giving -214748365.
    EXPECT_EQ(displacement(), (std::pair{214748365, -214748365})) << "the sums saturate";
    // Null outputs must be accepted without a crash.
    KXB_GETXYDISPLACEMENT(nullptr, nullptr);
}

// Depends on x only, so every row gives the same profile. The 300 keeps x from -256 non-negative,
// and values stay in 20..219; x = -256 gives 64.
uint8_t profileValue(int x, int) { return static_cast<uint8_t>(20 + (x + 300) % 200); }

TEST_F(Display, ProfileLineReadsOneRowBetweenTheCornerMasks) {
    fillBuffer(1, profileValue);
    struct Case {
        const char* ecke;
        int32_t row, divisor;
        // ECKE 6 fills points 6..505, that is 6 masked at each end. ECKE 256 or 300 fills none
        // (last -1), and ECKE 0 or below fills all 512.
        int first, last;  // points filled from the picture
    } cases[] = {
        {"6", 10, 2, 6, 505},   {"0", 10, 1, 0, 511},    {"-5", 10, 1, 0, 511}, {"300", 10, 1, 0, -1},
        {"256", 10, 1, 0, -1},  {"6", 10, 0, 6, 505},    {"6", 10, -2, 6, 505}, {"0", 300, 1, 0, 511},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ECKE " << c.ecke << ", row " << c.row << ", divisor " << c.divisor);
        plat::profileWrite("SYSTEM", "ECKE", c.ecke);
        int32_t smallest = 1000, largest = -1000;
        // Counting hand-overs before and after shows that the call made exactly one.
        const uint64_t before = underLibraryLock([] { return kxb::lastProfileHandOver().count; });
        ASSERT_EQ(KXB_SHOWLINE(c.row, 3, 400, &smallest, &largest, c.divisor, 7), 0);
        const kxb::ProfileHandOver p = underLibraryLock([] { return kxb::lastProfileHandOver(); });
        EXPECT_EQ(p.count, before + 1);
        EXPECT_EQ(p.objectNumber, 7);
        // Divisor 0 is treated as 1. A negative divisor is used as given, so -2 yields 400 + g /
        // 2.
        const int divisor = c.divisor == 0 ? 1 : c.divisor;
        int expectSmallest = 1000, expectLargest = -1000;
        for (int i = 0; i < 512; ++i) {
            const bool filled = i >= c.first && i <= c.last;
            // Row 300 lies outside the buffer, so its values count as 0 and filled points sit at y
            // = 400.
            const int g = c.row > 255 ? 0 : profileValue(i - 256, c.row);
            // Filled points give y = 400 - g / divisor, and masked points sit at (i, 256). With
            // ECKE 6 and divisor 2, i = 6 is x = -250 and g = 70, giving y = 365.
            const kxb::ProfilePoint expected = filled ? kxb::ProfilePoint{i, 400 - g / divisor} : kxb::ProfilePoint{i, 256};
            EXPECT_EQ(p.points[i].x, expected.x) << i;
            EXPECT_EQ(p.points[i].y, expected.y) << i;
            if (filled) {
                expectSmallest = std::min(expectSmallest, g);
                expectLargest = std::max(expectLargest, g);
            }
        }
        // Entries past the 512 profile points stay zero.
        EXPECT_EQ(p.points[512].x, 0);
        EXPECT_EQ(p.points[2000].y, 0);
        // Smallest and largest cover filled points only. With nothing filled they stay at the
        // caller's 1000 and -1000.
        EXPECT_EQ(smallest, expectSmallest);
        EXPECT_EQ(largest, expectLargest);
        EXPECT_EQ(p.smallest, smallest);
        EXPECT_EQ(p.largest, largest);
    }
    // The caller's values are merged, not reset.
    int32_t smallest = 0, largest = 255;
    // The caller's 0 and 255 already lie outside the row's range of 20..219, so merging keeps
    // them.
    plat::profileWrite("SYSTEM", "ECKE", "0");
    KXB_SHOWLINE(10, 0, 400, &smallest, &largest, 1, 7);
    EXPECT_EQ(smallest, 0);
    EXPECT_EQ(largest, 255);
    int32_t v = 0;
    // A null smallest or largest pointer makes the call return -1.
    EXPECT_EQ(KXB_SHOWLINE(0, 0, 0, nullptr, &v, 1, 1), -1);
    EXPECT_EQ(KXB_SHOWLINE(0, 0, 0, &v, nullptr, 1, 1), -1);
}

// The live thread and the host's thread both display; the host draws and
// moves meanwhile, and the GUI copies the back image. Under ThreadSanitizer
// this shows any state the display shares without the library lock.
TEST_F(Display, ViewsFromTwoThreadsWhileTheHostDrawsAndCopies) {
    fillBuffer(1, sceneGrey);
    // Scale order 0 makes every display draw the blue scale that the final check expects.
    setState([](fgio::DisplayState& d) { d.gridOrder = 0; });
    // Lets the GUI thread keep copying until the live thread has finished all its displays.
    std::atomic<bool> stop{false};
    std::thread live([&] {
        for (int i = 0; i < 40; ++i) KXB_DISPLAY();
    });
    std::thread gui([&] {
        while (!stop.load()) plat::readWindowImage(mainWindow, [](const uint32_t*, int, int, int) {});
    });
    // Between displays the host draws a line, moves the buffer, draws the scale and changes the
    // palette.
    for (int i = 0; i < 40; ++i) {
        KXB_DISPLAY();
        GR_SETDRAWPAR(i % 2);
        GR_DRAWLINE(-10, i, 10, i, 1, 1.0, 1.0);
        KXB_MOVEFRAMEBUFFER(0, 1, 1);
        DRW2_KOORDSKAL(10.0, 10.0);
        KXB_CVCLINCOLPAL();
    }
    // The live thread is joined before stop is set, so the GUI copies for the whole time both
    // threads display.
    live.join();
    stop = true;
    gui.join();
    KXB_DISPLAY();
    EXPECT_EQ(countColour(mainImage(), kBlue) > 0, true);
}

// ---- Pictures for a person -------------------------------------------------------------

TEST_F(Display, ComposedViewsAsPictures) {
    installDefaultSettings();
    plat::profileWrite("SYSTEM", "kmt", "1");
    plat::profileWrite("SYSTEM", "ecke", "3");
    plat::profileWrite("SYSTEM", "colecke", "16711680");
    initype::refreshDisplayCon();
    fillBuffer(1, sceneGrey);
    fillBuffer(4, sceneGrey);
    // Palette 2 makes the grey pictures and palette 3 the false-colour one, as the file names
    // record.
    ASSERT_EQ(KXB_CVCCOLPALINI(2), 0);
    setState([](fgio::DisplayState& d) { d.gridOrder = -1; });
    KXB_DISPLAY();
    saveArtifact(mainImage(), "display_grey_without_scale.png");
    setState([](fgio::DisplayState& d) { d.gridOrder = 0; });
    KXB_DISPLAY();
    saveArtifact(mainImage(), "display_grey_with_scale.png");
    ASSERT_EQ(KXB_CVCCOLPALINI(3), 0);
    KXB_DISPLAY();
    saveArtifact(mainImage(), "display_false_colour_with_scale.png");
    ASSERT_EQ(KXB_CVCCOLPALINI(2), 0);
    FG_SETWNDHANDLES(mainWindow, 0, 0, -2, debugWindow, overviewWindow, 0, 0, 0);  // display size 2048
    KXB_DISPLAY();
    saveArtifact(mainImage(), "display_size_2048_with_scale.png");
    FG_SETWNDHANDLES(mainWindow, 0, 0, 2, debugWindow, overviewWindow, 0, 0, 0);  // 128, line width 4
    // The 128 view covers only part of the window, so without the backdrop the old 2048 picture
    // would stay around it.
    paint(plat::Dc::forWindow(mainWindow), kBackdrop);
    KXB_DISPLAY();
    saveArtifact(mainImage(), "display_size_128_with_scale.png");
    FG_SETWNDHANDLES(mainWindow, 0, 0, 0, debugWindow, overviewWindow, 0, 0, 0);
    setState([](fgio::DisplayState& d) {
        d.zoomFactor = 4;
        d.zoomCentreX = -60;
        d.zoomCentreY = 40;
    });
    KXB_DISPLAY();
    saveArtifact(mainImage(), "display_zoom_4_with_scale.png");
    saveArtifact(plat::windowImage(overviewWindow), "display_zoom_4_overview.png");
    // Centre 900 lies far outside the picture, which turns the axes into the scale bar.
    setState([](fgio::DisplayState& d) {
        d.zoomFactor = 1;
        d.zoomCentreX = d.zoomCentreY = 0;
        d.coordinateCentreX = 900;
        d.coordinateCentreY = 900;
    });
    KXB_DISPLAY();
    saveArtifact(mainImage(), "display_scale_bar.png");
}

}  // namespace

// Guards the picture-source, zoom, coordinate-centre and display-parameter
// exports: zoom limits, a zoom round trip that keeps the millimetres, the
// coordinate centre at zoom 1 and 2, the summed picture ended from the host's
// message pump, font and drawing sizes. Add a zoom factor or a font mode as a
// row of the tables below.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "tests/support/scr_host_fixture.h"

namespace {

using zvktest::ScrHostTest;

// A window's two corners in millimetres, as SCR_GETOBJECTPARAMSREALWORLD hands them back.
struct Mm {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
// Reads object nr's corners in millimetres and drops its colour, angle and radius; a failing call
// is only an EXPECT, so the test goes on with whatever the corners hold.
Mm cornersMm(int32_t nr) {
    Mm m;
    int32_t colour = 0;
    float angle = 0, radius = 0;
    EXPECT_EQ(SCR_GETOBJECTPARAMSREALWORLD(nr, &colour, &angle, &radius, &m.x1, &m.y1, &m.x2, &m.y2), 0);
    return m;
}

using ZoomTest = ScrHostTest;

// Each case first pushes the zoom centre far outside (1000, -1000), then zooms, so the centre must
// land on the limit of the new factor. Each limit equals 256 - 256/f - f except factor 1, where it
// is 0: for f = 4 that is 256 - 64 - 4 = 188. The requested centre follows the clamped value, and
// the previous centre keeps the 1000 set before the call.
TEST_F(ZoomTest, CentreIsClampedToTheLimitOfTheNewFactor) {
    struct Case { int32_t factor, limit; } cases[] = {{2, 126}, {4, 188}, {8, 216}, {128, 126}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        {
            // The shared display state is written under the library lock, as the exports write it.
            kxb::LibGuard guard;
            display().zoomCentreX = 1000;
            display().zoomCentreY = -1000;
        }
        ASSERT_EQ(SCR_ZOOMWINDOW(c.factor), 0);
        EXPECT_EQ(display().zoomFactor, c.factor);
        EXPECT_EQ(display().zoomCentreX, c.limit);
        EXPECT_EQ(display().zoomCentreY, -c.limit);
        EXPECT_EQ(display().requestedZoomCentreX, c.limit);
        EXPECT_EQ(display().previousZoomCentreX, 1000);
    }
}

// At zoom 2 the coordinate centre and every object scale about pixel 256: 300 becomes 2 * (300 -
// 256) + 256 = 344. The millimetre corners must not change, and zooming back to 1 must restore the
// pixels, the centre and the millimetres exactly.
TEST_F(ZoomTest, ZoomInAndBackKeepsTheWindowInMillimetres) {
    const int32_t nr = window(200, 180, 320, 260);
    ASSERT_GE(nr, 1);
    ASSERT_EQ(SCR_SETKOORDZ(300.0f, 256.0f), 0);
    const Mm start = cornersMm(nr);
    const scro::ScreenObjectSlot before = slot(nr);

    ASSERT_EQ(SCR_ZOOMWINDOW(2), 0);
    EXPECT_DOUBLE_EQ(display().coordinateCentreX, 344.0);
    EXPECT_DOUBLE_EQ(display().coordinateCentreY, 256.0);
    EXPECT_DOUBLE_EQ(slot(nr).x1, 2 * (before.x1 - 256) + 256) << "objects scale about 256";
    const Mm zoomed = cornersMm(nr);
    EXPECT_FLOAT_EQ(zoomed.x1, start.x1);
    EXPECT_FLOAT_EQ(zoomed.y2, start.y2);

    ASSERT_EQ(SCR_ZOOMWINDOW(1), 0);
    EXPECT_EQ(display().zoomCentreX, 0) << "the same zoom centre as a fresh start";
    EXPECT_DOUBLE_EQ(display().coordinateCentreX, 300.0);
    EXPECT_DOUBLE_EQ(slot(nr).x1, before.x1);
    EXPECT_DOUBLE_EQ(slot(nr).y2, before.y2);
    const Mm back = cornersMm(nr);
    EXPECT_FLOAT_EQ(back.x1, start.x1);
    EXPECT_FLOAT_EQ(back.y1, start.y1);
    EXPECT_FLOAT_EQ(back.x2, start.x2);
    EXPECT_FLOAT_EQ(back.y2, start.y2);
}

// The first zoom, from 1 to 4, sets the previous factor to 1. A refused factor returns 400 and
// must leave both the factor and the previous factor as they were.
TEST_F(ZoomTest, FactorBelowOneIsRefusedAndChangesNothing) {
    ASSERT_EQ(SCR_ZOOMWINDOW(4), 0);
    for (int32_t f : {0, -2, INT32_MIN}) {
        EXPECT_EQ(SCR_ZOOMWINDOW(f), 400) << f;
        EXPECT_EQ(display().zoomFactor, 4);
        EXPECT_EQ(display().previousZoomFactor, 1);
    }
}

// At zoom 2 the requested zoom centre is clamped to 126, the limit for that factor in the table
// above. Points beyond 512 are refused with 402, and the pointers for the millimetre offsets may
// be null.
TEST_F(ZoomTest, ZoomCentrePointIsClampedAndFarPointsRefused) {
    ASSERT_EQ(SCR_ZOOMWINDOW(2), 0);
    {
        kxb::LibGuard guard;
        display().mainScaleCode = 1;  // display points count twice
    }
    float cx = 0, cy = 0;
    // 278 * 2 - 256 = 300 to the right, 256 - 0 = 256 upwards: both beyond 126.
    ASSERT_EQ(SCR_DEFINEZOOMCENTER(278, 0, &cx, &cy), 0);
    EXPECT_EQ(display().requestedZoomCentreX, 126);
    EXPECT_EQ(display().requestedZoomCentreY, 126);
    // The offsets are converted as display points would be.
    EXPECT_FLOAT_EQ(cx, scro::PixelToMmX(126));
    EXPECT_FLOAT_EQ(cy, scro::PixelToMmY(126));

    EXPECT_EQ(SCR_DEFINEZOOMCENTER(513, 0, &cx, &cy), 402);
    EXPECT_EQ(SCR_DEFINEZOOMCENTER(0, -513, nullptr, nullptr), 402);
    EXPECT_EQ(display().requestedZoomCentreX, 126) << "a refused point changes nothing";

    {
        // Copying the request into the zoom centre by hand makes the state look as if a zoomed
        // read had taken the request over. Going back to zoom 1 must then reset both coordinates
        // to 0.
        kxb::LibGuard guard;  // the next zoomed read takes the request over
        display().zoomCentreX = display().requestedZoomCentreX;
        display().zoomCentreY = display().requestedZoomCentreY;
    }
    ASSERT_EQ(SCR_ZOOMWINDOW(1), 0);
    EXPECT_EQ(display().zoomCentreX, 0);
    EXPECT_EQ(display().zoomCentreY, 0);
}

using KoordZTest = ScrHostTest;

// At zoom 1 the centre is clamped to 0..511, so 600 and -5 become 511 and 0. At zoom 2 a centre of
// 300 is stored as the zoomed 344 but read back as 300, in unzoomed pixels. A NaN returns -1 and
// keeps the stored centre.
TEST_F(KoordZTest, SetAndReadAtZoomOneAndTwo) {
    ASSERT_EQ(SCR_SETKOORDZ(600.0f, -5.0f), 0);
    EXPECT_DOUBLE_EQ(display().coordinateCentreX, 511.0);
    EXPECT_DOUBLE_EQ(display().coordinateCentreY, 0.0);
    float x = 0, y = 0;
    ASSERT_EQ(SCR_GETKOORDZ(&x, &y), 0);
    EXPECT_EQ(x, 511.0f);
    EXPECT_EQ(y, 0.0f);

    ASSERT_EQ(SCR_SETKOORDZ(256.0f, 256.0f), 0);
    ASSERT_EQ(SCR_ZOOMWINDOW(2), 0);
    ASSERT_EQ(SCR_SETKOORDZ(300.0f, 256.0f), 0);
    EXPECT_DOUBLE_EQ(display().coordinateCentreX, 344.0);
    ASSERT_EQ(SCR_GETKOORDZ(&x, &y), 0);
    EXPECT_EQ(x, 300.0f);
    EXPECT_EQ(y, 256.0f);

    EXPECT_EQ(SCR_SETKOORDZ(NAN, 0.0f), -1);
    EXPECT_DOUBLE_EQ(display().coordinateCentreX, 344.0) << "a value that is no number changes nothing";
}

// The window was placed with the centre at 256, so moving the centre to 300 shifts x1 by 44.
// Setting the same centre a second time must move nothing, in pixels or in millimetres.
TEST_F(KoordZTest, ObjectsMoveWithTheCentreAndKeepTheirMillimetres) {
    const int32_t nr = window(200, 180, 320, 260);
    ASSERT_GE(nr, 1);
    const double x1 = slot(nr).x1;
    ASSERT_EQ(SCR_SETKOORDZ(300.0f, 200.0f), 0);
    EXPECT_DOUBLE_EQ(slot(nr).x1, x1 + 44.0);
    const Mm moved = cornersMm(nr);
    ASSERT_EQ(SCR_SETKOORDZ(300.0f, 200.0f), 0);  // the same centre again: nothing moves
    EXPECT_DOUBLE_EQ(slot(nr).x1, x1 + 44.0);
    EXPECT_FLOAT_EQ(cornersMm(nr).x1, moved.x1);
}

// ---- The summed picture, ended from the host's message pump ----------------------

std::atomic<int> g_passes{0};
// -99 marks that the pump never reached the pass that stores a result.
std::atomic<int> g_innerResult{-99};

// The message handler counts the pump's passes and raises the exit flag on the third, which ends
// the summation loop inside SCR_SELECTSOURCE.
void pumpExitsOnThirdPass() {
    if (++g_passes == 3) IO_EXITPROC();
}
// Selects the live source from inside the running summation, on the second pass, and keeps that
// inner call's return code for the test.
void pumpSelectsLiveOnSecondPass() {
    if (++g_passes == 2) g_innerResult = SCR_SELECTSOURCE(1);
}

// Buffers 1 and 2 are filled with 10 and 77, and buffer 4 is shown, so that any copy or change of
// the shown buffer can be detected. The pump counters are reset before each test.
class SourceTest : public ScrHostTest {
protected:
    static constexpr int32_t kShownBefore = 4;  // no source selection shows it

    void SetUp() override {
        ScrHostTest::SetUp();
        fill(1, 10);
        fill(2, 77);
        KXB_SHOWFRAMEBUFFER(kShownBefore);
        g_passes = 0;
        g_innerResult = -99;
    }
    // Removes the pump and switches live and summation off, so the next test starts without a
    // running source.
    void TearDown() override {
        IO_SETMESSAGEHANDLER(nullptr);
        KXB_LIVEON(0);
        ZVK_FG_SUMMPICTONOFF(0);
        IO_ISEXIT();
        ScrHostTest::TearDown();
    }
    static void fill(int32_t n, uint8_t v) {
        kxb::LibGuard guard;
        std::memset(fgio::bufferAddress(n), v, fgio::kPictureBytes);
    }
    // After the live pass that may still be summing has ended.
    static uint8_t pixel(int32_t n) {
        kxb::LibGuard guard;
        fgio::waitForLiveCallbackIdle();
        return fgio::bufferAddress(n)[12345];
    }
};

// The summation returns -1 once the exit flag stops it. Buffer 1 then holds the summed picture, so
// it no longer holds its fill of 10, and buffer 2 stays active and shown.
TEST_F(SourceTest, SummedPictureEndsWithTheExitFlagAndIsCopiedToBufferOne) {
    IO_SETMESSAGEHANDLER(&pumpExitsOnThirdPass);
    EXPECT_EQ(SCR_SELECTSOURCE(2), -1);
    EXPECT_GE(g_passes.load(), 3);
    EXPECT_EQ(pixel(1), pixel(2)) << "the summed picture copied into buffer 1";
    EXPECT_NE(pixel(1), 10);
    EXPECT_EQ(fgio::activeBufferNumber(), 2);
    EXPECT_EQ(shownBuffer(), 2);
    EXPECT_EQ(display().summationThreshold, 120) << "the larger edge threshold of the CON record";
}

// The inner live selection succeeds (0) and the outer summation returns -1. Buffer 1 is copied
// onto itself, so it keeps its fill of 10.
TEST_F(SourceTest, LiveSelectedFromThePumpEndsTheSummationOnBufferOne) {
    IO_SETMESSAGEHANDLER(&pumpSelectsLiveOnSecondPass);
    EXPECT_EQ(SCR_SELECTSOURCE(3), -1);
    EXPECT_EQ(g_innerResult.load(), 0);
    EXPECT_EQ(pixel(1), 10) << "buffer 1 copied onto itself";
    EXPECT_EQ(fgio::activeBufferNumber(), 1);
    EXPECT_EQ(shownBuffer(), 1);
    EXPECT_EQ(scro::Store().sourceBuffer, 1);
}

// With no pump installed nothing can raise the exit flag, and the call still returns -1 at once
// with the copy made.
TEST_F(SourceTest, SummedPictureWithoutAPumpReturnsAtOnce) {
    IO_SETMESSAGEHANDLER(nullptr);
    EXPECT_EQ(SCR_SELECTSOURCE(2), -1);
    EXPECT_EQ(pixel(1), pixel(2));
}

// Unknown types are refused with 401 only after the common step has applied obot=3 as the grid
// order. The source buffer stays 1. A still picture (0) then raises the exit flag.
TEST_F(SourceTest, UnknownTypesAreRefusedAfterTheCommonStep) {
    settings({"obot=3"});
    for (int32_t type : {6, -1, INT32_MAX}) {
        EXPECT_EQ(SCR_SELECTSOURCE(type), 401) << type;
        EXPECT_EQ(display().gridOrder, 3);
        EXPECT_EQ(scro::Store().sourceBuffer, 1);
    }
    EXPECT_EQ(SCR_SELECTSOURCE(0), 0);
    EXPECT_EQ(fgio::activeBufferNumber(), 1);
    EXPECT_EQ(shownBuffer(), 1);
    EXPECT_NE(IO_ISEXIT(), 0) << "a still picture ends a running summation";
}

// ---- Font and drawing sizes ----------------------------------------------------------

using DisplayParamTest = ScrHostTest;

// Modes below -1 are stored as 1, while -1 and the positive modes are kept as given. A
// 100-character name is cut to 31 characters plus the terminator. A null name returns -1, and null
// height and mode pointers are allowed when reading.
TEST_F(DisplayParamTest, FontModesAndName) {
    struct Case { int32_t mode, stored; } cases[] = {{-3, 1}, {-2, 1}, {-1, -1}, {1, 1}, {2, 2}, {7, 7}};
    for (const Case& c : cases) {
        ASSERT_EQ(SCR_SETFONTPARAM("Courier", 14, c.mode), 0);
        char name[32] = {};
        int32_t height = 0, mode = 0;
        ASSERT_EQ(SCR_GETFONTPARAM(name, &height, &mode), 0);
        EXPECT_STREQ(name, "Courier");
        EXPECT_EQ(height, 14);
        EXPECT_EQ(mode, c.stored) << c.mode;
    }
    const std::string longName(100, 'B');
    ASSERT_EQ(SCR_SETFONTPARAM(longName.c_str(), 20, 1), 0);
    char name[32];
    ASSERT_EQ(SCR_GETFONTPARAM(name, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(name), std::string(31, 'B')) << "fits a buffer of 32";
    EXPECT_EQ(SCR_SETFONTPARAM(nullptr, 20, 1), -1);
}

// An odd grip size rounds up to the next even number, so 7 becomes 8 and -3 becomes -2. The
// minimum window is three times the stored grip: 8 * 3 = 24, 10 * 3 = 30 and -2 * 3 = -6. The last
// call puts the grip back to 10.
TEST_F(DisplayParamTest, GripSizeRoundsUpToEven) {
    struct Case { int32_t grip, stored, minWindow; } cases[] = {{7, 8, 24}, {10, 10, 30}, {-3, -2, -6}};
    for (const Case& c : cases) {
        ASSERT_EQ(SCR_SETSCREENPARAM(c.grip, 3, 15, 5), 0);
        int32_t g = 0, a = 0, b = 0, d = 0;
        ASSERT_EQ(SCR_GETSCREENPARAM(&g, &a, &b, &d), 0);
        EXPECT_EQ(g, c.stored);
        EXPECT_EQ(a, 3);
        EXPECT_EQ(b, 15);
        EXPECT_EQ(d, 5);
        EXPECT_EQ(scro::Store().minGripWindow, c.minWindow);
    }
    ASSERT_EQ(SCR_SETSCREENPARAM(10, 3, 15, 5), 0);
}

std::atomic<int> g_repaintPasses{0};
void countPass() { ++g_repaintPasses; }

// A repaint runs the pump exactly once and raises the views count, except with silent=1, where
// views stays at 1. SCR_WHOAREYOU must write a terminated text shorter than the 1001-character
// buffer.
TEST_F(DisplayParamTest, RepaintPumpsOnceThenRedisplaysUnlessSilent) {
    IO_SETMESSAGEHANDLER(&countPass);
    g_repaintPasses = 0;
    EXPECT_EQ(SCR_REPAINT(), 0);
    EXPECT_EQ(g_repaintPasses.load(), 1);
    EXPECT_EQ(views, 1);
    settings({"silent=1"});
    EXPECT_EQ(SCR_REPAINT(), 0);
    EXPECT_EQ(views, 1);
    IO_SETMESSAGEHANDLER(nullptr);

    std::string text(1001, 'x');
    SCR_WHOAREYOU(text.data());
    EXPECT_LT(std::strlen(text.c_str()), 1001u);
}

}  // namespace

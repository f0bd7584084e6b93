// Guards the SCR_ exports that set up the store and create objects, driven
// through the C interface with display points as a host sends them: the
// scaling by the main scale code, the placement band, the slots taken, the
// millimetre outputs, distance lines and the redisplay after each change.
// A new case is a row of the nearest table, or a test of its own for a new export.
#include <gtest/gtest.h>

#include <cmath>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "tests/support/scr_host_fixture.h"
#include "tests/support/test_env.h"

namespace {

using namespace scro;
using zvktest::ScrHostTest;

constexpr int32_t kRed = 0x000000FF;
constexpr int32_t kGreen = 0x0000FF00;
constexpr int32_t kBlue = 0x00FF0000;
constexpr int32_t kYellow = 0x0000FFFF;

// Millimetres of a display coordinate at 15 µm pixels, zoom 1, centred.
double mmX(double x) { return (x - 256.0) * 15.0 / 1000.0; }
double mmY(double y) { return (256.0 - y) * 15.0 / 1000.0; }

// The rows trace the scaling. Code 0 keeps 100. Codes 1 and 2 multiply by 2 and 4, so 100 becomes
// 200 and 400. Codes -1 and -2 pull the point toward 256 by a half and a quarter: 300 becomes 256
// + 44 / 2 = 278, and 0 becomes 256 - 256 / 4 = 192.
TEST_F(ScrHostTest, DisplayPointsAreScaledByTheMainScaleCode) {
    struct Row {
        int32_t code, display, picture;
    };
    const Row rows[] = {
        {0, 100, 100}, {1, 100, 200},  {2, 100, 400},  {-1, 300, 278},
        {-2, 0, 192},  {-1, 257, 256}, {-1, 259, 258},  // halves go to the even neighbour
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "code " << r.code << " display " << r.display);
        // The scale code is read at each call, so changing the fixture's display between rows is
        // enough.
        display().mainScaleCode = r.code;
        float x = 0.0f, y = 0.0f;
        // Radius meters are placed without any band, so the scaled point shows as it is.
        const int32_t n = SCR_DEFINERADIUSMETER(r.display, r.display, 0, &x, &y);
        // Defined objects go to slots 1 to kLastSlot. Slot 0 holds the cursor cross, so a result
        // outside this range means nothing was made.
        ASSERT_TRUE(n >= 1 && n <= kLastSlot);
        EXPECT_EQ(slot(n).x1, r.picture);
        EXPECT_EQ(slot(n).y1, r.picture);
        EXPECT_NEAR(x, mmX(r.picture), 1e-5);
        EXPECT_NEAR(y, mmY(r.picture), 1e-5);
        // Deleting each meter frees its slot, so the rows do not fill the store.
        EXPECT_EQ(SCR_DELETE(n), 0);
    }
}

// Placement band: y 600 lies outside it, so the call returns 402 and leaves both the slot and the
// outputs alone. Mode 2 is not a cross mode, yet it still converts the point: 356 and 156 are 100
// pixels right of and above 256, which is 1.5 mm each.
TEST_F(ScrHostTest, CursorCrossNeedsThePlacementBandAndAKnownMode) {
    float x = -7.0f, y = -7.0f;
    EXPECT_EQ(SCR_DRAWCROSSATXY(0, 5, 600, 0, &x, &y), 402);
    EXPECT_FALSE(slot(0).inUse) << "nothing is made outside the band";
    EXPECT_EQ(x, -7.0f) << "outputs untouched";

    EXPECT_EQ(SCR_DRAWCROSSATXY(2, 356, 156, 0, &x, &y), 0);
    EXPECT_FALSE(slot(0).inUse) << "another mode makes nothing";
    EXPECT_NEAR(x, 1.5, 1e-6) << "but reports the point";
    EXPECT_NEAR(y, 1.5, 1e-6);

    // Mode 0 is the short cross. Colour 0 gives it yellow. Mode 1 rewrites the same slot 0 as a
    // full-line cross in the colour passed in. Null output pointers are accepted.
    EXPECT_EQ(SCR_DRAWCROSSATXY(0, 356, 156, 0, &x, &y), 0);
    EXPECT_EQ(slot(0).kind, kCursorCross);
    EXPECT_EQ(slot(0).colour, kYellow);
    EXPECT_EQ(SCR_DRAWCROSSATXY(1, 300, 300, kGreen, nullptr, nullptr), 0);
    EXPECT_EQ(slot(0).kind, kCursorCrossFullLines);
    EXPECT_EQ(slot(0).colour, kGreen);
    EXPECT_EQ(slot(0).x1, 300.0);
}

// In a fresh store the first fixed cross takes slot 1 and the next takes slot 2. Colour 0 gives
// blue in mode 0 and red in mode 1.
TEST_F(ScrHostTest, FixedCrossesTakeTheFirstFreeSlotAndReportTheirPosition) {
    float x = 0.0f, y = 0.0f;
    EXPECT_EQ(SCR_DEFINEFIXEDCROSSATXY(0, 100, 400, 0, &x, &y), 1);
    EXPECT_EQ(slot(1).kind, kFixedCross);
    EXPECT_EQ(slot(1).colour, kBlue);
    EXPECT_NEAR(x, mmX(100), 1e-5);
    EXPECT_NEAR(y, mmY(400), 1e-5);

    EXPECT_EQ(SCR_DEFINEFIXEDCROSSATXY(1, 200, 200, 0, &x, &y), 2);
    EXPECT_EQ(slot(2).kind, kFixedCrossFullLines);
    EXPECT_EQ(slot(2).colour, kRed);

    // A point outside the band returns 402 and takes no slot, so slot 3 stays free.
    EXPECT_EQ(SCR_DEFINEFIXEDCROSSATXY(0, 600, 200, 0, &x, &y), 402);
    EXPECT_FALSE(slot(3).inUse);

    // The cursor cross is put at 356 so that the mode-7 call, which makes nothing, can be seen
    // reporting object 0: mmX(356) is 1.5 mm.
    SCR_DRAWCROSSATXY(0, 356, 256, 0, nullptr, nullptr);
    EXPECT_EQ(SCR_DEFINEFIXEDCROSSATXY(7, 200, 200, 0, &x, &y), 0) << "another mode makes nothing";
    EXPECT_NEAR(x, mmX(356), 1e-5) << "and reports object 0";
    EXPECT_FALSE(slot(3).inUse);
}

// Each row gives the corners as passed, the expected result and the corners as stored. A corner
// outside the band is moved to its edge: 5 becomes 10 and 600 becomes 500. The call then returns
// 402 but still makes the window. Corners given in reverse order are stored as given, not swapped.
TEST_F(ScrHostTest, WindowCornersOutsideTheBandAreLimitedAndTheWindowIsStillMade) {
    struct Row {
        int32_t x1, y1, x2, y2;
        int32_t result;
        double cx1, cy1, cx2, cy2;
    };
    const Row rows[] = {
        {5, 5, 600, 600, 402, 10, 10, 500, 500},
        {20, 20, 600, 600, 402, 20, 20, 500, 500},
        {300, 250, 40, 60, 0, 300, 250, 40, 60},  // drawn from bottom right to top left
        {10, 500, 500, 10, 0, 10, 500, 500, 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x1 << "," << r.y1 << " " << r.x2 << "," << r.y2);
        // nr starts at -1, so the ASSERT catches a call that never writes it.
        int32_t nr = -1;
        EXPECT_EQ(SCR_DEFINEWINDOWATXY(r.x1, r.y1, r.x2, r.y2, 0, &nr), r.result);
        ASSERT_TRUE(nr >= 1 && nr <= kLastSlot);
        const ScreenObjectSlot& s = slot(nr);
        EXPECT_EQ(s.kind, kMeasuringWindow);
        EXPECT_EQ(s.x1, r.cx1);
        EXPECT_EQ(s.y1, r.cy1);
        EXPECT_EQ(s.x2, r.cx2);
        EXPECT_EQ(s.y2, r.cy2);
        EXPECT_EQ(s.colour, kRed) << "colour 0 gives the window's red";
        SCR_DELETE(nr);
    }
    // window() is the fixture's helper. A colour that is not 0 is kept as passed.
    EXPECT_EQ(slot(window(50, 50, 100, 100, kGreen)).colour, kGreen);
}

// Scroll offsets of 10 and 20 leave the stored corners equal to the display points passed in.
TEST_F(ScrHostTest, ScrollOffsetsAreTransparentToWindowsAndRaiseTheBand) {
    display().scrollX = 10;
    display().scrollY = 20;
    const int32_t nr = window(40, 60, 200, 220);
    EXPECT_EQ(slot(nr).x1, 40.0);
    EXPECT_EQ(slot(nr).y1, 60.0);
    EXPECT_EQ(slot(nr).x2, 200.0);
    EXPECT_EQ(slot(nr).y2, 220.0);
}

// y 600 is moved to 500 and the result is 402. Both corners sit on that moved point, and the
// millimetre outputs are taken from it: mmY(500) is -3.66.
TEST_F(ScrHostTest, WindowStartLiesAtOnePointWithItsPositionInMillimetres) {
    int32_t nr = -1;
    float x = 0.0f, y = 0.0f;
    EXPECT_EQ(SCR_DEFINEWINDOWSTARTATXY(356, 600, &nr, &x, &y), 402);
    EXPECT_EQ(slot(nr).kind, kMeasuringWindow);
    EXPECT_EQ(slot(nr).x1, 356.0);
    EXPECT_EQ(slot(nr).y1, 500.0);
    EXPECT_EQ(slot(nr).x2, 356.0);
    EXPECT_EQ(slot(nr).y2, 500.0);
    EXPECT_NEAR(x, mmX(356), 1e-5);
    EXPECT_NEAR(y, mmY(500), 1e-5);
}

// Every export in the table has the same signature: display x, display y, colour, then the mm
// outputs.
TEST_F(ScrHostTest, PlainObjectsTakeTheirKindsAndAFullStoreReplacesObject50) {
    struct Row {
        int32_t (*define)(int32_t, int32_t, int32_t, float*, float*);
        int32_t kind;
    };
    const Row rows[] = {{SCR_DEFINEDIFFPOINTSX, kDiffPointsX},
                        {SCR_DEFINEDIFFPOINTSY, kDiffPointsY},
                        {SCR_DEFINEDIFFPOINTSDIAG, kDiffPointsDiagonal},
                        {SCR_DEFINERADIUSMETER, kRadiusMeter},
                        {SCR_DEFINEGONIOMETER, kGoniometer}};
    for (const Row& r : rows) {
        float x = 0.0f, y = 0.0f;
        // 356/156 lies 100 pixels right of and above the centre, which is 1.5 mm on each axis at
        // 15 µm.
        const int32_t n = r.define(356, 156, 0, &x, &y);
        EXPECT_EQ(slot(n).kind, r.kind);
        EXPECT_NEAR(x, 1.5, 1e-6);
        EXPECT_NEAR(y, 1.5, 1e-6);
    }
    // The empty loop adds fixed crosses until one lands in the last slot, which leaves the store
    // full.
    while (SCR_DEFINEFIXEDCROSSATXY(0, 100, 100, 0, nullptr, nullptr) != kLastSlot) {
    }
    // With no free slot, the new object takes kLastSlot and replaces what was there.
    EXPECT_EQ(SCR_DEFINEGONIOMETER(300, 300, 0, nullptr, nullptr), kLastSlot);
    EXPECT_EQ(slot(kLastSlot).kind, kGoniometer) << "the cross formerly in slot 50 is gone";
    int32_t crosses = 0;
    EXPECT_EQ(SCR_OBJECTCOUNT(1, &crosses), 0);
    // Crosses filled slots 6 to kLastSlot, which is kLastSlot - 5 of them. The goniometer replaced
    // one, and class 1 counts the rest.
    EXPECT_EQ(crosses, kLastSlot - 1 - 5);
}

// a is at 100/400 and b at 160/320, so they are 60 pixels apart in x and 80 in y. Type 0 measures
// x only (0.9 mm) and ends the line at 160/400. Type 1 measures y only (1.2 mm) and ends it at
// 100/320. Type 2 measures the 100-pixel diagonal, 1.5 mm.
TEST_F(ScrHostTest, DistanceLinesMeasureBetweenTheFirstPointsOfTwoObjects) {
    const int32_t a = SCR_DEFINEFIXEDCROSSATXY(0, 100, 400, 0, nullptr, nullptr);
    const int32_t b = SCR_DEFINEFIXEDCROSSATXY(0, 160, 320, 0, nullptr, nullptr);
    struct Row {
        int32_t type;
        double distance;  // 60 and 80 pixels of 15 µm
        double x2, y2;    // where the line ends
    };
    const Row rows[] = {{0, 0.9, 160, 400}, {1, 1.2, 100, 320}, {2, 1.5, 160, 320}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        float dist = -1.0f;
        const int32_t line = SCR_DISTANCE(a, b, r.type, &dist);
        // The line takes a new slot, and with a and b in slots 1 and 2 it comes after both.
        ASSERT_TRUE(line > b && line <= kLastSlot);
        EXPECT_NEAR(dist, r.distance, 1e-6);
        const ScreenObjectSlot& s = slot(line);
        EXPECT_EQ(s.kind, kDistanceLine);
        // 255 equals kRed, the colour distance lines are given.
        EXPECT_EQ(s.colour, 255);
        EXPECT_NEAR(s.distance, r.distance, 1e-6);
        EXPECT_NEAR(s.x1, 100.0, 1e-3);
        EXPECT_NEAR(s.y1, 400.0, 1e-3);
        EXPECT_NEAR(s.x2, r.x2, 1e-3);
        EXPECT_NEAR(s.y2, r.y2, 1e-3);
        if (r.type == 2) {
            // The diagonal's angle is atan2(80, 60), about 53.13 degrees, counted with y pointing
            // up.
            EXPECT_NEAR(s.angle1, std::atan2(80.0, 60.0) * 180.0 / M_PI, 1e-3);
        }
    }
    float dist = -1.0f;
    // An unknown type still takes a slot, but the distance it reports is 0.
    const int32_t other = SCR_DISTANCE(a, b, 3, &dist);
    EXPECT_EQ(slot(other).kind, kDistanceLine) << "another type still makes the line";
    EXPECT_EQ(dist, 0.0f);

    dist = -1.0f;
    // 51 lies outside the slots. The call returns 403 and still writes 0 to the distance. A null
    // distance pointer is accepted on error.
    EXPECT_EQ(SCR_DISTANCE(a, 51, 0, &dist), 403);
    EXPECT_EQ(dist, 0.0f);
    EXPECT_EQ(SCR_DISTANCE(-1, b, 0, nullptr), 403);

    // With 10 and 20 µm pixels, the length is hypot(600, 1600) / 1000, about 1.709 mm.
    usePixelSizes(10.0, 20.0);
    EXPECT_GT(SCR_DISTANCE(a, b, 2, &dist), 0);
    EXPECT_NEAR(dist, std::hypot(60 * 10.0, 80 * 20.0) / 1000.0, 1e-5) << "each axis by its own pixel size";
}

// Clearing frees slots 1 to kLastSlot, hides the DXF picture, empties the point chain and sets
// slot 0 back to a yellow short cross at the centre 256. views counts redisplays, and it must
// grow.
TEST_F(ScrHostTest, ClearPutsTheCursorCrossHomeAndHidesTheDxfPicture) {
    window(50, 50, 100, 100);
    SCR_DEFINEGONIOMETER(300, 300, 0, nullptr, nullptr);
    Store().dxfShown = true;
    Store().chainCount = 5;
    const int viewsBefore = views;
    EXPECT_EQ(SCR_CLEAR(), 0);
    for (int32_t n = 1; n <= kLastSlot; ++n) EXPECT_FALSE(slot(n).inUse) << n;
    EXPECT_TRUE(slot(0).inUse);
    EXPECT_EQ(slot(0).kind, kCursorCross);
    EXPECT_EQ(slot(0).x1, 256.0);
    EXPECT_EQ(slot(0).colour, kYellow);
    EXPECT_FALSE(Store().dxfShown);
    EXPECT_EQ(Store().chainCount, 0);
    EXPECT_GT(views, viewsBefore);
}

// Showing a frame buffer also drops the displacement of the shown picture:
// another buffer, moved, is what both calls must undo.
void showMovedBuffer(int32_t n) {
    // Buffer n is shown first and buffer 0 is moved afterwards, so the displacement the calls must
    // drop belongs to a buffer that is not shown.
    KXB_SHOWFRAMEBUFFER(n);
    KXB_MOVEFRAMEBUFFER(0, 30, -40);
}
void expectNotMoved() {
    // -1 starts make an output that was never written fail the checks.
    int32_t dx = -1, dy = -1;
    KXB_GETXYDISPLACEMENT(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

// The [CON] record is written before initialising. The pixel sizes 10 and 20 µm are loaded, the
// aspect becomes 20 / 10 = 2, and GrauKanteX gives the x edge threshold 90. Slot 1 is emptied, and
// buffer 1 is shown with no displacement.
TEST_F(ScrHostTest, InitializeReloadsTheConRecordAndShowsBufferOne) {
    window(50, 50, 100, 100);
    zvktest::writeSettings({"[CON]", "GrauKanteX=90", "GrauKanteY=95", "uProPiX=10", "uProPiY=20"});
    showMovedBuffer(4);
    EXPECT_EQ(SCR_INITIALIZE(), 0);
    EXPECT_FALSE(slot(1).inUse);
    EXPECT_EQ(Store().pixelSizeX, 10.0);
    EXPECT_EQ(Store().pixelSizeY, 20.0);
    EXPECT_EQ(Store().aspect, 2.0);
    EXPECT_EQ(Store().edgeThresholdX, 90);
    EXPECT_EQ(shownBuffer(), 1);
    expectNotMoved();

    // Deinitialising sets the active calculation buffer from 3 back to 1 and shows buffer 1
    // without the displacement.
    KXB_SETACTIVECALCFRAMEBUFFER(3);
    showMovedBuffer(3);
    EXPECT_EQ(SCR_DEINITIALIZE(), 0);
    EXPECT_EQ(KXB_GETACTIVECALCFRAMEBUFFER(), 1);
    EXPECT_EQ(shownBuffer(), 1);
    expectNotMoved();
}

// Hiding and showing results only flip the stored flag, and views stays unchanged.
TEST_F(ScrHostTest, ResultsAreHiddenAndShownWithoutARedisplay) {
    const int viewsBefore = views;
    SCR_HIDERESULTS();
    EXPECT_FALSE(Store().resultsShown);
    SCR_SHOWRESULTS();
    EXPECT_TRUE(Store().resultsShown);
    EXPECT_EQ(views, viewsBefore);
}

// The first window brings views to 1. With silent=1 in the settings, a new radius meter causes no
// redisplay, but HAT_RMRAD causes one anyway.
TEST_F(ScrHostTest, ChangesAreShownAtOnceUnlessSilent) {
    window(50, 50, 100, 100);
    EXPECT_EQ(views, 1);
    settings({"silent=1"});
    const int32_t meter = SCR_DEFINERADIUSMETER(200, 200, 0, nullptr, nullptr);
    EXPECT_EQ(views, 1) << "SYSTEM silent keeps the view";
    EXPECT_EQ(HAT_RMRAD(meter, 1.0f), 0);
    EXPECT_EQ(views, 2) << "the direct edits do not look at silent";
}

}  // namespace

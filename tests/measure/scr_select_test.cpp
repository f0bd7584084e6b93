// Guards the interactive SCR_ exports as the picture control calls them:
// select and deselect by point and by number, select a window, delete, and
// the start / move / stop and start / size / stop triples for every kind,
// the point chain and the DXF picture. A new kind's drag is a row of the
// table in its test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "tests/support/scr_host_fixture.h"

namespace {

using namespace scro;
using zvktest::ScrHostTest;

constexpr int32_t kRed = 0x000000FF;
constexpr int32_t kGreen = 0x0000FF00;
constexpr int32_t kBlue = 0x00FF0000;

// The 99 starts show whether a call wrote an output.
struct Corners {
    int32_t x1 = 99, y1 = 99, x2 = 99, y2 = 99;
    std::vector<int32_t> all() const { return {x1, y1, x2, y2}; }
};

// 100/150 lies on the window's left edge, so it hits the window, and class 0 marks it as a window.
// Selecting sets dashed and leaves the colour alone.
TEST_F(ScrHostTest, SelectingAndDeselectingByPointAndByNumber) {
    const int32_t w = window(100, 100, 200, 200, kRed);
    int32_t cls = 7;
    EXPECT_EQ(SCR_SELECT(100, 150, &cls, kGreen), w);
    EXPECT_EQ(cls, 0);
    EXPECT_TRUE(slot(w).dashed);
    EXPECT_EQ(slot(w).colour, kRed) << "a selected object keeps its colour";
    EXPECT_EQ(SCR_DESELECT(100, 150), w);
    EXPECT_FALSE(slot(w).dashed);

    // 600, -513 and 513 return 402 for these points. 300/300 hits nothing: the result is 408 and
    // the class is -1.
    EXPECT_EQ(SCR_SELECT(600, 0, &cls, kGreen), 402);
    EXPECT_EQ(SCR_SELECT(0, -513, &cls, kGreen), 402);
    EXPECT_EQ(SCR_DESELECT(513, 0), 402);
    EXPECT_EQ(SCR_SELECT(300, 300, &cls, kGreen), 408);
    EXPECT_EQ(cls, -1);
    EXPECT_EQ(SCR_DESELECT(300, 300), 408);

    // 51 and 2000 are not object numbers, so 403. -1 selects nothing, so 408 with class -1.
    // Deselecting by number follows the same split: -51 gives 403, and -3 gives 408.
    EXPECT_EQ(SCR_SELECTOBJECT(51, &cls, kGreen), 403);
    EXPECT_EQ(SCR_SELECTOBJECT(2000, &cls, kGreen), 403);
    EXPECT_EQ(SCR_SELECTOBJECT(-1, &cls, kGreen), 408);
    EXPECT_EQ(cls, -1);
    EXPECT_EQ(SCR_SELECTOBJECT(w, &cls, kGreen), w);
    EXPECT_EQ(cls, 0);
    EXPECT_TRUE(slot(w).dashed);

    EXPECT_EQ(SCR_DESELECTOBJECT(2000), 403);
    EXPECT_EQ(SCR_DESELECTOBJECT(-51), 403);
    EXPECT_EQ(SCR_DESELECTOBJECT(-3), 408);
    EXPECT_EQ(SCR_DESELECTOBJECT(w), w);
    EXPECT_FALSE(slot(w).dashed);

    // Points are scaled like every display point.
    display().mainScaleCode = 1;
    // Code 1 doubles 50/75 to 100/150, which is back on the edge.
    EXPECT_EQ(SCR_SELECT(50, 75, &cls, kGreen), w);
}

// 400/30 lies on the vertical line of the full-line cross, which is not a window. The call returns
// 403, leaves nr at 0 and leaves the cross dashed.
TEST_F(ScrHostTest, SelectWindowAcceptsOnlyWindows) {
    SCR_DRAWCROSSATXY(1, 400, 400, 0, nullptr, nullptr);  // full lines through 400/400
    int32_t nr = 0;
    EXPECT_EQ(SCR_SELECTWINDOW(400, 30, &nr, kGreen), 403);
    EXPECT_EQ(nr, 0);
    EXPECT_TRUE(slot(0).dashed) << "the cursor cross stays selected";

    const int32_t gonio = SCR_DEFINEGONIOMETER(300, 300, kBlue, nullptr, nullptr);
    // A goniometer hit returns 132 and its number. It is deselected again and takes the green
    // passed to the selection in place of blue.
    EXPECT_EQ(SCR_SELECTWINDOW(300, 300, &nr, kGreen), 132);
    EXPECT_EQ(nr, gonio);
    EXPECT_FALSE(slot(gonio).dashed) << "a goniometer is deselected again";
    EXPECT_EQ(slot(gonio).colour, kGreen) << "with the colour the selection saved";

    const int32_t w = window(100, 100, 200, 200);
    // 150/100 lies on the window's top edge. A miss at 10/10 returns 403 and writes 408 to nr.
    EXPECT_EQ(SCR_SELECTWINDOW(150, 100, &nr, kGreen), 0);
    EXPECT_EQ(nr, w);
    EXPECT_EQ(SCR_SELECTWINDOW(10, 10, &nr, kGreen), 403);
    EXPECT_EQ(nr, 408);
}

// 1999 and 2002 lie next to the two pseudo indices and are refused with 403, and an error leaves
// the chain alone. Deleting the DXF picture only hides it. Deleting the point chain empties it.
TEST_F(ScrHostTest, DeleteTakesObjectsThePointChainAndTheDxfPicture) {
    const int32_t w = window(100, 100, 200, 200);
    Store().chainCount = 3;
    Store().dxfShown = true;
    for (int32_t bad : {-1, 51, 1999, 2002}) EXPECT_EQ(SCR_DELETE(bad), 403) << bad;
    EXPECT_EQ(Store().chainCount, 3);
    EXPECT_EQ(SCR_DELETE(DxfPictureIndex), 0);
    EXPECT_FALSE(Store().dxfShown);
    EXPECT_EQ(Store().chainCount, 3);
    EXPECT_EQ(SCR_DELETE(PointChainIndex), 0);
    EXPECT_EQ(Store().chainCount, 0);
    EXPECT_EQ(SCR_DELETE(w), 0);
    EXPECT_FALSE(slot(w).inUse);
}

// Every object is moved to 300/320 by its first point. The window keeps its 100 × 50 size. The
// goniometer's leg keeps its offset of 30 by 40 from 50/50 to 80/90. The distance line is created
// last, between the cross and the window.
TEST_F(ScrHostTest, DraggingMovesEachKindByItsFirstPoint) {
    struct Row {
        std::string name;
        int32_t nr;
        std::vector<int32_t> corners;  // after moving to 300/320
    };
    const int32_t win = window(100, 100, 200, 150);
    const int32_t gonio = SCR_DEFINEGONIOMETER(50, 50, 0, nullptr, nullptr);
    HAT_GMEND(gonio, 80, 90, nullptr, nullptr, nullptr);
    const int32_t meter = SCR_DEFINERADIUSMETER(60, 60, 0, nullptr, nullptr);
    const int32_t cross = SCR_DEFINEFIXEDCROSSATXY(0, 70, 70, 0, nullptr, nullptr);
    const int32_t line = SCR_DISTANCE(cross, win, 0, nullptr);
    const std::vector<Row> rows = {
        {"window keeps its size", win, {300, 320, 400, 370}},
        {"goniometer keeps its leg", gonio, {300, 320, 330, 360}},
        {"radius meter: the centre twice", meter, {300, 320, 300, 320}},
        {"cross", cross, {300, 320, 70, 70}},
        {"distance line does not move", line, {0, 0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(SCR_STARTMOVEOBJECT(r.nr, kGreen), 0);
        Corners c;
        EXPECT_EQ(SCR_MOVEOBJECT(r.nr, 300, 320, kGreen, &c.x1, &c.y1, &c.x2, &c.y2), 0);
        EXPECT_EQ(c.all(), r.corners);
        Corners stop;
        // The stop paints every kind with both colour fields. For the distance line it leaves the
        // 99 outputs as they were.
        EXPECT_EQ(SCR_STOPMOVEOBJECT(r.nr, kBlue, &stop.x1, &stop.y1, &stop.x2, &stop.y2), 0);
        EXPECT_EQ(slot(r.nr).colour, kBlue);
        EXPECT_EQ(slot(r.nr).previousColour, kBlue);
        if (r.nr == line)
            EXPECT_EQ(stop.all(), std::vector<int32_t>(4, 99)) << "outputs untouched";
        else
            EXPECT_EQ(stop.all(), r.corners);
    }
    EXPECT_EQ(slot(line).colour, kBlue) << "the stop colours every kind";
    // 51, 2002 and -1 are refused with 403 by each of the three calls.
    EXPECT_EQ(SCR_STARTMOVEOBJECT(51, kGreen), 403);
    EXPECT_EQ(SCR_MOVEOBJECT(2002, 1, 1, 0, nullptr, nullptr, nullptr, nullptr), 403);
    EXPECT_EQ(SCR_STOPMOVEOBJECT(-1, 0, nullptr, nullptr, nullptr, nullptr), 403);
}

// Code 1 makes display 150/100 into picture 300/200. The zoom origin -20 adds 20 and scrollX takes
// off 4, so x is 316. y stays 200 because its scroll and zoom centre are not set.
TEST_F(ScrHostTest, DraggedPointsAreScaledAndLoseZoomOriginAndScroll) {
    const int32_t cross = SCR_DEFINEFIXEDCROSSATXY(0, 70, 70, 0, nullptr, nullptr);
    display().mainScaleCode = 1;  // display 150 is picture 300
    display().scrollX = 4;
    display().zoomFactor = 2;
    display().zoomCentreX = 10;  // zoom origin x -20
    Corners c;
    EXPECT_EQ(SCR_MOVEOBJECT(cross, 150, 100, 0, &c.x1, &c.y1, &c.x2, &c.y2), 0);
    EXPECT_EQ(c.x1, 300 + 20 - 4);
    EXPECT_EQ(c.y1, 200);
}

TEST_F(ScrHostTest, DraggingThePointChainGrabsTheNearestPointOnce) {
    Store().chainCount = 3;
    Store().chainPoints[0] = {100.0f, 100.0f};
    Store().chainPoints[1] = {200.0f, 100.0f};
    Store().chainPoints[2] = {300.0f, 100.0f};
    // Starting the move colours the whole chain.
    EXPECT_EQ(SCR_STARTMOVEOBJECT(PointChainIndex, kGreen), 0);
    EXPECT_EQ(Store().chainColour, kGreen);
    Corners c;
    // The pointer 203/100 is 3 pixels from point 1, so point 1 is grabbed and the whole chain
    // shifts by +3.
    EXPECT_EQ(SCR_MOVEOBJECT(PointChainIndex, 203, 100, kGreen, &c.x1, &c.y1, &c.x2, &c.y2), 0);
    EXPECT_EQ(c.all(), std::vector<int32_t>(4, 0)) << "the chain reports no corners";
    EXPECT_EQ(Store().chainPoints[1].x, 203.0f) << "the nearest point lies under the pointer";
    EXPECT_EQ(Store().chainPoints[0].x, 103.0f) << "and the chain moved with it";
    // The grabbed point is kept for the drag. Moving it to 96/105 shifts every point by -107/+5,
    // so point 2 goes from 303 to 196.
    EXPECT_EQ(SCR_MOVEOBJECT(PointChainIndex, 96, 105, kGreen, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(Store().chainPoints[1].x, 96.0f) << "no new search: point 1 follows, though point 0 is nearer";
    EXPECT_EQ(Store().chainPoints[1].y, 105.0f);
    EXPECT_EQ(Store().chainPoints[2].x, 196.0f);

    Store().chainPixels[0] = {11, 12};
    Store().chainPixels[2] = {31, 32};
    // The stop reports chainPixels of the first and last point, not chainPoints.
    EXPECT_EQ(SCR_STOPMOVEOBJECT(PointChainIndex, kBlue, &c.x1, &c.y1, &c.x2, &c.y2), 0);
    EXPECT_EQ(c.all(), (std::vector<int32_t>{11, 12, 31, 32})) << "first and last point as last drawn";
    EXPECT_EQ(Store().chainColour, kBlue);

    // All points 10000 pixels or more away: point 0 is grabbed.
    Store().chainPoints[0] = {20000.0f, 0.0f};
    Store().chainPoints[1] = {0.0f, 20000.0f};
    Store().chainPoints[2] = {-20000.0f, 0.0f};
    SCR_STARTMOVEOBJECT(PointChainIndex, kGreen);
    SCR_MOVEOBJECT(PointChainIndex, 10, 20, kGreen, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Store().chainPoints[0].x, 10.0f);
    EXPECT_EQ(Store().chainPoints[0].y, 20.0f);
}

// The window is selected first, so that starting to size shows its grips.
TEST_F(ScrHostTest, SizingASelectedWindowMovesTheGrabbedGripOnly) {
    const int32_t w = window(100, 100, 300, 300);
    int32_t cls = 0;
    SCR_SELECTOBJECT(w, &cls, kGreen);
    EXPECT_EQ(SCR_STARTSIZEOBJECT(w, kGreen), 0);
    EXPECT_TRUE(slot(w).gripsShown);
    Corners c;
    // 200/100 is the middle of the top edge. The first sizing call only grabs that grip and leaves
    // the corners unchanged.
    EXPECT_EQ(SCR_SIZEOBJECT(w, 200, 100, kGreen, &c.x1, &c.y1, &c.x2, &c.y2, nullptr, nullptr), 0);
    EXPECT_EQ(c.all(), (std::vector<int32_t>{100, 100, 300, 300})) << "the first call grabs the top-middle grip";
    // Only y moves the top grip, so x 230 is ignored and y1 becomes 80. At y 5, outside the band,
    // the window is left as it was.
    EXPECT_EQ(SCR_SIZEOBJECT(w, 230, 80, kGreen, &c.x1, &c.y1, &c.x2, &c.y2, nullptr, nullptr), 0);
    EXPECT_EQ(c.all(), (std::vector<int32_t>{100, 80, 300, 300})) << "only the top edge follows";
    EXPECT_EQ(SCR_SIZEOBJECT(w, 230, 5, kGreen, &c.x1, &c.y1, &c.x2, &c.y2, nullptr, nullptr), 0);
    EXPECT_EQ(c.y1, 80) << "a point outside the band leaves the window";

    float out5 = 9, out6 = 9;
    // The stop writes 0 to the two float outputs for a window, clears the grips and the sizing
    // flag, sets sizeStart and applies blue to both colour fields.
    EXPECT_EQ(SCR_STOPSIZEOBJECT(w, kBlue, &c.x1, &c.y1, &c.x2, &c.y2, &out5, &out6), 0);
    EXPECT_EQ(c.all(), (std::vector<int32_t>{100, 80, 300, 300}));
    EXPECT_EQ(out5, 0.0f);
    EXPECT_EQ(out6, 0.0f);
    EXPECT_FALSE(slot(w).gripsShown);
    EXPECT_FALSE(slot(w).sizing);
    EXPECT_TRUE(slot(w).sizeStart);
    EXPECT_EQ(slot(w).colour, kBlue);
    EXPECT_EQ(slot(w).previousColour, kBlue);

    // Not selected: the second corner follows the pointer within the band.
    SCR_DESELECTOBJECT(w);
    // After deselecting, the second corner goes to the pointer: 450 stays, and 600 becomes 500.
    EXPECT_EQ(SCR_SIZEOBJECT(w, 450, 600, kGreen, &c.x1, &c.y1, &c.x2, &c.y2, nullptr, nullptr), 0);
    EXPECT_EQ(c.all(), (std::vector<int32_t>{100, 80, 450, 500}));
}

TEST_F(ScrHostTest, SizingRadiusMetersGoniometersCrossesAndOtherKinds) {
    const int32_t meter = SCR_DEFINERADIUSMETER(256, 256, 0, nullptr, nullptr);
    Corners c;
    float radius = 0, angle = 0;
    // The pointer 356/256 is 100 pixels from the centre, so the radius is 1.5 mm and the corners
    // report the centre twice.
    EXPECT_EQ(SCR_SIZEOBJECT(meter, 356, 256, 0, &c.x1, &c.y1, &c.x2, &c.y2, &radius, &angle), 0);
    EXPECT_NEAR(radius, 1.5, 1e-6) << "the circle passes through the pointer";
    EXPECT_EQ(slot(meter).radiusPx, 100.0);
    EXPECT_EQ(c.all(), (std::vector<int32_t>{256, 256, 256, 256}));

    // With "MovRad" the pointer becomes the centre and the radius reaches the
    // second point; the radius output is four times the radius.
    settings({"MovRad=1"});
    // With MovRad set, the centre moves to 300/256 and the radius is the 44 pixels back to 256.
    // The stored radius is 0.66 mm, and the radius output is 4 × 0.66 = 2.64.
    EXPECT_EQ(SCR_SIZEOBJECT(meter, 300, 256, 0, &c.x1, &c.y1, &c.x2, &c.y2, &radius, &angle), 0);
    EXPECT_EQ(c.all(), (std::vector<int32_t>{300, 256, 300, 256}));
    EXPECT_EQ(slot(meter).radiusPx, 44.0);
    EXPECT_NEAR(slot(meter).radiusMm, 44 * 15 / 1000.0, 1e-9);
    EXPECT_NEAR(radius, 4 * 44 * 15 / 1000.0, 1e-6);
    settings({});

    const int32_t gonio = SCR_DEFINEGONIOMETER(256, 256, 0, nullptr, nullptr);
    // 356/156 is 100 right of and 100 above the vertex, so the angle is 45 and the leg ends on the
    // pointer.
    EXPECT_EQ(SCR_SIZEOBJECT(gonio, 356, 156, 0, &c.x1, &c.y1, &c.x2, &c.y2, &radius, &angle), 0);
    EXPECT_NEAR(angle, 45.0, 1e-4);
    EXPECT_EQ(c.all(), (std::vector<int32_t>{256, 256, 356, 156}));

    const int32_t cross = SCR_DEFINEFIXEDCROSSATXY(1, 70, 70, 0, nullptr, nullptr);
    // Sizing a full-line cross moves it onto the pointer.
    EXPECT_EQ(SCR_SIZEOBJECT(cross, 120, 130, 0, &c.x1, &c.y1, &c.x2, &c.y2, nullptr, nullptr), 0);
    EXPECT_EQ(c.x1, 120);
    EXPECT_EQ(c.y1, 130);

    const int32_t line = SCR_DISTANCE(cross, gonio, 2, nullptr);
    radius = angle = 9;
    // A distance line is left as it is, and 0 is written to the corners and the radius.
    EXPECT_EQ(SCR_SIZEOBJECT(line, 10, 10, 0, &c.x1, &c.y1, &c.x2, &c.y2, &radius, &angle), 0);
    EXPECT_EQ(c.all(), std::vector<int32_t>(4, 0)) << "a distance line does not size";
    EXPECT_EQ(radius, 0.0f);
    EXPECT_EQ(SCR_SIZEOBJECT(51, 10, 10, 0, &c.x1, &c.y1, &c.x2, &c.y2, &radius, &angle), 403);
}

// A short cursor cross reports 0 for all four corners but still takes the colour.
TEST_F(ScrHostTest, StopSizeReportsCornersOnlyForKindsThatHaveThem) {
    SCR_DRAWCROSSATXY(0, 300, 300, 0, nullptr, nullptr);  // short cursor cross
    Corners c;
    EXPECT_EQ(SCR_STOPSIZEOBJECT(0, kGreen, &c.x1, &c.y1, &c.x2, &c.y2, nullptr, nullptr), 0);
    EXPECT_EQ(c.all(), std::vector<int32_t>(4, 0));
    EXPECT_EQ(slot(0).colour, kGreen);

    const int32_t full = SCR_DEFINEFIXEDCROSSATXY(1, 70, 80, 0, nullptr, nullptr);
    // A full-line fixed cross reports its centre twice. For 51 the outputs are still zeroed, even
    // though the call returns 403.
    EXPECT_EQ(SCR_STOPSIZEOBJECT(full, kGreen, &c.x1, &c.y1, &c.x2, &c.y2, nullptr, nullptr), 0);
    EXPECT_EQ(c.all(), (std::vector<int32_t>{70, 80, 70, 80}));
    EXPECT_EQ(SCR_STOPSIZEOBJECT(51, kGreen, &c.x1, &c.y1, &c.x2, &c.y2, nullptr, nullptr), 403);
    EXPECT_EQ(c.all(), std::vector<int32_t>(4, 0)) << "outputs are zeroed before the number is checked";
}

// Starting to size a window shows its grips and sets the new colour, while previousColour keeps
// red. A distance line keeps its 255, and 2000 is refused with 403.
TEST_F(ScrHostTest, StartSizeShowsGripsOnWindowsAndColoursOtherKinds) {
    const int32_t w = window(100, 100, 300, 300, kRed);
    const int32_t line = SCR_DISTANCE(w, w, 0, nullptr);
    EXPECT_EQ(SCR_STARTSIZEOBJECT(w, kGreen), 0);
    EXPECT_TRUE(slot(w).gripsShown);
    EXPECT_EQ(slot(w).colour, kGreen);
    EXPECT_EQ(slot(w).previousColour, kRed);
    EXPECT_EQ(SCR_STARTSIZEOBJECT(line, kGreen), 0);
    EXPECT_EQ(slot(line).colour, 255) << "distance lines keep their colour";
    EXPECT_EQ(SCR_STARTSIZEOBJECT(2000, kGreen), 403);
}

}  // namespace

// Guards hit testing (bands of every shape, which object wins, the chain
// after the slots), the selection marks with their result objects, window
// sizing by grips, goniometer end points and angles, and the distance of
// difference points. Add a row to a table for a new point, shape or angle.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "measure/scro_hit.h"
#include "station/scr_common.h"
#include "station/scr_compose.h"
#include "tests/support/scro_fixture.h"

namespace {

using namespace scro;
using zvktest::ScreenObjectsTest;

// Builds a measuring window from two opposite corners and returns its slot number. The second
// corner is set with 0x0000FF, which is the value the store tests call kRed, so the window carries
// that colour afterwards.
int32_t window(double x1, double y1, double x2, double y2) {
    const int32_t n = CreateScreenObject(kMeasuringWindow, 0, x1, y1);
    SetSecondCorner(n, 0x0000FF, x2, y2);
    return n;
}

// One probe point. The name feeds SCOPED_TRACE so that a failing row names itself, and hit says
// whether the point should find the object under test.
struct HitRow {
    const char* name;
    int32_t x, y;
    bool hit;
};

// A hit row expects exactly n and a miss row expects -1, so an unexpected second object at the
// point also fails the row.
void expectHits(int32_t n, const HitRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(ScreenObjectAt(rows[i].x, rows[i].y), rows[i].hit ? n : -1);
    }
}

TEST_F(ScreenObjectsTest, WindowEdgesHitInBandsThreePixelsEachSide) {
    const int32_t n = window(100, 100, 200, 150);
    // Read together, the rows make each band run from 3 before an edge to 2 after it. The left
    // edge at 100 is hit from 97 to 102, the right edge at 200 up to 202 but not 203, the top edge
    // at 100 from 97, and the bottom edge at 150 down to 152 but not 153.
    const HitRow rows[] = {
        {"on the left edge", 100, 120, true},
        {"3 left of the left edge", 97, 120, true},
        {"4 left of the left edge", 96, 120, false},
        {"2 inside the left edge", 102, 120, true},
        {"3 inside the left edge", 103, 120, false},
        {"2 left of the right edge", 198, 120, true},
        {"2 right of the right edge", 202, 120, true},
        {"3 right of the right edge", 203, 120, false},
        {"3 above the top edge", 150, 97, true},
        {"4 above the top edge", 150, 96, false},
        {"3 below the bottom edge", 150, 153, false},
        {"2 below the bottom edge", 150, 152, true},
        {"inside, away from the edges", 150, 125, false},
        {"outside the corner, beyond both bands", 97, 150, false},
    };
    expectHits(n, rows, std::size(rows));
}

TEST_F(ScreenObjectsTest, ShapesHitWithinTheirBands) {
    {
        SCOPED_TRACE("small fixed cross: arms of 5, 2 wide");
        const int32_t n = CreateScreenObject(kFixedCross, 0, 100, 100);
        // Along the x arm, 104 hits and 105 misses; across it, 101 hits and 102 misses. The arm
        // therefore reaches less than 5 from the centre and is less than 2 thick on either side.
        const HitRow rows[] = {{"centre", 100, 100, true},     {"4 along x", 104, 101, true},
                               {"5 along x", 105, 100, false}, {"2 off the arm", 103, 102, false},
                               {"4 along y", 99, 96, true}};
        expectHits(n, rows, std::size(rows));
        DeleteScreenObject(n);
    }
    {
        SCOPED_TRACE("full-line cross: lines 5 wide across the field");
        const int32_t n = CreateScreenObject(kFixedCrossFullLines, 0, 100, 100);
        const HitRow rows[] = {{"far along x", 500, 104, true}, {"far along y", 96, 10, true},
                               {"5 off both", 105, 105, false}};
        expectHits(n, rows, std::size(rows));
        DeleteScreenObject(n);
    }
    {
        SCOPED_TRACE("radius meter of 50 pixels: rounded distance within 4");
        const int32_t n = CreateScreenObject(kRadiusMeter, 0, 200, 200);
        slot(n).radiusPx = 50;
        // The ring has radius 50. Distance 54 hits and 55 misses on both sides, and the centre at
        // distance 0 is far inside, so it misses.
        const HitRow rows[] = {{"on the ring", 250, 200, true}, {"4 outside", 254, 200, true},
                               {"5 outside", 255, 200, false},  {"4 inside", 200, 154, true},
                               {"5 inside", 200, 155, false},   {"centre", 200, 200, false}};
        expectHits(n, rows, std::size(rows));
        DeleteScreenObject(n);
    }
    {
        SCOPED_TRACE("diagonal difference points: the line within 4");
        const int32_t n = CreateScreenObject(kDiffPointsDiagonal, 0x00FF00, 100, 100);
        SetSecondCorner(n, 0x00FF00, 200, 150);
        // The line runs from (100, 100) to (200, 150), so at x 150 it lies at y 125. The band is 4
        // measured in y: 129 hits and 130 misses. A point just past the second end point misses
        // even though it lies near the line's extension.
        const HitRow rows[] = {{"on the line", 150, 125, true}, {"4 below", 150, 129, true},
                               {"5 below", 150, 130, false},    {"beyond the end", 205, 152, false}};
        expectHits(n, rows, std::size(rows));
        DeleteScreenObject(n);
    }
    {
        SCOPED_TRACE("steep goniometer leg is tested along y");
        const int32_t n = CreateScreenObject(kGoniometer, 0, 100, 300);
        SetSecondCorner(n, 0, 110, 100);
        // The leg runs from (100, 300) to (110, 100), so dy is 200 against dx 10 and the band is
        // measured in x. At y 200 the leg lies at x 105, so 109 hits and 110 misses.
        const HitRow rows[] = {{"on the leg", 105, 200, true}, {"4 right", 109, 200, true},
                               {"5 right", 110, 200, false},   {"end arm", 114, 100, true},
                               {"past the end arm", 115, 100, false}, {"centre arm", 114, 300, true}};
        expectHits(n, rows, std::size(rows));
        DeleteScreenObject(n);
    }
    {
        SCOPED_TRACE("grey-value displays are never hit");
        const int32_t n = CreateScreenObject(kGreyValueScale, 0, 0, 0);
        EXPECT_EQ(ScreenObjectAt(5, 480), -1);
        DeleteScreenObject(n);
    }
}

// The windows take slots 1 and 2. Both share the left edge x 100, and only the lower one has a
// right edge at 200.
TEST_F(ScreenObjectsTest, HighestNumberWinsAndTheShortCursorCrossIsNeverFound) {
    const int32_t low = window(100, 100, 200, 200);
    const int32_t high = window(100, 100, 300, 300);
    EXPECT_EQ(ScreenObjectAt(100, 150), high);
    EXPECT_EQ(ScreenObjectAt(200, 150), low);

    // The cursor cross goes to slot 0 because both windows already exist; creating any other
    // object after it would remove it.
    CreateScreenObject(kCursorCross, 0, 400, 400);
    EXPECT_EQ(ScreenObjectAt(400, 400), -1) << "the short cursor cross";
    CreateScreenObject(kCursorCrossFullLines, 0, 150, 150);
    // The full-line cross replaces the short one in slot 0, and its horizontal line at y 150 is
    // hit far from its centre at x 400.
    EXPECT_EQ(ScreenObjectAt(400, 150), 0) << "the full-line cursor cross can be picked";
    EXPECT_EQ(ScreenObjectAt(100, 150), high) << "a higher slot beats slot 0";
}

TEST_F(ScreenObjectsTest, PolygonHitOfTurnedAndCrossedQuadrilaterals) {
    // A square turned by 45 degrees, and a bow tie whose left and right lobes are inside.
    const std::array<plat::Point, 4> diamond = {{{50, 0}, {100, 50}, {50, 100}, {0, 50}}};
    EXPECT_TRUE(PolygonHit(diamond, 50, 50));
    EXPECT_TRUE(PolygonHit(diamond, 26, 30));
    EXPECT_FALSE(PolygonHit(diamond, 10, 10));
    // The vertices are taken in order, so the edges cross at (50, 50). The left and right lobes
    // count as inside, while the top and bottom lobes, probed at y 20 and y 80, do not.
    const std::array<plat::Point, 4> bowTie = {{{0, 0}, {100, 100}, {100, 0}, {0, 100}}};
    EXPECT_TRUE(PolygonHit(bowTie, 80, 50));
    EXPECT_TRUE(PolygonHit(bowTie, 20, 50));
    EXPECT_FALSE(PolygonHit(bowTie, 50, 20));
    EXPECT_FALSE(PolygonHit(bowTie, 50, 80));
}

// ---- Selection -------------------------------------------------------------------------

TEST_F(ScreenObjectsTest, SelectionMarksTheObjectAndItsResultsAndDeselectionRestores) {
    const int32_t meter = CreateScreenObject(kRadiusMeter, 0x00FFFF, 200, 200);
    slot(meter).radiusPx = 40;
    int32_t cls = 99;
    // (240, 200) lies on the ring of radius 40 around (200, 200).
    EXPECT_EQ(scr::SelectAtPoint(240, 200, 0x00FF00, cls), meter);
    EXPECT_EQ(cls, kClassRadiusMeter);
    EXPECT_TRUE(slot(meter).dashed);
    EXPECT_EQ(slot(meter).colour, 0x00FFFF) << "the object keeps its colour while selected";
    // Deselection returns the object number and puts in the colour that was passed to the
    // selection, not the yellow the meter was created with.
    EXPECT_EQ(scr::DeselectObjectNr(meter), meter);
    EXPECT_FALSE(slot(meter).dashed);
    EXPECT_EQ(slot(meter).colour, 0x00FF00) << "the colour saved by the selection comes back";

    EXPECT_EQ(scr::SelectAtPoint(5, 5, 0x00FF00, cls), scr::kNothingThere);
    EXPECT_EQ(cls, kClassNone);
    // A negative object number, and a point with nothing under it, each give kNothingThere rather
    // than touching any slot.
    EXPECT_EQ(scr::SelectObjectNr(-1, cls, 0), scr::kNothingThere);
    EXPECT_EQ(scr::DeselectObjectNr(-3), scr::kNothingThere);
    EXPECT_EQ(scr::DeselectAtPoint(5, 5), scr::kNothingThere);
}

TEST_F(ScreenObjectsTest, SelectionReachesResultObjectsOnceEachWhateverTheLinks) {
    // The links form a loop: w leads to line through lineChild1, line leads to cross through
    // crossChild, and cross leads back to w.
    const int32_t w = window(100, 100, 200, 200);
    const int32_t line = CreateScreenObject(kFixedGoniometer, 0, 120, 120);
    const int32_t cross = CreateScreenObject(kFixedCrossFullLines, 0, 130, 130);
    slot(w).lineChild1 = line;
    slot(line).crossChild = cross;
    slot(cross).lineChild2 = w;  // a loop back to the window
    slot(w).gripsShown = true;
    int32_t cls = 0;
    // The walk over result links must stop when it reaches w again. The test returning at all
    // shows that the loop does not recurse without end.
    EXPECT_EQ(scr::SelectObjectNr(w, cls, 0x00FF00), w);
    EXPECT_EQ(cls, kClassWindow);
    EXPECT_TRUE(slot(line).dashed);
    EXPECT_TRUE(slot(cross).dashed);
    // Unmarking the window also clears the dashes on the objects it reached, and hides the
    // window's grips.
    UnmarkSelected(w);
    EXPECT_FALSE(slot(cross).dashed);
    EXPECT_FALSE(slot(w).gripsShown);
}

TEST_F(ScreenObjectsTest, SelectingThePointChain) {
    Store().chainCount = 1;
    Store().chainPoints[0] = {300.0f, 300.0f};
    Store().chainColour = 0x00FFFF;
    int32_t cls = 0;
    // The single chain point at (300, 300) is found one pixel away. The chain answers with
    // PointChainIndex instead of a slot number and reports no class.
    EXPECT_EQ(scr::SelectAtPoint(301, 300, 0x00FF00, cls), PointChainIndex);
    EXPECT_EQ(cls, kClassNone);
    EXPECT_EQ(Store().chainColour, 0x00FF00);
    EXPECT_EQ(scr::DeselectAtPoint(300, 300), PointChainIndex);
    // Unlike a slot, the chain does not get back its earlier yellow on deselection.
    EXPECT_EQ(Store().chainColour, 0) << "a deselected chain is black";
}

// ---- Grips and sizing ------------------------------------------------------------------

TEST_F(ScreenObjectsTest, GripRectanglesSitAtCornersAndEdgeMiddlesOfTheOrderedRectangle) {
    // The corners come in reversed and are ordered to x 100..200 and y 50..150. Each grip of size
    // 10 lies inside the rectangle: corners first, then left and right middles at y 95..105, then
    // top and bottom middles at x 145..155.
    const auto g = GripRectangles(200, 150, 100, 50, 10);  // given reversed
    const plat::Rect expected[8] = {
        {100, 50, 110, 60},  {190, 50, 200, 60},  {100, 140, 110, 150}, {190, 140, 200, 150},
        {100, 95, 110, 105}, {190, 95, 200, 105}, {145, 50, 155, 60},   {145, 140, 155, 150},
    };
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g[i], expected[i]) << i;
}

TEST_F(ScreenObjectsTest, SizingByTheTopMiddleGripMovesOnlyTheTopEdge) {
    const int32_t w = window(100, 100, 300, 200);
    const int32_t cross = CreateScreenObject(kFixedCrossFullLines, 0, 50, 50);
    slot(w).crossChild = cross;
    slot(w).gripsShown = true;
    // The top-middle grip covers x 195..205 and y 100..110, so (200, 102) grabs it. After the
    // grab, only y1 follows the pointer.
    SizeWindowByGrip(w, 200, 102, 0x00FF00);  // grabs the top-middle grip
    EXPECT_TRUE(slot(w).sizing);
    EXPECT_FALSE(slot(w).sizeStart);
    EXPECT_EQ(slot(w).sizeX, SizeCorner::None);
    EXPECT_EQ(slot(w).sizeY, SizeCorner::First);
    EXPECT_FALSE(slot(cross).inUse) << "grabbing a grip deletes the window's results";

    // The pointer's x of 230 is ignored because sizeX is None; only y1 takes the new y of 80.
    SizeWindowByGrip(w, 230, 80, 0x00FF00);
    EXPECT_DOUBLE_EQ(slot(w).y1, 80);
    EXPECT_DOUBLE_EQ(slot(w).x1, 100);
    EXPECT_DOUBLE_EQ(slot(w).x2, 300);
    EXPECT_DOUBLE_EQ(slot(w).y2, 200);

    SizeWindowByGrip(w, 230, 5, 0x00FF00);
    EXPECT_DOUBLE_EQ(slot(w).y1, 80) << "a step outside 10..500 changes nothing";
}

TEST_F(ScreenObjectsTest, SizingByACornerGripMovesBothCoordinatesWithTheScrollOffset) {
    display().scrollX = 20;
    display().scrollY = 10;
    // The first corner loses the scroll offset (140 - 20, 120 - 10), and the second corner is
    // stored the same way (340 - 20, 230 - 10).
    const int32_t w = window(140, 120, 340, 230);  // overlay corners (120, 110) and (320, 220)
    slot(w).gripsShown = true;
    SizeWindowByGrip(w, 339, 229, 0);  // overlay (319, 219): bottom-right grip
    EXPECT_EQ(slot(w).sizeX, SizeCorner::Second);
    EXPECT_EQ(slot(w).sizeY, SizeCorner::Second);
    // Moving by the grabbed grip stores the pointer minus the scroll offset: 400 - 20 = 380 and
    // 300 - 10 = 290. The colour given to this call becomes the window's colour.
    SizeWindowByGrip(w, 400, 300, 0x00FF00);
    EXPECT_DOUBLE_EQ(slot(w).x2, 380);
    EXPECT_DOUBLE_EQ(slot(w).y2, 290);
    EXPECT_EQ(slot(w).colour, 0x00FF00);
}

TEST_F(ScreenObjectsTest, PlacementBandClampsEachCoordinate) {
    struct Row {
        int32_t x, y, cx, cy;
        bool changed;
    };
    // Both bounds, 10 and 500, are inclusive and leave the point unchanged. Each coordinate is
    // clamped on its own, and the result is true when either one moved.
    const Row rows[] = {{10, 500, 10, 500, false}, {9, 200, 10, 200, true}, {200, 501, 200, 500, true},
                        {-700, 9000, 10, 500, true}};
    for (const Row& r : rows) {
        int32_t x = r.x, y = r.y;
        EXPECT_EQ(ClampToPlacementBand(x, y), r.changed);
        EXPECT_EQ(x, r.cx);
        EXPECT_EQ(y, r.cy);
    }
}

// ---- Goniometers and difference points ---------------------------------------------------

TEST_F(ScreenObjectsTest, GoniometerLegEndsWhereTheRayLeavesThePicture) {
    struct Row {
        float angle;
        double x2, y2;
    };
    // The centre is (256, 256) and y grows downward, so 90 points up to y 1 and 270 points down to
    // y 512. Angles outside 0..360, such as -90 and 450, land on the same ends as 270 and 90.
    const Row rows[] = {
        {0, 511, 256},   {90, 256, 1},      {180, 0, 256},   {270, 256, 512},
        {45, 511, 1},    {-90, 256, 512},   {450, 256, 1},   {360, 511, 256},
        {135, 1, 1},     {225, 0, 512},     {315, 511, 511},
    };
    const int32_t n = CreateScreenObject(kGoniometer, 0, 256, 256);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.angle);
        EXPECT_EQ(SetGoniometerAngle(n, true, r.angle), 0);
        EXPECT_NEAR(slot(n).x2, r.x2, 1e-3);
        EXPECT_NEAR(slot(n).y2, r.y2, 1e-3);
    }
    // With zoom 2, the leg at angle 0 reaches 2 × 255 = 510 beyond the centre instead of the 255
    // it reaches at zoom 1.
    display().zoomFactor = 2;
    SetGoniometerAngle(n, true, 0);
    EXPECT_NEAR(slot(n).x2, 256 + 510, 1e-3) << "the zoomed field is twice as wide";
}

TEST_F(ScreenObjectsTest, GoniometerAngleFromTheLegIsAspectCorrectedAndFolded) {
    restart({"W45=1"});
    // Pixel sizes of 10 in x and 20 in y give an aspect of 2, which stretches y steps in the real
    // angle.
    usePixelSizes(10.0, 20.0);  // aspect 2
    const int32_t n = CreateScreenObject(kGoniometer, 0, 200, 200);
    struct Row {
        double x2, y2, display, real;
    };
    const Row rows[] = {
        {300, 200, 0, 0},          {300, 100, 45, 63.434949},  {200, 100, 90, 90},
        {100, 300, 225, 243.43495}, {200, 300, 270, 270},       {300, 300, 315, 296.56505},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.x2 << "/" << r.y2);
        slot(n).x2 = r.x2;
        slot(n).y2 = r.y2;
        EXPECT_NEAR(GoniometerAngle(n), r.real, 1e-3);
        EXPECT_NEAR(slot(n).displayAngle, r.display, 1e-3);
        EXPECT_NEAR(slot(n).foldedAngle1, FoldAngle(slot(n).angle1), 1e-9);
    }
    // A real-world angle turns the leg by the uncorrected display angle.
    SetGoniometerAngle(n, false, 63.434949f);
    EXPECT_NEAR(slot(n).displayAngle, 45.0, 1e-3);
    // angle1 holds the real angle, which is also what GoniometerAngle returns in the rows above.
    EXPECT_NEAR(slot(n).angle1, 63.434949, 1e-3);
}

TEST_F(ScreenObjectsTest, DifferencePointDistancesInMillimetres) {
    // At a size of 1000 in both axes, a step of 3 by 4 pixels measures 5.0. The pixel length is
    // scaled by size / 1000 and divided by the zoom factor, so 6 by 8 at zoom 2 also gives 5.0.
    usePixelSizes(1000.0, 1000.0);
    struct Row {
        int32_t kind;
        double dx, dy, zoom, mm;
    };
    const Row rows[] = {
        {kDiffPointsDiagonal, 3, 4, 1, 5.0}, {kDiffPointsDiagonal, -3, -4, 1, 5.0},
        {kDiffPointsDiagonal, 6, 8, 2, 5.0}, {kDiffPointsX, -7, 9, 1, 7.0},
        {kDiffPointsY, 7, 9, 1, 9.0},        {kDistanceLine, 3, 4, 1, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.kind << ": " << r.dx << ", " << r.dy);
        display().zoomFactor = static_cast<int32_t>(r.zoom);
        const int32_t n = CreateScreenObject(r.kind, 0x00FF00, 100, 100);
        slot(n).x2 = slot(n).x1 + r.dx;
        slot(n).y2 = slot(n).y1 + r.dy;
        UpdateDiffDistance(n);
        EXPECT_NEAR(slot(n).distance, r.mm, 1e-6);
        DeleteScreenObject(n);
    }
    // A zero x pixel size gives 0.0 even though the step is 3 pixels along x.
    usePixelSizes(0.0, 1000.0);
    const int32_t n = CreateScreenObject(kDiffPointsDiagonal, 0x00FF00, 100, 100);
    slot(n).x2 = 103;
    UpdateDiffDistance(n);
    EXPECT_EQ(slot(n).distance, 0.0) << "an unusable pixel size measures nothing";
}

}  // namespace

// Guards the entity base class and the simple entities: colours, object
// coordinate systems, highlight, snapping, circles and arcs drawn through a
// recording canvas (with and without the overlay's rotation), arc extents,
// writing and describing. Add a row to the matching table for a new case.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "dxf/DXF_structs.h"
#include "tests/dxf/dxf_test_support.h"
#include "tests/support/test_env.h"

namespace {

using dxf::Point3D;
using dxftest::Scene;
using Ops = std::vector<std::string>;

// Extrusion along world z: entities built with it have no object coordinate matrix and write no
// 210 group, as BuildsTheObjectCoordinateSystem checks.
constexpr Point3D kZ{0, 0, 1};

// Each number goes through the colour table. 256 gives 0xFF00FF, and 7 and 13 both give black.
// colourNumber() hands back the number as given, sign included, so a negative number only changes
// how the colour is found, not what is stored.
TEST(DxfColours, ColourNumbersMapIntoTheTable) {
    struct Row {
        int32_t number;
        dxf::Colour colour;
    } rows[] = {
        {256, 0xFF00FF}, {7, 0x000000}, {13, 0x000000}, {1, 0x0000FF}, {5, 0xFF0000},
        // A layer that is switched off has a negative number; it keeps its colour.
        {-1, 0x0000FF}, {-3, 0x00FF00}, {INT_MIN, 0x808080},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.number);
        // The arguments are the extrusion, the point and the colour number; the point is
        // irrelevant here and only the colour lookups are checked.
        dxf::Point_ p(kZ, {0, 0, 0}, r.number);
        EXPECT_EQ(p.colour(), r.colour);
        EXPECT_EQ(p.colourNumber(), r.number);
    }
}

// SetColourRGB stores the colour and searches the table for its number. Black comes back as 7
// although 13 also maps to black, and a colour not in the table gives number 0 while colour()
// still returns exactly what was set.
TEST(DxfColours, ColoursFindTheirLastTableNumber) {
    struct Row {
        dxf::Colour colour;
        int32_t number;
    } rows[] = {{0x808080, 12}, {0x000000, 7}, {0x0000FF, 1}, {0x123456, 0}};
    for (const auto& r : rows) {
        dxf::Point_ p(kZ, {0, 0, 0}, 1);
        p.SetColourRGB(r.colour);
        EXPECT_EQ(p.colourNumber(), r.number);
        EXPECT_EQ(p.colour(), r.colour);
    }
}

// RestoreColour with nothing put aside leaves the colour as it is. After two SetTempColour calls,
// restoring goes back to the line's own blue, not to the first temporary green, so only the colour
// before the first highlight is kept.
TEST(DxfColours, ASecondHighlightDoesNotStick) {
    dxf::Line_ line({0, 0, 0}, {1, 0, 0}, 1);
    line.RestoreColour();  // nothing put aside: stays
    EXPECT_EQ(line.colour(), 0x0000FFu);
    line.SetTempColour(0x00FF00);
    line.SetTempColour(0xFF0000);
    EXPECT_EQ(line.colour(), 0xFF0000u);
    line.RestoreColour();
    EXPECT_EQ(line.colour(), 0x0000FFu);
}

// An up extrusion needs no matrix. A down extrusion (0,0,-1) builds one that flips x and z and
// keeps y. Only an entity with a matrix writes the 210/220/230 groups, and a zero-length extrusion
// cannot be normalised, so the constructor throws.
TEST(DxfExtrusion, BuildsTheObjectCoordinateSystem) {
    dxf::Circle_ up(kZ, {1, 2, 0}, 1, 7);
    EXPECT_EQ(up.ocsMatrix(), nullptr);
    std::string out;
    up.WriteDxf(out, "0");
    EXPECT_EQ(out.find("210"), std::string::npos);

    dxf::Circle_ down({0, 0, -1}, {1, 2, 0}, 1, 7);
    ASSERT_NE(down.ocsMatrix(), nullptr);
    const dxf::Matrix4& m = *down.ocsMatrix();
    const double rows[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(m.at(r, c), rows[r][c]) << r << "," << c;
    out.clear();
    down.WriteDxf(out, "0");
    // Values are written with three decimals and each line ends in CRLF, so the extrusion appears
    // as 0.000, 0.000, -1.000.
    EXPECT_NE(out.find("210\r\n0.000\r\n220\r\n0.000\r\n230\r\n-1.000\r\n"), std::string::npos);

    EXPECT_THROW(dxf::Circle_({0, 0, 0}, {0, 0, 0}, 1, 7), dxf::DXF_exception);
}

// The default scene maps world (x,y) to pixel (x,-y). The first line ends at pixel (10,0). The
// second line starts at its own pixel unless that pixel is at most two pixels from the last drawn
// point on each axis. (12,-2) becomes pixel (12,2), and (8,2) becomes (8,-2): both are within two,
// so both snap to (10,0). (13,0) is three away and (10,3) is at pixel (10,-3), three below, so
// neither snaps.
TEST(DxfLine, StartSnapsToTheEndOfTheLastElementWithinTwoPixels) {
    struct Row {
        Point3D start;
        const char* firstOp;
    } rows[] = {
        {{12, -2, 0}, "moveTo (10,0)"}, {{8, 2, 0}, "moveTo (10,0)"},
        {{13, 0, 0}, "moveTo (13,0)"},  {{10, 3, 0}, "moveTo (10,-3)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.firstOp);
        Scene s;
        dxf::Line_ first({0, 0, 0}, {10, 0, 0}, 1);
        dxf::Line_ second(r.start, {20, 5, 0}, 1);
        s.draw(first);
        // Clearing the recorded ops keeps the scene state, so the second draw still sees the first
        // line's last point.
        s.canvas.clear();
        s.draw(second);
        EXPECT_EQ(s.canvas.ops, (Ops{r.firstOp, "lineTo (20,-5)"}));
        EXPECT_EQ(s.state.lastDrawnPoint, (dxf::Pixel{20, -5}));
    }
}

// A marker is a cross drawn from two pixels before each end to three pixels after it. For the end
// at (2,0) that gives moveTo (0,-2) and lineTo (5,3). Markers start with pen 0x00FF00 and leave
// lastDrawnPoint untouched, so they never affect snapping.
TEST(DxfLine, MarkersAndQueries) {
    Scene s;
    dxf::Line_ line({0, 0, 0}, {2, 0, 0}, 3);
    s.state.lastDrawnPoint = {99, 99};
    line.DrawMarkers(s.context(), nullptr);
    EXPECT_EQ(s.canvas.ops, (Ops{"moveTo (-2,-2)", "lineTo (3,3)", "moveTo (-2,2)", "lineTo (3,-3)", "moveTo (0,-2)",
                                 "lineTo (5,3)", "moveTo (0,2)", "lineTo (5,-3)"}));
    EXPECT_EQ(s.state.lastDrawnPoint, (dxf::Pixel{99, 99}));
    EXPECT_EQ(s.canvas.pens.front(), 0x00FF00u);

    Point3D nearest;
    // The result is an end of the line, not the foot of the perpendicular at (1,0).
    line.NearestPoint({1, 5, 0}, nearest);  // as far from both ends: the end
    EXPECT_TRUE(dxf::PointsEqual(nearest, {2, 0, 0}));
    EXPECT_DOUBLE_EQ(line.DistanceTo({3, 1, 0}), 2.0);
    // The end equal to the old point is replaced and true is returned. A second call finds no end
    // at (2,0) any more and returns false.
    EXPECT_TRUE(line.ReplacePoint({2, 0, 0}, {4, 4, 0}));
    EXPECT_FALSE(line.ReplacePoint({2, 0, 0}, {4, 4, 0}));
    EXPECT_TRUE(dxf::PointsEqual(line.endPoint(), {4, 4, 0}));
}

// View {10,100,100} draws ten pixels per unit about pixel (100,100), and the circle's box extends
// one pixel past its right and bottom edges. The centre angle turns only the centre: (2,0) turned
// a quarter becomes (0,2), which is pixel (100,80). The radius box keeps its shape about that
// centre, giving [90,70,111,91]. The brush is hollow and colour 5 draws with pen 0xFF0000.
TEST(DxfCircle, DrawsAnUnrotatedBoxAroundTheRotatedCentre) {
    struct Row {
        const char* name;
        Point3D centre;
        float centreAngle;
        const char* op;
    } rows[] = {
        {"at the origin", {0, 0, 0}, 0.0f, "ellipse [90,90,111,111]"},
        {"turned a quarter about the origin", {2, 0, 0}, 90.0f, "ellipse [90,70,111,91]"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s;
        s.view = {10, 100, 100};
        dxf::Circle_ c(kZ, r.centre, 1, 5);
        // The third argument holds the centre angle and then the border angle.
        s.draw(c, nullptr, {r.centreAngle, 0.0f});
        ASSERT_EQ(s.canvas.ops, Ops{r.op});
        EXPECT_TRUE(s.canvas.states[0].hollow);
        EXPECT_EQ(s.canvas.pens[0], 0xFF0000u);
    }
}

// At one pixel per unit, radius 0.5 at (0.5,0.5) spans a single pixel, so nothing is drawn and
// lastDrawnPoint stays (7,7). Radius 0.6 at the origin spans [-1,-1,2,2], is drawn, and leaves
// lastDrawnPoint at (1,-1).
TEST(DxfCircle, ABoxOfOnePixelDrawsNothing) {
    Scene s;
    s.state.lastDrawnPoint = {7, 7};
    dxf::Circle_ c(kZ, {0.5, 0.5, 0}, 0.5, 1);
    s.draw(c);
    EXPECT_TRUE(s.canvas.ops.empty());
    EXPECT_EQ(s.state.lastDrawnPoint, (dxf::Pixel{7, 7}));
    dxf::Circle_ bigger(kZ, {0, 0, 0}, 0.6, 1);
    s.draw(bigger);
    EXPECT_EQ(s.canvas.ops, Ops{"ellipse [-1,-1,2,2]"});
    EXPECT_EQ(s.state.lastDrawnPoint, (dxf::Pixel{1, -1}));
}

// A unit arc at ten pixels per unit runs from its start radial at pixel (110,100) to its end
// radial at (100,90). The two angles add: 45 plus 45 turns both radials a quarter, to (100,90) and
// (90,100), while the box about the origin stays where it is. An arc whose radials land on one
// pixel (a full turn, or half a degree at radius ten pixels) draws nothing.
TEST(DxfArc, DrawsFromTheStartRadialToTheEndRadial) {
    struct Row {
        const char* name;
        double start, end;
        float centreAngle, borderAngle;
        const char* op;  // empty: nothing drawn
    } rows[] = {
        {"first quadrant", 0, 90, 0, 0, "arc [90,90,111,111] (110,100) (100,90)"},
        {"turned by both angles", 0, 90, 45, 45, "arc [90,90,111,111] (100,90) (90,100)"},
        {"full circle: start and end on one pixel", 0, 360, 0, 0, ""},
        {"too short for a pixel", 0, 0.5, 0, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s;
        s.view = {10, 100, 100};
        // The last point lies far from every arc end, so snapping cannot move the start in these
        // rows.
        s.state.lastDrawnPoint = {-50, -50};
        dxf::Arc_ a(kZ, {0, 0, 0}, 1, r.start, r.end, 1);
        s.draw(a, nullptr, {r.centreAngle, r.borderAngle});
        if (*r.op == '\0') {
            EXPECT_TRUE(s.canvas.ops.empty());
            continue;
        }
        EXPECT_EQ(s.canvas.ops, Ops{r.op});
    }
}

// The line ends at pixel (111,99), within two pixels of the arc's own start (110,100), so the arc
// starts there. With DEBUGDXF=1 the whole circle is drawn first in pen 0x606060, then the arc in
// its own pen. That arc starts at (110,100) again, because the previous draw left the last point
// at (100,90).
TEST(DxfArc, SnapsToTheLastElementAndShowsItsCircleWhenDebugging) {
    Scene s;
    s.view = {10, 100, 100};
    dxf::Line_ line({-1, -1, 0}, {1.1, 0.1, 0}, 1);  // ends at (111,99)
    dxf::Arc_ a(kZ, {0, 0, 0}, 1, 0, 90, 1);
    s.draw(line);
    s.canvas.clear();
    s.draw(a);
    EXPECT_EQ(s.canvas.ops, Ops{"arc [90,90,111,111] (111,99) (100,90)"});
    EXPECT_EQ(s.state.lastDrawnPoint, (dxf::Pixel{100, 90}));

    zvktest::writeSettings({"[SYSTEM]", "DEBUGDXF=1"});
    s.canvas.clear();
    s.draw(a);
    // The settings are cleared before the ASSERT, so a failure that returns early cannot leave
    // DEBUGDXF set for later tests.
    zvktest::clearSettingsAndData();
    ASSERT_EQ(s.canvas.ops, (Ops{"ellipse [90,90,111,111]", "arc [90,90,111,111] (110,100) (100,90)"}));
    EXPECT_EQ(s.canvas.pens[0], 0x606060u);
    EXPECT_EQ(s.canvas.pens[1], 0x0000FFu);
}

// max and min start at -inf and +inf, so the result is exactly what WidenExtents adds: both ends
// plus every axis point the arc passes. For 10 to 100, the ends (0.98481,0.17365) and
// (-0.17365,0.98481) plus the point at 90 give a max y of 1. For 180 to 270, the axis points at
// the ends are already the ends, so max stays (0,0).
TEST(DxfArc, ExtentsTakeTheQuadrantsPassed) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        double start, end;
        Point3D max, min;  // of a unit circle about the origin
    } rows[] = {
        {"10 to 100 passes 90", 10, 100, {0.98481, 1, 0}, {-0.17365, 0.17365, 0}},
        {"350 to 10 passes 0", 350, 10, {1, 0.17365, 0}, {0.98481, -0.17365, 0}},
        {"0 to 360 passes 90, 180, 270", 0, 360, {1, 1, 0}, {-1, -1, 0}},
        {"350 to 440 passes 0", 350, 440, {1, 0.98481, 0}, {0.17365, -0.17365, 0}},
        {"180 to 270 passes nothing", 180, 270, {0, 0, 0}, {-1, -1, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        dxf::Arc_ a(kZ, {0, 0, 0}, 1, r.start, r.end, 1);
        Point3D max{-inf, -inf, -inf}, min{inf, inf, inf};
        a.WidenExtents(max, min);
        EXPECT_NEAR(max.x, r.max.x, 1e-5);
        EXPECT_NEAR(max.y, r.max.y, 1e-5);
        EXPECT_NEAR(min.x, r.min.x, 1e-5);
        EXPECT_NEAR(min.y, r.min.y, 1e-5);
    }
    // Angles far outside a turn still end the walk.
    dxf::Arc_ wild(kZ, {0, 0, 0}, 1, -1e300, 1e300, 1);
    Point3D max{0, 0, 0}, min{0, 0, 0};
    wild.WidenExtents(max, min);
    EXPECT_LE(max.x, 1.0);
    EXPECT_GE(min.x, -1.0);
}

// A CIRCLE is written as name, layer, linetype CONTINUOUS, colour number, centre and radius. An
// ARC adds 50 and 51 in degrees. Dump shows the angles in radians (90 becomes 1.571) and prints
// WCS for an up extrusion or the OCS axis otherwise.
TEST(DxfSimpleEntities, WriteAndDescribeThemselves) {
    dxf::Circle_ c(kZ, {1, 2, 0}, 2.5, 3);
    std::string out;
    c.WriteDxf(out, "HOLES");
    EXPECT_EQ(out,
              "0\r\nCIRCLE\r\n8\r\nHOLES\r\n6\r\nCONTINUOUS\r\n62\r\n3\r\n10\r\n1.000\r\n20\r\n2.000\r\n30\r\n0.000\r\n"
              "40\r\n2.500\r\n");
    dxf::Arc_ a(kZ, {1, 2, 0}, 3, 0, 90, 1);
    out.clear();
    a.WriteDxf(out, "0");
    EXPECT_NE(out.find("50\r\n0.000\r\n51\r\n90.000\r\n"), std::string::npos);
    EXPECT_EQ(a.Dump(), "Arc_\r\nWCS\r\n(1.00, 2.00, 0.00)\r\nRadius = 3.000\r\nAngle 1 = 0.000\r\nAngle 2 = 1.571");
    dxf::Point_ p({0, 0, -1}, {1, 2, 3}, 1);
    EXPECT_EQ(p.Dump(), "Point_\r\nOCS Axis (0.00, 0.00, -1.00)\r\n(1.00, 2.00, 3.00)");
    EXPECT_EQ(p.DxfName(), "POINT");
    EXPECT_EQ(dxf::Line_({0, 0, 0}, {1, 1, 0}, 1).DxfName(), "LINE");
    EXPECT_EQ(a.DxfName(), "ARC");
}

// Mask 1|2 snaps x and y and leaves z. Each value is multiplied by 2.0, rounded and divided back:
// 1.26 gives 2.52, which rounds to 3, so x becomes 1.5. A circle's boundary counts as inside, a
// full-turn arc does not contain its centre, and a block refuses to be translated.
TEST(DxfSimpleEntities, GeometryEdits) {
    dxf::Point_ p(kZ, {1.26, 2.25, 3.7}, 1);
    p.SnapToGrid(1 | 2, 2.0);  // halves go to the even neighbour: 4.5 -> 4
    EXPECT_TRUE(dxf::PointsEqual(p.point(), {1.5, 2.0, 3.7}));
    p.Translate({1, 1, 1});
    EXPECT_TRUE(dxf::PointsEqual(p.point(), {2.5, 3.0, 4.7}));
    dxf::Circle_ c(kZ, {0, 0, 0}, 2, 1);
    EXPECT_TRUE(c.IsInside({2, 0, 0}));
    EXPECT_FALSE(c.IsInside({2, 0.1, 0}));
    EXPECT_FALSE(dxf::Arc_(kZ, {0, 0, 0}, 2, 0, 360, 1).IsInside({0, 0, 0}));
    dxf::Block_ b("B", {0, 0, 0});
    EXPECT_THROW(b.Translate({1, 0, 0}), dxf::DXF_exception);
}

}  // namespace

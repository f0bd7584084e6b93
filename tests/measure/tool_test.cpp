// Guards the tool routine: the corner radius and the tip of rounded tool
// wedges of known geometry, the tip direction table, and the failures.
// The radius comes from whole chain pixels and the tip from the mean of the
// points near an extreme, so their tolerances are those algorithms' own
// errors on these pictures; add a tool as a row with its geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "measure/mov_tool.h"
#include "tests/measure/measure_fixture.h"

namespace {

using measuretest::Scene;
using measuretest::kUmPerPx;

struct ToolCase {
    const char* name;
    double radiusUm;
    double leg1, leg2;  // the wedge's legs from its apex, degrees
    double ax, ay;      // apex
    mov::Window w;
    double radiusTolUm;  // about twice the error seen on these tools
};

TEST(Tool, RadiusAndTipOfARoundedWedge) {
    // Seen: radius 12.5 um (0.8 px) at 400 um, 1310 um at 6000 um (a 20 degree
    // arc from whole pixels); tip x 0.23 px (the band mean lies inside the
    // extreme), tip y 0.33 px (the band's rows are whole pixels).
    const ToolCase cases[] = {
        {"r400_from_east", 400, -25, 25, -30.0, 0.0, {-100, -80, 100, 80}, 25},
        {"r400_shifted", 400, -25, 25, -29.63, 0.45, {-100, -80, 100, 80}, 25},
        {"r1000", 1000, -25, 25, -29.29, 0.83, {-100, -80, 100, 80}, 15},
        {"r6000_circle_checks_tip", 6000, -80, 80, -29.63, 0.21, {-150, -150, 150, 150}, 2700},
    };
    constexpr double kTipXTol = 0.46, kTipYTol = 0.66;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double rPx = c.radiusUm / kUmPerPx;
        Scene s(synth::roundedWedge(c.ax, c.ay, c.leg1, c.leg2, rPx));
        const synth::Disc truth = synth::roundingCircle(c.ax, c.ay, c.leg1, c.leg2, rPx);
        auto list = std::make_unique<EdgePointList>();
        mov::ToolResult t;
        ASSERT_EQ(mov::measureTool(s.input(), s.state(), c.w, 120, 120, kUmPerPx, kUmPerPx, *list, t),
                  mov::Outcome::Found);
        EXPECT_NEAR(t.r, c.radiusUm, c.radiusTolUm);
        // The tool comes from the east with a convex tip: the tip is the smallest x.
        EXPECT_NEAR(t.tipX, truth.cx - rPx, kTipXTol);
        EXPECT_NEAR(t.tipY, truth.cy, kTipYTol);
        EXPECT_NEAR(t.cy, truth.cy * kUmPerPx, c.radiusTolUm);
        // The curved part is left at the front of the list.
        ASSERT_GT(list->count, 10);
        for (int i = 0; i < list->count; ++i)
            EXPECT_NEAR(std::hypot(list->points[i].x - truth.cx, list->points[i].y - truth.cy), rPx, 1.5) << i;
    }
}

TEST(Tool, TipDirectionFromEdgeDirectionAndChordMiddle) {
    const int bright[8] = {1, 7, 3, 8, 2, 5, 4, 6};
    const int dark[8] = {2, 5, 4, 6, 1, 7, 3, 8};
    for (int d = 0; d < 8; ++d) {
        EXPECT_EQ(mov::toolDirection(d, true), bright[d]) << d;
        EXPECT_EQ(mov::toolDirection(d, false), dark[d]) << d;
    }
    EXPECT_EQ(mov::toolDirection(-1, true), 0);
}

TEST(Tool, Failures) {
    auto list = std::make_unique<EdgePointList>();
    mov::ToolResult t;
    Scene s(synth::roundedWedge(-30, 0, -25, 25, 400 / kUmPerPx));
    for (double bad : {0.0, -15.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(mov::measureTool(s.input(), s.state(), {-100, -80, 100, 80}, 120, 120, bad, kUmPerPx, *list, t),
                  mov::Outcome::NoExtreme);
        EXPECT_EQ(t.r, -1.0);
        EXPECT_EQ(t.cx, -1);
    }
    Scene none(synth::darkRect(300, 300, 310, 310));
    EXPECT_EQ(mov::measureTool(none.input(), none.state(), {-100, -80, 100, 80}, 120, 120, 15, 15, *list, t),
              mov::Outcome::NoEdge);
    EXPECT_EQ(t.r, 0.0);
    EXPECT_EQ(t.cx, 0);
    // A corner cut off the window: no straight runs.
    Scene corner(synth::darkPolygon({{-300, -300}, {-300, 206.3}, {206.3, -300}}));
    EXPECT_EQ(mov::measureTool(corner.input(), corner.state(), {-50, -50, 50, 50}, 120, 120, 15, 15, *list, t),
              mov::Outcome::TooFewPoints);
    EXPECT_EQ(t.r, 0.0);
    // A straight edge: the part between the runs is a line, no circle.
    Scene straight(synth::darkHalfPlane(0.0, 3.0));
    const auto o = mov::measureTool(straight.input(), straight.state(), {-100, -80, 100, 80}, 120, 120, 15, 15, *list, t);
    EXPECT_TRUE(o == mov::Outcome::TooFewPoints || o == mov::Outcome::Collinear || o == mov::Outcome::CentreTooFar)
        << mov::toExportCode(o);
}

}  // namespace

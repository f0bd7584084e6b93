// Guards the grey-value steps: the largest step between neighbours across
// an edge, in a caller's rectangle and across the legs of a window's
// contour. Add a case as a row with the edge and the step it must give.
#include <gtest/gtest.h>

#include <cmath>

#include "measure/mov_steps.h"
#include "tests/measure/measure_fixture.h"

namespace {

using measuretest::Scene;

TEST(GreySteps, InARectangleAcrossAnEdge) {
    // A sharp edge on a pixel border steps from 20 to 220 at once; one inside
    // a pixel splits the step by the covered part.
    struct Case {
        double edge;  // x of a vertical edge, dark to its right
        int step;
    };
    const Case cases[] = {{0.5, 200}, {0.8, 140}, {0.6, 180}, {0.0, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        Scene s(synth::darkHalfPlane(0.0, c.edge));
        EXPECT_EQ(mov::largestStepAlongX(s.input(), -10, 10, -5, 5, false), c.step);
        EXPECT_EQ(mov::largestStepAlongY(s.input(), -10, 10, -5, 5, false), 0);
    }
    Scene horizontal(synth::darkHalfPlane(90.0, 0.5));
    EXPECT_EQ(mov::largestStepAlongY(horizontal.input(), -10, 10, -5, 5, false), 200);
    Scene uniform(synth::darkRect(-300, -300, 300, 300));
    EXPECT_EQ(mov::largestStepAlongX(uniform.input(), -100, 100, -100, 100, false), 0);
    // An empty rectangle scans nothing; one far beyond the picture ends at once.
    Scene edge(synth::darkHalfPlane(0.0, 0.5));
    EXPECT_EQ(mov::largestStepAlongX(edge.input(), 10, -10, -5, 5, false), 0);
    EXPECT_EQ(mov::largestStepAlongX(edge.input(), -10, 10, 5, -5, false), 0);
    EXPECT_EQ(mov::largestStepAlongX(edge.input(), -2000000000, 2000000000, 0, 0, false), 220);  // onto the border
}

TEST(GreySteps, AcrossTheLegsOfACorner) {
    // A corner with a vertical and a horizontal leg on pixel borders: step x
    // across the vertical leg, step y across the horizontal one.
    Scene s(synth::darkWedge(0.5, 0.5, 0.0, 90.0));
    int sx = -1, sy = -1;
    ASSERT_EQ(mov::greyStepsAtEdge(s.input(), s.state(), {-60, -60, 60, 60}, 120, 120, sx, sy), mov::Outcome::Found);
    EXPECT_EQ(sx, 200);
    EXPECT_EQ(sy, 200);
}

TEST(GreySteps, OneVerticalEdgeMeasuresStepYOverTheSameBand) {
    // Both legs are steep: step x across the edge, step y along it (0).
    Scene s(synth::darkHalfPlane(0.0, 10.5));
    int sx = -1, sy = -1;
    ASSERT_EQ(mov::greyStepsAtEdge(s.input(), s.state(), {-60, -60, 60, 60}, 120, 120, sx, sy), mov::Outcome::Found);
    EXPECT_EQ(sx, 200);
    EXPECT_EQ(sy, 0);
}

TEST(GreySteps, ALegAtFortyFiveDegreesSetsNoBand) {
    // Both legs at exactly 45 degrees: neither band is set, both scan the
    // single pixel (0, 0).
    Scene s(synth::darkHalfPlane(135.0, 30.0));
    int sx = -1, sy = -1;
    ASSERT_EQ(mov::greyStepsAtEdge(s.input(), s.state(), {-60, -60, 60, 60}, 120, 120, sx, sy), mov::Outcome::Found);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);
}

TEST(GreySteps, ContourFailuresLeaveZeroSteps) {
    Scene none(synth::darkRect(300, 300, 310, 310));
    int sx = -1, sy = -1;
    EXPECT_EQ(mov::greyStepsAtEdge(none.input(), none.state(), {-60, -60, 60, 60}, 120, 120, sx, sy),
              mov::Outcome::NoEdge);
    EXPECT_EQ(sx, 0);
    EXPECT_EQ(sy, 0);
    Scene corner(synth::darkPolygon({{-300, -300}, {-300, 206.3}, {206.3, -300}}));
    EXPECT_EQ(mov::greyStepsAtEdge(corner.input(), corner.state(), {-50, -50, 50, 50}, 120, 120, sx, sy),
              mov::Outcome::NoEdge);
}

}  // namespace

// Guards straight edges, angles and corners against synthetic pictures of
// known geometry: edge angles, corner intersections, edge positions and
// extremes, the point-line tasks and the failures of the straight runs.
// Tolerances are about twice the largest error seen on these pictures; a
// new geometry is a new row, its tolerance the algorithm's own bound.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "measure/mov_edges.h"
#include "measure/mov_lines.h"
#include "tests/measure/measure_fixture.h"

namespace {

using measuretest::Scene;

// Seen on these pictures: 0.0025 degrees for 150-pixel edges (nominal
// slope), 0.0074 degrees and 0.0085 pixel for corners of 75-pixel legs,
// 0.0025 pixel for axis-parallel edge positions (nominal slope, the grey
// values' rounding) and 0.087 pixel in linear mode (that mode's own bias).
constexpr double kEdgeAngleTol = 0.005;
constexpr double kCornerAngleTol = 0.015;
constexpr double kCornerTol = 0.02;
constexpr double kNominalPositionTol = 0.005;
constexpr double kLinearPositionTol = 0.09;

double angleDiff(double a, double b) { return std::fmod(a - b + 540.0, 360.0) - 180.0; }

std::unique_ptr<EdgePointList> newList() { return std::make_unique<EdgePointList>(); }

TEST(StraightEdge, AngleOfOneEdgeAcrossTheWindow) {
    // Edge directions in degrees from the x axis; the workpiece lies on the
    // right of the edge's direction + 90. The contour runs with the workpiece
    // on its right, and the leg points from the contour's end to its start.
    const double directions[] = {0.0, 30.0, 90.0, 0.1, -0.1, 90.1, 89.9, 180.0, 200.0, 330.0};
    const mov::Window w{-75, -75, 75, 75};
    for (double theta : directions) {
        for (double offset : {0.0, 0.27, 0.5, 0.73}) {
            SCOPED_TRACE(testing::Message() << "direction " << theta << " offset " << offset);
            const double normal = theta + 90.0;
            Scene s(synth::darkHalfPlane(normal, offset));
            auto list = newList();
            mov::AngleResult r;
            ASSERT_EQ(mov::measureAngle(s.input(), s.state(), w, 120, 120, true, *list, r), mov::Outcome::Found);
            EXPECT_EQ(r.angle2, mov::kNoSecondLeg);  // one straight edge, never a false corner
            EXPECT_NEAR(angleDiff(r.angle1, normal + 270.0), 0.0, kEdgeAngleTol);
            // One line over nearly the whole contour: points 1 .. count - 4.
            EXPECT_EQ(r.a2x, list->points[list->count - 4].x + 256);
            EXPECT_EQ(r.a2y, 256 - list->points[list->count - 4].y);
        }
    }
}

TEST(StraightEdge, AVerticalEdgeKeepsItsSlopeMarker) {
    Scene s(synth::darkHalfPlane(0.0, 12.4));
    auto list = newList();
    mov::AngleResult r;
    ASSERT_EQ(mov::measureAngle(s.input(), s.state(), {-75, -75, 75, 75}, 120, 120, true, *list, r),
              mov::Outcome::Found);
    EXPECT_EQ(r.m1, 1e10f);
    EXPECT_EQ(r.c1, 0.0f);
    EXPECT_NEAR(r.angle1, 270.0, 1e-6);  // atan(1e10) falls short of 90 by 6e-9
}

TEST(StraightEdge, OneLineOverTheWholeContour) {
    Scene s(synth::darkHalfPlane(120.0 + 90.0, 0.4));
    auto list = newList();
    mov::AngleResult r;
    ASSERT_EQ(mov::measureOneAngle(s.input(), s.state(), {-75, -75, 75, 75}, 120, 120, true, *list, r),
              mov::Outcome::Found);
    EXPECT_NEAR(angleDiff(r.angle1, 120.0 + 90.0 + 270.0), 0.0, kEdgeAngleTol);
    EXPECT_EQ(r.angle2, mov::kNoSecondLeg);
    EXPECT_EQ(r.a2x, list->points[list->count - 2].x + 256);

    list->count = 4;  // fewer than 5 records
    EXPECT_EQ(mov::measureOneAngle(s.input(), s.state(), {}, 120, 120, false, *list, r), mov::Outcome::NoEdge);
    EXPECT_EQ(r.angle1, 0.0);
    EXPECT_EQ(r.angle2, 0.0);
}

TEST(StraightEdge, TooShortAContourGivesNoEdge) {
    Scene s(synth::darkHalfPlane(0.0, 0.4));
    auto list = newList();
    mov::AngleResult r;
    ASSERT_EQ(mov::measureAngle(s.input(), s.state(), {-75, -75, 75, 75}, 120, 120, true, *list, r),
              mov::Outcome::Found);
    list->count = 11;  // the straight runs refuse n = 10
    EXPECT_EQ(mov::measureAngle(s.input(), s.state(), {}, 120, 120, false, *list, r), mov::Outcome::NoEdge);
    EXPECT_EQ(r.angle1, 0.0);
    EXPECT_EQ(r.angle2, 0.0);
    list->count = 12;
    EXPECT_EQ(mov::measureAngle(s.input(), s.state(), {}, 120, 120, false, *list, r), mov::Outcome::Found);
}

TEST(StraightEdge, ContourFailuresPassThroughWithZeroAngles) {
    Scene s(synth::darkHalfPlane(0.0, 0.4));
    s.setReferenceCaptured(false);
    auto list = newList();
    mov::AngleResult r;
    EXPECT_EQ(mov::measureAngle(s.input(), s.state(), {-75, -75, 75, 75}, 120, 120, true, *list, r),
              mov::Outcome::NoReference);
    EXPECT_EQ(r.angle1, 0.0);
    EXPECT_EQ(r.angle2, 0.0);
    Scene empty(synth::darkRect(300, 300, 310, 310));
    EXPECT_EQ(mov::measureCorner(empty.input(), empty.state(), {-75, -75, 75, 75}, 120, 120, true, *list, r),
              mov::Outcome::NoEdge);
}

struct CornerCase {
    double leg1;  // direction of the first leg from the corner; the second at +90
    double dx;    // sub-pixel shift of the corner
};

TEST(Corner, RightAngleCornersAxisAlignedAndRotated) {
    const CornerCase cases[] = {{0, 0}, {0, 0.31}, {90, 0.62}, {180, 0.31}, {270, 0.62},
                                {17.3, 0.0}, {17.3, 0.31}, {30, 0.62}, {60, 0.31}, {200, 0.62}};
    const mov::Window w{-80, -80, 80, 80};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "leg " << c.leg1 << " shift " << c.dx);
        const double ax = 5.0 + c.dx, ay = -7.0 + c.dx / 3;
        Scene s(synth::darkWedge(ax, ay, c.leg1, c.leg1 + 90.0));
        auto list = newList();
        mov::AngleResult r;
        ASSERT_EQ(mov::measureCorner(s.input(), s.state(), w, 120, 120, true, *list, r), mov::Outcome::Found);
        EXPECT_NEAR(r.ix, ax, kCornerTol);
        EXPECT_NEAR(r.iy, ay, kCornerTol);
        EXPECT_NEAR(angleDiff(r.angle1, c.leg1), 0.0, kCornerAngleTol);
        EXPECT_NEAR(angleDiff(r.angle2, c.leg1 + 90.0), 0.0, kCornerAngleTol);
        // Both inner ends move to the corner (overlay pixels).
        EXPECT_EQ(r.a2x, std::lround(ax + 256));
        EXPECT_EQ(r.b2x, r.a2x);
        EXPECT_EQ(r.a2y, std::lround(256 - ay));
        EXPECT_EQ(r.b2y, r.a2y);
    }
}

TEST(Corner, TheAngleRoutineFindsBothLegsOfACorner) {
    const double ax = 5.31, ay = -6.9;
    Scene s(synth::darkWedge(ax, ay, 30.0, 120.0));
    auto list = newList();
    mov::AngleResult r;
    ASSERT_EQ(mov::measureAngle(s.input(), s.state(), {-80, -80, 80, 80}, 120, 120, true, *list, r),
              mov::Outcome::Found);
    EXPECT_NEAR(angleDiff(r.angle2, r.angle1), 90.0, 2 * kCornerAngleTol);
    EXPECT_NEAR(r.ix, ax, kCornerTol);
    EXPECT_NEAR(r.iy, ay, kCornerTol);
}

TEST(Corner, AnIntersectionAtMinusOneIsReported) {
    // The corner lies at (-1, -1): the old "no intersection" marker.
    Scene s(synth::darkWedge(-1.0, -1.0, 0.0, 90.0));
    auto list = newList();
    mov::AngleResult r;
    ASSERT_EQ(mov::measureCorner(s.input(), s.state(), {-80, -80, 80, 80}, 120, 120, true, *list, r),
              mov::Outcome::Found);
    EXPECT_NEAR(r.ix, -1.0, kCornerTol);
    EXPECT_NEAR(r.iy, -1.0, kCornerTol);
    EXPECT_EQ(r.a2x, 255);
}

// ---- Edge positions and extremes ------------------------------------------------------------------

TEST(EdgePosition, AutomaticDirectionOnHalfPlanes) {
    // The workpiece fills one side of the window; the edge lies at +-e.
    struct Case {
        const char* name;
        double normal;  // towards the workpiece
        bool alongX;
        int caseNo;
    };
    const Case cases[] = {
        {"right_half", 0.0, true, 5},
        {"left_half", 180.0, true, 15},
        {"bottom_half", 270.0, false, 8},
        {"top_half", 90.0, false, 18},
    };
    const mov::Window w{-50, -50, 50, 50};
    for (int mode : {0, 1}) {
        for (const auto& c : cases) {
            for (double e : {9.5, 9.63, 9.81, 10.0, 10.27, 10.44}) {
                SCOPED_TRACE(testing::Message() << c.name << " mode " << mode << " at " << e);
                Scene s(synth::darkHalfPlane(c.normal, e), {}, mode);
                float x = 0, y = 0;
                ASSERT_EQ(mov::measureEdge(s.input(), s.state(), w, 120, 120, -1, x, y), mov::Outcome::Found);
                const double truth = (c.normal == 0.0 || c.normal == 90.0) ? e : -e;
                EXPECT_NEAR(c.alongX ? x : y, truth, mode == 1 ? kLinearPositionTol : kNominalPositionTol);
            }
        }
    }
}

TEST(EdgePosition, GivenDirectionsPickTheExtremes) {
    // A corner: the workpiece above-right of (ax, ay). Direction 2 takes the
    // smallest x and the smallest y (the two legs), 5 the largest of both.
    const double ax = 5.3, ay = -6.85;
    Scene s(synth::darkWedge(ax, ay, 0.0, 90.0));
    const mov::Window w{-50, -50, 50, 50};
    float x = -77, y = -77;
    ASSERT_EQ(mov::measureEdge(s.input(), s.state(), w, 120, 120, 2, x, y), mov::Outcome::Found);
    EXPECT_NEAR(x, ax, kNominalPositionTol);
    EXPECT_NEAR(y, ay, kNominalPositionTol);
    ASSERT_EQ(mov::measureEdge(s.input(), s.state(), w, 120, 120, 5, x, y), mov::Outcome::Found);
    EXPECT_GE(x, w.x2 - 2);
    EXPECT_GE(y, w.y2 - 2);
    x = y = -77;
    ASSERT_EQ(mov::measureEdge(s.input(), s.state(), w, 120, 120, 8, x, y), mov::Outcome::Found);
    EXPECT_EQ(x, -77);  // a direction outside 0..7 sets nothing
    EXPECT_EQ(y, -77);
    // The contour stays in the engine's buffers for the routines that follow.
    EXPECT_GT(s.state().contour.count, 50);
}

TEST(EdgePosition, ContourFailureZeroesThePosition) {
    Scene s(synth::darkRect(300, 300, 310, 310));
    float x = 5, y = 5;
    EXPECT_EQ(mov::measureEdge(s.input(), s.state(), {-50, -50, 50, 50}, 120, 120, 2, x, y), mov::Outcome::NoEdge);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

// ---- Point lines -------------------------------------------------------------------------------------

TEST(PointLine, OneLegReplacedByALineThroughTheEdgePoint) {
    // A corner of legs at 30 and 120 degrees; the edge point comes from the
    // automatic edge search on the same contour.
    const double ax = 5.3, ay = -6.85;
    Scene s(synth::darkWedge(ax, ay, 30.0, 120.0));
    const mov::Window w{-80, -80, 80, 80};
    float ex = 0, ey = 0;
    ASSERT_EQ(mov::measureEdge(s.input(), s.state(), w, 120, 120, -1, ex, ey), mov::Outcome::Found);
    auto list = newList();
    mov::AngleResult corner;
    {
        Scene again(synth::darkWedge(ax, ay, 30.0, 120.0));
        ASSERT_EQ(mov::measureCorner(again.input(), again.state(), w, 120, 120, true, *list, corner),
                  mov::Outcome::Found);
    }
    const double m1 = corner.m1, c1 = corner.c1, m2 = corner.m2, c2 = corner.c2;
    for (int task : {4, 5, 6, 7}) {
        SCOPED_TRACE(task);
        mov::PointLineResult r;
        ASSERT_EQ(mov::measurePointLine(s.input(), s.state(), w, task, 120, 120, *list, r), mov::Outcome::Found);
        EXPECT_EQ(list->count, s.state().contour.count);  // the contour handed back
        const bool vertical = task >= 6;
        const bool keepsLine1 = task == 4 || task == 6;
        EXPECT_EQ(keepsLine1 ? r.angle2 : r.angle1, mov::kReplacedLeg);
        EXPECT_NEAR(keepsLine1 ? r.angle1 : r.angle2, keepsLine1 ? corner.angle1 : corner.angle2, 1e-9);
        const double m = keepsLine1 ? m1 : m2, c = keepsLine1 ? c1 : c2;
        if (vertical) {
            EXPECT_NEAR(r.ix, ex, 1e-4);
            EXPECT_NEAR(r.iy, m * ex + c, 1e-3);
        } else {
            EXPECT_NEAR(r.iy, ey, 1e-4);
            EXPECT_NEAR(r.ix, (ey - c) / m, 1e-3);
        }
        EXPECT_EQ(r.a2x, std::lround(r.ix + 256));
        EXPECT_EQ(r.b2y, std::lround(256 - r.iy));
    }
    mov::PointLineResult r;
    ASSERT_EQ(mov::measurePointLine(s.input(), s.state(), w, 3, 120, 120, *list, r), mov::Outcome::Found);
    EXPECT_NEAR(r.ix, corner.ix, 1e-9);  // another task: the corner alone
    EXPECT_NEAR(r.angle2, corner.angle2, 1e-9);
}

TEST(PointLine, TheNewLinesFarEndLiesOnTheBorderOfTheKeptLegsSide) {
    // The first leg's outer end is low in the overlay (y > 256): the vertical
    // line ends at 512; the horizontal one at x 511 or 0 by the same rule.
    Scene s(synth::darkWedge(5.3, -6.85, 30.0, 120.0));
    const mov::Window w{-80, -80, 80, 80};
    auto list = newList();
    for (int task : {4, 5, 6, 7}) {
        SCOPED_TRACE(task);
        mov::PointLineResult r;
        ASSERT_EQ(mov::measurePointLine(s.input(), s.state(), w, task, 120, 120, *list, r), mov::Outcome::Found);
        switch (task) {
            case 6: EXPECT_EQ(r.b1y, r.a1y > 256 ? 512 : 0); break;
            case 7: EXPECT_EQ(r.a1y, r.b1y > 256 ? 512 : 0); break;
            case 4: EXPECT_EQ(r.b1x, r.a1x > 256 ? 511 : 0); break;
            case 5: EXPECT_EQ(r.a1x, r.b1x > 256 ? 511 : 0); break;
        }
    }
}

TEST(PointLine, ParallelNewLineLeavesTheIntersectionMarker) {
    // A workpiece in the right half: both legs are vertical, so the vertical
    // point line cannot meet the kept leg.
    Scene s(synth::darkHalfPlane(0.0, 10.3));
    auto list = newList();
    mov::PointLineResult r;
    const auto o = mov::measurePointLine(s.input(), s.state(), {-80, -80, 80, 80}, 6, 120, 120, *list, r);
    if (o == mov::Outcome::Found) {
        EXPECT_EQ(r.ix, mov::kReplacedLeg);
        EXPECT_EQ(r.iy, mov::kReplacedLeg);
    } else {
        EXPECT_EQ(o, mov::Outcome::NoEdge);
    }
}

}  // namespace

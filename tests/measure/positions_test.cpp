// Guards single positions: the edge on a row and a column of a window (scan
// directions, both axes, nothing found) and the calibration ball's extremes
// (both axes, zoom, the ball-size bounds, the shoulder margin). Truth comes
// from the synthetic picture; add a geometry as a row with its truth.
#include <gtest/gtest.h>

#include <memory>

#include "measure/mov_edges.h"
#include "measure/mov_positions.h"
#include "tests/measure/measure_fixture.h"

namespace {

using measuretest::Scene;

// Seen on these pictures: 0.0025 pixel with the nominal slope (the grey
// values' rounding), 0.087 pixel in linear mode (its own bias), and no
// measurable error at the ball's extremes.
constexpr double kNominalTol = 0.005;
constexpr double kLinearTol = 0.09;
constexpr double kBallTol = 0.002;

TEST(EdgeOnRowAndColumn, PositionsAlongXAndY) {
    const mov::Window w{-50, -50, 50, 50};
    for (int mode : {0, 1}) {
        for (double e = 9.5; e <= 10.5; e += 0.137) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << " edge " << e);
            Scene sx(synth::darkHalfPlane(0.0, e), {}, mode);
            float x = 0, y = 0;
            ASSERT_EQ(mov::measureXYDist(sx.input(), sx.state(), w, 120, 120, 3, -7, 0, -1, x, y), mov::Outcome::Found);
            EXPECT_NEAR(x, e, mode == 1 ? kLinearTol : kNominalTol);
            EXPECT_EQ(y, 0.0f);
            Scene sy(synth::darkHalfPlane(270.0, e), {}, mode);
            ASSERT_EQ(mov::measureXYDist(sy.input(), sy.state(), w, 120, 120, 3, -7, 1, -1, x, y), mov::Outcome::Found);
            EXPECT_NEAR(y, -e, mode == 1 ? kLinearTol : kNominalTol);
        }
    }
}

TEST(EdgeOnRowAndColumn, TheDirectionChoosesTheSideTheScanStartsFrom) {
    // A dark rectangle across the middle: from the left the scan meets its
    // left edge, from the right its right edge; likewise bottom and top.
    const double left = -10.3, right = 20.6, bottom = -5.2, top = 15.7;
    Scene s(synth::darkRect(left, bottom, right, top));
    const mov::Window w{-50, -50, 50, 50};
    struct Case {
        int q;
        double x, y;
    };
    const Case cases[] = {
        {-1, left, bottom}, {0, left, bottom}, {2, left, bottom}, {4, right, bottom},
        {3, right, bottom}, {5, right, top},   {6, left, top},    {7, left, top},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.q);
        float x = 0, y = 0;
        ASSERT_EQ(mov::measureXYDist(s.input(), s.state(), w, 120, 120, 0, 0, 2, c.q, x, y), mov::Outcome::Found);
        EXPECT_NEAR(x, c.x, kNominalTol);
        EXPECT_NEAR(y, c.y, kNominalTol);
    }
}

TEST(EdgeOnRowAndColumn, NothingFoundAndNothingScanned) {
    Scene s(synth::darkRect(-300, -300, 300, 4.5));  // dark below y = 4.5: rows above are bright
    const mov::Window w{-50, -50, 50, 50};
    float x = 9, y = 9;
    // Row 20 is bright from x1 to x2: -1 and X = 0; the column still measures.
    EXPECT_EQ(mov::measureXYDist(s.input(), s.state(), w, 120, 120, 0, 20, 2, -1, x, y), mov::Outcome::NotOnLine);
    EXPECT_EQ(x, 0.0f);
    EXPECT_NEAR(y, 4.5, kNominalTol);
    // q = 8 names no side: nothing is measured, and that is reported.
    x = y = 9;
    EXPECT_EQ(mov::measureXYDist(s.input(), s.state(), w, 120, 120, 0, 0, 2, 8, x, y), mov::Outcome::NotOnLine);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(mov::measureXYDist(s.input(), s.state(), w, 120, 120, 0, 0, 1, -2, x, y), mov::Outcome::NotOnLine);
    // An axis other than 0..2 scans nothing either.
    EXPECT_EQ(mov::measureXYDist(s.input(), s.state(), w, 120, 120, 0, 0, 3, -1, x, y), mov::Outcome::Found);
    // A window far beyond the picture: pixels outside read 0, so the scan
    // meets the picture's border (where it stays unmoved), and it ends at once.
    EXPECT_EQ(mov::measureXYDist(s.input(), s.state(), {-2000000000, -50, 2000000000, 50}, 120, 120, 0, 20, 0, -1, x, y),
              mov::Outcome::Found);
    EXPECT_EQ(x, -256.0f);
}

// ---- Calibration ball -----------------------------------------------------------------------------------

struct BallCase {
    const char* name;
    double cx, cy, r;  // the ball in picture pixels
    double zoom;
    int axis;
    mov::Window w;
    mov::Outcome expected;
};

TEST(BallExtremes, ArcAndExtremesOnBothAxes) {
    // 15 micrometres per pixel: a ball of 150 pixels is 2250 micrometres.
    const BallCase cases[] = {
        {"axis0_zoom1", 50.3, -50.2, 150, 1, 0, {-120, -120, 110, 120}, mov::Outcome::Found},
        {"axis0_zoom1_shifted", 51.07, -49.59, 150, 1, 0, {-120, -120, 110, 120}, mov::Outcome::Found},
        {"axis1_zoom1", 50.3, 50.2, 150, 1, 1, {-120, -120, 120, 110}, mov::Outcome::Found},
        // Zoomed twice the same ball shows twice as large; the size test divides it back.
        {"axis0_zoom2", 130.3, -130.2, 340, 2, 0, {-230, -240, 240, 230}, mov::Outcome::Found},
        {"zoom2_ball_too_small", 50.3, -50.2, 150, 2, 0, {-120, -120, 110, 120}, mov::Outcome::NoExtreme},
        {"zoom1_ball_too_large", 130.3, -130.2, 340, 1, 0, {-230, -240, 240, 230}, mov::Outcome::NoExtreme},
        {"too_small_below_1500", 60.3, -80.2, 90, 1, 0, {-120, -120, 110, 120}, mov::Outcome::NoExtreme},
        {"axis_other", 50.3, -50.2, 150, 1, 2, {-120, -120, 110, 120}, mov::Outcome::NoExtreme},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(synth::darkDisc(c.cx, c.cy, c.r));
        s.params().zoomFactor = c.zoom;
        float a = 77, b = 77;
        ASSERT_EQ(mov::measureBallExtremes(s.input(), s.state(), c.w, 120, 120, c.axis, a, b), c.expected);
        if (c.expected != mov::Outcome::Found) continue;
        EXPECT_NEAR(a, c.cx - c.r, kBallTol);                             // the smallest x
        EXPECT_NEAR(b, c.axis == 0 ? c.cy + c.r : c.cy - c.r, kBallTol);  // largest y (0), smallest y (1)
    }
}

TEST(BallExtremes, ShortContourAndMissingShoulder) {
    float a = 77, b = 77;
    {
        // Only a short piece of the ball's edge in the window: fewer than 200 points.
        Scene s(synth::darkDisc(50.3, -50.2, 150));
        EXPECT_EQ(mov::measureBallExtremes(s.input(), s.state(), {0, 60, 100, 120}, 120, 120, 0, a, b),
                  mov::Outcome::NoExtreme);
        EXPECT_EQ(a, 77);
        EXPECT_EQ(b, 77);
    }
    {
        // A shoulder margin larger than the edge falls behind the extremes.
        Scene s(synth::darkDisc(50.3, -50.2, 150));
        s.params().shoulderMargin = 30;
        EXPECT_EQ(mov::measureBallExtremes(s.input(), s.state(), {-120, -120, 110, 120}, 120, 120, 0, a, b),
                  mov::Outcome::NoExtreme);
    }
    {
        Scene s(synth::darkRect(300, 300, 310, 310));
        EXPECT_EQ(mov::measureBallExtremes(s.input(), s.state(), {-120, -120, 110, 120}, 120, 120, 0, a, b),
                  mov::Outcome::NoEdge);
    }
}

TEST(BallExtremes, ArcSearchNeedsEightBallSizedCirclesInARow) {
    Scene s(synth::darkDisc(50.3, -50.2, 150));
    auto list = std::make_unique<EdgePointList>();
    SubpixelPoint sp[mov::kListCapacity];
    ASSERT_EQ(mov::traceContour(s.input(), s.state().log, {-120, -120, 110, 120}, 120, 120, *list, sp),
              mov::Outcome::Found);
    int index = -1;
    ASSERT_TRUE(mov::findBallArc(s.input(), *list, 1, 1, index));
    EXPECT_EQ(index, 1);  // the whole contour is ball: the first circle starts the run
    ASSERT_TRUE(mov::findBallArc(s.input(), *list, list->count - 1, -1, index));
    EXPECT_EQ(index, list->count - 1);
    list->count = 199;
    EXPECT_FALSE(mov::findBallArc(s.input(), *list, 1, 1, index));
    EXPECT_EQ(index, 1);
}

}  // namespace

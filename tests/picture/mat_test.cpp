// Guards the plane geometry exports (MAT_): every number the family states,
// its markers for degenerate input and the departures (64-bit fixed point,
// the vertical marker for an empty fit, list counts limited to 2001).
// Add a case as a row of the table of its function.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "ZVK_KXBd.h"
#include "picture/mat.h"

namespace {

// Turns degrees into radians for the expected tangents and for the points laid out by circleList.
constexpr double kPi = std::numbers::pi;

// ---- MAT_KREIS: one row per rule of the circle through three points --------------------------

struct KreisCase {
    // Handed to SCOPED_TRACE, so a failing row reports its name.
    const char* name;
    // Three points as (x, y) pairs; each row makes a different pair of coordinates equal (for
    // example x1 == x2 and y1 == y3), so each row takes a different branch of the fit.
    double x1, y1, x2, y2, x3, y3;
};

// Rows carry no expected centre: each result is checked by measuring the distance from every point
// to the centre, which must equal r within 1e-9.
TEST(MatKreis, EveryCaseGivesTheCircleThroughTheThreePoints) {
    const KreisCase cases[] = {
        {"case0_general", 3.0, 1.0, -2.0, 4.5, 0.5, -3.25},
        {"case1_x1eqx2_y1eqy3", 0.0, 0.0, 0.0, 4.0, 6.0, 0.0},
        {"case2_x1eqx2", 1.0, 1.0, 1.0, 5.0, 4.0, 7.0},
        {"case3_y1eqy3", 1.0, 2.0, 5.0, 7.0, -3.0, 2.0},
        {"case4_y1eqy2_x1eqx3", 0.0, 0.0, 2.0, 0.0, 0.0, 2.0},
        {"case5_y1eqy2", 1.0, 2.0, 7.0, 2.0, 3.0, -5.0},
        {"case6_x1eqx3", -2.0, 3.0, 4.0, 8.0, -2.0, -6.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double cx = 0, cy = 0, r = 0;
        // A return of 0 means a circle was found; the check below needs finite outputs.
        ASSERT_EQ(MAT_KREIS(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, &cx, &cy, &r), 0);
        for (auto [px, py] : {std::pair{c.x1, c.y1}, {c.x2, c.y2}, {c.x3, c.y3}})
            EXPECT_NEAR(std::hypot(px - cx, py - cy), r, 1e-9);
    }
    // Points (0,0), (2,0) and (0,2) form a right angle at the origin, so the hypotenuse is a
    // diameter: centre (1, 1), radius sqrt(2).
    double cx = 0, cy = 0, r = 0;
    ASSERT_EQ(MAT_KREIS(0, 0, 2, 0, 0, 2, &cx, &cy, &r), 0);
    EXPECT_DOUBLE_EQ(cx, 1.0);
    EXPECT_DOUBLE_EQ(cy, 1.0);
    EXPECT_DOUBLE_EQ(r, std::sqrt(2.0));
}

TEST(MatKreis, CollinearOrEqualPointsGive130AndZeros) {
    const KreisCase cases[] = {
        {"on_a_line", 0, 0, 1, 1, 2, 2},
        {"equal_points", 3, 3, 3, 3, 3, 3},
        {"vertical_line", 5, -1, 5, 2, 5, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Outputs start at 9 so the test can tell that a failed fit writes zeros rather than
        // leaving them alone.
        double cx = 9, cy = 9, r = 9;
        // 130 is the code for points that give no circle.
        EXPECT_EQ(MAT_KREIS(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, &cx, &cy, &r), 130);
        EXPECT_EQ(cx, 0.0);
        EXPECT_EQ(cy, 0.0);
        EXPECT_EQ(r, 0.0);
    }
}

TEST(MatKreis, NearlyCollinearPointsNeverHandOutANonFiniteCircle) {
    // The exact collinearity test misses these; the fit must still not pass on inf or NaN.
    double cx = 0, cy = 0, r = 0;
    // y2 is 0.6 plus one rounding step, so the points lie almost, but not exactly, on y = 3x.
    const int code = MAT_KREIS(0.1, 0.3, 0.2, 0.6000000000000001, 0.3, 0.9, &cx, &cy, &r);
    // Either answer passes: a circle with finite values, or the collinear code 130.
    if (code == 0) {
        EXPECT_TRUE(std::isfinite(cx) && std::isfinite(cy) && std::isfinite(r));
    } else {
        EXPECT_EQ(code, 130);
    }
}

// ---- Lines ------------------------------------------------------------------------------------

TEST(MatCalcsr, PointSlopeFormIntersectionsAndMarkers) {
    float p = 0, b = 0;
    // Read as the lines y = x + 3 and y = 3x + 7, the pair meets at x = -2, y = 1.
    MAT_CALCSR(1, 3, 3, 7, &p, &b);  // y = 2x + 1: p = -2, b = 1
    EXPECT_FLOAT_EQ(p, -2.0f);
    EXPECT_FLOAT_EQ(b, 1.0f);

    // The slopes 0 and 0.005 differ by less than 0.01, and both outputs come back as -1.
    MAT_CALCSR(0, 0, 0.005f, 1, &p, &b);  // closer than 0.01 in x: vertical
    EXPECT_EQ(p, -1.0f);
    EXPECT_EQ(b, -1.0f);

    // With x = 4, the line y = 0.5x + 3 gives y = 5.
    MAT_CALCSR(0.5f, 3, 10000, 4, &p, &b);  // slope-form line and the vertical marker x = 4
    EXPECT_FLOAT_EQ(p, 4.0f);
    EXPECT_FLOAT_EQ(b, 5.0f);
    MAT_CALCSR(10000, 4, 0.5f, 3, &p, &b);  // the marker first: the same intersection
    EXPECT_FLOAT_EQ(p, 4.0f);
    EXPECT_FLOAT_EQ(b, 5.0f);

    // Both slopes have magnitude 10000, and the result is the -1 pair.
    MAT_CALCSR(10000, 1, -10000, 2, &p, &b);  // two markers
    EXPECT_EQ(p, -1.0f);
    EXPECT_EQ(b, -1.0f);

    MAT_CALCSR(1, 0, 3, 4, &p, &b);  // y = x and y = 3x + 4 meet at (-2, -2)
    EXPECT_FLOAT_EQ(p, -2.0f);
    EXPECT_FLOAT_EQ(b, -2.0f);

    // A NaN slope also gives the -1 pair instead of spreading NaN into the outputs.
    MAT_CALCSR(std::nanf(""), 0, 3, 4, &p, &b);
    EXPECT_EQ(p, -1.0f);
    EXPECT_EQ(b, -1.0f);
}

TEST(MatIntersect, ARealIntersectionAtMinusOneIsNotLost) {
    // Inside the engine "none" is a flag: a corner at (-1, -1) is a corner.
    const auto p = mat::intersect(mat::slopeLine(1.0, 0.0), mat::slopeLine(-1.0, -2.0));
    ASSERT_TRUE(p.has_value());
    EXPECT_DOUBLE_EQ(p->x, -1.0);
    EXPECT_DOUBLE_EQ(p->y, -1.0);
    const auto v = mat::intersect(mat::verticalLine(-1.0), mat::slopeLine(0.0, -1.0));
    ASSERT_TRUE(v.has_value());
    EXPECT_DOUBLE_EQ(v->x, -1.0);
    EXPECT_DOUBLE_EQ(v->y, -1.0);
    // Two vertical lines and two slopes that differ by 0.005 both give no intersection.
    EXPECT_FALSE(mat::intersect(mat::verticalLine(3.0), mat::verticalLine(4.0)).has_value());
    EXPECT_FALSE(mat::intersect(mat::slopeLine(0.5, 1.0), mat::slopeLine(0.505, 7.0)).has_value());
}

TEST(MatCalcs, FixedPointIntersectionIn64Bits) {
    struct Case {
        const char* name;
        // Each line is a point plus a direction (dx, dy); ex and ey hold the expected crossing,
        // and (-1, -1) means none.
        int32_t x1, y1, dx1, dy1, x2, y2, dx2, dy2, ex, ey;
    };
    const Case cases[] = {
        {"diagonals", 0, 0, 1, 1, 0, 10, 1, -1, 5, 5},
        {"one_vertical", 7, 0, 0, 5, 0, 3, 2, 1, 7, 6},
        {"second_vertical", 0, 3, 2, 1, 7, 0, 0, 5, 7, 6},
        {"both_vertical", 1, 0, 0, 1, 2, 0, 0, 1, -1, -1},
        {"parallel", 0, 0, 2, 1, 0, 5, 4, 2, -1, -1},
        {"horizontal_and_slope", 0, 4, 3, 0, 0, 0, 1, 2, 2, 4},
        // Products of these pass 32 bits: computed wide they stay exact.
        {"large_values", 0, 0, 1, 1000000, 100000, 0, 1, -1000000, 50000, 0x7fffffff},
    };
    // For one_vertical, the line x = 7 meets (0,3) + t(2,1) at y = 3 + 3.5 = 6.5, which comes back
    // as 6.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t x = 0, y = 0;
        // For large_values the crossing is x = 50000, y = 5e10; that y does not fit in 32 bits,
        // and the expected value is the int32 maximum.
        MAT_CALCS(c.x1, c.y1, c.dx1, c.dy1, c.x2, c.y2, c.dx2, c.dy2, &x, &y);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
    }
}

TEST(MatOptgekoorr, LeastSquaresLinesAndTheVerticalMarker) {
    std::vector<float> pts;
    // Points lie on y = 0.5x + 3, stored flat as x, y, x, y; the fit takes indices 2 up to 9.
    for (int i = 0; i < 10; ++i) pts.insert(pts.end(), {static_cast<float>(i), 0.5f * i + 3.0f});
    float m = 0, c = 0, s1 = 0, s2 = 0, s3 = 0;
    MAT_OPTGEKOORR(2, 9, pts.data(), 2000, &m, &c, &s1, &s2, &s3);
    EXPECT_NEAR(m, 0.5f, 1e-6);
    EXPECT_NEAR(c, 3.0f, 1e-5);

    // Steep data are fitted with x and y exchanged; the caller's array is unchanged.
    std::vector<float> steep;
    // Here x = 0.05y + 2, which rearranges to y = 20x - 40, the line the fit must report.
    for (int i = 0; i < 10; ++i) steep.insert(steep.end(), {0.05f * i + 2.0f, static_cast<float>(i)});
    const std::vector<float> before = steep;
    MAT_OPTGEKOORR(0, 10, steep.data(), 2000, &m, &c, &s1, &s2, &s3);
    EXPECT_NEAR(m, 20.0f, 1e-3);
    EXPECT_NEAR(c, -40.0f, 1e-3);
    EXPECT_EQ(steep, before);

    // Points exactly on x = 7.
    std::vector<float> vertical;
    for (int i = 0; i < 6; ++i) vertical.insert(vertical.end(), {7.0f, static_cast<float>(i * 3)});
    MAT_OPTGEKOORR(0, 6, vertical.data(), 2000, &m, &c, &s1, &s2, &s3);
    // Points all on x = 7 give slope 1e10 and intercept 0, while mat::fitLine reports the same
    // data with its vertical flag and x.
    EXPECT_EQ(m, 1e10f);
    EXPECT_EQ(c, 0.0f);
    // mat::fitLine reads the float pairs through SubpixelPoint, with first 0 and end 6.
    EXPECT_TRUE(mat::fitLine(reinterpret_cast<const SubpixelPoint*>(vertical.data()), 0, 6).vertical);
    EXPECT_EQ(mat::fitLine(reinterpret_cast<const SubpixelPoint*>(vertical.data()), 0, 6).x, 7.0);

    // No points: the vertical marker, not 0 / 0.
    for (auto [first, end] : {std::pair{5, 5}, {6, 2}, {-1, 4}}) {
        // Both outputs start at 123 so the test can see the marker being written.
        m = c = 123.0f;
        MAT_OPTGEKOORR(first, end, pts.data(), 2000, &m, &c, &s1, &s2, &s3);
        EXPECT_EQ(m, 1e10f);
        EXPECT_EQ(c, 0.0f);
    }
}

TEST(MatOptgekoorr, EndIsLimitedToTheListsLength) {
    // 2001 points on y = 2x - 1 with x in steps of 0.1.
    std::vector<float> pts(2 * 2001);
    for (int i = 0; i < 2001; ++i) {
        pts[2 * i] = static_cast<float>(i) / 10.0f;
        pts[2 * i + 1] = 2.0f * pts[2 * i] - 1.0f;
    }
    float m = 0, c = 0;
    // An end of 100000 still yields the line, so the count is cut to 2001; null pointers for the
    // last three outputs are accepted.
    MAT_OPTGEKOORR(0, 100000, pts.data(), 2000, &m, &c, nullptr, nullptr, nullptr);
    EXPECT_NEAR(m, 2.0f, 1e-5);
    EXPECT_NEAR(c, -1.0f, 1e-3);
}

TEST(MatDistances, PointLinePointCircleAndPointPoint) {
    // The point (4, 3) is 2.95 from the line x = 1.05.
    EXPECT_FLOAT_EQ(MAT_ABSTPKTGER(1, 0, 1.05f, 10, 4, 3), 2.95f);    // counts as vertical
    // The point (3, -1) is 3.05 from the line y = 2.05.
    EXPECT_FLOAT_EQ(MAT_ABSTPKTGER(0, 2, 10, 2.05f, 3, -1), 3.05f);   // counts as horizontal
    // The point (0, 0) is 1/sqrt(2) from the line through (1, 1) and (1, 0) when read as y = x -
    // 1; the expected value is sqrt(0.5).
    EXPECT_NEAR(MAT_ABSTPKTGER(0, 0, 1, 1, 1, 0), std::sqrt(0.5), 1e-6);
    // The slope 2000 / 0.1 = 20000 passes 10000, and the result is 0.
    EXPECT_EQ(MAT_ABSTPKTGER(0, 0, 0.1f, 2000, 5, 5), 0.0f);          // slope term above 10000
    // The point (3, 4) is 5 from the origin; with radius 4 the distance to the circle is 1.
    EXPECT_FLOAT_EQ(MAT_ABSTPKTKREIS(3, 4, 4, 0, 0), 1.0f);
    // sqrt(2) comes back as the integer 1.
    EXPECT_EQ(MAT_PKTDIST(0, 0, 1, 1), 1);
    EXPECT_EQ(MAT_PKTDIST(0, 0, 3, 4), 5);
    // The true distance, 2^32 - 1, is limited to the int32 maximum.
    EXPECT_EQ(MAT_PKTDIST(-2147483647 - 1, 0, 2147483647, 0), 2147483647);
}

TEST(MatSenkrech, PerpendicularThroughAPoint) {
    float m2 = 0, b2 = 0;
    // The perpendicular to slope 2 has slope -0.5; through (4, 1) that gives 1 = -2 + b, so b = 3.
    MAT_SENKRECH(2.0f, 0, 4, 1, &m2, &b2);
    EXPECT_FLOAT_EQ(m2, -0.5f);
    EXPECT_FLOAT_EQ(b2, 3.0f);
    // The slope 0.001 gives a perpendicular slope of -1000; through (1, 0) that makes b = 1000.
    MAT_SENKRECH(0.0f, 0, 1, 0, &m2, &b2);  // slope 0 taken as 0.001
    EXPECT_FLOAT_EQ(m2, -1000.0f);
    EXPECT_FLOAT_EQ(b2, 1000.0f);
}

// ---- Angles -------------------------------------------------------------------------------------

TEST(MatCalcwkl, DirectionsAndSideCodes) {
    struct Case {
        int32_t k, dx, dy, expected;
    };
    // Angles are in hundredths of a degree (9000 is 90 degrees); the same direction (1, -1) gives
    // 13500 with side code 0 and 31500 with side code 1, half a turn apart.
    const Case cases[] = {
        {0, 0, 5, 9000}, {0, 5, 0, 0},     {0, 1, -1, 13500}, {1, 1, -1, 31500},
        {5, 1, 1, 22500}, {6, 1, 1, 4500}, {6, 1, -1, 31500}, {5, 1, -1, 13500},
        {3, 0, 1, 27000}, {2, -3, -3, 4500},
        // Within half a hundredth of a degree of 180 plus a half turn: folded to 0.
        {1, -1000000, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.k << " " << c.dx << " " << c.dy);
        EXPECT_EQ(MAT_CALCWKL(c.k, c.dx, c.dy), c.expected);
    }
}

TEST(MatCalcsnwkl, SpanAndMiddle) {
    int32_t a1 = 0, a2 = 0, span = 0, middle = 0;
    // The span of 18000 is half a turn, and the middle is 22500 + 9000 = 31500.
    MAT_CALCSNWKL(1, 1, 1, 0, 1, 1, &a1, &a2, &span, &middle);
    EXPECT_EQ(a1, 22500);
    EXPECT_EQ(a2, 4500);
    EXPECT_EQ(span, 18000);
    EXPECT_EQ(middle, 31500);
}

TEST(MatSquadConvmwink, TangentAndQuadrantRoundTrip) {
    struct Case {
        float a;
        float t;
        int32_t q;
    };
    // Quadrant codes are negative where the tangent is negative (second and fourth), and -260
    // degrees gives the same result as 100.
    const Case cases[] = {
        {0.0f, 0.0f, 1},
        {100.0f, static_cast<float>(std::tan(100.0 * kPi / 180.0)), -2},
        {-260.0f, static_cast<float>(std::tan(100.0 * kPi / 180.0)), -2},
        {30.0f, static_cast<float>(std::tan(30.0 * kPi / 180.0)), 1},
        {200.0f, static_cast<float>(std::tan(20.0 * kPi / 180.0)), 3},
        {300.0f, static_cast<float>(-std::tan(60.0 * kPi / 180.0)), -4},
        {720.0f, 0.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        float t = 0;
        int32_t q = 0;
        MAT_SQUAD(c.a, &t, &q);
        // The tolerance grows with the tangent, so steep angles are not held to an absolute 1e-5.
        EXPECT_NEAR(t, c.t, 1e-5 * std::max(1.0f, std::abs(c.t)));
        EXPECT_EQ(q, c.q);
    }
    // The aspect correction relies on getting the angle back from the same tangent.
    for (float a = 0.5f; a < 360.0f; a += 7.25f) {
        SCOPED_TRACE(a);
        float t = 0;
        int32_t q = 0;
        MAT_SQUAD(a, &t, &q);
        EXPECT_NEAR(MAT_CONVMWINK(t, q), a, 1e-4);
    }
    float t = 1;
    int32_t q = 1;
    // A NaN angle gives quadrant code 0.
    MAT_SQUAD(std::nanf(""), &t, &q);
    EXPECT_EQ(q, 0);
    MAT_SQUAD(1e30f, &t, &q);  // reduced without an endless loop
    EXPECT_NE(q, 0);
}

TEST(MatConvmwink, SlopeToAngle) {
    EXPECT_FLOAT_EQ(MAT_CONVMWINK(1.0f, 1), 45.0f);
    EXPECT_FLOAT_EQ(MAT_CONVMWINK(-1.0f, 1), 135.0f);
    EXPECT_FLOAT_EQ(MAT_CONVMWINK(1.0f, 3), 225.0f);
    EXPECT_FLOAT_EQ(MAT_CONVMWINK(-1.0f, -4), 315.0f);
    // A tangent of 1e10 comes back as 90 degrees.
    EXPECT_FLOAT_EQ(MAT_CONVMWINK(1e10f, 1), 90.0f);
}

TEST(MatGquadpkt, QuadrantCodes) {
    struct Case {
        int32_t x, y, q;
    };
    // Points on an axis have fixed codes: (0, 5) gives -1, (-3, 0) gives 3, and the origin gives
    // 1.
    const Case cases[] = {{0, 5, -1}, {-3, 0, 3}, {0, 0, 1}, {5, 2, 1}, {-5, 2, 2}, {-2, -5, -3}, {4, -1, 4},
                          {0, -2147483647 - 1, -4}};
    for (const auto& c : cases) {
        int32_t q = 99;
        MAT_GQUADPKT(c.x, c.y, &q);
        EXPECT_EQ(q, c.q) << c.x << " " << c.y;
    }
}

TEST(MatGetendpkt, WhereARayLeavesThePicture) {
    struct Case {
        float a;
        int32_t x, y;
    };
    // Rays run from the origin to the edge of the -256..255 picture; at 30 degrees, 255 * tan 30 =
    // 147.2 gives 147, at 150 degrees 256 * tan 30 = 147.8 gives 148, and angles outside 0..360
    // give the origin.
    const Case cases[] = {
        {89.6f, 0, 255}, {-10.0f, 0, 0}, {0.0f, 255, 0},     {180.0f, -256, 0}, {270.0f, 0, -256},
        {45.0f, 255, 255}, {30.0f, 255, 147}, {60.0f, 147, 255},
        {150.0f, -256, 148}, {210.0f, -256, -148}, {240.0f, -148, -256}, {300.0f, 148, -256},
        {330.0f, 255, -147}, {400.0f, 0, 0},
    };
    for (const auto& c : cases) {
        int32_t x = 7, y = 7;
        MAT_GETENDPKT(c.a, &x, &y);
        EXPECT_EQ(x, c.x) << c.a;
        EXPECT_EQ(y, c.y) << c.a;
    }
    int32_t x = 7, y = 7;
    // A NaN angle also gives the origin.
    MAT_GETENDPKT(std::nanf(""), &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

// ---- Addresses ---------------------------------------------------------------------------------

TEST(MatAddresses, ConversionBothWays) {
    // Both values fit the address (x + 256) + (y + 257) * 512.
    EXPECT_EQ(MAT_CONVKOORDADR(0, 0), 131840);
    EXPECT_EQ(MAT_CONVKOORDADR(-256, -257), 0);
    int32_t x = 9, y = 9;
    MAT_CONVADRKOORD(131840, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    for (auto [px, py] : {std::pair{-256, -256}, {255, 255}, {17, -90}}) {
        MAT_CONVADRKOORD(MAT_CONVKOORDADR(px, py), &x, &y);
        EXPECT_EQ(x, px);
        EXPECT_EQ(y, py);
    }
}

TEST(MatGetgerpktez, BresenhamListLeavesOutTheEndPoint) {
    std::vector<int32_t> list(8, -7);
    // From (0, 0) to (5, 2) the x step leads, and y rises at x = 2 and x = 4.
    MAT_GETGERPKTEZ(0, 0, 5, 2, list.data());
    const std::vector<int32_t> expected = {MAT_CONVKOORDADR(0, 0), MAT_CONVKOORDADR(1, 0), MAT_CONVKOORDADR(2, 1),
                                           MAT_CONVKOORDADR(3, 1), MAT_CONVKOORDADR(4, 2)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list[i], expected[i]) << i;
    EXPECT_EQ(list[5], -7);  // five entries, not the end point (5, 2)

    std::fill(list.begin(), list.end(), -7);
    MAT_GETGERPKTEZ(3, 4, 3, 4, list.data());  // zero length: the start once
    EXPECT_EQ(list[0], MAT_CONVKOORDADR(3, 4));
    EXPECT_EQ(list[1], -7);

    std::fill(list.begin(), list.end(), -7);
    MAT_GETGERPKTEZ(1, 0, -1, 6, list.data());  // y-major, leftwards
    // The y steps lead here: six entries for y = 0..5, the last at (-1, 5).
    EXPECT_EQ(mat::lineAddresses(1, 0, -1, 6, list.data()), 6);
    EXPECT_EQ(list[5], MAT_CONVKOORDADR(-1, 5));

    // Addresses outside 0 < a < 260607 are not written: a line below the picture writes nothing.
    std::fill(list.begin(), list.end(), -7);
    // With y = -258, the term y + 257 is -1, so every address falls below 0 and the return count
    // is 0.
    EXPECT_EQ(mat::lineAddresses(-256, -258, -250, -258, list.data()), 0);
    EXPECT_EQ(list[0], -7);
}

TEST(MatGeteckpunkte, SquareLimitedToThePicture) {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // A half-side of 300 is cut to the picture (-252 .. 251); a half-side of 10 gives a square of
    // ±10.
    MAT_GETECKPUNKTE(300, &x1, &y1, &x2, &y2);
    EXPECT_EQ(std::vector<int32_t>({x1, y1, x2, y2}), std::vector<int32_t>({-252, 251, 251, -252}));
    MAT_GETECKPUNKTE(10, &x1, &y1, &x2, &y2);
    EXPECT_EQ(std::vector<int32_t>({x1, y1, x2, y2}), std::vector<int32_t>({-10, 10, 10, -10}));
    MAT_GETECKPUNKTE(-2147483647 - 1, &x1, &y1, &x2, &y2);  // negation saturates instead of overflowing
    EXPECT_EQ(x1, 2147483647);
    EXPECT_EQ(x2, -2147483647 - 1);
}

TEST(MatSuchmaxbereich, LargestAbsoluteValue) {
    int32_t r = 0;
    // The result is the largest magnitude among the four values: 9 for -9.
    MAT_SUCHMAXBEREICH(3, -9, 4, 8, &r);
    EXPECT_EQ(r, 9);
    // The magnitude of INT32_MIN is limited to INT32_MAX.
    MAT_SUCHMAXBEREICH(0, -2147483647 - 1, 0, 0, &r);
    EXPECT_EQ(r, 2147483647);
}

TEST(MatTan, SineOverCosine) {
    EXPECT_FLOAT_EQ(MAT_TAN(static_cast<float>(kPi / 4)), 1.0f);
    // At pi/2 the float cosine is tiny but not zero, so the quotient is large and finite.
    EXPECT_GT(std::abs(MAT_TAN(static_cast<float>(kPi / 2))), 1e6f);  // only large at 90 degrees
}

// ---- Point lists ---------------------------------------------------------------------------------

std::unique_ptr<EdgePointList> circleList(int n, double cx, double cy, double r, double fromDeg, double toDeg) {
    // Builds n integer points evenly spaced in angle from fromDeg to toDeg inclusive, each with
    // third value 5; the divisor n - 1 requires n >= 2.
    auto list = std::make_unique<EdgePointList>();
    list->count = n;
    for (int i = 0; i < n; ++i) {
        const double a = (fromDeg + (toDeg - fromDeg) * i / (n - 1)) * kPi / 180.0;
        list->points[i] = {static_cast<int32_t>(std::lround(cx + r * std::cos(a))),
                           static_cast<int32_t>(std::lround(cy + r * std::sin(a))), 5};
    }
    return list;
}

TEST(MatKorrger, ScalesRecordsAndLeavesTheThirdValue) {
    auto list = std::make_unique<EdgePointList>();
    list->count = 2;
    list->points[0] = {3, -5, 0x1207};
    list->points[1] = {10, 2, 4};
    list->points[2] = {100, 100, 1};  // beyond the count: untouched
    MAT_KORRGER(2.5, 15.0, list.get());
    // x is scaled by the first factor and y by the second: 3 * 2.5 = 7.5 and -5 * 15 = -75.
    EXPECT_EQ(list->points[0].x, 8);  // 7.5 -> 8 (halves to even)
    EXPECT_EQ(list->points[0].y, -75);
    EXPECT_EQ(list->points[0].dir, 0x1207);
    EXPECT_EQ(list->points[1].x, 25);
    EXPECT_EQ(list->points[2].x, 100);

    // These two calls pass if they return: an oversized count and a null list are both handled.
    list->count = 99999;  // a count beyond the list is limited to its 2001 records
    MAT_KORRGER(1.0, 1.0, list.get());
    MAT_KORRGER(1.0, 1.0, nullptr);
}

TEST(MatBerradi, CircleCountsByListLengthAndFailures) {
    double r = 5;
    int32_t cx = 5, cy = 5;
    auto few = circleList(15, 10, 20, 100, 0, 180);
    // 15 points are too few: code 128, with radius and centre set to 0.
    EXPECT_EQ(MAT_BERRADI(few.get(), 0, &r, &cx, &cy, 0, 0), 128);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(cx, 0);

    for (int n : {16, 27, 28, 400}) {
        SCOPED_TRACE(n);
        auto list = circleList(n, 10, 20, 100, 0, 180);
        ASSERT_EQ(MAT_BERRADI(list.get(), 0, &r, &cx, &cy, 0, 0), 0);
        EXPECT_NEAR(r, 100.0, 1.5);
        EXPECT_NEAR(cx, 10, 1);
        EXPECT_NEAR(cy, 20, 1);
    }

    auto line = std::make_unique<EdgePointList>();
    line->count = 30;
    for (int i = 0; i < 30; ++i) line->points[i] = {i, 2 * i, 0};
    // Points on y = 2x give the collinear code 130.
    EXPECT_EQ(MAT_BERRADI(line.get(), 0, &r, &cx, &cy, 0, 0), 130);

    // A nearly straight contour: centre far away.
    auto flat = std::make_unique<EdgePointList>();
    flat->count = 30;
    // The contour spans 29000 in x and bulges by 1, so its circle is huge; code 129 and radius 0.
    for (int i = 0; i < 30; ++i) flat->points[i] = {i * 1000, i == 15 ? 1 : 0, 0};
    EXPECT_EQ(MAT_BERRADI(flat.get(), 0, &r, &cx, &cy, 0, 0), 129);
    EXPECT_EQ(r, 0.0);

    // A null list gives 128, as too few points do.
    EXPECT_EQ(MAT_BERRADI(nullptr, 0, &r, &cx, &cy, 0, 0), 128);
}

TEST(MatBerradi, UsesFourCirclesFrom16PointsAndEightFrom28) {
    // Circle k runs through points k, mid + k and last - k: a point that only
    // the last circle uses shows whether that circle was made.
    struct Case {
        int n;
        int usedPoint;    // first point of the last circle
        int unusedPoint;  // no circle passes through it
    };
    // With 16 points the circles run through k, 8 + k and 15 - k for k = 0..3, so point 4 is never
    // used; with 28, k = 0..7 uses 0..7, 14..21 and 20..27, leaving point 8 unused.
    for (const Case c : {Case{16, 3, 4}, Case{28, 7, 8}}) {
        SCOPED_TRACE(c.n);
        double base = 0, r = 0;
        int32_t cx = 0, cy = 0;
        ASSERT_EQ(MAT_BERRADI(circleList(c.n, 0, 0, 1000, 0, 90).get(), 0, &base, &cx, &cy, 0, 0), 0);
        auto moved = circleList(c.n, 0, 0, 1000, 0, 90);
        moved->points[c.usedPoint].x += 40;
        ASSERT_EQ(MAT_BERRADI(moved.get(), 0, &r, &cx, &cy, 0, 0), 0);
        // Moving a used point changes the radius.
        EXPECT_NE(r, base);
        auto untouched = circleList(c.n, 0, 0, 1000, 0, 90);
        untouched->points[c.unusedPoint].x += 40;
        ASSERT_EQ(MAT_BERRADI(untouched.get(), 0, &r, &cx, &cy, 0, 0), 0);
        // Moving an unused point leaves the radius exactly equal.
        EXPECT_EQ(r, base);
    }
}

}  // namespace

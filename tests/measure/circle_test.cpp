// Guards the circle fits: exact points (the few-point layouts, the two
// groups of three-point circles, the outlier passes), their failures, the
// fit arrays kept for the host, the three exports, and the radius of a disc's
// edge measured in a window. Add a fit case as a row with its points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "ZVK_KXBd.h"
#include "measure/mov_circle.h"
#include "tests/measure/measure_fixture.h"

namespace {

using measuretest::Scene;

constexpr double kPi = std::numbers::pi;

std::vector<SubpixelPoint> onCircle(int n, double cx, double cy, double r, double fromDeg = 0.0, double toDeg = 300.0) {
    std::vector<SubpixelPoint> p(n);
    for (int i = 0; i < n; ++i) {
        const double a = (fromDeg + (toDeg - fromDeg) * i / std::max(1, n - 1)) * kPi / 180.0;
        p[i] = {static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))};
    }
    return p;
}

TEST(CircleFit, ExactPointsGiveTheCircle) {
    for (int n : {3, 4, 5, 6, 35, 36, 2000}) {
        SCOPED_TRACE(n);
        const auto p = onCircle(n, 12.5, -40.25, 87.0);
        mov::CircleFit fit;
        ASSERT_EQ(mov::fitCircle(p.data(), n, 0, fit), mov::Outcome::Found);
        EXPECT_NEAR(fit.r, 87.0, 1e-3);
        EXPECT_NEAR(fit.cx, 12.5, 1e-3);
        EXPECT_NEAR(fit.cy, -40.25, 1e-3);
        EXPECT_LT(fit.largestDeviation, 1e-3);
    }
}

TEST(CircleFit, OutlierPassesRemoveBadCirclesFromElevenOn) {
    // One point 5 units off the circle. 36 points make twelve circles and the
    // outlier passes drop the one through it; 35 points make ten circles,
    // all averaged, so the bad one pulls the radius.
    for (int n : {35, 36}) {
        SCOPED_TRACE(n);
        auto p = onCircle(n, 0.0, 0.0, 100.0);
        const int outlier = n == 36 ? 10 : 0;  // used by exactly one circle either way
        p[outlier].x *= 1.05f;
        p[outlier].y *= 1.05f;
        mov::CircleFit fit;
        ASSERT_EQ(mov::fitCircle(p.data(), n, 0, fit), mov::Outcome::Found);
        if (n == 36) {
            EXPECT_NEAR(fit.r, 100.0, 1e-3);
            EXPECT_NEAR(fit.largestDeviation, 5.0, 1e-3);  // point 10 lies within 3 .. n - 3
        } else {
            EXPECT_GT(std::abs(fit.r - 100.0), 0.05);
        }
    }
}

TEST(CircleFit, FewPointLayoutsAndCollinearTriples) {
    mov::CircleFit fit;
    // Five points: (0, 2, 4), then (1, 3, 4), then (0, 1, 4); the second collinear.
    const std::vector<SubpixelPoint> five = {{5, 0}, {0, 0}, {3, 7}, {1, 1}, {2, 2}};
    EXPECT_EQ(mov::fitCircle(five.data(), 5, 0, fit), mov::Outcome::Collinear);
    EXPECT_EQ(fit.r, 0.0f);
    // Four points: (0, 1, 3) collinear ends the fit.
    const std::vector<SubpixelPoint> four = {{0, 0}, {1, 1}, {5, -3}, {2, 2}};
    EXPECT_EQ(mov::fitCircle(four.data(), 4, 0, fit), mov::Outcome::Collinear);
    // Points on a line (n >= 6): every circle invalid.
    std::vector<SubpixelPoint> line;
    for (int i = 0; i < 40; ++i) line.push_back({static_cast<float>(i), static_cast<float>(2 * i + 1)});
    EXPECT_EQ(mov::fitCircle(line.data(), 40, 0, fit), mov::Outcome::Collinear);
    EXPECT_EQ(fit.r, 0.0f);
    EXPECT_EQ(fit.cx, 0.0f);
}

TEST(CircleFit, PointCountLimits) {
    const auto p = onCircle(2001, 0, 0, 50);
    mov::CircleFit fit;
    EXPECT_EQ(mov::fitCircle(p.data(), 2, 0, fit), mov::Outcome::TooFewPoints);
    EXPECT_EQ(mov::fitCircle(p.data(), 2001, 0, fit), mov::Outcome::TooManyPoints);
}

TEST(CalcRadius, KeepsPointsAndDeviationsForTheHost) {
    auto st = std::make_unique<mov::EngineState>();
    std::vector<float> xs, ys;
    for (const auto& q : onCircle(20, 3.0, 4.0, 25.0)) {
        xs.push_back(q.x);
        ys.push_back(q.y);
    }
    float r = 0, cx = 0, cy = 0, limit = 0.5f;
    ASSERT_EQ(mov::calcRadius(*st, xs.data(), ys.data(), 20, 0, r, cx, cy, limit), mov::Outcome::Found);
    EXPECT_EQ(limit, 1.0f);
    EXPECT_EQ(st->fitCount, 20);
    for (int i = 0; i < 20; ++i) EXPECT_NEAR(st->deviation[i], 0.0f, 1e-4f) << i;  // on the circle: 0

    // A point moved off the circle: its deviation is its distance from the fitted circle.
    xs[7] = 3.0f + 27.0f * std::cos(1.0f);
    ys[7] = 4.0f + 27.0f * std::sin(1.0f);
    ASSERT_EQ(mov::calcRadius(*st, xs.data(), ys.data(), 20, 0, r, cx, cy, limit), mov::Outcome::Found);
    EXPECT_EQ(st->fitX[7], xs[7]);
    EXPECT_NEAR(st->deviation[7], std::abs(r - std::hypot(xs[7] - cx, ys[7] - cy)), 1e-4);
    EXPECT_GT(st->deviation[7], 0.5f);

    // Too many points: nothing changes, not the limit either.
    std::vector<float> big(1001, 1.0f);
    limit = 0.25f;
    EXPECT_EQ(mov::calcRadius(*st, big.data(), big.data(), 1001, 0, r, cx, cy, limit), mov::Outcome::TooManyPoints);
    EXPECT_EQ(limit, 0.25f);
    EXPECT_EQ(st->fitCount, 20);
    EXPECT_EQ(st->fitX[7], xs[7]);

    // A failed fit keeps its count; the deviations stay those of the last good fit.
    const float kept = st->deviation[7];
    std::vector<float> lx = {0, 1, 2, 3, 4, 5, 6}, ly = {0, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(mov::calcRadius(*st, lx.data(), ly.data(), 7, 0, r, cx, cy, limit), mov::Outcome::Collinear);
    EXPECT_EQ(st->fitCount, 7);
    EXPECT_EQ(st->deviation[7], kept);
}

TEST(CircleExports, ArgumentsResultsAndRadiusData) {
    const auto p = onCircle(12, -5.0, 8.0, 30.0);
    float r = 9, cx = 9, cy = 9, dev = 9;
    EXPECT_EQ(MOV_BERRADIR(p.data(), 12, 0, &r, &cx, &cy, &dev), 0);
    EXPECT_NEAR(r, 30.0f, 1e-3);
    EXPECT_EQ(MOV_BERRADIR(p.data(), 2, 0, &r, &cx, &cy, &dev), 128);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(MOV_BERRADIR(p.data(), 2001, 0, &r, &cx, &cy, &dev), 407);
    EXPECT_EQ(MOV_BERRADIR(nullptr, 12, 0, &r, &cx, &cy, &dev), -1);
    EXPECT_EQ(MOV_BERRADIR(p.data(), 12, 0, nullptr, nullptr, nullptr, nullptr), 0);

    std::vector<float> xs, ys;
    for (const auto& q : p) {
        xs.push_back(q.x);
        ys.push_back(q.y);
    }
    float limit = 0.0f;
    EXPECT_EQ(MOV_CALCRADIUS(xs.data(), 11, ys.data(), 11, 12, 0, &r, &cx, &cy, &limit), 0);
    EXPECT_NEAR(cx, -5.0f, 1e-3);
    EXPECT_EQ(limit, 1.0f);
    intptr_t ax = 0, ay = 0, ad = 0;
    int32_t count = 0;
    EXPECT_EQ(MOV_GETRADIUSDATA(&ax, &ay, &ad, &count), 0);
    ASSERT_NE(ax, 0);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(reinterpret_cast<const float*>(ax)[3], xs[3]);
    EXPECT_EQ(reinterpret_cast<const float*>(ay)[3], ys[3]);
    EXPECT_NEAR(reinterpret_cast<const float*>(ad)[3], 0.0f, 1e-3);

    // More points than the arrays hold, or no arrays: refused.
    EXPECT_EQ(MOV_CALCRADIUS(xs.data(), 10, ys.data(), 11, 12, 0, &r, &cx, &cy, &limit), -1);
    EXPECT_EQ(MOV_CALCRADIUS(nullptr, 11, ys.data(), 11, 12, 0, &r, &cx, &cy, &limit), -1);
    EXPECT_EQ(MOV_CALCRADIUS(xs.data(), 11, ys.data(), 11, 2, 0, &r, &cx, &cy, &limit), 128);
    EXPECT_EQ(MOV_CALCRADIUS(xs.data(), 11, ys.data(), 11, 1001, 0, &r, &cx, &cy, &limit), 407);
    EXPECT_EQ(MOV_GETRADIUSDATA(nullptr, nullptr, nullptr, &count), 0);
    EXPECT_EQ(count, 12);
}

// ---- Radius in a window ------------------------------------------------------------------------------

// Seen on these discs: 0.044 pixel (nominal slope), 0.054 pixel (linear).
constexpr double kRadiusTolPx = 0.1;

struct RadiusCase {
    const char* name;
    double cx, cy, r;
    mov::Window w;
    bool whole;
    int mode;
};

TEST(MeasureRadius, DiscEdgesInAWindow) {
    const RadiusCase cases[] = {
        {"half_circle_arc", 0.3, -59.7, 100.0, {-120, -60, 120, 60}, false, 0},
        {"half_circle_arc_shifted", 0.8, -59.4, 100.0, {-120, -60, 120, 60}, false, 0},
        {"half_circle_whole", 0.3, -59.7, 100.0, {-120, -60, 120, 60}, true, 0},
        {"half_circle_linear", 0.6, -59.7, 100.0, {-120, -60, 120, 60}, false, 1},
        {"quarter_arc", -80.2, -79.6, 100.0, {-80, -80, 40, 40}, false, 0},
        {"quarter_arc_whole", -80.2, -79.6, 100.0, {-80, -80, 40, 40}, true, 0},
        {"small_half_circle", 0.3, -59.7, 60.0, {-120, -60, 120, 60}, false, 0},
    };
    const double umPerPx = measuretest::kUmPerPx;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(synth::darkDisc(c.cx, c.cy, c.r), {}, c.mode);
        auto list = std::make_unique<EdgePointList>();
        double r = 0;
        int32_t cx = 0, cy = 0;
        ASSERT_EQ(mov::measureRadius(s.input(), s.state(), c.w, 120, 120, umPerPx, umPerPx, c.whole, *list, r, cx, cy),
                  mov::Outcome::Found);
        EXPECT_NEAR(r / umPerPx, c.r, kRadiusTolPx);
        EXPECT_NEAR(cx, c.cx * umPerPx, kRadiusTolPx * umPerPx + 0.5);
        EXPECT_NEAR(cy, c.cy * umPerPx, kRadiusTolPx * umPerPx + 0.5);
        // The fitted records are at the front of the list.
        EXPECT_EQ(list->count, s.state().fitCount);
    }
}

TEST(MeasureRadius, Failures) {
    auto list = std::make_unique<EdgePointList>();
    double r = 7;
    int32_t cx = 7, cy = 7;
    {
        Scene s(synth::darkRect(300, 300, 310, 310));
        EXPECT_EQ(mov::measureRadius(s.input(), s.state(), {-50, -50, 50, 50}, 120, 120, 15, 15, false, *list, r, cx, cy),
                  mov::Outcome::NoEdge);
        EXPECT_EQ(r, 0.0);
        EXPECT_EQ(cx, 0);
    }
    {
        // A corner cut off the window: too short a contour for two straight runs.
        Scene s(synth::darkPolygon({{-300, -300}, {-300, 206.3}, {206.3, -300}}));
        EXPECT_EQ(mov::measureRadius(s.input(), s.state(), {-50, -50, 50, 50}, 120, 120, 15, 15, false, *list, r, cx, cy),
                  mov::Outcome::TooFewPoints);
        EXPECT_EQ(r, -1.0);
        EXPECT_EQ(cx, -1);
    }
    {
        // A straight edge over the whole contour: no circle.
        Scene s(synth::darkHalfPlane(0.0, 0.0));
        EXPECT_EQ(mov::measureRadius(s.input(), s.state(), {-50, -50, 50, 50}, 120, 120, 15, 15, true, *list, r, cx, cy),
                  mov::Outcome::Collinear);
        EXPECT_EQ(r, -1.0);
        EXPECT_EQ(cy, -1);
    }
}

}  // namespace

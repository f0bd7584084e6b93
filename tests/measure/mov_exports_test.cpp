// Guards the measuring exports as a host calls them: synthetic pictures are
// written into the active calculation buffer, a flat reference is captured
// with LED_STREUINIT and the CON grey slopes are set to the pictures' slope
// through ZVK_INITYP_PUTCON. Each export is checked against the picture's
// true geometry with the tolerances of the engine's own tests, plus the
// refresh of the engine parameters, the shading correction under uneven
// lighting, the argument checks and the copy a measurement works on. Add a
// geometry as a row with its truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "ZVK_KXBd.h"
#include "measure/engine_source.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/profile.h"
#include "tests/support/measuring_station.h"
#include "tests/support/synthetic.h"
#include "tests/support/test_env.h"

namespace {

constexpr float kUmPerPx = 15.0f;
constexpr int kThreshold = 120;  // halfway between the synthetic 20 and 220
// The synthetic edges change a pixel by 200 grey values per pixel of shift.
constexpr float kSyntheticSlope = 200.0f / kUmPerPx;

// Tolerances of the engine's tests on the same pictures.
constexpr double kNominalPositionTol = 0.005;
constexpr double kEdgeAngleTol = 0.005;
constexpr double kCornerAngleTol = 0.015;
constexpr double kCornerTol = 0.02;
constexpr double kRadiusTolPx = 0.1;
constexpr double kBallTol = 0.002;

double angleDiff(double a, double b) { return std::fmod(a - b + 540.0, 360.0) - 180.0; }

uint8_t* activeBuffer() {
    kxb::LibGuard guard;
    return fgio::activeBuffer();
}

void show(const synth::Picture& p) { std::memcpy(activeBuffer(), p.data(), fgio::kPictureBytes); }

void setZoom(int32_t zoom) {
    kxb::LibGuard guard;
    fgio::displayState().zoomFactor = zoom;
}

void putCon(float greySlope) {
    const TConRecord con{kThreshold, kThreshold, kUmPerPx, kUmPerPx, 4, 38, greySlope, greySlope};
    ASSERT_EQ(ZVK_INITYP_PUTCON(&con), 0);
}

std::unique_ptr<EdgePointList> newList() { return std::make_unique<EdgePointList>(); }

// The angle result as the three angle exports hand it back.
struct Angles {
    double angle1 = 0, angle2 = 0, ix = 0, iy = 0;
    float m1 = 0, c1 = 0, m2 = 0, c2 = 0;
    int32_t a1x = 0, a1y = 0, a2x = 0, a2y = 0, b1x = 0, b1y = 0, b2x = 0, b2y = 0;
};

using AngleExport = decltype(&MOV_MESSWINKEL);

int32_t callAngles(AngleExport fn, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t trace, EdgePointList* list,
                   Angles& a) {
    return fn(x1, y1, x2, y2, kThreshold, kThreshold, 0, trace, list, &a.angle1, &a.angle2, &a.ix, &a.iy, &a.m1,
              &a.c1, &a.m2, &a.c2, &a.a1x, &a.a1y, &a.a2x, &a.a2y, &a.b1x, &a.b1y, &a.b2x, &a.b2y);
}

class StoreMeasure : public ::testing::Test {
protected:
    void SetUp() override {
        zvktest::clearSettingsAndData();
        ASSERT_EQ(FG_INIBS(), 0);
        KXB_SETACTIVECALCFRAMEBUFFER(1);
        setZoom(1);
        putCon(kSyntheticSlope);
        ASSERT_NO_FATAL_FAILURE(zvktest::captureFlatReference());
    }
    void TearDown() override { setZoom(1); }
};

// ---- Engine parameters ----------------------------------------------------------------

TEST_F(StoreMeasure, ACalibrationTakesEffectWithoutReloading) {
    // Edge at 10.27: the nominal slope decides the position.
    show(synth::render(synth::darkHalfPlane(0.0, 10.27)));
    auto edgeX = [] {
        float x = 0, y = 0;
        EXPECT_EQ(MOV_GETXYDIST(-50, -50, 50, 50, kThreshold, kThreshold, 0, 3, 0, -1, &x, &y, 0), 0);
        return x;
    };
    EXPECT_NEAR(edgeX(), 10.27, kNominalPositionTol);
    putCon(2.84f);  // the default slope: a pixel of 15 um changes by 43 grey values
    EXPECT_GT(std::abs(edgeX() - 10.27), 0.5);
    putCon(kSyntheticSlope);
    EXPECT_NEAR(edgeX(), 10.27, kNominalPositionTol);

    // Settings changed behind the library's back count after a refresh:
    // SubP 1 interpolates linearly, (174 - 120) / (174 - 20) past pixel 10.
    plat::profileWrite("SYSTEM", "SubP", "1");
    EXPECT_NEAR(edgeX(), 10.27, kNominalPositionTol);
    mov::refreshEngineParameters();
    EXPECT_NEAR(edgeX(), 10.0 + 54.0 / 154.0, 1e-5);
    plat::profileWrite("SYSTEM", "SubP", "0");
    plat::profileWrite("CON", "GwXProMy", "2.840");
    mov::refreshEngineParameters();
    EXPECT_GT(std::abs(edgeX() - 10.27), 0.5);
    EXPECT_FLOAT_EQ(static_cast<float>(mov::engineParameters().gwXProMy), 2.84f);
}

// ---- Edges, angles and corners -------------------------------------------------------------

TEST_F(StoreMeasure, EdgePositionOnARowAndByTheContour) {
    for (double e : {9.5, 9.81, 10.27, 10.44}) {
        SCOPED_TRACE(e);
        show(synth::render(synth::darkHalfPlane(0.0, e)));
        float x = 0, y = 0;
        ASSERT_EQ(MOV_MESSKANTEN(-50, -50, 50, 50, kThreshold, kThreshold, 0, -1, &x, &y), 0);
        EXPECT_NEAR(x, e, kNominalPositionTol);
        ASSERT_EQ(MOV_GETXYDIST(-50, -50, 50, 50, kThreshold, kThreshold, 0, -7, 2, -1, &x, &y, 0), -1);
        EXPECT_NEAR(x, e, kNominalPositionTol);
        EXPECT_EQ(y, 0.0f);  // the column has no edge
    }
    // A direction that sets nothing leaves the caller's values.
    float x = -77, y = -77;
    ASSERT_EQ(MOV_MESSKANTEN(-50, -50, 50, 50, kThreshold, kThreshold, 0, 8, &x, &y), 0);
    EXPECT_EQ(x, -77.0f);
    EXPECT_EQ(y, -77.0f);
}

TEST_F(StoreMeasure, AngleOfAStraightEdge) {
    auto list = newList();
    for (double theta : {0.0, 30.0, 90.1, 200.0}) {
        SCOPED_TRACE(theta);
        const double normal = theta + 90.0;
        show(synth::render(synth::darkHalfPlane(normal, 0.27)));
        Angles a;
        ASSERT_EQ(callAngles(&MOV_MESSWINKEL, -75, -75, 75, 75, 1, list.get(), a), 0);
        EXPECT_EQ(a.angle2, 2147483647.0);
        EXPECT_NEAR(angleDiff(a.angle1, normal + 270.0), 0.0, kEdgeAngleTol);
        Angles one;
        ASSERT_EQ(callAngles(&MOV_MESS1WINKEL, -75, -75, 75, 75, 1, list.get(), one), 0);
        EXPECT_NEAR(angleDiff(one.angle1, normal + 270.0), 0.0, kEdgeAngleTol);
        // Without tracing, the routine works on the list and the last contour.
        Angles again;
        ASSERT_EQ(callAngles(&MOV_MESSWINKEL, 0, 0, 0, 0, 0, list.get(), again), 0);
        EXPECT_NEAR(angleDiff(again.angle1, normal + 270.0), 0.0, kEdgeAngleTol);
    }
}

TEST_F(StoreMeasure, CornerAndItsIntersection) {
    struct Case {
        double ax, ay, leg1;  // the second leg at leg1 + 90
    };
    const Case cases[] = {{5.31, -6.9, 30.0}, {5.0, -7.0, 0.0}, {-3.62, 4.17, 200.0}};
    auto list = newList();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leg1);
        show(synth::render(synth::darkWedge(c.ax, c.ay, c.leg1, c.leg1 + 90.0)));
        Angles a;
        ASSERT_EQ(callAngles(&MOV_MESSANGLES, -80, -80, 80, 80, 1, list.get(), a), 0);
        EXPECT_NEAR(a.ix, c.ax, kCornerTol);
        EXPECT_NEAR(a.iy, c.ay, kCornerTol);
        EXPECT_NEAR(angleDiff(a.angle1, c.leg1), 0.0, kCornerAngleTol);
        EXPECT_NEAR(angleDiff(a.angle2, c.leg1 + 90.0), 0.0, kCornerAngleTol);
        EXPECT_EQ(a.a2x, std::lround(c.ax + 256));
        EXPECT_EQ(a.b2y, std::lround(256 - c.ay));
        // The angle export finds the same two legs.
        Angles w;
        ASSERT_EQ(callAngles(&MOV_MESSWINKEL, -80, -80, 80, 80, 1, list.get(), w), 0);
        EXPECT_NEAR(angleDiff(w.angle2, w.angle1), 90.0, 2 * kCornerAngleTol);
    }
}

TEST_F(StoreMeasure, PointLineThroughTheEdgePoint) {
    const double ax = 5.3, ay = -6.85;
    show(synth::render(synth::darkWedge(ax, ay, 30.0, 120.0)));
    float ex = 0, ey = 0;
    ASSERT_EQ(MOV_MESSKANTEN(-80, -80, 80, 80, kThreshold, kThreshold, 0, -1, &ex, &ey), 0);
    auto list = newList();
    Angles corner;
    ASSERT_EQ(callAngles(&MOV_MESSANGLES, -80, -80, 80, 80, 1, list.get(), corner), 0);
    double a1 = 0, a2 = 0, ix = 0, iy = 0;
    int32_t e[8] = {};
    ASSERT_EQ(MOV_MESSPUNKTLINIE(-80, -80, 80, 80, 6, kThreshold, kThreshold, 0, list.get(), &a1, &a2, &ix, &iy, &e[0],
                                 &e[1], &e[2], &e[3], &e[4], &e[5], &e[6], &e[7]),
              0);
    EXPECT_EQ(a2, 10000.0);
    EXPECT_NEAR(a1, corner.angle1, 1e-9);
    // Line 1 meets the vertical line through the edge point.
    EXPECT_NEAR(ix, ex, 1e-4);
    EXPECT_NEAR(iy, corner.m1 * ex + corner.c1, 1e-3);
    EXPECT_GT(list->count, 50);  // the contour handed back
}

// ---- Radius, ball, tool ------------------------------------------------------------------------------

TEST_F(StoreMeasure, RadiusOfADiscEdge) {
    const double cx = 0.3, cy = -59.7, r = 100.0;
    show(synth::render(synth::darkDisc(cx, cy, r)));
    for (uint8_t whole : {0, 1}) {
        SCOPED_TRACE(int{whole});
        auto list = newList();
        double rUm = 0;
        int32_t cxUm = 0, cyUm = 0;
        ASSERT_EQ(MOV_MESSRADI(-120, -60, 120, 60, kThreshold, kThreshold, kUmPerPx, kUmPerPx, 0, whole, list.get(),
                               &rUm, &cxUm, &cyUm),
                  0);
        EXPECT_NEAR(rUm / kUmPerPx, r, kRadiusTolPx);
        EXPECT_NEAR(cxUm, cx * kUmPerPx, kRadiusTolPx * kUmPerPx + 0.5);
        EXPECT_NEAR(cyUm, cy * kUmPerPx, kRadiusTolPx * kUmPerPx + 0.5);
    }
}

TEST_F(StoreMeasure, CalibrationBallExtremes) {
    struct Case {
        const char* name;
        double cx, cy, r;
        int32_t zoom;
        int32_t axis;
        int32_t x1, y1, x2, y2;
        int32_t expected;
    };
    // 15 micrometres per pixel: a ball of 150 pixels is 2250 micrometres.
    const Case cases[] = {
        {"axis0", 50.3, -50.2, 150, 1, 0, -120, -120, 110, 120, 0},
        {"axis1", 50.3, 50.2, 150, 1, 1, -120, -120, 120, 110, 0},
        // Zoomed twice, the ball shows twice as large; the size test divides it back.
        {"axis0_zoom2", 130.3, -130.2, 340, 2, 0, -230, -240, 240, 230, 0},
        {"zoom1_ball_too_large", 130.3, -130.2, 340, 1, 0, -230, -240, 240, 230, 95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show(synth::render(synth::darkDisc(c.cx, c.cy, c.r)));
        setZoom(c.zoom);
        float a = 77, b = 77;
        ASSERT_EQ(MOV_GETKALIBDIST(c.x1, c.y1, c.x2, c.y2, kThreshold, kThreshold, c.axis, &a, &b, 0), c.expected);
        if (c.expected != 0) {
            EXPECT_EQ(a, 77.0f);  // not found: the caller's values stay
            EXPECT_EQ(b, 77.0f);
            continue;
        }
        EXPECT_NEAR(a, c.cx - c.r, kBallTol);
        EXPECT_NEAR(b, c.axis == 0 ? c.cy + c.r : c.cy - c.r, kBallTol);
    }
    // The shoulder margin is read on every call: one wider than the edge's
    // fall-off behind the extreme finds nothing.
    setZoom(1);
    show(synth::render(synth::darkDisc(50.3, -50.2, 150)));
    plat::profileWrite("SYSTEM", "kofs", "30");
    float a = 77, b = 77;
    EXPECT_EQ(MOV_GETKALIBDIST(-120, -120, 110, 120, kThreshold, kThreshold, 0, &a, &b, 0), 95);
    plat::profileWrite("SYSTEM", "kofs", "5");
    EXPECT_EQ(MOV_GETKALIBDIST(-120, -120, 110, 120, kThreshold, kThreshold, 0, &a, &b, 0), 0);
}

TEST_F(StoreMeasure, ToolRadiusAndTip) {
    const double rPx = 400.0 / kUmPerPx;
    show(synth::render(synth::roundedWedge(-29.63, 0.45, -25, 25, rPx)));
    const synth::Disc truth = synth::roundingCircle(-29.63, 0.45, -25, 25, rPx);
    auto list = newList();
    double r = 0, tipX = 0, tipY = 0;
    int32_t cx = 0, cy = 0;
    ASSERT_EQ(MOV_MESSTOOLRADIDIST(-100, -80, 100, 80, kThreshold, kThreshold, kUmPerPx, kUmPerPx, 0, list.get(), &r,
                                   &tipX, &tipY, &cx, &cy),
              0);
    EXPECT_NEAR(r, 400.0, 25.0);
    // Entering from the east with a convex tip: the tip is the smallest x.
    EXPECT_NEAR(tipX, truth.cx - rPx, 0.46);
    EXPECT_NEAR(tipY, truth.cy, 0.66);
    EXPECT_NEAR(cy, truth.cy * kUmPerPx, 25.0);
}

// ---- Grey steps, border walk, chain and subpixel points -------------------------------------------

TEST_F(StoreMeasure, GreyStepsAcrossEdges) {
    show(synth::render(synth::darkWedge(0.5, 0.5, 0.0, 90.0)));
    int32_t sx = -1, sy = -1;
    ASSERT_EQ(MOV_GRAUWERTEPROMY(-60, -60, 60, 60, kThreshold, kThreshold, 0, &sx, &sy), 0);
    EXPECT_EQ(sx, 200);
    EXPECT_EQ(sy, 200);

    show(synth::render(synth::darkHalfPlane(0.0, 0.8)));  // splits the step 60 | 140
    int32_t step = -1;
    EXPECT_EQ(MOV_GRAUWERTEPROMYINX(-10, -5, 10, 5, 0, 0, 0, &step), 0);
    EXPECT_EQ(step, 140);
    EXPECT_EQ(MOV_GRAUWERTEPROMYINY(-10, -5, 10, 5, 0, 0, 0, &step), 0);
    EXPECT_EQ(step, 0);
    EXPECT_EQ(MOV_GRAUWERTEPROMYINX(10, -5, -10, 5, 0, 0, 0, &step), 0);  // empty
    EXPECT_EQ(step, 0);
}

TEST_F(StoreMeasure, BorderWalkChainAndSubpixelPoints) {
    // A bar entering through the middle of the left edge: case 10, workpiece to the west.
    show(synth::render(synth::darkRect(-300, -10.5, 0.5, 10.5)));
    int32_t p[4] = {}, caseNo = 0, direction = 0;
    MOV_SUCHWERK(&p[0], &p[1], &p[2], &p[3], kThreshold, -50, 50, 50, -50, &caseNo, &direction, 0);
    EXPECT_EQ(caseNo, 10);
    EXPECT_EQ(direction, 4);
    EXPECT_EQ(p[0], -50);
    EXPECT_EQ(p[1], 10);  // the first dark pixel going down
    EXPECT_EQ(p[3], -10);

    // An edge at x = 10.27 followed from the bottom of the window to the top.
    const double e = 10.27;
    show(synth::render(synth::darkHalfPlane(0.0, e)));
    MOV_SUCHWERK(&p[0], &p[1], &p[2], &p[3], kThreshold, -50, 50, 50, -50, &caseNo, &direction, 0);
    EXPECT_EQ(direction, 0);
    auto list = newList();
    ASSERT_EQ(MOV_GETKANTENPIXEL(-50, -50, 50, 50, p[0], p[1], kThreshold, kThreshold, list.get(), 0), 0);
    ASSERT_GT(list->count, 90);
    for (int i = 0; i < list->count; i += 10) {
        SCOPED_TRACE(i);
        const EdgePoint& q = list->points[i];
        float sx = 0, sy = 0;
        EXPECT_EQ(MOV_SUBPIXKNT(q.x, q.y, kThreshold, kThreshold, 0, 0, &sx, &sy), 0);
        EXPECT_NEAR(sx, e, kNominalPositionTol);
        EXPECT_EQ(sy, static_cast<float>(q.y));
    }
    float sx = 0, sy = 0;
    EXPECT_EQ(MOV_SUBPIX(11, 3, kThreshold, 0, 0, &sx, &sy), 0);
    EXPECT_NEAR(sx, e, kNominalPositionTol);
    // Along y there is no bracketing pair; outside the picture nothing moves.
    EXPECT_EQ(MOV_SUBPIX(11, 3, kThreshold, 1, 0, &sx, &sy), 0);
    EXPECT_EQ(sx, 11.0f);
    EXPECT_EQ(sy, 3.0f);
    EXPECT_EQ(MOV_SUBPIXKNT(std::numeric_limits<int32_t>::min(), 300, kThreshold, kThreshold, 0, 0, &sx, &sy), 0);
    EXPECT_EQ(sx, -2147483648.0f);
    EXPECT_EQ(sy, 300.0f);
}

// ---- Shading correction -------------------------------------------------------------------------

// A field lit unevenly from bottom (168) to top (231).
uint8_t lighting(int x, int y) {
    (void)x;
    return static_cast<uint8_t>(200 + y / 8);
}

TEST_F(StoreMeasure, UnevenLightingIsCorrectedAtTheSamePixel) {
    synth::Picture field(fgio::kPictureBytes);
    for (int y = -256; y <= 255; ++y)
        for (int x = -256; x <= 255; ++x) field[fgio::pixelAddress(x, y)] = lighting(x, y);
    show(field);
    ASSERT_EQ(LED_STREUINIT(), 0);

    // The edge as the camera sees it under that light.
    const double e = 10.27;
    synth::Picture lit = synth::render(synth::darkHalfPlane(0.0, e));
    for (int y = -256; y <= 255; ++y)
        for (int x = -256; x <= 255; ++x) {
            uint8_t& g = lit[fgio::pixelAddress(x, y)];
            g = static_cast<uint8_t>(std::lround(g * lighting(x, y) / 255.0));
        }
    show(lit);
    // The corrected values differ from the true ones by the grey values'
    // rounding under the light: seen 0.005 pixel. Dividing by the reference
    // of another pixel (the row mirrored) would move rows +-200 by 0.25.
    constexpr double kLitTol = 0.01;
    for (int row : {-200, -100, 0, 100, 200}) {
        SCOPED_TRACE(row);
        float x = 0, y = 0;
        ASSERT_EQ(MOV_GETXYDIST(-50, row - 20, 50, row + 20, kThreshold, kThreshold, 0, row, 0, -1, &x, &y, 0), 0);
        EXPECT_NEAR(x, e, kLitTol);
    }

    // The exports and the engine correct alike, small references included.
    LED_SETLEDPIX(3, 4, 0);
    LED_SETLEDPIX(5, 6, 9);
    LED_SETLEDPIX(7, 8, 10);
    FG_SETBSPIX(3, 4, 2);
    FG_SETBSPIX(5, 6, 2);
    FG_SETBSPIX(7, 8, 2);
    kxb::LibGuard guard;
    mov::StoreInput source(0);
    for (int y = -256; y <= 255; y += 3)
        for (int x = -256; x <= 255; x += 5) {
            ASSERT_EQ(LED_STREUKORRKOORD(x, y), mov::correctedGrey(source.input(), x, y)) << x << ", " << y;
        }
    for (auto [x, y] : {std::pair{3, 4}, std::pair{5, 6}, std::pair{7, 8}, std::pair{300, 0}})
        EXPECT_EQ(LED_STREUKORRKOORD(x, y), mov::correctedGrey(source.input(), x, y)) << x << ", " << y;
}

// ---- Failures and argument checks -------------------------------------------------------------------------

TEST_F(StoreMeasure, WithoutACapturedReferenceContoursAnswerTwo) {
    show(synth::render(synth::darkHalfPlane(0.0, 10.27)));
    LED_DEINILED();
    float x = 5, y = 5;
    EXPECT_EQ(MOV_MESSKANTEN(-50, -50, 50, 50, kThreshold, kThreshold, 0, -1, &x, &y), 2);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    auto list = newList();
    Angles a;
    EXPECT_EQ(callAngles(&MOV_MESSWINKEL, -50, -50, 50, 50, 1, list.get(), a), 2);
    EXPECT_EQ(a.angle1, 0.0);
    EXPECT_EQ(a.angle2, 0.0);
    // Loading a picture without the field check does not initialise the correction.
    ASSERT_EQ(LED_INILED(), 0);
    EXPECT_EQ(LED_LOADLED(), 0);
    EXPECT_EQ(MOV_MESSKANTEN(-50, -50, 50, 50, kThreshold, kThreshold, 0, -1, &x, &y), 2);
}

TEST_F(StoreMeasure, ArgumentsAreCheckedAndOutputsSetFirst) {
    show(synth::render(synth::darkHalfPlane(0.0, 10.27)));
    Angles a;
    a.angle1 = a.angle2 = a.ix = 5;
    a.a1x = a.b2y = 5;
    EXPECT_EQ(callAngles(&MOV_MESSWINKEL, -50, -50, 50, 50, 1, nullptr, a), -1);
    EXPECT_EQ(a.angle1, -1.0);
    EXPECT_EQ(a.angle2, 2147483647.0);
    EXPECT_EQ(a.ix, 0.0);
    EXPECT_EQ(a.a1x, 0);
    EXPECT_EQ(a.b2y, 0);
    EXPECT_EQ(callAngles(&MOV_MESSANGLES, -50, -50, 50, 50, 1, nullptr, a), -1);
    EXPECT_EQ(a.angle2, -1.0);

    auto list = newList();
    double r = 5;
    int32_t cx = 5, cy = 5;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : {nan, inf, 0.0f, -15.0f}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(MOV_MESSRADI(-50, -50, 50, 50, kThreshold, kThreshold, bad, kUmPerPx, 0, 0, list.get(), &r, &cx, &cy),
                  -1);
        EXPECT_EQ(r, -1.0);
        EXPECT_EQ(cx, -1);
        double tipX = 5, tipY = 5;
        EXPECT_EQ(MOV_MESSTOOLRADIDIST(-50, -50, 50, 50, kThreshold, kThreshold, kUmPerPx, bad, 0, list.get(), &r,
                                       &tipX, &tipY, &cx, &cy),
                  95);
        EXPECT_EQ(tipX, 0.0);
    }
    EXPECT_EQ(MOV_MESSRADI(-50, -50, 50, 50, kThreshold, kThreshold, kUmPerPx, kUmPerPx, 0, 0, nullptr, &r, &cx, &cy),
              -1);
    EXPECT_EQ(MOV_GETKANTENPIXEL(-50, -50, 50, 50, -50, 0, kThreshold, kThreshold, nullptr, 0), -1);
    double d[4];
    int32_t e[8];
    EXPECT_EQ(MOV_MESSPUNKTLINIE(-50, -50, 50, 50, 6, kThreshold, kThreshold, 0, nullptr, &d[0], &d[1], &d[2], &d[3],
                                 &e[0], &e[1], &e[2], &e[3], &e[4], &e[5], &e[6], &e[7]),
              -1);
    EXPECT_EQ(d[0], -1.0);
    EXPECT_EQ(d[2], 10000.0);
    // Null outputs are simply not written.
    EXPECT_EQ(MOV_MESSKANTEN(-50, -50, 50, 50, kThreshold, kThreshold, 0, -1, nullptr, nullptr), 0);
    EXPECT_EQ(MOV_GETXYDIST(-50, -50, 50, 50, kThreshold, kThreshold, 0, 0, 2, -1, nullptr, nullptr, 0), -1);
    MOV_SUCHWERK(nullptr, nullptr, nullptr, nullptr, kThreshold, -50, 50, 50, -50, nullptr, nullptr, 0);
}

TEST(StoreMeasureWithoutStore, AMissingStoreReadsAsADarkPicture) {
    zvktest::clearSettingsAndData();
    ASSERT_EQ(FG_DEINIBS(), 0);
    float x = 5, y = 5;
    EXPECT_EQ(MOV_GETXYDIST(-50, -50, 50, 50, kThreshold, kThreshold, 0, 0, 2, -1, &x, &y, 0), -1);
    EXPECT_EQ(x, 0.0f);
    int32_t step = -1;
    EXPECT_EQ(MOV_GRAUWERTEPROMYINX(-10, -5, 10, 5, 0, 0, 0, &step), 0);
    EXPECT_EQ(step, 0);
    ASSERT_EQ(FG_INIBS(), 0);
}

// ---- A measurement works on the picture of its start --------------------------------------------------

TEST_F(StoreMeasure, FramesArrivingDuringMeasurementsNeverTearThem) {
    // A second thread puts whole frames into the buffer the way the live
    // pass does, under the library lock, alternating two edge positions;
    // every measurement sees one of the two pictures.
    const double e1 = 10.27, e2 = -20.61;
    const synth::Picture p1 = synth::render(synth::darkHalfPlane(0.0, e1));
    const synth::Picture p2 = synth::render(synth::darkHalfPlane(0.0, e2));
    show(p1);
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread live([&] {
        for (int n = 0; !stop.load(); ++n) {
            {
                kxb::LibGuard guard;
                std::memcpy(fgio::bufferAddress(fgio::kLiveBuffer), (n % 2 ? p2 : p1).data(), fgio::kPictureBytes);
            }
            frames.fetch_add(1);
            std::this_thread::yield();
        }
    });
    int seen1 = 0, seen2 = 0;
    for (int i = 0; i < 40 || (frames.load() < 2 && i < 4000); ++i) {
        float x = 0, y = 0;
        const int32_t code = i % 2 ? MOV_MESSKANTEN(-50, -50, 50, 50, kThreshold, kThreshold, 0, -1, &x, &y)
                                   : MOV_GETXYDIST(-50, -50, 50, 50, kThreshold, kThreshold, 0, 3, 0, -1, &x, &y, 0);
        ASSERT_EQ(code, 0);
        const bool is1 = std::abs(x - e1) < kNominalPositionTol, is2 = std::abs(x - e2) < kNominalPositionTol;
        EXPECT_TRUE(is1 || is2) << x;
        seen1 += is1;
        seen2 += is2;
        // The lock is not fair: give the frame thread a chance to get in.
        if (frames.load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop.store(true);
    live.join();
    EXPECT_GE(frames.load(), 2);
    EXPECT_GT(seen1 + seen2, 0);
}

}  // namespace

// Guards the direct object edits (HAT_) through the C interface: window
// ends and grips, radius meter centre, radius and fixing, goniometer end and
// angle, the grey-value scale and profile, and that no number outside 0..50
// reaches the store. A new edit adds its row to the bad-number table and a
// test of what it changes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "station/hat.h"
#include "tests/support/scr_host_fixture.h"

namespace {

using namespace scro;
using zvktest::ScrHostTest;

// The two colours used to tell a changed colour from the one an object was made with.
constexpr int32_t kRed = 0x000000FF;
constexpr int32_t kGreen = 0x0000FF00;

// Each edit gets five slot numbers outside 0..50, including both int32 limits, and must answer 403
// for every one.
TEST_F(ScrHostTest, EveryEditRefusesNumbersOutsideTheSlots) {
    TProfilePoint profile[ZVK_PROFILE_POINT_COUNT] = {};
    const std::vector<std::function<int32_t(int32_t)>> edits = {
        [](int32_t n) { return HAT_TWTXY(n, 100, 100, 0, nullptr, nullptr); },
        [](int32_t n) { return HAT_DWEATXY(n, 100, 100, 0, nullptr, nullptr); },
        [](int32_t n) { return HAT_RMCENTER(n, 100, 100, nullptr, nullptr, nullptr); },
        [](int32_t n) { return HAT_RMRAD(n, 1.0f); },
        [](int32_t n) { return HAT_RMFIX(n, 0, nullptr, nullptr, nullptr); },
        [](int32_t n) { return HAT_GMEND(n, 100, 100, nullptr, nullptr, nullptr); },
        [](int32_t n) { return HAT_GMANGLE(n, 10.0f); },
        [](int32_t n) { return HAT_SHOWWTP(n, 0); },
        [](int32_t n) { return HAT_RADMPOINT(n, 100, 100, 0, nullptr); },
        [&](int32_t n) { return HAT_SWLGT(profile, n, 0, 0, 0); },
    };
    for (size_t i = 0; i < edits.size(); ++i)
        for (int32_t bad : {-1, 51, 2000, INT32_MIN, INT32_MAX}) EXPECT_EQ(edits[i](bad), 403) << i << " " << bad;
    // A null profile is refused with -1, not with the bad-number code.
    EXPECT_EQ(HAT_SWLGT(nullptr, 1, 0, 0, 0), -1);
}

// A fixed cross is refused with 403 and keeps its colour and hidden grips; a window takes the new
// colour, shows its grips and keeps the old colour in `previousColour`.
TEST_F(ScrHostTest, ShowGripsOnlyOnWindows) {
    const int32_t cross = SCR_DEFINEFIXEDCROSSATXY(0, 100, 100, kRed, nullptr, nullptr);
    EXPECT_EQ(HAT_SHOWWTP(cross, kGreen), 403);
    EXPECT_EQ(slot(cross).colour, kRed);
    EXPECT_FALSE(slot(cross).gripsShown);
    const int32_t w = window(100, 100, 200, 200, kRed);
    EXPECT_EQ(HAT_SHOWWTP(w, kGreen), 0);
    EXPECT_TRUE(slot(w).gripsShown);
    EXPECT_EQ(slot(w).colour, kGreen);
    EXPECT_EQ(slot(w).previousColour, kRed);
}

TEST_F(ScrHostTest, WindowEndsAreLimitedWhereTheyAreShown) {
    const int32_t w = window(100, 100, 200, 200);
    float x = 0, y = 0;
    // At 15 µm per pixel about centre 256, x 356 gives (356 - 256) * 0.015 = 1.5 mm, and y 156
    // gives (256 - 156) * 0.015 = 1.5 mm, with y counted upwards.
    EXPECT_EQ(HAT_TWTXY(w, 356, 156, kGreen, &x, &y), 0);
    EXPECT_EQ(slot(w).x2, 356.0);
    EXPECT_NEAR(x, 1.5, 1e-6);
    EXPECT_NEAR(y, 1.5, 1e-6);

    // Zoom origin x -20: placement point 530 is shown at 510, limited to 500,
    // which is placement point 520.
    display().zoomFactor = 2;
    display().zoomCentreX = 10;
    // Out of reach the end is still moved, to the limited point, and the result is 402.
    EXPECT_EQ(HAT_TWTXY(w, 530, 300, kGreen, &x, &y), 402);
    EXPECT_EQ(slot(w).x2, 520.0);
    // 515 is shown at 495 at this zoom, within reach, so it is stored as given.
    EXPECT_EQ(HAT_TWTXY(w, 515, 300, kGreen, nullptr, nullptr), 0);
    EXPECT_EQ(slot(w).x2, 515.0);

    // HAT_DWEATXY limits the point itself.
    EXPECT_EQ(HAT_DWEATXY(w, 515, 300, kGreen, nullptr, nullptr), 402);
    EXPECT_EQ(slot(w).x2, 500.0);
}

// 1.5 mm at 15 µm is 1500 / 15 = 100 pixels; a NaN radius gives -1 and keeps the 100.
TEST_F(ScrHostTest, RadiusMeterCentreRadiusAndFixing) {
    const int32_t meter = SCR_DEFINERADIUSMETER(200, 200, 0, nullptr, nullptr);
    EXPECT_EQ(HAT_RMRAD(meter, 1.5f), 0);
    EXPECT_EQ(slot(meter).radiusPx, 100.0) << "1.5 mm at 15 µm";
    EXPECT_EQ(slot(meter).radiusMm, 1.5);
    EXPECT_EQ(HAT_RMRAD(meter, NAN), -1);
    EXPECT_EQ(slot(meter).radiusPx, 100.0);

    float r = 0, x = 0, y = 0;
    EXPECT_EQ(HAT_RMCENTER(meter, 356, 156, &r, &x, &y), 0);
    EXPECT_EQ(slot(meter).x1, 356.0);
    EXPECT_EQ(slot(meter).y1, 156.0);
    EXPECT_NEAR(r, 1.5, 1e-6);
    EXPECT_NEAR(x, 1.5, 1e-6);
    EXPECT_NEAR(y, 1.5, 1e-6);

    const int32_t before = slot(meter).colour;
    // Fixing makes the meter a fixed radius meter, sets colour 255 and keeps the previous colour.
    EXPECT_EQ(HAT_RMFIX(meter, 12345, &r, &x, &y), 0);
    EXPECT_EQ(slot(meter).kind, kFixedRadiusMeter);
    EXPECT_EQ(slot(meter).colour, 255);
    EXPECT_EQ(slot(meter).previousColour, before);
    EXPECT_NEAR(r, 1.5, 1e-6);
}

TEST_F(ScrHostTest, RadiusThroughAPointUsesTheLimitedPoint) {
    const int32_t meter = SCR_DEFINERADIUSMETER(256, 256, 0, nullptr, nullptr);
    float r = 0;
    // 600 is limited to 500, so the radius is 500 - 256 = 244 pixels, which is 3.66 mm, and the
    // answer is 402.
    EXPECT_EQ(HAT_RADMPOINT(meter, 256, 600, 0, &r), 402);
    EXPECT_EQ(slot(meter).radiusPx, 244.0) << "through 256/500";
    EXPECT_NEAR(r, 244 * 15 / 1000.0, 1e-6);
    display().zoomFactor = 2;
    // A point 100 screen pixels away at zoom 2 gives a radius of 50 picture pixels.
    EXPECT_EQ(HAT_RADMPOINT(meter, 356, 256, 0, &r), 0);
    EXPECT_EQ(slot(meter).radiusPx, 50.0) << "zoomed pixels count half";
    EXPECT_NEAR(r, 50 * 15 / 1000.0, 1e-6);

    const int32_t w = window(100, 100, 200, 200);
    // A window has no radius, so it is refused with 403.
    EXPECT_EQ(HAT_RADMPOINT(w, 150, 150, 0, &r), 403);
}

TEST_F(ScrHostTest, GoniometerEndWithinReachAndAngle) {
    const int32_t gonio = SCR_DEFINEGONIOMETER(256, 256, 0, nullptr, nullptr);
    // A known end is set first, so the snapshot shows that the refused moves below leave it alone.
    HAT_GMEND(gonio, 300, 256, nullptr, nullptr, nullptr);
    const ScreenObjectSlot before = slot(gonio);
    float angle = 0;
    EXPECT_EQ(HAT_GMEND(gonio, 513, 100, &angle, nullptr, nullptr), 402);
    EXPECT_EQ(slot(gonio).x2, before.x2) << "nothing changes";
    EXPECT_EQ(HAT_GMEND(gonio, 256, -513, &angle, nullptr, nullptr), 402);
    float x = 0, y = 0;
    // (512, 0) lies 256 right of and 256 below the centre, so the angle is 45 degrees and x is 256
    // * 0.015 = 3.84 mm.
    EXPECT_EQ(HAT_GMEND(gonio, 512, 0, &angle, &x, &y), 0);
    EXPECT_NEAR(angle, std::atan2(256.0, 256.0) * 180.0 / M_PI, 1e-4);
    EXPECT_NEAR(x, (512 - 256) * 15 / 1000.0, 1e-6);

    // Non-square pixels: the real-world angle differs from the one on the screen.
    usePixelSizes(10.0, 20.0);
    EXPECT_EQ(HAT_GMANGLE(gonio, 45.0f), 0);
    EXPECT_NEAR(slot(gonio).angle1, 45.0, 1e-4);
    // With 10 µm across and 20 µm down, 45 degrees real spans half as many pixels down as across,
    // so the screen shows atan(0.5), about 26.57 degrees.
    EXPECT_NEAR(slot(gonio).displayAngle, std::atan(0.5) * 180.0 / M_PI, 1e-4);
    EXPECT_EQ(slot(gonio).x2, 511.0) << "the leg runs to the field's border";
    EXPECT_EQ(HAT_GMANGLE(gonio, INFINITY), -1);
}

TEST_F(ScrHostTest, GreyValueScaleAndProfileObjects) {
    const int views0 = views;
    // With colour 0 passed in, the scale is expected to come out in `kRed`.
    const int32_t scale = HAT_DFSKL(30, 200, 0);
    EXPECT_EQ(slot(scale).kind, kGreyValueScale);
    EXPECT_EQ(slot(scale).mark1, 30);
    EXPECT_EQ(slot(scale).mark2, 200);
    EXPECT_EQ(slot(scale).colour, kRed);

    const int32_t profile = HAT_DFLGT(kGreen);
    EXPECT_EQ(slot(profile).kind, kGreyValueProfile);
    EXPECT_EQ(slot(profile).colour, kGreen);

    std::vector<TProfilePoint> points(ZVK_PROFILE_POINT_COUNT);
    // Each point gets y = 480 - i % 256, so point 300 gets 480 - 44 = 436, a value checked below.
    for (int i = 0; i < ZVK_PROFILE_POINT_COUNT; ++i) points[i] = {i, 480 - i % 256};
    EXPECT_EQ(HAT_SWLGT(points.data(), profile, 12, 240, 0), 0);
    EXPECT_EQ(slot(profile).mark1, 12);
    EXPECT_EQ(slot(profile).mark2, 240);
    EXPECT_EQ(slot(profile).profile[2000].x, 2000);
    EXPECT_EQ(slot(profile).profile[300].y, 480 - 300 % 256);
    // `views` counts redisplays; the scale, the profile object and the profile edit must leave it
    // unchanged.
    EXPECT_EQ(views, views0) << "these three do not redisplay";

    // The display's grey-value line hands its profile to the same core.
    ProfileData fromDisplay{};
    fromDisplay[5] = {5, 77};
    // Only point 5 is set, so its y of 77 shows that the display's profile reached the slot.
    EXPECT_EQ(hat::ShowProfile(profile, fromDisplay, 1, 2), 0);
    EXPECT_EQ(slot(profile).profile[5].y, 77);
}

}  // namespace

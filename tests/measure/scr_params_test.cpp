// Guards the SCR_ exports that read and write an object's geometry as
// numbers: positions in mm, counts by class, parameters in store coordinates
// and in millimetres and degrees, kind by kind, with the window limit and the
// pseudo objects. A new kind or limit is a row of the nearest table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "tests/support/scr_host_fixture.h"

namespace {

using namespace scro;
using zvktest::ScrHostTest;

constexpr int32_t kRed = 0x000000FF;
constexpr int32_t kGreen = 0x0000FF00;

// The rows show the limit. The offset from 256 is mm × 1000 / 15 × zoom. Above 511 × zoom the
// coordinate becomes 511, and below -511 × zoom it becomes 0. At zoom 2, 5 mm is 666.67 pixels and
// stays below 1022. The arguments after the colour are angle, radius, x1, y1, x2 and y2.
TEST_F(ScrHostTest, WindowsPlacedInMillimetresAreLimitedTo511AndZero) {
    struct Row {
        int32_t zoom;
        float mm;
        double x;
    };
    const Row rows[] = {
        {1, 0.0f, 256.0},
        {1, 10.0f, 511.0},                    // 256 + 10000 / 15 = 922.67 is above 511
        {1, -10.0f, 256.0 - 10000.0 / 15.0},  // -410.67 is not below -511 and stays
        {1, -40.0f, 0.0},                     // -2410.67 is below -511
        {2, 5.0f, 256.0 + 10000.0 / 15.0},    // 922.67 stays below 511 x 2
        {2, 10.0f, 511.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "zoom " << r.zoom << " mm " << r.mm);
        display().zoomFactor = r.zoom;
        const int32_t nr = window(100, 100, 200, 200);
        // y1 is 0 mm, so the stored y stays at the centre 256.
        EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(nr, kGreen, 0.0f, 0.0f, r.mm, 0.0f, 0.0f, 0.0f), 0);
        EXPECT_NEAR(slot(nr).x1, r.x, 1e-3);
        EXPECT_EQ(slot(nr).y1, 256.0);
        EXPECT_EQ(slot(nr).colour, kGreen);
        SCR_DELETE(nr);
    }
    // Crosses have no such limit.
    const int32_t cross = SCR_DEFINEFIXEDCROSSATXY(0, 100, 100, 0, nullptr, nullptr);
    display().zoomFactor = 1;
    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(cross, kGreen, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f), 0);
    EXPECT_NEAR(slot(cross).x1, 256.0 + 10000.0 / 15.0, 1e-3);
}

// Each kind is set in millimetres and degrees, then read back. Windows and crosses keep x1/y1, a
// radius meter also keeps its radius, and a goniometer its angle.
TEST_F(ScrHostTest, RealWorldParametersRoundTripKindByKind) {
    const int32_t win = window(100, 100, 200, 200);
    const int32_t cross = SCR_DEFINEFIXEDCROSSATXY(1, 300, 300, 0, nullptr, nullptr);
    const int32_t meter = SCR_DEFINERADIUSMETER(400, 400, 0, nullptr, nullptr);
    const int32_t gonio = SCR_DEFINEGONIOMETER(256, 256, 0, nullptr, nullptr);

    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(win, kGreen, 0, 0, -1.5f, 0.75f, 1.5f, -0.75f), 0);
    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(cross, kGreen, 0, 0, 0.3f, -0.6f, 9.0f, 9.0f), 0);
    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(meter, kGreen, 0, 0.6f, 1.2f, 0.9f, 0.0f, 0.0f), 0);
    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(gonio, kGreen, 30.0f, 0, 0.0f, 0.0f, 1.0f, 1.0f), 0);

    struct Row {
        int32_t nr;
        float angle, radius, x1, y1;
    };
    const Row rows[] = {
        {win, 0, 0, -1.5f, 0.75f},
        {cross, 0, 0, 0.3f, -0.6f},
        {meter, 0, 0.6f, 1.2f, 0.9f},
        {gonio, 30.0f, 0, 0.0f, 0.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.nr);
        int32_t colour = 0;
        float angle = -1, radius = -1, x1 = -1, y1 = -1, x2 = -1, y2 = -1;
        EXPECT_EQ(SCR_GETOBJECTPARAMSREALWORLD(r.nr, &colour, &angle, &radius, &x1, &y1, &x2, &y2), 0);
        EXPECT_EQ(colour, kGreen);
        EXPECT_NEAR(angle, r.angle, 1e-3);
        EXPECT_NEAR(radius, r.radius, 1e-5);
        EXPECT_NEAR(x1, r.x1, 1e-5);
        EXPECT_NEAR(y1, r.y1, 1e-5);
    }
    // 0.6 mm / 15 µm is 40 pixels.
    EXPECT_NEAR(slot(meter).radiusPx, 40.0, 1e-3) << "0.6 mm at 15 µm";
    // The goniometer's leg runs to the field's border at 30 degrees.
    EXPECT_NEAR(slot(gonio).x2, 511.0, 1e-3);
    // From 256/256 the leg climbs at 30 degrees to x 511, so y is 256 - 255 × tan 30°, about
    // 108.78.
    EXPECT_NEAR(slot(gonio).y2, 256.0 - 255.0 * std::tan(30.0 * M_PI / 180.0), 1e-2);

    // Store coordinates, rounded: radius meters and crosses report their centre twice.
    int32_t c = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float angle = 0, radius = 0;
    EXPECT_EQ(SCR_GETOBJECTPARAMS(meter, &c, &angle, &radius, &x1, &y1, &x2, &y2), 0);
    // In store coordinates, 1.2 mm right is +80 pixels and 0.9 mm up is -60, so the point is
    // 336/196.
    EXPECT_EQ(x1, 336);  // 256 + 1.2 mm / 15 µm
    EXPECT_EQ(y1, 196);
    EXPECT_EQ(x2, 336);
    EXPECT_EQ(y2, 196);
    EXPECT_NEAR(radius, 0.6, 1e-5);
    EXPECT_EQ(SCR_GETOBJECTPARAMS(win, &c, &angle, &radius, &x1, &y1, &x2, &y2), 0);
    // -1.5, 0.75, 1.5 and -0.75 mm are -100, +50 up, +100 and +50 down in pixels. That gives
    // 156/206 and 356/306.
    EXPECT_EQ(std::vector<int32_t>({x1, y1, x2, y2}), (std::vector<int32_t>{156, 206, 356, 306}));
}

// With x1 and y1 both 0, only x2 and y2 are used, as the display angle and the arc end. The
// centre, the radius (9 is ignored) and the colour keep their earlier values.
TEST_F(ScrHostTest, RadiusMeterWithZeroCentreTakesOnlyItsArc) {
    const int32_t meter = SCR_DEFINERADIUSMETER(300, 200, kGreen, nullptr, nullptr);
    ASSERT_EQ(HAT_RMRAD(meter, 1.5f), 0);
    const ScreenObjectSlot before = slot(meter);
    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(meter, kRed, 0, 9.0f, 0.0f, 0.0f, 30.0f, 120.0f), 0);
    EXPECT_EQ(slot(meter).displayAngle, 30.0);
    EXPECT_EQ(slot(meter).arcEnd, 120.0);
    EXPECT_EQ(slot(meter).x1, before.x1);
    EXPECT_EQ(slot(meter).radiusMm, before.radiusMm);
    EXPECT_EQ(slot(meter).colour, kGreen) << "not even the colour changes";
}

TEST_F(ScrHostTest, DifferencePointsReportTheirSignedDistanceAsRadius) {
    // At 10 µm, 2 mm is 200 pixels. The first point is always 356/256, and sizing places the
    // second.
    usePixelSizes(10.0, 10.0);  // 2 mm are 200 pixels
    struct Row {
        int32_t (*define)(int32_t, int32_t, int32_t, float*, float*);
        int32_t secondX, secondY;
        float angle, radius;
    };
    // The second point 156/256 lies 200 pixels left of the first, which gives +2 mm. 556 on the
    // other side gives -2 mm. 456 is 200 pixels below, so the first point is above and the angle
    // is 90. The diagonal runs 300 by 400 pixels, so 5 mm. Its y 656 lies outside the band but is
    // still accepted.
    const Row rows[] = {
        {SCR_DEFINEDIFFPOINTSX, 156, 256, 0.0f, 2.0f},    // first point 2 mm right of the second
        {SCR_DEFINEDIFFPOINTSX, 556, 256, 0.0f, -2.0f},   // swapped (sizing takes any point)
        {SCR_DEFINEDIFFPOINTSY, 356, 456, 90.0f, 2.0f},   // first point 2 mm above
        {SCR_DEFINEDIFFPOINTSDIAG, 56, 656, 0.0f, 5.0f},  // 3 mm and 4 mm apart (no band for sizing)
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.secondX << "," << r.secondY);
        const int32_t n = r.define(356, 256, 0, nullptr, nullptr);
        EXPECT_EQ(SCR_SIZEOBJECT(n, r.secondX, r.secondY, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        int32_t colour = 0;
        float angle = -1, radius = 0;
        EXPECT_EQ(SCR_GETOBJECTPARAMSREALWORLD(n, &colour, &angle, &radius, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(angle, r.angle);
        EXPECT_NEAR(radius, r.radius, 1e-5);
        EXPECT_NEAR(slot(n).distance, std::fabs(r.radius), 1e-5) << "the label's distance";
        SCR_DELETE(n);
    }
}

// A profile from HAT_DFLGT has only a colour, so every corner, the angle and the radius read back
// as 0 instead of their 99 starts.
TEST_F(ScrHostTest, GettersZeroWhatAKindDoesNotHave) {
    const int32_t profile = HAT_DFLGT(kGreen);
    int32_t colour = 0, x1 = 99, y1 = 99, x2 = 99, y2 = 99;
    float angle = 99, radius = 99;
    EXPECT_EQ(SCR_GETOBJECTPARAMS(profile, &colour, &angle, &radius, &x1, &y1, &x2, &y2), 0);
    EXPECT_EQ(colour, kGreen);
    EXPECT_EQ(std::vector<int32_t>({x1, y1, x2, y2}), std::vector<int32_t>(4, 0));
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(radius, 0.0f);
    float fx = 99;
    EXPECT_EQ(SCR_GETOBJECTPARAMSREALWORLD(profile, &colour, &angle, &radius, &fx, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(fx, 0.0f);

    // -1 and 51 lie outside the slots, and 2000 is refused by these four calls too. Each returns
    // 403.
    for (int32_t bad : {-1, 51, 2000}) {
        EXPECT_EQ(SCR_GETOBJECTPARAMS(bad, &colour, &angle, &radius, &x1, &y1, &x2, &y2), 403) << bad;
        EXPECT_EQ(SCR_GETOBJECTPARAMSREALWORLD(bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  403);
        EXPECT_EQ(SCR_WHEREIS(bad, nullptr, nullptr), 403);
        EXPECT_EQ(SCR_SETOBJECTPARAMS(bad, 0, 0, 0, 0, 0), 403);
    }
}

// Expected counts by class: 2 windows in class 0, 1 fixed cross in class 1 (the full-line cursor
// cross is left out), none in class 2, and the radius meter in class 3.
TEST_F(ScrHostTest, CountsByClassLeaveOutTheCursorCross) {
    SCR_DRAWCROSSATXY(1, 200, 200, 0, nullptr, nullptr);
    SCR_DEFINEFIXEDCROSSATXY(0, 100, 100, 0, nullptr, nullptr);
    window(20, 20, 60, 60);
    window(20, 80, 60, 120);
    SCR_DEFINERADIUSMETER(300, 300, 0, nullptr, nullptr);
    const int32_t expected[] = {2, 1, 0, 1};
    for (int32_t cls = 0; cls < 4; ++cls) {
        int32_t count = -5;
        EXPECT_EQ(SCR_OBJECTCOUNT(cls, &count), 0);
        EXPECT_EQ(count, expected[cls]) << cls;
    }
    int32_t count = 7;
    // Class 4 is unknown. The call returns 409 and sets the count to -1.
    EXPECT_EQ(SCR_OBJECTCOUNT(4, &count), 409);
    EXPECT_EQ(count, -1);
}

// The arguments after the colour are angle, radius, x and y. For a window, x and y become the end
// corner, with x 600 limited to 500, and both colour fields take the new colour.
TEST_F(ScrHostTest, SetObjectParamsActsByKind) {
    const int32_t win = window(100, 100, 200, 200, kRed);
    EXPECT_EQ(SCR_SETOBJECTPARAMS(win, kGreen, 0, 0, 600, 300), 0);
    EXPECT_EQ(slot(win).x2, 500.0) << "the end corner is limited to the band";
    EXPECT_EQ(slot(win).y2, 300.0);
    EXPECT_EQ(slot(win).colour, kGreen);
    EXPECT_EQ(slot(win).previousColour, kGreen);

    const int32_t meter = SCR_DEFINERADIUSMETER(256, 256, 0, nullptr, nullptr);
    EXPECT_EQ(SCR_SETOBJECTPARAMS(meter, kGreen, 0, 1.5f, 0, 0), 0);
    // 1.5 mm at 15 µm is 100 pixels.
    EXPECT_NEAR(slot(meter).radiusPx, 100.0, 1e-9);

    const int32_t gonio = SCR_DEFINEGONIOMETER(256, 256, 0, nullptr, nullptr);
    EXPECT_EQ(SCR_SETOBJECTPARAMS(gonio, kGreen, 90.0f, 0, 0, 0), 0);
    EXPECT_NEAR(slot(gonio).x2, 256.0, 1e-9);
    // At 90 degrees the leg from 256/256 runs straight up to y 1.
    EXPECT_NEAR(slot(gonio).y2, 1.0, 1e-9);
    // A NaN angle or an infinite radius returns -1 and keeps the old values, here the 100-pixel
    // radius.
    EXPECT_EQ(SCR_SETOBJECTPARAMS(gonio, kGreen, NAN, 0, 0, 0), -1);
    EXPECT_EQ(SCR_SETOBJECTPARAMS(meter, kGreen, 0, INFINITY, 0, 0), -1);
    EXPECT_NEAR(slot(meter).radiusPx, 100.0, 1e-9);
}

// Where the DXF picture lands is the overlay's test (tests/dxf); here the
// numbers the call accepts and that it does not redisplay.
TEST_F(ScrHostTest, PointChainAndDxfPictureInRealWorldParameters) {
    const int viewsBefore = views;
    // The pseudo indices take all eight numbers and return 0. Placing the DXF picture leaves views
    // unchanged, a NaN there returns -1, and 2002 is not an object, so it returns 403.
    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(PointChainIndex, 0, 1, 2, 3, 4, 5, 6), 0);
    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(DxfPictureIndex, 0, 1, 2, 3.5f, -4.0f, 5, 6), 0);
    EXPECT_EQ(views, viewsBefore) << "the DXF picture is placed without a redisplay";
    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(DxfPictureIndex, 0, 0, 0, NAN, 0, 0, 0), -1);
    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(2002, 0, 0, 0, 0, 0, 0, 0), 403);
}

// A pixel size of 0 refuses any millimetre placement with -1 and leaves the window at 100.
TEST_F(ScrHostTest, UnusablePixelSizesRefuseMillimetrePlacement) {
    const int32_t win = window(100, 100, 200, 200);
    usePixelSizes(0.0, 15.0);
    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(win, 0, 0, 0, 1, 1, 2, 2), -1);
    EXPECT_EQ(slot(win).x1, 100.0);
    usePixelSizes(15.0, 15.0);
    // 3e38 mm becomes 511 for a window, but for a cross, which has no limit, the call returns -1
    // and keeps x 100.
    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(win, 0, 0, 0, 3e38f, 1, 2, 2), 0) << "a huge window is limited";
    EXPECT_EQ(slot(win).x1, 511.0);
    const int32_t cross = SCR_DEFINEFIXEDCROSSATXY(0, 100, 100, 0, nullptr, nullptr);
    EXPECT_EQ(SCR_SETOBJECTPARAMSREALWORLD(cross, 0, 0, 0, 3e38f, 1, 2, 2), -1) << "a cross would leave every range";
    EXPECT_EQ(slot(cross).x1, 100.0);
}

}  // namespace

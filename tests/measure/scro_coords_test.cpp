// Guards the overlay coordinates: display pixels <-> millimetres with scroll,
// zoom, zoom centre and a moved coordinate centre, unusable pixel sizes, the
// aspect correction of angles in every quadrant, W45 folding, and the bulk
// moves on a new coordinate centre or zoom. Add a row to a table for a new
// display state, angle or fold.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "tests/support/scro_fixture.h"

namespace {

using namespace scro;
using zvktest::ScreenObjectsTest;

TEST_F(ScreenObjectsTest, PixelsBecomeMillimetresFromTheCoordinateCentreWithYUpwards) {
    // 15 µm pixels, zoom 1, no scroll, centre 256/256.
    EXPECT_FLOAT_EQ(PixelToMmX(256), 0.0f);
    // With 15 µm pixels at zoom 1, 100 pixels right of the centre is 100 * 15 / 1000 = 1.5 mm.
    EXPECT_FLOAT_EQ(PixelToMmX(356), 1.5f);
    // Y counts upwards, so row 156, which is 100 rows above the centre row 256, gives +1.5 mm.
    EXPECT_FLOAT_EQ(PixelToMmY(156), 1.5f);
    EXPECT_FLOAT_EQ(PixelToMmY(356), -1.5f);
    // A radius converts by the pixel size alone, with no centre: 100 * 15 / 1000 = 1.5 mm.
    EXPECT_DOUBLE_EQ(RadiusPixelsToMm(100.0), 1.5);

    struct Row {
        const char* name;
        int32_t scrollX, scrollY, zoom, zoomCentreX, zoomCentreY;
        double centreX, centreY;
    };
    const Row rows[] = {
        {"zoom 1, moved centre", 0, 0, 1, 0, 0, 300.0, 200.0},
        {"zoom 4, zoom centre (10, -20), moved centre", 0, 0, 4, 10, -20, 300.0, 200.0},
        {"zoom 4 with a scroll offset", 7, -3, 4, 10, -20, 144.5, 400.25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        display().scrollX = r.scrollX;
        display().scrollY = r.scrollY;
        display().zoomFactor = r.zoom;
        display().zoomCentreX = r.zoomCentreX;
        display().zoomCentreY = r.zoomCentreY;
        display().coordinateCentreX = r.centreX;
        display().coordinateCentreY = r.centreY;
        // The values cover both edges of a 512-pixel display, the default centre and a fractional
        // pixel, so the formula is checked off the whole-pixel grid too.
        for (double v : {0.0, 10.5, 256.0, 300.0, 511.0}) {
            SCOPED_TRACE(v);
            // Millimetres from the centre: (x - scroll - centre) * px / zoom.
            EXPECT_NEAR(PixelToMmX(v), (v - r.scrollX - r.centreX) * 15.0 / (r.zoom * 1000.0), 1e-5);
            EXPECT_NEAR(PixelToMmY(v), (r.centreY + r.scrollY - v) * 15.0 / (r.zoom * 1000.0), 1e-5);
            // The round trip back to pixels passes through float millimetres, hence a 1e-3 pixel
            // tolerance rather than exact equality.
            EXPECT_NEAR(MmToPixelX(PixelToMmX(v)), v, 1e-3);
            EXPECT_NEAR(MmToPixelY(PixelToMmY(v)), v, 1e-3);
        }
    }
}

TEST_F(ScreenObjectsTest, NoCentreConversionAddsTheZoomCentreBack) {
    display().zoomFactor = 2;
    display().zoomCentreX = 10;
    display().zoomCentreY = -4;
    display().scrollX = 6;
    // ((v - sx) * px / zoom + zcx * px) / 1000
    EXPECT_FLOAT_EQ(PixelToMmXNoCentre(26), ((26 - 6) * 15.0 / 2 + 10 * 15.0) / 1000);
    // Worked: (26 * 7.5 - 60) / 1000 = 0.135 mm; scrollY stays at its fixture value 0.
    EXPECT_FLOAT_EQ(PixelToMmYNoCentre(26), ((26 + 0) * 15.0 / 2 - 4 * 15.0) / 1000);
}

TEST_F(ScreenObjectsTest, UnusablePixelSizesGiveZeroNeverInfinity) {
    for (double bad : {0.0, -15.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(bad);
        // Both axes get the same bad size, so every conversion below, including the aspect ones
        // that need both sizes, meets it.
        usePixelSizes(bad, bad);
        for (float v : {PixelToMmX(300), PixelToMmY(300), MmToPixelX(2.0), MmToPixelY(2.0), PixelToMmXNoCentre(3),
                        PixelToMmYNoCentre(3)})
            EXPECT_EQ(v, 0.0f);
        EXPECT_EQ(RadiusPixelsToMm(100.0), 0.0);
        EXPECT_EQ(AspectCorrectAngle(30.0), 0.0);
        EXPECT_EQ(AspectUncorrectAngle(30.0), 0.0);
    }
}

TEST_F(ScreenObjectsTest, ZoomOriginFollowsZoomAndZoomCentre) {
    display().zoomFactor = 4;
    display().zoomCentreX = 10;
    display().zoomCentreY = -20;
    const ZoomOrigin z = GetZoomOrigin();
    // Worked: x origin is -(4 * 10) = -40 and y origin is 4 * (-20) = -80; GetZoomOrigin also
    // stores both into the display state.
    EXPECT_EQ(z.x, -40);
    EXPECT_EQ(z.y, -80);
    EXPECT_EQ(display().zoomOriginX, -40);
    EXPECT_EQ(display().zoomOriginY, -80);
}

// The real-world angle of a direction measured in display pixels: its y
// part stretched by the aspect.
double stretchedAngle(double degrees, double aspect) {
    const double r = degrees * std::numbers::pi / 180.0;
    // Worked: 45° at aspect 2 gives atan2(2 * 0.707, 0.707) ≈ 63.43°.
    double a = std::atan2(aspect * std::sin(r), std::cos(r)) * 180.0 / std::numbers::pi;
    // atan2 returns -180..180; this shifts it to 0..360, and the small tolerance keeps rounding
    // noise just below 0 from jumping to 360.
    if (a < -1e-9) a += 360.0;
    return a;
}

TEST_F(ScreenObjectsTest, AspectCorrectionStretchesTheTangentInEveryQuadrant) {
    const double angles[] = {0, 10, 30, 45, 89, 90, 91, 135, 179, 180, 200, 269, 270, 300, 359};
    for (const double aspect : {1.0, 2.0, 0.5}) {
        // The aspect is the y pixel size over the x pixel size; the 0.5 case squeezes instead of
        // stretching.
        usePixelSizes(15.0, 15.0 * aspect);
        for (const double a : angles) {
            SCOPED_TRACE(testing::Message() << "aspect " << aspect << ", angle " << a);
            const double corrected = AspectCorrectAngle(a);
            EXPECT_NEAR(corrected, stretchedAngle(a, aspect), 1e-3);
            // Uncorrecting the corrected angle must give back the input, so each direction is the
            // inverse of the other in every quadrant.
            EXPECT_NEAR(AspectUncorrectAngle(corrected), a, 1e-3);
        }
    }
    usePixelSizes(15.0, 15.0);
    EXPECT_NEAR(AspectCorrectAngle(-90.0), 270.0, 1e-3) << "negative angles are reduced first";
    EXPECT_NEAR(AspectCorrectAngle(450.0), 90.0, 1e-3);
}

TEST_F(ScreenObjectsTest, FoldedAnglesByW45) {
    struct Row {
        int w45;
        double angle, folded;
    };
    // In these rows, angles below 0 or above 360, and W45 values other than 1 and 2, fold to 0.
    const Row rows[] = {
        {1, 44, 44}, {1, 46, 44}, {1, 91, 1},  {1, 134, 44}, {1, 181, 1}, {1, 359, 1}, {1, -1, 0}, {1, 361, 0},
        {2, 0, 90},  {2, 100, 10}, {2, 181, 89}, {2, 300, 30}, {2, -5, 0},
        {0, 44, 0},  {3, 44, 0},
    };
    // -1 matches no row, so the first row always restarts; rows are grouped by W45, so restart
    // runs once per group.
    int current = -1;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "W45 " << r.w45 << ", angle " << r.angle);
        if (r.w45 != current) {
            restart({"W45=" + std::to_string(r.w45)});
            current = r.w45;
        }
        EXPECT_DOUBLE_EQ(FoldAngle(r.angle), r.folded);
    }
}

TEST_F(ScreenObjectsTest, RescaleMovesCornersContourAndChainAboutTheCentre) {
    const int32_t n = CreateScreenObject(kMeasuringWindow, 0, 300, 256);
    SetSecondCorner(n, 0, 200, 100);
    slot(n).contourCount = 1;
    slot(n).contour[0] = {10, -7, 3};
    Store().chainCount = 1;
    Store().chainPoints[0] = {300.0f, 256.0f};
    display().previousZoomFactor = 1;
    display().zoomFactor = 2;
    RescaleObjects();
    // Zoom 1 to 2 doubles each distance from the coordinate centre 256/256: 256 + (300 - 256) * 2
    // = 344.
    EXPECT_DOUBLE_EQ(slot(n).x1, 344.0);
    EXPECT_DOUBLE_EQ(slot(n).y1, 256.0);
    // Likewise 256 + (200 - 256) * 2 = 144 and 256 + (100 - 256) * 2 = -56; a corner may leave the
    // display.
    EXPECT_DOUBLE_EQ(slot(n).x2, 144.0);
    EXPECT_DOUBLE_EQ(slot(n).y2, -56.0);
    // Contour points are offsets, so they only double (10 to 20, -7 to -14) and keep their
    // direction code.
    EXPECT_EQ(slot(n).contour[0].x, 20);
    EXPECT_EQ(slot(n).contour[0].y, -14);
    EXPECT_EQ(slot(n).contour[0].direction, 3);
    EXPECT_FLOAT_EQ(Store().chainPoints[0].x, 344.0f);
    EXPECT_FLOAT_EQ(Store().chainPoints[0].y, 256.0f);
}

TEST_F(ScreenObjectsTest, ShiftWithTheCentreMovesObjectsOnceButNeverTheCursorCross) {
    const int32_t cross = CreateScreenObject(kCursorCrossFullLines, 0, 256, 256);
    const int32_t meter = CreateScreenObject(kRadiusMeter, 0, 100, 100);
    CreateScreenObject(kCursorCrossFullLines, 0, 256, 256);  // back after the meter removed it
    slot(meter).radiusMm = 1.5;
    slot(meter).contourCount = 1;
    slot(meter).contour[0] = {5, 5, 0};

    display().coordinateCentreX = 300.0;
    display().coordinateCentreY = 200.0;
    ShiftObjectsWithCentre();
    // The meter moves with the centre by 300 - 256 = +44 in x and 200 - 256 = -56 in display y:
    // 100 + 44 = 144 and 100 - 56 = 44.
    EXPECT_DOUBLE_EQ(slot(meter).x1, 144.0);
    EXPECT_DOUBLE_EQ(slot(meter).y1, 44.0);
    // 5 + 44 = 49 and 5 + 56 = 61.
    EXPECT_EQ(slot(meter).contour[0].x, 49);
    EXPECT_EQ(slot(meter).contour[0].y, 61) << "contour points count y upwards";
    // 1.5 mm / 0.015 mm per pixel = 100 pixels.
    EXPECT_DOUBLE_EQ(slot(meter).radiusPx, 100.0) << "radius from the pixel size y";
    EXPECT_DOUBLE_EQ(slot(cross).x1, 256.0);
    // The recorded shift is old centre minus new: 256 - 300 = -44 and 256 - 200 = 56.
    EXPECT_DOUBLE_EQ(display().coordinateShiftX, -44.0);
    EXPECT_DOUBLE_EQ(display().coordinateShiftY, 56.0);

    ShiftObjectsWithCentre();
    EXPECT_DOUBLE_EQ(slot(meter).x1, 144.0) << "the same centre moves nothing again";

    // Returning to the first centre reverses the shift exactly, so the meter is back at 100/100.
    display().coordinateCentreX = 256.0;
    display().coordinateCentreY = 256.0;
    ShiftObjectsWithCentre();
    EXPECT_DOUBLE_EQ(slot(meter).x1, 100.0);
    EXPECT_DOUBLE_EQ(slot(meter).y1, 100.0);
}

}  // namespace

// Guards the coordinate scale by bitmap pixels: step table and tick lengths,
// frame, labels, scale bar, corner marks, unusable sizes and far centres. A new
// pixel size or centre is a row in its test's table.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "picture/drw.h"
#include "tests/support/display_fixture.h"
#include "tests/support/pixel_text.h"

namespace {

using namespace zvktest;

// Each drawing starts on this grey, so any other colour comes from the scale.
constexpr plat::ColourRef kGrey = 0x808080;

class Scale : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // A separate 512 by 512 bitmap is created for each test and deleted in TearDown.
        bitmap = plat::createBitmap(512, 512);
    }
    void TearDown() override {
        plat::deleteBitmap(bitmap);
        DisplayTest::TearDown();
    }
    // Repaints the bitmap before each drawing so pictures never pile up. It then draws the scale
    // with pixel sizes px and py and returns the bitmap.
    plat::Image drawn(double px, double py, int32_t lineWidth = 1) {
        paint(plat::Dc::forBitmap(bitmap), kGrey);
        DRW2_KOORDINTOBMP(px, py, bitmap, lineWidth);
        return plat::bitmapImage(bitmap);
    }
    void setState(const std::function<void(fgio::DisplayState&)>& change) {
        kxb::LibGuard guard;
        change(fgio::displayState());
    }
    static std::pair<float, float> steps() {
        // Starting at -1 shows when getScaleSteps wrote nothing.
        float x = -1, y = -1;
        underLibraryLock([&] {
            drw::getScaleSteps(x, y);
            return 0;
        });
        return {x, y};
    }
    static int countInColumn(const plat::Image& image, int x, plat::ColourRef c, int top = 0, int bottom = 512) {
        int n = 0;
        for (int y = top; y < bottom; ++y) n += image.colourAt(x, y) == c;
        return n;
    }
    static int countInRow(const plat::Image& image, int y, plat::ColourRef c, int left = 0, int right = 512) {
        int n = 0;
        for (int x = left; x < right; ++x) n += image.colourAt(x, y) == c;
        return n;
    }
    int32_t bitmap = 0;
};

TEST_F(Scale, StepTableAndTickLengths) {
    struct Case {
        double pixelSize;
        float step;     // micrometres
        // Spacing is step / pixel size rounded: 500 / 10 = 50, 500 / 5 = 100, 50 / 1 = 50 and 5000
        // / 30 ≈ 167.
        int spacing;    // pixels between ticks
    } cases[] = {{10, 500, 50}, {5, 500, 100}, {1, 50, 50}, {30, 5000, 167}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixelSize);
        const plat::Image image = drawn(c.pixelSize, c.pixelSize);
        EXPECT_EQ(steps(), (std::pair{c.step, c.step}));
        // Tick 1 (a multiple of 5 units) is medium, tick 2 (10 units) long:
        // 11 + 2 * 4 and 11 + 2 * 8 pixels across the x axis.
        for (int sign : {-1, 1}) {
            EXPECT_EQ(countInColumn(image, 256 + sign * c.spacing, kBlue, 200, 320), 19) << sign;
            // The second tick is checked only while it stays inside the picture; 2 * 167 = 334
            // lies past half of 512.
            if (2 * c.spacing < 256) {
                EXPECT_EQ(countInColumn(image, 256 + sign * 2 * c.spacing, kBlue, 200, 320), 27);
            }
            // One pixel before a tick only the axis crosses the column.
            EXPECT_EQ(countInColumn(image, 256 + sign * (c.spacing - 1), kBlue, 200, 320), 1) << "only the axis";
            // The y axis alike.
            EXPECT_EQ(countInRow(image, 256 - sign * c.spacing, kBlue, 200, 320), 19) << sign;
        }
    }
    // chooseStep is called directly; for these arguments it gives step 500, the same step
    // drawn(10, 10) chooses, and unit 100.
    const drw::StepChoice choice = drw::chooseStep(10, 1, {50, 55, 50});
    EXPECT_EQ(choice.step, 500);
    EXPECT_EQ(choice.unit, 100);
}

TEST_F(Scale, AxesCrossAtTheCoordinateCentreInsideTheFrame) {
    const plat::Image image = drawn(10, 10);
    EXPECT_EQ(countInColumn(image, 256, kBlue), 512);
    EXPECT_EQ(countInRow(image, 256, kBlue), 512);
    // Left and bottom edges of the frame are white, while top and right are black.
    EXPECT_EQ(image.colourAt(0, 300), kWhite);
    EXPECT_EQ(image.colourAt(300, 511), kWhite);
    EXPECT_EQ(image.colourAt(300, 0), kBlack);
    EXPECT_EQ(image.colourAt(511, 300), kBlack);

    // Shown buffer 2 draws no frame, and all four edges stay grey.
    KXB_SHOWFRAMEBUFFER(2);
    const plat::Image noFrame = drawn(10, 10);
    for (auto [x, y] : {std::pair{0, 300}, {300, 511}, {300, 0}, {511, 300}}) EXPECT_EQ(noFrame.colourAt(x, y), kGrey);

    // The centre and the zoom move the origin; the zoom divides the pixel size.
    KXB_SHOWFRAMEBUFFER(1);
    setState([](fgio::DisplayState& d) {
        // Centre 300.4 puts the y axis on column 300.
        d.coordinateCentreX = 300.4;
        d.coordinateCentreY = 200.0;
    });
    const plat::Image moved = drawn(10, 10);
    EXPECT_EQ(countInColumn(moved, 300, kBlue), 512);
    EXPECT_EQ(countInRow(moved, 200, kBlue), 512);
    setState([](fgio::DisplayState& d) {
        d.coordinateCentreX = d.coordinateCentreY = 256.0;
        // Zoom 2 with zoom centre 10 moves the axis to 256 - 2 * 10 = 236. It halves the pixel
        // size to 5, so step 500 puts ticks 100 apart, at 336.
        d.zoomFactor = 2;
        d.zoomCentreX = 10;
    });
    const plat::Image zoomed = drawn(10, 10);
    EXPECT_EQ(countInColumn(zoomed, 236, kBlue), 512);
    EXPECT_EQ(steps(), (std::pair{500.0f, 500.0f}));
    EXPECT_EQ(countInColumn(zoomed, 336, kBlue, 200, 320), 19) << "ticks 100 pixels apart at zoom 2";

    // The displacement moves what is drawn.
    setState([](fgio::DisplayState& d) { d.zoomFactor = 1, d.zoomCentreX = 0; });
    // 100 / 10 gives displacement 10, which moves the y axis from 256 to 246.
    KXB_MOVEFRAMEBUFFER(0, 100, 0);  // displacement 10
    EXPECT_EQ(countInColumn(drawn(10, 10), 246, kBlue), 512);
}

TEST_F(Scale, WideLinesAtSmallDisplaySizes) {
    const plat::Image image = drawn(10, 10, 4);
    // Column 100 lies between ticks, so it meets only the x axis, drawn 4 or 5 pixels thick at
    // line width 4.
    EXPECT_GE(countInColumn(image, 100, kBlue), 4);
    EXPECT_LE(countInColumn(image, 100, kBlue), 5);
}

TEST_F(Scale, LabelFormatAndText) {
    struct Case {
        double firstMm;
        int width, decimals;
    } formats[] = {
        {0.5, 3, 1}, {0.05, 3, 2}, {0.005, 4, 3}, {0.001, 4, 3}, {5, 3, 0}, {2.5, 3, 1},
        {1.2, 3, 0}, {150, 4, 0},  {150.5, 3, 1}, {0.0005, 4, 3},
    };
    for (const auto& f : formats) {
        // The first label value in millimetres picks the width and decimals; for example 150 gives
        // 4, 0 while 150.5 gives 3, 1.
        const drw::LabelFormat got = drw::labelFormat(f.firstMm);
        EXPECT_EQ(got.width, f.width) << f.firstMm;
        EXPECT_EQ(got.decimals, f.decimals) << f.firstMm;
    }
    struct Text {
        double micrometres;
        drw::LabelFormat format;
        const char* text;
    } texts[] = {
        {500, {3, 1}, "0.5"},   {-500, {3, 1}, "-0.5"}, {1000, {3, 1}, "1.0"}, {5000, {3, 0}, "  5"},
        {-5000, {3, 0}, " -5"}, {50, {3, 2}, "0.05"},   {2500, {3, 1}, "2.5"}, {5, {4, 3}, "0.005"},
    };
    // Micrometres become millimetres with the given decimals, so 5000 with {3, 0} is "  5". The
    // width is a minimum: 5 with {4, 3} gives the five characters "0.005".
    for (const auto& t : texts) EXPECT_EQ(drw::labelText(t.micrometres, t.format), t.text);
}

TEST_F(Scale, LabelsOnlyWithKmtAndNeverOverlapping) {
    // Below the x axis, away from the ticks, only the y axis is blue without labels.
    auto blueBelowAxis = [&](const plat::Image& image) {
        int n = 0;
        // Rows 272..299 lie below the longest ticks, which end at 256 + 13. Without labels, only
        // the y axis adds one pixel per row, 28 in all.
        for (int y = 272; y < 300; ++y) n += countInRow(image, y, kBlue);
        return n;
    };
    EXPECT_EQ(blueBelowAxis(drawn(10, 10)), 28);
    plat::profileWrite("SYSTEM", "kmt", "1");
    EXPECT_GT(blueBelowAxis(drawn(10, 10)), 100);
    plat::profileWrite("SYSTEM", "kmt", "2");
    EXPECT_EQ(blueBelowAxis(drawn(10, 10)), 28) << "only 1 switches labels on";

    // Dense ticks: many labels compete for the band along the x axis.
    plat::profileWrite("SYSTEM", "kmt", "1");
    plat::profileWrite("SYSTEM", "skdf", "3");
    // Pixel size 1 with skdf 3 packs the ticks densely, so many labels compete for places.
    drawn(1, 1);
    const std::vector<plat::Rect> labels = underLibraryLock([] { return drw::labelList(); });
    EXPECT_GT(labels.size(), 10u);
    EXPECT_LE(labels.size(), drw::kMaxLabels);
    // No two placed label rectangles may overlap.
    for (size_t i = 0; i < labels.size(); ++i)
        for (size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_TRUE(labels[i].intersected(labels[j]).empty()) << i << " and " << j;
}

TEST_F(Scale, ScaleBarWhenTheCentreIsFarOutside) {
    struct Case {
        double pixelSize;
        int pixels;  // bar length n
    } cases[] = {{10, 100}, {30, 167}, {1, 100}};
    setState([](fgio::DisplayState& d) { d.coordinateCentreX = d.coordinateCentreY = 900.0; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixelSize);
        const plat::Image image = drawn(c.pixelSize, c.pixelSize);
        EXPECT_EQ(countColour(image, kBlue), 0);
        EXPECT_EQ(image.colourAt(0, 300), kGrey) << "no frame";
        // The bars run from (50, 450) over n - 1 pixels, the last one left out.
        EXPECT_EQ(countInRow(image, 450, kBlack, 50, 50 + c.pixels - 2), c.pixels - 2);
        // Nothing black from 50 + n - 1 to the edge; the pixel at 50 + n - 2 is left unchecked.
        EXPECT_EQ(countInRow(image, 450, kBlack, 50 + c.pixels - 1, 512), 0);
        // The y bar covers n - 1 rows up to 450, which for n = 100 is rows 352..450.
        EXPECT_EQ(countInColumn(image, 50, kBlack, 450 - (c.pixels - 2), 451), c.pixels - 1);
        EXPECT_GT(countInRow(image, 466, kBlack, 40, 512), 0) << "the text below the x bar";
    }
    // One axis far off is not enough for the bar.
    setState([](fgio::DisplayState& d) { d.coordinateCentreY = 256.0; });
    EXPECT_EQ(countInRow(drawn(10, 10), 256, kBlue), 512);
}

TEST_F(Scale, CornerMarks) {
    struct Case {
        const char* colour;
        const char* off;  // DEcke
        int32_t zoom;
        bool marks;
    } cases[] = {
        {"255", "-1", 1, true}, {"255", "0", 1, false}, {"255", "-1", 2, false}, {"0", "-1", 1, false},
    };
    plat::profileWrite("SYSTEM", "ecke", "3");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour << " " << c.off << " " << c.zoom);
        plat::profileWrite("SYSTEM", "colecke", c.colour);
        plat::profileWrite("SYSTEM", "DEcke", c.off);
        setState([&](fgio::DisplayState& d) { d.zoomFactor = c.zoom; });
        const plat::Image image = drawn(10, 10);
        for (auto [x, y] : {std::pair{1, 1}, {510, 1}, {1, 510}, {510, 510}})
            EXPECT_EQ(image.colourAt(x, y) == kRed, c.marks) << x << "," << y;
        // (20, 20) is never red, so the marks stay near the corners.
        EXPECT_NE(image.colourAt(20, 20), kRed);
    }
}

TEST_F(Scale, UnusablePixelSizesDrawOnlyTheFrame) {
    // Sets the steps to 500 first, so the checks can show that unusable input leaves them.
    drawn(10, 10);
    struct Case {
        double px, py;
        const char* skdf;
    } cases[] = {
        {NAN, 10, "50"}, {10, INFINITY, "50"}, {0, 10, "50"}, {10, -1, "50"}, {10, 10, "0"}, {10, 10, "-7"},
        {-INFINITY, NAN, "50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << " " << c.py << " skdf " << c.skdf);
        plat::profileWrite("SYSTEM", "skdf", c.skdf);
        const plat::Image image = drawn(c.px, c.py);
        EXPECT_EQ(countColour(image, kBlue), 0);
        // Unusable input still draws the white frame edge but no blue.
        EXPECT_EQ(image.colourAt(0, 300), kWhite);
        EXPECT_EQ(steps(), (std::pair{500.0f, 500.0f})) << "the last steps stay";
    }
    plat::profileWrite("SYSTEM", "skdf", "50");
    // Zoom 0 draws no blue either, even with usable sizes.
    setState([](fgio::DisplayState& d) { d.zoomFactor = 0; });
    EXPECT_EQ(countColour(drawn(10, 10), kBlue), 0);
}

TEST_F(Scale, FarCentresAndDisplacementsKeepTheTicksThatLandInThePicture) {
    // The y axis a million pixels to the right: the x axis still carries the
    // ticks of k = 19990 (x = 244, long) and 19991 (x = 194, medium).
    setState([](fgio::DisplayState& d) { d.coordinateCentreX = 1e6; });
    const plat::Image far = drawn(10, 10);
    EXPECT_EQ(countInRow(far, 256, kBlue), 512);
    // Ticks 50 apart: column 500 carries a long tick (27), 450 a medium one (19), and 449 only the
    // x axis.
    EXPECT_EQ(countInColumn(far, 500, kBlue, 200, 320), 27);
    EXPECT_EQ(countInColumn(far, 450, kBlue, 200, 320), 19);
    EXPECT_EQ(countInColumn(far, 449, kBlue, 200, 320), 1);

    // Hostile values end quickly and draw nothing wrong.
    for (double centre : {1e300, -1e300, double(NAN)}) {
        SCOPED_TRACE(centre);
        setState([&](fgio::DisplayState& d) { d.coordinateCentreX = centre; });
        plat::profileWrite("SYSTEM", "kmt", "1");
        drawn(10, 10);
        drawn(1e-300, 1e-300);
        drawn(1e300, 1e300);
    }
    setState([](fgio::DisplayState& d) { d.coordinateCentreX = 256.0; });
    plat::profileWrite("SYSTEM", "kmt", "0");  // labels are placed without the displacement
    // Displacement sums saturated far off push the whole scale out of the picture.
    KXB_MOVEFRAMEBUFFER(0, INT_MAX, INT_MIN);
    const plat::Image displaced = drawn(10, 10);
    EXPECT_EQ(countColour(displaced, kBlue), 0);
    plat::profileWrite("SYSTEM", "skdf", "1");
    KXB_SHOWFRAMEBUFFER(1);
    // Tiny and huge pixel sizes with skdf 1 only have to return.
    drawn(1e-9, 1e-9);
    drawn(1e9, 1e-9);
}

TEST_F(Scale, KoordSkalDrawsIntoTheMainDisplayBitmap) {
    paint(plat::Dc::forBitmap(mainBitmap()), kGrey);
    // Pixel size 30 picks step 5000, and the axes go into the main display bitmap.
    DRW2_KOORDSKAL(30, 30);
    EXPECT_EQ(countInColumn(plat::bitmapImage(mainBitmap()), 256, kBlue), 512);
    EXPECT_EQ(steps(), (std::pair{5000.0f, 5000.0f}));
    DRW2_KOORDINTOBMP(10, 10, 999999, 1);  // no such bitmap: the steps are still chosen
    EXPECT_EQ(steps(), (std::pair{500.0f, 500.0f}));
}

}  // namespace

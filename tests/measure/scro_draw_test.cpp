// Guards the drawing of the screen objects into a display bitmap: a scene
// with one object of every kind checked by pixel probes (and left as a PNG in
// the test-picture folder for a person to look at), then the rules one at a
// time: circle sizes, grips, dashes, hidden results, labels, the profile
// label places, the point chain, arcs, and drawing on the live thread while
// the host edits. Add a probe to the scene or a row to a table for a new rule.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "measure/scro_draw.h"
#include "measure/scro_hit.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/png.h"
#include "platform/window.h"
#include "station/scr_compose.h"
#include "tests/support/pixel_text.h"
#include "tests/support/scro_fixture.h"
#include "tests/support/test_env.h"

namespace {

using namespace scro;

constexpr plat::ColourRef kBlack = 0x000000;
constexpr plat::ColourRef kRed = 0x0000FF;
constexpr plat::ColourRef kGreen = 0x00FF00;
constexpr plat::ColourRef kBlue = 0xFF0000;
constexpr plat::ColourRef kYellow = 0x00FFFF;
constexpr plat::ColourRef kCyan = 0xFFFF00;
constexpr plat::ColourRef kMagenta = 0xFF00FF;
constexpr plat::ColourRef kWhite = 0xFFFFFF;

class DrawingTest : public zvktest::ScreenObjectsTest {
protected:
    void SetUp() override {
        ScreenObjectsTest::SetUp();
        bitmap_ = plat::createBitmap(512, 512);
        ASSERT_NE(bitmap_, 0);
    }
    void TearDown() override {
        plat::deleteBitmap(bitmap_);
        ScreenObjectsTest::TearDown();
    }

    plat::Image drawn() {
        scr::DrawAllObjects(bitmap_);
        return plat::bitmapImage(bitmap_);
    }
    // A black bitmap again, for the next drawing.
    void freshBitmap() {
        plat::deleteBitmap(bitmap_);
        bitmap_ = plat::createBitmap(512, 512);
        ASSERT_NE(bitmap_, 0);
    }

    // A window from corner to corner, in the given colour.
    static int32_t window(double x1, double y1, double x2, double y2, int32_t colour = kRed) {
        const int32_t n = CreateScreenObject(kMeasuringWindow, colour, x1, y1);
        SetSecondCorner(n, colour, x2, y2);
        slot(n).previousColour = colour;
        return n;
    }
    static int32_t object(int32_t kind, int32_t colour, double x1, double y1, double x2, double y2) {
        const int32_t n = CreateScreenObject(kind, colour, x1, y1);
        slot(n).x2 = x2;
        slot(n).y2 = y2;
        return n;
    }

    int32_t bitmap_ = 0;
};

// The label font's rendering of a text at a point on a black field, as the
// drawing does it (transparent background unless opaque).
plat::Image referenceText(const std::string& text, int x, int y, plat::ColourRef colour, bool opaque) {
    const int32_t bmp = plat::createBitmap(512, 512);
    {
        plat::Dc dc = plat::Dc::forBitmap(bmp);
        dc.setFont(plat::Font{"Arial", 20, 400, 0});
        dc.setBackgroundMode(opaque ? plat::BackgroundMode::Opaque : plat::BackgroundMode::Transparent);
        dc.setTextColour(colour);
        dc.textOut(x, y, text);
    }
    plat::Image image = plat::bitmapImage(bmp);
    plat::deleteBitmap(bmp);
    return image;
}

// Every pixel the reference text sets is set the same way in the image.
bool showsText(const plat::Image& image, const std::string& text, int x, int y, plat::ColourRef colour,
               bool opaque = false) {
    const plat::Image ref = referenceText(text, x, y, colour, opaque);
    int compared = 0;
    for (int py = 0; py < ref.height; ++py)
        for (int px = 0; px < ref.width; ++px) {
            if (ref.colourAt(px, py) == kBlack) continue;
            ++compared;
            if (image.colourAt(px, py) != ref.colourAt(px, py)) return false;
        }
    return compared > 0;
}

// Columns of the colour in one row between two columns (inclusive).
int runOf(const plat::Image& image, int y, int x0, int x1, plat::ColourRef colour) {
    int n = 0;
    for (int x = x0; x <= x1; ++x) n += image.colourAt(x, y) == colour;
    return n;
}

// Extent of a circle of the colour, from the rows at or above its centre
// row cy (labels sit below and right of the centre).
plat::Rect upperCircleExtent(const plat::Image& image, int cy, plat::ColourRef colour) {
    plat::Rect box;
    for (int y = 0; y <= cy; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.colourAt(x, y) == colour) box = box.united(plat::Rect{x, y, x + 1, y + 1});
    return box;
}

// ---- One object of every kind ------------------------------------------------------

TEST_F(DrawingTest, SceneWithEveryKind) {
    // Left strip: the grey-value scale (marks at grey 5 and 15: rows 480 and 470).
    CreateScreenObject(kGreyValueScale, kCyan, 5, 15);
    // Top: a selected window with grips, a window too small for grips.
    const int32_t big = window(60, 40, 200, 140);
    slot(big).gripsShown = true;
    int32_t cls = 0;
    scr::SelectObjectNr(big, cls, kRed);
    const int32_t small = window(220, 40, 250, 70);
    slot(small).gripsShown = true;
    // Goniometer with its label, fixed cross.
    const int32_t gonio = object(kGoniometer, kYellow, 300, 120, 420, 60);
    GoniometerAngle(gonio);
    object(kFixedCross, kBlue, 470, 110, 470, 110);
    // Radius meters: 40 pixels, and 1 pixel drawn as 3.
    const int32_t meter = CreateScreenObject(kRadiusMeter, kYellow, 120, 250);
    slot(meter).radiusPx = 40;
    slot(meter).radiusMm = 0.6;
    const int32_t tiny = CreateScreenObject(kFixedRadiusMeter, kRed, 210, 250);
    slot(tiny).radiusPx = 1;
    // A window with its result line (fixed goniometer), shown.
    const int32_t measured = window(300, 160, 500, 260, kGreen);
    const int32_t resultLine = object(kFixedGoniometer, kGreen, 310, 250, 490, 170);
    GoniometerAngle(resultLine);
    slot(measured).lineChild1 = resultLine;
    // Distance line and the three difference points.
    const int32_t dist = object(kDistanceLine, kMagenta, 230, 300, 330, 340);
    slot(dist).distance = 1.5;
    const int32_t dx = object(kDiffPointsX, kWhite, 80, 330, 180, 370);
    const int32_t dy = object(kDiffPointsY, kWhite, 360, 300, 400, 380);
    const int32_t dd = object(kDiffPointsDiagonal, kWhite, 420, 300, 490, 380);
    usePixelSizes(15.0, 15.0);
    for (int32_t n : {dx, dy, dd}) UpdateDiffDistance(n);
    // Grey-value profile along rows 395..435, a full-line fixed cross, a
    // full-line cursor cross in the corner, and a point chain.
    const int32_t profile = CreateScreenObject(kGreyValueProfile, kCyan, 0, 0);
    ProfileData points{};
    for (int i = 0; i < 2001; ++i) points[i] = {i, 415 + (i / 16 % 2 == 0 ? -(i % 16) : (i % 16) - 16) + 8};
    SetProfileData(profile, points, 17, 230);
    object(kFixedCrossFullLines, kRed, 275, 445, 275, 445);
    CreateScreenObject(kCursorCrossFullLines, 0, 505, 505);
    Store().chainCount = 5;
    Store().chainColour = kGreen;
    const ChainPoint chain[5] = {{20, 170}, {60, 190}, {100, 170}, {140, 190}, {180, 170}};
    for (int i = 0; i < 5; ++i) Store().chainPoints[i] = chain[i];

    const plat::Image image = drawn();
    ASSERT_TRUE(plat::writePng(zvktest::artifactDir() + "/screen_objects_scene.png", image));

    // Radius meters: the 40-pixel circle, and 1 pixel drawn at radius 3.
    EXPECT_EQ(image.colourAt(160, 250), kYellow);
    EXPECT_EQ(image.colourAt(80, 250), kYellow);
    EXPECT_EQ(image.colourAt(120, 210), kYellow);
    EXPECT_EQ(image.colourAt(207, 249), kRed);  // leftmost column, beside the arm
    EXPECT_EQ(image.colourAt(208, 247), kRed);  // top row
    EXPECT_NE(image.colourAt(206, 249), kRed);
    EXPECT_NE(image.colourAt(208, 246), kRed);
    // Full-length cross lines, end to end.
    for (const auto& [x, y] : {std::pair{0, 445}, {511, 445}, {275, 0}, {275, 500}}) EXPECT_EQ(image.colourAt(x, y), kRed) << x << "/" << y;
    for (const auto& [x, y] : {std::pair{505, 0}, {0, 505}}) EXPECT_EQ(image.colourAt(x, y), kYellow) << x << "/" << y;
    // Grips on the big window (filled squares), none on the small one.
    EXPECT_EQ(image.colourAt(65, 45), kRed);
    EXPECT_EQ(image.colourAt(65, 90), kRed);
    EXPECT_EQ(image.colourAt(195, 135), kRed);
    EXPECT_EQ(image.colourAt(225, 45), kBlack);
    EXPECT_EQ(image.colourAt(235, 45), kBlack);
    // The selected window is drawn dash-dot: its top edge between the grips
    // has gaps; the unselected window's edge has none.
    const int dashedRun = runOf(image, 40, 71, 124, kRed);
    EXPECT_GT(dashedRun, 10);
    EXPECT_LT(dashedRun, 124 - 71 + 1);
    EXPECT_EQ(runOf(image, 40, 220, 249, kRed), 30);
    // Result line of the shown window, goniometer leg, distance line, fixed cross.
    EXPECT_EQ(image.colourAt(310, 250), kGreen);
    EXPECT_EQ(image.colourAt(300, 120), kYellow);
    EXPECT_EQ(image.colourAt(230, 300), kMagenta);
    EXPECT_EQ(image.colourAt(466, 110), kBlue);
    EXPECT_EQ(image.colourAt(470, 106), kBlue);
    // Difference points: the X kind runs along y1 then down x2.
    EXPECT_EQ(image.colourAt(130, 330), kWhite);
    EXPECT_EQ(image.colourAt(180, 350), kWhite);
    // Grey-value scale: a long line at the marked rows, short ones elsewhere.
    EXPECT_EQ(image.colourAt(5, 460), kCyan);
    EXPECT_EQ(image.colourAt(15, 460), kBlack);
    EXPECT_EQ(image.colourAt(290, 470), kCyan);
    // The chain is drawn through its first four points only.
    EXPECT_EQ(image.colourAt(20, 170), kGreen);
    EXPECT_EQ(image.colourAt(139, 189), kGreen);
    EXPECT_NE(image.colourAt(160, 180), kGreen);
    // Labels.
    EXPECT_TRUE(showsText(image, "26.57", 300 + 60, 120 - 30, kYellow));
    EXPECT_TRUE(showsText(image, "1.500", 280, 320, kMagenta));
    EXPECT_TRUE(showsText(image, " 0.60", 120 + 28, 250 + 28, kYellow));
}

// ---- The rules one at a time -----------------------------------------------------------

TEST_F(DrawingTest, ShortCursorCrossDrawsNothingFullLineCursorCrossTwoLinesAndACircleOf3) {
    CreateScreenObject(kCursorCross, 0, 200, 200);
    EXPECT_EQ(zvktest::countColour(drawn(), kBlack), 512 * 512);

    CreateScreenObject(kCursorCrossFullLines, 0, 200, 200);
    const plat::Image image = drawn();
    EXPECT_EQ(runOf(image, 200, 0, 511, kYellow), 512);
    int column = 0;
    for (int y = 0; y < 512; ++y) column += image.colourAt(200, y) == kYellow;
    EXPECT_EQ(column, 512);
    // Off the two lines only the circle is left: radius 3 about the centre.
    plat::Rect circle;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            if (x != 200 && y != 200 && image.colourAt(x, y) == kYellow) circle = circle.united({x, y, x + 1, y + 1});
    EXPECT_EQ(circle, (plat::Rect{197, 197, 204, 204}));
}

TEST_F(DrawingTest, RadiusMeterCirclesAreAtLeastRadius3AndGrowWithTheZoom) {
    struct Row {
        double radiusPx;
        int32_t zoom;
        int expected;
    };
    const Row rows[] = {{1, 1, 3}, {4, 1, 3}, {5, 1, 5}, {10, 1, 10}, {10, 2, 20}, {2, 2, 3}};
    Store().size3 = 0;  // no centre arms: the circle alone
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.radiusPx << " px at zoom " << r.zoom);
        display().zoomFactor = r.zoom;
        const int32_t n = CreateScreenObject(kFixedRadiusMeter, kRed, 256, 256);
        slot(n).radiusPx = r.radiusPx;
        freshBitmap();
        const plat::Rect box = upperCircleExtent(drawn(), 256, kRed);
        EXPECT_EQ(box.left, 256 - r.expected);
        EXPECT_EQ(box.right - 1, 256 + r.expected);
        EXPECT_EQ(box.top, 256 - r.expected);
        DeleteScreenObject(n);
    }
}

TEST_F(DrawingTest, GripsOnlyOnWindowsWiderAndHigherThanTheMinimum) {
    struct Row {
        int width, height;
        bool grips;
    };
    const Row rows[] = {{30, 100, false}, {100, 30, false}, {31, 31, true}, {200, 100, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
        const int32_t n = window(100, 100, 100 + r.width, 100 + r.height);
        slot(n).gripsShown = true;
        const plat::Image image = drawn();
        // Inside the top-left grip square (100..109), off the outline.
        EXPECT_EQ(image.colourAt(104, 104) == kRed, r.grips);
        DeleteScreenObject(n);
        freshBitmap();
    }
}

TEST_F(DrawingTest, HiddenResultsLeaveTheirWindowsAndOtherObjectsDrawn) {
    const int32_t w = window(100, 100, 300, 200);
    const int32_t cross = object(kFixedCrossFullLines, kGreen, 400, 400, 400, 400);
    slot(w).crossChild = cross;
    object(kFixedCross, kBlue, 50, 50, 50, 50);
    Store().resultsShown = false;
    plat::Image image = drawn();
    EXPECT_EQ(zvktest::countColour(image, kGreen), 0);
    EXPECT_EQ(image.colourAt(100, 150), kRed);
    EXPECT_EQ(image.colourAt(50, 50), kBlue);
    Store().resultsShown = true;
    image = drawn();
    EXPECT_EQ(image.colourAt(0, 400), kGreen);
}

TEST_F(DrawingTest, SelectedObjectsAreDrawnDashDotInTheirOwnColour) {
    const int32_t n = object(kDistanceLine, kMagenta, 50, 100, 450, 100);
    slot(n).distance = 0;
    const int solid = runOf(drawn(), 100, 70, 430, kMagenta);
    EXPECT_EQ(solid, 361);
    int32_t cls = 0;
    scr::SelectObjectNr(n, cls, kRed);
    freshBitmap();
    const plat::Image dashed = drawn();
    const int on = runOf(dashed, 100, 70, 430, kMagenta);
    // dash-dot: 9 on, 6 off, 3 on, 6 off
    EXPECT_NEAR(on, 361 * 12 / 24, 12);
    EXPECT_EQ(runOf(dashed, 100, 70, 430, kRed), 0) << "the selection colour is not drawn";
}

TEST_F(DrawingTest, GoniometerLabelShowsTheFoldedAngleWhileW45IsSet) {
    for (const int w45 : {0, 1}) {
        SCOPED_TRACE(w45);
        restart({"W45=" + std::to_string(w45)});
        const int32_t n = object(kFixedGoniometer, kRed, 100, 300, 100, 100);
        slot(n).angle1 = 100.0;
        slot(n).foldedAngle1 = FoldAngle(100.0);
        freshBitmap();
        const plat::Image image = drawn();
        EXPECT_EQ(showsText(image, "10.00", 100, 200, kRed), w45 == 1);
        EXPECT_EQ(showsText(image, "100.00", 100, 200, kRed), w45 == 0);
    }
}

TEST_F(DrawingTest, ProfileLabelsTakeTheNextColumnAtEveryDrawing) {
    // Three profiles in one pass: columns 100, 150, 200.
    for (int i = 0; i < 3; ++i) {
        const int32_t n = CreateScreenObject(kGreyValueProfile, kCyan, 0, 0);
        ProfileData flat{};
        for (int p = 0; p < 2001; ++p) flat[p] = {p, 100 + 10 * i};
        SetProfileData(n, flat, 10 + i, 200 + i);
    }
    plat::Image image = drawn();
    // Labels keep the context's state: black on an opaque white cell.
    EXPECT_TRUE(showsText(image, "10", 100, 450, kBlack, true));
    EXPECT_TRUE(showsText(image, "200", 100, 470, kBlack, true));
    EXPECT_TRUE(showsText(image, "11", 150, 450, kBlack, true));
    EXPECT_TRUE(showsText(image, "202", 200, 470, kBlack, true));
    EXPECT_EQ(Store().profileLabelPos, 1);
    EXPECT_EQ(image.colourAt(300, 120), kCyan) << "the polyline is drawn as stored";

    // One profile moves on by a column at every drawing.
    ResetObjectStore();
    const int32_t n = CreateScreenObject(kGreyValueProfile, kCyan, 0, 0);
    SetProfileData(n, ProfileData{}, 1, 2);
    for (const int expected : {3, 5, 1, 3}) {
        drawn();
        EXPECT_EQ(Store().profileLabelPos, expected);
    }
}

TEST_F(DrawingTest, ArcOnlyWithTheArcSettingAndAnAngle) {
    struct Row {
        const char* name;
        const char* arc;
        double start, end;
        bool lowerLeftDrawn;
    };
    const Row rows[] = {
        {"Arc=1, quarter 0..90", "Arc=1", 0, 90, false},
        {"Arc=1, no angles: the circle", "Arc=1", 0, 0, true},
        {"Arc=0: the circle whatever the angles", "Arc=0", 0, 90, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        restart({r.arc});
        const int32_t n = CreateScreenObject(kRadiusMeter, kYellow, 256, 256);
        slot(n).radiusPx = 50;
        slot(n).displayAngle = r.start;
        slot(n).arcEnd = r.end;
        freshBitmap();
        const plat::Image image = drawn();
        EXPECT_EQ(image.colourAt(306, 256), kYellow) << "the start of the arc";
        EXPECT_EQ(image.colourAt(256, 206), kYellow) << "the top of the arc";
        EXPECT_EQ(image.colourAt(206, 256) == kYellow, r.lowerLeftDrawn);
    }
}

TEST_F(DrawingTest, ObjectsFollowTheZoomOriginAndAnUnknownBitmapDrawsNothing) {
    display().zoomFactor = 2;
    display().zoomCentreX = 10;  // zoom origin (-20, 0)
    CreateScreenObject(kFixedCross, kBlue, 100, 100);  // stored at x 120
    const plat::Image image = drawn();
    EXPECT_EQ(image.colourAt(100, 100), kBlue);
    EXPECT_EQ(Store().displayBitmap, bitmap_);
    scr::DrawAllObjects(999999);
    EXPECT_EQ(Store().displayBitmap, 999999);
}

// The live thread draws while the host edits; the library lock keeps each
// drawing from seeing half an edit (ThreadSanitizer checks the rest).
TEST_F(DrawingTest, LiveDrawingWhileTheHostEdits) {
    std::atomic<bool> stop{false};
    std::thread live([&] {
        const int32_t bmp = plat::createBitmap(512, 512);
        while (!stop.load()) scr::DrawAllObjects(bmp);
        plat::deleteBitmap(bmp);
    });
    for (int i = 0; i < 200; ++i) {
        const int32_t w = CreateScreenObject(kMeasuringWindow, 0, 50 + i % 100, 60);
        SetSecondCorner(w, kRed, 300, 200 + i % 50);
        const int32_t g = CreateScreenObject(kGoniometer, 0, 200, 200);
        SetGoniometerAngle(g, true, static_cast<float>(i));
        {
            kxb::LibGuard guard;  // a direct edit, as the exports make them
            slot(w).lineChild1 = g;
        }
        int32_t cls = 0;
        scr::SelectObjectNr(w, cls, kGreen);
        if (i % 3 == 0) DeleteScreenObject(w);
        if (i % 7 == 0) ResetObjectStore();
    }
    stop = true;
    live.join();
}

}  // namespace

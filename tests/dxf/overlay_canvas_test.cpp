// Guards the entities' canvas on a platform device context: state put aside
// and brought back without moving the current position, texts on their
// baseline, and sizes a hostile file can make (huge fonts, pens, saturated
// coordinates) bounded, also through a whole overlay drawing. A new case
// draws on a small bitmap and reads its pixels.
#include <gtest/gtest.h>

#include <climits>

#include "ZVK_KXBd.h"
#include "dxf/DXF_DcCanvas.h"
#include "platform/dc.h"
#include "platform/window.h"
#include "station/scr_compose.h"
#include "tests/support/overlay_fixture.h"

namespace {

constexpr plat::ColourRef kRed = 0x0000FF;
constexpr plat::ColourRef kGreen = 0x00FF00;

struct Surface {
    int32_t bitmap;
    plat::Dc dc;
    // The bitmap is declared before dc, so it is created first and dc is built on it; swapping the
    // two declarations would hand forBitmap an uninitialised handle.
    explicit Surface(int w = 40, int h = 40) : bitmap(plat::createBitmap(w, h)), dc(plat::Dc::forBitmap(bitmap)) {}
    ~Surface() { plat::deleteBitmap(bitmap); }
    plat::Image image() const { return plat::bitmapImage(bitmap); }
    // Counts the pixels that exactly equal c, over the whole image.
    int count(plat::ColourRef c) const {
        const plat::Image img = image();
        int n = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) n += img.colourAt(x, y) == c;
        return n;
    }
};

// The pen is red when saved. The scope then switches to green and moves to (2, 5). The restore
// brings back the red pen but leaves the position, so the line runs red over x = 2..11 and no
// green appears.
TEST(OverlayCanvas, RestoreBringsBackTheStateButKeepsThePosition) {
    Surface s;
    dxf::DcCanvas c(s.dc);
    c.setPen(kRed, 1);
    c.save();
    c.setPen(kGreen, 1);
    c.moveTo({2, 5});
    c.restore();
    c.lineTo({12, 5});  // from where the scope moved to, in the pen from before it
    const plat::Image img = s.image();
    for (int x = 2; x < 12; ++x) EXPECT_EQ(img.colourAt(x, 5), kRed) << x;
    EXPECT_EQ(img.colourAt(12, 5), 0u) << "a line leaves out its last pixel";
    EXPECT_EQ(s.count(kGreen), 0);
}

// The brush is set on the context before each canvas is built, so the canvas takes it over; only
// setHollowBrush keeps the square's inside untouched while its red edge, such as (5, 15), is still
// drawn.
TEST(OverlayCanvas, FiguresTakeTheContextsBrushUnlessHollowIsAsked) {
    const dxf::Pixel square[] = {{5, 5}, {25, 5}, {25, 25}, {5, 25}};
    Surface filled, hollow;
    for (Surface* s : {&filled, &hollow}) {
        s->dc.setBrush({plat::BrushStyle::Solid, kGreen});
        dxf::DcCanvas c(s->dc);
        c.setPen(kRed, 1);
        if (s == &hollow) c.setHollowBrush();
        c.polygon(square);
    }
    EXPECT_EQ(filled.image().colourAt(15, 15), kGreen);
    EXPECT_EQ(hollow.image().colourAt(15, 15), 0u);
    EXPECT_EQ(hollow.image().colourAt(5, 15), kRed);
}

// A right alignment on the canvas becomes right plus baseline on the context. Text placed at (100,
// 40) should therefore end at or left of column 100 and have its lowest red row between 37 and 40.
TEST(OverlayCanvas, TextsStandOnTheirBaselineAligned) {
    Surface s(120, 60);
    dxf::DcCanvas c(s.dc);
    dxf::FontSpec font;
    font.height = 24;
    c.setFont(font);
    c.setTextColour(kRed);
    c.setTransparentBackground();
    c.setTextAlign(dxf::TextAlign::Right);
    EXPECT_EQ(s.dc.textAlign(), plat::kAlignRight | plat::kAlignBaseline);
    c.text({100, 40}, "HH");
    const plat::Image img = s.image();
    // The starting values let the scan take minima and maxima; a bottom still at -1 means no red
    // pixel was found.
    int top = INT_MAX, bottom = -1, right = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.colourAt(x, y) == kRed) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0) << "nothing drawn";
    EXPECT_LE(bottom, 40) << "capitals sit on the baseline";
    EXPECT_GE(bottom, 37);
    EXPECT_LT(top, 30);
    EXPECT_LE(right, 100) << "right-aligned text ends at its point";
    EXPECT_GE(right, 92);
}

// A font height of INT32_MAX must land on kMaxFontHeight and a pen width of INT32_MAX on
// kMaxPenWidth, while a pen width of INT32_MIN falls back to 1.
TEST(OverlayCanvas, HostileSizesAreBounded) {
    Surface s(64, 64);
    dxf::DcCanvas c(s.dc);
    dxf::FontSpec font;
    font.height = INT32_MAX;
    font.escapement = INT32_MIN;
    c.setFont(font);
    EXPECT_EQ(s.dc.font().height, dxf::DcCanvas::kMaxFontHeight);
    c.setPen(kRed, INT32_MAX);
    EXPECT_EQ(s.dc.pen().width, dxf::DcCanvas::kMaxPenWidth);
    c.setPen(kRed, INT32_MIN);
    EXPECT_EQ(s.dc.pen().width, 1);

    // Saturated pixels reach beyond the device's range: nothing is drawn.
    const dxf::Pixel far[] = {{0, 0}, {INT32_MAX, INT32_MAX}, {INT32_MIN, 5}};
    // Each primitive gets at least one saturated coordinate, and the final count proves that none
    // of them put a red pixel on the 64 x 64 surface.
    c.polyline(far);
    c.polygon(far);
    c.ellipse(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    c.arc(INT32_MIN, 0, INT32_MAX, 10, {0, 0}, {INT32_MAX, 0});
    c.moveTo({INT32_MIN, INT32_MIN});
    c.lineTo({INT32_MAX, INT32_MAX});
    c.text({INT32_MAX, 0}, "far");
    EXPECT_EQ(s.count(kRed), 0);
}

// Gives the test loadPicture and the other helpers of the overlay fixture.
class OverlayHostileDrawing : public zvktest::OverlayTest {};

TEST_F(OverlayHostileDrawing, ADrawingOfHostileSizesDrawsAndReturns) {
    using zvktest::DxfText;
    const DxfText entities = DxfText::text(0, 0, 1e9, "huge")
                                 .add(DxfText::text(-1, -1, 1e-12, "tiny"))
                                 .add(DxfText::line(-1e300, 0, 1e300, 1))
                                 .add(DxfText::circle(0, 0, 1e300))
                                 .add(DxfText::arc(1e300, -1e300, 1e299, 10, 20))
                                 .add(DxfText::line(-1, 0, 1, 0, 3));
    // The extents of +-1e300 and the entities of 1e9, 1e-12 and 1e300 mm must still load as object
    // 2001.
    ASSERT_EQ(loadPicture(DxfText::file(entities, -1e300, -1e300, 1e300, 1e300)), 2001);
    HD_NPACA(33.0f);
    const int32_t bitmap = plat::createBitmap(512, 512);
    const int32_t dc = plat::createBitmapDc(bitmap);
    HD_DDIAD(dc);
    // The one ordinary (green) line is there, turned.
    const plat::Image img = plat::bitmapImage(bitmap);
    int green = 0;
    // Reads the raw pixel words through colourOfPixel, so any bits beyond the colour are ignored.
    for (uint32_t p : img.pixels) green += plat::colourOfPixel(p) == kGreen;
    EXPECT_GT(green, 150);
    // After the hostile drawing, the centre of the display must still hit object 2001.
    EXPECT_EQ(scr::ObjectAtPoint(256, 256), 2001);
    plat::releaseDc(dc);
    plat::deleteBitmap(bitmap);
}

}  // namespace

// Ellipses, arcs and lines that reach past the clip: only the part of the
// figure inside the clip is worked out, and the pixels stay those of the
// figure drawn whole and then clipped. Each case draws one figure on a black
// 64 x 48 window through a clip rectangle:
//  - its picture must match the fingerprint recorded when every row of the
//    figure's box (every step of a line) was worked out and clipped pixel by
//    pixel (this also holds where dashed pens run along the figure);
//  - with a solid or no pen, it must equal the figure drawn through the whole
//    window with the pixels outside the clip put back.
// To add a case, add a row to kCases with fingerprint 0, run the test and
// check the picture it reports before taking the fingerprint it prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dc.h"
#include "platform/window.h"
#include "tests/support/pixel_text.h"

namespace {

using namespace plat;

// Window size in pixels; the second test writes pixels at y * kWidth + x, so the image is read as
// rows of kWidth words.
constexpr int kWidth = 64, kHeight = 48;
constexpr ColourRef kBlack = 0x000000, kRed = 0x0000FF, kBlue = 0xFF0000;
// Maps the three colours these cases draw to the characters of the printed pictures.
const std::map<ColourRef, char> kLegend{{kBlack, '.'}, {kRed, 'R'}, {kBlue, 'B'}};

// Two points whose direction from the box's centre sets where an arc starts and stops; the arc
// runs counter-clockwise from start to end. Worked: arc_all_but_a_notch_at_east has centre (-960,
// 24), start (40, 20) above the centre row and end (40, 28) below it, so going up and round leaves
// out only the stretch between rows 20 and 28 at the east. Swapping the ends draws the other part,
// as huge_arc_over_the_top and huge_arc_under_the_bottom_misses show.
struct ArcEnds {
    Point start, end;
};

// One table row. A case draws exactly one figure: the polyline if it has points, else the arc if
// arc is set, else the ellipse of box.
struct ClipCase {
    const char* name;
    Rect box;  // the figure's box as the context takes it (right and bottom outside)
    // Its presence alone turns the ellipse into an arc; polyline cases leave box empty and it is
    // not read.
    std::optional<ArcEnds> arc;
    Rect clip;
    PenStyle pen = PenStyle::Solid;
    BrushStyle brush = BrushStyle::Null;
    // Expected FNV-1a value of the whole window after drawing. Cases that leave the window all
    // black share one value, 6813700598104326949, for instance clip_in_the_hole_of_the_outline,
    // line_above_the_window and line_along_the_row_below.
    uint64_t fingerprint = 0;
    // Each step leaves out its last point. Worked: line_grazing_the_corner runs along x + y = 0,
    // whose only pixel in the window is (0, 0), the same lone pixel two_by_two_at_the_corner
    // leaves, so both rows carry the same fingerprint.
    std::vector<Point> polyline = {};  // drawn instead of the box's figure when given
};

// A clip equal to the window, so nothing is cut away; the second test also draws through it to get
// the uncut figure.
constexpr Rect kWhole{0, 0, kWidth, kHeight};
// A circle of radius 100000 pixels whose rightmost column is 30.
constexpr Rect kHugeFromLeft{-199970, -99976, 31, 100025};
// A circle of radius 100000 pixels whose lowest row is 20.
constexpr Rect kHugeFromAbove{-99968, -199980, 100033, 21};

// Worked numbers for the huge boxes: kHugeFromLeft spans columns -199970 to 30 and rows -99976 to
// 100024, centre (-99970, 24), so its right edge crosses the window around the middle row 24;
// kHugeFromAbove's centre is (32, -99980), so its lowest point sits at column 32, row 20. The
// widest and tallest ellipses span 2^28 pixels along their long axis.
const ClipCase kCases[] = {
    {"inside_whole", {10, 8, 50, 40}, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 4845906951490686125u},
    {"inside_clip_across_the_outline", {10, 8, 50, 40}, {}, {12, 10, 30, 20},
     PenStyle::Solid, BrushStyle::Null, 6868685814106689317u},
    {"clip_in_the_hole_of_the_outline", {2, 2, 62, 46}, {}, {20, 15, 40, 30},
     PenStyle::Solid, BrushStyle::Null, 6813700598104326949u},
    {"clip_in_the_hole_filled", {2, 2, 62, 46}, {}, {20, 15, 40, 30},
     PenStyle::Solid, BrushStyle::Solid, 10130008281671747053u},
    {"partly_inside_filled_hatched", {-20, -10, 40, 30}, {}, {5, 3, 60, 44},
     PenStyle::Solid, BrushStyle::CrossHatch, 10643058414666810598u},
    {"huge_from_the_left", kHugeFromLeft, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 5074794259640419109u},
    {"huge_from_the_left_dashed", kHugeFromLeft, {}, kWhole, PenStyle::Dash, BrushStyle::Null, 10146495202556822309u},
    {"huge_from_the_left_filled", kHugeFromLeft, {}, {3, 2, 50, 40},
     PenStyle::Solid, BrushStyle::Solid, 3327482287047027493u},
    {"huge_from_the_left_fill_only", kHugeFromLeft, {}, {3, 2, 50, 40}, PenStyle::Null, BrushStyle::Solid,
     11068900654965427493u},
    {"partly_inside_fill_only_hatched", {-20, -10, 40, 30}, {}, kWhole, PenStyle::Null, BrushStyle::CrossHatch,
     8853966220042132345u},
    {"huge_from_above", kHugeFromAbove, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 10644458787714275493u},
    {"huge_from_above_dash_dot", kHugeFromAbove, {}, {10, 0, 50, 30},
     PenStyle::DashDot, BrushStyle::Null, 4543524747620301913u},
    {"huge_around_the_window", {-1000000, -1000000, 1000000, 1000000}, {}, kWhole,
     PenStyle::Solid, BrushStyle::Null, 6813700598104326949u},
    {"huge_around_the_window_filled", {-1000000, -1000000, 1000000, 1000000}, {}, kWhole, PenStyle::Solid,
     BrushStyle::Solid, 14397144006211681061u},
    {"widest_flat_ellipse", {-134217728, 10, 134217728, 40}, {}, kWhole,
     PenStyle::Solid, BrushStyle::Null, 716403780156916773u},
    {"widest_flat_ellipse_dotted", {-134217728, 10, 134217728, 40}, {}, {0, 5, 64, 20},
     PenStyle::Dot, BrushStyle::Null, 7603293614221976250u},
    {"tallest_thin_ellipse", {30, -134217728, 34, 134217728}, {}, kWhole,
     PenStyle::Solid, BrushStyle::Null, 10489650389530195557u},
    {"one_pixel", {5, 5, 6, 6}, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 17091532925492874846u},
    {"one_row", {5, 5, 20, 6}, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 15683383836711445794u},
    {"one_column", {5, 5, 6, 20}, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 9707511244103167582u},
    {"two_by_two_at_the_corner", {-1, -1, 1, 1}, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 8082297523222354626u},
    {"on_the_top_left_border", {-3, -3, 4, 4}, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 13488741109941664877u},
    {"on_the_bottom_right_border", {58, 42, 70, 54}, {}, kWhole,
     PenStyle::Solid, BrushStyle::Null, 5030432054218915537u},
    {"clip_one_column_at_the_left", {-10, 4, 20, 44}, {}, {0, 0, 1, kHeight},
     PenStyle::Solid, BrushStyle::Null, 3642608498428879653u},
    {"clip_one_column_at_the_right", {44, 4, 74, 44}, {}, {63, 0, 64, kHeight},
     PenStyle::Solid, BrushStyle::Null, 5284037639149544229u},
    {"clip_one_row", {4, 4, 60, 44}, {}, {0, 24, kWidth, 25},
     PenStyle::Solid, BrushStyle::Null, 12702271411226360321u},
    {"clip_one_pixel_on_the_outline", {4, 4, 60, 44}, {}, {4, 24, 5, 25},
     PenStyle::Solid, BrushStyle::Null, 12425062703460709442u},
    {"odd_box_centre_between_rows", {7, 3, 58, 44}, {}, {0, 0, 40, 30},
     PenStyle::Dash, BrushStyle::Null, 7953742910488676613u},
    {"arc_inside", {10, 8, 50, 40}, ArcEnds{{50, 24}, {30, 8}}, kWhole,
     PenStyle::Solid, BrushStyle::Null, 9997493938465600546u},
    {"arc_long_way_clipped", {10, 8, 50, 40}, ArcEnds{{30, 8}, {50, 24}}, {0, 0, 40, 30},
     PenStyle::Dash, BrushStyle::Null, 10801791398105159257u},
    {"arc_equal_radials_whole", {10, 8, 50, 40}, ArcEnds{{0, 0}, {0, 0}}, {15, 5, 60, 35},
     PenStyle::Solid, BrushStyle::Null, 14120376929538879517u},
    {"huge_arc_over_the_top", {-99968, 24, 100033, 200025}, ArcEnds{{200032, 100024}, {-99968, 100024}}, kWhole,
     PenStyle::Solid, BrushStyle::Null, 4649220279944779941u},
    {"huge_arc_over_the_top_dashed", {-99968, 24, 100033, 200025}, ArcEnds{{200032, 100024}, {-99968, 100024}},
     {8, 10, 56, 40}, PenStyle::Dash, BrushStyle::Null, 7871731246212079133u},
    {"huge_arc_under_the_bottom_misses", {-99968, 24, 100033, 200025},
     ArcEnds{{-99968, 100024}, {200032, 100024}}, kWhole, PenStyle::Solid, BrushStyle::Null, 6813700598104326949u},
    {"huge_arc_from_the_left", kHugeFromLeft, ArcEnds{{30, 0}, {30, 10}}, kWhole,
     PenStyle::Solid, BrushStyle::Null, 12279150278127256322u},
    {"arc_quarter_between_the_axes", {4, 4, 60, 44}, ArcEnds{{60, 24}, {32, 0}}, kWhole,
     PenStyle::Dash, BrushStyle::Null, 736711748377268961u},
    {"arc_radials_through_pixel_centres", {4, 4, 60, 44}, ArcEnds{{41, 14}, {22, 33}}, kWhole,
     PenStyle::Solid, BrushStyle::Null, 13239721935169540461u},
    {"arc_right_half_through_east", {2, -6, 63, 55}, ArcEnds{{32, 55}, {32, -6}}, {0, 4, 64, 44},
     PenStyle::Dash, BrushStyle::Null, 6308952053254890177u},
    {"arc_all_but_a_notch_at_east", {-1960, -976, 41, 1025}, ArcEnds{{40, 20}, {40, 28}}, kWhole,
     PenStyle::Solid, BrushStyle::Null, 1514760457991126466u},
    {"arc_flat_within_the_band", {-300, 0, 364, 60}, ArcEnds{{364, 30}, {32, 0}}, kWhole,
     PenStyle::Dash, BrushStyle::Null, 4961798888602667537u},
    {"arc_flatter_than_the_band", {-2000, 10, 2064, 40}, ArcEnds{{2064, 25}, {-2000, 25}}, kWhole,
     PenStyle::Solid, BrushStyle::Null, 14169592003592624293u},
    {"arc_small_circle", {20, 20, 34, 34}, ArcEnds{{34, 27}, {27, 20}}, kWhole,
     PenStyle::Solid, BrushStyle::Null, 5411641515720612653u},
    {"line_above_the_window", {}, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 6813700598104326949u,
     {{-100, -10}, {200, -3}}},
    {"line_shallow_across", {}, {}, kWhole, PenStyle::Dash, BrushStyle::Null, 7175711475963985221u,
     {{-500, -30}, {600, 70}}},
    {"line_steep_across", {}, {}, {5, 5, 60, 44}, PenStyle::DashDot, BrushStyle::Null, 11550827067407524610u,
     {{20, -1000}, {40, 1000}}},
    {"line_steep_beside_the_window", {}, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 6813700598104326949u,
     {{70, -100}, {80, 200}}},
    {"line_falling_to_the_right", {}, {}, {10, 5, 50, 40}, PenStyle::Dot, BrushStyle::Null, 18119967946105200001u,
     {{-300, 100}, {300, -60}}},
    {"line_solid_through_a_clip", {}, {}, {10, 5, 50, 40}, PenStyle::Solid, BrushStyle::Null, 10847227461846116613u,
     {{-300, 100}, {300, -60}}},
    {"polyline_in_and_out", {}, {}, {5, 5, 60, 44}, PenStyle::Dash, BrushStyle::Null, 3031043687262888350u,
     {{-50, -50}, {100, 60}, {-20, 60}, {70, -10}, {10, 10}}},
    {"line_diagonal_from_far_away", {}, {}, kWhole, PenStyle::Dash, BrushStyle::Null, 6888973725861802769u,
     {{-100000000, -99999990}, {100000000, 100000010}}},
    {"line_along_the_last_row", {}, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 8253134938630297765u,
     {{-10, 47}, {100, 47}}},
    {"line_along_the_row_below", {}, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 6813700598104326949u,
     {{-10, 48}, {100, 48}}},
    {"line_grazing_the_corner", {}, {}, kWhole, PenStyle::Solid, BrushStyle::Null, 8082297523222354626u,
     {{-10, 10}, {11, -11}}},
};

// Lets gtest print a failing case by its name instead of the raw bytes of the struct.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

// Hashes each 32-bit pixel as four bytes, lowest first, in row order, so a change of any pixel's
// colour or place alters the value; the value depends on the pixel words windowImage returns, so
// fingerprints must be taken again if that format changes.
uint64_t fingerprintOf(const Image& img) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a over the pixel words
    for (uint32_t p : img.pixels)
        for (int k = 0; k < 4; ++k) {
            h ^= (p >> (8 * k)) & 0xFF;
            h *= 1099511628211ull;
        }
    return h;
}

// Each test gets a fresh kWidth x kHeight window, registered in SetUp and released in TearDown.
class ClippedFigures : public ::testing::TestWithParam<ClipCase> {
protected:
    void SetUp() override { window_ = registerWindow(kWidth, kHeight); }
    void TearDown() override { unregisterWindow(window_); }

    // The case's figure through the clip on a black window.
    Image draw(const ClipCase& c, const Rect& clip) {
        Dc dc = Dc::forWindow(window_);
        dc.setPen({kBlack, 1, PenStyle::Null});
        dc.setBrush({BrushStyle::Solid, kBlack});
        // Paints the whole window black first: a rectangle drawn with a null pen covers one column
        // and one row less than its box, hence kWidth + 1 and kHeight + 1. This runs before
        // setClipRect so the case's clip cannot keep old pixels alive.
        dc.rectangle(0, 0, kWidth + 1, kHeight + 1);
        dc.setClipRect(clip);
        dc.setPen({kRed, 1, c.pen});
        dc.setBrush({c.brush, kBlue});
        // Transparent mode leaves the gaps of dashed pens black instead of filling them with the
        // background colour, and keeps the gaps of a hatch brush black too.
        dc.setBackgroundMode(BackgroundMode::Transparent);
        if (!c.polyline.empty())
            dc.polyline(c.polyline);
        else if (c.arc)
            dc.arc(c.box.left, c.box.top, c.box.right, c.box.bottom, c.arc->start.x, c.arc->start.y, c.arc->end.x,
                   c.arc->end.y);
        else
            dc.ellipse(c.box.left, c.box.top, c.box.right, c.box.bottom);
        return windowImage(window_);
    }

    // Window handle from registerWindow; 0 until SetUp runs.
    int32_t window_ = 0;
};

// Compares the clipped drawing with the recorded fingerprint; on failure the message carries the
// picture as text, which is how a new case's picture is checked.
TEST_P(ClippedFigures, MatchTheWalkOverTheWholeFigure) {
    const ClipCase& c = GetParam();
    const Image img = draw(c, c.clip);
    EXPECT_EQ(fingerprintOf(img), c.fingerprint) << zvktest::pixelText(zvktest::pixelRows(img, kLegend));
}

// For solid and null pens, checks that clipping only removes pixels: the figure drawn through the
// whole window, with each pixel outside the clip set back to black, must equal the figure drawn
// through the clip.
TEST_P(ClippedFigures, SolidPensDrawTheWholeFigureCutToTheClip) {
    const ClipCase& c = GetParam();
    // Dashed pens are left out because their pattern is counted along the pixels drawn, so
    // clipping moves where the dashes fall and the two pictures would differ.
    if (c.pen != PenStyle::Solid && c.pen != PenStyle::Null)
        GTEST_SKIP() << "dashes run along the pixels inside the clip";
    const Image clipped = draw(c, c.clip);
    Image expected = draw(c, kWhole);
    // Sets each pixel outside the clip to black, the colour draw() cleared the window to; the cast
    // makes the index arithmetic run in size_t.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (!c.clip.contains(x, y)) expected.pixels[static_cast<size_t>(y) * kWidth + x] = pixelOf(kBlack);
    // Compares text pictures rather than fingerprints so a failure shows both grids.
    EXPECT_EQ(zvktest::pixelText(zvktest::pixelRows(clipped, kLegend)),
              zvktest::pixelText(zvktest::pixelRows(expected, kLegend)));
}

// Names each instance after its case; gtest needs these names unique and made of letters, digits
// and underscores, so a new row must follow that.
INSTANTIATE_TEST_SUITE_P(Table, ClippedFigures, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

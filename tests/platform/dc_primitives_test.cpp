// Guards the pixel rules of the device-context primitives: which pixels each
// figure, pen, brush and clip touches on a small window, the expected pixels
// written as text rows. To add a case, add a row to kCases: a name, what to
// draw on a black 12 x 12 window, and the rows you expect ('.' black, 'R' red,
// 'B' blue, 'W' white).
#include <gtest/gtest.h>

#include <functional>

#include "platform/dc.h"
#include "platform/window.h"
#include "tests/support/pixel_text.h"

namespace {

using namespace plat;

// Colours as ColourRef values; the legend turns each into the character used in the expected rows.
constexpr ColourRef kBlack = 0x000000, kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF;
const std::map<ColourRef, char> kLegend{{kBlack, '.'}, {kRed, 'R'}, {kBlue, 'B'}, {kWhite, 'W'}};

// One case: draw gets the window's context, and rows lists the 12 expected rows, top row first,
// one character per pixel from left to right.
struct PixelCase {
    const char* name;
    std::function<void(Dc&)> draw;
    std::vector<std::string> rows;
};

// Outline-only setup shared by the rectangle and ellipse cases: a red pen of the default width and
// a null brush, so no interior is painted.
void redPenNoBrush(Dc& dc) {
    dc.setPen({kRed});
    dc.setBrush({BrushStyle::Null});
}

// Every case draws on a newly registered window and expects its untouched pixels as '.', so a new
// window must read black.
const PixelCase kCases[] = {
    {"line_to_leaves_out_its_last_pixel",
     [](Dc& dc) {
         dc.setPen({kRed});
         dc.moveTo(1, 1);
         // lineTo stops one pixel short: this row gets columns 1 to 5, and the column below gets
         // rows 3 to 7.
         dc.lineTo(6, 1);
         dc.moveTo(1, 3);
         dc.lineTo(1, 8);
     },
     {"............",
      ".RRRRR......",
      "............",
      ".R..........",
      ".R..........",
      ".R..........",
      ".R..........",
      ".R..........",
      "............",
      "............",
      "............",
      "............"}},
    {"diagonals_in_both_directions",
     [](Dc& dc) {
         dc.setPen({kRed});
         dc.moveTo(1, 1);
         // Each diagonal steps one pixel in x and y and also leaves out its end: (1,1) to (6,6)
         // lights (1,1) to (5,5), and (10,1) to (5,6) lights (10,1) to (6,5).
         dc.lineTo(6, 6);
         dc.moveTo(10, 1);
         dc.lineTo(5, 6);
     },
     {"............",
      ".R........R.",
      "..R......R..",
      "...R....R...",
      "....R..R....",
      ".....RR.....",
      "............",
      "............",
      "............",
      "............",
      "............",
      "............"}},
    {"shallow_line_takes_the_nearest_row",
     [](Dc& dc) {
         dc.setPen({kRed});
         dc.moveTo(0, 8);
         // Worked: for x from 0 to 8, y = 8 + x/3 rounded to the nearest row gives rows 8, 8, 9,
         // 9, 9, 10, 10, 10, 11, as the expected rows show.
         dc.lineTo(9, 11);  // slope 1/3
     },
     {"............",
      "............",
      "............",
      "............",
      "............",
      "............",
      "............",
      "............",
      "RR..........",
      "..RRR.......",
      ".....RRR....",
      "........R..."}},
    {"polyline_joins_each_pixel_once_and_leaves_out_the_last_point",
     [](Dc& dc) {
         dc.setPen({kRed});
         const Point pts[] = {{1, 1}, {6, 1}, {6, 6}, {1, 6}};
         // Each corner is the first pixel of the next segment, so it is drawn once, and only the
         // final point (1,6) is left out: the bottom row runs from column 2 to 6.
         dc.polyline(pts);
     },
     {"............",
      ".RRRRRR.....",
      "......R.....",
      "......R.....",
      "......R.....",
      "......R.....",
      "..RRRRR.....",
      "............",
      "............",
      "............",
      "............",
      "............"}},
    {"rectangle_leaves_out_right_and_bottom_edge_corners_in_any_order",
     [](Dc& dc) {
         redPenNoBrush(dc);
         // Outline covers columns 1 to 5 and rows 1 to 4: right and bottom lie outside the figure.
         dc.rectangle(1, 1, 6, 5);
         // Corners given right-bottom first are put in order, giving the same square of columns
         // and rows 7 to 9 as rectangle(7, 7, 10, 10).
         dc.rectangle(10, 10, 7, 7);
     },
     {"............",
      ".RRRRR......",
      ".R...R......",
      ".R...R......",
      ".RRRRR......",
      "............",
      "............",
      ".......RRR..",
      ".......R.R..",
      ".......RRR..",
      "............",
      "............"}},
    {"filled_rectangle_and_null_pen_rectangle_one_pixel_smaller",
     [](Dc& dc) {
         dc.setPen({kRed});
         dc.setBrush({BrushStyle::Solid, kBlue});
         // With a pen the outline covers columns and rows 1 to 5 and the brush fills 2 to 4 inside
         // it.
         dc.rectangle(1, 1, 6, 6);
         dc.setPen({kRed, 1, PenStyle::Null});
         // Without a pen the fill loses the outline's last column and row: columns 7 to 9 and rows
         // 1 to 3, not 7 to 10 and 1 to 4. Fills that must cover a whole window add 1 to right and
         // bottom for this reason.
         dc.rectangle(7, 1, 11, 5);
     },
     {"............",
      ".RRRRR.BBB..",
      ".RBBBR.BBB..",
      ".RBBBR.BBB..",
      ".RBBBR......",
      ".RRRRR......",
      "............",
      "............",
      "............",
      "............",
      "............",
      "............"}},
    {"ellipse_touches_left_top_and_right_minus_one_bottom_minus_one",
     [](Dc& dc) {
         redPenNoBrush(dc);
         // The outline's outermost pixels are column 1, row 1, column 10 (right - 1) and row 7
         // (bottom - 1).
         dc.ellipse(1, 1, 11, 8);
     },
     {"............",
      "...RRRRRR...",
      "..R......R..",
      ".R........R.",
      ".R........R.",
      ".R........R.",
      "..R......R..",
      "...RRRRRR...",
      "............",
      "............",
      "............",
      "............"}},
    {"filled_circle_and_null_pen_circle_one_pixel_smaller",
     [](Dc& dc) {
         dc.setPen({kRed});
         dc.setBrush({BrushStyle::Solid, kBlue});
         // Pen and brush together cover columns and rows 0 to 6.
         dc.ellipse(0, 0, 7, 7);
         dc.setPen({kRed, 1, PenStyle::Null});
         // Null pen: the fill reaches only columns and rows 5 to 10, not 11; drawn later, its blue
         // covers the first circle's outline where they overlap, as at (6, 5).
         dc.ellipse(5, 5, 12, 12);
     },
     {".RRRRR......",
      "RBBBBBR.....",
      "RBBBBBR.....",
      "RBBBBBR.....",
      "RBBBBBR.....",
      "RBBBBBBBBB..",
      ".RRRRBBBBBB.",
      ".....BBBBBB.",
      ".....BBBBBB.",
      ".....BBBBBB.",
      "......BBBB..",
      "............"}},
    {"arc_runs_counter_clockwise_from_east_to_north",
     [](Dc& dc) {
         dc.setPen({kRed});
         // Box centre is (6, 6); start (11, 6) lies east and end (6, 1) north, and the arc runs
         // counter-clockwise on screen, upwards from east, giving the top-right quarter.
         dc.arc(1, 1, 12, 12, 11, 6, 6, 1);
     },
     {"............",
      "......RRR...",
      ".........RR.",
      "..........R.",
      "...........R",
      "...........R",
      "...........R",
      "............",
      "............",
      "............",
      "............",
      "............"}},
    {"arc_from_north_to_east_takes_the_long_way_round",
     [](Dc& dc) {
         dc.setPen({kRed});
         // Swapped ends make the counter-clockwise run go from north through west and south back
         // to east, three quarters, leaving the top-right quarter empty.
         dc.arc(1, 1, 12, 12, 6, 1, 11, 6);
     },
     {"............",
      "....RRR.....",
      "..RR........",
      "..R.........",
      ".R..........",
      ".R..........",
      ".R.........R",
      ".R.........R",
      ".R.........R",
      "..R.......R.",
      "..RR.....RR.",
      "....RRRRR..."}},
    {"polygon_filled_then_outlined_through_every_vertex",
     [](Dc& dc) {
         dc.setPen({kRed});
         dc.setBrush({BrushStyle::Solid, kBlue});
         const Point pts[] = {{1, 1}, {10, 1}, {1, 10}};
         // Unlike polyline, the closing outline draws every vertex: (10, 1) and (1, 10) both
         // appear, and the fill lies inside the red edges.
         dc.polygon(pts);
     },
     {"............",
      ".RRRRRRRRRR.",
      ".RBBBBBBBR..",
      ".RBBBBBBR...",
      ".RBBBBBR....",
      ".RBBBBR.....",
      ".RBBBR......",
      ".RBBR.......",
      ".RBR........",
      ".RR.........",
      ".R..........",
      "............"}},
    {"null_pen_polygon_fills_left_and_top_edge_only",
     [](Dc& dc) {
         dc.setPen({kRed, 1, PenStyle::Null});
         dc.setBrush({BrushStyle::Solid, kBlue});
         const Point pts[] = {{2, 2}, {6, 2}, {6, 5}, {2, 5}};
         // Without a pen only the left and top edges belong to the fill: columns 2 to 5 and rows 2
         // to 4, with x = 6 and y = 5 left out.
         dc.polygon(pts);
     },
     {"............",
      "............",
      "..BBBB......",
      "..BBBB......",
      "..BBBB......",
      "............",
      "............",
      "............",
      "............",
      "............",
      "............",
      "............"}},
    {"pen_of_width_three_is_a_band_with_round_ends",
     [](Dc& dc) {
         // A width-3 pen lights rows 2 to 4 and columns 2 to 9: the round ends add one pixel
         // beyond each end point, and unlike a width-1 line the last point is drawn.
         dc.setPen({kRed, 3});
         dc.moveTo(3, 3);
         dc.lineTo(8, 3);
     },
     {"............",
      "............",
      "..RRRRRRRR..",
      "..RRRRRRRR..",
      "..RRRRRRRR..",
      "............",
      "............",
      "............",
      "............",
      "............",
      "............",
      "............"}},
    {"cross_hatch_every_eighth_row_and_column_transparent_between",
     [](Dc& dc) {
         dc.setPen({kRed});
         dc.setBrush({BrushStyle::CrossHatch, kBlue});
         dc.setBackgroundMode(BackgroundMode::Transparent);
         // Hatch lines fall on rows and columns that are multiples of 8, here row 8 and column 8
         // inside the red outline, with row 0 and column 0 under the outline; transparent mode
         // leaves black between them.
         dc.rectangle(0, 0, 12, 12);
     },
     {"RRRRRRRRRRRR",
      "R.......B..R",
      "R.......B..R",
      "R.......B..R",
      "R.......B..R",
      "R.......B..R",
      "R.......B..R",
      "R.......B..R",
      "RBBBBBBBBBBR",
      "R.......B..R",
      "R.......B..R",
      "RRRRRRRRRRRR"}},
    {"cross_hatch_on_opaque_background_fills_the_gaps",
     [](Dc& dc) {
         dc.setPen({kRed, 1, PenStyle::Null});
         dc.setBrush({BrushStyle::CrossHatch, kBlue});
         dc.setBackgroundColour(kWhite);
         dc.setBackgroundMode(BackgroundMode::Opaque);
         // This rectangle starts at (6, 6), yet its hatch is again on column 8 and row 8, so the
         // pattern is tied to window coordinates, not to the figure's corner; opaque mode paints
         // the gaps white.
         dc.rectangle(6, 6, 12, 12);
     },
     {"............",
      "............",
      "............",
      "............",
      "............",
      "............",
      "......WWBWW.",
      "......WWBWW.",
      "......BBBBB.",
      "......WWBWW.",
      "......WWBWW.",
      "............"}},
    {"clip_rectangle_keeps_drawing_inside",
     [](Dc& dc) {
         dc.setPen({kRed});
         dc.setBrush({BrushStyle::Solid, kBlue});
         // Clip keeps columns 3 to 7 and rows 3 to 6; the rectangle's outline lies outside, so
         // only its blue fill shows, and the line then overwrites row 5 in red.
         dc.setClipRect({3, 3, 8, 7});
         dc.rectangle(0, 0, 12, 12);
         dc.moveTo(0, 5);
         dc.lineTo(12, 5);
     },
     {"............",
      "............",
      "............",
      "...BBBBB....",
      "...BBBBB....",
      "...RRRRR....",
      "...BBBBB....",
      "............",
      "............",
      "............",
      "............",
      "............"}},
    {"null_pen_draws_no_line_and_no_outline",
     [](Dc& dc) {
         dc.setPen({kRed, 1, PenStyle::Null});
         dc.setBrush({BrushStyle::Null});
         dc.moveTo(0, 0);
         dc.lineTo(11, 11);
         dc.rectangle(1, 1, 10, 10);
         dc.ellipse(1, 1, 10, 10);
         // With a null pen, lines, outlines and arcs draw nothing, and the null brush leaves the
         // interiors alone, so the window stays black.
         dc.arc(1, 1, 10, 10, 0, 0, 0, 0);
     },
     std::vector<std::string>(12, "............")},
};

// Each case gets its own 12 x 12 window, registered in SetUp and released in TearDown.
class Primitives : public ::testing::TestWithParam<PixelCase> {
protected:
    void SetUp() override { window_ = registerWindow(12, 12); }
    void TearDown() override { unregisterWindow(window_); }
    int32_t window_ = 0;
};

TEST_P(Primitives, DrawExactlyTheExpectedPixels) {
    const PixelCase& c = GetParam();
    {
        // Scoped to this block so the context is released before the window is read.
        Dc dc = Dc::forWindow(window_);
        // Stops the case before drawing if no working context could be made for the window.
        ASSERT_TRUE(dc.ok());
        c.draw(dc);
    }
    // Compares as joined text so a failure prints the whole expected and actual grids.
    EXPECT_EQ(zvktest::pixelText(zvktest::pixelRows(windowImage(window_), kLegend)), zvktest::pixelText(c.rows));
}

INSTANTIATE_TEST_SUITE_P(Table, Primitives, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Dash patterns run along the pixels of a line; the gaps stay as they were
// in transparent mode and take the background colour in opaque mode.
TEST(PenStyles, DashPatternsAndTheirGaps) {
    struct Row {
        PenStyle style;
        BackgroundMode mode;
        const char* expected;
    } rows[] = {
        {PenStyle::Solid, BackgroundMode::Transparent, "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR."},
        {PenStyle::Dot, BackgroundMode::Transparent, "RRR...RRR...RRR...RRR...RRR...RRR...RRR."},
        {PenStyle::Dash, BackgroundMode::Transparent, "RRRRRRRRRRRRRRRRRR......RRRRRRRRRRRRRRR."},
        {PenStyle::DashDot, BackgroundMode::Transparent, "RRRRRRRRR......RRR......RRRRRRRRR......."},
        {PenStyle::DashDot, BackgroundMode::Opaque, "RRRRRRRRRWWWWWWRRRWWWWWWRRRRRRRRRWWWWWW."},
    };
    // One 40-pixel row shared by all table rows; each pass clears it first, so the patterns do not
    // mix.
    const int32_t w = registerWindow(40, 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected);
        Dc dc = Dc::forWindow(w);
        dc.setPen({kBlack, 1, PenStyle::Null});
        dc.setBrush({BrushStyle::Solid, kBlack});
        // Null-pen fill one larger than the window, as the rectangle cases require, so all 40
        // pixels turn black.
        dc.rectangle(0, 0, 41, 2);
        dc.setPen({kRed, 1, r.style});
        dc.setBackgroundColour(kWhite);
        dc.setBackgroundMode(r.mode);
        dc.moveTo(0, 0);
        // Draws pixels 0 to 38; pixel 39 is the left-out end and stays '.'. Read off the rows: Dot
        // is 3 on and 3 off, Dash 18 on and 6 off, DashDot 9 on, 6 off, 3 on, 6 off.
        dc.lineTo(39, 0);
        EXPECT_EQ(zvktest::pixelRows(windowImage(w), kLegend)[0], r.expected);
    }
    unregisterWindow(w);
}

// The pattern carries on from one polyline segment to the next, so a
// dash-dot outline does not restart its dash at every corner.
TEST(PenStyles, PatternContinuesAcrossPolylineSegments) {
    // No clearing here: the expected row relies on a new window reading black.
    const int32_t w = registerWindow(20, 1);
    Dc dc = Dc::forWindow(w);
    dc.setPen({kRed, 1, PenStyle::Dot});
    dc.setBackgroundMode(BackgroundMode::Transparent);
    // Segments cover pixels 0 to 3, 4 to 7 and 8 to 18. With the dot pattern carried on, pixel 4
    // is the fifth pixel and falls in a gap; had the second segment restarted the pattern, pixels
    // 4 to 6 would be red.
    const Point pts[] = {{0, 0}, {4, 0}, {8, 0}, {19, 0}};
    dc.polyline(pts);
    EXPECT_EQ(zvktest::pixelRows(windowImage(w), kLegend)[0], "RRR...RRR...RRR...R.");
    unregisterWindow(w);
}

// Wider pens draw every style solid, and the band's width is the pen's.
TEST(PenStyles, WidePensAreSolidBandsOfTheirWidth) {
    const int32_t w = registerWindow(40, 20);
    Dc dc = Dc::forWindow(w);
    // Width 8 with a dash-dot style: the band must still have no gaps.
    dc.setPen({kRed, 8, PenStyle::DashDot});
    dc.moveTo(10, 10);
    dc.lineTo(30, 10);
    const Image img = windowImage(w);
    const Rect box = zvktest::changedBox(img, kBlack);
    // Band height equals the pen width; the ends reach about half the width, 4, past each end
    // point, with one pixel of slack.
    EXPECT_EQ(box.height(), 8);
    EXPECT_NEAR(box.left, 10 - 4, 1);
    EXPECT_NEAR(box.right, 30 + 4, 1);
    for (int x = 10; x <= 30; ++x) EXPECT_EQ(img.colourAt(x, 10), kRed) << x;  // no gaps
    unregisterWindow(w);
}

// A large ellipse stays mirror-symmetric, touches its box exactly and leaves
// no gap in its outline (every outline pixel has an outline neighbour on
// both sides along the curve).
TEST(Ellipses, LargeEllipsesAreSymmetricClosedAndTouchTheirBox) {
    const int32_t w = registerWindow(120, 80);
    // Two roomy boxes, then one two rows high and one a single column wide to check the thin
    // limits.
    for (Rect box : {Rect{3, 5, 117, 75}, Rect{10, 10, 71, 71}, Rect{0, 0, 120, 2}, Rect{50, 0, 51, 80}}) {
        SCOPED_TRACE(testing::Message() << box.left << "," << box.top << "," << box.right << "," << box.bottom);
        Dc dc = Dc::forWindow(w);
        dc.setPen({kBlack, 1, PenStyle::Null});
        dc.setBrush({BrushStyle::Solid, kBlack});
        // Clears the whole window with a null-pen fill one larger than it before each box.
        dc.rectangle(0, 0, 121, 81);
        dc.setPen({kRed});
        dc.setBrush({BrushStyle::Null});
        dc.ellipse(box.left, box.top, box.right, box.bottom);
        const Image img = windowImage(w);
        // The changed pixels' bounding box must equal the box itself, so the outline reaches left,
        // top, right - 1 and bottom - 1.
        EXPECT_EQ(zvktest::changedBox(img, kBlack), box);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const bool on = img.colourAt(x, y) == kRed;
                // Mirror about the box's upright axis: column x pairs with left + right - 1 - x,
                // e.g. box 3 to 117 pairs 3 with 116; the next check does the same for rows.
                EXPECT_EQ(on, img.colourAt(box.left + box.right - 1 - x, y) == kRed) << x << "," << y;
                EXPECT_EQ(on, img.colourAt(x, box.top + box.bottom - 1 - y) == kRed) << x << "," << y;
                if (!on) continue;
                int neighbours = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        neighbours += (dx || dy) && img.colourAt(x + dx, y + dy) == kRed;
                // Each outline pixel needs two red neighbours, one each way along the curve; in
                // the two-row and one-column boxes the ends of the run have only one, so one is
                // enough there.
                EXPECT_GE(neighbours, box.width() > 2 && box.height() > 2 ? 2 : 1) << x << "," << y;
            }
    }
    unregisterWindow(w);
}

// Alternate leaves the middle of a five-pointed star empty, winding fills it.
TEST(Polygons, FillModeDecidesTheStarsCentre) {
    const int32_t w = registerWindow(40, 40);
    const Point star[] = {{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}};
    // Alternate fills where a ray crosses the edges an odd number of times, so the centre, crossed
    // twice, stays empty; winding fills wherever the edges wind round the point, so the centre is
    // filled.
    for (auto [mode, filled] : {std::pair{FillMode::Alternate, false}, std::pair{FillMode::Winding, true}}) {
        Dc dc = Dc::forWindow(w);
        dc.setPen({kBlack, 1, PenStyle::Null});
        dc.setBrush({BrushStyle::Solid, kBlack});
        // Clears the window before each mode so the first fill cannot show through the second.
        dc.rectangle(0, 0, 41, 41);
        dc.setBrush({BrushStyle::Solid, kBlue});
        dc.setFillMode(mode);
        dc.polygon(star);
        const Image img = windowImage(w);
        // (20, 21) lies in the inner pentagon, the only region the two modes disagree on.
        EXPECT_EQ(img.colourAt(20, 21) == kBlue, filled);
        EXPECT_EQ(img.colourAt(20, 8), kBlue);  // a point of the star is always filled
    }
    unregisterWindow(w);
}

// Figures far outside the target, or with coordinates beyond the engine's
// range, draw what falls inside and never hang or crash.
TEST(Primitives, HugeAndFarAwayCoordinatesAreSafe) {
    const int32_t w = registerWindow(12, 12);
    Dc dc = Dc::forWindow(w);
    dc.setPen({kRed});
    dc.setBrush({BrushStyle::Solid, kBlue});
    // Only two pixels are checked at the end: (6, 11), inside the huge ellipse, and (6, 3), on the
    // wide line drawn last; the other calls have to return without hanging or crashing.
    dc.moveTo(-100000000, 5);
    dc.lineTo(100000000, 5);                         // crosses the window: row 5 drawn
    dc.ellipse(-50000000, -50000000, 50000000, 50000000);  // window lies inside: filled
    dc.moveTo(INT32_MIN, 0);
    dc.lineTo(INT32_MAX, 0);                         // beyond the range: nothing
    dc.rectangle(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX);
    const Point far[] = {{INT32_MIN, 0}, {0, INT32_MAX}, {5, 5}};
    dc.polygon(far);
    // The width-3 line comes after the fills so row 3 ends red.
    dc.setPen({kRed, 3});
    dc.moveTo(-100000000, 3);
    dc.lineTo(100000000, 3);
    const Image img = windowImage(w);
    EXPECT_EQ(img.colourAt(6, 11), kBlue);
    EXPECT_EQ(img.colourAt(6, 3), kRed);
    unregisterWindow(w);
}

// Save and restore bring back the whole state, in pairs.
TEST(State, SaveAndRestoreArePaired) {
    Dc dc = Dc::forWindow(registerWindow(4, 4));
    dc.setPen({kRed, 2, PenStyle::Dot});
    dc.moveTo(1, 2);
    {
        // DcSave stores the state now and brings it back when it leaves the block; saves nest like
        // a stack.
        DcSave keep(dc);
        dc.setPen({kBlue});
        dc.setBrush({BrushStyle::Null});
        dc.setClipRect({0, 0, 1, 1});
        dc.setTextAlign(kAlignRight | kAlignBaseline);
        dc.moveTo(3, 3);
        {
            DcSave inner(dc);
            dc.setPen({kWhite});
        }
        // The inner save undid only the white pen, leaving the blue one set after the outer save.
        EXPECT_EQ(dc.pen().colour, kBlue);
    }
    EXPECT_EQ(dc.pen().colour, kRed);
    EXPECT_EQ(dc.pen().width, 2);
    EXPECT_EQ(dc.brush().style, BrushStyle::Solid);
    // Alignment, brush, pen and current position all return to their values before the outer save;
    // the alignment was never set before it, so kAlignLeft | kAlignTop is the context's starting
    // value.
    EXPECT_EQ(dc.textAlign(), kAlignLeft | kAlignTop);
    // Extra parentheses keep the braced Point from splitting the macro arguments at its comma.
    EXPECT_EQ(dc.position(), (Point{1, 2}));
    dc.restore();  // unpaired: no effect
    EXPECT_EQ(dc.pen().colour, kRed);
}

}  // namespace

// Guards the front end of the engine: the border walk (codes, cases,
// directions, transition points), the chain follower (start directions, the
// border rule of its first pixels, losing and closing the chain, its length
// limit), the subpixel interpolation and the contour of a window.
// Add a border-walk case as a row of kWalkCases: a dark shape, the code it
// must give and the case and direction that follow.
#include <gtest/gtest.h>

#include <memory>

#include "measure/mov_edges.h"
#include "tests/measure/measure_fixture.h"

namespace {

using measuretest::Scene;
using synth::darkRect;

constexpr mov::Window kWin{-50, -50, 50, 50};
constexpr double kFar = 300.0;  // beyond the window

struct WalkCase {
    const char* name;
    synth::Shape shape;
    int code;  // the side code after four sides (before the complement)
    int caseNo;
    int direction;
};

std::vector<WalkCase> walkCases() {
    synth::Shape allButTopLeft = darkRect(-kFar, 20.5, -20.5, kFar);
    allButTopLeft.invert();
    return {
        {"top_middle", darkRect(-10.5, 20.5, 10.5, kFar), 6, 1, 2},
        {"top_right_corner", darkRect(20.5, 20.5, kFar, kFar), 60, 2, 1},
        {"right_middle", darkRect(20.5, -10.5, kFar, 10.5), 96, 3, 0},
        {"bottom_right_corner", darkRect(20.5, -kFar, kFar, -20.5), 960, 4, 7},
        {"right_half", darkRect(0.5, -kFar, kFar, kFar), 1020, 5, 0},
        {"bottom_middle", darkRect(-10.5, -kFar, 10.5, -20.5), 1536, 6, 6},
        {"bottom_left_corner", darkRect(-kFar, -kFar, -20.5, -20.5), 15360, 7, 5},
        {"bottom_half", darkRect(-kFar, -kFar, kFar, -0.5), 16320, 8, 6},
        {"all_but_top_left", allButTopLeft, 16380, 9, 7},
        {"left_middle", darkRect(-kFar, -10.5, -20.5, 10.5), 24576, 10, 4},
        // The walk starts on the workpiece: the complemented code, cases 11..20.
        {"left_half", darkRect(-kFar, -kFar, -0.5, kFar), 0xFC03, 15, 4},
        {"top_half", darkRect(-kFar, 0.5, kFar, kFar), 0xC03F, 18, 2},
        {"all_bright", darkRect(100, 100, 110, 110), 0, 21, -1},
        {"all_dark", darkRect(-kFar, -kFar, kFar, kFar), 0xFFFF, 31, -1},
        {"side_crossed_three_times",
         synth::combine({darkRect(-30.5, 20.5, -20.5, kFar), darkRect(10.5, 20.5, 20.5, kFar)}), 5, -1, -1},
        {"code_not_in_table", darkRect(-10.5, -kFar, 10.5, kFar), 0x0606, -1, -1},
    };
}

TEST(BorderWalk, CodesCasesAndDirections) {
    for (const auto& c : walkCases()) {
        SCOPED_TRACE(c.name);
        Scene s(c.shape);
        const auto walk = mov::walkBorder(s.input(), kWin.x1, kWin.y2, kWin.x2, kWin.y1, 120);
        EXPECT_EQ(walk.code, c.code);
        EXPECT_EQ(walk.caseNo, c.caseNo);
        EXPECT_EQ(walk.direction, c.direction);
    }
}

TEST(BorderWalk, TransitionPointsAreDarkAndSwappedOnTheWorkpiece) {
    {
        // Along the top from the right: the first dark pixel, then the last dark one.
        Scene s(darkRect(-10.5, 20.5, 10.5, kFar));
        const auto walk = mov::walkBorder(s.input(), -50, 50, 50, -50, 120);
        EXPECT_EQ(std::pair(walk.p1x, walk.p1y), std::pair(10, 50));
        EXPECT_EQ(std::pair(walk.p2x, walk.p2y), std::pair(-10, 50));
    }
    {
        // Started on the workpiece (case 15): point 1 and point 2 are exchanged.
        Scene s(darkRect(-kFar, -kFar, -0.5, kFar));
        const auto walk = mov::walkBorder(s.input(), -50, 50, 50, -50, 120);
        EXPECT_EQ(std::pair(walk.p1x, walk.p1y), std::pair(-1, 50));
        EXPECT_EQ(std::pair(walk.p2x, walk.p2y), std::pair(-1, -50));
    }
    {
        Scene s(darkRect(100, 100, 110, 110));
        const auto walk = mov::walkBorder(s.input(), -50, 50, 50, -50, 120);
        EXPECT_EQ(walk.p1x, mov::kUnsetPoint);
        EXPECT_EQ(walk.p2y, mov::kUnsetPoint);
    }
}

TEST(BorderWalk, AWindowOfWidthOrHeightZeroHasNoCase) {
    Scene s(darkRect(0.5, -kFar, kFar, kFar));
    for (auto [w, h] : {std::pair{0, 50}, {50, 0}}) {
        const auto walk = mov::walkBorder(s.input(), -w, h, w, -h, 120);
        EXPECT_EQ(walk.caseNo, -1);
        EXPECT_EQ(walk.direction, -1);
    }
}

TEST(BorderWalk, BrightMeansAboveTheLowByteOfTheThreshold) {
    // Grey 120 everywhere but a bar of 119 through the top: threshold 119 sees
    // the bar as dark, so does 375 (low byte 119); 118 sees nothing dark.
    Scene s(darkRect(-10.5, 20.5, 10.5, kFar), {.dark = 119, .bright = 120});
    EXPECT_EQ(mov::walkBorder(s.input(), -50, 50, 50, -50, 119).caseNo, 1);
    EXPECT_EQ(mov::walkBorder(s.input(), -50, 50, 50, -50, 119 + 256).caseNo, 1);
    EXPECT_EQ(mov::walkBorder(s.input(), -50, 50, 50, -50, 118).caseNo, 21);
}

// ---- Chain ------------------------------------------------------------------------------------

TEST(Chain, AStartPointOnNoSideIsRefused) {
    Scene s(synth::darkHalfPlane(0.0, 0.3));
    auto list = std::make_unique<EdgePointList>();
    list->count = 77;
    EXPECT_EQ(mov::followChain(s.input(), kWin, 0, 0, 120, 120, *list), mov::Outcome::ChainLost);
    EXPECT_EQ(mov::followChain(s.input(), kWin, -50, 60, 120, 120, *list), mov::Outcome::ChainLost);  // left column, above
    EXPECT_EQ(list->count, 0);
}

TEST(Chain, TheFirstSixPixelsMayRunAlongTheBorder) {
    // Dark: the border column x = -50 for y = -1..-6, and everything below y = -6.5.
    Scene s(synth::combine({darkRect(-50.5, -6.5, -49.5, -0.5), darkRect(-kFar, -kFar, kFar, -6.5)}));
    auto list = std::make_unique<EdgePointList>();
    ASSERT_EQ(mov::followChain(s.input(), kWin, -50, 0, 120, 120, *list), mov::Outcome::Found);
    for (int i = 0; i <= 5; ++i) EXPECT_EQ(list->points[i].x, -50) << i;
    EXPECT_GT(list->count, 90);  // on to the right side
    EXPECT_EQ(list->points[list->count].y, -7);
}

TEST(Chain, AChainThatTurnsBackToItsStartIsLost) {
    // A dark finger one pixel wide from the left side: out along it and back.
    Scene s(darkRect(-kFar, -0.5, -30.5, 0.5));
    auto list = std::make_unique<EdgePointList>();
    EXPECT_EQ(mov::followChain(s.input(), kWin, -50, 0, 120, 120, *list), mov::Outcome::ChainLost);
    EXPECT_GT(list->count, 20);
}

TEST(Chain, AChainWithoutADarkNeighbourIsLost) {
    Scene s(darkRect(100, 100, 110, 110));  // nothing dark near the start
    auto list = std::make_unique<EdgePointList>();
    EXPECT_EQ(mov::followChain(s.input(), kWin, -50, 0, 120, 120, *list), mov::Outcome::ChainLost);
    EXPECT_EQ(list->count, 0);
}

TEST(Chain, AChainLongerThan2001PixelsIsLostWith2001Records) {
    // A comb: a dark base with fingers one pixel wide, four pixels apart.
    std::vector<synth::Shape> parts{darkRect(-kFar, -kFar, kFar, -40.5)};
    for (int x = -90; x <= 90; x += 4) parts.push_back(darkRect(x - 0.5, -40.5, x + 0.5, 80.5));
    Scene s(synth::combine(parts));
    const mov::Window w{-100, -100, 100, 100};
    auto list = std::make_unique<EdgePointList>();
    EXPECT_EQ(mov::followChain(s.input(), w, -100, -41, 120, 120, *list), mov::Outcome::ChainLost);
    EXPECT_EQ(list->count, 2000);
}

TEST(Chain, ThresholdsAreAveragedWithHalvesToEven) {
    // gX 110, gY 113: the walk uses 111, the chain Round(111.5) = 112. A pixel
    // of 112 is bright for the chain (>= 112) but dark for the walk (<= 111
    // is dark, 112 is not): both read a picture of 111 | 112 differently.
    Scene s(darkRect(0.5, -kFar, kFar, kFar), {.dark = 111, .bright = 112});
    const auto walk = mov::walkBorder(s.input(), -50, 50, 50, -50, (110 + 113) / 2);
    EXPECT_EQ(walk.caseNo, 5);
    EXPECT_EQ(mov::walkBorder(s.input(), -50, 50, 50, -50, 112).caseNo, 31);  // 112 is dark for the walk
    auto list = std::make_unique<EdgePointList>();
    EXPECT_EQ(mov::followChain(s.input(), kWin, walk.p1x, walk.p1y, 110, 113, *list), mov::Outcome::Found);
    // 110 and 111 average to Round(110.5) = 110: every pixel is bright for the chain.
    EXPECT_EQ(mov::followChain(s.input(), kWin, walk.p1x, walk.p1y, 110, 111, *list), mov::Outcome::ChainLost);
}

// ---- Subpixel interpolation ---------------------------------------------------------------------

struct InterpCase {
    const char* name;
    int mode;           // subpixel mode
    double slope;       // grey values per pixel of the nominal slope
    int left, centre, right;  // grey values at x - 1, x, x + 1 (or y - 1, y, y + 1)
    int threshold;
    bool alongY;
    double expected;    // position along the axis, relative to the pixel
};

TEST(Interpolation, LinearAndNominalSlope) {
    const InterpCase cases[] = {
        {"linear_halfway", 1, 200, 40, 40, 200, 120, false, 0.5},
        {"linear_ref_next", 1, 200, 40, 40, 150, 120, false, 1 + (150 - 120) / (40.0 - 150)},
        {"linear_falling", 1, 200, 200, 200, 40, 120, false, 0.5},
        {"linear_previous_pair", 1, 200, 40, 200, 200, 120, false, -0.5},
        {"nominal_rising_ref_110", 0, 10, 100, 110, 140, 120, false, 1.0},
        {"nominal_falling", 0, 200, 220, 220, 60, 120, false, 1 - 60.0 / 200},
        {"nominal_previous_pair_ref_next", 0, 200, 220, 100, 20, 120, false, (100 - 120) / 200.0},
        {"nominal_along_y", 0, 200, 20, 20, 170, 120, true, 1 - 50.0 / 200},
        {"linear_along_y", 1, 200, 20, 20, 170, 120, true, 1 - 50.0 / 150},
        {"equal_to_threshold", 0, 200, 20, 120, 220, 120, false, 0.0},
        {"no_bracketing_pair", 0, 200, 20, 20, 20, 120, false, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(darkRect(-kFar, -kFar, kFar, kFar), {}, c.mode);
        s.params().uProPiX = s.params().uProPiY = 1.0;
        s.params().gwXProMy = s.params().gwYProMy = c.slope;
        const int x = 7, y = -3;
        const int dx = c.alongY ? 0 : 1, dy = c.alongY ? 1 : 0;
        s.picture()[mov::pixelOffset(x - dx, y - dy)] = static_cast<uint8_t>(c.left);
        s.picture()[mov::pixelOffset(x, y)] = static_cast<uint8_t>(c.centre);
        s.picture()[mov::pixelOffset(x + dx, y + dy)] = static_cast<uint8_t>(c.right);
        mov::EngineLog log;
        const SubpixelPoint p = mov::interpolateAlong(s.input(), log, x, y, c.threshold, c.alongY);
        EXPECT_NEAR(c.alongY ? p.y - y : p.x - x, c.expected, 1e-6);
        EXPECT_EQ(c.alongY ? p.x : p.y, c.alongY ? x : y);  // across the axis: the pixel's coordinate
    }
}

TEST(Interpolation, PixelsAtThePictureBorderStayWhereTheyAre) {
    Scene s(synth::darkHalfPlane(0.0, 0.3));
    mov::EngineLog log;
    for (auto [x, y] : {std::pair{255, 0}, {-256, 0}, {0, 255}, {0, -256}}) {
        const SubpixelPoint p = mov::interpolateAlong(s.input(), log, x, y, 120, false);
        EXPECT_EQ(p.x, x);
        EXPECT_EQ(p.y, y);
    }
}

TEST(Interpolation, EdgePixelsInterpolateAlongTheSteeperAxis) {
    // An edge at 20 degrees from the x axis: the grey values change faster in y.
    Scene flat(synth::darkHalfPlane(110.0, 0.37));
    Scene steep(synth::darkHalfPlane(20.0, 0.37));
    mov::EngineLog log;
    const SubpixelPoint pf = mov::subpixelEdge(flat.input(), log, 10, 4, 120, 120);
    EXPECT_EQ(pf.x, 10.0f);
    EXPECT_NE(pf.y, 4.0f);
    const SubpixelPoint ps = mov::subpixelEdge(steep.input(), log, 0, 0, 120, 120);
    EXPECT_NE(ps.x, 0.0f);
    EXPECT_EQ(ps.y, 0.0f);
}

// ---- Contour ----------------------------------------------------------------------------------------

TEST(Contour, NeedsACapturedReferenceAndAnEdge) {
    auto list = std::make_unique<EdgePointList>();
    SubpixelPoint sp[mov::kListCapacity];
    {
        Scene s(synth::darkHalfPlane(0.0, 0.3));
        s.setReferenceCaptured(false);
        list->count = 5;
        EXPECT_EQ(mov::traceContour(s.input(), s.state().log, kWin, 120, 120, *list, sp), mov::Outcome::NoReference);
        EXPECT_EQ(list->count, 5);  // nothing written
    }
    for (const auto& shape : {darkRect(100, 100, 110, 110), darkRect(-kFar, -kFar, kFar, kFar)}) {
        Scene s(shape);
        mov::ContourInfo info;
        EXPECT_EQ(mov::traceContour(s.input(), s.state().log, kWin, 120, 120, *list, sp, &info), mov::Outcome::NoEdge);
        EXPECT_EQ(info.direction, -1);
    }
}

TEST(Contour, WindowsFarBeyondThePictureAndExtremeThresholdsAreSafe) {
    Scene s(synth::darkHalfPlane(0.0, 0.3));
    auto list = std::make_unique<EdgePointList>();
    SubpixelPoint sp[mov::kListCapacity];
    const mov::Window huge{-2147483647 - 1, -50, 2147483647, 50};
    EXPECT_EQ(mov::traceContour(s.input(), s.state().log, huge, 120, 120, *list, sp), mov::Outcome::NoEdge);
    EXPECT_EQ(mov::walkBorder(s.input(), huge.x1, huge.y2, huge.x2, huge.y1, 120).caseNo, -1);
    EXPECT_EQ(mov::followChain(s.input(), huge, huge.x1, 0, 120, 120, *list), mov::Outcome::ChainLost);
    // Thresholds far outside the grey range: everything bright or everything dark, no overflow.
    for (int t : {-2147483647 - 1, 2147483647}) {
        EXPECT_EQ(mov::traceContour(s.input(), s.state().log, kWin, t, t, *list, sp), mov::Outcome::NoEdge);
        mov::EngineLog log;
        EXPECT_EQ(mov::interpolateAlong(s.input(), log, 0, 0, t, false).x, 0.0f);
    }
}

TEST(Contour, SubpixelPointsLieOnTheEdge) {
    // A straight edge at 30 degrees: every subpixel point within the
    // interpolation's own error of the true line.
    const double normal = 120.0, distance = 3.3;
    Scene s(synth::darkHalfPlane(normal, distance));
    auto list = std::make_unique<EdgePointList>();
    SubpixelPoint sp[mov::kListCapacity];
    mov::ContourInfo info;
    ASSERT_EQ(mov::traceContour(s.input(), s.state().log, kWin, 120, 120, *list, sp, &info), mov::Outcome::Found);
    const double nx = std::cos(normal * M_PI / 180), ny = std::sin(normal * M_PI / 180);
    for (int i = 0; i < list->count; ++i) EXPECT_NEAR(sp[i].x * nx + sp[i].y * ny, distance, 0.08) << i;
    EXPECT_GT(list->count, 90);
    EXPECT_EQ(info.caseNo, 18);  // started on the workpiece, which covers the top
    EXPECT_EQ(info.direction, 2);
}

}  // namespace

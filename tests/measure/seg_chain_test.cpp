// Guards the segmentation's core on a help memory of its own: binarising,
// the start search, the boundary follower and its chain-code table, area,
// length and form factor against the true geometry of synthetic shapes, the
// object-size and attempt rules, and the farthest point. Add a start-search
// case as a row of kStartCases, a shape as a row of its table with its truth.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "measure/KXSeg.h"
#include "tests/support/synthetic.h"

namespace {

using seg::HelpMemory;

constexpr double kSqrt2 = std::numbers::sqrt2;

struct Fixture {
    std::unique_ptr<HelpMemory> help = std::make_unique<HelpMemory>();
    std::unique_ptr<ChainCodeBlock> block = std::make_unique<ChainCodeBlock>();
    std::vector<std::string> trace;
    std::vector<std::pair<int, int>> marks;

    int32_t fill(const synth::Picture& p) { return seg::fillHelpMemory(*help, p.data(), nullptr); }
    seg::SearchResult search(int x1, int y1, int x2, int y2) {
        seg::SearchHooks hooks;
        hooks.trace = [this](const std::string& s) { trace.push_back(s); };
        hooks.mark = [this](int x, int y) { marks.emplace_back(x, y); };
        return seg::searchObjects(*help, x1, y1, x2, y2, *block, hooks);
    }
    int count() const { return block->count; }
    const ChainCodePoint& point(int i) const { return block->points[i]; }
};

// Dark pixels -half..half-1 square (w = 2 * half pixels wide), whole pixels.
synth::Shape pixelSquare(double left, double bottom, int w) { return synth::darkRect(left - 0.5, bottom - 0.5, left + w - 0.5, bottom + w - 0.5); }

// The pixels of the binarised picture that are dark and have a bright
// 4-neighbour: the boundary an 8-connected follower walks.
std::set<std::pair<int, int>> boundaryPixels(const synth::Picture& p) {
    std::set<std::pair<int, int>> out;
    auto dark = [&](int x, int y) {
        return x >= -256 && x <= 255 && y >= -256 && y <= 255 && synth::at(p, x, y) < seg::kDarkBelow;
    };
    for (int y = -255; y <= 254; ++y)
        for (int x = -255; x <= 254; ++x)
            if (dark(x, y) && (!dark(x + 1, y) || !dark(x - 1, y) || !dark(x, y + 1) || !dark(x, y - 1)))
                out.insert({x, y});
    return out;
}

// ---- Binarising ------------------------------------------------------------------------

TEST(SegFill, DarkBelow128AndTheReferenceCorrectsFirst) {
    Fixture f;
    EXPECT_EQ(f.fill(synth::uniform(127)), 262144);
    EXPECT_EQ(f.help->at(-256, -256), seg::kDark);
    EXPECT_EQ(f.help->at(255, 255), seg::kDark);
    EXPECT_EQ(f.fill(synth::uniform(128)), 0);
    EXPECT_EQ(f.help->at(0, 0), seg::kBright);
    // The margin stays as it was: never filled is traced (0).
    for (auto [x, y] : {std::pair{-257, 0}, {256, 0}, {0, -257}, {0, 256}, {-356, -356}, {355, 355}})
        EXPECT_EQ(f.help->at(x, y), seg::kTraced) << x << "," << y;

    // 100 under a reference of 150 reads 170: bright. A reference byte below
    // 10 counts as 1, so 1 under 9 reads 255.
    synth::Picture picture = synth::uniform(100), reference = synth::uniform(150);
    EXPECT_EQ(seg::fillHelpMemory(*f.help, picture.data(), reference.data()), 0);
    picture[0] = 1;
    reference[0] = 9;
    reference[1] = 10;  // 100 * 255 / 10 clipped to 255
    picture[2] = 70;
    reference[2] = 140;  // 127: dark
    EXPECT_EQ(seg::fillHelpMemory(*f.help, picture.data(), reference.data()), 1);
    EXPECT_EQ(f.help->at(-254, -256), seg::kDark);
}

// ---- Start search ----------------------------------------------------------------------

struct StartCase {
    const char* name;
    std::vector<std::pair<int, int>> dark;  // dark pixels on a bright picture
    std::vector<std::pair<int, int>> traced;  // pixels marked traced afterwards
    seg::SearchRect rect;
    bool found;
    int x, y;
};

const StartCase kStartCases[] = {
    {"two_wide_run", {{0, 10}, {1, 10}}, {}, {-20, 20, 20, -20}, true, 0, 10},
    {"one_wide_is_no_start", {{0, 10}}, {}, {-20, 20, 20, -20}, false, 0, 0},
    {"traced_left_neighbour_is_no_start", {{0, 10}, {1, 10}}, {{-1, 10}}, {-20, 20, 20, -20}, false, 0, 0},
    {"traced_run_itself_is_no_start", {{0, 10}, {1, 10}}, {{0, 10}}, {-20, 20, 20, -20}, false, 0, 0},
    {"upper_row_wins_over_left", {{-15, 0}, {-14, 0}, {12, 5}, {13, 5}}, {}, {-20, 20, 20, -20}, true, 12, 5},
    {"left_wins_in_a_row", {{-15, 5}, {-14, 5}, {12, 5}, {13, 5}}, {}, {-20, 20, 20, -20}, true, -15, 5},
    // The first pixel has no pixel before it in the scan.
    {"first_pixel_never_starts", {{-20, 20}, {-19, 20}}, {}, {-20, 20, 20, -20}, false, 0, 0},
    // The previous value carries over from the bright end of the row above.
    {"row_start_after_bright_row_end", {{-20, 19}, {-19, 19}}, {}, {-20, 20, 20, -20}, true, -20, 19},
    {"outside_the_rectangle", {{30, 10}, {31, 10}}, {}, {-20, 20, 20, -20}, false, 0, 0},
    {"rectangle_of_one_row", {{3, -7}, {4, -7}}, {}, {-20, 20, -7, -7}, true, 3, -7},
    // Bright to dark is found however the runs meet: the pixel right of the start must be dark.
    {"run_ending_at_the_rectangle", {{20, 0}}, {}, {-20, 20, 20, -20}, false, 0, 0},
    {"run_reaching_past_the_rectangle", {{20, 0}, {21, 0}}, {}, {-20, 20, 20, -20}, true, 20, 0},
};

TEST(SegStart, FirstLeftEdgeOfADarkRunFromTheTop) {
    for (const StartCase& c : kStartCases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.fill(synth::uniform(200));
        for (auto [x, y] : c.dark) f.help->set(x, y, seg::kDark);
        for (auto [x, y] : c.traced) f.help->set(x, y, seg::kTraced);
        const auto start = seg::findStart(*f.help, c.rect);
        ASSERT_EQ(start.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(start->x, c.x);
            EXPECT_EQ(start->y, c.y);
        }
    }
}

TEST(SegStart, RectangleCornersInAnyOrderWithinTheReadableRange) {
    const auto r = seg::orderedRect(30, -40, -10, 50);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->left, -10);
    EXPECT_EQ(r->right, 30);
    EXPECT_EQ(r->top, 50);
    EXPECT_EQ(r->bottom, -40);
    EXPECT_TRUE(seg::orderedRect(-354, -354, 354, 354));
    for (auto [x, y] : {std::pair<int64_t, int64_t>{-355, 0}, {355, 0}, {0, -355}, {0, 355}, {INT32_MIN, 0},
                        {0, INT32_MAX}}) {
        EXPECT_FALSE(seg::orderedRect(x, y, 0, 0)) << x << "," << y;
        EXPECT_FALSE(seg::orderedRect(0, 0, x, y)) << x << "," << y;
    }
}

// ---- The follower and its code table -------------------------------------------------

// Every step moves by its code's (dx, dy), the chain closes on point 0, and
// it visits exactly the object's boundary pixels.
TEST(SegChain, StepsFollowTheCodeTableAroundTheBoundary) {
    const struct {
        const char* name;
        synth::Shape shape;
    } kShapes[] = {
        {"disc", synth::darkDisc(10.3, -5.6, 40.2)},
        {"square", pixelSquare(-30, -20, 50)},
        {"triangle", synth::darkPolygon({{-60, -40}, {70, -35}, {0, 60}})},
    };
    for (const auto& s : kShapes) {
        SCOPED_TRACE(s.name);
        Fixture f;
        const synth::Picture p = synth::render(s.shape);
        f.fill(p);
        const auto r = f.search(-100, -100, 100, 100);
        ASSERT_EQ(r.outcome, seg::SearchOutcome::Found);
        const int n = f.count();
        std::set<int> codes;
        std::set<std::pair<int, int>> visited;
        for (int i = 1; i < n; ++i) {
            const auto& a = f.point(i - 1);
            const auto& b = f.point(i);
            ASSERT_LT(b.code, 8);
            EXPECT_EQ(b.x - a.x, seg::kChainSteps[b.code].dx) << i;
            EXPECT_EQ(b.y - a.y, seg::kChainSteps[b.code].dy) << i;
            codes.insert(b.code);
            visited.insert({b.x, b.y});
        }
        EXPECT_EQ(f.point(n - 1).x, f.point(0).x);
        EXPECT_EQ(f.point(n - 1).y, f.point(0).y);
        EXPECT_EQ(visited, boundaryPixels(p));
        // Counter-clockwise: the area is positive.
        EXPECT_GT(r.measures.area, 0.0f);
        if (std::string(s.name) == "disc") {
            EXPECT_EQ(codes.size(), 8u);
        }
        // Traced pixels are marked; the inside is still dark.
        for (int i = 0; i < n; ++i) EXPECT_EQ(f.help->at(f.point(i).x, f.point(i).y), seg::kTraced);
    }
}

TEST(SegChain, CodeTableTurnsCounterClockwiseInEighths) {
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        const auto& s = seg::kChainSteps[c];
        const double angle = std::atan2(s.dy, s.dx) * 180.0 / std::numbers::pi;
        EXPECT_NEAR(std::fmod(angle + 360.0, 360.0), 45.0 * c, 1e-9);
        EXPECT_EQ(s.next, (c + 1) % 8);
        EXPECT_EQ(seg::turnedBack(c), (c + 7) % 8);
    }
}

// A w x w square of whole pixels: its chain runs through the centres of the
// border pixels, 4 (w - 1) steps enclosing (w - 1)^2, and point 0 (the top
// left corner) carries the code the follower turned to after its first step
// down the left side (5), one diagonal more: area (w - 1)^2 - 1, length
// 4 (w - 1) + sqrt(2).
TEST(SegChain, SquareAreaLengthAndFormFactor) {
    for (int w : {20, 21, 50, 97}) {
        for (auto [left, bottom] : {std::pair{-30, -20}, {0, 0}, {-200, 150}}) {
            SCOPED_TRACE(std::to_string(w) + " at " + std::to_string(left) + "," + std::to_string(bottom));
            Fixture f;
            f.fill(synth::render(pixelSquare(left, bottom, w)));
            const auto r = f.search(-300, -300, 300, 300);
            if (4 * (w - 1) + 1 <= seg::kSmallObjectPoints) {
                EXPECT_EQ(r.outcome, seg::SearchOutcome::NoObject);
                EXPECT_EQ(f.count(), 4 * (w - 1) + 1);
                continue;
            }
            ASSERT_EQ(r.outcome, seg::SearchOutcome::Found);
            EXPECT_EQ(f.count(), 4 * (w - 1) + 1);
            EXPECT_EQ(f.point(0).x, left);
            EXPECT_EQ(f.point(0).y, bottom + w - 1);
            EXPECT_EQ(f.point(0).code, 5);
            const double area = (w - 1.0) * (w - 1.0) - 1.0;
            const double length = 4.0 * (w - 1) + kSqrt2;
            EXPECT_EQ(r.measures.area, static_cast<float>(area));
            EXPECT_FLOAT_EQ(r.measures.length, static_cast<float>(length));
            EXPECT_FLOAT_EQ(r.measures.formFactor, static_cast<float>(12.566 * area / (length * length)));
            // The true square: w^2 pixels, perimeter 4 w, form factor pi / 4.
            EXPECT_NEAR(r.measures.area, w * w, 2.0 * w);
            EXPECT_NEAR(r.measures.length, 4.0 * w, 4.0 + kSqrt2);
            EXPECT_NEAR(r.measures.formFactor, std::numbers::pi / 4.0, 0.06);
        }
    }
}

// A disc: the chain runs through the centres of the border pixels, about
// half a pixel inside the true circle, and the eight directions overstate a
// curve's length by about 5.5 % (the mean of cos t + (sqrt 2 - 1) sin t over
// 0..45 degrees is 8 (sqrt 2 - 1) / pi).
TEST(SegChain, DiscAreaLengthAndFormFactorAgainstTheTrueCircle) {
    const double kFreemanBias = 8.0 * (kSqrt2 - 1.0) / std::numbers::pi;
    const struct {
        double cx, cy, r;
    } kDiscs[] = {{0.0, 0.0, 30.0}, {10.3, -5.6, 40.2}, {-100.5, 80.25, 60.7}, {3.75, 1.1, 120.4}};
    for (const auto& d : kDiscs) {
        SCOPED_TRACE(std::to_string(d.cx) + "," + std::to_string(d.cy) + " r " + std::to_string(d.r));
        Fixture f;
        f.fill(synth::render(synth::darkDisc(d.cx, d.cy, d.r)));
        const auto m = f.search(-300, -300, 300, 300);
        ASSERT_EQ(m.outcome, seg::SearchOutcome::Found);
        const double inner = d.r - 0.5;  // the border pixels' centres
        EXPECT_NEAR(m.measures.area, std::numbers::pi * inner * inner, 2.0 * std::numbers::pi * inner * 0.25);
        EXPECT_NEAR(m.measures.length, kFreemanBias * 2.0 * std::numbers::pi * inner, 0.01 * 2.0 * std::numbers::pi * d.r + 2.0);
        EXPECT_NEAR(m.measures.formFactor, 1.0 / (kFreemanBias * kFreemanBias), 0.03);
    }
}

// ---- Object size and attempts ------------------------------------------------------------

TEST(SegSearch, SmallObjectsAreSkippedAndStayMarked) {
    Fixture f;
    // A 20 x 20 square above a 50 x 50 one: the small one is found first.
    f.fill(synth::render(synth::combine({pixelSquare(-10, 100, 20), pixelSquare(-100, -100, 50)})));
    const auto r = f.search(-200, -200, 200, 200);
    ASSERT_EQ(r.outcome, seg::SearchOutcome::Found);
    EXPECT_EQ(f.count(), 197);
    EXPECT_EQ(f.point(0).x, -100);
    EXPECT_EQ(f.point(0).y, -51);
    const std::vector<std::string> expected = {"first: -10 119", "first: -100 -51", "last: 197",
                                               "A: 2400",        "L: 197.41422",    "ff: 0.7738405"};
    EXPECT_EQ(f.trace, expected);
    EXPECT_EQ(f.marks, (std::vector<std::pair<int, int>>{{-10, 119}, {-100, -51}}));
    // Both outlines are marked now: nothing is left to find.
    f.trace.clear();
    EXPECT_EQ(f.search(-200, -200, 200, 200).outcome, seg::SearchOutcome::NoObject);
    EXPECT_EQ(f.trace, std::vector<std::string>{"first: none"});
}

// Squares of 10 x 10 pixels (37 chain points), twenty to a row from the top.
synth::Picture smallSquares(int n) {
    synth::Picture p = synth::uniform(220);
    for (int i = 0; i < n; ++i) {
        const int left = -240 + (i % 20) * 24, bottom = 230 - (i / 20) * 24;
        for (int y = bottom; y < bottom + 10; ++y)
            for (int x = left; x < left + 10; ++x) p[(y + 256) * 512 + (x + 256)] = 20;
    }
    return p;
}

TEST(SegSearch, AfterAHundredSmallObjectsTheLastOneTracedIsTaken) {
    for (int n : {99, 100, 101}) {
        SCOPED_TRACE(n);
        Fixture f;
        f.fill(smallSquares(n));
        const auto r = f.search(-250, -250, 250, 250);
        if (n < 100) {
            EXPECT_EQ(r.outcome, seg::SearchOutcome::NoObject);
            continue;
        }
        ASSERT_EQ(r.outcome, seg::SearchOutcome::Found);
        EXPECT_EQ(f.count(), 37);
        // The hundredth square: row 4, column 19.
        EXPECT_EQ(f.point(0).x, -240 + 19 * 24);
        EXPECT_EQ(f.point(0).y, 230 - 4 * 24 + 9);
        EXPECT_EQ(r.measures.area, 80.0f);
    }
}

// A comb: a bar down the left and teeth of two rows every four rows; its
// outline runs about 124 x 2 x 500 pixels, far beyond a chain block.
synth::Picture comb() {
    synth::Picture p = synth::uniform(220);
    for (int y = -250; y <= 250; ++y)
        for (int x = -250; x <= 250; ++x)
            if (x <= -247 || (y >= -248 && y < 248 && (y + 248) % 4 < 2)) p[(y + 256) * 512 + (x + 256)] = 20;
    return p;
}

// The chain stops at its 10241st point, and the measures are still computed.
TEST(SegSearch, ALongOutlineStopsAtTheBlocksCapacity) {
    Fixture f;
    f.fill(comb());
    const auto r = f.search(-254, -254, 254, 254);
    EXPECT_EQ(r.outcome, seg::SearchOutcome::ChainTooLong);
    EXPECT_EQ(f.count(), SEG_CHAIN_CAPACITY);
    EXPECT_EQ(f.trace[1], "last: 10241");
    EXPECT_NE(r.measures.length, 0.0f);
}

TEST(SegSearch, NeighboursOutsideTheFollowRangeCountAsBright) {
    // A dark band over the whole picture height: the follower turns at the
    // rows -255 and 255 and never steps onto the picture's border rows.
    Fixture f;
    f.fill(synth::render(synth::darkRect(-20.5, -300, 29.5, 300)));
    const auto r = f.search(-100, 255, 100, -255);
    ASSERT_EQ(r.outcome, seg::SearchOutcome::Found);
    int lowest = 0, highest = 0;
    for (int i = 0; i < f.count(); ++i) {
        lowest = std::min(lowest, f.point(i).y);
        highest = std::max(highest, f.point(i).y);
    }
    EXPECT_EQ(lowest, -255);
    EXPECT_EQ(highest, 255);
    EXPECT_EQ(f.point(0).y, 255);
}

// ---- Farthest point --------------------------------------------------------------------------

TEST(SegFarthest, RoundedDistanceAndTheFirstOfEqualPointsWins) {
    Fixture f;
    f.fill(synth::render(pixelSquare(-25, -25, 50)));  // pixels -25..24
    ASSERT_EQ(f.search(-100, -100, 100, 100).outcome, seg::SearchOutcome::Found);
    std::vector<std::pair<int, int>> marks;
    auto mark = [&](int x, int y) { marks.emplace_back(x, y); };
    // From the centre three corners round to 35, (-25, -25) though truly the
    // farthest (35.36) comes after point 0 (-25, 24) (34.66).
    auto p = seg::farthestPoint(*f.block, 0, 0, mark);
    ASSERT_TRUE(p.found);
    EXPECT_EQ(p.x, -25);
    EXPECT_EQ(p.y, 24);
    EXPECT_EQ(p.distance, 35);
    EXPECT_EQ(marks.front(), (std::pair{-25, 24}));
    EXPECT_EQ(marks.size(), 1u);
    // From beyond the top left corner: along the bottom row (23, -25) is the
    // first to round to 91 (90.52), before the corner (24, -25) (91.22).
    p = seg::farthestPoint(*f.block, -40, 40, nullptr);
    EXPECT_EQ(p.x, 23);
    EXPECT_EQ(p.y, -25);
    EXPECT_EQ(p.distance, 91);
    // An empty chain finds nothing.
    f.block->count = 0;
    EXPECT_FALSE(seg::farthestPoint(*f.block, 0, 0, nullptr).found);
}

TEST(SegChain, AHostileCountIsReadWithinTheBlock) {
    auto block = std::make_unique<ChainCodeBlock>();
    for (int32_t c : {INT32_MIN, -1, 0, SEG_CHAIN_CAPACITY + 1, INT32_MAX}) {
        block->count = c;
        EXPECT_GE(seg::chainCount(*block), 0);
        EXPECT_LE(seg::chainCount(*block), SEG_CHAIN_CAPACITY);
        seg::measureChain(*block);
        seg::farthestPoint(*block, 0, 0, nullptr);
    }
    // Codes above 7 written by a host index no table past its end.
    block->count = 3;
    block->points[1].code = 255;
    EXPECT_TRUE(std::isfinite(seg::chainArea(*block)));
}

TEST(SegTrace, RealsInTheirShortestForm) {
    EXPECT_EQ(seg::shortestText(2400.0f), "2400");
    EXPECT_EQ(seg::shortestText(-12.5f), "-12.5");
    EXPECT_EQ(seg::shortestText(static_cast<float>(196 + kSqrt2)), "197.41422");
}

}  // namespace

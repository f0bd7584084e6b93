// Guards the SEG_ exports as a host calls them: synthetic pictures in the
// active calculation buffer, binarised raw or shading-corrected, objects
// found and skipped by size, the chain block's layout and ownership, the
// circle fit and farthest point on a disc's chain, the trace file, hostile
// arguments and the live thread writing meanwhile. Add a disc as a row of
// kFitDiscs, a hostile call to the hostile-argument test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZVK_KXBd.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "tests/support/display_fixture.h"
#include "tests/support/pixel_text.h"
#include "tests/support/synthetic.h"
#include "tests/support/test_env.h"

namespace {

uint8_t* buffer(int32_t number) {
    kxb::LibGuard guard;
    return fgio::bufferAddress(number);
}

void show(const synth::Picture& p, int32_t number = 1) { std::memcpy(buffer(number), p.data(), fgio::kPictureBytes); }

synth::Shape pixelSquare(int left, int bottom, int w) {
    return synth::darkRect(left - 0.5, bottom - 0.5, left + w - 0.5, bottom + w - 0.5);
}

std::string tracePath() { return plat::fixedPath("C:\\seglog.txt"); }

std::vector<std::string> traceLines() {
    std::vector<std::string> lines;
    std::istringstream in(zvktest::readFile(tracePath()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A search's outputs, with sentinels that show what was not written.
struct Search {
    ChainCodeBlock* block = nullptr;
    intptr_t handle = 0;
    float area = -7.0f, length = -7.0f, formFactor = -7.0f;
    int32_t result = 99;

    Search(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        result = SEG_SEARCHOBJECTS(x1, y1, x2, y2, &block, &handle, &area, &length, &formFactor);
    }
    ~Search() { SEG_FREEKC(&block, &handle); }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
};

// A comb: a bar down the left and teeth of two rows every four rows; its
// outline runs about 124 x 2 x 500 pixels, far beyond a chain block.
synth::Picture comb() {
    synth::Picture p = synth::uniform(220);
    for (int y = -250; y <= 250; ++y)
        for (int x = -250; x <= 250; ++x)
            if (x <= -247 || (y >= -248 && y < 248 && (y + 248) % 4 < 2)) p[(y + 256) * 512 + (x + 256)] = 20;
    return p;
}

class Segmentation : public ::testing::Test {
protected:
    void SetUp() override {
        zvktest::clearSettingsAndData();
        zvktest::writeSettings({"[SYSTEM]", "KD11=0"});
        ASSERT_EQ(FG_INIBS(), 0);
        KXB_SETACTIVECALCFRAMEBUFFER(1);
        LED_DEINILED();
        ::unlink(tracePath().c_str());
    }
    void TearDown() override { KXB_SETACTIVECALCFRAMEBUFFER(1); }
};

// ---- Binarising ------------------------------------------------------------------------

TEST_F(Segmentation, FillCountsDarkPixelsOfTheActiveBuffer) {
    show(synth::uniform(127));
    EXPECT_EQ(SEG_FILLHSP(1), 262144);
    EXPECT_EQ(SEG_FILLHSP(0), 262144);  // no reference picture: nothing corrected
    show(synth::uniform(128));
    EXPECT_EQ(SEG_FILLHSP(1), 0);
    // The active calculation buffer is read, not the live one.
    show(synth::uniform(40), 3);
    KXB_SETACTIVECALCFRAMEBUFFER(3);
    EXPECT_EQ(SEG_FILLHSP(1), 262144);
    KXB_SETACTIVECALCFRAMEBUFFER(1);
    show(synth::render(pixelSquare(-10, -10, 30)));
    EXPECT_EQ(SEG_FILLHSP(7), 900);
}

// Flag 0 binarises what LED_STREUKORRKOORD reads, pixel by pixel, under an
// uneven reference (dim corners, bytes below 10 among them); any other flag
// the raw pixels.
TEST_F(Segmentation, FillWithFlagZeroReadsTheShadingCorrectedValues) {
    synth::Picture reference(fgio::kPictureBytes);
    for (int y = -256; y <= 255; ++y)
        for (int x = -256; x <= 255; ++x)
            reference[fgio::pixelAddress(x, y)] = static_cast<uint8_t>(std::max(0, 255 - (x * x + y * y) / 520));
    ASSERT_EQ(LED_INILED(), 0);
    show(reference);
    ASSERT_EQ(LED_LOADLED(), 0);
    synth::Render how;
    how.dark = 60;
    how.bright = 110;
    how.noiseSigma = 8.0;
    show(synth::render(synth::darkDisc(20.0, -30.0, 90.0), how));

    int32_t corrected = 0, raw = 0;
    for (int y = -256; y <= 255; ++y)
        for (int x = -256; x <= 255; ++x) {
            corrected += LED_STREUKORRKOORD(x, y) < 128;
            raw += FG_GETBSPIX(x, y) < 128;
        }
    EXPECT_EQ(SEG_FILLHSP(0), corrected);
    EXPECT_EQ(SEG_FILLHSP(1), raw);
    EXPECT_NE(corrected, raw);  // the reference changes the picture
}

// ---- Objects and their chains ----------------------------------------------------------------

TEST_F(Segmentation, FindsTheLargeSquareAndSkipsTheSmallOne) {
    // The 20 x 20 square lies above the 50 x 50 one and is traced first.
    show(synth::render(synth::combine({pixelSquare(-10, 100, 20), pixelSquare(-100, -100, 50)})));
    ASSERT_EQ(SEG_FILLHSP(1), 400 + 2500);
    Search s(-200, 200, 200, -200);
    ASSERT_EQ(s.result, 0);
    ASSERT_NE(s.block, nullptr);
    EXPECT_NE(s.handle, 0);
    // Border pixel centres: 196 steps enclosing 49^2, and point 0's diagonal.
    EXPECT_EQ(s.block->count, 197);
    EXPECT_EQ(s.area, 2400.0f);
    EXPECT_FLOAT_EQ(s.length, static_cast<float>(196 + std::numbers::sqrt2));
    EXPECT_FLOAT_EQ(s.formFactor, static_cast<float>(12.566 * 2400 / ((196 + std::numbers::sqrt2) * (196 + std::numbers::sqrt2))));
    // The block as a host reads it: little-endian fields at fixed offsets.
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.block);
    int32_t count = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::memcpy(&count, bytes, 4);
    std::memcpy(&x0, bytes + 122884, 4);
    std::memcpy(&y0, bytes + 122888, 4);
    std::memcpy(&x1, bytes + 122884 + 12, 4);
    std::memcpy(&y1, bytes + 122888 + 12, 4);
    EXPECT_EQ(count, 197);
    EXPECT_EQ(x0, -100);
    EXPECT_EQ(y0, -51);
    EXPECT_EQ(x1, -100);  // the first step goes down the left side (code 6)
    EXPECT_EQ(y1, -52);
    EXPECT_EQ(bytes[122892 + 12], 6);
    EXPECT_EQ(bytes[122892], 5);
    for (int i = 4; i < 122884; ++i) ASSERT_EQ(bytes[i], 0) << "reserved byte " << i;

    // The traced outlines stay marked: without a new fill nothing is left.
    {
        Search again(-200, 200, 200, -200);
        EXPECT_EQ(again.result, -1);
        EXPECT_NE(again.block, nullptr);  // the block is the caller's all the same
        EXPECT_EQ(again.area, -7.0f);
    }
    SEG_FILLHSP(1);
    Search fresh(-200, 200, 200, -200);
    EXPECT_EQ(fresh.result, 0);
    EXPECT_EQ(fresh.block->count, 197);
}

TEST_F(Segmentation, ALoneSmallSquareOrABrightPictureFindsNothing) {
    for (const auto& picture : {synth::render(pixelSquare(-10, -10, 20)), synth::uniform(200)}) {
        show(picture);
        SEG_FILLHSP(1);
        Search s(-250, -250, 250, 250);
        EXPECT_EQ(s.result, -1);
        ASSERT_NE(s.block, nullptr);
        EXPECT_EQ(s.area, -7.0f);
        EXPECT_EQ(s.length, -7.0f);
        EXPECT_EQ(s.formFactor, -7.0f);
    }
}

TEST_F(Segmentation, AChainLongerThanTheBlockGivesMinusOneWithItsMeasures) {
    show(comb());
    SEG_FILLHSP(1);
    Search s(-254, -254, 254, 254);
    EXPECT_EQ(s.result, -1);
    EXPECT_EQ(s.block->count, SEG_CHAIN_CAPACITY);
    EXPECT_NE(s.length, -7.0f);
    EXPECT_NE(s.area, -7.0f);
    EXPECT_NE(s.formFactor, -7.0f);
}

TEST_F(Segmentation, EveryCallWritesItsTraceLines) {
    show(synth::render(pixelSquare(-100, -100, 50)));
    SEG_FILLHSP(1);
    std::string mem;
    {
        Search s(-200, -200, 200, 200);
        ASSERT_EQ(s.result, 0);
        mem = "mem: " + std::to_string(reinterpret_cast<uintptr_t>(s.block)) + " " + std::to_string(s.handle);
        float r, cx, cy, dev, x, y, d;
        SEG_BERRADI(&s.block, &r, &cx, &cy, &dev);
        SEG_MAXDIST(&s.block, 0.0f, 0.0f, &x, &y, &d);
    }
    const std::vector<std::string> expected = {
        "FillhspA",     "FillhspE",     "SEG_SearchObjects ", mem,           "first: -100 -51",
        "last: 197",    "A: 2400",      "L: 197.41422",       "ff: 0.7738405", "SEG_BerRadiA",
        "SEG_BerRadiE", "SEG_MaxdistA", "SEG_MaxdistE",       "SEG_FreeKCA",   "SEG_FreeKCE"};
    EXPECT_EQ(traceLines(), expected);
}

TEST_F(Segmentation, TheTraceNeverFollowsALinkAtItsPlace) {
    const std::string target = plat::dataDir() + "/elsewhere.txt";
    ASSERT_EQ(::symlink(target.c_str(), tracePath().c_str()), 0);
    SEG_FILLHSP(1);
    EXPECT_EQ(zvktest::readFile(target), "");
    ::unlink(tracePath().c_str());
}

// With SYSTEM "KD11" above 0 the start point is marked red and every new
// farthest point green, straight on the main window; at 0 nothing is drawn.
TEST_F(Segmentation, DebugLevelMarksTheStartAndTheFarthestPoints) {
    const int32_t window = plat::registerWindow(512, 512);
    FG_SETWNDHANDLES(window, 0, 0, 0, 0, 0, 0, 0, 0);
    show(synth::render(pixelSquare(-100, -100, 50)));
    for (const char* level : {"0", "1"}) {
        SCOPED_TRACE(level);
        plat::profileWrite("SYSTEM", "KD11", level);
        zvktest::paint(plat::Dc::forWindow(window), zvktest::kBlack);
        SEG_FILLHSP(1);
        Search s(-200, -200, 200, 200);
        ASSERT_EQ(s.result, 0);
        const plat::Image afterSearch = plat::windowImage(window);
        float x = 0, y = 0, d = 0;
        // From the picture centre the distance grows down the left side.
        ASSERT_EQ(SEG_MAXDIST(&s.block, 0.0f, 0.0f, &x, &y, &d), 0);
        EXPECT_EQ(x, -100.0f);
        EXPECT_EQ(y, -99.0f);  // rounds to 141 before the corner does
        EXPECT_EQ(d, 141.0f);
        const plat::Image afterMaxdist = plat::windowImage(window);
        if (level[0] == '0') {
            EXPECT_TRUE(zvktest::changedBox(afterMaxdist, zvktest::kBlack).empty());
            continue;
        }
        // A circle of radius 3 about (256 - 100, 256 + 51).
        EXPECT_EQ(zvktest::changedBox(afterSearch, zvktest::kBlack), (plat::Rect{153, 304, 160, 311}));
        EXPECT_GT(zvktest::countColour(afterSearch, zvktest::kRed), 0);
        EXPECT_GT(zvktest::countColour(afterMaxdist, zvktest::kGreen), 0);
        // The last farthest point: (-100, -99), a circle about (156, 355);
        // the lowest green lies on its bottom.
        int lowestGreen = 0;
        for (int row = 0; row < 512; ++row)
            for (int col = 0; col < 512; ++col)
                if (afterMaxdist.pixels[row * 512 + col] == plat::pixelOf(zvktest::kGreen)) lowestGreen = row;
        EXPECT_EQ(lowestGreen, 358);
    }
    FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
    plat::unregisterWindow(window);
}

// ---- Circle fit and farthest point on a disc -----------------------------------------------

// The fit runs through the border pixels' centres, which lie about half a
// pixel inside the true circle (measured on these discs: radius error
// within 0.43 px, centre within 0.16 px); twice that is the bound.
constexpr double kFitRadiusTol = 0.86;
constexpr double kFitCentreTol = 0.32;

TEST_F(Segmentation, CircleFitOfADiscsChain) {
    const struct {
        double cx, cy, r;
    } kFitDiscs[] = {{0.0, 0.0, 30.0}, {10.3, -5.6, 40.2}, {-100.5, 80.25, 60.7}, {3.75, 1.1, 120.4},
                     {50.2, -60.7, 150.0}};
    for (const auto& d : kFitDiscs) {
        SCOPED_TRACE(std::to_string(d.cx) + "," + std::to_string(d.cy) + " r " + std::to_string(d.r));
        show(synth::render(synth::darkDisc(d.cx, d.cy, d.r)));
        SEG_FILLHSP(1);
        Search s(-250, 250, 250, -250);
        ASSERT_EQ(s.result, 0);
        float r = 0, cx = 0, cy = 0, dev = -1;
        ASSERT_EQ(SEG_BERRADI(&s.block, &r, &cx, &cy, &dev), 0);
        EXPECT_NEAR(r, d.r, kFitRadiusTol);
        EXPECT_NEAR(cx, d.cx, kFitCentreTol);
        EXPECT_NEAR(cy, d.cy, kFitCentreTol);
        EXPECT_GT(dev, 0.0f);
        EXPECT_LT(dev, 2.0f);

        // From the centre every chain point lies about r away. From a point a
        // = 20 beyond the disc the farthest lies across it; rounded distances
        // tie over the flat far side, so the first of them may lie up to
        // phi = sqrt(2 dmax / (r (r + a))) off the axis.
        float x = 0, y = 0, dist = 0;
        ASSERT_EQ(SEG_MAXDIST(&s.block, static_cast<float>(d.cx), static_cast<float>(d.cy), &x, &y, &dist), 0);
        EXPECT_NEAR(dist, d.r, 1.5);
        constexpr double a = 20.0;
        const double phi = std::sqrt(2.0 * (2.0 * d.r + a) / (d.r * (d.r + a)));
        ASSERT_EQ(SEG_MAXDIST(&s.block, static_cast<float>(d.cx + d.r + a), static_cast<float>(d.cy), &x, &y, &dist), 0);
        EXPECT_GE(x, d.cx - d.r - 1.0);
        EXPECT_LE(x, d.cx - d.r * std::cos(phi) + 1.0);
        EXPECT_NEAR(y, d.cy, d.r * std::sin(phi) + 1.0);
        EXPECT_NEAR(dist, 2.0 * d.r + a, 1.5);
    }
}

// The fit takes count - 1 points (a closed chain's last point repeats point
// 0), and 1998 points of a chain of more than 2000. A host owns its block
// and may write any chain into it.
TEST_F(Segmentation, CircleFitTakesTheFirstCountMinusOnePoints) {
    show(synth::uniform(200));
    SEG_FILLHSP(1);
    Search s(0, 0, 0, 0);
    ASSERT_EQ(s.result, -1);
    ChainCodeBlock& b = *s.block;
    auto onCircle = [&](int from, int to, double cx, double cy, double r) {
        for (int i = from; i < to; ++i) {
            const double a = 2.0 * std::numbers::pi * i / 360.0;
            b.points[i].x = static_cast<int32_t>(std::lround(cx + r * std::cos(a)));
            b.points[i].y = static_cast<int32_t>(std::lround(cy + r * std::sin(a)));
        }
    };
    struct Case {
        int32_t count;
        int onFirst;  // points on the circle about (10, 20), the rest on another
    };
    for (const Case c : {Case{361, 360}, Case{2000, 1999}, Case{2001, 1998}, Case{5000, 1998}, Case{INT32_MAX, 1998}}) {
        SCOPED_TRACE(c.count);
        onCircle(0, c.onFirst, 10.0, 20.0, 100.0);
        onCircle(c.onFirst, SEG_CHAIN_CAPACITY, -90.0, -70.0, 40.0);
        b.count = c.count;
        float r = 0, cx = 0, cy = 0, dev = 0;
        ASSERT_EQ(SEG_BERRADI(&s.block, &r, &cx, &cy, &dev), 0);
        EXPECT_NEAR(r, 100.0, 0.3);
        EXPECT_NEAR(cx, 10.0, 0.3);
        EXPECT_NEAR(cy, 20.0, 0.3);
    }
    // Too few points, or collinear ones: -1 and zeros.
    for (int32_t count : {0, 1, 3, -5}) {
        b.count = count;
        float r = 9, cx = 9, cy = 9, dev = 9;
        EXPECT_EQ(SEG_BERRADI(&s.block, &r, &cx, &cy, &dev), -1);
        EXPECT_EQ(r, 0.0f);
        EXPECT_EQ(cx, 0.0f);
        EXPECT_EQ(cy, 0.0f);
        EXPECT_EQ(dev, 0.0f);
    }
    for (int i = 0; i < 50; ++i) b.points[i] = ChainCodePoint{i, 2 * i, 0, {}};
    b.count = 50;
    float r = 9;
    EXPECT_EQ(SEG_BERRADI(&s.block, &r, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(r, 0.0f);
}

// ---- Hostile arguments ---------------------------------------------------------------------

TEST_F(Segmentation, HostileArgumentsAreRefusedWithoutHarm) {
    show(synth::render(pixelSquare(-100, -100, 50)));
    SEG_FILLHSP(1);

    // Nowhere to hand the block to: nothing is made.
    float area = -7;
    intptr_t handle = 0;
    ChainCodeBlock* block = nullptr;
    EXPECT_EQ(SEG_SEARCHOBJECTS(-200, -200, 200, 200, nullptr, &handle, &area, nullptr, nullptr), -1);
    EXPECT_EQ(SEG_SEARCHOBJECTS(-200, -200, 200, 200, &block, nullptr, &area, nullptr, nullptr), -1);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(area, -7.0f);

    // Rectangles beyond -354..354: -1, the block is made and the caller's.
    for (int32_t v : {-355, 355, INT32_MIN, INT32_MAX}) {
        Search a(v, 0, 0, 0), b(0, v, 0, 0), c(0, 0, v, 0), d(0, 0, 0, v);
        for (const Search* s : {&a, &b, &c, &d}) {
            EXPECT_EQ(s->result, -1) << v;
            EXPECT_NE(s->block, nullptr);
            EXPECT_EQ(s->area, -7.0f);
        }
    }
    {
        Search edge(-354, -354, 354, 354);  // the largest readable rectangle
        EXPECT_EQ(edge.result, 0);
    }

    // Outputs given as null are not written.
    SEG_FILLHSP(1);
    {
        ChainCodeBlock* b = nullptr;
        intptr_t h = 0;
        EXPECT_EQ(SEG_SEARCHOBJECTS(-200, -200, 200, 200, &b, &h, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(SEG_BERRADI(&b, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(SEG_MAXDIST(&b, 0.0f, 0.0f, nullptr, nullptr, nullptr), 0);
        for (float bad : {NAN, INFINITY, -INFINITY}) {
            float x = 5, y = 5, d = 5;
            EXPECT_EQ(SEG_MAXDIST(&b, bad, 0.0f, &x, &y, &d), -1);
            EXPECT_EQ(SEG_MAXDIST(&b, 0.0f, bad, &x, &y, &d), -1);
            EXPECT_EQ(x, 0.0f);
            EXPECT_EQ(y, 0.0f);
            EXPECT_EQ(d, 0.0f);
        }
        float x = 5, y = 5, d = 5;
        EXPECT_EQ(SEG_MAXDIST(&b, 1e30f, -1e30f, &x, &y, &d), 0);  // far away, but a point
        EXPECT_GT(d, 0.0f);
        SEG_FREEKC(nullptr, &h);

        // Freed, it is no block of ours any more: refused, and a second
        // free does nothing.
        float r = 5;
        EXPECT_EQ(SEG_BERRADI(&b, &r, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(r, 0.0f);
        EXPECT_EQ(SEG_MAXDIST(&b, 0.0f, 0.0f, &x, &y, &d), -1);
        SEG_FREEKC(&b, &h);
    }

    // Blocks the library did not hand out are never read nor freed.
    auto foreign = std::make_unique<ChainCodeBlock>();
    foreign->count = 500;
    ChainCodeBlock* f = foreign.get();
    ChainCodeBlock* none = nullptr;
    float r = 5;
    EXPECT_EQ(SEG_BERRADI(&f, &r, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(SEG_BERRADI(&none, &r, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(SEG_BERRADI(nullptr, &r, nullptr, nullptr, nullptr), -1);
    float x = 5, y = 5, d = 5;
    EXPECT_EQ(SEG_MAXDIST(&f, 0.0f, 0.0f, &x, &y, &d), -1);
    EXPECT_EQ(SEG_MAXDIST(nullptr, 0.0f, 0.0f, &x, &y, &d), -1);
    for (intptr_t h : {intptr_t{0}, intptr_t{-1}, reinterpret_cast<intptr_t>(f), std::numeric_limits<intptr_t>::max()})
        SEG_FREEKC(&f, &h);
    SEG_FREEKC(nullptr, nullptr);
    EXPECT_EQ(foreign->count, 500);
}

// A host that never frees its blocks runs out at 256 with -3; the outputs
// stay as they were, and a freed block makes room again.
TEST_F(Segmentation, OutstandingBlocksAreBounded) {
    show(synth::uniform(200));
    SEG_FILLHSP(1);
    std::vector<std::unique_ptr<Search>> held;
    for (int i = 0; i < 256; ++i) {
        held.push_back(std::make_unique<Search>(0, 0, 0, 0));
        ASSERT_EQ(held.back()->result, -1) << i;
    }
    ChainCodeBlock* block = reinterpret_cast<ChainCodeBlock*>(0x1234);
    intptr_t handle = 77;
    EXPECT_EQ(SEG_SEARCHOBJECTS(0, 0, 0, 0, &block, &handle, nullptr, nullptr, nullptr), -3);
    EXPECT_EQ(block, reinterpret_cast<ChainCodeBlock*>(0x1234));
    EXPECT_EQ(handle, 77);
    held.pop_back();
    Search one(0, 0, 0, 0);
    EXPECT_EQ(one.result, -1);
    EXPECT_NE(one.block, nullptr);
}

// ---- Threads -------------------------------------------------------------------------------

// The live thread writes frame buffer 1 while the host segments it; the
// fill works on a copy taken under the library lock.
TEST_F(Segmentation, LiveWritesDuringSegmentation) {
    const synth::Picture square = synth::render(pixelSquare(-100, -100, 50));
    show(square);
    std::atomic<bool> stop{false};
    std::thread live([&] {
        synth::Picture p = square;
        for (int v = 0; !stop.load(); v = (v + 1) % 256) {
            p[0] = static_cast<uint8_t>(v);  // the corner pixel changes every frame
            kxb::LibGuard guard;
            std::memcpy(fgio::bufferAddress(1), p.data(), fgio::kPictureBytes);
        }
    });
    for (int i = 0; i < 5; ++i) {
        const int32_t dark = SEG_FILLHSP(1);
        EXPECT_TRUE(dark == 2500 || dark == 2501) << dark;
        Search s(-200, -200, 200, 200);
        EXPECT_EQ(s.result, 0);
        EXPECT_EQ(s.area, 2400.0f);
    }
    stop = true;
    live.join();
}

}  // namespace

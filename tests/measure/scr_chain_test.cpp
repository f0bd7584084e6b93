// Guards the point data a host moves through the C interface: the contour of
// a synthetic dark disc as a contour block and as the point chain, its recall,
// the radius point lists and their circle fit, and the requests that send the
// next view to the clipboard, a bitmap file or the printer. A new hostile
// argument is a row in its test's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/bmpfile.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "station/kxb_output.h"
#include "tests/support/measuring_station.h"
#include "tests/support/output_fixture.h"
#include "tests/support/scr_host_fixture.h"
#include "tests/support/synthetic.h"
#include "tests/support/test_env.h"

namespace {

// 24016 bytes is the 4-byte count plus 2001 records of 12 bytes (4 + 12 × 2001), the largest block
// the chain can be recalled from.
constexpr int32_t kBlockBytes = 24016;

// A contour block as bytes, and its fields.
struct Block {
    std::vector<unsigned char> bytes;
    // The 0xA5 fill lets a test tell bytes the interface wrote, even zeros, from bytes it left
    // alone.
    explicit Block(size_t size = kBlockBytes, unsigned char fill = 0xA5) : bytes(size, fill) {}
    // The count is copied out with memcpy because the block is a plain byte buffer with no
    // alignment promised for an int32_t.
    int32_t count() const {
        int32_t n = 0;
        std::memcpy(&n, bytes.data(), 4);
        return n;
    }
    void setCount(int32_t n) { std::memcpy(bytes.data(), &n, 4); }
    // Point i's record starts at byte 4 + 12 × i, x first and y 4 bytes later; point 2, for
    // example, has x at byte 28 and y at byte 32. The record's third 4 bytes are never read here.
    float x(int i) const { return field(4 + 12 * i); }
    float y(int i) const { return field(8 + 12 * i); }
    void setPoint(int i, float x, float y) {
        std::memcpy(bytes.data() + 4 + 12 * i, &x, 4);
        std::memcpy(bytes.data() + 8 + 12 * i, &y, 4);
    }
    void* data() { return bytes.data(); }
    // Returned as int32_t because the C interface takes the buffer length in that type.
    int32_t size() const { return static_cast<int32_t>(bytes.size()); }

private:
    float field(size_t at) const {
        float v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
};

// A copy of the store's point chain, taken so that one state can be compared with a later one.
struct Chain {
    int32_t count = 0;
    int32_t colour = 0;
    std::vector<scro::ChainPoint> points;
    // Equality looks only at count, colour and each point's x and y, which is what a failing call
    // must leave unchanged.
    bool operator==(const Chain& o) const {
        if (count != o.count || colour != o.colour || points.size() != o.points.size()) return false;
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i].x != o.points[i].x || points[i].y != o.points[i].y) return false;
        return true;
    }
};

// The store is read under the library lock. Only clamp(chainCount, 0, kMaxPoints) points are
// copied, so a negative or oversized count never reads past the store's point array.
Chain chain() {
    kxb::LibGuard guard;
    const scro::ScreenObjectStore& st = scro::Store();
    Chain c{st.chainCount, st.chainColour, {}};
    c.points.assign(st.chainPoints.begin(), st.chainPoints.begin() + std::clamp(st.chainCount, 0, scro::kMaxPoints));
    return c;
}

// ---- Contour and chain ---------------------------------------------------------------

class ContourChain : public zvktest::ScrHostTest {
protected:
    // The measuring station is started after the host setup; ASSERT_NO_FATAL_FAILURE ends the test
    // if it could not start.
    void SetUp() override {
        ScrHostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(zvktest::startMeasuringStation());
    }

    static void show(const synth::Picture& p) { zvktest::showInActiveBuffer(p); }

    // A chain to tell "left alone" from "changed".
    static Chain knownChain() {
        // Three points in colour 0x123456 recalled into the chain form a state that no later call
        // in these tests produces by chance.
        Block b;
        b.setCount(3);
        for (int i = 0; i < 3; ++i) b.setPoint(i, 10.0f * i, -5.0f * i);
        EXPECT_EQ(SCR_RECALL(b.data(), b.size(), 0x123456), 0);
        return chain();
    }
};

// The disc's upper cap crosses the lower side of the rectangle: the block
// holds subpixel points on the true circle, the chain the edge pixels, and a
// recall of the block lays the chain on the same points.
TEST_F(ContourChain, DiscContourToBlockToChainAndBack) {
    const double cx = 7.3, cy = -4.6, r = 120.0;
    // The disc's top lies at -4.6 + 120 = 115.4, so the rectangle from y 200 down to y 20 cuts its
    // upper cap.
    show(synth::render(synth::darkDisc(cx, cy, r)));
    const Chain before = knownChain();

    Block b;
    ASSERT_EQ(SCR_GETKNTPIX(-200, 200, 200, 20, b.data(), b.size()), 0);
    const int32_t n = b.count();
    ASSERT_GT(n, 200);
    ASSERT_LT(n, 2000);
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        // The bound is 19 rather than 20 because a subpixel point may lie up to a pixel beyond the
        // rectangle's lower side.
        EXPECT_GE(b.y(i), 19.0f) << i;
        worst = std::max(worst, std::abs(std::hypot(b.x(i) - cx, b.y(i) - cy) - r));
    }
    EXPECT_LT(worst, 0.5) << "subpixel points on the circle";
    // Up to n x 12 + 100 bytes, the rest of the caller's buffer untouched.
    for (int at = 4 + 12 * n; at < 12 * n + 100; ++at) EXPECT_EQ(b.bytes[at], 0) << at;
    // With n = 300, for example, the records end at byte 3604, bytes 3604 to 3699 must be zero,
    // and byte 3700 must still hold the fill.
    EXPECT_EQ(b.bytes[12 * n + 100], 0xA5);

    // The chain: the integer edge pixels in store coordinates, colour kept.
    const Chain pixels = chain();
    ASSERT_EQ(pixels.count, n);
    EXPECT_EQ(pixels.colour, before.colour);
    for (int i = 0; i < n; ++i) {
        // Store coordinates run from the top-left with the origin at 256: store (383, 141), for
        // example, is picture (127, 115).
        const double px = pixels.points[i].x - 256.0, py = 256.0 - pixels.points[i].y;
        EXPECT_EQ(px, std::round(px));
        EXPECT_LT(std::abs(std::hypot(px - cx, py - cy) - r), 1.0) << i;
        EXPECT_LT(std::hypot(px - b.x(i), py - b.y(i)), 1.0) << "pixel " << i << " and its subpixel point";
    }

    // Recalled: point i at (x + 255.25, 256.5 - y), in the host's colour.
    ASSERT_EQ(SCR_RECALL(b.data(), b.size(), 0x00FF00), 0);
    const Chain recalled = chain();
    ASSERT_EQ(recalled.count, n);
    EXPECT_EQ(recalled.colour, 0x00FF00);
    for (int i = 0; i < n; ++i) {
        EXPECT_FLOAT_EQ(recalled.points[i].x, b.x(i) + 255.25f);
        EXPECT_FLOAT_EQ(recalled.points[i].y, 256.5f - b.y(i));
        EXPECT_LT(std::abs(std::hypot(recalled.points[i].x - 255.25 - cx, 256.5 - recalled.points[i].y - cy) - r),
                  1.0);
    }
}

// Under a zoom the chain's pixels move by the zoom origin.
TEST_F(ContourChain, ChainPixelsAreInStoreCoordinatesOfTheZoom) {
    show(synth::render(synth::darkDisc(0.0, 0.0, 100.0)));
    Block plain;
    ASSERT_EQ(SCR_GETKNTPIX(-200, 200, 200, 20, plain.data(), plain.size()), 0);
    const Chain unzoomed = chain();
    {
        // The display state is changed under the library lock, the same lock the interface calls
        // take.
        kxb::LibGuard guard;
        fgio::DisplayState& d = fgio::displayState();
        d.zoomFactor = 2;
        d.zoomCentreX = 10;
        d.zoomCentreY = -6;
    }
    Block zoomed;
    ASSERT_EQ(SCR_GETKNTPIX(-200, 200, 200, 20, zoomed.data(), zoomed.size()), 0);
    // The block must match byte for byte, so the zoom must change only the chain.
    EXPECT_EQ(zoomed.bytes, plain.bytes) << "the block does not depend on the zoom";
    const Chain c = chain();
    ASSERT_EQ(c.count, unzoomed.count);
    // zx = -(10 x 2), zy = -6 x 2
    for (int i = 0; i < c.count; ++i) {
        // A zoom factor of 2 about (10, -6) gives offsets of 10 × 2 = 20 in x and 6 × 2 = 12 in y.
        EXPECT_EQ(c.points[i].x, unzoomed.points[i].x + 20.0f);
        EXPECT_EQ(c.points[i].y, unzoomed.points[i].y + 12.0f);
    }
}

// Every failure leaves the caller's buffer and the chain as they were.
TEST_F(ContourChain, FailuresTouchNeitherBufferNorChain) {
    show(synth::render(synth::darkDisc(0.0, 0.0, 100.0)));
    Block probe;
    ASSERT_EQ(SCR_GETKNTPIX(-200, 200, 200, 20, probe.data(), probe.size()), 0);
    // This is the shortest buffer the call accepts for the disc's contour. The first table row
    // asks for one byte less.
    const int32_t needed = 12 * probe.count() + 100;

    // A comb of thin teeth: its edge runs out of the chain's room.
    std::vector<synth::Shape> teeth{synth::darkRect(-260, -260, 260, -200)};
    // The 58 teeth, each 4 pixels wide and 400 tall, give an edge far longer than the list can
    // hold.
    for (int x = -230; x < 230; x += 8) teeth.push_back(synth::darkRect(x, -200, x + 4, 200));
    const synth::Picture comb = synth::render(synth::combine(teeth));
    const synth::Picture disc = synth::render(synth::darkDisc(0.0, 0.0, 100.0));
    {
        // The comb's edge does fill the engine's list.
        show(comb);
        int32_t p1x = 0, p1y = 0, p2x = 0, p2y = 0, caseNo = 0, direction = -1;
        // The search must change direction from -1 before the trace can start from p1.
        MOV_SUCHWERK(&p1x, &p1y, &p2x, &p2y, 128, -240, 240, 240, -240, &caseNo, &direction, 0);
        ASSERT_NE(direction, -1);
        auto list = std::make_unique<EdgePointList>();
        MOV_GETKANTENPIXEL(-240, -240, 240, 240, p1x, p1y, 128, 128, list.get(), 0);
        // A count of 2000 shows the trace stopped at the list's room, the case the "2000 pixels or
        // more" row expects to see refused.
        ASSERT_EQ(list->count, 2000);
    }

    struct Case {
        const char* what;
        const synth::Picture* picture;
        bool reference;
        int32_t x1, y1, x2, y2, len;
        int32_t expected;
    } cases[] = {
        {"buffer one byte short", &disc, true, -200, 200, 200, 20, needed - 1, -1},
        {"buffer of length 0", &disc, true, -200, 200, 200, 20, 0, -1},
        {"negative length", &disc, true, -200, 200, 200, 20, -5, -1},
        {"no workpiece in the rectangle", &disc, true, 110, 240, 240, 110, kBlockBytes, 128},
        {"all dark", &disc, true, -20, 20, 20, -20, kBlockBytes, 128},
        {"edge of 2000 pixels or more", &comb, true, -240, 240, 240, -240, kBlockBytes, -1},
        {"no reference yet", &disc, false, -200, 200, 200, 20, kBlockBytes, 2},
        {"huge rectangle", &disc, true, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, kBlockBytes, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(*c.picture);
        // Removing the reference gives the "no reference yet" row its return of 2.
        if (!c.reference) LED_DEINILED();
        const Chain before = knownChain();
        Block b;
        EXPECT_EQ(SCR_GETKNTPIX(c.x1, c.y1, c.x2, c.y2, b.data(), c.len), c.expected);
        // A fresh Block is all 0xA5, so this checks that not a single byte was written.
        EXPECT_EQ(b.bytes, Block().bytes);
        EXPECT_TRUE(chain() == before);
        if (!c.reference) {
            // The reference is set up again on a uniform bright picture so that the rows after
            // this one run with a reference.
            ASSERT_EQ(LED_INILED(), 0);
            show(synth::uniform(255));
            ASSERT_EQ(LED_STREUINIT(), 0);
        }
    }
    const Chain before = knownChain();
    // A null buffer is refused even when its length is large enough.
    EXPECT_EQ(SCR_GETKNTPIX(-200, 200, 200, 20, nullptr, kBlockBytes), -1);
    EXPECT_TRUE(chain() == before);
}

TEST_F(ContourChain, RecallTakesOnlyWhatTheBlockHolds) {
    Block origin;
    origin.setCount(1);
    origin.setPoint(0, 0.0f, 0.0f);
    ASSERT_EQ(SCR_RECALL(origin.data(), origin.size(), 7), 0);
    Chain c = chain();
    ASSERT_EQ(c.count, 1);
    // A point at the picture origin lands on (255.25, 256.5), the recall's offsets themselves.
    EXPECT_EQ(c.points[0].x, 255.25f);
    EXPECT_EQ(c.points[0].y, 256.5f);
    EXPECT_EQ(c.colour, 7);

    // A full chain of 2001 points fits the 24016 bytes exactly.
    Block full;
    full.setCount(2001);
    // The x values cycle from -200 to 199, so 2001 distinct records fill the block exactly.
    for (int i = 0; i < 2001; ++i) full.setPoint(i, static_cast<float>(i % 400) - 200.0f, 1.0f);
    ASSERT_EQ(SCR_RECALL(full.data(), full.size(), 9), 0);
    EXPECT_EQ(chain().count, 2001);

    struct Case {
        const char* what;
        int32_t count;
        int32_t len;
        int32_t expected;
    } cases[] = {
        {"count 0 changes nothing", 0, kBlockBytes, 0},
        {"negative count", -1, kBlockBytes, -1},
        {"more than the chain holds", 2002, kBlockBytes + 12, -1},
        {"huge count", INT32_MAX, kBlockBytes, -1},
        {"block shorter than its count", 100, 4 + 12 * 99, -1},
        {"length below the count field", 1, 3, -1},
        {"negative length", 1, -4, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const Chain before = knownChain();
        // The block is at least 4 bytes so setCount has room even when the stated length is 3 or
        // negative. Its zero fill matters only in the bytes the call may read.
        Block b(std::max<size_t>(4, static_cast<size_t>(std::max(k.len, 0))), 0);
        b.setCount(k.count);
        EXPECT_EQ(SCR_RECALL(b.data(), k.len, 1), k.expected);
        // Each refused row must leave the known chain as it was. The "count 0" row returns 0 yet
        // must also change nothing.
        EXPECT_TRUE(chain() == before);
    }
    EXPECT_EQ(SCR_RECALL(nullptr, kBlockBytes, 1), -1);
}

// ---- Radius points -------------------------------------------------------------------

class RadiusPoints : public zvktest::ScrHostTest {};

TEST_F(RadiusPoints, ListedPointsOfAKnownCircleGiveItsRadiusAndCentre) {
    const double cx = 3.5, cy = -2.25, r = 40.0;
    constexpr int n = 36;
    for (int i = 0; i < n; ++i) {
        // The 0.1-radian offset keeps every point off the axes, so no coordinate is exactly zero.
        const double a = i * 2.0 * M_PI / n + 0.1;
        ASSERT_EQ(SCR_SETLISTPOINT(i, static_cast<float>(cx + r * std::cos(a)), static_cast<float>(cy + r * std::sin(a))),
                  0);
    }
    // A limit of 0.25 is below 1, so it must come back raised to 1.0.
    float radius = 0, x = 0, y = 0, limit = 0.25f;
    ASSERT_EQ(SCR_CALCRADIUS(n, 0, &radius, &x, &y, &limit), 0);
    EXPECT_NEAR(radius, r, 1e-3);
    EXPECT_NEAR(x, cx, 1e-3);
    EXPECT_NEAR(y, cy, 1e-3);
    EXPECT_EQ(limit, 1.0f) << "a limit below 1 is raised in the caller's variable";

    // The lists come back as addresses in intptr_t and are read here as float arrays of count
    // entries.
    intptr_t xs = 0, ys = 0, deviations = 0;
    int32_t count = 0;
    ASSERT_EQ(SCR_GETRADIUSDATA(&xs, &ys, &deviations, &count), 0);
    ASSERT_EQ(count, n);
    ASSERT_NE(xs, 0);
    const float* fx = reinterpret_cast<const float*>(xs);
    const float* fy = reinterpret_cast<const float*>(ys);
    const float* fd = reinterpret_cast<const float*>(deviations);
    for (int i = 0; i < n; ++i) {
        const double a = i * 2.0 * M_PI / n + 0.1;
        EXPECT_FLOAT_EQ(fx[i], static_cast<float>(cx + r * std::cos(a)));
        EXPECT_FLOAT_EQ(fy[i], static_cast<float>(cy + r * std::sin(a)));
        // The deviations are per-point residuals of the fit, near zero for points on an exact
        // circle.
        EXPECT_LT(std::abs(fd[i]), 1e-2);
    }

    // With a flag the points are written to "kreis2.log" first.
    ASSERT_EQ(SCR_SETLISTPOINT(0, -1.5f, 123.4567f), 0);
    ASSERT_EQ(SCR_SETLISTPOINT(1, 0.0f, 2.0f), 0);
    ASSERT_EQ(SCR_SETLISTPOINT(2, 5.0f, -6.25f), 0);
    EXPECT_EQ(SCR_CALCRADIUS(3, 1, &radius, &x, &y, &limit), 0);
    // plat::fixedPath maps the fixed "c:\\" name to the place where the library writes the log.
    std::ifstream file(plat::fixedPath("c:\\kreis2.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"-1.500  123.457", " 0.000   2.000", " 5.000  -6.250"}));
}

TEST_F(RadiusPoints, ListIndexesAndCountsOutsideTheListsAreRefused) {
    // Valid list indexes run from 0 to 1000. 1001 and the int32 extremes are refused with -1.
    for (int32_t index : {-1, 1001, INT32_MIN, INT32_MAX}) EXPECT_EQ(SCR_SETLISTPOINT(index, 1.0f, 1.0f), -1) << index;
    EXPECT_EQ(SCR_SETLISTPOINT(1000, 1.0f, 1.0f), 0);
    struct Case {
        int32_t n;
        int32_t expected;
    } cases[] = {{2, 128}, {0, 128}, {-5, 128}, {1001, 407}, {INT32_MAX, 407}};
    for (const Case& c : cases) {
        float radius = -1, x = -1, y = -1, limit = 1.0f;
        EXPECT_EQ(SCR_CALCRADIUS(c.n, 0, &radius, &x, &y, &limit), c.expected) << c.n;
        // With null output pointers the call returns the same refusal code, so the count is
        // checked before any output is written.
        EXPECT_EQ(SCR_CALCRADIUS(c.n, 1, nullptr, nullptr, nullptr, nullptr), c.expected) << c.n;
    }
    // Three points on a line: no circle.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(SCR_SETLISTPOINT(i, static_cast<float>(i), 2.0f * i), 0);
    float radius = -1, x = -1, y = -1, limit = 1.0f;
    EXPECT_EQ(SCR_CALCRADIUS(3, 0, &radius, &x, &y, &limit), 130);
}

// ---- Picture output requests ------------------------------------------------------------

class OutputRequests : public zvktest::OutputTest {};

TEST_F(OutputRequests, ClipboardGetsTheDisplayedView) {
    SCR_COPYPICTTOCLIPBOARD();
    const auto handed = clipboardLedger();
    ASSERT_EQ(handed.size(), 1u);
    // The clipboard gets the 512-pixel square at the main image's origin, the view on display.
    EXPECT_TRUE(zvktest::samePixels(handed[0], part(mainImage(), 0, 0, 512)));
    // At (100, 100) the view holds grey 40, so its pixels came over unchanged.
    EXPECT_EQ(handed[0].colourAt(100, 100), plat::makeColourRef(40, 40, 40));
    EXPECT_FALSE(kxb::outputState().clipboardRequested);
}

TEST_F(OutputRequests, BitmapFileWrittenAtTheNextView) {
    // While "silent" the request waits for the next view.
    plat::profileWrite("SYSTEM", "silent", "1");
    const std::string path = dataPath("next view.bmp");
    ASSERT_EQ(SCR_COPYPICTTOFILE(path.c_str()), 0);
    EXPECT_TRUE(kxb::outputState().fileRequested);
    EXPECT_EQ(kxb::outputState().targetFile, path);
    // No file may exist before the display call; it is written only with the next view.
    EXPECT_FALSE(plat::readBmp(path));
    KXB_DISPLAY();
    std::string error;
    const auto file = plat::readBmp(path, &error);
    ASSERT_TRUE(file) << error;
    EXPECT_TRUE(zvktest::samePixels(file->image, part(mainImage(), 0, 0, 512)));
    EXPECT_FALSE(kxb::outputState().fileRequested);

    // An empty name and a 5000-character name are refused, and neither sets a request.
    for (const std::string& bad : {std::string(), std::string(5000, 'a')})
        EXPECT_EQ(SCR_COPYPICTTOFILE(bad.c_str()), -1);
    EXPECT_EQ(SCR_COPYPICTTOFILE(nullptr), -1);
    EXPECT_FALSE(kxb::outputState().fileRequested);
}

TEST_F(OutputRequests, PrintWithMarginsOnTheDefaultPrinter) {
    plat::profileWrite("SYSTEM", "silent", "1");
    ASSERT_EQ(SCR_PRINT(10, 10, 10, 10, 1), 0);
    const kxb::OutputState s = kxb::outputState();
    EXPECT_TRUE(s.printRequested);
    // Margins of 10 come back as 136 and 236 on the two axes. The test checks only these numbers.
    EXPECT_EQ(s.margins, (kxb::PrintMargins{136, 236, 136, 236}));
    EXPECT_TRUE(s.squarePicture);
    KXB_DISPLAY();
    ASSERT_EQ(printLedger().size(), 1u);
    EXPECT_FALSE(kxb::outputState().printRequested);

    // Infinite margins: 0 on the left, the whole int32 range on the right.
    ASSERT_EQ(SCR_PRINT(-INFINITY, INFINITY, NAN, 3.4e38f, 0), 0);
    EXPECT_EQ(kxb::outputState().margins, (kxb::PrintMargins{0, INT32_MAX, 0, INT32_MAX}));
    KXB_DISPLAY();

    plat::PrinterDescription dumb = zvktest::fakePrinter600();
    // A printer that cannot stretch pictures makes the call return -1. So does having no default
    // printer, at 625.
    dumb.canStretchPictures = false;
    plat::setDefaultPrinter(dumb);
    EXPECT_EQ(SCR_PRINT(10, 10, 10, 10, 0), -1);
    plat::setDefaultPrinter(std::nullopt);
    EXPECT_EQ(SCR_PRINT(NAN, INFINITY, -1, 1e30f, 0), -1);
    EXPECT_FALSE(kxb::outputState().printRequested);
    KXB_DISPLAY();
    // The display after the clamped margins printed nothing, so the ledger still holds only the
    // first print.
    EXPECT_EQ(printLedger().size(), 1u) << "the print with infinite margins has no room on the page";
}

}  // namespace

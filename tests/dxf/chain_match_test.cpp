// Guards chain matching: a host sequence found along the point chain as last
// drawn, the mean offset in picture pixels, the tolerance and the counter.
// Add an offset case to the table in FindsTheShift; the chain is a
// random walk, so no start but the true one has the same shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ZVK_KXBd.h"
#include "dxf/hd_dxf_match.h"
#include "platform/profile.h"
#include "tests/support/overlay_fixture.h"

namespace zvktest {
namespace {

// A walk of steps of 10 to 30 pixels in x and y (a fixed pseudo-random
// sequence): one index off along it changes every difference vector by far
// more than any tolerance, so only the true start matches.
plat::Point walk(int i) {
    static const std::vector<plat::Point> points = [] {
        std::vector<plat::Point> p(400);
        uint32_t seed = 12345;
        auto step = [&seed] {
            seed = seed * 1103515245u + 12345u;
            const int v = 10 + static_cast<int>((seed >> 16) % 21);
            return (seed >> 8) & 1 ? v : -v;
        };
        for (size_t k = 1; k < p.size(); ++k) p[k] = {p[k - 1].x + step(), p[k - 1].y + step()};
        return p;
    }();
    return points.at(static_cast<size_t>(i));
}

class ChainMatchTest : public OverlayTest {
protected:
    // The chain as the display last drew it: walk points first..first+count-1.
    static void drawnChain(int first, int count) {
        kxb::LibGuard guard;
        scro::ScreenObjectStore& st = scro::Store();
        st.chainCount = count;
        for (int i = 0; i < count; ++i) st.chainPixels[static_cast<size_t>(i)] = walk(first + i);
    }
    // Host points (x, y pairs): the walk moved by (mx, my).
    static std::vector<int32_t> host(int first, int count, int mx, int my) {
        std::vector<int32_t> xy;
        for (int i = 0; i < count; ++i) {
            const plat::Point p = walk(first + i);
            xy.push_back(p.x + mx);
            xy.push_back(p.y + my);
        }
        return xy;
    }
    struct Result {
        int32_t code = -1;
        float dx = 99, dy = 99;
    };
    static Result search(const std::vector<int32_t>& xy, int32_t& counter) {
        Result r;
        r.code = HD_SMDD(xy.data(), static_cast<int32_t>(xy.size() / 2) - 1, &r.dx, &r.dy, &counter);
        return r;
    }
};

TEST_F(ChainMatchTest, FindsTheShift) {
    const struct {
        const char* name;
        int chainFirst, chainCount, hostFirst, hostCount, zoom;
        float dx, dy;
    } cases[] = {
        {"same length", 0, 200, 0, 200, 1, 4, 2},
        {"zoom 2 halves it", 0, 200, 0, 200, 2, 2, 1},
        {"host is a piece of the chain", 0, 200, 50, 100, 1, 4, 2},
        {"chain is a piece of the host", 30, 100, 0, 200, 1, 4, 2},
        {"three vectors are enough", 0, 200, 20, 33, 1, 4, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setZoom(c.zoom, c.zoom);
        drawnChain(c.chainFirst, c.chainCount);
        int32_t counter = 0;
        const Result r = search(host(c.hostFirst, c.hostCount, 4, -2), counter);
        EXPECT_EQ(r.code, 0);
        EXPECT_FLOAT_EQ(r.dx, c.dx);
        EXPECT_FLOAT_EQ(r.dy, c.dy);
        EXPECT_EQ(counter, 2);
    }
}

TEST_F(ChainMatchTest, NoMatchGives402AndZeroOffset) {
    drawnChain(0, 200);
    int32_t counter = 0;
    // 32 points (last index 31) give two vectors only.
    Result r = search(host(20, 32, 4, -2), counter);
    EXPECT_EQ(r.code, 402);
    EXPECT_EQ(r.dx, 0.0f);
    EXPECT_EQ(r.dy, 0.0f);
    EXPECT_EQ(counter, 2);
    // A different shape: a straight line.
    std::vector<int32_t> line;
    for (int i = 0; i < 100; ++i) line.insert(line.end(), {100 + i, 300});
    EXPECT_EQ(search(line, counter).code, 402);
    EXPECT_EQ(counter, 3);

    // An empty chain answers at once and leaves the counter.
    drawnChain(0, 0);
    counter = 5;
    r = search(host(0, 200, 4, -2), counter);
    EXPECT_EQ(r.code, 402);
    EXPECT_EQ(r.dx, 0.0f);
    EXPECT_EQ(counter, 5);
}

TEST_F(ChainMatchTest, ToleranceFollowsCounterSettingAndZoom) {
    const struct {
        int32_t counter, maxMyDiff;
        double zoom;
        int32_t tolerance;
    } cases[] = {{1, 10, 1, 5}, {2, 10, 1, 5}, {1, 2, 1, 3}, {2, 2, 1, 2}, {1, 2, 4, 7}, {1, 2, 2, 4}, {3, 20, 1, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(hd::ChainMatchTolerance(c.counter, c.maxMyDiff, c.zoom), c.tolerance)
            << c.counter << " " << c.maxMyDiff << " " << c.zoom;

    // Every difference vector of the host off by 3 pixels in x: the mean
    // error is 19 * 3 / 20 = 2.85, inside 3 but not inside 2.
    drawnChain(0, 200);
    std::vector<int32_t> xy = host(0, 200, 4, -2);
    for (size_t i = 10; i < 200; i += 10) xy[2 * i] += 3;
    ASSERT_TRUE(plat::profileWrite("DXF", "maxMyDiff", "1"));  // raised to 2: no wider tolerance
    int32_t counter = 0;
    EXPECT_EQ(search(xy, counter).code, 0);
    EXPECT_EQ(search(xy, counter).code, 402);
    ASSERT_TRUE(plat::profileWrite("DXF", "maxMyDiff", "10"));
    EXPECT_EQ(search(xy, counter).code, 0);
}

TEST_F(ChainMatchTest, VectorListsStopAt299) {
    std::vector<plat::Point> points(4000);
    for (size_t i = 0; i < points.size(); ++i) points[i] = {static_cast<int>(i), 0};
    const hd::DiffVectorList list = hd::BuildVectorList(points, 5);
    EXPECT_EQ(list.count, hd::kMaxDiffVectors);
    EXPECT_EQ(list.entries[0].index, 5);
    EXPECT_EQ(list.entries[0].dx, -10.0f);
    EXPECT_EQ(list.entries[298].index, 5 + 10 * 298);
    EXPECT_EQ(list.entries[298].dx, -2990.0f);  // measured from the start point
    // s + 10 m <= last - 2: 33 points hold three vectors, 32 two.
    EXPECT_EQ(hd::BuildVectorList(std::span(points).first(33), 0).count, 3);
    EXPECT_EQ(hd::BuildVectorList(std::span(points).first(32), 0).count, 2);
}

}  // namespace
}  // namespace zvktest

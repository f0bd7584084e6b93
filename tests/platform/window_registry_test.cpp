// Guards the window, bitmap and device-context registries: unknown ids do
// nothing, change reports name the changed rectangle, a vanished window
// stops a context, and drawing from several threads (run under
// ThreadSanitizer in the tsan tree). Add a row to kUnknownIdCalls for a new
// call that takes an id.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/dc.h"
#include "platform/window.h"
#include "tests/support/pixel_text.h"

namespace {

using namespace plat;

constexpr ColourRef kRed = 0x0000FF, kBlue = 0xFF0000;

// Each call with an unknown id answers "nothing" and changes nothing.
TEST(Registry, UnknownIdsDoNothing) {
    // The bitmap is made first so that its live id can be offered to every window and context call
    // below. That checks that the registries keep ids of one kind apart, not only that they turn
    // away ids never issued.
    const int32_t bitmap = createBitmap(4, 4);
    const int32_t unknown = 987654321;
    struct Call {
        const char* name;
        // Returns true when the call gave its "nothing" answer for the id: false, an empty image,
        // a zero id or a null pointer, depending on what the call returns.
        std::function<bool(int32_t)> refuses;
    } calls[] = {
        {"isWindow", [](int32_t id) { return !isWindow(id); }},
        {"windowClientSize", [](int32_t id) { return !windowClientSize(id); }},
        {"windowImage", [](int32_t id) { return windowImage(id).empty(); }},
        {"readWindowImage", [](int32_t id) { return !readWindowImage(id, [](const uint32_t*, int, int, int) {}); }},
        {"resizeWindow", [](int32_t id) { return !resizeWindow(id, 8, 8); }},
        {"unregisterWindow", [](int32_t id) { return !unregisterWindow(id); }},
        {"setWindowChangeCallback", [](int32_t id) { return !setWindowChangeCallback(id, [](int32_t, const Rect&) {}); }},
        {"Dc::forWindow", [](int32_t id) { return !Dc::forWindow(id).ok(); }},
        {"createWindowDc", [](int32_t id) { return createWindowDc(id) == 0; }},
        {"dcById", [](int32_t id) { return dcById(id) == nullptr; }},
        {"releaseDc", [](int32_t id) { return !releaseDc(id); }},
    };
    // Each call is tried with zero, a large id never handed out, a negative id and the live bitmap
    // id.
    for (const Call& c : calls) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.refuses(0));
        EXPECT_TRUE(c.refuses(unknown));
        EXPECT_TRUE(c.refuses(-1));
        EXPECT_TRUE(c.refuses(bitmap)) << "a bitmap id is no window or context";
    }
    // The bitmap calls take only the unknown id, since the bitmap id made above is valid for them.
    EXPECT_FALSE(isBitmap(unknown));
    EXPECT_FALSE(bitmapSize(unknown));
    EXPECT_FALSE(deleteBitmap(unknown));
    EXPECT_TRUE(bitmapImage(unknown).empty());
    EXPECT_FALSE(Dc::forBitmap(unknown).ok());

    // A context in error takes every call and draws nothing.
    Dc dead = Dc::forWindow(unknown);
    const Point pts[] = {{0, 0}, {3, 3}, {0, 3}};
    dead.lineTo(5, 5);
    dead.rectangle(0, 0, 4, 4);
    dead.ellipse(0, 0, 4, 4);
    dead.arc(0, 0, 4, 4, 1, 1, 2, 2);
    dead.polyline(pts);
    dead.polygon(pts);
    dead.textOut(0, 0, "x");
    // The source here is a working bitmap context, so only the dead destination keeps the copy
    // from drawing.
    dead.stretchBlt({0, 0, 4, 4}, Dc::forBitmap(bitmap), {0, 0, 4, 4});
    EXPECT_EQ(dead.textExtent("x"), (Size{0, 0}));
    EXPECT_EQ(dead.size(), (Size{0, 0}));
    // The bitmap is deleted only after the stretchBlt that opened a context on it.
    deleteBitmap(bitmap);
}

TEST(Registry, SizesOutsideTheLimitsAreRefused) {
    // The rows are zero width, zero height, negative width, one column past 16384, and 16384 by
    // 16384. The last is refused even though 16384 by 2 is accepted below, so no single side alone
    // decides it.
    for (Size s : {Size{0, 5}, Size{5, 0}, Size{-1, 5}, Size{16385, 1}, Size{16384, 16384}}) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        // Zero is the refusal answer of both registering calls.
        EXPECT_EQ(registerWindow(s.width, s.height), 0);
        EXPECT_EQ(createBitmap(s.width, s.height), 0);
    }
    const int32_t w = registerWindow(16384, 2);
    EXPECT_NE(w, 0);
    // A refused resize must keep the old size, as the next line checks.
    EXPECT_FALSE(resizeWindow(w, 0, 0));
    EXPECT_EQ(windowClientSize(w), (Size{16384, 2}));
    unregisterWindow(w);
}

// Change reports: each primitive reports its rectangle (clipped to the
// window) to the window's and the global callback; a DrawScope reports once.
TEST(Registry, ChangeReportsNameTheChangedRectangle) {
    const int32_t w = registerWindow(20, 10);
    std::vector<Rect> own, global;
    setWindowChangeCallback(w, [&](int32_t id, const Rect& r) {
        EXPECT_EQ(id, w);
        own.push_back(r);
    });
    setGlobalChangeCallback([&](int32_t id, const Rect& r) {
        if (id == w) global.push_back(r);
    });
    Dc dc = Dc::forWindow(w);
    dc.setPen({kRed});
    dc.moveTo(2, 3);
    // Only (7,3) is required because the line's end point at x=8 need not be drawn. The report
    // must still cover the whole run from x=2.
    dc.lineTo(8, 3);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(global, own);
    const Rect line = own[0];
    EXPECT_TRUE(line.contains(2, 3) && line.contains(7, 3));
    // Fifty pixels leaves room for a pen margin around a six-pixel line, but rejects a report of
    // the whole 200-pixel window.
    EXPECT_LE(line.width() * line.height(), 10 * 5) << "report much larger than the line";

    dc.moveTo(-50, 9);
    dc.lineTo(50, 9);
    // Intersecting with the band of rows 8 and 9 across all 20 columns leaves the report unchanged
    // only if it lies inside that band. A line from x=-50 to 50 must therefore be clipped to
    // columns 0 to 19.
    EXPECT_EQ(own.back(), (Rect{0, 8, 20, 10}).intersected(own.back()));  // inside the window
    EXPECT_TRUE(own.back().contains(0, 9) && own.back().contains(19, 9));

    own.clear();
    {
        // The two rectangles, (1,1)-(4,4) and (15,6)-(18,9), are reported once when the scope
        // ends, in one rectangle covering both.
        DrawScope scope(dc);
        dc.rectangle(1, 1, 4, 4);
        dc.rectangle(15, 6, 18, 9);
        EXPECT_TRUE(own.empty());
    }
    ASSERT_EQ(own.size(), 1u);
    EXPECT_TRUE(own[0].contains(1, 1) && own[0].contains(17, 8));

    own.clear();
    // An empty function clears a callback, so the rectangle drawn next reaches neither list.
    setWindowChangeCallback(w, {});
    setGlobalChangeCallback({});
    dc.rectangle(1, 1, 4, 4);
    EXPECT_TRUE(own.empty());
    unregisterWindow(w);
}

// A window that goes away while a context is open stops that context; its
// callback is no longer called.
TEST(Registry, ContextOfAVanishedWindowStops) {
    const int32_t w = registerWindow(8, 8);
    int reports = 0;
    setWindowChangeCallback(w, [&](int32_t, const Rect&) { ++reports; });
    Dc dc = Dc::forWindow(w);
    dc.rectangle(0, 0, 4, 4);
    EXPECT_EQ(reports, 1);
    // The context object outlives its window. Drawing with it afterwards must not reach the
    // callback.
    ASSERT_TRUE(unregisterWindow(w));
    dc.rectangle(0, 0, 4, 4);
    EXPECT_FALSE(dc.ok());
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(dc.windowId(), 0);
}

TEST(Registry, ResizeKeepsThePixelsAndReportsTheWholeWindow) {
    const int32_t w = registerWindow(4, 4);
    Dc dc = Dc::forWindow(w);
    dc.setPen({kRed});
    dc.setBrush({BrushStyle::Solid, kRed});
    dc.rectangle(0, 0, 4, 4);
    std::vector<Rect> reports;
    setWindowChangeCallback(w, [&](int32_t, const Rect& r) { reports.push_back(r); });
    // The resize goes from 4 by 4 to 6 by 3, and the report covers the new size once, from (0,0)
    // to (6,3).
    ASSERT_TRUE(resizeWindow(w, 6, 3));
    EXPECT_EQ(reports, (std::vector<Rect>{{0, 0, 6, 3}}));
    EXPECT_EQ(dc.size(), (Size{6, 3}));
    const std::map<ColourRef, char> legend{{0, '.'}, {kRed, 'R'}};
    // The pixels keep their places. The square's fourth row falls outside the new height, and the
    // two new columns start at zero.
    EXPECT_EQ(zvktest::pixelRows(windowImage(w), legend), (std::vector<std::string>{"RRRR..", "RRRR..", "RRRR.."}));
    dc.rectangle(0, 0, 6, 3);  // the open context draws into the new image
    // 6 times 3 gives 18 pixels, all covered by the full-window rectangle.
    EXPECT_EQ(zvktest::countColour(windowImage(w), kRed), 18);
    int stride = 0;
    readWindowImage(w, [&](const uint32_t*, int width, int height, int strideBytes) {
        EXPECT_EQ(width, 6);
        EXPECT_EQ(height, 3);
        stride = strideBytes;
    });
    // Six pixels of four bytes each need at least 24 bytes per row. The row stride may be wider.
    EXPECT_GE(stride, 24);
    unregisterWindow(w);
}

TEST(Registry, ContextIdsLiveUntilReleasedAndSurviveWhileInUse) {
    const int32_t w = registerWindow(4, 4);
    const int32_t bmp = createBitmap(4, 4);
    const int32_t dcId = createWindowDc(w);
    const int32_t bmpDcId = createBitmapDc(bmp);
    ASSERT_NE(dcId, 0);
    ASSERT_NE(bmpDcId, 0);
    EXPECT_NE(dcId, bmpDcId);
    std::shared_ptr<Dc> dc = dcById(dcId);
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc->windowId(), w);
    EXPECT_EQ(dcById(bmpDcId)->bitmapId(), bmp);
    EXPECT_EQ(dcById(dcId), dc);
    EXPECT_TRUE(releaseDc(dcId));
    // After release the id resolves to null, but the shared pointer still held here keeps the
    // context alive and drawing.
    EXPECT_FALSE(dcById(dcId));
    dc->setBrush({BrushStyle::Solid, kBlue});
    dc->rectangle(0, 0, 4, 4);  // still usable by its holder
    EXPECT_EQ(windowImage(w).colourAt(1, 1), kBlue);
    EXPECT_TRUE(releaseDc(bmpDcId));
    unregisterWindow(w);
    deleteBitmap(bmp);
}

// Two threads draw, each into its own window and both into one shared
// window (into separate halves), while a third copies the shared window's
// image as a host would after every report.
TEST(Registry, ThreadsDrawIntoOwnAndSharedWindows) {
    constexpr int kRounds = 150;
    const int32_t shared = registerWindow(64, 32);
    const int32_t own[2] = {registerWindow(32, 32), registerWindow(32, 32)};
    std::atomic<int> sharedReports{0};
    std::atomic<bool> done{false};
    setWindowChangeCallback(shared, [&](int32_t, const Rect&) { sharedReports.fetch_add(1); });
    auto painter = [&](int index, ColourRef colour) {
        Dc mine = Dc::forWindow(own[index]);
        Dc common = Dc::forWindow(shared);
        const int32_t bmp = createBitmap(8, 8);
        Dc bitmap = Dc::forBitmap(bmp);
        for (Dc* dc : {&mine, &common, &bitmap}) {
            dc->setPen({colour});
            dc->setBrush({BrushStyle::Solid, colour});
        }
        for (int i = 0; i < kRounds; ++i) {
            mine.ellipse(i % 8, 0, 32, 32);
            mine.textOut(2, 2, "x");
            bitmap.rectangle(0, 0, 8, 8);
            // Each painter stretches its 8 by 8 bitmap into its own 32-column half of the 64 by 32
            // shared window, so the two halves never overlap.
            common.stretchBlt({index * 32, 0, index * 32 + 32, 32}, bitmap, {0, 0, 8, 8});
            // This copy goes from the shared window into the painter's own window. It reads the
            // shared window while the other thread writes to it.
            mine.bitBlt(0, 0, 16, 16, common, index * 32, 0);
        }
        deleteBitmap(bmp);
    };
    std::thread host([&] {
        // The host copies the shared image until both painters have finished. Every copy taken
        // mid-draw must still have the full width.
        while (!done.load()) {
            const Image img = windowImage(shared);
            EXPECT_EQ(img.width, 64);
        }
    });
    std::thread a(painter, 0, kRed), b(painter, 1, kBlue);
    a.join();
    b.join();
    done.store(true);
    host.join();
    // Only stretchBlt draws into the shared window, once per round for each painter: 2 times 150
    // reports.
    EXPECT_EQ(sharedReports.load(), 2 * kRounds);
    const Image img = windowImage(shared);
    // Each half is 32 by 32, so 1024 pixels are in its painter's colour.
    EXPECT_EQ(zvktest::countColour(img, kRed), 32 * 32);
    EXPECT_EQ(zvktest::countColour(img, kBlue), 32 * 32);
    // (3,3) lies inside the 16 by 16 block copied back from the painter's own half, so it carries
    // that painter's colour.
    EXPECT_EQ(windowImage(own[0]).colourAt(3, 3), kRed);
    EXPECT_EQ(windowImage(own[1]).colourAt(3, 3), kBlue);
    setWindowChangeCallback(shared, {});
    for (int32_t w : {shared, own[0], own[1]}) unregisterWindow(w);
}

}  // namespace

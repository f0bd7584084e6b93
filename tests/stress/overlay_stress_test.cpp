// Guards the overlay's sharing between the live thread, which draws the
// picture drawing at every display, and the host's thread, which loads,
// turns, drags and zooms it: under ThreadSanitizer nothing may be reported,
// every display sees either the old or the new drawing whole, and after the
// last change the display shows that view, not a layer of an earlier one.
// A new case adds host calls to the loop of the host thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ZVK_KXBd.h"
#include "platform/clock.h"
#include "platform/dc.h"
#include "platform/window.h"
#include "station/scr_compose.h"
#include "tests/support/overlay_fixture.h"

namespace {

using zvktest::DxfText;

// A drawing of many short lines (so reading it takes a while) in a colour.
std::string manyLines(int count, int colour) {
    DxfText body;
    for (int i = 0; i < count; ++i) {
        const double y = -1.0 + 2.0 * i / count;
        body.add(DxfText::line(-1, y, 1, y + 0.01, colour));
    }
    body.add(DxfText::insert("M", 0.5, 0.5, 15));
    return DxfText::file(body, -1, -1, 1, 1, DxfText::block("M", DxfText::circle(0, 0, 0.2, colour)));
}

class OverlayStress : public zvktest::OverlayTest {};

TEST_F(OverlayStress, LoadingWhileTheLiveThreadDrawsReportsNothing) {
    const std::string red = zvktest::writeDataFile("red.dxf", manyLines(400, 1));
    const std::string green = zvktest::writeDataFile("green.dxf", manyLines(300, 3));
    ASSERT_EQ(HD_RASDIA(red.c_str()), 2001);

    std::atomic<bool> done{false};
    std::atomic<int> displays{0};
    std::atomic<int> mixed{0};
    std::thread live([&] {
        const int32_t bitmap = plat::createBitmap(512, 512);
        plat::Dc clear = plat::Dc::forBitmap(bitmap);
        clear.setBrush({plat::BrushStyle::Solid, 0});
        for (int pass = 0; !done.load(); ++pass) {
            // As the display composes, under the library lock: the store with
            // object 2001, then a hit test.
            {
                kxb::LibGuard composing;
                clear.rectangle(-1, -1, 600, 600);
                scr::DrawAllObjects(bitmap);
                scr::ObjectAtPoint(300, 300);
            }
            ++displays;
            if (pass % 4 != 0) continue;
            // A display shows one drawing whole: never red and green together.
            const plat::Image img = plat::bitmapImage(bitmap);
            bool hasRed = false, hasGreen = false;
            for (uint32_t p : img.pixels) {
                hasRed |= plat::colourOfPixel(p) == 0x0000FF;
                hasGreen |= plat::colourOfPixel(p) == 0x00FF00;
            }
            if (hasRed && hasGreen) ++mixed;
        }
        plat::deleteBitmap(bitmap);
    });

    for (int i = 0; i < 24; ++i) {
        const int seen = displays.load();
        EXPECT_EQ(HD_RASDIA((i % 2 ? red : green).c_str()), 2001);
        HD_NPACD(7.0f);
        HD_NPABA(0.1f, 0.2f, static_cast<float>(i));
        HD_MP(i, i);
        HD_MDPCD(0.01f, 0.0f);
        HD_RD((i % 2 ? green : red).c_str());
        HD_SZF();
        // Let the live thread draw the new state at least once.
        const double until = plat::nowMs() + 2000.0;
        while (displays.load() < seen + 2 && plat::nowMs() < until) std::this_thread::yield();
    }
    done.store(true);
    live.join();
    EXPECT_GT(displays.load(), 24);
    EXPECT_EQ(mixed.load(), 0);
}

// Host threads drag, turn, shift, zoom and load the drawing while the live
// thread displays it through its layer; once they are done, a display shows
// what drawing the last view straight gives.
TEST_F(OverlayStress, ChangingTheViewWhileTheLiveThreadShowsItLeavesNoStaleLayer) {
    const std::string red = zvktest::writeDataFile("red.dxf", manyLines(300, 1));
    const std::string green = zvktest::writeDataFile("green.dxf", manyLines(200, 3));
    ASSERT_EQ(HD_RASDIA(red.c_str()), 2001);

    std::atomic<bool> done{false};
    std::atomic<int> displays{0};
    std::thread live([&] {
        const int32_t bitmap = plat::createBitmap(512, 512);
        for (; !done.load(); ++displays) scr::DrawAllObjects(bitmap);
        plat::deleteBitmap(bitmap);
    });
    auto waitForDisplays = [&](int n) {
        const int seen = displays.load();
        const double until = plat::nowMs() + 2000.0;
        while (displays.load() < seen + n && plat::nowMs() < until) std::this_thread::yield();
    };
    std::thread turner([&] {
        for (int i = 0; i < 40; ++i) {
            HD_NPACD(3.0f);
            HD_NPABA(0.2f, -0.1f, static_cast<float>(i));
            HD_MDPCD(0.01f, -0.01f);
            waitForDisplays(1);
        }
    });
    for (int i = 0; i < 40; ++i) {
        HD_STAMP(0, 0);
        HD_MP(i, -i);
        HD_STOMP(0, 0);
        {
            kxb::LibGuard guard;
            fgio::DisplayState& d = fgio::displayState();
            d.previousZoomFactor = d.zoomFactor;
            d.zoomFactor = 1 << (i % 4);
            d.zoomCentreX = i % 7;
            d.zoomCentreY = -(i % 5);
        }
        HD_SZF();
        if (i % 10 == 9) {
            EXPECT_EQ(HD_RASDIA((i % 20 == 9 ? green : red).c_str()), 2001);
        }
        waitForDisplays(1);
    }
    turner.join();
    // The last changes: zoomed x2 and turned.
    {
        kxb::LibGuard guard;
        fgio::DisplayState& d = fgio::displayState();
        d.previousZoomFactor = d.zoomFactor;
        d.zoomFactor = 2;
        d.zoomCentreX = d.zoomCentreY = 0;
    }
    HD_SZF();
    HD_NPACA(17.0f);
    waitForDisplays(2);
    done.store(true);
    live.join();

    // The display after the last change, and the same view drawn straight
    // from the snap point that display started from.
    const int32_t shown = plat::createBitmap(512, 512);
    const int32_t straight = plat::createBitmap(512, 512);
    dxf::Pixel start;
    {
        kxb::LibGuard guard;
        start = hd::PictureHolder().snap.lastDrawnPoint;
    }
    scr::DrawAllObjects(shown);
    {
        kxb::LibGuard guard;
        hd::PictureHolder().snap.lastDrawnPoint = start;
    }
    plat::Dc direct = plat::Dc::forBitmap(straight);
    hd::DrawPictureDirectlyForTest(direct);
    const plat::Image a = plat::bitmapImage(shown), b = plat::bitmapImage(straight);
    int differing = 0, lit = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        differing += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
        lit += (b.pixels[i] & 0xFFFFFF) != 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit, 100);
    plat::deleteBitmap(shown);
    plat::deleteBitmap(straight);
}

}  // namespace

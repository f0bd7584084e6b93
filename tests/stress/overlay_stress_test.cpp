// Guards the overlay's sharing between the live thread, which shows the
// picture drawing at every display, the drawing thread, which draws the
// display's views off the library lock, and the host's threads, which load,
// turn, drag, zoom, highlight, hide and draw it: under ThreadSanitizer
// nothing may be reported, every display sees either the old or the new
// drawing whole, and after the last change the display shows that view, as
// drawing it straight does, not a layer of an earlier one. A new case adds
// host calls to the loop of a host thread.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ZVK_KXBd.h"
#include "platform/clock.h"
#include "platform/dc.h"
#include "platform/hooks.h"
#include "platform/window.h"
#include "station/scr_compose.h"
#include "tests/dxf/dxf_drawings.h"
#include "tests/support/child_process.h"
#include "tests/support/hang_watch.h"
#include "tests/support/overlay_fixture.h"

namespace {

using zvktest::DxfText;

// A drawing of many short lines (so reading it takes a while) in a colour.
DxfText manyLines(int count, int colour) {
    DxfText body;
    for (int i = 0; i < count; ++i) {
        const double y = -1.0 + 2.0 * i / count;
        body.add(DxfText::line(-1, y, 1, y + 0.01, colour));
    }
    return body.add(DxfText::insert("M", 0.5, 0.5, 15));
}

std::string linesFile(int count, int colour) {
    return DxfText::file(manyLines(count, colour), -1, -1, 1, 1, DxfText::block("M", DxfText::circle(0, 0, 0.2, colour)));
}

// The live thread's displays, counted; waits for more of them fail the test
// when they do not come.
class Displays {
public:
    void count() { ++n_; }
    int seen() const { return n_.load(); }
    // Waits until n more displays than `from` were seen.
    void waitFor(int n, int from) const {
        const double until = plat::nowMs() + kMostWaitMs;
        while (n_.load() < from + n) {
            if (plat::nowMs() > until) {
                ADD_FAILURE() << "the live thread showed no display for " << kMostWaitMs / 1000 << " s";
                return;
            }
            std::this_thread::yield();
        }
    }
    void waitFor(int n) const { waitFor(n, seen()); }

private:
    // Far longer than any display takes, also under ThreadSanitizer on a busy machine.
    static constexpr double kMostWaitMs = 60'000.0;
    std::atomic<int> n_{0};
};

// The live thread: back-to-back displays of the object pass, counted, from
// its making until stop().
class LiveDisplays : public Displays {
public:
    LiveDisplays()
        : thread_([this] {
              const int32_t bitmap = plat::createBitmap(512, 512);
              for (; !done_.load(); count()) scr::DrawAllObjects(bitmap);
              plat::deleteBitmap(bitmap);
          }) {}
    ~LiveDisplays() { stop(); }
    LiveDisplays(const LiveDisplays&) = delete;
    LiveDisplays& operator=(const LiveDisplays&) = delete;
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Lit pixels that differ between the two bitmaps, and lit pixels of the second.
std::pair<int, int> comparison(int32_t shown, int32_t straight) {
    const plat::Image a = plat::bitmapImage(shown), b = plat::bitmapImage(straight);
    int differing = 0, lit = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        differing += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
        lit += (b.pixels[i] & 0xFFFFFF) != 0;
    }
    return {differing, lit};
}

// After the last change: the host's own display (HD_DDIAD draws the view
// whole) and the live display after it show what drawing the view straight
// from the snap point its layer started from shows.
void expectTheLastViewShown() {
    // What drawing the view straight from the snap point the layer laid
    // over started from shows.
    auto expectAsStraight = [](int32_t bitmap, const hd::LayerRecord& layer) {
        EXPECT_FALSE(layer.stopped);
        const int32_t straight = plat::createBitmap(512, 512);
        {
            kxb::LibGuard guard;
            hd::PictureHolder().snap.lastDrawnPoint = layer.from;
        }
        plat::Dc direct = plat::Dc::forBitmap(straight);
        hd::DrawPictureDirectlyForTest(direct);
        const auto [differing, lit] = comparison(bitmap, straight);
        EXPECT_EQ(differing, 0);
        EXPECT_GT(lit, 100);
        plat::deleteBitmap(straight);
    };
    const int32_t hosts = plat::createBitmap(512, 512);
    const int32_t hostsDc = plat::createBitmapDc(hosts);
    HD_DDIAD(hostsDc);
    expectAsStraight(hosts, hd::DisplayLayerRecord());
    // The display, once its view's layer is complete.
    const int32_t shown = plat::createBitmap(512, 512);
    scr::DrawAllObjects(shown);
    zvktest::displayLayerCompletes();
    scr::DrawAllObjects(shown);
    expectAsStraight(shown, hd::DisplayLayerRecord());
    plat::releaseDc(hostsDc);
    for (int32_t bitmap : {hosts, shown}) plat::deleteBitmap(bitmap);
}

void zoomTo(int32_t zoom, int32_t centreX, int32_t centreY) {
    {
        kxb::LibGuard guard;
        fgio::DisplayState& d = fgio::displayState();
        d.previousZoomFactor = d.zoomFactor;
        d.zoomFactor = zoom;
        d.zoomCentreX = centreX;
        d.zoomCentreY = centreY;
    }
    HD_SZF();
}

class OverlayStress : public zvktest::OverlayTest {};

TEST_F(OverlayStress, LoadingWhileTheLiveThreadDrawsReportsNothing) {
    const std::string red = zvktest::writeDataFile("red.dxf", linesFile(400, 1));
    const std::string green = zvktest::writeDataFile("green.dxf", linesFile(300, 3));
    ASSERT_EQ(HD_RASDIA(red.c_str()), 2001);

    std::atomic<bool> done{false};
    Displays displays;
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
            displays.count();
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
        const int seen = displays.seen();
        EXPECT_EQ(HD_RASDIA((i % 2 ? red : green).c_str()), 2001);
        HD_NPACD(7.0f);
        HD_NPABA(0.1f, 0.2f, static_cast<float>(i));
        HD_MP(i, i);
        HD_MDPCD(0.01f, 0.0f);
        HD_RD((i % 2 ? green : red).c_str());
        HD_SZF();
        // Let the live thread show the new state at least once.
        displays.waitFor(2, seen);
    }
    done.store(true);
    live.join();
    EXPECT_GT(displays.seen(), 24);
    EXPECT_EQ(mixed.load(), 0);
}

// Host threads drag, turn, shift, zoom and load the drawing while the live
// thread displays it through its layer; once they are done, the display
// shows what drawing the last view straight gives.
TEST_F(OverlayStress, ChangingTheViewWhileTheLiveThreadShowsItLeavesNoStaleLayer) {
    const std::string red = zvktest::writeDataFile("red.dxf", linesFile(300, 1));
    const std::string green = zvktest::writeDataFile("green.dxf", linesFile(200, 3));
    ASSERT_EQ(HD_RASDIA(red.c_str()), 2001);

    LiveDisplays displays;
    std::thread turner([&] {
        for (int i = 0; i < 40; ++i) {
            HD_NPACD(3.0f);
            HD_NPABA(0.2f, -0.1f, static_cast<float>(i));
            HD_MDPCD(0.01f, -0.01f);
            displays.waitFor(1);
        }
    });
    for (int i = 0; i < 40; ++i) {
        HD_STAMP(0, 0);
        HD_MP(i, -i);
        HD_STOMP(0, 0);
        zoomTo(1 << (i % 4), i % 7, -(i % 5));
        if (i % 10 == 9) {
            EXPECT_EQ(HD_RASDIA((i % 20 == 9 ? green : red).c_str()), 2001);
        }
        displays.waitFor(1);
    }
    turner.join();
    // The last changes: zoomed x2 and turned.
    zoomTo(2, 0, 0);
    HD_NPACA(17.0f);
    displays.waitFor(2);
    displays.stop();
    expectTheLastViewShown();
}

// A drawing whose views take longer than a display's pass to draw (but less
// than the stop) is shown live while host threads drag, turn, zoom,
// highlight, load, hide and show it, and draw it into their own contexts:
// the drawing thread's views are taken over or abandoned as the content
// changes under them, and after the last change the display shows that
// view whole.
TEST_F(OverlayStress, ASlowDrawingShownLiveWhileHostsChangeItReportsNothing) {
    // Faces filling the picture, as many as take this thread about three
    // passes of processor time drawn straight (measured here), beside lines
    // and turned texts.
    auto slowFile = [](int faces, int colour) {
        return DxfText::file(DxfText(dxfdraw::squareFaces(faces, 3.0, colour)).add(manyLines(100, 2)), -3, -3, 3, 3,
                             DxfText::block("M", DxfText::circle(0, 0, 0.2, 4)));
    };
    auto costOf = [&](int faces) {
        EXPECT_EQ(loadPicture(slowFile(faces, 5)), 2001);
        return zvktest::straightDrawingCpuMs();
    };
    const double fiveFaces = std::max(costOf(5), 0.05);
    const int faces = std::clamp(static_cast<int>(3.0 * hd::kMostDisplayWaitMs / fiveFaces * 5.0), 5, 2000);
    const std::string blue = zvktest::writeDataFile("blue.dxf", slowFile(faces, 5));
    const std::string cyan = zvktest::writeDataFile("cyan.dxf", slowFile(faces, 4));
    ASSERT_EQ(HD_RASDIA(blue.c_str()), 2001);

    LiveDisplays displays;
    std::vector<std::thread> hosts;
    hosts.emplace_back([&] {  // drags and zooms
        for (int i = 0; i < 30; ++i) {
            HD_STAMP(100, 100);
            for (int step = 1; step <= 3; ++step) HD_MP(100 + 7 * step + i, 100 - 3 * step);
            HD_STOMP(0, 0);
            zoomTo(1 << (i % 3), 256 + i, 256 - i);
            displays.waitFor(1);
        }
    });
    hosts.emplace_back([&] {  // turns, shifts and highlights
        for (int i = 0; i < 30; ++i) {
            HD_NPACD(2.0f);
            HD_NPABA(0.3f, 0.1f, static_cast<float>(-i));
            HD_MDPCD(0.01f, 0.02f);
            int32_t cls = 0;
            if (i % 3 == 0) scr::SelectObjectNr(scro::DxfPictureIndex, cls, 0x00FFFF);
            if (i % 3 == 1) scr::DeselectObjectNr(scro::DxfPictureIndex);
            displays.waitFor(1);
        }
    });
    hosts.emplace_back([&] {  // loads, hides and shows, and draws into its own contexts
        const int32_t bitmap = plat::createBitmap(300, 300);
        const int32_t dc = plat::createBitmapDc(bitmap);
        for (int i = 0; i < 12; ++i) {
            EXPECT_EQ(HD_RASDIA((i % 2 ? blue : cyan).c_str()), 2001);
            displays.waitFor(1);
            HD_H();
            HD_DDIAD(dc);
            HD_S();
            if (i % 4 == 3) HD_DD(bitmap);
            displays.waitFor(1);
        }
        plat::releaseDc(dc);
        plat::deleteBitmap(bitmap);
    });
    for (std::thread& t : hosts) t.join();
    // The last changes: zoomed x2 about the middle, turned, no highlight.
    scr::DeselectObjectNr(scro::DxfPictureIndex);
    zoomTo(2, 256, 256);
    HD_NPACA(11.0f);
    displays.waitFor(2);
    displays.stop();
    expectTheLastViewShown();
}

// ---- The threads end before the process's statics ----------------------------------------

// The child's part of the test below (skipped unless started by it): shows
// a slow drawing and returns from the program (exit) the given number of
// milliseconds after its drawing thread began the view.
TEST_F(OverlayStress, ExitWhileASlowViewIsDrawnChild) {
    const char* delay = std::getenv("ZVK_OVERLAY_EXIT_DELAY_MS");
    if (!delay) GTEST_SKIP() << "run by AProgramEndingWhileASlowViewIsDrawnLeavesNoReport";
    plat::setMessageBoxHook([](const std::string&, const std::string&, int) { return int{plat::kIdOk}; });
    ASSERT_EQ(loadPicture(dxfdraw::insertedPolyfaces(60, 4000), "faces.dxf"), 2001);
    const int32_t bitmap = plat::createBitmap(512, 512);
    scr::DrawAllObjects(bitmap);
    const double until = plat::nowMs() + 120'000.0;
    while (hd::DisplayLayerRecord().displayDrawings == 0 && plat::nowMs() < until) std::this_thread::yield();
    ASSERT_GT(hd::DisplayLayerRecord().displayDrawings, 0u);
    plat::sleepMs(std::atol(delay));  // the moment of the end, inside the view or after it
    zvktest::disarmHangWatch();          // the test program's own watch ends as at its return
    std::exit(0);
}

// A host that returns from its program at several moments of a slow view
// (its drawing thread drawing, the redisplay due, both waiting): the
// threads end before anything they use is destroyed, so no sanitizer
// reports anything and the program's exit status is its own.
TEST_F(OverlayStress, AProgramEndingWhileASlowViewIsDrawnLeavesNoReport) {
    for (int delay : {0, 30, 300, 1500}) {
        SCOPED_TRACE(delay);
        const std::string output = plat::dataDir() + "/exit-" + std::to_string(delay) + ".txt";
        const pid_t child = zvktest::startTestProgramAgain("OverlayStress.ExitWhileASlowViewIsDrawnChild", "exit",
                                                           {{"ZVK_OVERLAY_EXIT_DELAY_MS", std::to_string(delay)}},
                                                           output);
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::ifstream in(output);
        const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(WIFEXITED(status)) << said;
        EXPECT_EQ(WEXITSTATUS(status), 0) << said;
        EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
    }
}

}  // namespace

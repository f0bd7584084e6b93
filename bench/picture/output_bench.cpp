// How long a cheap locked call (KXB_GETXYDISPLACEMENT) of the host waits
// while another thread shows a view every 40 ms, as the live thread does,
// and asks for a bitmap file of every view (files 1: SCR_COPYPICTTOFILE,
// which writes "PicSize" x "PicSize" 24-bit pixels and syncs them) or of
// none (files 0, the baseline of the same run). Counters: the longest call
// and the 99.9th-percentile call in milliseconds, and bitmap files written.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ZVK_KXBd.h"
#include "bench/private_folders.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/window.h"

namespace {

constexpr int kSide = 512;
constexpr auto kViewInterval = std::chrono::milliseconds(40);

// A grey station showing a gradient in a main window; its settings in a
// private folder.
int32_t prepareStation() {
    zvkbench::ensurePrivateFolders();
    plat::profileWriteLines("ZVK_KX.ini", {"[SYSTEM]", "colcam=0", "obot=0", "kmt=0", "PicSize=512", "[CON]",
                                           "uProPiX=15.000", "uProPiY=15.000", "[COLPAL]", "COL2=COL2", "[COL2]",
                                           "0 255 0 255 0"});
    kxb::LibGuard guard;
    if (!fgio::storeBuilt()) FG_INIBS();
    GR_LOADPALETTE("[COL2]");
    uint8_t* live = fgio::bufferAddress(1);
    for (int y = -256; y < 256; ++y)
        for (int x = -256; x < 256; ++x) live[fgio::pixelAddress(x, y)] = static_cast<uint8_t>((x + y + 512) / 4);
    const int32_t window = plat::registerWindow(kSide, kSide);
    FG_SETWNDHANDLES(window, 0, 0, 0, 0, 0, 0, 0, 0);
    return window;
}

void BM_LockedCallBesideViews(benchmark::State& state) {
    const bool files = state.range(0) != 0;
    const int32_t window = prepareStation();
    const std::string path = plat::dataDir() + "/view.bmp";
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::thread views([&] {
        auto next = std::chrono::steady_clock::now();
        while (!stop.load()) {
            if (files) {
                SCR_COPYPICTTOFILE(path.c_str());  // asks and shows the view that writes it
                written.fetch_add(1);
            } else {
                KXB_DISPLAY();
            }
            next += kViewInterval;
            std::this_thread::sleep_until(next);
        }
    });
    std::vector<double> waits;
    for (auto _ : state) {
        int32_t x = 0, y = 0;
        const auto start = std::chrono::steady_clock::now();
        KXB_GETXYDISPLACEMENT(&x, &y);
        waits.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // a host calls now and then
    }
    stop.store(true);
    views.join();
    std::sort(waits.begin(), waits.end());
    if (!waits.empty()) {
        state.counters["max_ms"] = waits.back();
        state.counters["p999_ms"] = waits[std::min(waits.size() - 1, waits.size() * 999 / 1000)];
    }
    state.counters["files"] = written.load();
    FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
    plat::unregisterWindow(window);
}
BENCHMARK(BM_LockedCallBesideViews)->ArgName("files")->Arg(0)->Arg(1)->MinTime(3.0)->UseRealTime()->Unit(
    benchmark::kMicrosecond);

}  // namespace

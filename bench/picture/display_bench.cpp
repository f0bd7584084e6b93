// Speed of one composed view (KXB_DISPLAY with the coordinate scale, with and
// without its labels) at display sizes 512 and 1024, grey and colour station,
// and of one coordinate-system drawing alone; beside a memcpy of the display image
// (512 x 512 32-bit pixels) as the baseline of the same run. The counter
// copies is a view's processor time in memcpys of the display image, timed
// right after it.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <time.h>

#include <cstring>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "bench/private_folders.h"
#include "picture/fgio.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/profile.h"
#include "platform/window.h"

namespace {

constexpr int kSide = 512;

// The settings of a station; in a private folder, so a
// person's own settings are never read or written.
struct PrivateSettings {
    PrivateSettings() {
        zvkbench::ensurePrivateFolders();
        plat::profileWriteLines("ZVK_KX.ini", {"[SYSTEM]", "colcam=0", "obot=0", "kmt=0", "skdf=50", "PicSize=512",
                                               "[CON]", "uProPiX=15.000", "uProPiY=15.000", "[COLPAL]",
                                               "COL2=COL2", "[COL2]", "0 100 0 200 0", "100 150 200 0 0",
                                               "150 160 0 0 255", "160 250 225 250 255", "250 255 255 255 255"});
    }
} g_settings;

uint8_t scene(int x, int y) {
    if ((x + 60) * (x + 60) + (y - 40) * (y - 40) < 80 * 80) return 235;
    if (x >= 60 && x < 180 && y >= -150 && y < -60) return 20;
    return static_cast<uint8_t>(70 + (x + 256) / 5 + (y + 256) / 10);
}

// A built store of the asked kind showing the scene, with a main window.
int32_t prepareStation(bool colour, int32_t scaleCode) {
    kxb::LibGuard guard;
    if (!fgio::storeBuilt() || fgio::colourCamera() != colour) {
        FG_DEINIBS();
        plat::profileWrite("SYSTEM", "colcam", colour ? "1" : "0");
        fgio::reloadAtNextUse();
        FG_INIBS();
    }
    initype::refreshDisplayCon();
    GR_LOADPALETTE("[COL2]");
    uint8_t* live = fgio::bufferAddress(1);
    for (int y = -256; y < 256; ++y)
        for (int x = -256; x < 256; ++x) live[fgio::pixelAddress(x, y)] = scene(x, y);
    if (uint8_t* picture = fgio::colourPicture())
        for (int i = 0; i < kSide * kSide; ++i) {
            const uint8_t g = live[i];
            picture[4 * i] = g;
            picture[4 * i + 1] = static_cast<uint8_t>(255 - g);
            picture[4 * i + 2] = static_cast<uint8_t>(g / 2);
        }
    fgio::displayState().gridOrder = 0;  // the scale over the objects
    const int32_t window = plat::registerWindow(kSide, kSide);
    FG_SETWNDHANDLES(window, 0, 0, scaleCode, 0, 0, 0, 0, 0);
    return window;
}

// This thread's processor time in microseconds: on a busy machine wall-clock
// times would count other processes' turns.
double cpuMicroseconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Mean microseconds of one memcpy of the display image (512 x 512 32-bit pixels).
double copyMicroseconds() {
    std::vector<uint32_t> from(kSide * kSide, 0x00808080u), to(kSide * kSide);
    constexpr int kRuns = 200;
    const double start = cpuMicroseconds();
    for (int i = 0; i < kRuns; ++i) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
    return (cpuMicroseconds() - start) / kRuns;
}

// Args: display size, labels (SYSTEM "kmt"; 0 on a fresh station).
void BM_Display(benchmark::State& state, bool colour) {
    const int32_t scaleCode = state.range(0) == 1024 ? -1 : 0;
    plat::profileWrite("SYSTEM", "kmt", state.range(1) != 0 ? "1" : "0");
    const int32_t window = prepareStation(colour, scaleCode);
    const double start = cpuMicroseconds();
    for (auto _ : state) KXB_DISPLAY();
    const double viewUs = (cpuMicroseconds() - start) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
    state.counters["copies"] = viewUs / copyMicroseconds();
    FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
    plat::unregisterWindow(window);
}
BENCHMARK_CAPTURE(BM_Display, grey, false)
    ->ArgNames({"size", "labels"})
    ->Args({512, 0})
    ->Args({512, 1})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Display, colour, true)
    ->ArgNames({"size", "labels"})
    ->Args({512, 0})
    ->Args({512, 1})
    ->Args({1024, 0})
    ->Args({1024, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_CoordinateSystem(benchmark::State& state) {
    plat::profileWrite("SYSTEM", "kmt", state.range(0) != 0 ? "1" : "0");
    const int32_t window = prepareStation(false, 0);
    const int32_t bitmap = plat::createBitmap(kSide, kSide);
    for (auto _ : state) DRW2_KOORDINTOBMP(15.0, 15.0, bitmap, 1);
    plat::deleteBitmap(bitmap);
    FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
    plat::unregisterWindow(window);
}
BENCHMARK(BM_CoordinateSystem)->ArgName("labels")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Baseline: copying the display image once.
void BM_CopyDisplayImage(benchmark::State& state) {
    std::vector<uint32_t> from(kSide * kSide, 0x00808080u), to(kSide * kSide);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSide * kSide * 4);
}
BENCHMARK(BM_CopyDisplayImage)->Unit(benchmark::kMicrosecond);

}  // namespace

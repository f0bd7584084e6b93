// What the DXF overlay costs a live picture, side by side over the drawings
// of tests/dxf/dxf_drawings.h and the shared 50 MB drawing (bench_drawing.h),
// each in a 512 x 512 picture at true scale with 10 um pixels:
//   - LivePassUnchanged: a live pass (the picture cleared, then the object
//     pass) while the view stays, as between two changes of a live picture;
//   - ViewChange: the drawing turned a little, then two displays of it
//     (HD_DDIAD, as a host's own call draws the view whole): `drawings` is
//     how many times the layer was drawn for each view;
//   - HostCallWhileSlowViewDrawn: a live thread shows a drawing whose every
//     view takes a second of drawing (sixty inserts of 4,000 faces) while
//     the host turns it: the time one host call (a turn) takes, which waits
//     for whatever holds the library lock;
//   - SlowViewOnLargeTarget: one view of 4,000 faces filling a host's
//     bitmap of 2048 or 4096 pixels square (HD_DDIAD), stopped at its time:
//     the whole call's wall and processor time;
//   - HostCallOnOneBusyCore: every thread of the process on one processor
//     beside 6 busy threads, a live thread showing a dial of 1,440 labels
//     over the picture while the host turns it every 20 ms: the wait of
//     each host call (median and longest);
//   - ViewChangePassOnOneBusyCore: the same processor, no live thread: a
//     turn of the dial, then one display pass, timed;
//   - LayerMemory: what a host's call that draws the view into a target of
//     512 to 8192 pixels square (the display zoomed to fill it) leaves the
//     process holding (resident memory after less before; the layers kept,
//     all targets together), and the call's time, for the dial (labels
//     spread thin) and 4,000 faces (the target painted whole).
// Run with --benchmark_filter=Layer or one of the names above.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <vector>
#include <string>
#include <thread>

#include "ZVK_KXBd.h"
#include "bench/dxf/bench_drawing.h"
#include "bench/dxf/bench_station.h"
#include "dxf/hd_dxf.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "station/scr_compose.h"
#include "tests/dxf/dxf_drawings.h"
#include "tests/support/busy_processor.h"

namespace {

using dxfbench::Picture;

enum Kind : int {
    kNone,
    kLarge,
    kTurnedTexts,
    kFilledFaces,
    kFlange,
    kDial,
    kSnapCycle,
    kSlowInserts,
    kDialInView,
    kKinds
};

const char* nameOf(int kind) {
    static const char* names[] = {"none",  "50MB",      "1000 turned texts",      "4000 filled faces",
                                  "flange", "dial 1440", "snap cycle + 1000 texts", "60 x 4000 faces",
                                  "dial 1440 over the picture"};
    return names[kind];
}

std::string writeTemp(const std::string& name, const std::string& bytes) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zvk_dxf_layer_" + std::to_string(::getpid()) + "_" + name))
                                 .string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string drawingOf(int kind) {
    switch (kind) {
        case kTurnedTexts: return dxfdraw::entitiesOf(dxfdraw::turnedText, 1000);
        case kFilledFaces: return dxfdraw::drawingFile([](dxfdraw::Writer& w) { w.text += dxfdraw::squareFaces(4000, 3.0, 5); });
        case kFlange: return dxfdraw::flange(24);
        case kDial: return dxfdraw::dial(1440);
        case kSnapCycle: return dxfdraw::snapCycle(1000);
        case kSlowInserts: return dxfdraw::insertedPolyfaces(60, 4000);
        case kDialInView:
            // The dial's labels and ticks on a circle of 2 mm, within the
            // picture's +-2.56 mm.
            return dxfdraw::entitiesOf(
                [](dxfdraw::Writer& w, int k, double, double) {
                    const double deg = 0.25 * k, a = deg * std::numbers::pi / 180.0;
                    w.line(1.8 * std::cos(a), 1.8 * std::sin(a), 1.9 * std::cos(a), 1.9 * std::sin(a));
                    w.textAt(2.0 * std::cos(a), 2.0 * std::sin(a), 0.06, std::to_string(k), deg);
                },
                1440);
        default: return {};
    }
}

// Loads the drawing of the kind into the picture (once while it stays the
// same kind); false when it was not kept.
bool show(int kind) {
    static int loaded = -1;
    dxfbench::station();
    if (loaded == kind) return true;
    loaded = kind;
    hd::ReturnToLoadStateForTest();
    if (kind == kNone) return true;
    if (kind == kLarge) {
        HD_RASDIA(dxfbench::benchFile().path.c_str());
    } else {
        static std::string paths[kKinds];
        if (paths[kind].empty()) paths[kind] = writeTemp(std::to_string(kind) + ".dxf", drawingOf(kind));
        HD_RASDIA(paths[kind].c_str());
    }
    return dxfbench::drawingKept(true);
}

// A live pass: the picture cleared (as a frame paints it), then the object
// pass with the drawing.
void BM_LivePassUnchanged(benchmark::State& state) {
    const auto kind = static_cast<int>(state.range(0));
    state.SetLabel(nameOf(kind));
    if (!show(kind)) state.SkipWithError("the drawing was not kept");
    HD_NPACA(0.0f);
    Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    // The view's first display draws it (a view taking longer than a pass is
    // waited for here, as a later pass would show it).
    const int32_t first = plat::createBitmapDc(picture.bitmap);
    HD_DDIAD(first);
    plat::releaseDc(first);
    const uint64_t drawings = hd::LayerDrawings();
    for (auto _ : state) {
        dxfbench::clear(dc);
        scr::DrawAllObjects(picture.bitmap);
    }
    state.counters["drawings"] = static_cast<double>(hd::LayerDrawings() - drawings);
}
BENCHMARK(BM_LivePassUnchanged)->DenseRange(kNone, kSlowInserts)->Unit(benchmark::kMillisecond);

void BM_ViewChange(benchmark::State& state) {
    const auto kind = static_cast<int>(state.range(0));
    state.SetLabel(nameOf(kind));
    if (!show(kind)) state.SkipWithError("the drawing was not kept");
    Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    const int32_t display = plat::createBitmapDc(picture.bitmap);
    const uint64_t drawings = hd::LayerDrawings();
    static int view = 0;  // each step a view no run had before
    for (auto _ : state) {
        HD_NPACA(static_cast<float>(++view * 37 % 3600) / 10.0f);
        for (int pass = 0; pass < 2; ++pass) {
            dxfbench::clear(dc);
            HD_DDIAD(display);
        }
    }
    plat::releaseDc(display);
    HD_NPACA(0.0f);
    state.counters["drawings"] =
        benchmark::Counter(static_cast<double>(hd::LayerDrawings() - drawings), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ViewChange)->DenseRange(kLarge, kSnapCycle)->Unit(benchmark::kMillisecond);

// The live thread's passes, back to back, until stopped.
class LiveThread {
public:
    LiveThread()
        : thread_([this] {
              Picture picture;
              plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
              while (!done_.load()) {
                  dxfbench::clear(dc);
                  scr::DrawAllObjects(picture.bitmap);
                  ++passes_;
              }
          }) {}
    ~LiveThread() {
        done_ = true;
        thread_.join();
    }
    uint64_t passes() const { return passes_.load(); }

private:
    std::atomic<bool> done_{false};
    std::atomic<uint64_t> passes_{0};
    std::thread thread_;
};

// The host turns the drawing a little every 20 ms, as a drag does, while
// the live thread shows it: each turn is timed (it takes the library lock,
// and waits for whatever holds it).
void BM_HostCallWhileSlowViewDrawn(benchmark::State& state) {
    state.SetLabel(nameOf(kSlowInserts));
    if (!show(kSlowInserts)) state.SkipWithError("the drawing was not kept");
    LiveThread live;
    static int view = 0;
    double longest = 0.0;
    for (auto _ : state) {
        const double from = plat::nowMs();
        HD_NPACA(static_cast<float>(++view * 37 % 3600) / 10.0f);
        longest = std::max(longest, plat::nowMs() - from);
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest;
    state.counters["passes"] = static_cast<double>(live.passes());
}
BENCHMARK(BM_HostCallWhileSlowViewDrawn)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

double processorMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The display zoomed so that a side x side target shows the faces over all
// of it.
void zoomTo(int side) {
    {
        kxb::LibGuard guard;
        fgio::DisplayState& d = fgio::displayState();
        d.previousZoomFactor = d.zoomFactor;
        d.zoomFactor = side / dxfbench::kSide;
        d.zoomCentreX = d.zoomCentreY = dxfbench::kSide / 2;
    }
    HD_SZF();
}

void BM_SlowViewOnLargeTarget(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    state.SetLabel(std::to_string(side) + " x " + std::to_string(side));
    if (!show(kFilledFaces)) state.SkipWithError("the drawing was not kept");
    zoomTo(side);
    const int32_t bitmap = plat::createBitmap(side, side);
    const int32_t dc = plat::createBitmapDc(bitmap);
    int view = 0;
    double processor = 0.0;
    for (auto _ : state) {
        HD_NPACA(static_cast<float>(++view % 2));
        const double from = processorMs();
        HD_DDIAD(dc);
        processor += processorMs() - from;
    }
    state.counters["processor_ms"] = benchmark::Counter(processor, benchmark::Counter::kAvgIterations);
    plat::releaseDc(dc);
    plat::deleteBitmap(bitmap);
    HD_NPACA(0.0f);
    zoomTo(dxfbench::kSide);
}
BENCHMARK(BM_SlowViewOnLargeTarget)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();


constexpr int kBusyThreads = 6;

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_HostCallOnOneBusyCore(benchmark::State& state) {
    state.SetLabel(nameOf(kDialInView));
    if (!show(kDialInView)) state.SkipWithError("the drawing was not kept");
    zvktest::OneBusyProcessor core(kBusyThreads);
    LiveThread live;
    static int view = 0;
    std::vector<double> waits;
    for (auto _ : state) {
        const double from = plat::nowMs();
        HD_NPACA(static_cast<float>(++view * 37 % 3600) / 10.0f);
        waits.push_back(plat::nowMs() - from);
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        state.ResumeTiming();
    }
    state.counters["median_ms"] = medianOf(waits);
    state.counters["longest_ms"] = *std::max_element(waits.begin(), waits.end());
    state.counters["passes"] = static_cast<double>(live.passes());
}
BENCHMARK(BM_HostCallOnOneBusyCore)->Unit(benchmark::kMillisecond)->Iterations(40)->UseRealTime();

void BM_ViewChangePassOnOneBusyCore(benchmark::State& state) {
    state.SetLabel(nameOf(kDialInView));
    if (!show(kDialInView)) state.SkipWithError("the drawing was not kept");
    zvktest::OneBusyProcessor core(kBusyThreads);
    Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    static int view = 0;
    std::vector<double> passes;
    for (auto _ : state) {
        HD_NPACA(static_cast<float>(++view * 37 % 3600) / 10.0f);
        const double from = plat::nowMs();
        dxfbench::clear(dc);
        scr::DrawAllObjects(picture.bitmap);
        passes.push_back(plat::nowMs() - from);
    }
    state.counters["median_ms"] = medianOf(passes);
    state.counters["longest_ms"] = *std::max_element(passes.begin(), passes.end());
}
BENCHMARK(BM_ViewChangePassOnOneBusyCore)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// Resident bytes of the process.
double residentMb() {
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void BM_LayerMemory(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const auto kind = static_cast<int>(state.range(1));
    state.SetLabel(std::string(nameOf(kind)) + ", " + std::to_string(side) + " x " + std::to_string(side));
    if (!show(kind)) state.SkipWithError("the drawing was not kept");
    zoomTo(side);
    const int32_t bitmap = plat::createBitmap(side, side);
    const int32_t dc = plat::createBitmapDc(bitmap);
    static int view = 0;
    double held = 0.0, wall = 0.0;
    for (auto _ : state) {
        ::malloc_trim(0);
        const double before = residentMb();
        const double from = plat::nowMs();
        HD_NPACA(static_cast<float>(++view % 7));
        HD_DDIAD(dc);
        wall = plat::nowMs() - from;
        ::malloc_trim(0);
        held = residentMb() - before;
    }
    state.counters["held_MB"] = held;
    state.counters["layers_MB"] = static_cast<double>(hd::LayerBytes()) / (1 << 20);
    state.counters["call_ms"] = wall;
    plat::releaseDc(dc);
    plat::deleteBitmap(bitmap);
    HD_NPACA(0.0f);
    zoomTo(dxfbench::kSide);
}
BENCHMARK(BM_LayerMemory)
    ->ArgsProduct({{512, 2048, 4096, 8192}, {kDialInView, kFilledFaces}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

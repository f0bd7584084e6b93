// Speed of one live pass (KXB_LIVE: a picture from the simulated camera,
// running free with SYSTEM "sleep" 0, into frame buffer 1, the operand
// operation, and the view into a 512 x 512 window) for each operand
// operation; beside the read alone (KXB_STOREME), the view alone
// (KXB_DISPLAY), each operation alone on a whole picture, and a memcpy of one
// picture as the baseline of the same run. The "fps" counter is live passes
// per second on this one thread. Last, the live thread's rate at a camera of
// 25 frames a second with nobody else reading, beside the same measurement
// right after host threads switched the picture source.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ZVK_KXBd.h"
#include "camera/fgsim.h"
#include "picture/fgio.h"
#include "picture/kxb_ascorder.h"
#include "picture/liblock.h"
#include "bench/private_folders.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "station/kxb_live.h"
#include "tests/support/test_env.h"

namespace {

constexpr int kSide = 512;

// A grey station started as a host starts it, on the shipped settings, with
// a main window; the operand in frame buffer 2 and the text commands given.
int32_t startStation(const std::vector<const char*>& commands) {
    zvkbench::ensurePrivateFolders();
    zvktest::installDefaultSettings();
    plat::profileWrite("SYSTEM", "sleep", "0");
    {
        kxb::LibGuard guard;
        if (fgio::storeBuilt() && fgio::colourCamera()) {
            FG_DEINIBS();
            fgio::reloadAtNextUse();
        }
    }
    KXB_FGINI();
    KXB_LIVEON(0);
    KXB_INITISOURCE(63, 0);
    const int32_t window = plat::registerWindow(kSide, kSide);
    FG_SETWNDHANDLES(window, 0, 0, 0, window, 0, 0, 0, 0);
    {
        kxb::LibGuard guard;
        std::memset(fgio::bufferAddress(2), 100, 262145);
    }
    for (const char* c : {"SetOp=", "ClearRP", "SetPar=40"}) KXB_ASCORDER(&c);
    for (const char* c : commands) KXB_ASCORDER(&c);
    KXB_LIVE();  // the first read of a thread makes its staging pictures
    return window;
}

void endStation(int32_t window) {
    const char* clear = "SetOp=";
    KXB_ASCORDER(&clear);
    FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
    plat::unregisterWindow(window);
}

void BM_LivePass(benchmark::State& state, std::vector<const char*> commands) {
    const int32_t window = startStation(commands);
    for (auto _ : state) KXB_LIVE();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    endStation(window);
}
BENCHMARK_CAPTURE(BM_LivePass, no_operation, std::vector<const char*>{})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_LivePass, average, std::vector<const char*>{"SetOp=+"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LivePass, difference, std::vector<const char*>{"SetOp=-"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_LivePass, difference_with_history, std::vector<const char*>{"SetOp=-", "FillRP"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// One live pass while another thread writes the CON record over and over (a
// host's calibration or CON dialog storing it), beside the idle pass (argument
// 0) of the same run. The record goes to the disk with the library lock
// released, so the pass keeps its idle rate.
void BM_LivePassBesideConWrites(benchmark::State& state) {
    const int32_t window = startStation({});
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> writes{0};
    std::thread host;
    if (state.range(0) != 0) {
        host = std::thread([&] {
            TConRecord con{};
            ZVK_INITYP_GETCON(&con);
            while (!stop) {
                con.GrauKanteX = 100 + static_cast<int32_t>(writes % 20);
                ZVK_INITYP_PUTCON(&con);
                ++writes;
            }
        });
    }
    for (auto _ : state) KXB_LIVE();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    stop = true;
    if (host.joinable()) host.join();
    state.counters["con_writes"] = static_cast<double>(writes.load());
    endStation(window);
}
BENCHMARK(BM_LivePassBesideConWrites)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAlone(benchmark::State& state) {
    const int32_t window = startStation({});
    for (auto _ : state) KXB_STOREME();
    endStation(window);
}
BENCHMARK(BM_ReadAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisplayAlone(benchmark::State& state) {
    const int32_t window = startStation({});
    for (auto _ : state) KXB_DISPLAY();
    endStation(window);
}
BENCHMARK(BM_DisplayAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The operations alone on a whole picture and its operand.
void BM_Operation(benchmark::State& state) {
    std::vector<uint8_t> picture(kxb::kWholePictureBytes, 150), operand(kxb::kWholePictureBytes, 100);
    std::vector<uint8_t> h1(picture), h2(picture), h3(picture);
    const uint8_t* history[3] = {h1.data(), h2.data(), h3.data()};
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0: kxb::averageWithOperand(picture.data(), operand.data(), picture.size()); break;
            case 1: benchmark::DoNotOptimize(kxb::markDifferences(picture.data(), operand.data(), picture.size(), 40, nullptr)); break;
            default: benchmark::DoNotOptimize(kxb::markDifferences(picture.data(), operand.data(), picture.size(), 40, history)); break;
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Operation)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CopyPicture(benchmark::State& state) {
    std::vector<uint8_t> from(kSide * kSide, 7), to(kSide * kSide);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyPicture)->Unit(benchmark::kMillisecond);

// The driver's live thread on a camera of 25 frames a second, each iteration
// two seconds of live with nobody else reading (after the camera restarted
// with live on). Argument 1: before the iterations, two host threads select
// the sources 0, 1, 4 and 5 as fast as they can for four seconds; argument 0
// is the same without them. "fps": live passes a second; "dropped": frames
// the camera lost to a full queue a second.
void BM_LiveRateAfterSwitching(benchmark::State& state) {
    const int32_t window = startStation({});
    fgsim::CameraSettings camera;
    camera.frameRate = 25.0;
    fgsim::configure(camera);
    KXB_LIVEON(1);  // the driver connects anew at the next live on
    KXB_LIVEON(0);
    if (state.range(0) != 0) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> hosts;
        for (int h = 0; h < 2; ++h)
            hosts.emplace_back([&stop, h] {
                const int32_t sources[] = {0, 1, 4, 5};
                for (int k = h; !stop; ++k) SCR_SELECTSOURCE(sources[k % 4]);
            });
        plat::sleepMs(4000);
        stop = true;
        for (auto& t : hosts) t.join();
        SCR_SELECTSOURCE(0);
    }
    uint64_t passes = 0, dropped = 0;
    double seconds = 0.0;
    for (auto _ : state) {
        SCR_SELECTSOURCE(1);
        plat::sleepMs(300);  // the camera restarts with live on
        const uint64_t passesBefore = kxb::completedLivePasses();
        const uint64_t droppedBefore = fgsim::counters().dropped;
        const double t0 = plat::nowMs();
        plat::sleepMs(2000);
        const double s = (plat::nowMs() - t0) / 1000.0;
        passes += kxb::completedLivePasses() - passesBefore;
        dropped += fgsim::counters().dropped - droppedBefore;
        seconds += s;
        state.SetIterationTime(s);
        SCR_SELECTSOURCE(0);
    }
    state.counters["fps"] = static_cast<double>(passes) / seconds;
    state.counters["dropped"] = static_cast<double>(dropped) / seconds;
    fgsim::configure(fgsim::CameraSettings{});
    KXB_LIVEON(1);
    KXB_LIVEON(0);
    endStation(window);
}
BENCHMARK(BM_LiveRateAfterSwitching)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

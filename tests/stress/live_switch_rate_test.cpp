// Guards the pace of the live thread while hosts switch the picture source:
// with a camera at 25 frames a second and two host threads selecting the
// sources 0, 1, 4 and 5 as fast as they can, the per-frame procedure must run
// about once per camera frame (a pass that cannot run must not be called
// again at once), and live must keep the camera's rate while it is on.
// Frames and calls are counted, never timed closely: the bounds leave room
// for a loaded machine and the sanitizers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "ZVK_FGd.h"
#include "tests/support/acquisition_fixture.h"

namespace {

constexpr double kFramesPerSecond = 25.0;

std::atomic<uint64_t> g_calls{0};
std::atomic<uint64_t> g_livePasses{0};  // calls that ran a whole pass

// The library's per-frame procedure, counted: what the driver's live thread calls.
void countedLivePass() {
    ++g_calls;
    const uint64_t before = kxb::completedLivePasses();
    KXB_LIVE();
    if (kxb::completedLivePasses() > before) ++g_livePasses;
}

class LiveSwitchRate : public zvktest::StationTest {
protected:
    void SetUp() override {
        zvktest::StationTest::SetUp();
        if (HasFatalFailure()) return;
        // The camera's FrameRate; the driver connects anew at the next live on.
        fgsim::CameraSettings camera;
        camera.frameRate = kFramesPerSecond;
        fgsim::configure(camera);
        KXB_LIVEON(1);
        KXB_LIVEON(0);
        ZVK_FG_SETDISPLAYMODULE(&countedLivePass);
        // No window to draw into: the pace of reading is what is counted, not
        // the speed of drawing under a sanitizer.
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    void TearDown() override {
        zvktest::StationTest::TearDown();
        ZVK_FG_SETDISPLAYMODULE(&KXB_LIVE);
        fgsim::configure(fgsim::CameraSettings{});
        KXB_LIVEON(1);
        KXB_LIVEON(0);
    }

    // Live frames over `seconds` of live with nobody else reading.
    static double liveRate(double seconds) {
        SCR_SELECTSOURCE(1);
        plat::sleepMs(300);  // the camera restarts with live on
        const uint64_t passes = kxb::completedLivePasses();
        const double t0 = plat::nowMs();
        plat::sleepMs(static_cast<long>(seconds * 1000));
        const double rate = (kxb::completedLivePasses() - passes) * 1000.0 / (plat::nowMs() - t0);
        SCR_SELECTSOURCE(0);
        return rate;
    }
};

TEST_F(LiveSwitchRate, HostsSwitchingSourcesNeitherSpinTheLiveThreadNorSlowLive) {
    // The first seconds after the camera was set up are not counted.
    const double idleRate = liveRate(1.0);

    const uint64_t callsBefore = g_calls;
    const uint64_t passesBefore = g_livePasses;
    const uint64_t framesBefore = fgsim::counters().delivered;
    std::atomic<bool> stop{false};
    // How long live was on, sampled.
    double onMs = 0.0;
    std::thread sampler([&] {
        double last = plat::nowMs();
        while (!stop) {
            plat::sleepMs(1);
            const double now = plat::nowMs();
            if (ZVK_FG_ISLIVE() != 0) onMs += now - last;
            last = now;
        }
    });
    std::atomic<int> switches{0};
    std::vector<std::thread> hosts;
    for (int h = 0; h < 2; ++h) {
        hosts.emplace_back([&, h] {
            const int32_t sources[] = {0, 1, 4, 5};
            for (int k = h; !stop; ++k) {
                SCR_SELECTSOURCE(sources[k % 4]);
                ++switches;
            }
        });
    }
    const double t0 = plat::nowMs();
    plat::sleepMs(4000);
    stop = true;
    for (auto& t : hosts) t.join();
    sampler.join();
    const double seconds = (plat::nowMs() - t0) / 1000.0;
    const uint64_t calls = g_calls - callsBefore;
    const uint64_t livePasses = g_livePasses - passesBefore;
    const uint64_t frames = fgsim::counters().delivered - framesBefore;

    // About once per frame: a call that found no pass to run waits for the
    // camera's next frame, whoever reads it. Without that wait the calls
    // number in the hundreds of thousands.
    const double cameraFrames = kFramesPerSecond * seconds;
    EXPECT_GT(switches.load(), 0);
    EXPECT_GT(calls, 0u);
    EXPECT_LE(static_cast<double>(calls), 2.0 * (cameraFrames + static_cast<double>(frames)) + 50.0)
        << calls << " calls for " << frames << " frames read in " << seconds << " s";

    // While on, live takes the frames the camera gives.
    const double onRate = static_cast<double>(livePasses) * 1000.0 / std::max(onMs, 1.0);
    std::printf("switching: %.1f s, %llu switches, %llu calls, %llu frames, live on %.1f s, %llu live passes "
                "(%.1f frames/s while on)\n",
                seconds, static_cast<unsigned long long>(switches.load()), static_cast<unsigned long long>(calls),
                static_cast<unsigned long long>(frames), onMs / 1000.0, static_cast<unsigned long long>(livePasses),
                onRate);

    // Live keeps the camera's rate once the hosts leave it on. (While they
    // switch, live stays on for about one frame time at a stretch, too short
    // to count a rate in.)
    const double afterRate = liveRate(3.0);
    std::printf("live: %.1f frames/s before the switching, %.1f after\n", idleRate, afterRate);
    EXPECT_GE(afterRate, 20.0) << "live before the switching: " << idleRate << " frames/s";
}

}  // namespace

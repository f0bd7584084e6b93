// Guards the pace of the live thread while hosts switch the picture source:
// with a camera at 25 frames a second and two host threads selecting the
// sources 0, 1, 4 and 5 as fast as they can, the per-frame procedure must run
// about once per camera frame (a pass that cannot run must not be called
// again at once), and afterwards live must read as it did before: no frame
// request waited out, and live passes at no less than half the pace measured
// the same way before the switching. Frames and calls are counted; the pace
// counts only the time the live thread did not wait for a processor (the
// kernel's scheduler statistics), as the live thread runs below normal
// priority and a machine busy with other work starves it at random. The
// rate itself is measured in the benchmarks.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ZVK_FGd.h"
#include "tests/support/acquisition_fixture.h"

namespace {

constexpr double kFramesPerSecond = 25.0;

std::atomic<uint64_t> g_calls{0};
std::atomic<uint64_t> g_livePasses{0};  // calls that ran a whole pass
std::atomic<pid_t> g_liveThread{0};     // the kernel's number of the thread that calls

// The library's per-frame procedure, counted: what the driver's live thread calls.
void countedLivePass() {
    g_liveThread = static_cast<pid_t>(::syscall(SYS_gettid));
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

    // Milliseconds the live thread has waited for a processor so far (0
    // where the kernel keeps no scheduler statistics).
    static double liveThreadWaitedForCpuMs() {
        std::ifstream stat("/proc/self/task/" + std::to_string(g_liveThread.load()) + "/schedstat");
        double onCpuNs = 0.0, waitedNs = 0.0;
        return stat >> onCpuNs >> waitedNs ? waitedNs / 1e6 : 0.0;
    }

    // Live alone for a while: its passes a second, the same over the time
    // its thread did not wait for a processor, and the camera's frame
    // requests that waited out their time-out meanwhile.
    struct LiveAlone {
        double rate = 0.0;
        double pace = 0.0;
        uint64_t timeouts = 0;
    };
    static LiveAlone liveAlone() {
        SCR_SELECTSOURCE(1);
        plat::sleepMs(300);  // the camera restarts with live on
        EXPECT_TRUE(zvktest::waitForLivePasses(1));
        const uint64_t passes = kxb::completedLivePasses();
        const uint64_t timeouts = fgsim::counters().timeouts;
        const double waited = liveThreadWaitedForCpuMs();
        const double t0 = plat::nowMs();
        plat::sleepMs(2000);
        LiveAlone alone;
        const double n = static_cast<double>(kxb::completedLivePasses() - passes);
        const double ms = plat::nowMs() - t0;
        alone.rate = n * 1000.0 / ms;
        alone.pace = n * 1000.0 / std::max(ms - (liveThreadWaitedForCpuMs() - waited), 1.0);
        alone.timeouts = fgsim::counters().timeouts - timeouts;
        SCR_SELECTSOURCE(0);
        return alone;
    }
};

TEST_F(LiveSwitchRate, HostsSwitchingSourcesNeitherSpinTheLiveThreadNorSlowLive) {
    // The first seconds after the camera was set up are not counted.
    const LiveAlone before = liveAlone();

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

    // Once the hosts leave live on, it reads as before they switched: every
    // frame request finds the camera's frame, and the pace is that of the
    // same measurement before. (While they switch, live stays on for about
    // one frame time at a stretch, too short to count a rate in.)
    const LiveAlone after = liveAlone();
    std::printf("live: %.1f frames/s before the switching (%.1f while not waiting for a processor), %.1f (%.1f) "
                "after; %llu and %llu frame requests timed out\n",
                before.rate, before.pace, after.rate, after.pace, static_cast<unsigned long long>(before.timeouts),
                static_cast<unsigned long long>(after.timeouts));
    EXPECT_EQ(after.timeouts, 0u) << "live waited for frames the camera did not give";
    EXPECT_GT(after.rate, 0.0);
    EXPECT_GE(after.pace, 0.5 * before.pace) << "live after the switching is slower than before it";
}

}  // namespace

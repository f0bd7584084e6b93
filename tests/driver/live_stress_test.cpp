// Guards the meeting of the host's thread and the live thread: live
// switched on and off a thousand times while the per-frame procedure reads
// pictures and another thread reads, zooms, sums and sets the gain. No
// camera call may overlap another (the camera's ledger counts overlaps),
// every frame goes back, and live on always wakes the thread. Runs under
// ThreadSanitizer in CI.
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/driver/driver_fixture.h"

namespace {

using drivertest::DriverTest;

std::atomic<int> g_frames{0};

// The per-frame procedure: a picture now and then, so that switching is not
// paced by pictures alone (a read under a sanitizer is slow).
void readLikeTheCore() {
    static std::vector<uint8_t> picture(512 * 512);
    if (g_frames++ % 8 == 0) ZVK_FG_READPICT(picture.data(), 0);
}

class LiveStress : public DriverTest {};

TEST_F(LiveStress, ThousandSwitchesWithReadsFromAnotherThread) {
    ASSERT_EQ(ZVK_FG_INITIALIZE(600), 0);
    loadLut(identityLut());
    ZVK_FG_SETDISPLAYMODULE(readLikeTheCore);
    const auto before = fgsim::counters();

    std::atomic<bool> done{false};
    std::atomic<int> hostReads{0};
    std::thread host([&] {
        std::vector<uint8_t> a(512 * 512), b(512 * 512), sum(512 * 512, 255);
        for (int k = 0; !done; ++k) {
            switch (k % 4) {
                case 0: ZVK_FG_READPICT(a.data(), 0); break;
                case 1: ZVK_FG_ZOOMPICT(a.data(), 0, 4, k % 50, -(k % 30), b.data()); break;
                case 2: ZVK_FG_SUMMPICT(sum.data(), 128); break;
                case 3: ZVK_FG_INITISOURCE(k % 64, 0); break;
            }
            ++hostReads;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    int wakeUps = 0;
    for (int k = 0; k < 1000; ++k) {
        const int frames = g_frames;
        ASSERT_EQ(ZVK_FG_LIVEONOF(1), 0);
        // Every tenth switch waits for a picture, so a lost wake-up shows.
        if (k % 10 == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (g_frames == frames && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            wakeUps += g_frames > frames;
        }
        ASSERT_EQ(ZVK_FG_LIVEONOF(0), 1);
    }
    done = true;
    host.join();
    ZVK_FG_SETDISPLAYMODULE(nullptr);
    const int frames = g_frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    EXPECT_EQ(wakeUps, 100);
    EXPECT_EQ(g_frames.load(), frames) << "no call after deregistering";
    EXPECT_GT(hostReads.load(), 0);
    const auto after = fgsim::counters();
    EXPECT_EQ(after.overlaps - before.overlaps, 0u);
    EXPECT_EQ(after.delivered - before.delivered, after.returned - before.returned);
    EXPECT_EQ(after.held, 0);
    EXPECT_EQ(ZVK_FG_ISLIVE(), 0);
}

}  // namespace

// Guards the live thread and the host's threads working on the library at
// once: live pictures (the camera switching between two scenes) while other
// threads read single pictures and pixels, write pixels, measure, display,
// sum and change the operand operation; then the store is taken down while
// live and while those threads go on. Every picture in a frame buffer must be
// one whole frame, and ThreadSanitizer (the tsan tree) must report nothing.
// To add a host activity, add a lambda to `activities`.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "picture/fgio.h"
#include "picture/liblock.h"
#include "station/kxb_live.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/synthetic.h"

namespace {

using zvktest::kPictureBytes;

// Two scenes of vertical edges: in each, every row of a whole frame is the
// same, and the two differ, so a frame buffer holding parts of two frames
// shows rows that differ.
std::vector<uint8_t> edgeAt(double x) {
    synth::Render how;
    how.dark = 40;
    how.bright = 200;
    return synth::render(synth::darkHalfPlane(0.0, x), how);
}

// Rows 0..510 of a buffer are all alike (row 511 is the pixel writers').
bool wholeFrame(const uint8_t* b) {
    for (int row = 1; row < 511; ++row)
        if (std::memcmp(b, b + row * 512, 512) != 0) return false;
    return true;
}

int32_t command(const char* text) { return KXB_ASCORDER(&text); }

// How much must have happened before the take-down.
constexpr uint64_t kLiveFrames = 12;
constexpr int kRounds = 10;

class LiveAndHost : public zvktest::StationTest {};

TEST_F(LiveAndHost, HostCallsDuringLivePicturesAndATakeDownWhileLive) {
    // The shading correction, so that measurements really measure.
    zvktest::film(zvktest::uniformScene(180));
    KXB_STOREME();
    ASSERT_EQ(LED_STREUINIT(), 0);
    zvktest::fillWholeBuffer(2, 100, 262145);

    const fgsim::Scene sceneA = zvktest::frameBufferScene(edgeAt(-20.0));
    const fgsim::Scene sceneB = zvktest::frameBufferScene(edgeAt(20.0));
    zvktest::film(sceneA);
    ASSERT_EQ(KXB_LIVEON(1), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> tornFrames{0};
    std::atomic<int> measured{0};
    std::atomic<int> badCodes{0};
    std::atomic<int> rounds{0};
    std::atomic<bool> takenDown{false};  // from then on the calls only must not fail
    // The pauses leave the library lock free often enough for the live
    // thread and the take-down (the lock is not handed over in turn).
    std::vector<std::function<void(int)>> activities = {
        [&](int k) {  // the camera films the other scene from the next frame on
            fgsim::setScene(k % 2 ? sceneA : sceneB);
            plat::sleepMs(15);
        },
        [&](int) {  // whole frames only, in buffers 1 and 2
            kxb::LibGuard guard;
            for (int n : {1, 2})
                if (const uint8_t* b = fgio::bufferAddress(n); b && !wholeFrame(b)) ++tornFrames;
            plat::sleepMs(3);
        },
        [&](int k) {  // pixel reads and writes (the top row only)
            FG_SETBSPIX(k % 512 - 256, 255, k);
            FG_SETZAPIX(k % 512 - 256, -k % 256, k);
            FG_SETBSPIXLIN(511 * 512 + k % 512, k);
            (void)FG_GETBSPIX(-k % 256, k % 256);
            (void)FG_GETBSPIXLIN(k * 7 % 262144);
            plat::sleepMs(2);
        },
        [&](int) {  // a measurement across the edge
            float x = 0, y = 0;
            const int32_t r = MOV_MESSKANTEN(-80, -80, 80, 80, 110, 110, 0, -1, &x, &y);
            if (takenDown) return;
            if (r == 0) ++measured;
            if (r != 0 && r != 2 && r != 406) ++badCodes;
            plat::sleepMs(10);
        },
        [&](int k) {  // displays and single reads on the host's thread
            KXB_DISPLAY();
            if (k % 4 == 0) KXB_STOREME();
            if (k % 9 == 0) KXB_SUMMPICT(150);
            plat::sleepMs(10);
        },
        [&](int k) {  // the operand operation changes under the live reads
            static const char* const commands[] = {"SetOp=+", "SetPar=30", "FillRP", "SetOp=-", "GetResultInt",
                                                   "LoadOperand2=AktBs", "ClearRP", "SetOp="};
            command(commands[k % 8]);
            plat::sleepMs(5);
        },
    };
    std::vector<std::thread> threads;
    for (auto& activity : activities)
        threads.emplace_back([&stop, &rounds, &activity] {
            for (int k = 0; !stop; ++k) {
                activity(k);
                if (k == kRounds) ++rounds;
            }
        });

    // Enough live frames and enough rounds of every activity, whatever the
    // machine's speed (a sanitizer makes everything slower).
    const double deadline = plat::nowMs() + 120000;
    const uint64_t startPasses = kxb::completedLivePasses();
    while (plat::nowMs() < deadline && (kxb::completedLivePasses() < startPasses + kLiveFrames ||
                                        rounds.load() < static_cast<int>(activities.size())))
        plat::sleepMs(10);
    EXPECT_GE(kxb::completedLivePasses(), startPasses + kLiveFrames) << "too few live frames";
    EXPECT_EQ(rounds.load(), static_cast<int>(activities.size())) << "an activity was starved";

    // The store goes down while live and while the host threads go on.
    takenDown = true;
    EXPECT_EQ(FG_DEINIBS(), 0);
    EXPECT_EQ(ZVK_FG_ISLIVE(), 0);
    EXPECT_EQ(fgio::liveProcedure(), nullptr);
    const uint64_t passes = kxb::completedLivePasses();
    plat::sleepMs(50);
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(kxb::completedLivePasses(), passes) << "the live thread called after the take-down";

    EXPECT_EQ(tornFrames.load(), 0);
    EXPECT_GT(measured.load(), 0);
    EXPECT_EQ(badCodes.load(), 0);

    ASSERT_EQ(FG_INIBS(), 0);  // the store can be built again
}

}  // namespace

// A station started the way a host starts it (KXB_FGINI on the shipped
// settings) on the simulated camera, with a main window registered: for the
// tests of picture acquisition, the text commands and the live stress test.
// The camera films what the test gives it at gain 0; a frame-buffer dump as
// scene comes back into frame buffer 1 as it is (through the input table).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "ZVK_KXBd.h"
#include "camera/fgsim.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "station/kxb_live.h"
#include "tests/support/test_env.h"

namespace zvktest {

constexpr int kPictureBytes = 512 * 512;

// A scene showing a frame buffer (rows bottom-up, as stored): the camera's
// frame repeats each pixel twice each way, and the driver's normal read
// takes every second row and column back in the frame buffers' order.
inline fgsim::Scene frameBufferScene(const std::vector<uint8_t>& frameBuffer) {
    fgsim::Scene s;
    s.pictureWidth = 512;
    s.pictureHeight = 512;
    s.picture = frameBuffer;
    return s;
}

inline fgsim::Scene uniformScene(double level) {
    fgsim::Scene s;
    s.background = fgsim::Level::grey(level);
    return s;
}

// Every frame from now on, those already queued included, shows this scene.
inline void film(const fgsim::Scene& scene) { fgsim::setScene(scene, true); }

inline std::vector<uint8_t> copyOfBuffer(int number, size_t bytes = kPictureBytes) {
    kxb::LibGuard guard;
    const uint8_t* b = fgio::bufferAddress(number);
    return b ? std::vector<uint8_t>(b, b + bytes) : std::vector<uint8_t>{};
}

inline void fillWholeBuffer(int number, uint8_t value, size_t bytes = kPictureBytes) {
    kxb::LibGuard guard;
    if (uint8_t* b = fgio::bufferAddress(number)) std::memset(b, value, bytes);
}

// Live off, and no live pass running any more when it returns.
inline void stopLive() {
    KXB_LIVEON(0);
    kxb::LibGuard guard;
    fgio::waitForLiveCallbackIdle();
}

// Waits (at most timeoutMs) until `count` more live passes have completed.
inline bool waitForLivePasses(uint64_t count, double timeoutMs = 30000) {
    const uint64_t target = kxb::completedLivePasses() + count;
    const double deadline = plat::nowMs() + timeoutMs;
    while (kxb::completedLivePasses() < target) {
        if (plat::nowMs() > deadline) return false;
        plat::sleepMs(2);
    }
    return true;
}

// Live off and the acquisition as at library load, the shipped settings
// (then whatever `settings` adds), a 1024 x 1024 grey camera, free running,
// without noise, filming grey 128, and the store taken down, as before a
// host's first start. Putting a camera on the bus closes its capture: the
// driver then connects anew.
inline void resetStation(const std::function<void()>& settings = {}) {
    stopLive();
    fgio::setLiveProcedure(nullptr);
    kxb::returnAcquisitionToLoadStateForTest();
    clearSettingsAndData();
    installDefaultSettings();
    if (settings) settings();
    const fgsim::CameraSettings camera;
    fgsim::useManualClock(false);
    if (!(fgsim::settings() == camera)) {
        fgsim::configure(camera);
        KXB_LIVEON(1);
        KXB_LIVEON(0);
    }
    film(uniformScene(128));
    ASSERT_EQ(FG_DEINIBS(), 0);
}

class StationTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetStation();
        if (HasFatalFailure()) return;
        window = plat::registerWindow(512, 512);
        ASSERT_EQ(KXB_FGINI(), 0);
        KXB_INITISOURCE(63, 0);  // gain 0: the camera shows the scene's levels as they are
        FG_SETWNDHANDLES(window, 0, 0, 0, window, 0, 0, 0, 0);
        KXB_SETACTIVECALCFRAMEBUFFER(1);
        KXB_SHOWFRAMEBUFFER(1);
    }

    void TearDown() override {
        stopLive();
        ZVK_FG_SUMMPICTONOFF(0);
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
        plat::unregisterWindow(window);
        kxb::LibGuard guard;
        kxb::setPictureReadsForTest(nullptr);
        fgio::DisplayState& d = fgio::displayState();
        d.zoomFactor = 1;
        d.zoomCentreX = d.zoomCentreY = d.requestedZoomCentreX = d.requestedZoomCentreY = 0;
    }

    int32_t window = 0;
};

}  // namespace zvktest

// A measuring station on synthetic pictures of known geometry, started as a
// host starts it through the C interface: the CON record of the pictures
// (edge thresholds halfway between the synthetic 20 and 220, square 15 µm
// pixels, grey slopes of 200 grey values a pixel), the frame-buffer store
// built, frame buffer 1 active for calculation, an evenly lit field captured
// as the reference picture and the screen objects reset. A test then writes
// its scene into the active buffer.
//
// The steps assert: call them under ASSERT_NO_FATAL_FAILURE.
// Header-only: it reaches into the core library, which tests/support does not link.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "ZVK_KXBd.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "tests/support/synthetic.h"

namespace zvktest {

constexpr int32_t kSceneThreshold = 120;  // halfway between the synthetic 20 and 220
constexpr float kSceneUmPerPx = 15.0f;

// The CON record for the synthetic pictures at a pixel size: the grey slopes
// keep 200 grey values a pixel.
inline TConRecord sceneCon(float umPerPxX = kSceneUmPerPx, float umPerPxY = kSceneUmPerPx) {
    return TConRecord{kSceneThreshold, kSceneThreshold, umPerPxX,          umPerPxY, 4, 38,
                      200.0f / umPerPxX, 200.0f / umPerPxY};
}

// A picture into the active calculation buffer.
inline void showInActiveBuffer(const synth::Picture& picture) {
    kxb::LibGuard guard;
    std::memcpy(fgio::activeBuffer(), picture.data(), fgio::kPictureBytes);
}

// An evenly lit field in the active buffer, checked and captured as the
// reference picture.
inline void captureFlatReference() {
    showInActiveBuffer(synth::uniform(255));
    LED_DEINILED();
    ASSERT_EQ(LED_INILED(), 0);
    ASSERT_EQ(LED_STREUINIT(), 0);
}

// The whole start, with this CON record.
inline void startMeasuringStation(const TConRecord& con = sceneCon()) {
    ASSERT_EQ(ZVK_INITYP_PUTCON(&con), 0);
    ASSERT_EQ(FG_INIBS(), 0);
    KXB_SETACTIVECALCFRAMEBUFFER(1);
    ASSERT_NO_FATAL_FAILURE(captureFlatReference());
    ASSERT_EQ(SCR_INITIALIZE(), 0);
}

}  // namespace zvktest

/*
 * Shared helpers for the SCR_ exports: object-number checks, scaling of display points by the main
 * display's scale code, and redisplay of the view through KXB_DISPLAY. The scale code is read
 * afresh from the display state on each call.
 */
#include "station/scr_common.h"

#include <algorithm>
#include <cmath>

#include "ZVK_FGd.h"
#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "platform/numeric.h"
#include "platform/profile.h"

namespace scr {

namespace {

// Scale codes beyond this say nothing more: 2^30 already takes every
// display coordinate out of the int32 range.
constexpr int32_t kLargestScaleShift = 30;

}  // namespace

bool isSlotNumber(int32_t n) { return scro::isSlotNumber(n); }

bool isObjectOrPseudo(int32_t n) {
    return scro::isSlotNumber(n) || n == scro::PointChainIndex || n == scro::DxfPictureIndex;
}

// A code of zero or more multiplies by 2^code (code 2, a=10 gives 40); a negative code halves
// about 256 (code -1, a=300: (300-256)/2=22, plus 256 gives 278); the shift is capped at 30.
int32_t ScaleDisplayPoint(int32_t a) {
    const int32_t code = fgio::displayState().mainScaleCode;
    const int shift = static_cast<int>(std::clamp(code < 0 ? -static_cast<int64_t>(code) : code, int64_t{0},
                                                  int64_t{kLargestScaleShift}));
    if (code >= 0) return plat::roundToInt(std::ldexp(static_cast<double>(a), shift));
    const int32_t scaled = plat::roundToInt(std::ldexp(static_cast<double>(a) - 256.0, -shift));
    return plat::saturateToInt32(static_cast<int64_t>(scaled) + 256);
}

IntPoint scaledPoint(int32_t x, int32_t y) { return {ScaleDisplayPoint(x), ScaleDisplayPoint(y)}; }

bool cameraLive() { return ZVK_FG_ISLIVE() != 0; }

// No redisplay while the camera is live or when the SYSTEM "silent" profile value is non-zero.
void RedisplayUnlessLive() {
    if (cameraLive()) return;
    if (plat::profileInt("SYSTEM", "silent", 0) != 0) return;
    displayView();
}

// Unlike RedisplayUnlessLive, this ignores the "silent" setting.
void RedisplayIfNotLive() {
    if (!cameraLive()) displayView();
}

void displayView() { KXB_DISPLAY(); }

void showFrameBuffer(int32_t buffer) { KXB_SHOWFRAMEBUFFER(buffer); }

bool finite(double v) { return std::isfinite(v); }

}  // namespace scr

// The picture control's mouse interaction state, for the tests that drive
// it by the mouse: whether a by-mouse wait is armed, what it works on.
#pragma once

#include <cstdint>

#include "components/campic.h"

namespace kxocx {

struct TKamPicMouseProbe {
    static int32_t& state(TKamPic& pic) { return pic.interactionState_; }
    // 1 while a by-mouse method waits: a gesture sent now reaches it.
    static uint8_t& flag(TKamPic& pic) { return pic.interactionFlag_; }
    static uint8_t& mouseDown(TKamPic& pic) { return pic.mouseDown_; }
    static ScreenObject& pending(TKamPic& pic) { return pic.pending_; }
};

}  // namespace kxocx

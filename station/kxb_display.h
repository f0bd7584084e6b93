// Display of the shown picture (exports in include/zvk_kxbd/kxb_display.h):
// frame buffers into display bitmaps, the composition of one view, the
// shown buffer and the displacement, the grey-value profile line and the
// palette switches.
//
// Everything here is called with the library lock held.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "zvk_kxbd/kxb_display.h"

namespace kxb {

// KXB_DISPLAY: composes one view and blits it into the host's windows.
void displayView();

// A frame buffer (1..4) into a display bitmap: in grey mode through the
// loaded palette (the description's colour table); in colour mode frame
// buffer 1 (without an operand operation) as the driver's colour picture
// coloured through the palette table, every other buffer as grey.
void putBufferIntoBitmap(int32_t bufferNumber, int32_t bitmap);

// The grey-value profile that KXB_SHOWLINE hands to its line object: 2001
// points (the block a line object copies), the first 512 filled.
struct ProfilePoint {
    int32_t x = 0;
    int32_t y = 0;
};
constexpr size_t kProfileBlockPoints = 2001;
constexpr int32_t kProfileLinePoints = 512;
struct ProfileHandOver {
    std::array<ProfilePoint, kProfileBlockPoints> points{};
    int32_t objectNumber = 0;
    int32_t smallest = 0;
    int32_t largest = 0;
    uint64_t count = 0;  // hand-overs so far
};
// The last hand-over (until line objects exist, the profile goes nowhere else).
const ProfileHandOver& lastProfileHandOver();

}  // namespace kxb

// Drawing primitives, the blit at a display size, frame-buffer copies and the
// false-colour palettes of the core library (exports in include/zvk_kxbd/gr.h).
//
// Everything here is called with the library lock held (kxb::LibGuard).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dc.h"
#include "zvk_kxbd/gr.h"

namespace gr {

// ErrorNumber of a palette that could not be loaded.
constexpr int32_t kPaletteNotLoaded = 117;

// Drawing target types of GR_SETDRAWPAR.
enum TargetType : int32_t {
    kTargetMainWindow = 0,
    kTargetMainBitmap = 1,
    kTargetDebugWindow = 2,
    kTargetOverviewWindow = 3,
};

// The COLORREF of a colour index on the current target: above 7 white,
// below 0 black, 0 silver on the debug window.
plat::ColourRef limitedColour(int32_t index);

// GR_SETDRAWPAR: releases the current target and makes the new one.
int32_t setDrawTarget(int32_t type);
int32_t drawTargetType();

// GR_DRAWBMP without the delete flag: the bitmap into dc at a display size,
// at (x, y) plus the scroll offsets. Stores SYSTEM "PicSize" as the picture size.
void drawBitmapAtSize(int32_t bitmap, plat::Dc& dc, int32_t x, int32_t y, int32_t size);

// Where a blit at a display size puts what: the source part of a bitmap of
// width x height and the target square (relative to the blit's origin).
// Empty rectangles for a size that shows nothing.
struct BlitPlan {
    plat::Rect source;
    plat::Rect target;
};
BlitPlan planBlitAtSize(int32_t size, int32_t pictureSize, int width, int height);

// GR_COPYPICTURE: numbers outside 1..4 do nothing.
void copyPicture(int32_t source, int32_t destination);

// GR_LOADPALETTE on the lines of a settings file (exists: whether there is
// one). The header "[COL2]" stands for the section COLPAL/COL2 names.
int32_t loadPalette(std::string_view header, const std::vector<std::string>& lines, bool exists);
// The same on "ZVK_KX.ini".
int32_t loadPalette(std::string_view header);

}  // namespace gr

// Drawing of the screen objects, the DXF picture and the point chain into a
// device context (the display bitmap, or a window's back image), with the
// pixel rules of plat::Dc. Every drawn point is an overlay point plus the
// zoom origin, rounded (the grey-value profile polyline is drawn as stored).
//
// Runs on whichever thread displays (the live thread while live) and holds
// the library lock for the whole pass. Each step catches its own failure,
// logs its fixed text to the exception log and goes on.
#pragma once

#include <cstdint>
#include <string>

namespace plat {
class Dc;
}

namespace scro {

struct ScreenObjectSlot;

// Draws objects 1..50 (without the results of windows while results are
// hidden), then object 0, the DXF picture (while shown) and the point chain.
// The target's bitmap id becomes the store's displayBitmap. A context in
// error draws nothing.
void DrawAllObjects(plat::Dc& dc);
// The same into a bitmap of the platform's registry (an unknown id draws nothing).
void DrawAllObjects(int32_t bitmap);

// Draws one slot (nothing when it is not in use). The label font is the
// caller's; DrawAllObjects selects it.
void DrawScreenObject(const ScreenObjectSlot& slot, plat::Dc& dc);

// A number right-aligned in a field (Pascal's width:decimals), point as separator.
std::string formatLabel(double value, int width, int decimals);

}  // namespace scro

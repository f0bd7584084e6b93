// Drawing of the screen objects and the point chain into a device context
// (the display bitmap, or a window's back image), with the pixel rules of
// plat::Dc. Every drawn point is an overlay point plus the zoom origin,
// rounded (the grey-value profile polyline is drawn as stored).
//
// Runs on whichever thread displays (the live thread while live) and holds
// the library lock. Each step catches its own failure, logs its fixed text to
// the exception log and goes on.
#pragma once

#include <cstdint>
#include <string>

namespace plat {
class Dc;
}

namespace scro {

struct ScreenObjectSlot;

// The two steps of a display's object pass that belong to the store; the
// station's pass (DrawAllObjects) composes them with the DXF picture, which
// it draws between them, and holds the library lock and the target's one
// drawing for the whole pass. DrawScreenObjects draws objects 1..50 (without
// the results of windows while results are hidden), then object 0, in the
// label font; DrawPointChain draws the point chain and keeps its display
// pixels.
void DrawScreenObjects(plat::Dc& dc);
void DrawPointChain(plat::Dc& dc);

// Draws one slot (nothing when it is not in use). The label font is the
// caller's; DrawScreenObjects selects it.
void DrawScreenObject(const ScreenObjectSlot& slot, plat::Dc& dc);

// A number right-aligned in a field (Pascal's width:decimals), point as separator.
std::string formatLabel(double value, int width, int decimals);

}  // namespace scro

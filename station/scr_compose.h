// The screen objects together with the DXF picture (object 2001), which lies
// above the screen-object store: the hit test that tries the picture after
// the store's objects, the selection and its marks for either, and the object
// pass of a display, which draws the picture between the objects and the
// point chain. Each call takes the library lock.
#pragma once

#include <cstdint>

namespace scr {

// The object at an overlay point: the store's object there (slots, then the
// point chain), else the DXF picture (2001, shown or not) when the point plus
// the zoom origin lies in the drawing's extent as drawn now, else -1.
int32_t ObjectAtPoint(int32_t x, int32_t y);

// Selection at a display point (scroll offset and zoom origin are removed
// here): the object number, its class in cls (-1 for 2000, 2001), or 408
// with class -1 when nothing is there. A selected 2001 highlights every
// entity list of the picture; deselected, they get their own colours back.
int32_t SelectAtPoint(int32_t x, int32_t y, int32_t colour, int32_t& cls);
// cls := -1; n < 0 gives 408; otherwise n is marked and returned, with the
// class of slot n's kind for 0..50.
int32_t SelectObjectNr(int32_t n, int32_t& cls, int32_t colour);
int32_t DeselectObjectNr(int32_t n);            // n, or 408 for n < 0
int32_t DeselectAtPoint(int32_t x, int32_t y);  // the number, or 408

// Draws objects 1..50 (without the results of windows while results are
// hidden), then object 0, the DXF picture (while shown) and the point chain
// into a bitmap of the platform's registry, as one drawing. The bitmap
// becomes the store's displayBitmap; an unknown id draws nothing.
void DrawAllObjects(int32_t bitmap);

}  // namespace scr

// Inside the drawing layer: stretching a rectangle of 32-bit or 8-bit pixels
// into a rectangle of a 32-bit target, shared by the stretch blits of the
// device contexts and by scaledImage. Not part of the library's API.
#pragma once

#include <cstdint>

#include "platform/image.h"

namespace plat::detail {

// 32-bit pixel words, top-down.
struct ScaleSource {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int strideWords = 0;
};

// 8-bit pixels, top-down (row() of a DibView), each through lut.
struct IndexedSource {
    const DibView* dib = nullptr;
    const uint32_t* lut = nullptr;  // 256 pixel words
};

// The source rectangle src stretched onto the target rectangle dst; only
// target pixels inside clip (which must lie inside the target) and whose
// source pixel lies inside the source are written. Sizes <= 0 draw nothing.
// Returns the rectangle written (possibly empty).
//
// Nearest: target pixel dst.left + i takes source column
// src.left + floor((2i + 1) * src.width / (2 * dst.width)), rows alike.
// Smooth: bilinear when enlarging, an area average when reducing; the edge
// pixels of the source are repeated outward, never mixed with black.
Rect scaleInto(const ScaleSource& from, const Rect& src, uint32_t* target, int targetStrideWords,
               const Rect& dst, const Rect& clip, StretchMode mode);
Rect scaleInto(const IndexedSource& from, const Rect& src, uint32_t* target, int targetStrideWords,
               const Rect& dst, const Rect& clip, StretchMode mode);

}  // namespace plat::detail

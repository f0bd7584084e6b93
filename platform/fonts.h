// What the drawing layer does with fonts that callers weigh their drawing by.
#pragma once

namespace plat {

// The tallest font text is drawn at, in pixels: taller ones are drawn at it.
inline constexpr int kMaxFontHeight = 2048;

// Text of a font taller than this many pixels (cell height, or em height
// when negative) is drawn from the glyphs' outlines, clipped to the target:
// its glyphs are not rendered whole and not kept in the font cache.
inline constexpr int kLargestCachedFontHeight = 256;

}  // namespace plat

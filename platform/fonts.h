// What the drawing layer does with fonts that callers weigh their drawing by.
#pragma once

namespace plat {

// Text of a font taller than this many pixels (cell height, or em height
// when negative) is drawn from the glyphs' outlines, clipped to the target:
// its glyphs are not rendered whole and not kept in the font cache.
inline constexpr int kLargestCachedFontHeight = 256;

}  // namespace plat

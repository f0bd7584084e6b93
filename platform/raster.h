// Inside the drawing layer: pixel rasterisation of the device-context
// figures with the Windows graphics system's pixel rules (see platform/dc.h
// for the rules each figure keeps). Works on 32-bit pixel words with a clip
// rectangle; knows nothing of windows, locks or state. Not part of the API.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/image.h"

namespace plat::detail {

// Pixel words of a target with the rectangle that may be written (already
// inside the target).
struct Canvas {
    uint32_t* pixels = nullptr;
    int strideWords = 0;
    Rect clip;

    void plot(int x, int y, uint32_t colour) {
        if (clip.contains(x, y)) pixels[static_cast<size_t>(y) * strideWords + x] = colour;
    }
};

// A 1-pixel pen: colour, the on/off pattern of its style (empty = solid)
// and whether the gaps take the background colour.
struct LinePaint {
    uint32_t colour = 0;
    std::span<const uint8_t> pattern;  // lengths on, off, on, off, ...
    bool opaqueGaps = false;
    uint32_t background = 0;
};

// Walks the pixels of 1-pixel figures and paints them by the pen; the
// pattern position carries from one segment to the next.
class Stroker {
public:
    Stroker(Canvas& canvas, const LinePaint& paint);
    void put(int x, int y);          // paints one pixel and advances the pattern
    void skip(int64_t count);        // advances the pattern over pixels not painted
    const Rect& canvasClip() const { return canvas_.clip; }

private:
    bool patternOn();
    Canvas& canvas_;
    LinePaint paint_;
    int period_ = 0;
    int64_t phase_ = 0;
};

// A brush: solid, cross hatch (lines on target columns and rows that are
// multiples of 8) or none; hatch gaps take the background colour when opaque.
struct BrushPaint {
    enum class Kind { None, Solid, Cross } kind = Kind::Solid;
    uint32_t colour = 0;
    bool opaqueGaps = false;
    uint32_t background = 0;

    void span(Canvas& canvas, int y, int x0, int x1) const;  // columns x0 .. x1 - 1
};

// The line from a to b without its last pixel (see Dc::lineTo); only the
// steps that land inside the clip are worked out.
void rasterLine(Stroker& stroker, Point a, Point b);

// An ellipse inscribed in the inclusive box [left, right] x [top, bottom].
struct EllipseBox {
    int left, top, right, bottom;
};

// The order of outline pixels: along the curve, which a patterned pen needs,
// or any order, which is all a solid pen needs (it paints each alike).
enum class OutlineOrder { AlongTheCurve, Any };

// Outline pixels of the ellipse inside the clip, along the curve in
// counter-clockwise order (as seen on the screen) starting at 3 o'clock
// (start for an arc); with an arc range, only the pixels from the radial
// through start to the radial through end. Only the rows that can hold such
// pixels inside the clip are worked out, so a huge figure costs what it shows.
std::vector<Point> ellipseOutline(const EllipseBox& box, const Rect& clip, OutlineOrder order);
std::vector<Point> arcOutline(const EllipseBox& box, const Rect& clip, Point start, Point end, OutlineOrder order);

// Fills the pixels strictly inside the outline of the ellipse (only the rows
// whose fill reaches the clip are worked out, as for the outline).
void fillEllipseInside(Canvas& canvas, const BrushPaint& brush, const EllipseBox& box);
// Fills outline and inside of the ellipse.
void fillEllipseWhole(Canvas& canvas, const BrushPaint& brush, const EllipseBox& box);

// Fills a polygon: a pixel is inside when its point is (by even-odd or non-
// zero winding); points on left and top edges inside, right and bottom outside.
void fillPolygon(Canvas& canvas, const BrushPaint& brush, std::span<const Point> points, bool winding);

// Wide pens: the polyline (closed: back to its first point) as a band of the
// pen's width with round ends and joins, drawn by cairo without antialiasing
// on the target surface. Returns the rectangle that may have changed.
Rect strokeWide(cairo_surface_t* surface, const Rect& clip, uint32_t colour, int width,
                std::span<const Point> points, bool closed);
// The ellipse outline (or its arc between two radials, counter-clockwise on
// the screen) of a wide pen.
Rect strokeWideEllipse(cairo_surface_t* surface, const Rect& clip, uint32_t colour, int width,
                       const EllipseBox& box, bool isArc, Point start, Point end);

}  // namespace plat::detail

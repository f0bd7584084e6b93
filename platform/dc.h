// Device contexts: the drawing state object over a window's back image or a
// 32-bit bitmap, with the pixel rules of the Windows graphics system the
// system was drawn for. Antialiasing is off everywhere; every pixel is either
// drawn in a pen, brush, text or background colour or left alone.
//
//   plat::Dc dc = plat::Dc::forBitmap(bmp);
//   { plat::DcSave keep(dc); dc.setPen({kRed, 1, plat::PenStyle::DashDot}); dc.polyline(points); }
//
// Coordinates are device pixels, (0, 0) at the top left, y downwards; pixel
// (x, y) is the point (x, y). Coordinates beyond +-2^27 make a primitive draw
// nothing (the range of the Windows graphics engine).
//
// A context is used by one thread at a time. Each primitive takes the
// target's mutex for its own duration, so a host copying a back image never
// sees half a primitive, and blits take source and target mutexes together
// (no lock order to get wrong). A window target reports the changed rectangle
// after each primitive, or once at the end of a DrawScope. An error sticks: a
// context on an unknown or vanished target, or one whose drawing failed,
// does nothing from then on (ok() tells).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/api.h"
#include "platform/image.h"

namespace plat {

// Device coordinates beyond +-this are refused: the primitive draws nothing.
inline constexpr int64_t kMaxDeviceCoordinate = int64_t{1} << 27;

namespace detail {
struct Surface;
}

class Layer;

// Pen styles. The patterns belong to 1-pixel pens and run along the pixels
// of a figure (on/off, in pixels): dash 18/6, dot 3/3, dash-dot 9/6/3/6.
// A pen wider than one pixel draws every style but Null solid.
enum class PenStyle { Solid, Dash, Dot, DashDot, Null };

struct Pen {
    ColourRef colour = 0;
    int width = 1;  // pixels; 0 and below count as 1, above 4096 as 4096
    PenStyle style = PenStyle::Solid;
};

// Brushes: solid, a cross hatch (one horizontal and one vertical line every
// 8 pixels, at multiples of 8 in target coordinates), or none (hollow).
enum class BrushStyle { Solid, CrossHatch, Null };

struct Brush {
    BrushStyle style = BrushStyle::Solid;
    ColourRef colour = 0xFFFFFF;
};

// A font by family, height and weight. height > 0 is the cell height (ascent
// plus descent) in pixels, height < 0 the character (em) height, 0 picks 16;
// heights beyond 2048 pixels count as 2048 (taller than any display).
// Weight 600 and above is bold. Escapement turns the text's baseline
// counter-clockwise by tenths of a degree about its reference point.
// "Arial" and "Courier New" resolve through fontconfig (to their metric-
// compatible Liberation faces).
struct Font {
    std::string family = "Arial";
    int height = 0;
    int weight = 400;
    int escapement = 0;
};

// Background mode: how gaps of dashed pens, hatch brushes and text cells are
// drawn: left alone, or filled with the background colour.
enum class BackgroundMode { Transparent, Opaque };

// Text alignment of the reference point, as flags: one horizontal choice
// (left, centre, right) or-ed with one vertical (top, baseline, bottom).
enum TextAlign : int {
    kAlignLeft = 0,
    kAlignRight = 2,
    kAlignCenter = 6,
    kAlignTop = 0,
    kAlignBottom = 8,
    kAlignBaseline = 24,
};

// Polygon fill rule: alternate (even-odd) or winding (non-zero).
enum class FillMode { Alternate, Winding };

class ZVK_PLATFORM_API Dc {
public:
    // A context on a window's back image or on a bitmap. An unknown id gives
    // a context in error that draws nothing. A context on an 8-bit bitmap
    // serves as a blit source only: drawing into it does nothing.
    static Dc forWindow(int32_t window);
    static Dc forBitmap(int32_t bitmap);

    Dc();  // in error: draws nothing
    ~Dc();
    Dc(Dc&&);             // the moved-from context is left in error
    Dc& operator=(Dc&&);
    Dc(const Dc&) = delete;
    Dc& operator=(const Dc&) = delete;

    bool ok() const;
    int32_t windowId() const;   // the target window, 0 for a bitmap or in error
    int32_t bitmapId() const;   // the target bitmap, 0 for a window or in error
    Size size() const;          // the target's size now; 0 x 0 in error

    // ---- State (each setter returns what it replaced) ----------------------
    // Defaults of a new context: black solid 1-pixel pen, white solid brush,
    // Arial 16, black text on an opaque white background, left-top text
    // alignment, alternate fill, nearest stretching, no clip, position (0, 0).
    Pen setPen(const Pen& pen);
    Brush setBrush(const Brush& brush);
    Font setFont(const Font& font);
    ColourRef setTextColour(ColourRef colour);
    ColourRef setBackgroundColour(ColourRef colour);
    BackgroundMode setBackgroundMode(BackgroundMode mode);
    int setTextAlign(int flags);
    FillMode setFillMode(FillMode mode);
    StretchMode setStretchMode(StretchMode mode);
    // Rectangular clip: only pixels inside rect are drawn (left and top edge
    // inside, right and bottom outside). clearClip() lifts it.
    void setClipRect(const Rect& rect);
    void clearClip();

    const Pen& pen() const;
    const Brush& brush() const;
    const Font& font() const;
    ColourRef textColour() const;
    ColourRef backgroundColour() const;
    BackgroundMode backgroundMode() const;
    int textAlign() const;
    FillMode fillMode() const;
    Point position() const;

    // Pushes / pops the whole state (pen, brush, font, colours, modes,
    // alignment, clip, position). Use DcSave to pair them.
    void save();
    void restore();

    // ---- Lines ---------------------------------------------------------------
    // Sets the current position; returns the previous one.
    Point moveTo(int x, int y);
    // A line from the current position to (x, y), which becomes the current
    // position. A 1-pixel pen leaves out the last pixel, so lines joined end
    // to start draw each pixel once; each column (row, for steep lines) gets
    // the pixel nearest the ideal line, ties to the smaller coordinate. Wider
    // pens draw the line as a band of the pen's width with round ends.
    void lineTo(int x, int y);
    // Lines through the points in order, each leaving out its last pixel
    // (so the very last point is not drawn); the dash pattern runs on from
    // segment to segment. Does not use or move the current position. Fewer
    // than two points draw nothing.
    void polyline(std::span<const Point> points);

    // ---- Figures (bounding box left, top, right, bottom; the right column
    // and bottom row are outside the figure; corners in any order) ----------
    // Rectangle: outlined with the pen on its outermost pixels (columns left
    // and right - 1, rows top and bottom - 1), the inside filled with the
    // brush. With the null pen the filled area is one pixel smaller to the
    // right and bottom (left .. right - 2, top .. bottom - 2).
    void rectangle(int left, int top, int right, int bottom);
    // Ellipse inscribed in the box: its leftmost pixel is in column left, its
    // rightmost in right - 1, top row top, bottom row bottom - 1; mirror-
    // symmetric. Outlined with the pen, filled with the brush; with the null
    // pen the filled ellipse is inscribed in a box one pixel smaller.
    void ellipse(int left, int top, int right, int bottom);
    // Part of the ellipse outline of the box, counter-clockwise (as seen on
    // the screen) from the radial through (xStart, yStart) to the radial
    // through (xEnd, yEnd); equal radials draw the whole ellipse. Not filled.
    void arc(int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
    // Closed polygon: filled with the brush by the fill mode (a pixel is
    // inside when its point is; points on left and top edges are inside, on
    // right and bottom edges outside), then outlined with the pen along all
    // edges including the closing one (every vertex drawn).
    void polygon(std::span<const Point> points);

    // ---- Text ----------------------------------------------------------------
    // Draws UTF-8 text (bytes that are not UTF-8 are read as Latin-1) in the
    // text colour with the font. The reference point is (x, y): by default
    // the top-left of the text's cell (cell height = ascent + descent); the
    // alignment flags move it to the right edge, centre, baseline or bottom.
    // With an escapement the cell turns about the reference point. An opaque
    // background fills the cell (advance width x cell height) first.
    void textOut(int x, int y, std::string_view text);
    // Width (sum of advances) and height (cell height) of the text in the
    // current font, escapement ignored; 0 x 0 in error.
    Size textExtent(std::string_view text);

    // ---- Pictures ------------------------------------------------------------
    // Copies src's rectangle (sx, sy, w, h) to (x, y) of this target.
    void bitBlt(int x, int y, int w, int h, const Dc& src, int sx, int sy);
    // Stretches srcRect of src's target onto dstRect by the stretch mode.
    // Only target pixels whose source pixel lies inside the source are drawn.
    // Empty or inverted rectangles draw nothing. src may be this context.
    void stretchBlt(const Rect& dstRect, const Dc& src, const Rect& srcRect);
    // Stretches srcRect of a device-independent picture onto dstRect; srcRect
    // counts rows from the top of the picture as shown, whichever way the
    // rows lie in memory. 8-bit pictures go through their colour table.
    void stretchPicture(const Rect& dstRect, const DibView& picture, const Rect& srcRect);
    // Lays what was drawn into the layer over this target, the layer's
    // pixel (x, y) on the target's (x, y) inside the clip: a pixel the
    // layer's drawing painted replaces the target's, one it left alone
    // leaves it, one it covered in part is mixed by that part. Drawing the
    // same figures with the same state into the layer and then laying it
    // over a target gives the pixels drawing them into the target gives.
    void overlay(const Layer& layer);

private:
    struct State;
    struct Impl;
    explicit Dc(std::shared_ptr<detail::Surface> surface);
    std::unique_ptr<Impl> impl_;
    friend class DrawScope;
    friend class Layer;
};

// A picture of its own whose pixels start clear, to be drawn once and laid
// over targets many times (Dc::overlay). Its context draws as a bitmap's
// does and keeps its state from one drawing to the next. One thread at a
// time, like a context.
class ZVK_PLATFORM_API Layer {
public:
    Layer();
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Clear again at width x height (the memory is kept while the size
    // stays); false, and an empty layer that draws nothing, when no picture
    // of that size can be had.
    bool reset(int width, int height);
    Size size() const;
    // Works out where the drawn pixels lie, as the first laying over after
    // a drawing would: a layer finished on the thread that drew it is then
    // only read by Dc::overlay (from any thread, one at a time).
    void finish() const { rows(); }
    // Finishes the layer and keeps only the blocks of 32 pixels of a row
    // that its drawing painted, letting the picture go: a layer over a
    // large target then costs about what was drawn. It is laid over as
    // before; drawing into it needs a reset first.
    void pack();
    // Bytes the layer holds.
    size_t bytes() const;
    // The context that draws into the layer.
    Dc& dc() { return dc_; }
    const Dc& dc() const { return dc_; }

private:
    friend class Dc;
    struct Rows;
    const Rows& rows() const;  // where the drawn pixels lie, worked out once after each drawing
    std::shared_ptr<detail::Surface> surface_;
    Dc dc_;
    std::unique_ptr<Rows> rows_;
};

// Pairs save() and restore() over a scope.
class DcSave {
public:
    explicit DcSave(Dc& dc) : dc_(dc) { dc_.save(); }
    ~DcSave() { dc_.restore(); }
    DcSave(const DcSave&) = delete;
    DcSave& operator=(const DcSave&) = delete;

private:
    Dc& dc_;
};

// Collects the change reports of the primitives drawn in a scope on a window
// context into one report of their joint rectangle when the outermost scope
// ends.
class ZVK_PLATFORM_API DrawScope {
public:
    explicit DrawScope(Dc& dc);
    ~DrawScope();
    DrawScope(const DrawScope&) = delete;
    DrawScope& operator=(const DrawScope&) = delete;

private:
    Dc& dc_;
};

// ---- Device context ids --------------------------------------------------------
// For the calls that pass device contexts as handles. A context made here
// lives until releaseDc; dcById hands out shared ownership, so a context in
// use survives a release on another thread. The context itself is still for
// one thread at a time.

ZVK_PLATFORM_API int32_t createWindowDc(int32_t window);  // 0 for an unknown window
ZVK_PLATFORM_API int32_t createBitmapDc(int32_t bitmap);  // 0 for an unknown bitmap
ZVK_PLATFORM_API bool releaseDc(int32_t dc);
ZVK_PLATFORM_API std::shared_ptr<Dc> dcById(int32_t dc);  // null for an unknown id

}  // namespace plat

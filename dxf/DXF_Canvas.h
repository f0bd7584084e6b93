// The drawing surface the DXF entities draw on: a small device-context-like
// state object (pen, brush, font, text colour and alignment) with the
// primitives the entities use. The overlay adapts it to the platform's device
// contexts; tests record what is drawn.
//
// Pixel rules are those of the device context behind it: line-to leaves out
// its last pixel; ellipses and arcs are given by a box whose right and bottom
// edge are left out; arcs run counter-clockwise on the screen.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "dxf/DXF_Utils.h"

namespace dxf {

// A COLORREF: 0x00BBGGRR.
using Colour = uint32_t;

// A figure with a coordinate beyond +-this draws nothing (the range of the
// device behind the canvas).
inline constexpr int64_t kMaxCanvasCoordinate = int64_t{1} << 27;

// Horizontal alignment of a text about its point; always on the baseline.
enum class TextAlign { Left, Centre, Right };

// The logical font of entity texts.
struct FontSpec {
    int32_t height = 0;       // cell height in pixels
    int32_t escapement = 0;   // 0.1 degree, counter-clockwise; also the orientation
    int32_t weight = 400;
    bool fixedPitch = true;
    std::string_view face = "Courier New";
};

class Canvas {
public:
    virtual ~Canvas() = default;

    // Puts pen, brush, font, text colour, text alignment and background mode
    // aside; restore() brings back the last state put aside.
    virtual void save() = 0;
    virtual void restore() = 0;

    virtual void setPen(Colour colour, int width) = 0;  // solid
    virtual void setHollowBrush() = 0;                  // figures are not filled
    virtual void setFont(const FontSpec& font) = 0;
    virtual void setTextColour(Colour colour) = 0;
    virtual void setTextAlign(TextAlign align) = 0;
    virtual void setTransparentBackground() = 0;

    virtual void moveTo(Pixel p) = 0;
    virtual void lineTo(Pixel p) = 0;
    // An open chain of at least two points.
    virtual void polyline(std::span<const Pixel> points) = 0;
    // A closed figure, outlined with the pen and filled with the brush that
    // is selected in the canvas.
    virtual void polygon(std::span<const Pixel> points) = 0;
    // Boxes are normalised: left < right, top < bottom.
    virtual void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
    // The part of the ellipse in the box from the radial through start to the
    // radial through end, counter-clockwise on the screen.
    virtual void arc(int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel start, Pixel end) = 0;
    // UTF-8 text at the point, aligned as set.
    virtual void text(Pixel at, std::string_view utf8) = 0;

    // True once the canvas takes no more drawing (its time is up): the walk
    // through lists and blocks ends there, however many entities they hold.
    virtual bool stopped() { return false; }
};

// Keeps the canvas state for a scope (the select/reselect pairs of a drawing step).
class CanvasScope {
public:
    explicit CanvasScope(Canvas& c) : canvas_(c) { canvas_.save(); }
    ~CanvasScope() { canvas_.restore(); }
    CanvasScope(const CanvasScope&) = delete;
    CanvasScope& operator=(const CanvasScope&) = delete;

private:
    Canvas& canvas_;
};

}  // namespace dxf

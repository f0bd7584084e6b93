// The DXF entities' canvas on a platform device context: the overlay draws
// drawings into the display, bitmaps and windows through it.
//
// Pen, brush, font, text colour and alignment and the background mode are
// the device context's own state; save/restore put them aside and bring them
// back as the select/reselect pairs of the entities mean it, so the current
// position survives a restore. Figures are filled with the brush the device
// context has unless an entity asked for a hollow one. Texts stand on their
// baseline. Sizes a file can make hostile are bounded here: font heights to
// the device context's tallest font, pen widths to its widest pen; pixels
// arrive already saturated to int32 and the device context draws nothing of
// a primitive that reaches beyond its coordinate range.
#pragma once

#include <vector>

#include "dxf/DXF_Canvas.h"
#include "platform/dc.h"

namespace dxf {

class DcCanvas : public Canvas {
public:
    // The device context must outlive the canvas.
    explicit DcCanvas(plat::Dc& dc) : dc_(dc) {}

    void save() override;
    void restore() override;

    void setPen(Colour colour, int width) override;
    void setHollowBrush() override;
    void setFont(const FontSpec& font) override;
    void setTextColour(Colour colour) override;
    void setTextAlign(TextAlign align) override;
    void setTransparentBackground() override;

    void moveTo(Pixel p) override;
    void lineTo(Pixel p) override;
    void polyline(std::span<const Pixel> points) override;
    void polygon(std::span<const Pixel> points) override;
    void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void arc(int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel start, Pixel end) override;
    void text(Pixel at, std::string_view utf8) override;

    // Bounds of what a file may ask for (the device context's own limits).
    static constexpr int kMaxFontHeight = 2048;
    static constexpr int kMaxPenWidth = 4096;

private:
    const std::vector<plat::Point>& toPoints(std::span<const Pixel> points);

    plat::Dc& dc_;
    std::vector<plat::Point> points_;  // reused between primitives
};

}  // namespace dxf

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

// A time limit for drawing one view: from its making, `milliseconds` of the
// library's clock. passed() looks at the clock every so many calls (more
// calls between looks while they come fast, fewer while they come slowly,
// so a look falls about every tenth of a millisecond or more often) and,
// once the limit is reached, answers true from then on.
class DrawDeadline {
public:
    explicit DrawDeadline(double milliseconds);
    bool passed();
    bool reached() const { return reached_; }  // what passed() last found, without a look

private:
    double until_;
    double lastLook_;
    unsigned calls_ = 0;
    unsigned every_ = 1;
    bool reached_ = false;
};

class DcCanvas : public Canvas {
public:
    // The device context (and the deadline, when given) must outlive the
    // canvas. Past the deadline nothing more is drawn; state changes still
    // take effect, so the entities' pairs stay matched.
    explicit DcCanvas(plat::Dc& dc, DrawDeadline* deadline = nullptr) : dc_(dc), deadline_(deadline) {}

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
    bool stopped() override { return deadline_ && deadline_->passed(); }

    // Bounds of what a file may ask for (the device context's own limits).
    static constexpr int kMaxFontHeight = 2048;
    static constexpr int kMaxPenWidth = 4096;

private:
    const std::vector<plat::Point>& toPoints(std::span<const Pixel> points);

    plat::Dc& dc_;
    DrawDeadline* deadline_;
    std::vector<plat::Point> points_;  // reused between primitives
};

}  // namespace dxf

#include "dxf/DXF_DcCanvas.h"

#include <algorithm>

namespace dxf {

static_assert(kMaxCanvasCoordinate == plat::kMaxDeviceCoordinate);

void DcCanvas::save() { dc_.save(); }

void DcCanvas::restore() {
    // The entities' pairs reselect pens, brushes and fonts; they never move
    // the current position back.
    const plat::Point at = dc_.position();
    dc_.restore();
    dc_.moveTo(at.x, at.y);
}

void DcCanvas::setPen(Colour colour, int width) {
    dc_.setPen(plat::Pen{colour, std::clamp(width, 1, kMaxPenWidth), plat::PenStyle::Solid});
}

void DcCanvas::setHollowBrush() { dc_.setBrush(plat::Brush{plat::BrushStyle::Null, 0}); }

void DcCanvas::setFont(const FontSpec& font) {
    plat::Font f;
    f.family = std::string(font.face);
    f.height = std::clamp(font.height, -kMaxFontHeight, kMaxFontHeight);
    f.weight = font.weight;
    f.escapement = font.escapement;
    dc_.setFont(f);
}

void DcCanvas::setTextColour(Colour colour) { dc_.setTextColour(colour); }

void DcCanvas::setTextAlign(TextAlign align) {
    int horizontal = plat::kAlignLeft;
    if (align == TextAlign::Centre) horizontal = plat::kAlignCenter;
    if (align == TextAlign::Right) horizontal = plat::kAlignRight;
    dc_.setTextAlign(horizontal | plat::kAlignBaseline);
}

void DcCanvas::setTransparentBackground() { dc_.setBackgroundMode(plat::BackgroundMode::Transparent); }

void DcCanvas::moveTo(Pixel p) { dc_.moveTo(p.x, p.y); }

void DcCanvas::lineTo(Pixel p) { dc_.lineTo(p.x, p.y); }

const std::vector<plat::Point>& DcCanvas::toPoints(std::span<const Pixel> points) {
    points_.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) points_[i] = {points[i].x, points[i].y};
    return points_;
}

void DcCanvas::polyline(std::span<const Pixel> points) { dc_.polyline(toPoints(points)); }

void DcCanvas::polygon(std::span<const Pixel> points) { dc_.polygon(toPoints(points)); }

void DcCanvas::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    dc_.ellipse(left, top, right, bottom);
}

void DcCanvas::arc(int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel start, Pixel end) {
    dc_.arc(left, top, right, bottom, start.x, start.y, end.x, end.y);
}

void DcCanvas::text(Pixel at, std::string_view utf8) { dc_.textOut(at.x, at.y, utf8); }

}  // namespace dxf

#include "dxf/DXF_DcCanvas.h"

#include <algorithm>

#include "platform/clock.h"

namespace dxf {

static_assert(kMaxCanvasCoordinate == plat::kMaxDeviceCoordinate);

namespace {
// Calls between two looks at the clock at most: the time a run of slow
// primitives can overrun the limit by before a look notices it.
constexpr unsigned kMostCallsBetweenLooks = 64;
constexpr double kFastLooksMs = 0.1;  // looks closer than this: look less often
constexpr double kSlowLooksMs = 1.0;  // looks further apart: look at every call
}  // namespace

DrawDeadline::DrawDeadline(double milliseconds) : lastLook_(plat::nowMs()) { until_ = lastLook_ + milliseconds; }

bool DrawDeadline::passed() {
    if (reached_) return true;
    if (++calls_ < every_) return false;
    calls_ = 0;
    const double now = plat::nowMs();
    if (now >= until_) {
        reached_ = true;
        return true;
    }
    const double since = now - lastLook_;
    lastLook_ = now;
    if (since > kSlowLooksMs) every_ = 1;
    else if (since < kFastLooksMs && every_ < kMostCallsBetweenLooks) every_ *= 2;
    return false;
}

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

void DcCanvas::lineTo(Pixel p) {
    if (stopped()) dc_.moveTo(p.x, p.y);
    else dc_.lineTo(p.x, p.y);
}

const std::vector<plat::Point>& DcCanvas::toPoints(std::span<const Pixel> points) {
    points_.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) points_[i] = {points[i].x, points[i].y};
    return points_;
}

void DcCanvas::polyline(std::span<const Pixel> points) {
    if (stopped()) return;
    dc_.polyline(toPoints(points));
}

void DcCanvas::polygon(std::span<const Pixel> points) {
    if (stopped()) return;
    dc_.polygon(toPoints(points));
}

void DcCanvas::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (stopped()) return;
    dc_.ellipse(left, top, right, bottom);
}

void DcCanvas::arc(int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel start, Pixel end) {
    if (stopped()) return;
    dc_.arc(left, top, right, bottom, start.x, start.y, end.x, end.y);
}

void DcCanvas::text(Pixel at, std::string_view utf8) {
    if (stopped()) return;
    dc_.textOut(at.x, at.y, utf8);
}

}  // namespace dxf

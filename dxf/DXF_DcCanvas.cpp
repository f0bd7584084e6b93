#include "dxf/DXF_DcCanvas.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/clock.h"

namespace dxf {

static_assert(kMaxCanvasCoordinate == plat::kMaxDeviceCoordinate);

namespace {
// Calls between two looks at the wall clock at most: the time a run of
// cheap calls can overrun the limit by before a look notices it.
constexpr unsigned kMostCallsBetweenLooks = 64;
constexpr double kFastLooksMs = 0.1;  // looks closer than this: look less often
constexpr double kSlowLooksMs = 1.0;  // looks further apart: look at every call
// Pixels the calls since the last look may touch before the next look
// (about a tenth of a millisecond of drawing).
constexpr int64_t kPixelsBetweenLooks = int64_t{1} << 16;
// Wall time between two looks at the processor time at least, once the
// limit may have been reached (each look costs a system call).
constexpr double kLeastProcessorLookMs = 1.0;

// About how many pixels a figure of w x h pixels touches (bounded, so sums
// of them stay far inside int64).
int64_t pixelsOf(double w, double h) { return static_cast<int64_t>(std::min(std::fabs(w) * std::fabs(h), 1e12)); }

// About how many pixels a chain of lines through the points touches.
int64_t chainPixels(std::span<const Pixel> points) {
    double n = 0.0;
    for (size_t i = 1; i < points.size(); ++i)
        n += std::max(std::fabs(static_cast<double>(points[i].x) - points[i - 1].x), std::fabs(static_cast<double>(points[i].y) - points[i - 1].y));
    return pixelsOf(n + 1.0, 1.0);
}

// The box of the points: w x h.
int64_t boxPixels(std::span<const Pixel> points) {
    if (points.empty()) return 0;
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Pixel& p : points) {
        x0 = std::min<double>(x0, p.x);
        x1 = std::max<double>(x1, p.x);
        y0 = std::min<double>(y0, p.y);
        y1 = std::max<double>(y1, p.y);
    }
    return pixelsOf(x1 - x0 + 1.0, y1 - y0 + 1.0);
}
}  // namespace

DrawDeadline::DrawDeadline(double processorMs) : lastLook_(plat::nowMs()) {
    cpuUntil_ = plat::threadCpuMs() + processorMs;
    // A thread has at most as much processor time as wall time passes.
    nextCpuLook_ = lastLook_ + processorMs;
}

bool DrawDeadline::passed(int64_t pixels) {
    if (reached_ || abandoned_) return true;
    if (watched_ && watched_->load(std::memory_order_relaxed) != expected_) {
        abandoned_ = true;
        return true;
    }
    pixels_ += pixels;
    if (++calls_ < every_ && pixels_ < kPixelsBetweenLooks) return false;
    calls_ = 0;
    pixels_ = 0;
    const double now = plat::nowMs();
    const double since = now - lastLook_;
    lastLook_ = now;
    if (since > kSlowLooksMs) every_ = 1;
    else if (since < kFastLooksMs && every_ < kMostCallsBetweenLooks) every_ *= 2;
    if (now < nextCpuLook_) return false;
    const double cpu = plat::threadCpuMs();
    if (cpu >= cpuUntil_) {
        reached_ = true;
        return true;
    }
    nextCpuLook_ = now + std::max(cpuUntil_ - cpu, kLeastProcessorLookMs);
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
    fontHeight_ = font.height;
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
    const plat::Point at = dc_.position();
    if (stoppedBefore(chainPixels(std::array{Pixel{at.x, at.y}, p}))) dc_.moveTo(p.x, p.y);
    else dc_.lineTo(p.x, p.y);
}

const std::vector<plat::Point>& DcCanvas::toPoints(std::span<const Pixel> points) {
    points_.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) points_[i] = {points[i].x, points[i].y};
    return points_;
}

void DcCanvas::polyline(std::span<const Pixel> points) {
    if (stoppedBefore(chainPixels(points))) return;
    dc_.polyline(toPoints(points));
}

void DcCanvas::polygon(std::span<const Pixel> points) {
    if (stoppedBefore(boxPixels(points) + chainPixels(points))) return;
    dc_.polygon(toPoints(points));
}

void DcCanvas::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (stoppedBefore(pixelsOf(static_cast<double>(right) - left, static_cast<double>(bottom) - top))) return;
    dc_.ellipse(left, top, right, bottom);
}

void DcCanvas::arc(int32_t left, int32_t top, int32_t right, int32_t bottom, Pixel start, Pixel end) {
    if (stoppedBefore(pixelsOf(2.0 * ((static_cast<double>(right) - left) + (static_cast<double>(bottom) - top)), 1.0))) return;
    dc_.arc(left, top, right, bottom, start.x, start.y, end.x, end.y);
}

void DcCanvas::text(Pixel at, std::string_view utf8) {
    if (stoppedBefore(pixelsOf(fontHeight_, static_cast<double>(fontHeight_) * static_cast<double>(utf8.size())))) return;
    dc_.textOut(at.x, at.y, utf8);
}

}  // namespace dxf

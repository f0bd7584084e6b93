// Placement of the overlay drawing and its map to device pixels.
#include "dxf/hd_dxf_place.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dxf/hd_dxf_internal.h"
#include "measure/scro_coords.h"
#include "picture/fgio.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/numeric.h"

namespace hd {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180.0;

// Angles past these are brought back by one turn (once).
constexpr double kWrapLimit = 370.0;

// A shift term beyond this many pixels lies off every display; keeping the
// terms bounded keeps their sum finite whatever the pixel sizes.
constexpr double kMaxShiftPixels = 1e12;

double boundedShift(double v) {
    if (std::isnan(v)) return 0.0;
    return std::clamp(v, -kMaxShiftPixels, kMaxShiftPixels);
}

// p turned about c by degrees, counter-clockwise in drawing coordinates (y up).
dxf::Point3D turn(const dxf::Point3D& p, const dxf::Point3D& c, double degrees) {
    const double a = degrees * kDegToRad;
    const double cs = std::cos(a);
    const double sn = std::sin(a);
    const double dx = p.x - c.x;
    const double dy = p.y - c.y;
    return {c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs, p.z};
}

bool finiteAsSingle(double v) { return std::isfinite(static_cast<float>(v)); }

int32_t clampToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// ---- Transformation ------------------------------------------------------------------------

PixelMap MakePixelMap(const KX_DXF_Object& holder) {
    kxb::LibGuard guard;
    const OverlayState& st = State();
    PixelMap m;
    m.view = holder.currentView;
    m.borderPivot = {st.OverlayBorderPivot.x, st.OverlayBorderPivot.y, 0.0};
    m.rotationCentre = {st.OverlayRotationCentre.x, st.OverlayRotationCentre.y, 0.0};

    const fgio::DisplayState& d = fgio::displayState();
    const double zoom = std::max(1, d.zoomFactor);
    // The centre offset is kept in millimetres and becomes pixels here, once:
    // x by the x pixel size, y by the y pixel size. An unusable size moves nothing.
    const TConRecord con = initype::overlayCon();
    double shiftX = boundedShift(st.moveX);
    double shiftY = boundedShift(st.moveY);
    if (detail::usableSize(con.uProPiX)) shiftX += boundedShift(st.centreOffsetX * 1000.0 / con.uProPiX * zoom);
    if (detail::usableSize(con.uProPiY)) shiftY += boundedShift(st.centreOffsetY * 1000.0 / con.uProPiY * zoom);
    if (holder.displayMode) {
        // The zoomed display shows the enlarged region about the zoom centre;
        // a moved coordinate centre moves the drawing with the other objects.
        const scro::ZoomOrigin z = scro::GetZoomOrigin();
        shiftX += plat::roundToInt(z.x - d.coordinateShiftX);
        shiftY += plat::roundToInt(z.y - d.coordinateShiftY);
    }
    m.shiftX = shiftX;
    m.shiftY = shiftY;
    return m;
}

dxf::OverlayAngles DrawingAngles() {
    kxb::LibGuard guard;
    const OverlayState& st = State();
    return dxf::OverlayAngles{-st.OverlayCentreAngle, st.OverlayBorderAngle};
}

void DxfWorldToPlace(void* userData, const dxf::Point3D& point, const dxf::Matrix4* matrix,
                     const dxf::OverlayAngles& angles, dxf::PixelPoint& out) {
    const auto& m = *static_cast<const PixelMap*>(userData);
    dxf::Point3D p = matrix ? dxf::TransformPoint(*matrix, point) : point;
    if (angles.border != 0.0f) p = turn(p, m.borderPivot, angles.border);
    if (angles.centre != 0.0f) p = turn(p, m.rotationCentre, angles.centre);
    out.x = (p.x - m.view.xMin) * m.view.scaleX + m.shiftX;
    out.y = (m.view.yMax - p.y) * m.view.scaleY + m.shiftY;
}

void DxfWorldToPixel(void* userData, const dxf::Point3D& point, const dxf::Matrix4* matrix,
                     const dxf::OverlayAngles& angles, dxf::Pixel& out) {
    dxf::PixelPoint p;
    DxfWorldToPlace(userData, point, matrix, angles, p);
    out = {plat::roundToInt(p.x), plat::roundToInt(p.y)};
}

VisibleArea VisibleAreaOf(const PixelMap& map, const dxf::OverlayAngles& angles, int32_t width, int32_t height) {
    VisibleArea area;
    const ViewBlock& v = map.view;
    const double sMin = std::min(v.scaleX, v.scaleY);
    const double sMax = std::max(v.scaleX, v.scaleY);
    // The target's corners turned back into drawing coordinates: the view
    // undone, then the centre rotation, then the border rotation.
    double xMin = INFINITY, xMax = -INFINITY, yMin = INFINITY, yMax = -INFINITY;
    for (int corner = 0; corner < 4; ++corner) {
        const double px = corner & 1 ? width : 0.0;
        const double py = corner & 2 ? height : 0.0;
        dxf::Point3D p{(px - map.shiftX) / v.scaleX + v.xMin, v.yMax - (py - map.shiftY) / v.scaleY, 0.0};
        if (angles.centre != 0.0f) p = turn(p, map.rotationCentre, -angles.centre);
        if (angles.border != 0.0f) p = turn(p, map.borderPivot, -angles.border);
        xMin = std::min(xMin, p.x);
        xMax = std::max(xMax, p.x);
        yMin = std::min(yMin, p.y);
        yMax = std::max(yMax, p.y);
    }
    area.xMin = xMin;
    area.xMax = xMax;
    area.yMin = yMin;
    area.yMax = yMax;
    area.padFactor = sMax / sMin;
    area.unitsPerPixel = 1.0 / sMin;
    area.everything = !(sMin > 0.0) || !std::isfinite(sMax) || !std::isfinite(area.padFactor) ||
                      !std::isfinite(area.unitsPerPixel) || !std::isfinite(xMin) || !std::isfinite(xMax) ||
                      !std::isfinite(yMin) || !std::isfinite(yMax);
    return area;
}

bool VisibleArea::Shows(const DrawnEntity& d) const {
    if (everything) return true;
    const double reach = d.pad * padFactor + (d.pixelPad + kDrawMarginPixels) * unitsPerPixel;
    return d.xMin - reach <= xMax && d.xMax + reach >= xMin && d.yMin - reach <= yMax && d.yMax + reach >= yMin;
}

bool RingEnclosesTarget(const PixelMap& map, const dxf::OverlayAngles& angles, const DrawnEntity& d, int32_t width,
                        int32_t height) {
    // The outline is drawn as an axis-parallel ellipse about the centre's
    // place, its half-axes the radius in pixels of x and y. The place is
    // kept unrounded: a centre beyond the integer pixels would otherwise
    // stand at the edge of their range, and the ring seem to hold pictures
    // its outline crosses.
    dxf::PixelPoint c;
    DxfWorldToPlace(const_cast<PixelMap*>(&map), {d.ringX, d.ringY, 0.0}, nullptr, angles, c);
    if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
    const double rx = d.ringRadius * map.view.scaleX - kDrawMarginPixels;
    const double ry = d.ringRadius * map.view.scaleY - kDrawMarginPixels;
    if (!(rx > 0.0) || !(ry > 0.0) || !std::isfinite(rx) || !std::isfinite(ry)) return false;
    for (int corner = 0; corner < 4; ++corner) {
        const double x = (corner & 1 ? width + kDrawMarginPixels : -kDrawMarginPixels) - c.x;
        const double y = (corner & 2 ? height + kDrawMarginPixels : -kDrawMarginPixels) - c.y;
        if (!((x / rx) * (x / rx) + (y / ry) * (y / ry) < 1.0)) return false;
    }
    return true;
}

dxf::Pixel WorldToPixel(const KX_DXF_Object& holder, const dxf::Point3D& point, const dxf::Matrix4* matrix) {
    kxb::LibGuard guard;
    PixelMap map = MakePixelMap(holder);
    dxf::Pixel out;
    DxfWorldToPixel(&map, point, matrix, DrawingAngles(), out);
    return out;
}

// ---- Placement -----------------------------------------------------------------------------

int32_t DisplayToOverlay(int32_t v) {
    kxb::LibGuard guard;
    // Scale codes are small; the bounds only keep ldexp's exponent sane.
    const int32_t s = std::clamp(fgio::displayState().mainScaleCode, -64, 64);
    if (s >= 0) return plat::roundToInt(std::ldexp(static_cast<double>(v), s));
    return plat::roundToInt(std::ldexp(static_cast<double>(v) - 256.0, s)) + 256;
}

void StartDrag(int32_t x, int32_t y) {
    kxb::LibGuard guard;
    OverlayState& st = State();
    const fgio::DisplayState& d = fgio::displayState();
    // The scroll offset is taken off the grab point as it is off every later
    // point, so grabbing the drawing does not move it.
    const int64_t gx = static_cast<int64_t>(DisplayToOverlay(x)) - d.scrollX;
    const int64_t gy = static_cast<int64_t>(DisplayToOverlay(y)) - d.scrollY;
    st.dragAnchorX = clampToInt32(gx - plat::roundToInt(st.moveX));
    st.dragAnchorY = clampToInt32(gy - plat::roundToInt(st.moveY));
    st.dragActive = true;
}

void DragTo(int32_t x, int32_t y) {
    kxb::LibGuard guard;
    OverlayState& st = State();
    if (!st.dragActive) {
        StartDrag(x, y);
        return;
    }
    const fgio::DisplayState& d = fgio::displayState();
    st.moveX = static_cast<float>(static_cast<double>(DisplayToOverlay(x)) - d.scrollX - st.dragAnchorX);
    st.moveY = static_cast<float>(static_cast<double>(DisplayToOverlay(y)) - d.scrollY - st.dragAnchorY);
}

void EndDrag() {
    kxb::LibGuard guard;
    State().dragActive = false;
}

void SetCentreOffsetMm(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    kxb::LibGuard guard;
    OverlayState& st = State();
    // Kept with y downwards, as the pixels count.
    double nx = x;
    double ny = -static_cast<double>(y);
    if (st.positionDiffMode) {
        nx += st.centreOffsetX;
        ny += st.centreOffsetY;
    }
    if (!finiteAsSingle(nx) || !finiteAsSingle(ny)) return;
    st.centreOffsetX = static_cast<float>(nx);
    st.centreOffsetY = static_cast<float>(ny);
}

float WrapAngle(double angle) {
    if (angle > kWrapLimit) angle -= 360.0;
    if (angle < -kWrapLimit) angle += 360.0;
    return static_cast<float>(angle);
}

void SetBorderRotation(float x, float y, float angle) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle)) return;
    kxb::LibGuard guard;
    OverlayState& st = State();
    double px = x;
    double py = y;
    if (st.positionDiffMode) {
        px += st.OverlayBorderPivot.x;
        py += st.OverlayBorderPivot.y;
    }
    double a = angle;
    if (st.angleDiffMode) a += st.OverlayBorderAngle;
    const float wrapped = WrapAngle(a);
    if (!finiteAsSingle(px) || !finiteAsSingle(py) || !std::isfinite(wrapped)) return;
    st.OverlayBorderPivot = {static_cast<float>(px), static_cast<float>(py)};
    st.OverlayBorderAngle = wrapped;
}

void SetCentreRotation(float angle) {
    if (!std::isfinite(angle)) return;
    kxb::LibGuard guard;
    OverlayState& st = State();
    double a = angle;
    if (st.angleDiffMode) a += st.OverlayCentreAngle;
    const float wrapped = WrapAngle(a);
    if (!std::isfinite(wrapped)) return;
    st.OverlayRotationCentre = {};
    st.OverlayCentreAngle = wrapped;
}

void SetAngleDiffMode(bool on) {
    kxb::LibGuard guard;
    State().angleDiffMode = on;
}

void SetPositionDiffMode(bool on) {
    kxb::LibGuard guard;
    State().positionDiffMode = on;
}

void ResetMoveAndAngles() {
    kxb::LibGuard guard;
    OverlayState& st = State();
    st.moveX = st.moveY = 0.0f;
    st.dragAnchorX = st.dragAnchorY = 0;
    st.centreOffsetX = st.centreOffsetY = 0.0f;
    st.OverlayRotationCentre = {};
    st.OverlayBorderPivot = {};
    st.OverlayCentreAngle = 0.0f;
    st.OverlayBorderAngle = 0.0f;
    st.previewBusy = false;
    st.angleDiffMode = false;
    st.positionDiffMode = false;
}

}  // namespace hd

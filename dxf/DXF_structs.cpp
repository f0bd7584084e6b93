// Entity base class, colours and the simple entities (points, lines, circles,
// arcs).
#include "dxf/DXF_structs.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numbers>

#include "dxf/DXF_structs_internal.h"
#include "platform/profile.h"

namespace dxf {

const std::array<Colour, 13> AciColourTable = {
    0x000000,  // 0 black
    0x0000FF,  // 1 red
    0x00FFFF,  // 2 yellow
    0x00FF00,  // 3 green
    0xFFFF00,  // 4 cyan
    0xFF0000,  // 5 blue
    0x800080,  // 6 purple
    0x000000,  // 7 black
    0x008080,  // 8 olive
    0xFF00FF,  // 9 magenta
    0x808000,  // 10 teal
    0x808080,  // 11 grey
    0x808080,  // 12 grey
};

int AciIndex(int32_t colourNumber) {
    int64_t n = colourNumber;
    if (n < 0) n = -n;  // a layer that is off keeps its colour
    return static_cast<int>(n % static_cast<int64_t>(AciColourTable.size()));
}

bool IsPenUpMarker(const Point3D& p) {
    const double d = p.z - kPenUpZ;
    // The difference is judged in single precision; a value far off (which
    // would not fit a float) is no marker.
    if (!(std::fabs(d) < 1.0)) return false;
    return std::fabs(static_cast<float>(d)) <= 0.01f;
}

namespace detail {

int32_t clampToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

Pixel offsetPixel(Pixel p, int64_t dx, int64_t dy) { return {clampToInt32(p.x + dx), clampToInt32(p.y + dy)}; }

void appendGroup(std::string& out, int code, std::string_view value) {
    out += std::to_string(code);
    out += "\r\n";
    out += value;
    out += "\r\n";
}

void appendGroup(std::string& out, int code, int64_t value) { appendGroup(out, code, std::to_string(value)); }

void appendReal(std::string& out, int code, double value) { appendGroup(out, code, DoubleToText(value)); }

double snapCoordinate(double c, double divisions) { return std::nearbyint(c * divisions) / divisions; }

void snapPoint(Point3D& p, uint8_t axes, double divisions) {
    if (!(divisions > 0.0) || !std::isfinite(divisions)) return;
    if (axes & 1) p.x = snapCoordinate(p.x, divisions);
    if (axes & 2) p.y = snapCoordinate(p.y, divisions);
    if (axes & 4) p.z = snapCoordinate(p.z, divisions);
}

double normaliseDegrees(double degrees) {
    if (!std::isfinite(degrees)) return 0.0;
    double a = std::fmod(degrees, 360.0);
    if (a < 0.0) a += 360.0;
    if (a >= 360.0) a = 0.0;  // a tiny negative plus 360
    return a;
}

PlacedPoint placePoint(const DrawContext& dc, const Point3D& p, const Matrix4* m, const OverlayAngles& angles) {
    PlacedPoint out;
    if (dc.place) {
        out.at = dc.placed(p, m, angles);
        out.finite = std::isfinite(out.at.x) && std::isfinite(out.at.y);
        out.pixel = {plat::roundToInt(out.at.x), plat::roundToInt(out.at.y)};
    } else {
        dc.transform(dc.userData, p, m, angles, out.pixel);
        out.at = {static_cast<double>(out.pixel.x), static_cast<double>(out.pixel.y)};
        out.finite = true;
    }
    out.inRange = out.finite && inCanvasRange(out.pixel);
    return out;
}

bool inCanvasRange(Pixel p) {
    auto in = [](int64_t v) { return v >= -kMaxCanvasCoordinate && v <= kMaxCanvasCoordinate; };
    return in(p.x) && in(p.y);
}

namespace {

Pixel roundedInRegion(double x, double y) {
    return {plat::roundToInt(std::clamp(x, -kChordRegion, kChordRegion)),
            plat::roundToInt(std::clamp(y, -kChordRegion, kChordRegion))};
}

}  // namespace

DrawnSegment segmentToDraw(const PlacedPoint& a, const PlacedPoint& b) {
    if (!a.finite || !b.finite) return {};
    if (a.inRange && b.inRange) return {true, a.pixel, b.pixel, false};
    // The piece a + t (b - a), 0 <= t <= 1, cut to the region side by side.
    // Halves throughout: no difference of two finite places overflows.
    const double hx = b.at.x / 2.0 - a.at.x / 2.0;
    const double hy = b.at.y / 2.0 - a.at.y / 2.0;
    double t0 = 0.0, t1 = 1.0;
    // Along each side: how fast the piece leaves the region, and how far
    // inside it starts.
    const double toward[4] = {-hx, hx, -hy, hy};
    const double room[4] = {a.at.x / 2.0 + kChordRegion / 2.0, kChordRegion / 2.0 - a.at.x / 2.0,
                            a.at.y / 2.0 + kChordRegion / 2.0, kChordRegion / 2.0 - a.at.y / 2.0};
    for (int side = 0; side < 4; ++side) {
        if (toward[side] == 0.0) {
            if (room[side] < 0.0) return {};
            continue;
        }
        const double t = room[side] / toward[side];
        if (toward[side] < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    if (!(t0 <= t1)) return {};
    // An end inside the region is kept as it is.
    auto at = [&](double t) { return roundedInRegion(a.at.x + 2.0 * t * hx, a.at.y + 2.0 * t * hy); };
    DrawnSegment s{true, t0 == 0.0 ? roundedInRegion(a.at.x, a.at.y) : at(t0),
                   t1 == 1.0 ? roundedInRegion(b.at.x, b.at.y) : at(t1), false};
    s.endCut = t1 != 1.0;
    return s;
}

void clipPolygon(std::span<const PlacedPoint> corners, std::vector<Pixel>& out) {
    out.clear();
    std::vector<PixelPoint> now, next;
    for (const PlacedPoint& c : corners) {
        if (!c.finite) return;
        now.push_back(c.at);
    }
    // One side of the region after the other: what lies beyond it is cut
    // off, and the outline follows the side between where it leaves and
    // where it comes back.
    for (int side = 0; side < 4; ++side) {
        const bool alongX = side < 2;
        const double sign = side % 2 == 0 ? -1.0 : 1.0;
        auto inside = [&](const PixelPoint& p) { return sign * (alongX ? p.x : p.y) <= kChordRegion; };
        auto crossing = [&](const PixelPoint& p, const PixelPoint& q) {
            const double pc = alongX ? p.x : p.y, qc = alongX ? q.x : q.y;
            const double t = (sign * kChordRegion / 2.0 - pc / 2.0) / (qc / 2.0 - pc / 2.0);
            PixelPoint r{p.x + 2.0 * t * (q.x / 2.0 - p.x / 2.0), p.y + 2.0 * t * (q.y / 2.0 - p.y / 2.0)};
            (alongX ? r.x : r.y) = sign * kChordRegion;
            return r;
        };
        next.clear();
        for (size_t i = 0; i < now.size(); ++i) {
            const PixelPoint& p = now[i];
            const PixelPoint& q = now[(i + 1) % now.size()];
            if (inside(p)) next.push_back(p);
            if (inside(p) != inside(q)) next.push_back(crossing(p, q));
        }
        now.swap(next);
    }
    for (const PixelPoint& p : now) out.push_back(roundedInRegion(p.x, p.y));
}

}  // namespace detail

using detail::appendGroup;
using detail::appendReal;
using detail::offsetPixel;

// ---- Bounds ----------------------------------------------------------------------

void Box3D::widen(const Point3D& p) {
    WidenMin(min, p);
    WidenMax(max, p);
}

void Box3D::widen(const Box3D& b) {
    if (b.empty()) return;
    widen(b.min);
    widen(b.max);
}

void DrawBounds::widen(const DrawBounds& b) {
    box.widen(b.box);
    fixedBox.widen(b.fixedBox);
    pad = std::max(pad, b.pad);
    fixedPad = std::max(fixedPad, b.fixedPad);
    pixelPad = std::max(pixelPad, b.pixelPad);
    unbounded = unbounded || b.unbounded;
}

namespace {
bool finiteBox(const Box3D& b) {
    return b.empty() || (std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.min.z) &&
                         std::isfinite(b.max.x) && std::isfinite(b.max.y) && std::isfinite(b.max.z));
}

// No vector grows by more than this under the linear part of m (its
// Frobenius norm).
double stretchOf(const Matrix4& m) {
    double sum = 0.0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) sum += m.at(r, c) * m.at(r, c);
    return std::sqrt(sum);
}
}  // namespace

void DrawBounds::check() {
    if (!finiteBox(box) || !finiteBox(fixedBox) || !std::isfinite(pad) || !std::isfinite(fixedPad) ||
        !std::isfinite(pixelPad))
        unbounded = true;
}

DrawBounds DrawBounds::through(const Matrix4& m) const {
    DrawBounds out = *this;
    out.box = Box3D{};
    if (!box.empty())
        for (int corner = 0; corner < 8; ++corner)
            out.box.widen(TransformPoint(m, {corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                                             corner & 4 ? box.max.z : box.min.z}));
    out.pad = pad * stretchOf(m);
    out.check();
    return out;
}

namespace {
// The bounds of points through a matrix.
template <typename Points>
DrawBounds pointBounds(const Points& points, const Matrix4* m) {
    DrawBounds b;
    for (const Point3D& p : points) b.box.widen(m ? TransformPoint(*m, p) : p);
    b.check();
    return b;
}

// A circle of radius r about c through m: its centre, and every point it
// may reach (its box is measured from c -+ (r, r, r)) within the pad.
DrawBounds roundBounds(const Point3D& c, double r, const Matrix4* m) {
    const Point3D centre = m ? TransformPoint(*m, c) : c;
    DrawBounds b;
    b.box.widen(centre);
    for (int corner = 0; corner < 8; ++corner) {
        const Point3D q{c.x + (corner & 1 ? r : -r), c.y + (corner & 2 ? r : -r), c.z + (corner & 4 ? r : -r)};
        const Point3D d = SubPoints(m ? TransformPoint(*m, q) : q, centre);
        b.pad = std::max(b.pad, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
    }
    if (std::isnan(b.pad)) b.pad = std::numeric_limits<double>::infinity();
    b.check();
    return b;
}
}  // namespace


constexpr double kDegreesToRadians = std::numbers::pi / 180.0;
constexpr double kRadiansToDegrees = 180.0 / std::numbers::pi;
// The arbitrary-axis rule: a direction this close to the world z axis takes
// its x axis from the world y axis.
constexpr double kArbitraryAxisLimit = 1.0 / 64.0;
// Pixels within which a line or arc starts at the end of the last element.
constexpr int64_t kSnapPixels = 2;
constexpr Colour kDebugCircleColour = 0x606060;

// ---- DXF_Entity ---------------------------------------------------------------

DXF_Entity::~DXF_Entity() = default;

void DXF_Entity::SetExtrusion(const Point3D& n) {
    if (PointsEqual(n, WorldZAxis)) {
        extrusion_ = n;
        ocs_.reset();
        return;
    }
    const bool nearZ = std::fabs(n.x) < kArbitraryAxisLimit && std::fabs(n.y) < kArbitraryAxisLimit;
    const Point3D ax = Normalise(CrossProduct(nearZ ? WorldYAxis : WorldZAxis, n));
    const Point3D ay = Normalise(CrossProduct(n, ax));
    ocs_ = std::make_unique<Matrix4>(AxesMatrix(ax, ay, n));
    extrusion_ = n;
}

void DXF_Entity::Unsupported(const char* operation) const {
    throw DXF_exception(std::string(operation) + " is not supported by " + ClassName());
}

void DXF_Entity::SetBlockList(Entity_List*) { Unsupported("SetBlockList"); }
void DXF_Entity::Translate(const Point3D&) { Unsupported("Translate"); }
void DXF_Entity::SnapToGrid(uint8_t, double) { Unsupported("SnapToGrid"); }

void DXF_Entity::SetTempColour(Colour c) {
    if (!tempColourActive_) {
        savedColour_ = colour_;
        tempColourActive_ = true;
    }
    colour_ = c;
}

void DXF_Entity::RestoreColour() {
    if (!tempColourActive_) return;
    colour_ = savedColour_;
    tempColourActive_ = false;
}

void DXF_Entity::SetColourIndex(int32_t n) {
    colourNumber_ = n;
    colour_ = AciColourTable[static_cast<size_t>(AciIndex(n))];
}

void DXF_Entity::SetColourRGB(Colour c) {
    colour_ = c;
    colourNumber_ = 0;
    for (size_t i = 0; i < AciColourTable.size(); ++i)
        if (AciColourTable[i] == c) colourNumber_ = static_cast<int32_t>(i);
}

std::string DXF_Entity::DxfName() const {
    std::string name = ClassName();
    if (!name.empty()) name.pop_back();
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return name;
}

void DXF_Entity::WritePoint(std::string& out, int code, const Point3D& p) const {
    appendReal(out, code, p.x);
    appendReal(out, code + 10, p.y);
    appendReal(out, code + 20, p.z);
}

void DXF_Entity::WriteCommonGroups(std::string& out, const std::string& layer) const {
    appendGroup(out, 0, DxfName());
    appendGroup(out, 8, layer);
    appendGroup(out, 6, "CONTINUOUS");
    appendGroup(out, 62, colourNumber_);
    if (ocs_) WritePoint(out, 210, extrusion_);
}

void DXF_Entity::WriteDxf(std::string& out, const std::string& layer) const { WriteCommonGroups(out, layer); }

std::string DXF_Entity::Dump() const {
    std::string s;
    DumpTo(s, 0);
    return s;
}

std::string DXF_Entity::CoordinateSystemText() const {
    return ocs_ ? "OCS Axis " + PointToText(extrusion_) : std::string("WCS");
}

void DXF_Entity::DrawCrossMarker(Canvas& canvas, Pixel p) {
    canvas.moveTo(offsetPixel(p, -2, -2));
    canvas.lineTo(offsetPixel(p, 3, 3));
    canvas.moveTo(offsetPixel(p, -2, 2));
    canvas.lineTo(offsetPixel(p, 3, -3));
}

bool DXF_Entity::SnapToLastPoint(const DrawState& state, Pixel& p) {
    const int64_t dx = static_cast<int64_t>(p.x) - state.lastDrawnPoint.x;
    const int64_t dy = static_cast<int64_t>(p.y) - state.lastDrawnPoint.y;
    if (dx < -kSnapPixels || dx > kSnapPixels || dy < -kSnapPixels || dy > kSnapPixels) return false;
    p = state.lastDrawnPoint;
    return true;
}

void ApplySnapStep(const SnapStep& step, DrawState& state) {
    switch (step.kind) {
        case SnapStep::Kind::Leaves:
        case SnapStep::Kind::Depends: break;
        case SnapStep::Kind::Sets: state.lastDrawnPoint = step.at; break;
        case SnapStep::Kind::Snaps: {
            Pixel p = step.at;
            DXF_Entity::SnapToLastPoint(state, p);
            state.lastDrawnPoint = p;
            break;
        }
    }
}


// ---- Point_ -------------------------------------------------------------------

Point_::Point_(const Point3D& extrusion, const Point3D& point, int32_t colourNumber) : point_(point) {
    SetColourIndex(colourNumber);
    DXF_Entity::SetExtrusion(extrusion);
}

void Point_::Draw(const DrawContext& dc, const Matrix4* inherited) {
    Matrix4 product;
    Pixel p;
    if (!dc.landsOn(point_, CombineMatrices(ocs_.get(), inherited, product), p)) return;
    CanvasScope keep(dc.canvas);
    dc.canvas.setPen(colour_, 1);
    DrawCrossMarker(dc.canvas, p);
    dc.state.lastDrawnPoint = p;
}

void Point_::DrawMarkers(const DrawContext& dc, const Matrix4* inherited) { Point_::Draw(dc, inherited); }

DrawBounds Point_::Bounds(const Matrix4* inherited) const {
    Matrix4 product;
    return pointBounds(std::array{point_}, CombineMatrices(ocs_.get(), inherited, product));
}

SnapStep Point_::SnapStepAt(const DrawContext& dc, const Matrix4* inherited) const {
    Matrix4 product;
    Pixel p;
    if (!dc.landsOn(point_, CombineMatrices(ocs_.get(), inherited, product), p)) return {};
    return {SnapStep::Kind::Sets, p};
}

void Point_::Translate(const Point3D& offset) { point_ = AddPoints(point_, offset); }

void Point_::SnapToGrid(uint8_t axes, double divisions) { detail::snapPoint(point_, axes, divisions); }

void Point_::WriteDxf(std::string& out, const std::string& layer) const {
    WriteCommonGroups(out, layer);
    WritePoint(out, 10, point_);
}

void Point_::DumpTo(std::string& out, int) const {
    out += ClassName();
    out += "\r\n" + CoordinateSystemText() + "\r\n" + PointToText(point_);
}

void Point_::WidenExtents(Point3D& extMax, Point3D& extMin) const {
    WidenMax(extMax, point_);
    WidenMin(extMin, point_);
}

double Point_::DistanceTo(const Point3D& p) const { return Distance2DSquared(p, point_); }

void Point_::NearestPoint(const Point3D&, Point3D& out) const { out = point_; }

bool Point_::ReplacePoint(const Point3D& oldPoint, const Point3D& newPoint) {
    if (!PointsEqual(point_, oldPoint)) return false;
    point_ = newPoint;
    return true;
}

// ---- Line_ --------------------------------------------------------------------

Line_::Line_(const Point3D& start, const Point3D& end, int32_t colourNumber)
    : Point_(WorldZAxis, start, colourNumber), endPoint_(end) {}

void Line_::Draw(const DrawContext& dc, const Matrix4* inherited) {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    detail::PlacedPoint a = detail::placePoint(dc, point_, m);
    const detail::PlacedPoint b = detail::placePoint(dc, endPoint_, m);
    if (!a.finite || !b.finite) return;
    CanvasScope keep(dc.canvas);
    dc.canvas.setPen(colour_, 1);
    // A start beyond the canvas's range keeps its exact place: snapping it
    // would turn the line where it crosses a picture.
    if (a.inRange && SnapToLastPoint(dc.state, a.pixel)) {
        a.at = {static_cast<double>(a.pixel.x), static_cast<double>(a.pixel.y)};
        a.inRange = detail::inCanvasRange(a.pixel);
    }
    if (const detail::DrawnSegment s = detail::segmentToDraw(a, b); s.drawn) {
        dc.canvas.moveTo(s.from);
        dc.canvas.lineTo(s.to);
    }
    // The end's pixel, also when it lies beyond the canvas's range: no
    // picture shows it, and a line starting there keeps its own place.
    dc.state.lastDrawnPoint = b.pixel;
}

void Line_::DrawMarkers(const DrawContext& dc, const Matrix4* inherited) {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    const Pixel a = dc.pixel(point_, m);
    const Pixel b = dc.pixel(endPoint_, m);
    CanvasScope keep(dc.canvas);
    dc.canvas.setPen(colour_, 1);
    DrawCrossMarker(dc.canvas, a);
    DrawCrossMarker(dc.canvas, b);
}

DrawBounds Line_::Bounds(const Matrix4* inherited) const {
    Matrix4 product;
    return pointBounds(std::array{point_, endPoint_}, CombineMatrices(ocs_.get(), inherited, product));
}

SnapStep Line_::SnapStepAt(const DrawContext& dc, const Matrix4* inherited) const {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    Pixel a, b;
    if (!dc.landsOn(point_, m, a) || !dc.landsOn(endPoint_, m, b)) return {};
    return {SnapStep::Kind::Sets, b};
}

void Line_::Translate(const Point3D& offset) {
    point_ = AddPoints(point_, offset);
    endPoint_ = AddPoints(endPoint_, offset);
}

void Line_::SnapToGrid(uint8_t axes, double divisions) {
    detail::snapPoint(point_, axes, divisions);
    detail::snapPoint(endPoint_, axes, divisions);
}

void Line_::WriteDxf(std::string& out, const std::string& layer) const {
    Point_::WriteDxf(out, layer);
    WritePoint(out, 11, endPoint_);
}

void Line_::DumpTo(std::string& out, int depth) const {
    Point_::DumpTo(out, depth);
    out += "\r\n" + PointToText(endPoint_);
}

void Line_::WidenExtents(Point3D& extMax, Point3D& extMin) const {
    Point_::WidenExtents(extMax, extMin);
    WidenMax(extMax, endPoint_);
    WidenMin(extMin, endPoint_);
}

double Line_::DistanceTo(const Point3D& p) const {
    return MinOf(Distance2DSquared(p, point_), Distance2DSquared(p, endPoint_));
}

void Line_::NearestPoint(const Point3D& p, Point3D& out) const {
    out = Distance2DSquared(p, endPoint_) > Distance2DSquared(p, point_) ? point_ : endPoint_;
}

bool Line_::ReplacePoint(const Point3D& oldPoint, const Point3D& newPoint) {
    if (PointsEqual(point_, oldPoint)) {
        point_ = newPoint;
        return true;
    }
    if (PointsEqual(endPoint_, oldPoint)) {
        endPoint_ = newPoint;
        return true;
    }
    return false;
}

// ---- Circle_ ------------------------------------------------------------------

Circle_::Circle_(const Point3D& extrusion, const Point3D& centre, double radius, int32_t colourNumber)
    : Point_(extrusion, centre, colourNumber), radius_(radius) {}

namespace {

// The pixel box of a circle about `centre`, measured without the overlay's
// rotation and moved onto the rotated centre, so the circle stays round and
// axis-parallel whatever the rotation. Also gives the shift it applied.
struct UnrotatedBox {
    Pixel a;  // pixel of centre - (r, r, r): left, bottom
    Pixel b;  // pixel of centre + (r, r, r): right, top
    int64_t dx, dy;
    bool finite;  // every point of it lands on a pixel: else the figure is drawn nowhere
    // Every point of it lies within the canvas's range, so the pixels above
    // are what they say. A figure reaching beyond is judged by its unrounded
    // size and drawn as chords.
    bool inRange;
    double width, height;  // unrounded, in pixels
};

UnrotatedBox unrotatedBox(const DrawContext& dc, const Point3D& centre, double r, const Matrix4* m) {
    const detail::PlacedPoint c1 = detail::placePoint(dc, centre, m);
    const detail::PlacedPoint c0 = detail::placePoint(dc, centre, m, OverlayAngles{});
    const detail::PlacedPoint a = detail::placePoint(dc, SubPoints(centre, {r, r, r}), m, OverlayAngles{});
    const detail::PlacedPoint b = detail::placePoint(dc, AddPoints(centre, {r, r, r}), m, OverlayAngles{});
    UnrotatedBox box;
    box.dx = static_cast<int64_t>(c0.pixel.x) - c1.pixel.x;
    box.dy = static_cast<int64_t>(c0.pixel.y) - c1.pixel.y;
    box.a = offsetPixel(a.pixel, -box.dx, -box.dy);
    box.b = offsetPixel(b.pixel, -box.dx, -box.dy);
    box.finite = c1.finite && c0.finite && a.finite && b.finite;
    box.inRange = c1.inRange && c0.inRange && a.inRange && b.inRange;
    box.width = b.at.x / 2.0 - a.at.x / 2.0;
    box.height = a.at.y / 2.0 - b.at.y / 2.0;
    box.width += box.width;
    box.height += box.height;
    return box;
}

// At least two pixels wide and high (world y up, pixel y down).
bool boxIsDrawable(Pixel a, Pixel b) {
    return static_cast<int64_t>(a.x) + 1 < b.x && static_cast<int64_t>(b.y) + 1 < a.y;
}
bool boxIsDrawable(const UnrotatedBox& box) {
    if (!box.finite) return false;
    if (box.inRange) return boxIsDrawable(box.a, box.b);
    return box.width >= 2.0 && box.height >= 2.0;
}

// True when the canvas draws the figure of this box (corners as
// unrotatedBox gives them): every coordinate within its range.
bool boxInCanvasRange(Pixel a, Pixel b) {
    auto in = [](int64_t v) { return v >= -kMaxCanvasCoordinate && v <= kMaxCanvasCoordinate; };
    return in(a.x) && in(b.y) && in(static_cast<int64_t>(b.x) + 1) && in(static_cast<int64_t>(a.y) + 1);
}

// A figure too large for the canvas is drawn as chords within
// kChordRegion; the chords keep within this many pixels of the curve.
using detail::kChordRegion;
constexpr double kChordSagitta = 0.125;
// Chords of one piece of the curve at most (a flat ellipse needs the most).
constexpr double kMaxChords = 1 << 16;

// The ellipse the canvas would draw for a circle's box, unrounded: centre
// and half-axes in pixels (the box as unrotatedBox measures it).
struct PixelEllipse {
    double cx = 0.0, cy = 0.0, rx = 0.0, ry = 0.0;
    double shiftX = 0.0, shiftY = 0.0;  // unrotated centre less the turned one
    bool finite = false;
    // Parameter of the point of the curve on the radial through p: the
    // angle counter-clockwise on the screen from 3 o'clock.
    double angleOf(const PixelPoint& p) const {
        return std::atan2(-(p.y - shiftY - cy) / ry, (p.x - shiftX - cx) / rx);
    }
};

PixelEllipse exactEllipse(const DrawContext& dc, const Point3D& centre, double r, const Matrix4* m) {
    const PixelPoint c1 = dc.placed(centre, m, dc.angles);
    const PixelPoint c0 = dc.placed(centre, m, OverlayAngles{});
    const PixelPoint a = dc.placed(SubPoints(centre, {r, r, r}), m, OverlayAngles{});
    const PixelPoint b = dc.placed(AddPoints(centre, {r, r, r}), m, OverlayAngles{});
    PixelEllipse e;
    e.shiftX = c0.x - c1.x;
    e.shiftY = c0.y - c1.y;
    e.cx = a.x / 2.0 + b.x / 2.0 - e.shiftX;
    e.cy = a.y / 2.0 + b.y / 2.0 - e.shiftY;
    e.rx = std::fabs(b.x / 2.0 - a.x / 2.0);
    e.ry = std::fabs(a.y / 2.0 - b.y / 2.0);
    e.finite = std::isfinite(e.cx) && std::isfinite(e.cy) && std::isfinite(e.rx) && std::isfinite(e.ry) &&
               std::isfinite(e.shiftX) && std::isfinite(e.shiftY) && e.rx > 0.0 && e.ry > 0.0;
    return e;
}

// Draws the part of the ellipse from parameter `from` through `sweep`
// (counter-clockwise on the screen) that lies within the chord region, as
// chords: where a curve too large for the canvas crosses any picture.
void drawAsChords(Canvas& canvas, const PixelEllipse& e, double from, double sweep) {
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    // The region in the ellipse's own coordinates, where it is the unit
    // circle: u = (x - cx) / rx, v = (cy - y) / ry.
    const double u0 = (-kChordRegion - e.cx) / e.rx, u1 = (kChordRegion - e.cx) / e.rx;
    const double v0 = (e.cy - kChordRegion) / e.ry, v1 = (e.cy + kChordRegion) / e.ry;
    // Where the circle crosses the region's sides, as angles from `from`:
    // between two of them it lies wholly inside or wholly outside.
    std::vector<double> cuts{0.0, sweep};
    auto cutAt = [&](double angle) {
        double k = std::fmod(angle - from, kTwoPi);
        if (k < 0.0) k += kTwoPi;
        if (k < sweep) cuts.push_back(k);
    };
    for (double u : {u0, u1})
        if (std::fabs(u) <= 1.0) {
            const double a = std::acos(u);
            cutAt(a);
            cutAt(-a);
        }
    for (double v : {v0, v1})
        if (std::fabs(v) <= 1.0) {
            const double a = std::asin(v);
            cutAt(a);
            cutAt(std::numbers::pi - a);
        }
    std::sort(cuts.begin(), cuts.end());
    auto at = [&](double k) {
        const double t = from + k;
        return Pixel{plat::roundToInt(e.cx + e.rx * std::cos(t)), plat::roundToInt(e.cy - e.ry * std::sin(t))};
    };
    // A chord of parameter step dt keeps within max(rx, ry) dt^2 / 8 of the curve.
    const double step = std::sqrt(8.0 * kChordSagitta / std::max(e.rx, e.ry));
    std::vector<Pixel> points;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const double k0 = cuts[i], k1 = cuts[i + 1];
        if (!(k1 > k0)) continue;
        const double mid = from + (k0 + k1) / 2.0;
        const double u = std::cos(mid), v = std::sin(mid);
        if (!(u >= u0 && u <= u1 && v >= v0 && v <= v1)) continue;
        const double n = std::clamp(std::ceil((k1 - k0) / step), 1.0, kMaxChords);
        points.clear();
        for (double j = 0.0; j <= n; ++j) points.push_back(at(k0 + (k1 - k0) * (j / n)));
        canvas.polyline(points);
    }
}

}  // namespace

void Circle_::Draw(const DrawContext& dc, const Matrix4* inherited) {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    const UnrotatedBox box = unrotatedBox(dc, point_, radius_, m);
    if (!boxIsDrawable(box)) return;
    CanvasScope keep(dc.canvas);
    dc.canvas.setPen(colour_, 1);
    dc.canvas.setHollowBrush();
    if (box.inRange && boxInCanvasRange(box.a, box.b)) {
        dc.canvas.ellipse(box.a.x, box.b.y, box.b.x + 1, box.a.y + 1);
    } else if (const PixelEllipse e = exactEllipse(dc, point_, radius_, m); e.finite) {
        drawAsChords(dc.canvas, e, 0.0, 2.0 * std::numbers::pi);
    }
    dc.state.lastDrawnPoint = box.b;
}

DrawBounds Circle_::Bounds(const Matrix4* inherited) const {
    Matrix4 product;
    return roundBounds(point_, radius_, CombineMatrices(ocs_.get(), inherited, product));
}

SnapStep Circle_::SnapStepAt(const DrawContext& dc, const Matrix4* inherited) const {
    Matrix4 product;
    const UnrotatedBox box = unrotatedBox(dc, point_, radius_, CombineMatrices(ocs_.get(), inherited, product));
    if (!boxIsDrawable(box)) return {};
    return {SnapStep::Kind::Sets, box.b};
}

void Circle_::WriteDxf(std::string& out, const std::string& layer) const {
    Point_::WriteDxf(out, layer);
    appendReal(out, 40, radius_);
}

void Circle_::DumpTo(std::string& out, int depth) const {
    Point_::DumpTo(out, depth);
    out += "\r\nRadius = " + DoubleToText(radius_);
}

void Circle_::WidenExtents(Point3D& extMax, Point3D& extMin) const {
    const Point3D hi = AddPoints(point_, {radius_, radius_, 0.0});
    const Point3D lo = SubPoints(point_, {radius_, radius_, 0.0});
    WidenMax(extMax, hi);
    WidenMin(extMin, hi);
    WidenMax(extMax, lo);
    WidenMin(extMin, lo);
}

bool Circle_::IsInside(const Point3D& p) const { return Distance2D(p, point_) <= radius_; }

// ---- Arc_ ---------------------------------------------------------------------

Arc_::Arc_(const Point3D& extrusion, const Point3D& centre, double radius, double startDegrees, double endDegrees,
           int32_t colourNumber)
    : Circle_(extrusion, centre, radius, colourNumber),
      startAngle_(startDegrees * kDegreesToRadians),
      endAngle_(endDegrees * kDegreesToRadians) {}

struct Arc_::Figure {
    bool drawable = false;
    bool inRange = false;  // every point within the canvas's range: the pixels are what they say
    Pixel a, b, s, e;  // box corners (left-bottom, right-top) and end points, snapped
    Pixel end;         // the end point before snapping
};

Arc_::Figure Arc_::Place(const DrawContext& dc, const Matrix4* inherited) const {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    // The end points turn with the overlay (the sum is kept in single
    // precision); the box is measured without the rotation.
    const float turnDegrees = dc.angles.centre + dc.angles.border;
    const double start = startAngle_ + static_cast<double>(turnDegrees) * kDegreesToRadians;
    const double end = endAngle_ + static_cast<double>(turnDegrees) * kDegreesToRadians;
    const UnrotatedBox box = unrotatedBox(dc, point_, radius_, m);
    const double r = radius_;
    const Point3D& c = point_;
    const detail::PlacedPoint s0 =
        detail::placePoint(dc, {c.x + r * std::cos(start), c.y + r * std::sin(start), c.z + r}, m, OverlayAngles{});
    const detail::PlacedPoint e0 =
        detail::placePoint(dc, {c.x + r * std::cos(end), c.y + r * std::sin(end), c.z + r}, m, OverlayAngles{});
    Figure f;
    f.a = box.a;
    f.b = box.b;
    f.s = offsetPixel(s0.pixel, -box.dx, -box.dy);
    f.e = offsetPixel(e0.pixel, -box.dx, -box.dy);
    f.inRange = box.inRange && s0.inRange && e0.inRange;
    if (!boxIsDrawable(box) || !s0.finite || !e0.finite) return f;
    // Ends on one pixel draw nothing; far ends are compared unrounded (the
    // same shift moves both).
    if (f.inRange ? f.s == f.e
                  : std::fabs(s0.at.x - e0.at.x) < 0.5 && std::fabs(s0.at.y - e0.at.y) < 0.5)
        return f;
    f.drawable = true;
    f.end = f.e;
    SnapToLastPoint(dc.state, f.a);
    SnapToLastPoint(dc.state, f.b);
    SnapToLastPoint(dc.state, f.s);
    SnapToLastPoint(dc.state, f.e);
    return f;
}

void Arc_::Draw(const DrawContext& dc, const Matrix4* inherited) {
    const Figure f = Place(dc, inherited);
    if (!f.drawable) return;
    const int32_t right = detail::clampToInt32(static_cast<int64_t>(f.b.x) + 1);
    const int32_t bottom = detail::clampToInt32(static_cast<int64_t>(f.a.y) + 1);
    CanvasScope keep(dc.canvas);
    if (f.inRange && boxInCanvasRange(f.a, f.b)) {
        if (plat::profileInt("SYSTEM", "DEBUGDXF", 0) == 1) {
            dc.canvas.setPen(kDebugCircleColour, 1);
            dc.canvas.setHollowBrush();
            dc.canvas.ellipse(f.a.x, f.b.y, right, bottom);
        }
        dc.canvas.setPen(colour_, 1);
        dc.canvas.arc(f.a.x, f.b.y, right, bottom, f.s, f.e);
    } else {
        DrawAsChords(dc, inherited);
    }
    dc.state.lastDrawnPoint = f.e;
}

void Arc_::DrawAsChords(const DrawContext& dc, const Matrix4* inherited) const {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    if (const PixelEllipse e = exactEllipse(dc, point_, radius_, m); e.finite) {
        // From the radial through the start to the one through the end, as
        // the canvas would draw it.
        const float turnDegrees = dc.angles.centre + dc.angles.border;
        const double turn = static_cast<double>(turnDegrees) * kDegreesToRadians;
        const double r = radius_;
        const Point3D& c = point_;
        const double start = e.angleOf(dc.placed(
            {c.x + r * std::cos(startAngle_ + turn), c.y + r * std::sin(startAngle_ + turn), c.z + r}, m, {}));
        const double end = e.angleOf(dc.placed(
            {c.x + r * std::cos(endAngle_ + turn), c.y + r * std::sin(endAngle_ + turn), c.z + r}, m, {}));
        double sweep = std::fmod(end - start, 2.0 * std::numbers::pi);
        if (sweep <= 0.0) sweep += 2.0 * std::numbers::pi;
        dc.canvas.setPen(colour_, 1);
        drawAsChords(dc.canvas, e, start, sweep);
    }
}

SnapStep Arc_::SnapStepAt(const DrawContext& dc, const Matrix4* inherited) const {
    const Figure f = Place(dc, inherited);
    if (!f.drawable) return {};
    // Place snapped the end already; unsnapped it is what the step snaps.
    return {SnapStep::Kind::Snaps, f.end};
}

void Arc_::WriteDxf(std::string& out, const std::string& layer) const {
    Circle_::WriteDxf(out, layer);
    appendReal(out, 50, startAngle_ * kRadiansToDegrees);
    appendReal(out, 51, endAngle_ * kRadiansToDegrees);
}

void Arc_::DumpTo(std::string& out, int depth) const {
    Circle_::DumpTo(out, depth);
    out += "\r\nAngle 1 = " + DoubleToText(startAngle_);
    out += "\r\nAngle 2 = " + DoubleToText(endAngle_);
}

void Arc_::WidenExtents(Point3D& extMax, Point3D& extMin) const {
    const Point3D& c = point_;
    const double r = radius_;
    auto widenAt = [&](double radians) {
        const Point3D p{c.x + r * std::cos(radians), c.y + r * std::sin(radians), 0.0};
        WidenMax(extMax, p);
        WidenMin(extMin, p);
    };
    widenAt(startAngle_);
    widenAt(endAngle_);
    // The circle's points at whole quadrants passed between start and end.
    // Both angles are brought into 0..360 first, so the walk below takes at
    // most four steps whatever the file said.
    const int startDegrees = static_cast<int>(detail::normaliseDegrees(startAngle_ * kRadiansToDegrees));
    const int endDegrees = static_cast<int>(detail::normaliseDegrees(endAngle_ * kRadiansToDegrees));
    int u = ((endDegrees + 89) / 90) * 90;
    if (u == 360) u = 0;
    int q = ((startDegrees + 90) / 90) * 90;
    if (q == 360) q = 0;
    while (q != u) {
        widenAt(q * kDegreesToRadians);
        q += 90;
        if (q == 360) q = 0;
    }
}

}  // namespace dxf

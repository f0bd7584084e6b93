#include "platform/raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace plat::detail {

namespace {

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }  // b > 0

// num / den to the nearest integer, ties to the smaller one (den > 0).
int64_t nearestTiesDown(int64_t num, int64_t den) { return ceilDiv(2 * num - den, 2 * den); }

constexpr double kTwoPi = 2.0 * std::numbers::pi;

double normalisedAngle(double a) {
    a = std::fmod(a, kTwoPi);
    return a < 0 ? a + kTwoPi : a;
}

// Left half of one row of an ellipse outline. The outline pixels of the row
// are start .. end and their mirror images (sum - end .. sum - start, sum =
// left + right); when full, the whole row start .. sum - start is outline.
// Start and end never shrink, and a full row stays full, as the row lies
// farther from the centre.
struct EllipseRow {
    int start = 0;
    int end = 0;
    bool full = false;
};

// A row covers the part of the curve that passes through its band
// [y - 0.5, y + 0.5]: from the band edge nearer the equator (outermost x)
// to the edge farther from it, the latter left out so that neighbouring rows
// join diagonally rather than side by side. The extreme rows run to the
// centre (the flat top and bottom).
EllipseRow ellipseRow(const EllipseBox& box, int y) {
    const int sum = box.left + box.right;
    if (box.top == box.bottom) return {box.left, box.left, true};
    const double cx = sum / 2.0;
    const double cy = (box.top + box.bottom) / 2.0;
    const double a = (box.right - box.left) / 2.0;
    const double b = (box.bottom - box.top) / 2.0;
    const double d = std::abs(y - cy);
    const double dOut = std::max(d - 0.5, 0.0) / b;
    const double wOut = a * std::sqrt(std::max(0.0, 1.0 - dOut * dOut));
    EllipseRow row;
    row.start = static_cast<int>(std::floor(cx - wOut + 0.5));
    if (d + 0.5 >= b) {
        row.full = true;
        row.end = row.start;
        return row;
    }
    const double dIn = (d + 0.5) / b;
    const double wIn = a * std::sqrt(std::max(0.0, 1.0 - dIn * dIn));
    row.end = std::max(row.start, static_cast<int>(std::floor(cx - wIn + 0.5)) - 1);
    row.full = 2 * row.end >= sum - 1;
    return row;
}

// Rows first .. last; empty when first > last.
struct RowRange {
    int first = 0;
    int last = -1;
};

// The first of lo .. hi where pred turns true (false before, true after); hi + 1 when never.
template <class Int, class Pred>
Int firstWhere(Int lo, Int hi, Pred pred) {
    while (lo <= hi) {
        const Int m = lo + (hi - lo) / 2;
        if (pred(m))
            hi = m - 1;
        else
            lo = m + 1;
    }
    return lo;
}

// Rows y0 .. y1 of the box where `holds` is true, for a property of a row
// that holds near the centre row and, once lost, stays lost farther out
// (the row values depend only on the distance from the centre, and grow or
// shrink with it): those rows are one run, found by bisection on either side
// of the centre.
template <class Pred>
RowRange rowsWhere(const EllipseBox& box, int y0, int y1, Pred holds) {
    const int mid = static_cast<int>(floorDiv(int64_t{box.top} + box.bottom, 2));  // last row of the upper half
    const int upperEnd = std::min(y1, mid);
    const int lowerStart = std::max(y0, mid + 1);
    RowRange run{lowerStart, y1};
    if (y0 <= upperEnd) {
        run.first = firstWhere(y0, upperEnd, holds);
        if (run.first > upperEnd) return {};
    }
    if (lowerStart <= y1) run.last = firstWhere(lowerStart, y1, [&](int y) { return !holds(y); }) - 1;
    return run;
}

// Rows of the box inside the clip's rows.
RowRange clipRows(const EllipseBox& box, const Rect& clip) {
    return {std::max(box.top, clip.top), std::min(box.bottom, clip.bottom - 1)};
}

void pushClipped(std::vector<Point>& out, int y, int x0, int x1, const Rect& clip) {
    for (int x = std::max(x0, clip.left); x <= std::min(x1, clip.right - 1); ++x) out.push_back({x, y});
}

void pushRow(std::vector<Point>& out, const EllipseBox& box, int y, const Rect& clip) {
    const int sum = box.left + box.right;
    const EllipseRow r = ellipseRow(box, y);
    if (r.full) {
        pushClipped(out, y, r.start, sum - r.start, clip);
    } else {
        pushClipped(out, y, r.start, r.end, clip);
        pushClipped(out, y, sum - r.end, sum - r.start, clip);
    }
}

// Outline pixels of the ellipse inside the clip, rows from the top, each row
// left to right but for its mirror half; only the rows that have pixels
// inside the clip are worked out.
std::vector<Point> outlineInClip(const EllipseBox& box, const Rect& clip) {
    std::vector<Point> pts;
    if (clip.empty()) return pts;
    const int64_t sum = int64_t{box.left} + box.right;
    const int64_t left = clip.left, right = clip.right - 1;  // inclusive columns
    // A row reaches the clip when the span from its first to its last pixel
    // does, unless the clip lies wholly in the gap between its two halves.
    // The span shrinks and the gap closes farther from the centre, so both
    // are runs of rows about the centre.
    const RowRange rows = clipRows(box, clip);
    const int64_t spanLimit = std::min(right, sum - left);
    const RowRange reach =
        rowsWhere(box, rows.first, rows.last, [&](int y) { return ellipseRow(box, y).start <= spanLimit; });
    const int64_t gapLimit = std::min(left, sum - right);
    const RowRange hidden = rowsWhere(box, reach.first, reach.last, [&](int y) {
        const EllipseRow r = ellipseRow(box, y);
        return !r.full && r.end < gapLimit;
    });
    auto pushRows = [&](int from, int to) {
        for (int y = from; y <= to; ++y) pushRow(pts, box, y, clip);
    };
    if (hidden.first > hidden.last) {
        pushRows(reach.first, reach.last);
    } else {
        pushRows(reach.first, hidden.first - 1);
        pushRows(hidden.last + 1, reach.last);
    }
    return pts;
}

// Angle of a point about the box centre as seen on the screen (y upwards),
// 0 at 3 o'clock, counter-clockwise, in [0, 2 pi).
double screenAngle(const EllipseBox& box, double x, double y) {
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    if (x == cx && y == cy) return 0.0;
    return normalisedAngle(std::atan2(cy - y, x - cx));
}

// The outline pixels pts from startAngle through sweep (all of them when
// whole), in the order asked for.
std::vector<Point> outlineFrom(const EllipseBox& box, std::vector<Point> pts, double startAngle, double sweep,
                               bool whole, OutlineOrder order) {
    auto key = [&](const Point& p) { return normalisedAngle(screenAngle(box, p.x, p.y) - startAngle); };
    auto inRange = [&](double k) { return whole || k <= sweep + 1e-12; };
    if (order == OutlineOrder::Any) {
        if (!whole) std::erase_if(pts, [&](const Point& p) { return !inRange(key(p)); });
        return pts;
    }
    std::vector<std::pair<double, Point>> keyed;
    keyed.reserve(pts.size());
    for (const Point& p : pts) {
        const double k = key(p);
        if (inRange(k)) keyed.push_back({k, p});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    std::vector<Point> out;
    out.reserve(keyed.size());
    for (const auto& kp : keyed) out.push_back(kp.second);
    return out;
}

// The part of the clip that outline pixels between the radials at angle a0
// and a0 + sweep can reach. Each outline pixel lies within half a pixel
// along x and y of the ideal curve, so inside the band between the ellipses
// a margin smaller and larger (a flat ellipse's offset curve needs the square
// root of its axis ratio more); the box of that band's part between the
// radials, from its corners and its points on the axes, holds them all.
// Small and very flat ellipses, where the band is no help, take the whole clip.
Rect arcReach(const EllipseBox& box, double a0, double sweep, const Rect& clip) {
    const double a = (box.right - box.left) / 2.0, b = (box.bottom - box.top) / 2.0;
    if (std::min(a, b) < 8.0 || std::max(a, b) > 16.0 * std::min(a, b)) return clip;
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    const double margin = 2.0 + 2.0 * std::sqrt(std::max(a, b) / std::min(a, b));
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    auto addRadial = [&](double angle) {
        const double c = std::cos(angle), s = std::sin(angle);
        for (double grow : {-margin, margin}) {
            const double ga = std::max(a + grow, 0.0), gb = std::max(b + grow, 0.0);
            const double den = std::hypot(gb * c, ga * s);
            const double r = den > 0.0 ? ga * gb / den : 0.0;
            minX = std::min(minX, cx + r * c);
            maxX = std::max(maxX, cx + r * c);
            minY = std::min(minY, cy - r * s);
            maxY = std::max(maxY, cy - r * s);
        }
    };
    addRadial(a0);
    addRadial(a0 + sweep);
    for (int quarter = 0; quarter < 4; ++quarter) {
        const double axis = quarter * (std::numbers::pi / 2.0);
        if (normalisedAngle(axis - a0) <= sweep + 1e-9) addRadial(axis);
    }
    const Rect reach{static_cast<int>(std::floor(minX)) - 2, static_cast<int>(std::floor(minY)) - 2,
                     static_cast<int>(std::ceil(maxX)) + 3, static_cast<int>(std::ceil(maxY)) + 3};
    return reach.intersected(clip);
}

// The segment clipped to the rectangle (Liang-Barsky); false when it misses.
bool clipSegment(double& x0, double& y0, double& x1, double& y1, double left, double top, double right,
                 double bottom) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
    x1 = x0 + t1 * dx;
    y1 = y0 + t1 * dy;
    x0 = nx0;
    y0 = ny0;
    return true;
}

cairo_t* wideContext(cairo_surface_t* surface, const Rect& clip, uint32_t colour, int width) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_rectangle(cr, clip.left, clip.top, clip.width(), clip.height());
    cairo_clip(cr);
    cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                         (colour & 0xFF) / 255.0);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    return cr;
}

Rect grownClipped(double l, double t, double r, double b, double by, const Rect& clip) {
    const Rect box{static_cast<int>(std::floor(l - by)), static_cast<int>(std::floor(t - by)),
                   static_cast<int>(std::ceil(r + by)) + 1, static_cast<int>(std::ceil(b + by)) + 1};
    return box.intersected(clip);
}

}  // namespace

// ---- Pens and brushes ----------------------------------------------------------

Stroker::Stroker(Canvas& canvas, const LinePaint& paint) : canvas_(canvas), paint_(paint) {
    for (uint8_t len : paint_.pattern) period_ += len;
}

bool Stroker::patternOn() {
    if (period_ == 0) return true;
    int pos = static_cast<int>(phase_ % period_);
    bool on = true;
    for (uint8_t len : paint_.pattern) {
        if (pos < len) return on;
        pos -= len;
        on = !on;
    }
    return on;
}

void Stroker::put(int x, int y) {
    if (patternOn())
        canvas_.plot(x, y, paint_.colour);
    else if (paint_.opaqueGaps)
        canvas_.plot(x, y, paint_.background);
    ++phase_;
}

void Stroker::skip(int64_t count) { phase_ += count; }

void BrushPaint::span(Canvas& canvas, int y, int x0, int x1) const {
    if (kind == Kind::None || y < canvas.clip.top || y >= canvas.clip.bottom) return;
    x0 = std::max(x0, canvas.clip.left);
    x1 = std::min(x1, canvas.clip.right);
    if (x0 >= x1) return;
    uint32_t* row = canvas.pixels + static_cast<size_t>(y) * canvas.strideWords;
    if (kind == Kind::Solid) {
        std::fill(row + x0, row + x1, colour);
        return;
    }
    const bool lineRow = (y & 7) == 0;
    for (int x = x0; x < x1; ++x) {
        if (lineRow || (x & 7) == 0)
            row[x] = colour;
        else if (opaqueGaps)
            row[x] = background;
    }
}

// ---- Lines -----------------------------------------------------------------------

void rasterLine(Stroker& stroker, Point a, Point b) {
    const int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
    if (dx == 0 && dy == 0) return;
    const Rect& clip = stroker.canvasClip();
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int64_t n = xMajor ? std::abs(dx) : std::abs(dy);
    const int64_t major0 = xMajor ? a.x : a.y;
    const int64_t minor0 = xMajor ? a.y : a.x;
    const int64_t minorDelta = xMajor ? dy : dx;
    const int step = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const int64_t lowClip = xMajor ? clip.left : clip.top;
    const int64_t highClip = xMajor ? clip.right : clip.bottom;  // exclusive
    // Steps i whose major coordinate lies inside the clip.
    int64_t lo = 0, hi = n;
    if (step > 0) {
        lo = std::max(lo, lowClip - major0);
        hi = std::min(hi, highClip - major0);
    } else {
        lo = std::max(lo, major0 - (highClip - 1));
        hi = std::min(hi, major0 - lowClip + 1);
    }
    // Of those, the steps whose minor coordinate lies inside the clip too:
    // the minor coordinate only grows (or only shrinks) along the line.
    auto minorAt = [&](int64_t i) { return minor0 + nearestTiesDown(i * minorDelta, n); };
    const int64_t lowMinor = xMajor ? clip.top : clip.left;
    const int64_t highMinor = xMajor ? clip.bottom : clip.right;  // exclusive
    if (lo < hi) {
        if (minorDelta >= 0) {
            const int64_t from = firstWhere(lo, hi - 1, [&](int64_t i) { return minorAt(i) >= lowMinor; });
            hi = firstWhere(from, hi - 1, [&](int64_t i) { return minorAt(i) >= highMinor; });
            lo = from;
        } else {
            const int64_t from = firstWhere(lo, hi - 1, [&](int64_t i) { return minorAt(i) < highMinor; });
            hi = firstWhere(from, hi - 1, [&](int64_t i) { return minorAt(i) < lowMinor; });
            lo = from;
        }
    }
    if (lo >= hi) {
        stroker.skip(n);
        return;
    }
    stroker.skip(lo);
    for (int64_t i = lo; i < hi; ++i) {
        const int64_t major = major0 + i * step;
        const int64_t minor = minorAt(i);
        if (xMajor)
            stroker.put(static_cast<int>(major), static_cast<int>(minor));
        else
            stroker.put(static_cast<int>(minor), static_cast<int>(major));
    }
    stroker.skip(n - hi);
}

// ---- Ellipses --------------------------------------------------------------------

std::vector<Point> ellipseOutline(const EllipseBox& box, const Rect& clip, OutlineOrder order) {
    return outlineFrom(box, outlineInClip(box, clip), 0.0, kTwoPi, true, order);
}

std::vector<Point> arcOutline(const EllipseBox& box, const Rect& clip, Point start, Point end, OutlineOrder order) {
    const double a0 = screenAngle(box, start.x, start.y);
    const double a1 = screenAngle(box, end.x, end.y);
    const double sweep = normalisedAngle(a1 - a0);
    if (sweep == 0.0) return outlineFrom(box, outlineInClip(box, clip), a0, sweep, true, order);
    return outlineFrom(box, outlineInClip(box, arcReach(box, a0, sweep, clip)), a0, sweep, false, order);
}

void fillEllipseInside(Canvas& canvas, const BrushPaint& brush, const EllipseBox& box) {
    if (brush.kind == BrushPaint::Kind::None || canvas.clip.empty()) return;
    const int sum = box.left + box.right;
    // The inside of a row, end + 1 .. sum - end - 1, narrows farther out.
    const int64_t limit = std::min<int64_t>(canvas.clip.right - 2, int64_t{sum} - canvas.clip.left - 1);
    const RowRange rows = clipRows(box, canvas.clip);
    const RowRange filled = rowsWhere(box, rows.first, rows.last, [&](int y) {
        const EllipseRow r = ellipseRow(box, y);
        return !r.full && r.end <= limit;
    });
    for (int y = filled.first; y <= filled.last; ++y) {
        const EllipseRow r = ellipseRow(box, y);
        brush.span(canvas, y, r.end + 1, sum - r.end);
    }
}

void fillEllipseWhole(Canvas& canvas, const BrushPaint& brush, const EllipseBox& box) {
    if (brush.kind == BrushPaint::Kind::None || canvas.clip.empty()) return;
    const int sum = box.left + box.right;
    const int64_t limit = std::min<int64_t>(canvas.clip.right - 1, int64_t{sum} - canvas.clip.left);
    const RowRange rows = clipRows(box, canvas.clip);
    const RowRange filled =
        rowsWhere(box, rows.first, rows.last, [&](int y) { return ellipseRow(box, y).start <= limit; });
    for (int y = filled.first; y <= filled.last; ++y) {
        const EllipseRow r = ellipseRow(box, y);
        brush.span(canvas, y, r.start, sum - r.start + 1);
    }
}

// ---- Polygons ------------------------------------------------------------------

void fillPolygon(Canvas& canvas, const BrushPaint& brush, std::span<const Point> points, bool winding) {
    if (points.size() < 3 || brush.kind == BrushPaint::Kind::None) return;
    int minY = points[0].y, maxY = points[0].y;
    for (const Point& p : points) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    struct Crossing {
        int64_t x;
        int dir;
    };
    std::vector<Crossing> xs;
    const size_t n = points.size();
    for (int y = std::max(minY, canvas.clip.top); y < std::min(maxY, canvas.clip.bottom); ++y) {
        xs.clear();
        for (size_t i = 0; i < n; ++i) {
            const Point& p = points[i];
            const Point& q = points[(i + 1) % n];
            if (p.y == q.y) continue;
            const Point& lo = p.y < q.y ? p : q;
            const Point& hi = p.y < q.y ? q : p;
            if (y < lo.y || y >= hi.y) continue;
            const int64_t h = int64_t{hi.y} - lo.y;
            // First pixel at or right of the crossing: a crossing exactly on a
            // pixel puts that pixel inside when it opens a span (left edge)
            // and outside when it closes one (right edge).
            const int64_t x = ceilDiv(int64_t{lo.x} * h + (int64_t{y} - lo.y) * (int64_t{hi.x} - lo.x), h);
            xs.push_back({x, q.y > p.y ? 1 : -1});
        }
        std::sort(xs.begin(), xs.end(), [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
        auto fill = [&](int64_t x0, int64_t x1) {
            x0 = std::max<int64_t>(x0, canvas.clip.left);
            x1 = std::min<int64_t>(x1, canvas.clip.right);
            if (x0 < x1) brush.span(canvas, y, static_cast<int>(x0), static_cast<int>(x1));
        };
        if (!winding) {
            for (size_t k = 0; k + 1 < xs.size(); k += 2) fill(xs[k].x, xs[k + 1].x);
        } else {
            int count = 0;
            for (size_t k = 0; k + 1 < xs.size(); ++k) {
                count += xs[k].dir;
                if (count != 0) fill(xs[k].x, xs[k + 1].x);
            }
        }
    }
}

// ---- Wide pens -------------------------------------------------------------------

Rect strokeWide(cairo_surface_t* surface, const Rect& clip, uint32_t colour, int width,
                std::span<const Point> points, bool closed) {
    if (points.empty() || clip.empty()) return {};
    const double margin = width / 2.0 + 2.0;
    const double l = clip.left - margin, t = clip.top - margin, r = clip.right + margin, b = clip.bottom + margin;
    cairo_t* cr = wideContext(surface, clip, colour, width);
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    auto addSegment = [&](const Point& p, const Point& q) {
        double x0 = p.x, y0 = p.y, x1 = q.x, y1 = q.y;
        if (!clipSegment(x0, y0, x1, y1, l, t, r, b)) return;
        cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
        cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
        minX = std::min({minX, x0, x1});
        maxX = std::max({maxX, x0, x1});
        minY = std::min({minY, y0, y1});
        maxY = std::max({maxY, y0, y1});
    };
    if (points.size() == 1) addSegment(points[0], points[0]);
    for (size_t i = 0; i + 1 < points.size(); ++i) addSegment(points[i], points[i + 1]);
    if (closed && points.size() > 2) addSegment(points.back(), points.front());
    cairo_stroke(cr);
    cairo_destroy(cr);
    if (minX > maxX) return {};
    return grownClipped(minX, minY, maxX, maxY, width / 2.0 + 1.0, clip);
}

Rect strokeWideEllipse(cairo_surface_t* surface, const Rect& clip, uint32_t colour, int width,
                       const EllipseBox& box, bool isArc, Point start, Point end) {
    // cairo's fixed-point coordinates end near 2^23; such figures are drawn
    // only with 1-pixel pens.
    constexpr int kLimit = 1 << 22;
    if (std::abs(box.left) > kLimit || std::abs(box.right) > kLimit || std::abs(box.top) > kLimit ||
        std::abs(box.bottom) > kLimit || clip.empty())
        return {};
    const double a = (box.right - box.left) / 2.0, b = (box.bottom - box.top) / 2.0;
    if (a == 0.0 || b == 0.0) {
        const Point line[2] = {{box.left, box.top}, {box.right, box.bottom}};
        return strokeWide(surface, clip, colour, width, line, false);
    }
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    cairo_t* cr = wideContext(surface, clip, colour, width);
    cairo_save(cr);
    cairo_translate(cr, cx + 0.5, cy + 0.5);
    cairo_scale(cr, a, b);
    // Radial angle on the screen (y up) -> angle on the unit circle that the
    // scaled ellipse comes from, in cairo's y-down sense.
    auto unitAngle = [&](Point p) {
        const double t = screenAngle(box, p.x, p.y);
        return std::atan2(-std::sin(t) / b, std::cos(t) / a);
    };
    const double s = isArc ? unitAngle(start) : 0.0;
    const double e = isArc ? unitAngle(end) : 0.0;
    if (!isArc || std::abs(normalisedAngle(s - e)) < 1e-12)
        cairo_arc(cr, 0, 0, 1, 0, kTwoPi);
    else
        cairo_arc_negative(cr, 0, 0, 1, s, e);  // decreasing y-down angle = counter-clockwise on screen
    cairo_restore(cr);
    cairo_stroke(cr);
    cairo_destroy(cr);
    return grownClipped(box.left, box.top, box.right, box.bottom, width / 2.0 + 1.0, clip);
}

}  // namespace plat::detail

/*
 * Computes exact pixel coverage by plane shapes. Polygons are cut to a pixel's unit square by four
 * half-plane clips and measured with the shoelace formula. A disc's share of a convex polygon is
 * summed over signed triangles fanned from the disc centre. ToolGeometry derives a tool's apex,
 * flank half-planes and corner arc once, so inPixel only clips each pixel against the flanks and
 * swaps the sharp tip for the arc's part.
 */
#include "camera/coverage.h"

#include <algorithm>
#include <cmath>

namespace fgsim::coverage {

namespace {

constexpr double kPi = 3.14159265358979323846;

Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point mul(Point a, double s) { return {a.x * s, a.y * s}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }

// Positive on the side the normal points to and zero on the boundary, so clip keeps boundary
// points.
double side(const HalfPlane& h, Point q) { return dot(sub(q, h.p), h.n); }

// Signed area of the disc (origin, r) inside the triangle (origin, a, b).
double discInTriangle(Point a, Point b, double r) {
    const double r2 = r * r;
    // atan2 of cross and dot gives the signed angle from u to v in (-pi, pi], so a sector's sign
    // follows the triangle's orientation.
    auto sector = [r2](Point u, Point v) { return 0.5 * r2 * std::atan2(cross(u, v), dot(u, v)); };
    const bool aIn = dot(a, a) <= r2, bIn = dot(b, b) <= r2;
    if (aIn && bIn) return 0.5 * cross(a, b);
    const Point d = sub(b, a);
    const double qa = dot(d, d);
    // a and b coincide, so the triangle has no area.
    if (qa <= 0.0) return 0.0;
    // A point a + t*d lies on the circle where qa*t^2 + 2*qb*t + qc = 0; the roots t1 <= t2 bound
    // the part of that line inside the disc.
    const double qb = dot(a, d), qc = dot(a, a) - r2;
    const double disc = qb * qb - qa * qc;
    // The line misses or only touches the circle, so the triangle holds just the sector between a
    // and b.
    if (disc <= 0.0) return sector(a, b);
    const double s = std::sqrt(disc);
    const double t1 = (-qb - s) / qa, t2 = (-qb + s) / qa;
    // The chord lies wholly before a or beyond b.
    if (t2 <= 0.0 || t1 >= 1.0) return sector(a, b);
    // Clamping to the segment makes p1 = a when a is inside (t1 < 0), and sector(a, a) then adds
    // nothing.
    const Point p1 = add(a, mul(d, std::max(t1, 0.0)));
    const Point p2 = add(a, mul(d, std::min(t2, 1.0)));
    return sector(a, p1) + 0.5 * cross(p1, p2) + sector(p2, b);
}

}  // namespace

double area(const Polygon& poly) {
    double twice = 0.0;
    const size_t n = poly.size();
    // The modulo pairs the last vertex with the first; an empty polygon gives 0.
    for (size_t i = 0; i < n; ++i) twice += cross(poly[i], poly[(i + 1) % n]);
    return std::abs(0.5 * twice);
}

Polygon clip(const Polygon& poly, const HalfPlane& h) {
    Polygon out;
    const size_t n = poly.size();
    if (n == 0) return out;
    out.reserve(n + 2);
    for (size_t i = 0; i < n; ++i) {
        const Point a = poly[i], b = poly[(i + 1) % n];
        const double sa = side(h, a), sb = side(h, b);
        if (sa >= 0.0) out.push_back(a);
        // An edge crossing the boundary adds its crossing point; t = sa / (sa - sb) lies in [0,
        // 1], e.g. sa = 1, sb = -3 gives t = 0.25.
        if ((sa >= 0.0) != (sb >= 0.0)) {
            const double t = sa / (sa - sb);
            out.push_back(add(a, mul(sub(b, a), t)));
        }
    }
    return out;
}

Polygon pixelSquare(int row, int column) {
    // Column is x and row is y: pixel (2, 5) covers x in [5, 6] and y in [2, 3].
    const double x = column, y = row;
    return {{x, y}, {x + 1.0, y}, {x + 1.0, y + 1.0}, {x, y + 1.0}};
}

double polygonInPixel(const Polygon& poly, int row, int column) {
    const double x = column, y = row;
    // The four clips keep x >= column, x <= column + 1, y >= row and y <= row + 1 in turn.
    Polygon p = clip(poly, {{x, y}, {1.0, 0.0}});
    p = clip(p, {{x + 1.0, y}, {-1.0, 0.0}});
    p = clip(p, {{x, y}, {0.0, 1.0}});
    p = clip(p, {{x, y + 1.0}, {0.0, -1.0}});
    return area(p);
}

double discInConvex(Point centre, double radius, const Polygon& convex) {
    if (radius <= 0.0 || convex.size() < 3) return 0.0;
    double sum = 0.0;
    const size_t n = convex.size();
    // Triangle pieces outside the polygon cancel by sign, so the sum holds with the centre inside
    // or outside, and abs removes the orientation.
    for (size_t i = 0; i < n; ++i)
        sum += discInTriangle(sub(convex[i], centre), sub(convex[(i + 1) % n], centre), radius);
    return std::abs(sum);
}

ToolGeometry ToolGeometry::of(const Shape& tool) {
    ToolGeometry g;
    g.apex = tool.points.empty() ? Point{} : tool.points[0];
    const double axis = tool.axisDeg * kPi / 180.0;
    g.axis = {std::cos(axis), std::sin(axis)};
    g.across = {-g.axis.y, g.axis.x};
    // Clamping keeps sin and tan of the half-angle away from zero, which the divisions below need.
    const double included = std::clamp(tool.includedDeg, 1.0, 179.0);
    g.halfAngle = included * kPi / 360.0;
    g.radius = std::max(0.0, tool.radius);
    const double sh = std::sin(g.halfAngle), ch = std::cos(g.halfAngle);
    // The arc touches both flanks, so its centre lies radius / sin(halfAngle) along the axis: a
    // 90-degree tip with radius 1 puts it about 1.414 from the apex, and the tangent points 1 /
    // tan(45) = 1 along each flank.
    g.centre = add(g.apex, mul(g.axis, g.radius / sh));
    const Point d1 = add(mul(g.axis, ch), mul(g.across, sh));
    const Point d2 = sub(mul(g.axis, ch), mul(g.across, sh));
    const double along = g.radius / std::tan(g.halfAngle);
    g.tangent1 = add(g.apex, mul(d1, along));
    g.tangent2 = add(g.apex, mul(d2, along));
    // Each normal is perpendicular to its flank direction and has axis component sin(halfAngle) >
    // 0, so the kept side faces the body.
    g.flank1 = {g.apex, sub(mul(g.axis, sh), mul(g.across, ch))};
    g.flank2 = {g.apex, add(mul(g.axis, sh), mul(g.across, ch))};
    // Both tangent points sit at axial distance along * cos(halfAngle), so one half-plane through
    // tangent1 with normal -axis keeps the apex side of both.
    g.chord = {g.tangent1, mul(g.axis, -1.0)};
    return g;
}

double ToolGeometry::signedDistance(Point q) const {
    // The rounded tip is the wedge with its apex at the arc centre, grown by
    // the corner radius; distances to it follow from distances to that wedge.
    const Point r = sub(q, centre);
    // a runs along the axis and b is the distance from it; the tip is symmetric, so one flank
    // serves both sides.
    const double a = dot(r, axis), b = std::abs(dot(r, across));
    const double sh = std::sin(halfAngle), ch = std::cos(halfAngle);
    const double depth = a * sh - b * ch;
    if (depth >= 0.0) return -(depth + radius);
    const double along = a * ch + b * sh;
    // Outside the wedge the nearest point lies on the flank when the projection on the flank
    // direction is non-negative, else it is the wedge's apex at the centre.
    const double dist = along >= 0.0 ? -depth : std::sqrt(a * a + b * b);
    return dist - radius;
}

double ToolGeometry::inPixel(int row, int column) const {
    const Polygon wedge = clip(clip(pixelSquare(row, column), flank1), flank2);
    double a = area(wedge);
    if (radius > 0.0) {
        // Near the apex only the arc's segment of the triangle (apex,
        // tangent1, tangent2) belongs to the tool.
        const Polygon tip = clip(wedge, chord);
        // The disc's share of the tip replaces the tip's full area, cutting off the corner beyond
        // the arc.
        if (tip.size() >= 3) a += discInConvex(centre, radius, tip) - area(tip);
    }
    // Clamping absorbs rounding just outside [0, 1].
    return std::clamp(a, 0.0, 1.0);
}

}  // namespace fgsim::coverage

/*
 * Builds 512 x 512 grey test pictures with anti-aliased edges. A Shape is a weighted sum of
 * pieces, each the intersection of half-planes and an optional disc. coverage gives the exact area
 * of the unit pixel around (x, y) that these pieces cover. render maps that coverage between
 * bright and dark, optionally blurs it and adds seeded Gaussian noise, then rounds to bytes. The
 * origin is the picture centre: render, at and writePgm all shift by 256, and writePgm writes the
 * last row first, so y grows upward in the file.
 */
#include "tests/support/synthetic.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <random>

namespace synth {

namespace {

constexpr int kSide = 512;
constexpr double kPi = std::numbers::pi;

double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec scale(Vec a, double s) { return {a.x * s, a.y * s}; }
Vec dir(double deg) { return {std::cos(deg * kPi / 180.0), std::sin(deg * kPi / 180.0)}; }

// Negative inside the half-plane a x + b y <= c, zero on its edge, positive outside.
double side(const HalfPlane& h, Vec p) { return h.a * p.x + h.b * p.y - h.c; }

// A small convex polygon without heap traffic (pixels are clipped by a few planes).
struct Poly {
    static constexpr int kMax = 24;
    Vec v[kMax];
    int n = 0;
    // Clipping a convex polygon adds at most one vertex per plane, so a four-corner pixel fits for
    // up to 20 planes; beyond 24 vertices push drops points.
    void push(Vec p) {
        if (n < kMax) v[n++] = p;
    }
};

// Sutherland-Hodgman step: the part of a convex polygon inside the half-plane.
Poly clip(const Poly& poly, const HalfPlane& h) {
    Poly out;
    for (int i = 0; i < poly.n; ++i) {
        const Vec p = poly.v[i], q = poly.v[(i + 1) % poly.n];
        const double sp = side(h, p), sq = side(h, q);
        // Keeps inside vertices and adds the crossing where an edge changes side; t = sp / (sp -
        // sq) is where side reaches zero, so sp = -1 and sq = 3 give t = 0.25.
        if (sp <= 0) out.push(p);
        if ((sp < 0 && sq > 0) || (sp > 0 && sq < 0)) out.push(add(p, scale(sub(q, p), sp / (sp - sq))));
    }
    return out;
}

double polygonArea(const Poly& poly) {
    double a = 0.0;
    for (int i = 0; i < poly.n; ++i) a += cross(poly.v[i], poly.v[(i + 1) % poly.n]);
    // Shoelace formula: positive for vertices running counter-clockwise with y up.
    return a / 2.0;
}

// Signed area of the triangle (centre, a, b) inside the circle of radius r
// about the centre (a and b relative to it).
double triangleInCircle(Vec a, Vec b, double r) {
    const Vec d = sub(b, a);
    const double qa = dot(d, d), qb = 2.0 * dot(a, d), qc = dot(a, a) - r * r;
    // Roots of qa t² + qb t + qc = 0 are where a + t d meets the circle. ts holds 0, the roots in
    // ascending order inside (0, 1), and then 1.
    double ts[4] = {0.0, 0.0, 0.0, 1.0};
    int n = 1;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (qa > 0.0 && disc > 0.0) {
        const double s = std::sqrt(disc);
        for (double t : {(-qb - s) / (2.0 * qa), (-qb + s) / (2.0 * qa)})
            if (t > 0.0 && t < 1.0) ts[n++] = t;
    }
    ts[n++] = 1.0;
    double area = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        const Vec p = add(a, scale(d, ts[i])), q = add(a, scale(d, ts[i + 1]));
        const Vec mid = add(a, scale(d, (ts[i] + ts[i + 1]) / 2.0));
        // Each sub-segment lies wholly inside or wholly outside, and its midpoint decides which.
        // Inside adds the triangle's signed area; outside adds the circular sector r² times the
        // swept angle over 2.
        if (dot(mid, mid) <= r * r) area += cross(p, q) / 2.0;
        else area += r * r * std::atan2(cross(p, q), dot(p, q)) / 2.0;
    }
    return area;
}

double polygonInDisc(const Poly& poly, const Disc& c) {
    double a = 0.0;
    const Vec centre{c.cx, c.cy};
    // Summing these signed pieces over all edges, as the shoelace formula does, leaves exactly the
    // area of the polygon inside the disc.
    for (int i = 0; i < poly.n; ++i) a += triangleInCircle(sub(poly.v[i], centre), sub(poly.v[(i + 1) % poly.n], centre), c.r);
    return a;
}

double pieceArea(const Piece& piece, int x, int y) {
    // Pixels wholly inside or outside need no clipping: a corner of the
    // square lies at most (|a| + |b|) / 2 further along the normal than its
    // centre, and at most sqrt(0.5) from it.
    bool partial = false;
    for (const HalfPlane& h : piece.planes) {
        const double centre = h.a * x + h.b * y - h.c;
        const double reach = (std::abs(h.a) + std::abs(h.b)) / 2.0;
        // For the plane x <= 0 (a = 1, c = 0) and the pixel at x = 1, centre is 1 and reach 0.5,
        // so the pixel lies wholly outside and the piece adds 0.
        if (centre >= reach) return 0.0;
        if (centre > -reach) partial = true;
    }
    bool insideDisc = true;
    if (piece.disc) {
        const Disc& d = *piece.disc;
        const double dx = x - d.cx, dy = y - d.cy, dist2 = dx * dx + dy * dy;
        constexpr double kHalfDiagonal = 0.7071067811865476;
        if (dist2 >= (d.r + kHalfDiagonal) * (d.r + kHalfDiagonal)) return 0.0;
        // Beyond r plus half a diagonal no corner can reach the disc; within r minus half a
        // diagonal every corner is inside. A radius under half a diagonal never counts as wholly
        // inside.
        insideDisc = d.r > kHalfDiagonal && dist2 <= (d.r - kHalfDiagonal) * (d.r - kHalfDiagonal);
    }
    if (!partial && insideDisc) return 1.0;
    Poly poly;
    // The pixel is the unit square centred on (x, y).
    for (const Vec& c : {Vec{x - 0.5, y - 0.5}, Vec{x + 0.5, y - 0.5}, Vec{x + 0.5, y + 0.5}, Vec{x - 0.5, y + 0.5}})
        poly.push(c);
    if (partial) {
        for (const HalfPlane& h : piece.planes) {
            poly = clip(poly, h);
            // Fewer than three vertices means the clipped pixel has no area left.
            if (poly.n < 3) return 0.0;
        }
    }
    return insideDisc ? polygonArea(poly) : polygonInDisc(poly, *piece.disc);
}

// Half-plane to the left of the directed line p -> q.
HalfPlane leftOf(Vec p, Vec q) {
    // For p = (0, 0) and q = (1, 0) this gives a = 0, b = -1, c = 0, which keeps y >= 0: the left
    // side when y points up.
    const double a = q.y - p.y, b = -(q.x - p.x);
    return {a, b, a * p.x + b * p.y};
}

std::vector<double> gaussianKernel(double sigma) {
    // The radius is ceil(3 sigma) and at least 1: sigma 1.2 gives radius 4 and 9 taps, normalised
    // to sum to 1.
    const int r = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<double> k(2 * r + 1);
    double sum = 0.0;
    for (int i = -r; i <= r; ++i) sum += k[i + r] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double& v : k) v /= sum;
    return k;
}

// Blur of a float picture; pixels beyond the border repeat the border.
void blur(std::vector<double>& img, double sigma) {
    // Separable blur: a horizontal pass into tmp, then a vertical pass back into img.
    const auto k = gaussianKernel(sigma);
    const int r = static_cast<int>(k.size() / 2);
    std::vector<double> tmp(img.size());
    auto idx = [](int x, int y) { return y * kSide + x; };
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            double s = 0.0;
            for (int i = -r; i <= r; ++i) s += k[i + r] * img[idx(std::clamp(x + i, 0, kSide - 1), y)];
            tmp[idx(x, y)] = s;
        }
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            double s = 0.0;
            for (int i = -r; i <= r; ++i) s += k[i + r] * tmp[idx(x, std::clamp(y + i, 0, kSide - 1))];
            img[idx(x, y)] = s;
        }
}

}  // namespace

std::vector<HalfPlane> polygonPlanes(const std::vector<Vec>& vertices) {
    double turn = 0.0;
    // turn is twice the signed area, and its sign tells which way the vertices run.
    for (size_t i = 0; i < vertices.size(); ++i) turn += cross(vertices[i], vertices[(i + 1) % vertices.size()]);
    std::vector<HalfPlane> planes;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vec p = vertices[i], q = vertices[(i + 1) % vertices.size()];
        // Taking the left side of counter-clockwise edges, or reversing clockwise ones, keeps the
        // interior in both cases.
        planes.push_back(turn >= 0 ? leftOf(p, q) : leftOf(q, p));
    }
    return planes;
}

Shape& Shape::add(Piece piece) {
    pieces_.push_back(std::move(piece));
    return *this;
}

Shape& Shape::invert() {
    inverted_ = !inverted_;
    return *this;
}

double Shape::coverage(int x, int y) const {
    double a = 0.0;
    // Weights let pieces subtract (roundedWedge adds a kite with weight -1). The sum is clamped to
    // 0..1 before any inversion.
    for (const Piece& p : pieces_) a += p.weight * pieceArea(p, x, y);
    a = std::clamp(a, 0.0, 1.0);
    return inverted_ ? 1.0 - a : a;
}

Shape darkHalfPlane(double normalDeg, double distance) {
    const Vec n = dir(normalDeg);
    Shape s;
    // This keeps n·p >= distance as dark: normalDeg 0 with distance 10 darkens every x >= 10.
    s.add({{HalfPlane{-n.x, -n.y, -distance}}, std::nullopt, 1.0});
    return s;
}

Shape darkWedge(double apexX, double apexY, double leg1Deg, double leg2Deg) {
    const Vec a{apexX, apexY};
    Shape s;
    // Left of leg1's direction and right of leg2's: the region swept counter-clockwise from leg1
    // to leg2 when that sweep is under 180 degrees.
    s.add({{leftOf(a, add(a, dir(leg1Deg))), leftOf(add(a, dir(leg2Deg)), a)}, std::nullopt, 1.0});
    return s;
}

Disc roundingCircle(double apexX, double apexY, double leg1Deg, double leg2Deg, double radius) {
    const double half = (leg2Deg - leg1Deg) / 2.0 * kPi / 180.0;
    // The centre lies on the bisector, radius / sin(half) from the apex, so it is radius away from
    // both legs. Legs 0 and 90 with radius 10 put it 14.14 out along 45 degrees, at (10, 10).
    const Vec c = add(Vec{apexX, apexY}, scale(dir((leg1Deg + leg2Deg) / 2.0), radius / std::sin(half)));
    return {c.x, c.y, radius};
}

Shape roundedWedge(double apexX, double apexY, double leg1Deg, double leg2Deg, double radius) {
    const Vec a{apexX, apexY};
    const double half = (leg2Deg - leg1Deg) / 2.0 * kPi / 180.0;
    const Disc d = roundingCircle(apexX, apexY, leg1Deg, leg2Deg, radius);
    // In the 90-degree example the tangent points lie 10 / tan(45°) = 10 along each leg.
    const double toTangent = radius / std::tan(half);
    const Vec t1 = add(a, scale(dir(leg1Deg), toTangent)), t2 = add(a, scale(dir(leg2Deg), toTangent));
    // The wedge, less the kite between apex, tangent points and centre, plus
    // the circle's part of that kite.
    const auto kite = polygonPlanes({a, t1, {d.cx, d.cy}, t2});
    Shape s = darkWedge(apexX, apexY, leg1Deg, leg2Deg);
    s.add({kite, std::nullopt, -1.0});
    s.add({kite, d, 1.0});
    return s;
}

Shape darkDisc(double cx, double cy, double r) {
    Shape s;
    // A piece with no planes is just the disc.
    s.add({{}, Disc{cx, cy, r}, 1.0});
    return s;
}

Shape darkPolygon(const std::vector<Vec>& vertices) {
    Shape s;
    s.add({polygonPlanes(vertices), std::nullopt, 1.0});
    return s;
}

Shape darkRect(double x0, double y0, double x1, double y1) { return darkPolygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

Shape& Shape::merge(const Shape& other) {
    // Only the other shape's pieces are copied; its inversion does not carry over, and this
    // shape's own inversion applies to the whole sum.
    for (const Piece& p : other.pieces_) pieces_.push_back(p);
    return *this;
}

Shape combine(const std::vector<Shape>& parts) {
    Shape s;
    for (const Shape& p : parts) s.merge(p);
    return s;
}

Picture render(const Shape& shape, const Render& how) {
    auto quantise = [](double v) { return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)); };
    // Without blur or noise, each pixel is quantised straight from its coverage and no float
    // picture is built.
    if (how.blurSigma <= 0.0 && how.noiseSigma <= 0.0) {
        Picture out(kSide * kSide);
        for (int row = 0; row < kSide; ++row)
            for (int col = 0; col < kSide; ++col)
                out[row * kSide + col] = quantise(how.bright + (how.dark - how.bright) * shape.coverage(col - 256, row - 256));
        return out;
    }
    std::vector<double> img(kSide * kSide);
    for (int row = 0; row < kSide; ++row)
        for (int col = 0; col < kSide; ++col) {
            const double c = shape.coverage(col - 256, row - 256);
            // Coverage 0 gives bright and 1 gives dark, so a half-covered pixel with bright 200
            // and dark 40 becomes 120.
            img[row * kSide + col] = how.bright + (how.dark - how.bright) * c;
        }

    if (how.blurSigma > 0.0) blur(img, how.blurSigma);
    if (how.noiseSigma > 0.0) {
        // Box-Muller over mt19937, whose output the standard fixes: the same
        // noise on every platform.
        std::mt19937 gen(how.seed);
        // (gen() + 0.5) / 2^32 lies strictly between 0 and 1, so log(u1) stays finite.
        auto uniform01 = [&] { return (gen() + 0.5) / 4294967296.0; };
        for (double& v : img) {
            const double u1 = uniform01();
            const double u2 = uniform01();
            // Only the cosine variate of each pair is used, so each pixel takes two draws in row
            // order.
            v += how.noiseSigma * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
        }
    }
    Picture out(kSide * kSide);
    // Noise or blur values beyond 0..255 saturate at the ends once rounded.
    for (size_t i = 0; i < img.size(); ++i) out[i] = quantise(img[i]);
    return out;
}

// Every pixel of the picture holds the same value.
Picture uniform(uint8_t value) { return Picture(kSide * kSide, value); }

// There is no range check, so x and y must lie in -256..255.
uint8_t at(const Picture& p, int x, int y) { return p[(y + 256) * kSide + (x + 256)]; }

void writePgm(const Picture& p, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << kSide << " " << kSide << "\n255\n";
    // A PGM's first row is the top of the image, so writing row 511 first puts y = 255 at the top.
    for (int row = kSide - 1; row >= 0; --row) out.write(reinterpret_cast<const char*>(&p[row * kSide]), kSide);
}

}  // namespace synth

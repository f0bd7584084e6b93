/*
 * Composes a scene into a radiance map and turns that map into camera frames. compose fills float
 * planes with the background and lays any picture over them by nearest-pixel scaling. It then
 * paints each shape in order, blending edge pixels by the area fraction that forEachCovered
 * reports, and quantises the planes to 1/32 grey steps. expose maps that radiance to bytes through
 * the exposure's gain and offset, adding noise from a generator seeded per frame when noise is
 * positive. Since compose does not depend on exposure, its result can serve every frame of one
 * size; renderFrame runs both steps once, without noise.
 */
#include "camera/scene.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "camera/coverage.h"
#include "platform/numeric.h"

namespace fgsim {

namespace {

// Half the diagonal of a pixel: a pixel whose centre lies farther than this
// from an edge is wholly on one side of it.
constexpr double kHalfDiagonal = 0.70711;

// Non-finite levels become 0 and finite ones are held to 0..kMaxLevel. This keeps kMaxLevel *
// kRadianceScale = 65504 inside the 16-bit quantisation in compose.
double clampLevel(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, kMaxLevel) : 0.0; }

Level clampLevel(const Level& l) { return {clampLevel(l.blue), clampLevel(l.green), clampLevel(l.red)}; }

// Projects q onto the line through a and b, clamps the projection to the segment and measures to
// that point. A segment of zero length gives the distance to a.
double distanceToSegment(Point q, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - q.x, ey = a.y + t * dy - q.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Non-zero winding rule.
bool insidePolygon(const std::vector<Point>& poly, Point q) {
    // c is the cross product of the edge with the vector from a to q, so its sign tells the side
    // of the edge q lies on. Upward and downward crossings count with opposite signs. The
    // half-open test on y counts a vertex lying on q's row only once.
    int winding = 0;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const Point a = poly[i], b = poly[(i + 1) % n];
        const double c = (b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y);
        if (a.y <= q.y) {
            if (b.y > q.y && c > 0) ++winding;
        } else if (b.y <= q.y && c < 0) {
            --winding;
        }
    }
    return winding != 0;
}

struct Box {
    // Half-open. A box with top >= bottom or left >= right is empty, and every loop over it runs
    // zero times.
    int top, left, bottom, right;  // rows top..bottom-1, columns left..right-1
};

Box frameBox(int32_t width, int32_t height) { return {0, 0, height, width}; }

// Grows the points' bounds, then floors and ceils them to whole pixels clamped to the frame. For
// example, a disc at (10.3, 5.2) with radius 2 and grow 3 gives columns 7..13 and rows 2..8.
Box boundsOf(const std::vector<Point>& pts, double grow, int32_t width, int32_t height) {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const Point& p : pts) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    auto lo = [](double v, int32_t limit) {
        return static_cast<int>(std::clamp(std::floor(v), 0.0, static_cast<double>(limit)));
    };
    auto hi = [](double v, int32_t limit) {
        return static_cast<int>(std::clamp(std::ceil(v), 0.0, static_cast<double>(limit)));
    };
    // With no points, x0 stays above x1; both that and a non-finite bound give an empty box.
    if (!(x0 <= x1) || !std::isfinite(x0 - grow) || !std::isfinite(x1 + grow)) return {0, 0, 0, 0};
    return {lo(y0 - grow, height), lo(x0 - grow, width), hi(y1 + grow, height), hi(x1 + grow, width)};
}

// Where a shape can touch the frame.
Box shapeBox(const Shape& s, int32_t width, int32_t height) {
    // The one-pixel margin takes in the partly covered pixels along an edge. Half-planes and tools
    // have no finite extent here, so they scan the whole frame.
    switch (s.kind) {
        case Shape::Kind::Disc:
            if (s.points.empty()) return {0, 0, 0, 0};
            return boundsOf({s.points[0]}, s.radius + 1.0, width, height);
        case Shape::Kind::Rectangle:
        case Shape::Kind::Polygon: return boundsOf(s.points, 1.0, width, height);
        case Shape::Kind::HalfPlane:
        case Shape::Kind::Tool: return frameBox(width, height);
    }
    return {0, 0, 0, 0};
}

// Coverage of every pixel of a box by one shape, handed to a sink.
template <typename Sink>
void forEachCovered(const Shape& s, const Box& box, Sink&& sink) {
    using namespace coverage;
    // Pixels with no coverage are never handed to the sink. A pixel whose centre lies more than
    // half a diagonal inside gets 1.0 without any exact area work.
    switch (s.kind) {
        case Shape::Kind::Rectangle: {
            if (s.points.size() < 2) return;
            const double x0 = std::min(s.points[0].x, s.points[1].x), x1 = std::max(s.points[0].x, s.points[1].x);
            const double y0 = std::min(s.points[0].y, s.points[1].y), y1 = std::max(s.points[0].y, s.points[1].y);
            for (int i = box.top; i < box.bottom; ++i) {
                // Coverage is the product of the row and column overlaps with the unit pixel. For
                // example, x from 2.25 to 5 gives column 2 an overlap of min(5, 3) - max(2.25, 2)
                // = 0.75.
                const double oy = std::min<double>(y1, i + 1) - std::max<double>(y0, i);
                if (oy <= 0.0) continue;
                for (int j = box.left; j < box.right; ++j) {
                    const double ox = std::min<double>(x1, j + 1) - std::max<double>(x0, j);
                    if (ox > 0.0) sink(i, j, std::min(1.0, ox * oy));
                }
            }
            return;
        }
        case Shape::Kind::HalfPlane: {
            if (s.points.empty()) return;
            // The normal is scaled to unit length so that inside below is a true distance. A zero
            // or non-finite normal paints nothing.
            const double len = std::hypot(s.normal.x, s.normal.y);
            if (!(len > 0.0) || !std::isfinite(len)) return;
            const HalfPlane h{s.points[0], {s.normal.x / len, s.normal.y / len}};
            for (int i = box.top; i < box.bottom; ++i)
                for (int j = box.left; j < box.right; ++j) {
                    // Signed distance of the pixel centre from the edge, positive on the side the
                    // normal points to.
                    const double inside = (j + 0.5 - h.p.x) * h.n.x + (i + 0.5 - h.p.y) * h.n.y;
                    if (inside >= kHalfDiagonal) sink(i, j, 1.0);
                    else if (inside > -kHalfDiagonal) sink(i, j, area(clip(pixelSquare(i, j), h)));
                }
            return;
        }
        case Shape::Kind::Disc: {
            if (s.points.empty() || !(s.radius > 0.0)) return;
            const Point c = s.points[0];
            for (int i = box.top; i < box.bottom; ++i)
                for (int j = box.left; j < box.right; ++j) {
                    // Distance of the pixel centre from the circle, negative inside.
                    const double d = std::hypot(j + 0.5 - c.x, i + 0.5 - c.y) - s.radius;
                    if (d <= -kHalfDiagonal) sink(i, j, 1.0);
                    else if (d < kHalfDiagonal) sink(i, j, std::min(1.0, discInConvex(c, s.radius, pixelSquare(i, j))));
                }
            return;
        }
        case Shape::Kind::Polygon: {
            if (s.points.size() < 3) return;
            const size_t n = s.points.size();
            for (int i = box.top; i < box.bottom; ++i)
                for (int j = box.left; j < box.right; ++j) {
                    const Point q{j + 0.5, i + 0.5};
                    double d = 1e300;
                    // The scan stops once an edge comes within half a diagonal, since the pixel
                    // then needs the exact area anyway.
                    for (size_t k = 0; k < n && d >= kHalfDiagonal; ++k)
                        d = std::min(d, distanceToSegment(q, s.points[k], s.points[(k + 1) % n]));
                    if (d >= kHalfDiagonal) {
                        if (insidePolygon(s.points, q)) sink(i, j, 1.0);
                    } else {
                        sink(i, j, std::min(1.0, polygonInPixel(s.points, i, j)));
                    }
                }
            return;
        }
        case Shape::Kind::Tool: {
            if (s.points.empty()) return;
            // The tool's signed distance is treated as negative inside, the same as for the disc.
            const ToolGeometry g = ToolGeometry::of(s);
            for (int i = box.top; i < box.bottom; ++i)
                for (int j = box.left; j < box.right; ++j) {
                    const double d = g.signedDistance({j + 0.5, i + 0.5});
                    if (d <= -kHalfDiagonal) sink(i, j, 1.0);
                    else if (d < kHalfDiagonal) sink(i, j, g.inPixel(i, j));
                }
            return;
        }
    }
}

// splitmix64: a small generator whose output depends on its seed alone.
struct SplitMix {
    uint64_t state;
    // Each call advances state by a fixed odd step and scrambles the result, so equal seeds give
    // equal sequences.
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Approximately normal, mean 0 and variance 1: four uniform values
    // summed (Irwin-Hall), centred and scaled.
    double gauss() {
        // Each 32-bit half is uniform on [0, 2^32). Their sum over 2^32 has mean 2 and variance
        // 4/12, so subtracting 2 and multiplying by the square root of 3 gives variance 1. Results
        // lie within about ±3.46.
        const uint64_t a = next(), b = next();
        const double u = static_cast<double>(a & 0xFFFFFFFFu) + static_cast<double>(a >> 32) +
                         static_cast<double>(b & 0xFFFFFFFFu) + static_cast<double>(b >> 32);
        return (u / 4294967296.0 - 2.0) * 1.7320508075688772;
    }
};

// The value from plat::roundToInt is held to 0..255.
uint8_t toByte(double v) { return static_cast<uint8_t>(std::clamp(plat::roundToInt(v), 0, 255)); }

}  // namespace

Shape Shape::halfPlane(Point onEdge, Point n, Level level) {
    Shape s;
    s.kind = Kind::HalfPlane;
    // The point on the edge goes to points[0], where forEachCovered reads it. The normal need not
    // have unit length.
    s.points = {onEdge};
    s.normal = n;
    s.level = level;
    return s;
}

Shape Shape::disc(Point centre, double radius, Level level) {
    Shape s;
    s.kind = Kind::Disc;
    s.points = {centre};
    s.radius = radius;
    s.level = level;
    return s;
}

Shape Shape::rectangle(Point corner1, Point corner2, Level level) {
    Shape s;
    s.kind = Kind::Rectangle;
    s.points = {corner1, corner2};
    s.level = level;
    return s;
}

Shape Shape::polygon(std::vector<Point> vertices, Level level) {
    Shape s;
    s.kind = Kind::Polygon;
    s.points = std::move(vertices);
    s.level = level;
    return s;
}

Shape Shape::tool(Point apex, double axisDeg, double includedDeg, double cornerRadius, Level level) {
    Shape s;
    s.kind = Kind::Tool;
    // The apex is points[0], and the corner radius is kept in radius, the same field a disc uses.
    s.points = {apex};
    s.axisDeg = axisDeg;
    s.includedDeg = includedDeg;
    s.radius = cornerRadius;
    s.level = level;
    return s;
}

Scene Scene::standardScene() {
    Scene s;
    // Only a flag is set. compose builds the tool at each frame size, so it scales with the frame.
    s.standard = true;
    return s;
}

std::vector<Shape> Scene::standardShapes(int32_t width, int32_t height) {
    // A turning tool seen against back light: its rounded tip lies a little
    // left of and below the frame centre, the body runs off to the upper right.
    const double scale = std::min(width, height) / 1024.0;
    // Sizes follow the shorter side over 1024. For example, 640 x 480 gives scale 0.46875, a
    // corner radius of 22.5 pixels and the apex at (294.4, 268.8).
    return {Shape::tool({0.46 * width, 0.56 * height}, -40.0, 80.0, 48.0 * scale, Level::grey(12.0))};
}

// Shutter 512 with gain 0 gives 1; each 560 of gain multiplies the factor by 10.
double Exposure::factor() const { return shutter / 512.0 * std::pow(10.0, gain / 560.0); }
// For example, brightness 64 adds 16 grey values.
double Exposure::offset() const { return brightness / 4.0; }

double shapeCoverage(const Shape& shape, int row, int column) {
    double c = 0.0;
    // The one-pixel box is used as given, not clipped to any frame. A pixel the shape misses is
    // never sunk, so c stays 0.
    forEachCovered(shape, Box{row, column, row + 1, column + 1}, [&](int, int, double v) { c = v; });
    return c;
}

std::shared_ptr<const Radiance> compose(const Scene& scene, int32_t width, int32_t height, bool colour) {
    auto r = std::make_shared<Radiance>();
    // Negative sizes become 0, which makes every plane empty.
    r->width = std::max(0, width);
    r->height = std::max(0, height);
    r->colour = colour;
    const size_t n = static_cast<size_t>(r->width) * static_cast<size_t>(r->height);
    const int planes = colour ? 3 : 1;
    std::array<std::vector<float>, 3> acc;
    const Level bg = clampLevel(scene.background);
    const std::array<double, 3> bgPlane = colour ? std::array<double, 3>{bg.blue, bg.green, bg.red}
                                                 : std::array<double, 3>{bg.luminance(), 0, 0};
    // A grey camera keeps one plane, filled with the background's luminance.
    for (int p = 0; p < planes; ++p) acc[p].assign(n, static_cast<float>(bgPlane[p]));

    // A picture whose byte count does not match its stated size is ignored, and the background
    // shows instead.
    const bool hasPicture = scene.pictureWidth > 0 && scene.pictureHeight > 0 &&
                            scene.picture.size() == static_cast<size_t>(scene.pictureWidth) *
                                                        static_cast<size_t>(scene.pictureHeight) *
                                                        (scene.pictureColour ? 3u : 1u);
    if (hasPicture) {
        for (int32_t i = 0; i < r->height; ++i) {
            // Nearest-pixel scaling. For example, a 512-row picture in a 480-row frame maps row
            // 479 to 479 * 512 / 480 = 510.
            const int64_t si = static_cast<int64_t>(i) * scene.pictureHeight / r->height;
            for (int32_t j = 0; j < r->width; ++j) {
                const int64_t sj = static_cast<int64_t>(j) * scene.pictureWidth / r->width;
                const size_t at = static_cast<size_t>(i) * r->width + j;
                const size_t src = static_cast<size_t>(si * scene.pictureWidth + sj);
                Level l;
                if (scene.pictureColour)
                    l = {double(scene.picture[3 * src]), double(scene.picture[3 * src + 1]),
                         double(scene.picture[3 * src + 2])};
                else
                    l = Level::grey(scene.picture[src]);
                if (colour) {
                    acc[0][at] = float(l.blue), acc[1][at] = float(l.green), acc[2][at] = float(l.red);
                } else {
                    acc[0][at] = float(l.luminance());
                }
            }
        }
    }

    std::vector<Shape> standard;
    const std::vector<Shape>* shapes = &scene.shapes;
    // The standard tool comes first, so shapes from the scene are painted over it.
    if (scene.standard) {
        standard = Scene::standardShapes(r->width, r->height);
        standard.insert(standard.end(), scene.shapes.begin(), scene.shapes.end());
        shapes = &standard;
    }
    for (const Shape& s : *shapes) {
        const Level l = clampLevel(s.level);
        const std::array<double, 3> lv = colour ? std::array<double, 3>{l.blue, l.green, l.red}
                                                : std::array<double, 3>{l.luminance(), 0, 0};
        forEachCovered(s, shapeBox(s, r->width, r->height), [&](int i, int j, double cov) {
            const size_t at = static_cast<size_t>(i) * r->width + j;
            // Moves each plane toward the shape's level by the coverage, so full coverage replaces
            // what lay beneath and half coverage gives the midpoint.
            for (int p = 0; p < planes; ++p) acc[p][at] += static_cast<float>((lv[p] - acc[p][at]) * cov);
        });
    }

    // Stores level times 32, rounded and held to 16 bits.
    auto quantise = [n](const std::vector<float>& plane) {
        std::vector<uint16_t> q(n);
        for (size_t k = 0; k < n; ++k)
            q[k] = static_cast<uint16_t>(std::clamp(plat::roundToInt(plane[k] * kRadianceScale), 0, 65535));
        return q;
    };
    if (colour) {
        r->blue = quantise(acc[0]);
        r->green = quantise(acc[1]);
        r->red = quantise(acc[2]);
    } else {
        r->grey = quantise(acc[0]);
    }
    return r;
}

void expose(const Radiance& radiance, const Exposure& exposure, double noise, uint32_t seed, uint32_t frameId,
            uint8_t* out) {
    const size_t n = static_cast<size_t>(radiance.width) * static_cast<size_t>(radiance.height);
    // k undoes the 1/32 scale and applies the exposure factor together, so quantised 3520 with
    // factor 1 and offset 0 gives grey 110.
    const double k = exposure.factor() / kRadianceScale, off = exposure.offset();
    const bool noisy = noise > 0.0 && std::isfinite(noise);
    if (!noisy) {
        // One entry per possible 16-bit radiance value, so each pixel becomes a table lookup.
        std::vector<uint8_t> lut(65536);
        for (size_t q = 0; q < lut.size(); ++q) lut[q] = toByte(static_cast<double>(q) * k + off);
        if (radiance.colour) {
            for (size_t p = 0; p < n; ++p) {
                out[4 * p] = lut[radiance.blue[p]];
                out[4 * p + 1] = lut[radiance.green[p]];
                out[4 * p + 2] = lut[radiance.red[p]];
                out[4 * p + 3] = 0;
            }
        } else {
            for (size_t p = 0; p < n; ++p) out[p] = lut[radiance.grey[p]];
        }
        return;
    }
    // The seed fills the high 32 bits and frameId the low 32 bits, so one seed and frame always
    // give the same noise.
    SplitMix rng{(static_cast<uint64_t>(seed) << 32) ^ frameId};
    if (radiance.colour) {
        for (size_t p = 0; p < n; ++p) {
            // Each channel draws its own value, in blue, green, red order per pixel.
            out[4 * p] = toByte(radiance.blue[p] * k + off + noise * rng.gauss());
            out[4 * p + 1] = toByte(radiance.green[p] * k + off + noise * rng.gauss());
            out[4 * p + 2] = toByte(radiance.red[p] * k + off + noise * rng.gauss());
            out[4 * p + 3] = 0;
        }
    } else {
        for (size_t p = 0; p < n; ++p) out[p] = toByte(radiance.grey[p] * k + off + noise * rng.gauss());
    }
}

std::vector<uint8_t> renderFrame(const Scene& scene, int32_t width, int32_t height, bool colour,
                                 const Exposure& exposure) {
    // A zero or negative size returns an empty vector.
    if (width <= 0 || height <= 0) return {};
    const auto r = compose(scene, width, height, colour);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * (colour ? 4 : 1));
    // Noise 0 takes the table path, so seed and frameId play no part.
    expose(*r, exposure, 0.0, 0, 0, out.data());
    return out;
}

}  // namespace fgsim

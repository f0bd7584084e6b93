// Synthetic 512 x 512 frame buffers with known geometry, for measuring tests
// and benchmarks. A shape is the dark region (the workpiece); every pixel
// gets the exact area of the shape inside its square (pixel (x, y) covers
// x +- 0.5, y +- 0.5 in centred coordinates, y upwards) and its grey value
// lies between bright (uncovered) and dark (covered). Blur and seeded noise
// are optional and deterministic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace synth {

// Keeps the points with a * x + b * y <= c.
struct HalfPlane {
    double a = 0.0, b = 0.0, c = 0.0;
};

struct Disc {
    double cx = 0.0, cy = 0.0, r = 0.0;
};

struct Vec {
    double x = 0.0, y = 0.0;
};

// A convex piece: the intersection of half-planes and at most one disc,
// counted with a weight (negative weights cut pieces out).
struct Piece {
    std::vector<HalfPlane> planes;
    std::optional<Disc> disc;
    double weight = 1.0;
};

// Half-planes of a convex polygon (vertices in either turning order).
std::vector<HalfPlane> polygonPlanes(const std::vector<Vec>& vertices);

class Shape {
public:
    Shape& add(Piece piece);
    // The dark region becomes the bright one and the other way round.
    Shape& invert();
    // Fraction 0..1 of pixel (x, y) that is dark.
    double coverage(int x, int y) const;
    // Appends the pieces of another shape (not inverted).
    Shape& merge(const Shape& other);

private:
    std::vector<Piece> pieces_;
    bool inverted_ = false;
};

// Dark where x * cos(normal) + y * sin(normal) >= distance: the edge is the
// line at that distance from the centre, the workpiece lies towards normalDeg.
Shape darkHalfPlane(double normalDeg, double distance);

// Dark inside the wedge between the rays from the apex at leg1Deg and
// leg2Deg, turning counter-clockwise from leg1 to leg2 (opening below 180).
Shape darkWedge(double apexX, double apexY, double leg1Deg, double leg2Deg);

// The same wedge with its corner rounded by a circle of the given radius
// that touches both legs.
Shape roundedWedge(double apexX, double apexY, double leg1Deg, double leg2Deg, double radius);

// Where the rounding circle of roundedWedge lies.
Disc roundingCircle(double apexX, double apexY, double leg1Deg, double leg2Deg, double radius);

Shape darkDisc(double cx, double cy, double r);

// Dark inside a convex polygon.
Shape darkPolygon(const std::vector<Vec>& vertices);

// Dark inside the axis-parallel rectangle x0..x1, y0..y1.
Shape darkRect(double x0, double y0, double x1, double y1);

// Union of shapes whose dark parts do not overlap (pieces are added up).
Shape combine(const std::vector<Shape>& parts);

struct Render {
    int dark = 20;
    int bright = 220;
    double blurSigma = 0.0;   // Gaussian blur in pixels, 0 for none
    double noiseSigma = 0.0;  // Gaussian noise in grey values, 0 for none
    uint32_t seed = 12345;
};

// A frame buffer: 512 x 512 bytes, bottom-up (row 0 is y = -256), pixel
// (x, y) at (y + 256) * 512 + (x + 256).
using Picture = std::vector<uint8_t>;

Picture render(const Shape& shape, const Render& how = {});

// A picture of one grey value everywhere (a flat reference picture).
Picture uniform(uint8_t value);

uint8_t at(const Picture& p, int x, int y);

// Writes the picture as a binary PGM (top row first) for a person to look at.
void writePgm(const Picture& p, const std::string& path);

}  // namespace synth

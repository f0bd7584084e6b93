// Exact area coverage of one pixel by the shapes of a scene: the plane
// geometry behind anti-aliased edges at known sub-pixel positions.
#pragma once

#include <vector>

#include "camera/fgsim.h"

namespace fgsim::coverage {

using Polygon = std::vector<Point>;

// Half-plane {q : (q - p) . n >= 0}.
struct HalfPlane {
    Point p, n;
};

// Area of a polygon (shoelace), positive for either orientation.
double area(const Polygon& poly);

// Keeps the part of a polygon inside the half-plane (Sutherland-Hodgman).
// The subject may be concave; the area of the result stays exact.
Polygon clip(const Polygon& poly, const HalfPlane& h);

// The unit square of pixel (row, column).
Polygon pixelSquare(int row, int column);

// Area of a polygon inside the pixel of (row, column).
double polygonInPixel(const Polygon& poly, int row, int column);

// Area shared by a disc and a convex polygon.
double discInConvex(Point centre, double radius, const Polygon& convex);

// A tool tip (Shape::Kind::Tool) in the form the coverage needs.
struct ToolGeometry {
    Point apex;             // where the flanks meet
    Point axis;             // unit vector from the apex into the body
    Point across;           // unit vector perpendicular to the axis
    double halfAngle = 0;   // radians
    double radius = 0;      // corner radius
    Point centre;           // centre of the corner arc
    Point tangent1, tangent2;
    HalfPlane flank1, flank2, chord;  // chord: the apex side of tangent1-tangent2
    static ToolGeometry of(const Shape& tool);
    double signedDistance(Point q) const;  // negative inside
    double inPixel(int row, int column) const;
};

}  // namespace fgsim::coverage

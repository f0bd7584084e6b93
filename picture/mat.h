// Plane geometry (unit MAT): the C++ core behind the MAT_ exports, used by the
// measuring engine, the screen objects and the segmentation. Stateless.
//
// Where an export signals "nothing" by a number that could also be a real
// result (-1 for "no intersection", 1e10 for "vertical"), the core hands back
// a flag beside the value; only the exports turn it into the marker.
#pragma once

#include <cstdint>
#include <optional>

#include "zvk_kxbd/mat.h"

namespace mat {

// Slope that marks a line which cannot be written as y = m * x + c.
constexpr double kVerticalSlope = 1e10;
// A point with x exactly +-10000 marks a line in the intersection form.
constexpr double kLineMarker = 10000.0;
// Lists of the engine hold this many records.
constexpr int kListCapacity = ZVK_EDGE_POINT_LIST_CAPACITY;
// Linear addresses of this family that a Bresenham list keeps: 0 < a < this.
constexpr int32_t kAddressLimit = 260607;

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// abs(r - |p - c|).
double distanceToCircle(double px, double py, double r, double cx, double cy);

// Distance of p from the line through p1 and p2, with the near-vertical and
// near-horizontal shortcuts of the exported function (computed in double).
double distanceToLine(double x1, double y1, double x2, double y2, double px, double py);

// Round(|p1 - p2|), halves to even, without int overflow.
int32_t pointDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// sin(a) / cos(a) stored as single.
float tangent(float radians);

// Line through two points as p * x + y = b, or the intersection of two
// slope-form lines given as (m1, c1), (m2, c2). Empty where the export gives
// (-1, -1). Values are the export's before they are stored as singles.
struct PointSlope {
    double p = 0.0;
    double b = 0.0;
};
std::optional<PointSlope> lineThroughPoints(double x1, double y1, double x2, double y2);

struct IntPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Integer intersection of two point-direction lines (slopes in 1/64,
// truncated). Computed wide enough that no int32 input overflows; the result
// saturates at the int32 range. Empty where the export gives (-1, -1).
std::optional<IntPoint> intersectFixedPoint(int32_t x1, int32_t y1, int32_t dx1, int32_t dy1,
                                            int32_t x2, int32_t y2, int32_t dx2, int32_t dy2);

// Least-squares line over points first..end-1. The slope form is what the
// export hands out (m = kVerticalSlope, c = 0 for a vertical line); a
// vertical line also keeps its x, so intersections with it stay exact.
struct FittedLine {
    double m = kVerticalSlope;
    double c = 0.0;
    bool vertical = true;
    double x = 0.0;  // the line's x when vertical
};
FittedLine fitLine(const SubpixelPoint* points, int first, int end);

// A line for intersections: slope form or vertical x = x0.
FittedLine slopeLine(double m, double c);
FittedLine verticalLine(double x);

// Intersection of two lines under the rules of MAT_CALCSR: both vertical,
// a vertical line with a slope of 10000 or more, or slopes closer than 0.01
// give none.
std::optional<Point> intersect(const FittedLine& a, const FittedLine& b);

// Direction angle in 1/100 degree, folded by the side code (MAT_CALCWKL).
int32_t directionAngle(int32_t k, int32_t dx, int32_t dy);

// Angle in degrees of a line of slope m with side code k (MAT_CONVMWINK).
double slopeAngle(double m, int32_t k);

// Tangent and quadrant code of an angle in degrees (MAT_SQUAD).
struct TangentQuadrant {
    float t = 0.0f;
    int32_t q = 0;
};
TangentQuadrant splitAngle(float degrees);

// Quadrant code of a point (MAT_GQUADPKT).
int32_t quadrantCode(int32_t x, int32_t y);

// Where the ray from the centre at a degrees leaves the picture (MAT_GETENDPKT).
IntPoint rayEndPoint(float degrees);

// Linear address of this family and its inverse.
int32_t addressOf(int32_t x, int32_t y);
IntPoint pointOfAddress(int32_t address);

// Bresenham list of addresses from p1 towards p2 (MAT_GETGERPKTEZ), the end
// point left out; writes into list only addresses inside the limit and
// returns how many it wrote (at most max(|dx|, |dy|), at least 1 step taken).
int64_t lineAddresses(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* list);

// Circle through three points (MAT_KREIS); empty for collinear points and
// for points so nearly collinear that no finite circle results.
struct Circle {
    double cx = 0.0;
    double cy = 0.0;
    double r = 0.0;
};
std::optional<Circle> circleThrough(double x1, double y1, double x2, double y2, double x3, double y3);

// Radius of a contour by averaging three-point circles (MAT_BERRADI).
enum class ContourRadius { Ok, TooFewPoints, CentreTooFar, Collinear };
struct ContourCircle {
    ContourRadius outcome = ContourRadius::TooFewPoints;
    double r = 0.0;
    int32_t cx = 0;
    int32_t cy = 0;
};
ContourCircle contourRadius(const EdgePointList& list);

// Count of a list as the routines read it: limited to 0..2001.
int listCount(const EdgePointList& list);

}  // namespace mat

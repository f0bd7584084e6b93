// Three-dimensional arithmetic under the DXF model: points, 4 x 4 matrices,
// the few vector and matrix operations that place entities (object coordinate
// systems, block inserts), and the text forms of numbers used when entities
// are written or described.
//
// Points are row vectors multiplied from the left (p' = p * M): rows 0..2 of a
// matrix hold the linear part, row 3 the translation, column 3 is never read.
// In A * B the transformation A acts first.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dxf {

// The model's error (a zero-length direction, a broken block reference, a
// count over a limit). The reader turns those it meets into its own messages.
class DXF_exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Point3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
static_assert(sizeof(Point3D) == 24, "three doubles, no padding");

// m[4 * r + c] is row r, column c.
struct Matrix4 {
    double m[16];
    double& at(int r, int c) { return m[4 * r + c]; }
    double at(int r, int c) const { return m[4 * r + c]; }
};

// A device pixel.
struct Pixel {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// The overlay's two rotations in degrees: about the picture centre and about
// a border pivot. They are inputs of a drawing; entity drawing never changes
// them, it asks for pixels with them or without them.
struct OverlayAngles {
    float centre = 0.0f;
    float border = 0.0f;
};

// Maps a drawing point to a device pixel: applies the matrix first when one
// is given, then the caller's view with the overlay angles given.
using PointTransformProc = void (*)(void* userData, const Point3D& point, const Matrix4* matrix,
                                    const OverlayAngles& angles, Pixel& out);

// A point in device pixels before it is rounded to a pixel; not finite when
// the transformation chain overflowed.
struct PixelPoint {
    double x = 0.0;
    double y = 0.0;
};

// As PointTransformProc, without the rounding.
using PointPlaceProc = void (*)(void* userData, const Point3D& point, const Matrix4* matrix,
                                const OverlayAngles& angles, PixelPoint& out);

inline constexpr Point3D Origin{0.0, 0.0, 0.0};
inline constexpr Point3D WorldYAxis{0.0, 1.0, 0.0};
inline constexpr Point3D WorldZAxis{0.0, 0.0, 1.0};
inline constexpr Matrix4 IdentityMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

inline Point3D MakePoint3D(double x, double y, double z) { return {x, y, z}; }

// Exact comparison, no tolerance.
inline bool PointsEqual(const Point3D& a, const Point3D& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline Point3D SubPoints(const Point3D& a, const Point3D& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Point3D AddPoints(const Point3D& a, const Point3D& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// v / |v|. A zero-length (or not finite) vector has no direction: that is a
// DXF_exception, never a NaN passed on.
Point3D Normalise(const Point3D& v);

Point3D CrossProduct(const Point3D& a, const Point3D& b);

// Planar distances; z is ignored.
double Distance2D(const Point3D& a, const Point3D& b);
double Distance2DSquared(const Point3D& a, const Point3D& b);

// Unit matrix with m00 = c, m01 = -s, m10 = s, m11 = c. Built from cos and
// sin of theta it turns clockwise by theta (y up); from cos(-theta) and
// sin(-theta) counter-clockwise.
Matrix4 RotationMatrixZ(double c, double s);
Matrix4 ScaleMatrix(const Point3D& p);
Matrix4 TranslationMatrix(const Point3D& p);
// Rows 0, 1, 2 are ax, ay, az.
Matrix4 AxesMatrix(const Point3D& ax, const Point3D& ay, const Point3D& az);

// A * B (A acts first).
Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b);

// The matrix of a drawing step: b when a is null, a when b is null (the very
// object, not a copy), otherwise a * b written into the caller's product,
// which is returned. Each drawing keeps its own product, so nothing is
// shared between drawings.
const Matrix4* CombineMatrices(const Matrix4* a, const Matrix4* b, Matrix4& product);

// p * M without perspective division (column 3 ignored).
Point3D TransformPoint(const Matrix4& m, const Point3D& p);

// Each coordinate of e smaller (WidenMax) or greater (WidenMin) than p's takes p's.
void WidenMax(Point3D& e, const Point3D& p);
void WidenMin(Point3D& e, const Point3D& p);

inline double MinOf(double a, double b) { return a < b ? a : b; }

// v with three decimals after rounding to seven significant digits
// (123456.789 -> "123456.800"); more than seven digits before the point give
// scientific notation ("1.234568E+008"). A value that rounds to zero has no
// sign. The decimal separator is always a point.
std::string DoubleToText(double v);

// "(x, y, z)", each with two decimals and seven significant digits.
std::string PointToText(const Point3D& p);

std::string BoolToText(bool b);

// The default real format of the writer: scientific with 15 significant
// digits and a four-digit exponent, right-aligned in 23 characters
// (" 2.50000000000000E+0000").
std::string RealToDefaultText(double v);

}  // namespace dxf

/*
 * Carries out the vector and matrix arithmetic the header declares, and turns numbers into text.
 * Matrices act on row vectors, so TransformPoint reads row 3 as the translation and MatrixMultiply
 * composes left to right. The formatters write with std::to_chars, which uses a point in any
 * locale. They then rebuild the mantissa and exponent to a fixed shape.
 */
#include "dxf/DXF_Utils.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/numeric.h"

namespace dxf {

Point3D Normalise(const Point3D& v) {
    // hypot keeps a long vector from overflowing to an infinite length.
    const double len = std::hypot(v.x, v.y, v.z);
    // !(len > 0.0) also rejects a NaN length, because every comparison with NaN is false.
    if (!(len > 0.0) || !std::isfinite(len))
        throw DXF_exception("Direction (" + plat::formatShortest(v.x) + ", " + plat::formatShortest(v.y) + ", " +
                            plat::formatShortest(v.z) + ") has no length and cannot be normalised");
    return {v.x / len, v.y / len, v.z / len};
}

Point3D CrossProduct(const Point3D& a, const Point3D& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Distance2DSquared(const Point3D& a, const Point3D& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return dx * dx + dy * dy;
}

double Distance2D(const Point3D& a, const Point3D& b) { return std::sqrt(Distance2DSquared(a, b)); }

// Example: c = 0, s = 1 sends (1, 0) to (1*m00, 1*m01) = (0, -1), a clockwise quarter turn with y
// up.
Matrix4 RotationMatrixZ(double c, double s) {
    Matrix4 r = IdentityMatrix;
    r.at(0, 0) = c;
    r.at(0, 1) = -s;
    r.at(1, 0) = s;
    r.at(1, 1) = c;
    return r;
}

Matrix4 ScaleMatrix(const Point3D& p) {
    Matrix4 r = IdentityMatrix;
    r.at(0, 0) = p.x;
    r.at(1, 1) = p.y;
    r.at(2, 2) = p.z;
    return r;
}

Matrix4 TranslationMatrix(const Point3D& p) {
    Matrix4 r = IdentityMatrix;
    // Row 3 holds the translation because TransformPoint adds it to every point, as if w were 1.
    r.at(3, 0) = p.x;
    r.at(3, 1) = p.y;
    r.at(3, 2) = p.z;
    return r;
}

Matrix4 AxesMatrix(const Point3D& ax, const Point3D& ay, const Point3D& az) {
    Matrix4 r = IdentityMatrix;
    const Point3D* rows[3] = {&ax, &ay, &az};
    for (int i = 0; i < 3; ++i) {
        r.at(i, 0) = rows[i]->x;
        r.at(i, 1) = rows[i]->y;
        r.at(i, 2) = rows[i]->z;
    }
    return r;
}

// Entry (i, j) is row i of a times column j of b; all sixteen entries of the uninitialised r are
// written.
Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a.at(i, k) * b.at(k, j);
            r.at(i, j) = sum;
        }
    return r;
}

// A null matrix stands for no transformation, so no product is needed.
const Matrix4* CombineMatrices(const Matrix4* a, const Matrix4* b, Matrix4& product) {
    if (!a) return b;
    if (!b) return a;
    product = MatrixMultiply(*a, *b);
    return &product;
}

Point3D TransformPoint(const Matrix4& m, const Point3D& p) {
    // Each output coordinate is p dotted with one column of rows 0..2, plus that column's entry in
    // row 3.
    return {p.x * m.at(0, 0) + p.y * m.at(1, 0) + p.z * m.at(2, 0) + m.at(3, 0),
            p.x * m.at(0, 1) + p.y * m.at(1, 1) + p.z * m.at(2, 1) + m.at(3, 1),
            p.x * m.at(0, 2) + p.y * m.at(1, 2) + p.z * m.at(2, 2) + m.at(3, 2)};
}

// A NaN coordinate of p is never taken, because the comparison is false.
void WidenMax(Point3D& e, const Point3D& p) {
    if (e.x < p.x) e.x = p.x;
    if (e.y < p.y) e.y = p.y;
    if (e.z < p.z) e.z = p.z;
}

void WidenMin(Point3D& e, const Point3D& p) {
    if (e.x > p.x) e.x = p.x;
    if (e.y > p.y) e.y = p.y;
    if (e.z > p.z) e.z = p.z;
}

namespace {

constexpr int kSignificantDigits = 7;

// Any value that is not NaN here is an infinity, and its sign picks the text.
std::string notFiniteText(double v) {
    if (std::isnan(v)) return "NAN";
    return v > 0 ? "INF" : "-INF";
}

// |v| in the form "d.ddddddE+ddd" (seven significant digits).
std::string scientificSevenDigits(double v) {
    char buf[64];
    // Six digits after the point give seven significant digits. Example: 123456789 gives
    // "1.234568e+08", rebuilt as "1.234568E+008". fabs keeps the sign out of the mantissa, and it
    // is added in front.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific,
                             kSignificantDigits - 1);
    std::string s(buf, res.ptr);
    const size_t e = s.find('e');
    std::string mantissa = s.substr(0, e);
    const int exponent = std::atoi(s.c_str() + e + 1);
    std::string exp = std::to_string(std::abs(exponent));
    while (exp.size() < 3) exp.insert(exp.begin(), '0');
    return (v < 0 ? "-" : "") + mantissa + "E" + (exponent < 0 ? "-" : "+") + exp;
}

// Fixed-point text with `decimals` decimals of v rounded to seven significant
// digits; scientific when more than seven digits stand before the point.
std::string fixedSevenDigits(double v, int decimals) {
    if (!std::isfinite(v)) return notFiniteText(v);
    const double a = std::fabs(v);
    // A value of 1e8 or more has nine or more integer digits. Its fixed form would also not fit
    // the 64-byte buffer.
    if (a >= 1e8) return scientificSevenDigits(v);
    char buf[64];
    auto first = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals);
    std::string_view s(buf, static_cast<size_t>(first.ptr - buf));
    const int intDigits = static_cast<int>(s.find('.') == std::string_view::npos ? s.size() : s.find('.'));
    // Example: 123456.789 with 3 decimals first prints "123456.789". That is six integer digits,
    // so keep = min(3, 1) = 1, the second print gives "123456.8", and two zeros are appended.
    const int keep = std::min(decimals, kSignificantDigits - intDigits);
    if (keep < 0) return scientificSevenDigits(v);
    auto second = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, keep);
    std::string out(buf, second.ptr);
    const size_t point = out.find('.');
    // Example: 9999999.96 keeps no decimals and rounds to "10000000", which is eight digits.
    if ((point == std::string::npos ? out.size() : point) > static_cast<size_t>(kSignificantDigits))
        return scientificSevenDigits(v);  // rounding carried into an eighth digit
    if (decimals > 0) {
        if (point == std::string::npos) out += '.';
        out.append(static_cast<size_t>(decimals - keep), '0');
    }
    // A negative value that rounds to all zeros, such as -0.0001 giving "0.000", gets no minus
    // sign.
    const bool allZero = out.find_first_not_of("0.") == std::string::npos;
    if (v < 0 && !allZero) out.insert(out.begin(), '-');
    return out;
}

}  // namespace

std::string DoubleToText(double v) { return fixedSevenDigits(v, 3); }

std::string PointToText(const Point3D& p) {
    return "(" + fixedSevenDigits(p.x, 2) + ", " + fixedSevenDigits(p.y, 2) + ", " + fixedSevenDigits(p.z, 2) + ")";
}

std::string BoolToText(bool b) { return b ? "TRUE" : "FALSE"; }

std::string RealToDefaultText(double v) {
    std::string body;
    if (!std::isfinite(v)) {
        body = notFiniteText(v);
    } else {
        char buf[64];
        // Fourteen decimals give fifteen significant digits. Example: 2.5 gives
        // "2.50000000000000e+00", rebuilt as " 2.50000000000000E+0000", exactly 23 characters.
        auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
        std::string s(buf, res.ptr);
        const size_t e = s.find('e');
        const int exponent = std::atoi(s.c_str() + e + 1);
        std::string exp = std::to_string(std::abs(exponent));
        while (exp.size() < 4) exp.insert(exp.begin(), '0');
        body = (v < 0 ? "-" : " ") + s.substr(0, e) + "E" + (exponent < 0 ? "-" : "+") + exp;
    }
    // Only shorter bodies, such as " NAN" or "INF", are padded on the left to 23 characters.
    if (body.size() < 23) body.insert(body.begin(), 23 - body.size(), ' ');
    return body;
}

}  // namespace dxf

// Guards the arithmetic under the DXF model (matrices act in the order they
// are multiplied, points are row vectors) and the text forms of numbers.
// Add a row to a table for a new case.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "dxf/DXF_Utils.h"
#include "dxf/DXF_read.h"

namespace {

using dxf::Matrix4;
using dxf::Point3D;

// Each coordinate may differ by up to 1e-12, so results that pass through sines, square roots or
// chained products still match when they differ from the exact value only by rounding.
void expectPoint(const Point3D& got, const Point3D& want) {
    EXPECT_NEAR(got.x, want.x, 1e-12);
    EXPECT_NEAR(got.y, want.y, 1e-12);
    EXPECT_NEAR(got.z, want.z, 1e-12);
}

// Points are row vectors, so MatrixMultiply(A, B) applies A first and then B. Rotating (1,0,0) by
// RotationMatrixZ(0,-1) gives (0,1,0), and translating that by 10 gives (10,1,0). In the other
// order, (1,0,0) first moves to (11,0,0) and then turns to (0,11,0). The two product rows tell the
// orders apart.
TEST(DxfUtils, TransformsPointsAsRowVectors) {
    struct Row {
        const char* name;
        Matrix4 m;
        Point3D in, out;
    } rows[] = {
        {"translation", dxf::TranslationMatrix({1, 2, 3}), {1, 1, 1}, {2, 3, 4}},
        {"rotation c=0 s=1 turns clockwise", dxf::RotationMatrixZ(0, 1), {1, 0, 0}, {0, -1, 0}},
        {"rotation of -90 degrees turns counter-clockwise", dxf::RotationMatrixZ(0, -1), {1, 0, 0}, {0, 1, 0}},
        {"scale", dxf::ScaleMatrix({2, 3, 4}), {1, 1, 1}, {2, 3, 4}},
        {"axes rows", dxf::AxesMatrix({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}), {1, 2, 3}, {-2, 1, 3}},
        {"rotation, then translation",
         dxf::MatrixMultiply(dxf::RotationMatrixZ(0, -1), dxf::TranslationMatrix({10, 0, 0})), {1, 0, 0}, {10, 1, 0}},
        {"translation, then rotation",
         dxf::MatrixMultiply(dxf::TranslationMatrix({10, 0, 0}), dxf::RotationMatrixZ(0, -1)), {1, 0, 0}, {0, 11, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        expectPoint(dxf::TransformPoint(r.m, r.in), r.out);
    }
}

// The product is assigned back into its own first operand. The translation still comes first: the
// origin moves to (1,2,3) and is then doubled to (2,4,6). This guards the case where the result
// shares storage with an input.
TEST(DxfUtils, MultiplyingIntoAnOperandGivesTheProduct) {
    Matrix4 a = dxf::TranslationMatrix({1, 2, 3});
    const Matrix4 b = dxf::ScaleMatrix({2, 2, 2});
    a = dxf::MatrixMultiply(a, b);
    expectPoint(dxf::TransformPoint(a, {0, 0, 0}), {2, 4, 6});
}

// CombineMatrices fills product only when both matrices are given. With one missing, it returns
// the other matrix's own address; with both missing, it returns nullptr. Callers must use the
// returned pointer, not product. The two translations together move the origin to (1,1,0).
TEST(DxfUtils, CombiningHandsBackTheMatrixItselfWhenOneIsMissing) {
    const Matrix4 a = dxf::TranslationMatrix({1, 0, 0});
    const Matrix4 b = dxf::TranslationMatrix({0, 1, 0});
    Matrix4 product;
    EXPECT_EQ(dxf::CombineMatrices(nullptr, nullptr, product), nullptr);
    EXPECT_EQ(dxf::CombineMatrices(&a, nullptr, product), &a);
    EXPECT_EQ(dxf::CombineMatrices(nullptr, &b, product), &b);
    const Matrix4* both = dxf::CombineMatrices(&a, &b, product);
    EXPECT_EQ(both, &product);
    expectPoint(dxf::TransformPoint(*both, {0, 0, 0}), {1, 1, 0});
}

// PointsEqual is exact: a difference of 1e-7 in z already counts as unequal. Both 2D distances
// ignore z, so (0,0) to (3,4) gives 5, or 25 squared. WidenMax and WidenMin move a box corner one
// coordinate at a time: hi (0,0,0) widened by (1,-1,2) keeps its 0 in y and becomes (1,0,2).
TEST(DxfUtils, ComparesAndMeasuresInThePlane) {
    EXPECT_FALSE(dxf::PointsEqual({0, 0, 1}, {0, 0, 1.0000001}));
    EXPECT_TRUE(dxf::PointsEqual({0, 0, 1}, {0, 0, 1}));
    EXPECT_DOUBLE_EQ(dxf::Distance2D({0, 0, 5}, {3, 4, -7}), 5.0);
    EXPECT_DOUBLE_EQ(dxf::Distance2DSquared({0, 0, 5}, {3, 4, -7}), 25.0);
    Point3D hi{0, 0, 0}, lo{0, 0, 0};
    dxf::WidenMax(hi, {1, -1, 2});
    dxf::WidenMin(lo, {1, -1, 2});
    expectPoint(hi, {1, 0, 2});
    expectPoint(lo, {0, -1, 0});
}

// (3,4,0) has length 5, so it becomes (0.6,0.8,0). A vector along one axis keeps its sign.
TEST(DxfUtils, NormalisingAVectorWithoutLengthIsAnErrorNotANaN) {
    expectPoint(dxf::Normalise({3, 4, 0}), {0.6, 0.8, 0});
    expectPoint(dxf::Normalise({0, 0, -5}), {0, 0, -1});
    // Long vectors do not overflow into a zero direction.
    expectPoint(dxf::Normalise({1e300, 0, 1e300}), {std::sqrt(0.5), 0, std::sqrt(0.5)});
    // A zero vector and a vector with an infinite component have no usable direction. Both must
    // throw DXF_exception rather than hand back NaN coordinates.
    EXPECT_THROW(dxf::Normalise({0, 0, 0}), dxf::DXF_exception);
    EXPECT_THROW(dxf::Normalise({0, std::numeric_limits<double>::infinity(), 0}), dxf::DXF_exception);
}

TEST(DxfUtils, WritesNumbersWithSevenSignificantDigits) {
    struct Row {
        double in;
        const char* out;
    } rows[] = {
        {1.5, "1.500"},          {1.23456, "1.235"},          {123456.789, "123456.800"},
        {-2.5, "-2.500"},        {0.0, "0.000"},              {-0.0004, "0.000"},
        {1234567.89, "1234568.000"}, {12345678.9, "1.234568E+007"}, {9999999.7, "1.000000E+007"},
        {-1e300, "-1.000000E+300"}, {1e-9, "0.000"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(dxf::DoubleToText(r.in), r.out);
    }
    // Each coordinate is written with two decimals and rounded: 12.346 becomes 12.35, and -0.004
    // becomes 0.00 without a sign.
    EXPECT_EQ(dxf::PointToText({1, 2.5, 0}), "(1.00, 2.50, 0.00)");
    EXPECT_EQ(dxf::PointToText({-0.004, 1234567.891, 12.346}), "(0.00, 1234568.00, 12.35)");
    EXPECT_EQ(dxf::BoolToText(false), "FALSE");
    EXPECT_EQ(dxf::BoolToText(true), "TRUE");
    // The first column holds the sign, a space for a value that is not negative. Then come a
    // mantissa with fourteen decimals and a signed four-digit exponent: -0.00125 is -1.25 times
    // ten to the -3.
    EXPECT_EQ(dxf::RealToDefaultText(2.5), " 2.50000000000000E+0000");
    EXPECT_EQ(dxf::RealToDefaultText(-0.00125), "-1.25000000000000E-0003");
    EXPECT_EQ(dxf::RealToDefaultText(0.0), " 0.00000000000000E+0000");
}

// Under a German locale the C library's decimal separator is a comma. The text forms must still
// write a point, and parseDxfReal accepts only the point, so "1,5" is refused. Where that locale
// is not installed, the test is skipped.
TEST(DxfUtils, NumberTextsIgnoreTheUsersDecimalComma) {
    if (!std::setlocale(LC_ALL, "de_DE.utf8")) GTEST_SKIP() << "no German locale installed";
    EXPECT_EQ(dxf::DoubleToText(1.5), "1.500");
    EXPECT_EQ(dxf::PointToText({1, 2.5, 0}), "(1.00, 2.50, 0.00)");
    double v = 0.0;
    EXPECT_TRUE(dxf::parseDxfReal("1.5", v));
    EXPECT_EQ(v, 1.5);
    EXPECT_TRUE(dxf::parseDxfReal("1.25e-3", v));
    EXPECT_EQ(v, 0.00125);
    EXPECT_FALSE(dxf::parseDxfReal("1,5", v));
    // Restores the "C" locale, so tests run later in the same process see the default decimal
    // point.
    std::setlocale(LC_ALL, "C");
}

}  // namespace

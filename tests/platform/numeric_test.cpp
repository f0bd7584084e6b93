// Guards the one rounding helper every real-to-integer conversion goes
// through, and the locale-independent number texts of the files.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/numeric.h"

namespace {

TEST(Numeric, RoundsHalvesToEvenAndSaturates) {
    struct Row { double in; int32_t out; } rows[] = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {-2.6, -3},
        {1e20, 2147483647}, {-1e20, -2147483647 - 1}, {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 2147483647},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.in);
        EXPECT_EQ(plat::roundToInt(r.in), r.out);
    }
}

TEST(Numeric, ParsesDecimalTextsOnly) {
    EXPECT_EQ(plat::parseDouble(" 2.840"), 2.84);
    EXPECT_EQ(plat::parseDouble("15"), 15.0);
    EXPECT_EQ(plat::parseDouble("-1e3"), -1000.0);
    EXPECT_EQ(plat::parseDouble("+7.5 "), 7.5);
    for (const char* bad : {"", " ", "2,84", "abc", "1.2.3", "inf", "nan", "1e999"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(plat::parseDouble(bad).has_value());
    }
}

TEST(Numeric, FormatsWithPoint) {
    EXPECT_EQ(plat::formatFixed(2.84, 3), "2.840");
    EXPECT_EQ(plat::formatFixed(-0.0005, 3), "-0.001");  // ties of the binary value, not of the text
    EXPECT_EQ(plat::formatShortest(12.5), "12.5");
}

}  // namespace

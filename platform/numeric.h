// Number conversions shared by every library: rounding to integers and
// locale-independent text <-> number conversion for files.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/api.h"

namespace plat {

// Real to int32: nearest, halves to the even neighbour (default rounding
// mode), saturating at the int32 range; NaN gives 0.
inline int32_t roundToInt(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// Real to int64 with the same rules.
inline int64_t roundToInt64(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::nearbyint(v);
    if (r >= 9.2233720368547748e18) return std::numeric_limits<int64_t>::max();
    if (r <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

// Truncation toward zero with saturation (the conversion a cast would do,
// without undefined behaviour for values out of range).
inline int32_t truncToInt(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::trunc(v);
    if (r >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// int64 to int32, saturating at the int32 range.
constexpr int32_t saturateToInt32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Parses a decimal number with a point as separator, whatever LC_NUMERIC
// says. Leading and trailing blanks are allowed; anything else that is not
// part of the number makes it fail. Infinite and NaN texts are refused.
ZVK_PLATFORM_API std::optional<double> parseDouble(std::string_view text);

// Leading integer of a text: optional blanks, sign, digits; what follows is
// ignored. Empty when there are no digits. Saturates at the int32 range.
ZVK_PLATFORM_API std::optional<int32_t> parseLeadingInt(std::string_view text);

// Fixed-point text with the given number of decimals, point as separator.
ZVK_PLATFORM_API std::string formatFixed(double v, int decimals);

// Shortest text that reads back as the same double, point as separator.
ZVK_PLATFORM_API std::string formatShortest(double v);

}  // namespace plat

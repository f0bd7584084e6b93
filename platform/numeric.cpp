/*
 * Converts between text and numbers the same way under any locale. parseDouble trims blanks and
 * one leading '+', then needs std::from_chars to use up the whole rest and give a finite value.
 * parseLeadingInt scans digits by hand and saturates. Both formatters write with std::to_chars
 * into a stack buffer and return "0" when that fails.
 */
#include "platform/numeric.h"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace plat {

namespace {
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Line ends are cut only at the back, so a line read with its CR or LF still parses.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}
}  // namespace

std::optional<double> parseDouble(std::string_view text) {
    std::string_view s = trimBlanks(text);
    // from_chars refuses a leading '+', so it is dropped here; "+-1" still fails.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    double v = 0.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int32_t> parseLeadingInt(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Growth stops once v passes 10^10, beyond int32, so int64 cannot overflow and
        // "99999999999" saturates to INT32_MAX.
        if (v < 10000000000LL) v = v * 10 + (text[i] - '0');
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

std::string formatFixed(double v, int decimals) {
    char buf[400];
    // When the fixed text does not fit in 400 chars, for example a large value with many decimals,
    // to_chars reports an error and "0" is returned.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

std::string formatShortest(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

}  // namespace plat

// Helpers shared by the files of the entity model (not part of its interface).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dxf/DXF_Utils.h"

namespace dxf::detail {

int32_t clampToInt32(int64_t v);
// p + (dx, dy), saturating at the int32 range.
Pixel offsetPixel(Pixel p, int64_t dx, int64_t dy);

// One group: the code as a decimal number, then the value, each line ended by CR LF.
void appendGroup(std::string& out, int code, std::string_view value);
void appendGroup(std::string& out, int code, int64_t value);
void appendReal(std::string& out, int code, double value);

// Rounds the flagged coordinates (1 = x, 2 = y, 4 = z) to multiples of
// 1 / divisions, halves to even; nothing for divisions that are not positive.
void snapPoint(Point3D& p, uint8_t axes, double divisions);

// An angle in degrees brought into [0, 360); not finite gives 0.
double normaliseDegrees(double degrees);

}  // namespace dxf::detail

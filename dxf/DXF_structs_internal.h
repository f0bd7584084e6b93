// Helpers shared by the files of the entity model (not part of its interface).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/DXF_Utils.h"
#include "dxf/DXF_structs.h"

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

// A figure or straight piece too large for the canvas is drawn within this
// many pixels of the device origin: far beyond any picture or window, far
// inside the canvas's range.
inline constexpr double kChordRegion = 1 << 20;

// Where a point of an entity lands: its unrounded place (the pixel itself
// when the context has no place function) and the pixel it rounds to.
struct PlacedPoint {
    PixelPoint at;
    Pixel pixel;
    bool finite = false;   // it lands on a pixel at all: the chain did not overflow
    bool inRange = false;  // that pixel lies within the canvas's range
};
PlacedPoint placePoint(const DrawContext& dc, const Point3D& p, const Matrix4* m, const OverlayAngles& angles);
inline PlacedPoint placePoint(const DrawContext& dc, const Point3D& p, const Matrix4* m) {
    return placePoint(dc, p, m, dc.angles);
}
bool inCanvasRange(Pixel p);

// The straight piece from a to b as the canvas draws it. Both ends within
// the canvas's range: their pixels. An end beyond it: the part of the exact
// piece within kChordRegion, rounded there, so what shows on any picture
// lies where a shorter piece along the same path would lie. Nothing when an
// end is not finite or the piece passes outside the region.
struct DrawnSegment {
    bool drawn = false;
    Pixel from, to;
    bool endCut = false;  // `to` is not b's own pixel: the piece goes on unseen
};
DrawnSegment segmentToDraw(const PlacedPoint& a, const PlacedPoint& b);

// A closed figure with a corner beyond the canvas's range, cut to
// kChordRegion (its outline and fill on any picture stay where they were);
// empty when a corner is not finite or nothing lies within the region.
void clipPolygon(std::span<const PlacedPoint> corners, std::vector<Pixel>& out);

}  // namespace dxf::detail

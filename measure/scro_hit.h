// Hit testing, selection marks, window sizing by grips, goniometer geometry
// and difference-point distances of the screen objects (measure/scro.h).
// Each call takes the library lock.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/image.h"

namespace scro {

// The screen object at an overlay point: the highest-numbered slot hit (a
// short cursor cross in slot 0 is never found), else the point chain (2000),
// else -1. The DXF picture (2001) lies above the store: the station's hit
// test tries it after these.
int32_t ScreenObjectAt(int32_t x, int32_t y);

// Selection marks of an object and, recursively, of its result objects
// (each slot once, whatever the links): dashed, previousColour := colour
// (the object keeps its colour); 2000: the chain takes the colour.
// UnmarkSelected clears dashed and gripsShown and puts previousColour back
// (2000: chain colour 0). Other numbers are left alone.
void MarkSelected(int32_t n, int32_t colour);
void UnmarkSelected(int32_t n);

// Window sizing. GrabGrip picks the corner coordinates within gripSize of an
// overlay point; SizeWindowByGrip (display point less the zoom origin) grabs
// on the first call of a sizing and moves the grabbed corners afterwards.
void GrabGrip(int32_t n, int32_t x, int32_t y);
void SizeWindowByGrip(int32_t n, int32_t x, int32_t y, int32_t colour);

// Goniometer n's angle from its leg: displayAngle, angle1 (aspect-
// corrected, returned) and foldedAngle1 are set.
float GoniometerAngle(int32_t n);
// Turns goniometer n to an angle (a real-world angle unless isDisplayAngle):
// the leg runs from the centre to where the ray leaves the zoomed field.
int32_t SetGoniometerAngle(int32_t n, bool isDisplayAngle, float angle);

// Offset from an overlay point to where the ray at the angle (degrees,
// counter-clockwise, y up; normalised to [0, 360) first) leaves the zoomed
// picture field; dy counts upwards.
struct EndOffset {
    double dx = 0.0;
    double dy = 0.0;
};
EndOffset GoniometerEndPoint(double x, double y, float angle);

// distance (mm) of difference points n from its two points.
void UpdateDiffDistance(int32_t n);

// Limits each coordinate to 10..500; true when one changed.
bool ClampToPlacementBand(int32_t& x, int32_t& y);

void OrderRectangle(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom);

// The eight grip squares of side size of a rectangle (ordered first): the
// four corners, the middles of the left and right edges, of the top and
// bottom edges.
std::array<plat::Rect, 8> GripRectangles(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t size);

// ---- Shape tests (points and corners rounded; a region holds its left and
// top edge, not its right and bottom edge) -----------------------------------------

bool WindowEdgeHit(double x1, double y1, double x2, double y2, int32_t x, int32_t y);
bool RingHit(double cx, double cy, double radiusPx, int32_t x, int32_t y);
bool SegmentHit(double x1, double y1, double x2, double y2, int32_t x, int32_t y);
// Non-zero winding rule over the polygon closed back to its first point.
bool PolygonHit(std::span<const plat::Point> polygon, int32_t x, int32_t y);

}  // namespace scro

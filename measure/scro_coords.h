// Overlay coordinates of the screen objects and their conversion to
// millimetres and degrees.
//
// Spaces: display points (host window pixels, y down) become overlay points
// (the 512 x 512 field, origin top left, y down, zoomed) by subtracting the
// scroll offset and the zoom origin; an overlay point (x, y) is the centred
// picture point (x - 256 + zx, 256 - y - zy). Millimetres count from the
// coordinate centre, y upwards.
//
// Everything reads the display state (picture/fgio.h) and the pixel sizes of
// the store; each call takes the library lock, but those marked "library
// lock held". A pixel size or aspect that is not finite or not above 0 gives
// 0 from the conversions, never an infinite or undefined value.
#pragma once

#include <cstdint>

namespace scro {

struct ZoomOrigin {
    int32_t x = 0;
    int32_t y = 0;
};

// zx = -(zoom centre x * zoom), zy = zoom centre y * zoom; also kept in the
// display state for the store's other users.
ZoomOrigin GetZoomOrigin();

// The zoom factor as a divisor: the display state's factor, at least 1.
double zoomDivisor();

// Library lock held (a window task's).
double CentreOffsetX();  // 256 - coordinate centre x
double CentreOffsetY();  // coordinate centre y - 256

// Display pixels <-> millimetres from the coordinate centre (y upwards).
float PixelToMmX(double x);
float PixelToMmY(double y);
float MmToPixelX(double mm);
float MmToPixelY(double mm);
// A value the caller already referred to the coordinate centre (centred
// picture pixels of the zoomed picture) to millimetres, zoom centre added back.
float PixelToMmXNoCentre(double v);
float PixelToMmYNoCentre(double v);

// Unzoomed picture pixels to millimetres by the y pixel size, as radii are
// given (radiusPx * pixelSizeY / 1000); 0 while the pixel size is unusable.
double RadiusPixelsToMm(double pixels);

// Angles measured in display pixels <-> real-world angles (degrees), by the
// tangent within the quadrant times / divided by the aspect.
double AspectCorrectAngle(double angle);
double AspectUncorrectAngle(double angle);

// SYSTEM "W45" folding: 1 the distance to the nearest multiple of 90 degrees,
// 2 the distance to the vertical, any other value 0; angles outside 0..360 give 0.
double FoldAngle(double angle);

// Moves every object of slots 1..50 with a new coordinate centre (pixel sizes
// and radius-meter radii refreshed from the CON record first).
void ShiftObjectsWithCentre();

// Scales every object (0..50) and the point chain about 256 by
// zoom / previous zoom.
void RescaleObjects();

}  // namespace scro

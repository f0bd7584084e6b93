// Direct edits of one screen object (the HAT_ exports and the cores the SCR_
// move, size and parameter calls use): the second corner of a window, the
// centre and radius of a radius meter, the end point and angle of a
// goniometer, the grips of a window, and the grey-value scale and profile.
//
// Points are placement coordinates: what the store subtracts the scroll
// offsets from. Every function takes the library lock. Object numbers
// outside 0..50 give 403 and change nothing.
#pragma once

#include <cstdint>

#include "measure/scro.h"

namespace hat {

// Results of the edits that report millimetres (null members are not written).
struct MmOut {
    float* xMm = nullptr;
    float* yMm = nullptr;
};

// HAT_TWTXY: second corner of window nr to (x, y), the point limited so that
// its display position lies in the placement band (402 when it was moved).
int32_t SetWindowEnd(int32_t nr, int32_t x, int32_t y, int32_t colour, MmOut out);

// HAT_DWEATXY: (x, y) limited to the placement band (402 when it changed),
// then the second corner of object nr := (x - scroll x, y - scroll y).
int32_t SetWindowEndDisplay(int32_t nr, int32_t x, int32_t y, int32_t colour, MmOut out);

// HAT_RMCENTER: centre of radius meter nr := (x - scroll x, y - scroll y);
// its position in mm and its radius in mm.
int32_t SetRadiusMeterCentre(int32_t nr, int32_t x, int32_t y, float* radiusMm, MmOut out);

// HAT_RMRAD: radius in millimetres (not finite: -1).
int32_t SetRadiusMeterRadius(int32_t nr, float radiusMm);

// HAT_RMFIX: object nr becomes a fixed radius meter drawn red (255).
int32_t FixRadiusMeter(int32_t nr, float* radiusMm, MmOut out);

// HAT_GMEND: end point of goniometer nr := (x - scroll x, y - scroll y); 402
// and nothing changed when the point plus the zoom origin lies beyond 512 in
// either axis. angle := the goniometer's real-world angle.
int32_t SetGoniometerEnd(int32_t nr, int32_t x, int32_t y, float* angle, MmOut out);

// HAT_GMANGLE: turns goniometer nr to a real-world angle (not finite: -1).
int32_t SetGoniometerToAngle(int32_t nr, float angle);

// HAT_SHOWWTP: shows the grips of window nr and gives it the colour; 403 for
// another kind.
int32_t ShowGrips(int32_t nr, int32_t colour);

// HAT_RADMPOINT: radius of radius meter nr (kind 7 or 9, else 403) so that
// its circle passes through (x - scroll x, y - scroll y), that point limited
// to the placement band (402 when it changed).
int32_t SetRadiusThroughPoint(int32_t nr, int32_t x, int32_t y, float* radiusMm);

// HAT_DFSKL, HAT_DFLGT: a grey-value scale marking the grey values g1 and g2,
// a grey-value profile; the object number.
int32_t MakeGreyScale(int32_t g1, int32_t g2, int32_t colour);
int32_t MakeGreyProfile(int32_t colour);

// HAT_SWLGT: the profile object nr shows the 2001 points (overlay pixels;
// the first 512 are drawn) with min and max as labels. 0, or 403 for a
// number outside 0..50. KXB_SHOWLINE hands its profile here.
int32_t ShowProfile(int32_t nr, const scro::ProfileData& points, int32_t min, int32_t max);

}  // namespace hat

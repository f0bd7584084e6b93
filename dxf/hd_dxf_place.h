// Placement of the overlay drawing and the map from drawing coordinates to
// device pixels (dxf/hd_dxf.h holds the state it works on).
//
// One chain serves every entity, at the top level of a layer or inside a
// block insert, so a drawing moves and turns as one piece:
//   1. the entity's matrix (object coordinates, inserts), when it has one;
//   2. the border rotation about the border pivot (drawing units);
//   3. the centre rotation about the rotation centre (the drawing's origin);
//   4. the holder's current view: (x - x min) * scale x, (y max - y) * scale y;
//   5. the drag offset, the centre offset (millimetres, by the overlay CON
//      copy's pixel sizes and the display zoom) and, in display mode, the
//      display's zoom shift, all in device pixels;
//   6. rounding to the nearest pixel, halves to even, saturating.
// Rotations work in drawing units, so a turned drawing keeps its true scale
// also with pixels that are not square. On the screen the border angle turns
// counter-clockwise and the centre angle clockwise; the entity drawing
// (circles, arcs, texts) receives the angles as the counter-clockwise turns
// they are (DrawingAngles), and reads them without changing them.
//
// Every function takes the library lock. Arguments that are not finite, and
// results that would not be finite, leave the placement as it was.
#pragma once

#include <cstdint>

#include "dxf/DXF_Utils.h"
#include "dxf/hd_dxf.h"

namespace hd {

// ---- Transformation ------------------------------------------------------------------------

// Everything the map needs, taken once per drawing (library lock held).
struct PixelMap {
    ViewBlock view;
    dxf::Point3D borderPivot{};
    dxf::Point3D rotationCentre{};
    double shiftX = 0.0;  // drag + centre offset + zoom shift, device pixels
    double shiftY = 0.0;
};

PixelMap MakePixelMap(const KX_DXF_Object& holder);

// The part of the drawing that can reach the pixels of a width x height
// target through the map: its box in drawing coordinates, and how far
// pads and pixels reach in drawing units.
struct VisibleArea {
    bool everything = false;  // the map cannot be turned back: nothing is left out
    double xMin = 0.0;
    double xMax = 0.0;
    double yMin = 0.0;
    double yMax = 0.0;
    double padFactor = 1.0;      // drawing units a pad of one unit reaches along x or y
    double unitsPerPixel = 1.0;  // drawing units one pixel reaches at most
    // False only when nothing of the entity can land on the target.
    bool Shows(const DrawnEntity& d) const;
};

// Device pixels entities draw beyond the points they map: a point's cross,
// snapping to the last point, rounding of boxes and ends.
inline constexpr double kDrawMarginPixels = 8.0;

VisibleArea VisibleAreaOf(const PixelMap& map, const dxf::OverlayAngles& angles, int32_t width, int32_t height);

// True when the target (width x height pixels, widened by the margin)
// lies wholly inside the circle of the ring, so its outline misses it.
bool RingEnclosesTarget(const PixelMap& map, const dxf::OverlayAngles& angles, const DrawnEntity& d, int32_t width,
                        int32_t height);

// The entities of the holder (indexes into `drawn`, ascending) that may
// show in the area, from its grid; false when the grid cannot tell (no
// grid, or a view that shows more than the grid was made for): then every
// entity is to be looked at.
bool CandidatesOf(const KX_DXF_Object& holder, const VisibleArea& area, std::vector<uint32_t>& out);

// The overlay angles as the entity drawing takes them: counter-clockwise
// turns in drawing coordinates (the centre angle with its sign reversed).
dxf::OverlayAngles DrawingAngles();

// The PointPlaceProc and PointTransformProc of the overlay (the second
// rounds what the first gives); userData is a const PixelMap*.
void DxfWorldToPlace(void* userData, const dxf::Point3D& point, const dxf::Matrix4* matrix,
                     const dxf::OverlayAngles& angles, dxf::PixelPoint& out);
void DxfWorldToPixel(void* userData, const dxf::Point3D& point, const dxf::Matrix4* matrix,
                     const dxf::OverlayAngles& angles, dxf::Pixel& out);

// A point of the holder's drawing in device pixels as drawn now.
dxf::Pixel WorldToPixel(const KX_DXF_Object& holder, const dxf::Point3D& point, const dxf::Matrix4* matrix = nullptr);

// ---- Placement -----------------------------------------------------------------------------

// Host-window coordinate -> overlay pixels by the main ScaleCode s:
// round(v * 2^s) for s >= 0, round((v - 256) / 2^-s) + 256 for s < 0.
int32_t DisplayToOverlay(int32_t v);

// HD_STAMP, HD_MP, HD_STOMP: the drawing follows the pointer (host-window
// pixels). A move without a started drag starts one.
void StartDrag(int32_t x, int32_t y);
void DragTo(int32_t x, int32_t y);
void EndDrag();

// The centre offset of object 2001 (SCR_SETOBJECTPARAMSREALWORLD), in
// millimetres, y upwards: set to (x, y), or added in position-difference mode.
void SetCentreOffsetMm(float x, float y);

// HD_NPAB: border pivot := (x, y) (added in position-difference mode) and
// border angle := angle (added in angle-difference mode), then wrapped.
void SetBorderRotation(float x, float y, float angle);
// HD_NPAC: rotation centre := (0, 0); centre angle := angle (added in
// angle-difference mode), then wrapped.
void SetCentreRotation(float angle);
// Angles above 370 lose 360 and below -370 gain 360, once.
float WrapAngle(double angle);

void SetAngleDiffMode(bool on);
void SetPositionDiffMode(bool on);

// Drag offset, centre offset, rotation centre, pivot and both angles := 0;
// the modes and previewBusy := false. A drag in progress stays active.
void ResetMoveAndAngles();

}  // namespace hd

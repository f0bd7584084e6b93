// The SCR_ exports that set up the store and create objects: initialise,
// clear, show or hide results, crosses, windows, difference points, radius
// meters, goniometers and distance lines.
#include <cmath>

#include "ZVK_KXBd.h"
#include "measure/engine_source.h"
#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "measure/scro_hit.h"
#include "picture/fgio.h"
#include "picture/mat.h"
#include "platform/numeric.h"
#include "station/scr.h"
#include "station/scr_common.h"

namespace scr {

namespace {

// The colour of distance lines.
constexpr int32_t kDistanceLineColour = 255;

// Where SCR_CLEAR puts the cursor cross back.
constexpr int32_t kCursorHome = 256;

// The type argument of SCR_DISTANCE; any other value still makes the line, but sets no ends in
// millimetres and gives distance 0.
enum DistanceType : int32_t { kHorizontal = 0, kVertical = 1, kStraight = 2 };

// Writes the millimetre position of a point already in picture space; either pointer may be null
// and is then skipped.
void putMmOfPoint(IntPoint p, float* xMm, float* yMm) {
    put(xMm, scro::PixelToMmX(p.x));
    put(yMm, scro::PixelToMmY(p.y));
}

// Makes an object at a scaled display point, no band (difference points,
// radius meters, goniometers); made is set as soon as the object exists.
int32_t definePlain(int32_t kind, int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm, int32_t& made) {
    kxb::LibGuard guard;
    const IntPoint p = scaledPoint(x, y);
    // made is written before the millimetres and the redisplay, so an exception thrown by either
    // still lets definePlainExport report the object that now exists.
    made = scro::CreateScreenObject(kind, colour, p.x, p.y);
    putMmOfPoint(p, xMm, yMm);
    RedisplayUnlessLive();
    return made;
}

// On an exception: 0 when the object was not made yet, else its number.
int32_t definePlainExport(const char* place, int32_t kind, int32_t x, int32_t y, int32_t colour, float* xMm,
                          float* yMm) noexcept {
    // Not lockedExport: that gives a fixed value on error, while here the result depends on how
    // far the body got. The lock is taken inside definePlain, so it is already released when the
    // exception is logged.
    int32_t made = 0;
    try {
        return definePlain(kind, x, y, colour, xMm, yMm, made);
    } catch (...) {
        exinfo::LogException(place);
        return made;
    }
}

struct FirstPoint {
    int32_t x = 0;
    int32_t y = 0;
};
// The first point of a slot rounded to whole store coordinates; the distance is measured between
// these rounded points, not the stored reals.
FirstPoint roundedFirstPoint(const scro::ScreenObjectSlot& s) {
    return {plat::roundToInt(s.x1), plat::roundToInt(s.y1)};
}

}  // namespace

// Shared by SCR_INITIALIZE and SCR_DEINITIALIZE: empties the store, reloads the engine parameters
// and shows frame buffer 1.
void Initialize() {
    kxb::LibGuard guard;
    scro::ResetObjectStore();
    mov::refreshEngineParameters();
    showFrameBuffer(1);
}

// A point outside the placement band makes no cross: ClampToPlacementBand reports the clamp and
// 402 is returned with the outputs unwritten. Mode 0 makes the thin cursor cross, mode 1 the one
// with full lines; any other mode creates nothing but still writes the millimetres and redisplays.
// Every call that gets past the band returns the cursor slot, whatever CreateScreenObject returns.
int32_t DrawCrossAtXY(int32_t mode, int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm) {
    kxb::LibGuard guard;
    if (scro::ClampToPlacementBand(x, y)) return kOutsideBand;
    const IntPoint p = scaledPoint(x, y);
    if (mode == 0) scro::CreateScreenObject(scro::kCursorCross, colour, p.x, p.y);
    if (mode == 1) scro::CreateScreenObject(scro::kCursorCrossFullLines, colour, p.x, p.y);
    putMmOfPoint(p, xMm, yMm);
    RedisplayUnlessLive();
    return scro::kCursorSlot;
}

namespace {

int32_t DefineFixedCrossAtXY(int32_t mode, int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm) {
    kxb::LibGuard guard;
    if (scro::ClampToPlacementBand(x, y)) return kOutsideBand;
    const IntPoint p = scaledPoint(x, y);
    // Starts at the cursor slot, so a mode other than 0 or 1 makes nothing and reports the
    // cursor's number and position.
    int32_t n = scro::kCursorSlot;
    if (mode == 0) n = scro::CreateScreenObject(scro::kFixedCross, colour, p.x, p.y);
    if (mode == 1) n = scro::CreateScreenObject(scro::kFixedCrossFullLines, colour, p.x, p.y);
    // WhereIs reads the slot's stored first point, not the scaled point, so the millimetres are
    // those of the object as the store holds it.
    WhereIs(n, xMm, yMm);
    RedisplayUnlessLive();
    return n;
}

// Unlike the crosses, a clamped corner still gives a window: the clamp only turns the result into
// 402. The first corner goes in with the scroll offset added; the second is handed to
// SetSecondCorner less the zoom origin.
int32_t DefineWindowAtXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t* nr) {
    kxb::LibGuard guard;
    // Both corners are limited, whichever was outside.
    const bool firstClamped = scro::ClampToPlacementBand(x1, y1);
    const bool secondClamped = scro::ClampToPlacementBand(x2, y2);
    const int32_t result = firstClamped || secondClamped ? kOutsideBand : kOk;

    const fgio::DisplayState& d = fgio::displayState();
    IntPoint a = scaledPoint(x1, y1);
    IntPoint b = scaledPoint(x2, y2);
    a = {plat::saturateToInt32(static_cast<int64_t>(a.x) + d.scrollX),
         plat::saturateToInt32(static_cast<int64_t>(a.y) + d.scrollY)};
    b = {plat::saturateToInt32(static_cast<int64_t>(b.x) + d.scrollX),
         plat::saturateToInt32(static_cast<int64_t>(b.y) + d.scrollY)};
    // Scaling and the scroll offset can carry a corner out of the band again, so both are clamped
    // a second time; these clamps do not change the result.
    scro::ClampToPlacementBand(a.x, a.y);
    scro::ClampToPlacementBand(b.x, b.y);

    const int32_t n = scro::CreateScreenObject(scro::kMeasuringWindow, colour, a.x, a.y);
    // nr is written before the second corner is set, so a caller sees the number even if what
    // follows throws.
    put(nr, n);
    const scro::ZoomOrigin z = scro::GetZoomOrigin();
    // The window keeps the colour it was made with (colour 0 gives red).
    scro::SetSecondCorner(n, scro::Slot(n)->colour, static_cast<double>(b.x) - z.x, static_cast<double>(b.y) - z.y);
    RedisplayUnlessLive();
    return result;
}

// Only the first corner, in colour 0; as in DefineWindowAtXY a clamped point still makes the
// object and gives 402.
int32_t DefineWindowStartAtXY(int32_t x, int32_t y, int32_t* nr, float* xMm, float* yMm) {
    kxb::LibGuard guard;
    const int32_t result = scro::ClampToPlacementBand(x, y) ? kOutsideBand : kOk;
    const IntPoint p = scaledPoint(x, y);
    put(nr, scro::CreateScreenObject(scro::kMeasuringWindow, 0, p.x, p.y));
    putMmOfPoint(p, xMm, yMm);
    RedisplayUnlessLive();
    return result;
}

int32_t Distance(int32_t nr1, int32_t nr2, int32_t type, float* distanceMm) {
    kxb::LibGuard guard;
    // Zeroed first, so a refused number leaves 0 in the output.
    put(distanceMm, 0.0f);
    if (!isSlotNumber(nr1) || !isSlotNumber(nr2)) return kBadNumber;
    // Both points are read before the line is made: in a full store the
    // line replaces object 50, which may be one of the two.
    const FirstPoint a = roundedFirstPoint(*scro::Slot(nr1));
    const FirstPoint b = roundedFirstPoint(*scro::Slot(nr2));
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;
    WhereIs(nr1, &x1, &y1);
    WhereIs(nr2, &x2, &y2);
    // The line starts at nr1's stored point plus the scroll offset, unrounded, while the length
    // uses the rounded points a and b.
    const double startX = scro::Slot(nr1)->x1;
    const double startY = scro::Slot(nr1)->y1;

    const fgio::DisplayState& d = fgio::displayState();
    const int32_t line =
        scro::CreateScreenObject(scro::kDistanceLine, kDistanceLineColour, startX + d.scrollX, startY + d.scrollY);

    const scro::ScreenObjectStore& st = scro::Store();
    const double zoom = scro::zoomDivisor();
    // A pixel size that cannot be used counts as 0, so the distance comes out 0 instead of
    // failing.
    const double px = scro::usableSize(st.pixelSizeX) ? st.pixelSizeX : 0.0;
    const double py = scro::usableSize(st.pixelSizeY) ? st.pixelSizeY : 0.0;
    double dist = 0.0;
    // Example for type 2 with a = (100, 50), b = (130, 90), both pixel sizes 10 and zoom divisor
    // 1: dx = 300, dy = 400, dist = 500, which the division by 1000 below turns into 0.5. Types 0
    // and 1 take only the x or only the y of b; the line's ends are set in millimetres through
    // SetObjectParamsRealWorld.
    switch (type) {
        case kHorizontal:
            SetObjectParamsRealWorld(line, kDistanceLineColour, 0.0f, 0.0f, x1, y1, x2, y1);
            dist = mat::pointDistance(a.x, a.y, b.x, a.y) * px / zoom;
            break;
        case kVertical:
            SetObjectParamsRealWorld(line, kDistanceLineColour, 0.0f, 0.0f, x1, y1, x1, y2);
            dist = mat::pointDistance(a.x, a.y, a.x, b.y) * py / zoom;
            break;
        case kStraight: {
            SetObjectParamsRealWorld(line, kDistanceLineColour, 0.0f, 0.0f, x1, y1, x2, y2);
            scro::GoniometerAngle(line);
            const double dx = std::fabs(static_cast<double>(a.x) - b.x) * px / zoom;
            const double dy = std::fabs(static_cast<double>(a.y) - b.y) * py / zoom;
            dist = std::sqrt(dx * dx + dy * dy);
            break;
        }
        default:
            break;
    }
    // The same factor of 0.001 that storeToMm applies takes the pixel-size product to millimetres;
    // fabs keeps the stored and returned value non-negative.
    dist = std::fabs(dist / 1000.0);
    // Kept on the line object, where SCR_SETOBJECTPARAMSREALWORLD can later overwrite it from its
    // angle argument.
    scro::Slot(line)->distance = dist;
    put(distanceMm, dist);
    RedisplayUnlessLive();
    return line;
}

}  // namespace

}  // namespace scr

extern "C" {

// An exception is logged and 0 is still returned.
ZVK_KXBD_API int32_t SCR_INITIALIZE(void) {
    return scr::lockedExport("SCR_Initialize", 0, [] {
        scr::Initialize();
        return 0;
    });
}

// Besides the reset, makes buffer 1 the active buffer and shows it again.
ZVK_KXBD_API int32_t SCR_DEINITIALIZE(void) {
    return scr::lockedExport("SCR_DeInitialize", 0, [] {
        scr::Initialize();
        fgio::setActiveBufferNumber(1);
        scr::showFrameBuffer(1);
        return 0;
    });
}

// Puts the thin cursor cross back at 256, 256 in colour 0 and hides the DXF picture. DrawCrossAtXY
// redisplays before the picture is hidden, so the redisplay at the end is the one that shows the
// view without it.
ZVK_KXBD_API int32_t SCR_CLEAR(void) {
    return scr::lockedExport("SCR_Clear", 0, [] {
        scro::ResetObjectStore();
        scr::DrawCrossAtXY(0, scr::kCursorHome, scr::kCursorHome, 0, nullptr, nullptr);
        scro::Store().dxfShown = false;
        scr::RedisplayUnlessLive();
        return 0;
    });
}

// Only the flag changes and nothing is redisplayed here; the object pass leaves out the results of
// windows from its next drawing.
ZVK_KXBD_API void SCR_HIDERESULTS(void) {
    scr::lockedExportVoid("SCR_HideResults", [] { scro::Store().resultsShown = false; });
}

ZVK_KXBD_API void SCR_SHOWRESULTS(void) {
    scr::lockedExportVoid("SCR_ShowResults", [] { scro::Store().resultsShown = true; });
}

// An exception gives 402, the same code as a point outside the band.
ZVK_KXBD_API int32_t SCR_DRAWCROSSATXY(int32_t mode, int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm) {
    return scr::lockedExport("SCR_DrawCrossAtXY ", scr::kOutsideBand,
                             [&] { return scr::DrawCrossAtXY(mode, x, y, colour, xMm, yMm); });
}

ZVK_KXBD_API int32_t SCR_DEFINEFIXEDCROSSATXY(int32_t mode, int32_t x, int32_t y, int32_t colour, float* xMm,
                                              float* yMm) {
    return scr::lockedExport("SCR_DefineFixedCrossAtXY ", scr::kOutsideBand,
                             [&] { return scr::DefineFixedCrossAtXY(mode, x, y, colour, xMm, yMm); });
}

ZVK_KXBD_API int32_t SCR_DEFINEWINDOWATXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour,
                                          int32_t* nr) {
    return scr::lockedExport("SCR_DefineWindowAtXY ", scr::kOutsideBand,
                             [&] { return scr::DefineWindowAtXY(x1, y1, x2, y2, colour, nr); });
}

ZVK_KXBD_API int32_t SCR_DEFINEWINDOWSTARTATXY(int32_t x, int32_t y, int32_t* nr, float* xMm, float* yMm) {
    return scr::lockedExport("SCR_DefineWindowAtXY ", scr::kOutsideBand,
                             [&] { return scr::DefineWindowStartAtXY(x, y, nr, xMm, yMm); });
}

// The plain definers bypass lockedExport: on an exception they return 0, or the number of the
// object already made.
ZVK_KXBD_API int32_t SCR_DEFINEDIFFPOINTSX(int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm) {
    return scr::definePlainExport("SCR_DefineDiffpointsX", scro::kDiffPointsX, x, y, colour, xMm, yMm);
}

ZVK_KXBD_API int32_t SCR_DEFINEDIFFPOINTSY(int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm) {
    return scr::definePlainExport("SCR_DefineDiffpointsY", scro::kDiffPointsY, x, y, colour, xMm, yMm);
}

ZVK_KXBD_API int32_t SCR_DEFINEDIFFPOINTSDIAG(int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm) {
    return scr::definePlainExport("SCR_DefineDiffpointsDiag", scro::kDiffPointsDiagonal, x, y, colour, xMm, yMm);
}

ZVK_KXBD_API int32_t SCR_DEFINERADIUSMETER(int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm) {
    return scr::definePlainExport("SCR_DefineRadiusMeter", scro::kRadiusMeter, x, y, colour, xMm, yMm);
}

ZVK_KXBD_API int32_t SCR_DEFINEGONIOMETER(int32_t x, int32_t y, int32_t colour, float* xMm, float* yMm) {
    return scr::definePlainExport("SCR_DefineGonioMeter", scro::kGoniometer, x, y, colour, xMm, yMm);
}

// An exception gives 403, the code also used for a refused object number.
ZVK_KXBD_API int32_t SCR_DISTANCE(int32_t nr1, int32_t nr2, int32_t type, float* distanceMm) {
    return scr::lockedExport("SCR_Distance", scr::kBadNumber,
                             [&] { return scr::Distance(nr1, nr2, type, distanceMm); });
}

}  // extern "C"

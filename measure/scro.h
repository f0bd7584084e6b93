// The screen-object store of the core library: 51 slots (0 the cursor cross,
// 1..50 crosses, windows, goniometers, radius meters, distance lines,
// grey-value displays, difference points and the result objects of window
// tasks), the point chain (object 2000) and the store-wide drawing settings.
// The SCR_ and HAT_ exports are the public access; hit testing and sizing
// (scro_hit.h), coordinates (scro_coords.h) and drawing (scro_draw.h) work on
// this store.
//
// The store is guarded by the library lock (kxb::libraryLock()): the live
// thread draws it while the host's thread edits it. Every function below takes
// the lock itself (it is re-entrant), but those marked "library lock held",
// which only a window task calls; a caller that reads or writes slots
// through Store() or Slot() holds it for as long as it uses them.
//
// Start-up work ("when the library is loaded": the drawing settings, the CON
// check, the refresh of the measuring engine's parameters) runs at the first
// call of any of these functions (EnsureStarted).
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/image.h"

namespace scro {

// ---- Numbers -------------------------------------------------------------------

constexpr int32_t kSlotCount = 51;          // slots 0..50
constexpr int32_t kLastSlot = 50;           // a full store replaces this slot
constexpr int32_t kCursorSlot = 0;
constexpr int32_t PointChainIndex = 2000;   // pseudo object: the point chain
constexpr int32_t DxfPictureIndex = 2001;   // pseudo object: the DXF picture
constexpr int32_t kMaxPoints = 2001;        // chain, contour and profile capacity
constexpr int32_t kDrawnProfilePoints = 512;
constexpr int32_t kNoChild = -1;

// ScrObjectKind: the kind of a slot (an int32; 13 is never made, 0 is a slot
// that was never used).
enum ScrObjectKind : int32_t {
    kCursorCross = 1,
    kFixedCross = 2,
    kCursorCrossFullLines = 3,
    kFixedCrossFullLines = 4,
    kMeasuringWindow = 5,  // also the state of a freed slot
    kGoniometer = 6,
    kRadiusMeter = 7,
    kFixedGoniometer = 8,
    kFixedRadiusMeter = 9,
    kDistanceLine = 10,
    kGreyValueScale = 11,
    kGreyValueProfile = 12,
    kDiffPointsX = 14,
    kDiffPointsY = 15,
    kDiffPointsDiagonal = 16,
};

// The colour an object of the kind gets for colour argument 0; nullopt for
// the kinds that keep the slot's colour (13..16).
std::optional<int32_t> defaultColour(int32_t kind);

// Selection classes (also the classes CountObjects counts).
constexpr int32_t kClassWindow = 0;
constexpr int32_t kClassCross = 1;
constexpr int32_t kClassGoniometer = 2;
constexpr int32_t kClassRadiusMeter = 3;
constexpr int32_t kClassNone = -1;
int32_t classOfKind(int32_t kind);

// Result codes the store's operations hand to the exports.
constexpr int32_t kResultBadClass = 409;

// ---- Records -------------------------------------------------------------------

// One contour point of a fitted circle as the measuring routine delivers it:
// centred picture pixels, then a value whose low byte is the chain direction.
struct ContourPoint {
    int32_t x = 0;
    int32_t y = 0;
    int32_t direction = 0;
};
static_assert(sizeof(ContourPoint) == 12, "contour points are three int32");

// One point of a grey-value profile polyline, in overlay pixels.
struct ProfilePoint {
    int32_t x = 0;
    int32_t y = 0;
};
static_assert(sizeof(ProfilePoint) == 8, "profile points are two int32");
using ProfileData = std::array<ProfilePoint, kMaxPoints>;  // 16008 bytes
static_assert(sizeof(ProfileData) == 16008, "profile block layout");

// A point of the point chain in overlay space.
struct ChainPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Which corner coordinate window sizing moves on one axis.
enum class SizeCorner : uint8_t { None, First, Second };

// ScreenObjectSlot: one object. Corners are overlay-space doubles (origin top
// left, y down, zoomed display pixels).
struct ScreenObjectSlot {
    int32_t number = 0;
    bool inUse = false;
    int32_t kind = 0;
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0;
    double displayAngle = 0.0;  // goniometer: leg angle in display pixels; radius meter: arc start
    double arcEnd = 0.0;        // radius meter: arc end
    double angle1 = 0.0;        // degrees; goniometers: the aspect-corrected leg angle
    double angle2 = 0.0;
    double radiusPx = 0.0;      // unzoomed picture pixels
    double radiusMm = 0.0;
    double distance = 0.0;      // millimetres
    double centreX = 0.0, centreY = 0.0;  // fitted circle centre, centred picture pixels
    double edgeX = 0.0, edgeY = 0.0;      // window: measured point in micrometres; after a distance task its reference point (centred display pixels)
    double foldedAngle1 = 0.0, foldedAngle2 = 0.0;
    int32_t colour = 0;          // COLORREF
    int32_t previousColour = 0;
    int32_t task = 0;
    int32_t taskParam = 0;
    bool dashed = false;  // selected: drawn dash-dot
    int32_t mark1 = 0, mark2 = 0;
    int32_t lineChild1 = kNoChild;
    int32_t circleChild = kNoChild;
    int32_t lineChild2 = kNoChild;
    int32_t crossChild = kNoChild;
    bool gripsShown = false;
    bool sizeStart = false;
    SizeCorner sizeX = SizeCorner::None;
    SizeCorner sizeY = SizeCorner::None;
    bool sizing = false;
    int32_t contourCount = 0;
    std::array<ContourPoint, kMaxPoints> contour{};
    ProfileData profile{};
};

// The store-wide fields. The DXF picture (object 2001) belongs to the DXF
// overlay, which lies above the store; the store keeps only whether it is shown.
struct ScreenObjectStore {
    std::array<ScreenObjectSlot, kSlotCount> slots{};
    bool dxfShown = false;
    int32_t displayBitmap = 0;  // the bitmap last drawn into (0: a window or none)
    double pixelSizeX = 0.0;    // micrometres per picture pixel
    double pixelSizeY = 0.0;
    int32_t edgeThresholdX = 0;
    int32_t edgeThresholdY = 0;
    double aspect = 0.0;        // pixelSizeY / pixelSizeX; 0 while a size is unusable
    int32_t chainCount = 0;
    int32_t chainColour = 0;
    bool resultsShown = true;
    int32_t sourceBuffer = 1;
    int32_t currentCross = 0;
    int32_t currentCircle = 0;
    int32_t currentLine = 0;
    int32_t gripSize = 10;  // always even
    std::array<ChainPoint, kMaxPoints> chainPoints{};
    std::array<plat::Point, kMaxPoints> chainPixels{};  // the chain in display pixels as last drawn
    std::string fontName = "Arial";
    int32_t fontHeight = 20;
    int32_t textMode = 1;  // labels: 1 transparent, 2 opaque background
    int32_t size2 = 3;     // radius of the small centre circles
    int32_t size3 = 15;    // half length of centre arms
    int32_t size4 = 5;     // half length of end arms
    int32_t minGripWindow = 30;
    std::array<plat::Rect, 8> gripRects{};  // the grip squares sizing last computed
    bool taskLogOn = false;
    int32_t profileLabelPos = 1;
    int32_t w45 = 0;  // SYSTEM "W45"
};

// ---- Access (library lock held by the caller while it uses the result) ----------

ScreenObjectStore& Store();
// Slot n, or null for a number outside 0..50.
ScreenObjectSlot* Slot(int32_t n);
bool isSlotNumber(int32_t n);

// Runs the start-up work once (settings, CON check with its message box,
// the measuring engine's parameters refreshed). Every function here calls it.
void EnsureStarted();

// ---- Slots -------------------------------------------------------------------------

// Takes a slot for a new object at display point (x, y) (both corners) and
// returns its number: 0 for cursor crosses (kinds 1, 3), else the first free
// slot of 1..50, or slot 50 when all are in use (every link to slot 50 is then
// cleared; the replaced object's result objects stay). Any kind but the
// cursor crosses removes the cursor cross.
int32_t CreateScreenObject(int32_t kind, int32_t colour, double x, double y);

// Initialises slot n for a kind at two display points (scroll offset and zoom
// origin removed; corners but those of radius meters clamped to the scroll
// band). Numbers outside 0..50 do nothing.
void InitScreenObject(int32_t n, int32_t kind, int32_t colour, double x1, double y1, double x2, double y2);

// Second corner of slot n from a display point whose zoom origin the caller
// removed: only the scroll offset is subtracted, no clamping. Then
// SetObjectColour. Returns 0.
int32_t SetSecondCorner(int32_t n, int32_t colour, double x, double y);

// previousColour := the slot's colour, colour := the given one.
void SetObjectColour(int32_t n, int32_t colour);

// Deletes object n with its result objects (0..50), empties the point chain
// (2000, and any deletion of 0..50), hides the DXF picture (2001). Other
// numbers do nothing. The cascade visits each slot once, whatever the links.
void DeleteScreenObject(int32_t n);

// Reloads pixel sizes and thresholds from the CON record, deletes every
// object, shows results again, empties the chain and (re)opens the task log
// when SYSTEM "scrolog" is not "0".
void ResetObjectStore();

// Loads the point chain from a contour block (int32 count, then per point x
// and y as singles and 4 bytes not read). Returns 0, or -1 for a count of 0,
// a count below 0 or above 2001, or a block shorter than its count says; the
// chain is then left as it was.
int32_t RecallPointChain(std::span<const std::byte> record, int32_t colour);

// Copies the 2001 profile points into slot n; mark1 := min, mark2 := max.
void SetProfileData(int32_t n, const ProfileData& points, int32_t min, int32_t max);

// Zeroes the measured values of slot n (angles, centre, edge point, folded
// angles, contour count). Library lock held (a window task's).
void ClearResults(int32_t n);

// radiusMm := r; radiusPx := r / pixelSizeY * 1000 (0 while pixelSizeY is unusable).
void SetRadiusMm(int32_t n, float r);

// Pixel sizes as the frame-grabber start hands them over (aspect unchanged).
void SetPixelSizes(double pixelSizeX, double pixelSizeY);

// count := in-use objects of the class in slots 1..50; 0, or 409 (count -1)
// for a class outside 0..3.
int32_t CountObjects(int32_t cls, int32_t& count);

// Whether object n is linked as a result object by some window (kind 5, in
// use or not) of slots 1..50.
bool IsWindowResult(int32_t n);

// ---- Task timing log ("c:\scro.log") ------------------------------------------------

// Library lock held (a window task's), like WriteTaskLog.
bool TaskLogOn();
// Appends one line (a newline is added) while the log is on.
void WriteTaskLog(std::string_view line);

// ---- Test seam ------------------------------------------------------------------

// Back to the state before the first call: every slot never used (kind 0,
// colour 0, no links), the chain empty, the task log closed, and the
// start-up work (EnsureStarted) to run again at the next call.
void ReturnToUnitStartForTest();

// A pixel size or aspect that conversions may divide by: finite and above 0.
inline bool usableSize(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace scro

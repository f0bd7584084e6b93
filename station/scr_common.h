// What the SCR_ and HAT_ exports share: result codes, the scaling of display
// points from the host's picture window into picture space, the redisplay
// after a change, the link to the display of the view, and the checked
// writing of output parameters.
//
// Everything here is called with the library lock held (the exports take it
// for their whole body; it is re-entrant).
#pragma once

#include <cstdint>

#include "picture/liblock.h"
#include "platform/exceptioninfo.h"
#include "platform/out_param.h"

namespace scr {

// ---- ScrResultCode ------------------------------------------------------------

constexpr int32_t kOk = 0;
constexpr int32_t kTaskException = 95;  // a window task raised an exception
constexpr int32_t kNotAWindow = 132;    // not a window, or a phase of a task failed
constexpr int32_t kOutsideBand = 402;   // a point was clamped (or an exception while placing)
constexpr int32_t kBadNumber = 403;     // object number not accepted (or an exception)
constexpr int32_t kNothingThere = 408;  // no object at the point, or a negative number
constexpr int32_t kBadClass = 409;      // object class outside 0..3
constexpr int32_t kFailed = -1;         // exception, bad real argument, unusable pixel size

// ---- Object numbers -------------------------------------------------------------

// 0..50.
bool isSlotNumber(int32_t n);
// 0..50, the point chain (2000) or the DXF picture (2001).
bool isObjectOrPseudo(int32_t n);

// ---- Display points ---------------------------------------------------------------

struct IntPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// ScaleDisplayPoint: one display coordinate into picture space by the main
// scale code c of the display state: a * 2^c for c >= 0, (a - 256) / 2^-c
// + 256 for c < 0, rounded (halves to even), saturating at the int32 range.
int32_t ScaleDisplayPoint(int32_t a);
IntPoint scaledPoint(int32_t x, int32_t y);


// ---- Redisplay ---------------------------------------------------------------------

// Whether the camera is live (the driver's live flag).
bool cameraLive();

// RedisplayUnlessLive: displays the view unless the camera is live or
// SYSTEM "silent" (read on every call) is not 0. While live, the next frame
// shows the change.
void RedisplayUnlessLive();

// The HAT_ family's redisplay: displays the view unless the camera is live,
// without looking at "silent".
void RedisplayIfNotLive();

// How the screen objects reach the display of the view: displayView composes
// and shows one view (KXB_DISPLAY), showFrameBuffer chooses the shown frame
// buffer (KXB_SHOWFRAMEBUFFER).
void displayView();
void showFrameBuffer(int32_t buffer);

// ---- Outputs -------------------------------------------------------------------------

// Writes an output parameter; a null pointer is not written.
using plat::put;

// A real argument that can be used: finite.
bool finite(double v);

// Runs an export body with the library lock held: an exception is logged
// under place and turned into onError (the lock is released first).
using kxb::lockedExport;

template <typename F>
void lockedExportVoid(const char* place, F&& body) noexcept {
    exinfo::guardedExportVoid(place, [&] {
        kxb::LibGuard guard;
        body();
    });
}

}  // namespace scr

// Picture output channels: the picture as the operator sees it (picture plus
// overlay) goes to the clipboard, the default printer, a bitmap file or an
// AVI recording of the following views.
//
// Hosts only ask (the request functions below, called by the SCR_ exports
// from any thread); the next view that reaches its blit (KXB_DISPLAY with an
// existing main window) serves the requests on what it just showed, on the
// thread that displays: the live thread while live. A request set during a
// view is served by the next one. Requests and the running recording are
// library-wide state under the library lock; every function here takes it
// (it is re-entrant, so callers may already hold it).
//
// A view takes its picture under the lock; the page goes to the printer and
// the bitmap file or recording frame is written and synced once the
// displaying thread has let the lock go, before the call that displayed
// returns (or by another thread writing at that moment). So the live pass
// and the host's locked calls never wait for a disk or a printer.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "picture/fgio.h"
#include "platform/dc.h"
#include "platform/hooks.h"

namespace kxb {

// ---- Requests (SCR_COPYPICTTOCLIPBOARD, SCR_PRINT, SCR_COPYPICTTOFILE) ------

// The next view goes to the clipboard.
void requestClipboard();

// Margins of a print in printer pixels of the printable page.
struct PrintMargins {
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    friend bool operator==(const PrintMargins&, const PrintMargins&) = default;
};

// Millimetre margins in printer pixels of this printer: left := round(dpiX x
// left / 25.4) - physical offset x, right := round(dpiX x right / 25.4), top
// and bottom the same with dpiY and offset y; each below 0 becomes 0 (so do
// margins that are not numbers).
PrintMargins printMarginsInPixels(const plat::PrinterDescription& printer, double leftMm, double rightMm,
                                  double topMm, double bottomMm);

// Asks the default printer and requests a print of the next view with these
// margins (millimetres); square: a square picture. False, and nothing
// requested, when there is no default printer or it cannot stretch
// device-independent pictures.
bool requestPrint(double leftMm, double rightMm, double topMm, double bottomMm, bool square);

// Requests a print with margins already in printer pixels.
void requestPrintInPixels(const PrintMargins& margins, bool square);

// The next view goes to the file at path: a bitmap file, or, for a name
// with the extension ".avi" in any letter case, the start of a recording.
// While a recording runs, a name that contains "stop.avi" in any letter case
// ends it (and is never written); other names are dropped. The name is
// stored before the request is raised, so a view never serves it with an
// older name. False, and nothing requested, for an empty path or one longer
// than kMaxTargetPathBytes: paths are taken whole, never cut.
constexpr size_t kMaxTargetPathBytes = 4095;  // PATH_MAX less its terminator
bool requestPictureFile(std::string_view path);

// The pending requests and the recording, as a copy (tests and the exports).
struct OutputState {
    bool clipboardRequested = false;
    bool printRequested = false;
    PrintMargins margins;
    bool squarePicture = false;
    bool fileRequested = false;
    std::string targetFile;
    bool recording = false;
    int32_t recordingFrameSide = 0;  // the frame bitmap's side of the running recording
    int32_t recordingFrameTimeMs = 0;
    int32_t recordedFrames = 0;      // frames written to the running recording
};
OutputState outputState();

// ---- Serving (KXB_DISPLAY, right after the blit) ------------------------------

// Serves the pending requests on the main window (already blitted) and the
// main display bitmap, in this order: clipboard, printer, recording frame
// (each guarded as "KXB_DisplayKopyPrint"), then the file request (guarded
// as "KXB_DisplayFile"). Each request is taken before it is served, so it is
// served once whatever the outcome. Printing and writing happen after the
// library lock is let go, in this order; their failures are logged under the
// same steps.
void serveOutputRequests(const fgio::DisplayState& d, plat::Dc& window, int32_t mainBitmap);

// ---- The rules behind the channels ---------------------------------------------

// Where a print of a 512 x 512 picture goes on a page of pageWidth x
// pageHeight printer pixels: one stretched rectangle while the printable
// width is at most 500 pixels, else tiles of about 500 x 500 printer pixels,
// rows from the bottom of the picture upwards, the lowest row ending at the
// bottom margin. Sources are picture pixels counted from the top. Empty when
// the margins leave no printable width or height.
std::vector<plat::PrintPlacement> planPrint(int32_t pageWidth, int32_t pageHeight, const PrintMargins& margins,
                                            bool square);

// Frame time of a recording: 1000 / (frame rate - 2) ms, rounded, within the
// writer's 1..60000 ms; 40 ms while the frame rate is 2 or less (no live
// measuring interval completed yet).
int32_t recordingFrameTimeMs(double frameRate);
constexpr int32_t kFrameTimeWithoutRate = 40;

// The file name's extension is ".avi" (any letter case).
bool namesRecording(std::string_view path);
// The upper-cased name contains "STOP.AVI".
bool namesRecordingStop(std::string_view path);

// The stamp of a recorded view: the local date and time of `now` in the
// locale's short date and time formats, one blank apart, then "," and
// (clock ms rounded, modulo 1000) / 10 without leading zeros.
std::string recordingStamp(std::time_t now, double clockMs);

}  // namespace kxb

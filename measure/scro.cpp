/*
 * Keeps the library's screen objects in one process-wide store built on first use and never freed.
 * EnsureStarted runs the start-up work once under the library lock and may show a message box
 * about the CON record. Objects are taken with CreateScreenObject and filled by InitScreenObject.
 * They are linked to result objects through four child fields, and DeleteScreenObject removes a
 * slot together with those result objects. The point chain is loaded from contour blocks by
 * RecallPointChain. ResetObjectStore reloads the CON values, deletes every object and opens or
 * closes the task log that WriteTaskLog appends to.
 */
#include "measure/scro.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <string>

#include "measure/engine_source.h"
#include "measure/scro_coords.h"
#include "picture/fgio.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/hooks.h"
#include "platform/files.h"
#include "platform/numeric.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace scro {

namespace {

// Start-up values of the drawing settings.
constexpr const char* kDefaultFont = "Arial";
constexpr int32_t kDefaultFontHeight = 20;
constexpr int32_t kDefaultTextMode = 1;
constexpr int32_t kDefaultMinGripWindow = 30;
constexpr int32_t kDefaultGripSize = 10;
constexpr int32_t kDefaultSize2 = 3;
constexpr int32_t kDefaultSize3 = 15;
constexpr int32_t kDefaultSize4 = 5;

// SYSTEM "scrolog" is read as a text of at most this many characters.
constexpr size_t kMaxScrologText = 100;
// Passed through plat::fixedPath before it is unlinked and opened.
constexpr const char* kTaskLogPath = "c:\\scro.log";
// Shown once at start-up when the product of uProPiX and GwXProMy is zero or not finite.
constexpr const char* kBadConMessage = "upropix oder gwpromy falsch";

// Chain points recalled from a contour block are shifted by these (not 256):
// the block's points are pixel corners, the chain's are pixel centres.
constexpr double kRecallOffsetX = 255.25;
constexpr double kRecallOffsetY = 256.5;

// A recalled contour block: int32 count, then per point x, y (singles) and
// 4 bytes that this reader does not look at.
constexpr size_t kRecallHeaderBytes = 4;
// x is read at offset 0 and y at offset 4 of each point; a count of 3 needs 4 + 3 * 12 = 40 bytes.
constexpr size_t kRecallPointBytes = 12;

// Numbers each slot with its index; every other field keeps its default.
ScreenObjectStore* makeStore() {
    auto* s = new ScreenObjectStore;
    for (int32_t n = 0; n < kSlotCount; ++n) s->slots[n].number = n;
    return s;
}

// Never destroyed: at process exit the live thread may still draw it.
ScreenObjectStore& storeRef() {
    // A function-local static is built once, on the first call, even when several threads race; it
    // lives on the heap so no destructor runs at exit.
    static ScreenObjectStore* s = makeStore();
    return *s;
}

// Guards the one-time start-up of EnsureStarted; the test seam resets it.
kxb::FirstUse g_started;
// -1 while the task log is closed.
int g_taskLogFd = -1;  // library lock

// Sets to kNoChild whichever of the four child links of s names n.
void clearLinksTo(ScreenObjectSlot& s, int32_t n) {
    for (int32_t* link : {&s.lineChild1, &s.lineChild2, &s.circleChild, &s.crossChild})
        if (*link == n) *link = kNoChild;
}

// Scans all 51 slots, in use or not, slot 0 included.
void clearEveryLinkTo(int32_t n) {
    for (auto& s : storeRef().slots) clearLinksTo(s, n);
}

// Deletes slot n and, first, its result objects. Each slot is visited once,
// so links that form a loop (or point back at a parent) end the cascade.
void deleteSlot(int32_t n, std::bitset<kSlotCount>& visited) {
    if (!isSlotNumber(n) || visited.test(static_cast<size_t>(n))) return;
    visited.set(static_cast<size_t>(n));
    ScreenObjectStore& st = storeRef();
    ScreenObjectSlot& s = st.slots[n];
    // The links are copied before recursing, because deleting a child clears every link to it,
    // including the one in s.
    const int32_t children[] = {s.lineChild1, s.lineChild2, s.circleChild, s.crossChild};
    for (int32_t child : children)
        if (child != kNoChild) deleteSlot(child, visited);
    // Once the result objects are gone, no remaining slot may still name n, or it would adopt
    // whatever object n holds next.
    clearEveryLinkTo(n);
    s.contourCount = 0;
    // Any deletion of a slot also empties the point chain.
    st.chainCount = 0;
    // Reinitialising sets inUse, so it is cleared again after this call.
    InitScreenObject(n, kMeasuringWindow, 0, 0.0, 0.0, 0.0, 0.0);
    s.inUse = false;
}

// Closing twice is harmless because the descriptor is set to -1.
void closeTaskLog() {
    if (g_taskLogFd >= 0) ::close(g_taskLogFd);
    g_taskLogFd = -1;
}

// Creates the task log anew, empty (never through a link at its place).
void openTaskLogAnew() {
    closeTaskLog();
    // Unlinking first makes the open create a new empty file instead of appending to old text or
    // writing through whatever is at that place.
    const std::string path = plat::fixedPath(kTaskLogPath);
    ::unlink(path.c_str());
    g_taskLogFd = plat::openForWriting(path, plat::WriteMode::Append, plat::FilePlace::Fixed);
}

// The aspect is only set when both sizes are usable: uProPiX 2 and uProPiY 3 give 1.5, and a zero
// size gives 0.
void loadConIntoStore(bool withAspect) {
    const TConRecord con = initype::readCon();
    ScreenObjectStore& st = storeRef();
    st.edgeThresholdX = con.GrauKanteX;
    st.edgeThresholdY = con.GrauKanteY;
    st.pixelSizeX = con.uProPiX;
    st.pixelSizeY = con.uProPiY;
    if (withAspect)
        st.aspect = usableSize(st.pixelSizeX) && usableSize(st.pixelSizeY) ? st.pixelSizeY / st.pixelSizeX : 0.0;
}

}  // namespace

// ---- Kinds ---------------------------------------------------------------------------

std::optional<int32_t> defaultColour(int32_t kind) {
    // Colours are COLORREF values, 0x00BBGGRR; kind 0 and unknown kinds get 0.
    switch (kind) {
        case kCursorCross:
        case kCursorCrossFullLines:
        case kGoniometer:
        case kRadiusMeter:
            return 0x0000FFFF;  // yellow
        case kFixedCross:
            return 0x00FF0000;  // blue
        case kFixedCrossFullLines:
        case kMeasuringWindow:
        case kFixedGoniometer:
        case kFixedRadiusMeter:
        case kDistanceLine:
        case kGreyValueScale:
        case kGreyValueProfile:
            return 0x000000FF;  // red
        case 13:
        case kDiffPointsX:
        case kDiffPointsY:
        case kDiffPointsDiagonal:
            return std::nullopt;  // keep the slot's colour
        default:
            return 0;
    }
}

// Kinds outside the four classes get kClassNone, so CountObjects never counts them.
int32_t classOfKind(int32_t kind) {
    switch (kind) {
        case kMeasuringWindow:
            return kClassWindow;
        case kCursorCross:
        case kFixedCross:
        case kCursorCrossFullLines:
        case kFixedCrossFullLines:
            return kClassCross;
        case kGoniometer:
        case kFixedGoniometer:
            return kClassGoniometer;
        case kRadiusMeter:
        case kFixedRadiusMeter:
            return kClassRadiusMeter;
        default:
            return kClassNone;
    }
}

// ---- Access --------------------------------------------------------------------------

ScreenObjectStore& Store() { return storeRef(); }

bool isSlotNumber(int32_t n) { return n >= 0 && n < kSlotCount; }

// Null for any number outside 0..50, the pseudo objects 2000 and 2001 included.
ScreenObjectSlot* Slot(int32_t n) { return isSlotNumber(n) ? &storeRef().slots[n] : nullptr; }

void EnsureStarted() {
    // done() is read without the lock; ensure, under the lock, runs the lambda at most once.
    if (g_started.done()) return;  // the common case: no lock needed
    kxb::LibGuard guard;
    // Set only by the run that does the start-up, so the message box appears once.
    bool reportBadCon = false;
    g_started.ensure([&] {
        ScreenObjectStore& st = storeRef();
        st.fontName = kDefaultFont;
        st.fontHeight = kDefaultFontHeight;
        st.textMode = kDefaultTextMode;
        st.minGripWindow = kDefaultMinGripWindow;
        // Keeps the grip size even: 10 stays 10, and an odd 11 would become 12.
        st.gripSize = kDefaultGripSize + (kDefaultGripSize % 2);
        st.size3 = kDefaultSize3;
        st.size4 = kDefaultSize4;
        st.size2 = kDefaultSize2;

        const TConRecord con = initype::readCon();
        // A zero uProPiX or GwXProMy, or a NaN or infinite result, triggers the message box.
        const double productX = static_cast<double>(con.uProPiX) * con.GwXProMy;
        reportBadCon = productX == 0.0 || !std::isfinite(productX);

        // The measuring engine owns its parameters (CON record, "SubP");
        // a zero product leaves its nominal slope unusable, and the engine
        // then interpolates linearly.
        mov::refreshEngineParameters();
        // Zoom factor 1, previous factor 1 and zoom centre (0, 0) are the
        // display state's load values already; nothing may have zoomed
        // before the store existed, so they are not set again here.

        st.sourceBuffer = 1;
        st.currentCross = st.currentCircle = st.currentLine = 0;
        st.profileLabelPos = 1;
        st.w45 = plat::profileInt("SYSTEM", "W45", 0);
        return true;
    });
    if (reportBadCon) {
        // A message box is modal: it runs with the library lock released.
        kxb::ReleaseAllGuard unlocked;
        plat::messageBox(kBadConMessage, "", plat::kMbOk);
    }
}

// ---- Slots ---------------------------------------------------------------------------

int32_t CreateScreenObject(int32_t kind, int32_t colour, double x, double y) {
    EnsureStarted();
    kxb::LibGuard guard;
    ScreenObjectStore& st = storeRef();
    // Starting at slot 50 makes a full scan fall back to replacing it.
    int32_t n = kLastSlot;
    if (kind == kCursorCross || kind == kCursorCrossFullLines) {
        n = kCursorSlot;
    } else {
        // Slot 0 is never handed to a kind other than the cursor crosses.
        for (int32_t i = 1; i <= kLastSlot; ++i) {
            if (!st.slots[i].inUse) {
                n = i;
                break;
            }
        }
        // A full store replaces slot 50: whatever linked to the old object
        // there must not adopt the new one.
        if (n == kLastSlot && st.slots[kLastSlot].inUse) clearEveryLinkTo(kLastSlot);
    }
    // Any other kind frees the cursor cross; a cursor cross is reinitialised in slot 0 in place.
    if (n != kCursorSlot) st.slots[kCursorSlot].inUse = false;
    InitScreenObject(n, kind, colour, x, y, x, y);
    return n;
}

void InitScreenObject(int32_t n, int32_t kind, int32_t colour, double x1, double y1, double x2, double y2) {
    EnsureStarted();
    kxb::LibGuard guard;
    ScreenObjectSlot* s = Slot(n);
    if (!s) return;
    // A reused slot starts with no result objects.
    s->lineChild1 = s->circleChild = s->lineChild2 = s->crossChild = kNoChild;
    s->number = n;
    s->kind = kind;
    s->displayAngle = s->arcEnd = s->angle1 = s->angle2 = 0.0;
    s->radiusPx = s->radiusMm = s->distance = 0.0;
    s->centreX = s->centreY = s->edgeX = s->edgeY = 0.0;
    s->contourCount = 0;
    if (kind == kGreyValueScale) {
        // The two marked grey values travel as the creation point.
        s->mark1 = plat::roundToInt(x1);
        s->mark2 = plat::roundToInt(y1);
    }
    s->dashed = s->gripsShown = s->sizing = false;
    s->sizeStart = true;
    s->sizeX = s->sizeY = SizeCorner::None;

    // Colour 0 asks for the kind's default; kinds 13..16 keep whatever colour the slot last had,
    // and previousColour then matches it.
    if (colour != 0) {
        s->colour = colour;
    } else if (const auto fallback = defaultColour(kind)) {
        s->colour = *fallback;
    }
    s->previousColour = s->colour;

    const fgio::DisplayState& d = fgio::displayState();
    const double sx = d.scrollX;
    const double sy = d.scrollY;
    // Example: scroll (100, 0) and x1 = 150 give 50, which the clamp raises to 100 in [100, 612],
    // and the zoom origin is then subtracted.
    double v[4] = {x1 - sx, y1 - sy, x2 - sx, y2 - sy};
    // Radius-meter corners pass through unclamped.
    if (kind != kRadiusMeter && kind != kFixedRadiusMeter) {
        // The band is [scroll, scroll + 512] of the values after the
        // subtraction, not [0, 512].
        v[0] = std::clamp(v[0], sx, sx + 512.0);
        v[1] = std::clamp(v[1], sy, sy + 512.0);
        v[2] = std::clamp(v[2], sx, sx + 512.0);
        v[3] = std::clamp(v[3], sy, sy + 512.0);
    }
    const ZoomOrigin z = GetZoomOrigin();
    s->x1 = v[0] - z.x;
    s->y1 = v[1] - z.y;
    s->x2 = v[2] - z.x;
    s->y2 = v[3] - z.y;
    s->inUse = true;
}

int32_t SetSecondCorner(int32_t n, int32_t colour, double x, double y) {
    EnsureStarted();
    kxb::LibGuard guard;
    ScreenObjectSlot* s = Slot(n);
    if (!s) return 0;
    const fgio::DisplayState& d = fgio::displayState();
    s->x2 = x - d.scrollX;
    s->y2 = y - d.scrollY;
    // Unlike InitScreenObject, colour 0 is stored as it is here, with no default.
    SetObjectColour(n, colour);
    return 0;
}

void SetObjectColour(int32_t n, int32_t colour) {
    kxb::LibGuard guard;
    ScreenObjectSlot* s = Slot(n);
    if (!s) return;
    // Takes the lock but does not run EnsureStarted.
    s->previousColour = s->colour;
    s->colour = colour;
}

void DeleteScreenObject(int32_t n) {
    EnsureStarted();
    kxb::LibGuard guard;
    ScreenObjectStore& st = storeRef();
    // Both pseudo numbers are handled before the slot cascade and leave every slot alone.
    if (n == PointChainIndex) {
        st.chainCount = 0;
        return;
    }
    if (n == DxfPictureIndex) {
        st.dxfShown = false;
        return;
    }
    // Each call starts with a fresh visited set; other numbers outside 0..50 stop at isSlotNumber.
    std::bitset<kSlotCount> visited;
    deleteSlot(n, visited);
}

void ResetObjectStore() {
    EnsureStarted();
    kxb::LibGuard guard;
    ScreenObjectStore& st = storeRef();
    // Pixel sizes, thresholds and aspect are reloaded before any object is deleted.
    loadConIntoStore(/*withAspect=*/true);
    // A result object already removed by an earlier cascade is no longer in use and is skipped;
    // the re-entrant lock allows the nested call.
    for (int32_t n = 0; n < kSlotCount; ++n)
        if (st.slots[n].inUse) DeleteScreenObject(n);
    for (auto& s : st.slots) s.inUse = false;
    st.resultsShown = true;
    st.chainCount = 0;

    // A missing key reads as "0", so the log stays off; any other text, for example "1", turns it
    // on.
    std::string text = plat::profileString("SYSTEM", "scrolog", "0");
    // Only the first 100 characters are compared with "0".
    if (text.size() > kMaxScrologText) text.resize(kMaxScrologText);
    st.taskLogOn = text != "0";
    if (st.taskLogOn)
        openTaskLogAnew();
    else
        closeTaskLog();
}

int32_t RecallPointChain(std::span<const std::byte> record, int32_t colour) {
    EnsureStarted();
    kxb::LibGuard guard;
    if (record.size() < kRecallHeaderBytes) return -1;
    int32_t count = 0;
    // memcpy reads the count in host byte order without assuming alignment.
    std::memcpy(&count, record.data(), sizeof count);
    // Untrusted: the count comes from a host's buffer or a contour file.
    if (count <= 0 || count > kMaxPoints) return -1;
    // Because count is at most 2001 the product cannot overflow; a count of 2 needs at least 28
    // bytes.
    if (record.size() < kRecallHeaderBytes + static_cast<size_t>(count) * kRecallPointBytes) return -1;
    ScreenObjectStore& st = storeRef();
    for (int32_t i = 0; i < count; ++i) {
        float x = 0.0f;
        float y = 0.0f;
        const std::byte* p = record.data() + kRecallHeaderBytes + static_cast<size_t>(i) * kRecallPointBytes;
        std::memcpy(&x, p, sizeof x);
        std::memcpy(&y, p + 4, sizeof y);
        // x is shifted and y flipped: a point (0, 0.5) becomes (255.25, 256.0).
        st.chainPoints[i] = ChainPoint{static_cast<float>(x + kRecallOffsetX), static_cast<float>(kRecallOffsetY - y)};
    }
    // Colour and count change only after every point is copied; any early return leaves the old
    // chain as it was.
    st.chainColour = colour;
    st.chainCount = count;
    return 0;
}

// Runs no start-up work; the whole 2001-point block is copied.
void SetProfileData(int32_t n, const ProfileData& points, int32_t min, int32_t max) {
    kxb::LibGuard guard;
    ScreenObjectSlot* s = Slot(n);
    if (!s) return;
    s->profile = points;
    s->mark1 = min;
    s->mark2 = max;
}

// Takes no lock and runs no start-up work; the radii and distance are left as they are.
void ClearResults(int32_t n) {
    ScreenObjectSlot* s = Slot(n);
    if (!s) return;
    s->displayAngle = s->arcEnd = s->angle1 = s->angle2 = 0.0;
    s->centreX = s->centreY = s->edgeX = s->edgeY = 0.0;
    s->foldedAngle1 = s->foldedAngle2 = 0.0;
    s->contourCount = 0;
}

void SetRadiusMm(int32_t n, float r) {
    EnsureStarted();
    kxb::LibGuard guard;
    ScreenObjectSlot* s = Slot(n);
    if (!s) return;
    const double py = storeRef().pixelSizeY;
    s->radiusMm = r;
    // r in millimetres over micrometres per pixel, times 1000: 0.5 mm at 2 µm per pixel gives 250
    // pixels.
    s->radiusPx = usableSize(py) ? r / py * 1000.0 : 0.0;
}

void SetPixelSizes(double pixelSizeX, double pixelSizeY) {
    EnsureStarted();
    kxb::LibGuard guard;
    // The aspect is not recomputed from the new sizes.
    storeRef().pixelSizeX = pixelSizeX;
    storeRef().pixelSizeY = pixelSizeY;
}

int32_t CountObjects(int32_t cls, int32_t& count) {
    EnsureStarted();
    kxb::LibGuard guard;
    // count stays -1 when the class is rejected.
    count = -1;
    if (cls < kClassWindow || cls > kClassRadiusMeter) return kResultBadClass;
    int32_t found = 0;
    const ScreenObjectStore& st = storeRef();
    // Slot 0 is not scanned, so the cursor cross is never counted.
    for (int32_t n = 1; n <= kLastSlot; ++n)
        if (st.slots[n].inUse && classOfKind(st.slots[n].kind) == cls) ++found;
    count = found;
    return 0;
}

bool IsWindowResult(int32_t n) {
    kxb::LibGuard guard;
    if (!isSlotNumber(n)) return false;
    const ScreenObjectStore& st = storeRef();
    // Only the kind is checked, not inUse, and slot 0 is not scanned.
    for (int32_t i = 1; i <= kLastSlot; ++i) {
        const ScreenObjectSlot& s = st.slots[i];
        if (s.kind != kMeasuringWindow) continue;
        if (s.lineChild1 == n || s.lineChild2 == n || s.circleChild == n || s.crossChild == n) return true;
    }
    return false;
}

// ---- Task timing log -----------------------------------------------------------------

bool TaskLogOn() {
    // Reads the flag without the lock or start-up work, so the caller holds the lock.
    return storeRef().taskLogOn;
}

void WriteTaskLog(std::string_view line) {
    // Both are checked because the flag can be on while the open failed.
    if (!storeRef().taskLogOn || g_taskLogFd < 0) return;
    std::string text(line);
    text += '\n';
    size_t done = 0;
    // Loops over partial writes and stops silently on an error or a zero-length write.
    while (done < text.size()) {
        const ssize_t n = ::write(g_taskLogFd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// ---- Test seam -------------------------------------------------------------------------

void ReturnToUnitStartForTest() {
    kxb::LibGuard guard;
    ScreenObjectStore& st = storeRef();
    for (int32_t n = 0; n < kSlotCount; ++n) {
        // Default slots have kind 0, colour 0 and every link set to kNoChild; only the number is
        // restored.
        st.slots[n] = ScreenObjectSlot{};
        st.slots[n].number = n;
    }
    st.chainCount = 0;
    st.chainColour = 0;
    st.dxfShown = false;
    st.resultsShown = true;
    st.taskLogOn = false;
    closeTaskLog();
    // The next call of any store function runs the start-up work again.
    g_started.reset();
}

}  // namespace scro

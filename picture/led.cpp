#include "picture/led.h"

#include "zvk_kxbd/gr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "picture/fgio.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/exceptioninfo.h"
#include "platform/numeric.h"
#include "platform/profile.h"
#include "zvk_kxbd/led.h"

namespace led {

namespace {

using fgio::kPictureBytes;

// Test grid of the field check: rows from -246 while below 246, points every
// ninth pixel, each row from its start while below its end.
constexpr int kGridFirstRow = -246;
constexpr int kGridRowLimit = 246;
constexpr int kGridStep = 9;
// The corner cut along each axis is this many times SYSTEM "ECKE".
constexpr double kCornerCutFactor = 1.4;

// Colour indices of the test-point marks: every point, dim, dark.
constexpr int kMarkTested = 4;  // yellow
constexpr int kMarkDim = 3;     // blue
constexpr int kMarkDark = 1;    // red
constexpr int kMarkRadius = 3;

// The reference value a fresh picture holds: divides nothing.
constexpr uint8_t kNeutralReference = 255;

// Guarded by the library lock.
std::unique_ptr<uint8_t[]> g_reference;
bool g_captured = false;

// The field check marks its test points straight on the main window.
void drawDebugCircle(int x, int y, int radius, int colourIndex) {
    GR_DRAWDEBUGCIRCLE(x, y, radius, colourIndex, 0.0, 0.0);
}

int32_t clampCoordinate(int32_t v) { return std::clamp(v, fgio::kMinCoord, fgio::kMaxCoord); }

bool insideBlock(int64_t address) { return address >= 0 && address < kPictureBytes; }

// min(255, g * 255 / r) kept within 0..255, r at least 1.
int32_t corrected(int64_t grey, int r) {
    const int64_t v = grey * 255 / std::max(r, 1);
    return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
}

// The reference value for (x, y) as the coordinate correction uses it; a
// value below kDimReference is replaced by 1. Reference picture present.
uint8_t referenceAt(int32_t x, int32_t y) {
    uint8_t& r = g_reference[fgio::pixelAddress(clampCoordinate(x), clampCoordinate(y))];
    if (r < kDimReference) r = 1;
    return r;
}

int32_t makeReference() {
    if (g_reference) return 0;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kPictureBytes]);
    if (!block) return kReferenceFailed;
    std::memset(block.get(), kNeutralReference, kPictureBytes);
    g_reference = std::move(block);
    g_captured = false;
    return 0;
}

void loadReference() {
    const uint8_t* live = fgio::bufferAddress(fgio::kLiveBuffer);
    if (g_reference && live) std::memcpy(g_reference.get(), live, kPictureBytes);
}

// LED_STREUINIT. The field is checked on frame buffer 1, the picture that is
// captured; checking another buffer would let a dark picture pass.
int32_t checkFieldAndCapture() {
    const uint8_t* live = fgio::bufferAddress(fgio::kLiveBuffer);
    if (!g_reference || !live) return kReferenceFailed;
    const TConRecord con = initype::readCon();
    const FieldLimits limits = fieldLimits(con.GrauKanteX, con.GrauKanteY, plat::profileInt("LED", "Sicherh", 20));
    if (fgio::displayState().zoomFactor > 1) return kReferenceFailed;

    const int32_t corner = plat::profileInt("SYSTEM", "ECKE", 0);
    const bool marks = plat::profileInt("SYSTEM", "KD11", 0) != 0;
    const int32_t darkLimit = plat::profileInt("BEL", "dunkel", 10);
    const int32_t dimLimit = plat::profileInt("BEL", "duster", 20);

    int64_t dim = 0, dark = 0;
    for (int y = kGridFirstRow; y < kGridRowLimit; y += kGridStep) {
        const RowRange row = testRowRange(y, corner);
        for (int64_t x = row.from; x < row.to; x += kGridStep) {
            // A row never leaves -256..255 (x below 256 - d, d >= 0).
            const int g = live[fgio::pixelAddress(static_cast<int32_t>(x), y)];
            const bool isDim = g <= limits.hi;
            const bool isDark = g <= limits.lo;
            dim += isDim;
            dark += isDark;
            if (marks) {
                drawDebugCircle(static_cast<int>(x), y, kMarkRadius, kMarkTested);
                if (isDim) drawDebugCircle(static_cast<int>(x), y, kMarkRadius, kMarkDim);
                if (isDark) drawDebugCircle(static_cast<int>(x), y, kMarkRadius, kMarkDark);
            }
        }
    }
    if (dark >= darkLimit) return kReferenceFailed;  // too dark
    if (dim > dimLimit) return kReferenceFailed;     // too dim
    std::memcpy(g_reference.get(), live, kPictureBytes);
    g_captured = true;
    return 0;
}

// Runs an export body with the library lock held.
}  // namespace

const uint8_t* referencePicture() { return g_reference.get(); }

bool referenceCaptured() { return g_captured && g_reference != nullptr; }

FieldLimits fieldLimits(int32_t grauKanteX, int32_t grauKanteY, int32_t safetyMargin) {
    const int64_t t = std::max(grauKanteX & 0xFF, grauKanteY & 0xFF);
    // Kept within the grey values: wrapping would turn a large margin into a
    // small limit and let a dim field pass.
    return FieldLimits{static_cast<int>(std::clamp<int64_t>(t + safetyMargin, 0, 255)),
                       static_cast<int>(std::clamp<int64_t>(t - safetyMargin, 0, 255))};
}

RowRange testRowRange(int y, int32_t cornerSetting) {
    const int64_t cut = plat::roundToInt64(kCornerCutFactor * cornerSetting);
    const int64_t uncut = 256 - cut;  // rows with |y| up to this run over the full width
    // A row at |y| = uncut starts the 45-degree cut with no shortening.
    const int64_t d = std::max<int64_t>(0, std::abs(y) - uncut);
    return RowRange{d - 256, 256 - d};
}

}  // namespace led

using namespace led;

extern "C" {

// LED_INILED ("initialise LED"): makes the reference picture.
ZVK_KXBD_API int32_t LED_INILED(void) { return kxb::lockedExport("LED_INILED", kReferenceFailed, [] { return makeReference(); }); }

// LED_DEINILED: frees it.
ZVK_KXBD_API int32_t LED_DEINILED(void) {
    return kxb::lockedExport("LED_DEINILED", int32_t{0}, [] {
        g_reference.reset();
        g_captured = false;
        return int32_t{0};
    });
}

// LED_LOADLED ("load LED"): frame buffer 1 into the reference, unchecked.
ZVK_KXBD_API int32_t LED_LOADLED(void) {
    return kxb::lockedExport("LED_LOADLED", int32_t{0}, [] {
        loadReference();
        return int32_t{0};
    });
}

// LED_STREUINIT ("scatter init"): field check and capture.
ZVK_KXBD_API int32_t LED_STREUINIT(void) {
    return kxb::lockedExport("LED_STREUINIT", kReferenceFailed, [] { return checkFieldAndCapture(); });
}

ZVK_KXBD_API uint8_t LED_GETLEDPIX(int32_t x, int32_t y) {
    return kxb::lockedExport("LED_GETLEDPIX", uint8_t{0}, [&]() -> uint8_t { return g_reference ? referenceAt(x, y) : 0; });
}

ZVK_KXBD_API void LED_SETLEDPIX(int32_t x, int32_t y, int32_t value) {
    kxb::lockedExport("LED_SETLEDPIX", 0, [&] {
        if (g_reference)
            g_reference[fgio::pixelAddress(clampCoordinate(x), clampCoordinate(y))] = static_cast<uint8_t>(value & 0xFF);
        return 0;
    });
}

ZVK_KXBD_API uint8_t LED_GETLEDPIXLIN(int32_t address) {
    return kxb::lockedExport("LED_GETLEDPIXLIN", uint8_t{0},
                     [&]() -> uint8_t { return g_reference && insideBlock(address) ? g_reference[address] : 0; });
}

ZVK_KXBD_API void LED_SETLEDPIXLIN(int32_t address, int32_t value) {
    kxb::lockedExport("LED_SETLEDPIXLIN", 0, [&] {
        if (g_reference && insideBlock(address)) g_reference[address] = static_cast<uint8_t>(value & 0xFF);
        return 0;
    });
}

// LED_STREUKORRKOORD ("scatter correction by coordinates").
ZVK_KXBD_API int32_t LED_STREUKORRKOORD(int32_t x, int32_t y) {
    return kxb::lockedExport("LED_STREUKORRKOORD", int32_t{0}, [&]() -> int32_t {
        const uint8_t* picture = fgio::activeBuffer();
        const int g = picture && fgio::insidePicture(x, y) ? picture[fgio::pixelAddress(x, y)] : 0;
        if (!g_reference) return g;
        return corrected(g, referenceAt(x, y));
    });
}

// LED_STREUKORRPIX ("scatter correction of a pixel") by linear address.
ZVK_KXBD_API int32_t LED_STREUKORRPIX(int32_t address) {
    // The answers outside the picture are fixed: -2 gives 0, every other one 255.
    if (address == -2) return 0;
    if (!insideBlock(address)) return 255;
    return kxb::lockedExport("LED_STREUKORRPIX", int32_t{0}, [&]() -> int32_t {
        const uint8_t* picture = fgio::activeBuffer();
        const int g = picture ? picture[address] : 0;
        if (!g_reference) return g;
        return corrected(g, g_reference[address]);
    });
}

// LED_STREUKORRWERTPIX ("scatter correction of a value at a pixel").
ZVK_KXBD_API int32_t LED_STREUKORRWERTPIX(int32_t address, int32_t value) {
    return kxb::lockedExport("LED_STREUKORRWERTPIX", int32_t{0}, [&]() -> int32_t {
        if (!g_reference || !insideBlock(address)) return std::clamp(value, 0, 255);
        return corrected(value, g_reference[address]);
    });
}

}  // extern "C"

// The small ready-made procedures: library start, LED test, grey-value
// slope, focus, focus window, angle and radius display and the cutting-edge
// inspection palettes, with the object numbers they keep between calls.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <utility>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/exceptioninfo.h"
#include "platform/numeric.h"
#include "platform/profile.h"
#include "station/kx.h"

namespace kx {

namespace {

constexpr int32_t kNone = -1;
constexpr int32_t kBlue = 0xFF0000;  // COLORREF 0x00BBGGRR
constexpr int32_t kNoObjectChange = 131;

// Display points of the focus window's corners.
constexpr int32_t kFocusFrom = 181;
constexpr int32_t kFocusTo = 331;

// The centre of the picture in display points, before the scroll offset.
constexpr int64_t kDisplayCentre = 256;

// The LED test lets the camera settle before and after its picture.
constexpr double kLedSettleMs = 100.0;

// The rectangle around the picture centre (centred picture coordinates)
// over which the grey-value slope is measured.
constexpr int32_t kSlopeHalfSide = 100;

// Inspection modes as the palette switch keeps them.
constexpr int32_t kColourMode = -1;
constexpr int32_t kGreyMode = 0;

// Module state, library-wide; host threads may call at once. The inspection
// mode is one atomic. The object numbers are guarded by g_objectsMutex, taken
// before the library lock (never while holding it); the library lock is then
// held from the check of a kept number's slot to the edit of that object, so
// no other thread can change the slot in between. Neither is held across a
// wait or the host's message pump.
std::atomic<int32_t> g_inspectionMode{kGreyMode};

struct KeptObjects {
    int32_t focusWindow = kNone;
    int32_t goniometer1 = kNone;
    int32_t goniometer2 = kNone;
    int32_t radiusMeter = kNone;
};
std::mutex g_objectsMutex;
KeptObjects g_objects;

// A kept number counts only while its slot still holds an object of the
// class the procedure made there: the host may have deleted it and made one
// of its own in the same slot, which the procedures must never touch.
// Library lock held by the caller.
int32_t stillOurs(int32_t n, int32_t cls) {
    const scro::ScreenObjectSlot* s = scro::Slot(n);
    return s && s->inUse && scro::classOfKind(s->kind) == cls ? n : kNone;
}

}  // namespace

}  // namespace kx

extern "C" {

// KX_INITIALIZE: the library start of the picture control, for hosts
// without it.
ZVK_KXBD_API int32_t KX_INITIALIZE(void) {
    return exinfo::guardedExport("KX_Initialize", int32_t{-1}, [] {
        TConRecord con{};
        ZVK_INITYP_GETCON(&con);
        int32_t result = KXB_FGINI();
        if (result == 0) result = LED_INILED();
        if (result == 0) DRW2_KOORDSKAL(con.uProPiX, con.uProPiY);
        return result;
    });
}

// KX_LEDTEST: a fresh picture of the empty field becomes the reference
// picture when it is lit well enough.
ZVK_KXBD_API int32_t KX_LEDTEST(void) {
    return exinfo::guardedExport("KX_LEDTest", int32_t{114}, [] {
        const int32_t previous = KXB_LIVEON(0);
        plat::sleepMs(kx::kLedSettleMs);
        KXB_GETFRAME();
        const int32_t result = LED_STREUINIT();
        plat::sleepMs(kx::kLedSettleMs);
        KXB_LIVEON(previous);
        return result;
    });
}

// KX_GETGWPROMY: the steepest grey-value steps across the edges around the
// picture centre, per micrometre. The steps are grey values per pixel, so
// they are divided by the pixel sizes; sizes that cannot be divided by
// store nothing (-1).
ZVK_KXBD_API int32_t KX_GETGWPROMY(void) {
    return exinfo::guardedExport("KX_GetGWProMy", int32_t{406}, [] {
        TConRecord con{};
        ZVK_INITYP_GETCON(&con);
        const int32_t previous = KXB_LIVEON(0);
        kx::FlushFrames();
        SCR_SELECTSOURCE(0);
        kx::FlushFrames();
        KXB_GETFRAME();
        int32_t stepX = 0, stepY = 0;
        const int32_t debugLevel = plat::profileInt("SYSTEM", "KD11", 0);
        const int32_t result = MOV_GRAUWERTEPROMY(-kx::kSlopeHalfSide, -kx::kSlopeHalfSide, kx::kSlopeHalfSide,
                                                  kx::kSlopeHalfSide, con.GrauKanteX, con.GrauKanteY, debugLevel,
                                                  &stepX, &stepY);
        KXB_LIVEON(previous);
        if (result != 0) return result;
        if (!scro::usableSize(con.uProPiX) || !scro::usableSize(con.uProPiY)) return int32_t{-1};
        con.GwXProMy = static_cast<float>(static_cast<double>(stepX) / con.uProPiX);
        con.GwYProMy = static_cast<float>(static_cast<double>(stepY) / con.uProPiY);
        return ZVK_INITYP_PUTCON(&con);
    });
}

// KX_FOCUS: full pictures only for a moment, then live on.
ZVK_KXBD_API int32_t KX_FOCUS(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return exinfo::guardedExport("KX_Focus", int32_t{4}, [] {
        SCR_HIDERESULTS();
        IO_ISOK();
        IO_ISEXIT();
        KXB_LIVEON(0);
        KXB_ONLYFULLPICT(1);
        KXB_ONLYFULLPICT(0);
        KXB_LIVEON(1);
        SCR_SHOWRESULTS();
        return int32_t{0};
    });
}

// KX_FOCUSWNDSHOW: the focus window, made once.
ZVK_KXBD_API int32_t KX_FOCUSWNDSHOW(void) {
    return exinfo::guardedExport("KX_FocusWndShow ", int32_t{0}, [] {
        std::lock_guard state(kx::g_objectsMutex);
        kxb::LibGuard guard;
        int32_t& window = kx::g_objects.focusWindow;
        window = kx::stillOurs(window, scro::kClassWindow);
        if (window == kx::kNone) {
            int32_t nr = kx::kNone;
            SCR_DEFINEWINDOWATXY(kx::kFocusFrom, kx::kFocusFrom, kx::kFocusTo, kx::kFocusTo, kx::kBlue, &nr);
            window = kx::stillOurs(nr, scro::kClassWindow);
        }
        return int32_t{0};
    });
}

// KX_FOCUSWNDWIPEOUT: deletes the focus window when it is still there.
ZVK_KXBD_API int32_t KX_FOCUSWNDWIPEOUT(void) {
    return exinfo::guardedExport("KX_FocusWndWipeOut", int32_t{0}, [] {
        std::lock_guard state(kx::g_objectsMutex);
        kxb::LibGuard guard;
        int32_t& window = kx::g_objects.focusWindow;
        if (kx::stillOurs(window, scro::kClassWindow) != kx::kNone) SCR_DELETE(window);
        window = kx::kNone;
        return int32_t{0};
    });
}

// KX_ANGLERADIUSSHOW: two goniometers at the picture centre and / or a
// radius meter at a point in mm; later calls only turn and size them.
ZVK_KXBD_API int32_t KX_ANGLERADIUSSHOW(int32_t type, float radius, float x, float y, float angle1, float angle2) {
    return exinfo::guardedExport("KX_AngleRadiusShow", int32_t{kx::kNoObjectChange}, [&] {
        const bool goniometers = type == 1 || type == 3;
        const bool radiusMeter = type == 2 || type == 3;
        if (!goniometers && !radiusMeter) return kx::kNoObjectChange;
        int32_t sx = 0, sy = 0;
        FG_GETWNDHANDLES(nullptr, &sx, &sy, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        TConRecord con{};
        ZVK_INITYP_GETCON(&con);
        if (radiusMeter && (!scro::usableSize(con.uProPiX) || !scro::usableSize(con.uProPiY)))
            return kx::kNoObjectChange;

        std::lock_guard state(kx::g_objectsMutex);
        kxb::LibGuard guard;
        kx::KeptObjects& kept = kx::g_objects;
        kept.goniometer1 = kx::stillOurs(kept.goniometer1, scro::kClassGoniometer);
        kept.goniometer2 = kx::stillOurs(kept.goniometer2, scro::kClassGoniometer);
        kept.radiusMeter = kx::stillOurs(kept.radiusMeter, scro::kClassRadiusMeter);
        // A position that is no number cannot place a new radius meter.
        if (radiusMeter && kept.radiusMeter == kx::kNone && !(std::isfinite(x) && std::isfinite(y)))
            return kx::kNoObjectChange;

        int32_t result = kx::kNoObjectChange;
        if (goniometers) {
            const int32_t cx = plat::saturateToInt32(sx + kx::kDisplayCentre);
            const int32_t cy = plat::saturateToInt32(sy + kx::kDisplayCentre);
            for (auto [number, angle] : {std::pair{&kept.goniometer1, angle1}, std::pair{&kept.goniometer2, angle2}}) {
                if (*number == kx::kNone)
                    *number = kx::stillOurs(SCR_DEFINEGONIOMETER(cx, cy, kx::kBlue, nullptr, nullptr),
                                            scro::kClassGoniometer);
                if (*number != kx::kNone) result = SCR_SETOBJECTPARAMS(*number, kx::kBlue, angle, 0.0f, 0, 0);
            }
        }
        if (radiusMeter) {
            if (kept.radiusMeter == kx::kNone) {
                // Millimetres into picture pixels; y grows downwards on the display.
                const int64_t px = plat::roundToInt(static_cast<double>(x) * 1000.0 / con.uProPiX);
                const int64_t py = plat::roundToInt(static_cast<double>(y) * 1000.0 / con.uProPiY);
                kept.radiusMeter = kx::stillOurs(
                    SCR_DEFINERADIUSMETER(plat::saturateToInt32(px + sx + kx::kDisplayCentre),
                                          plat::saturateToInt32(sy - py + kx::kDisplayCentre), kx::kBlue, nullptr,
                                          nullptr),
                    scro::kClassRadiusMeter);
            }
            if (kept.radiusMeter != kx::kNone)
                result = SCR_SETOBJECTPARAMS(kept.radiusMeter, kx::kBlue, 0.0f, radius, 0, 0);
        }
        return result;
    });
}

// KX_ANGLERADIUSDELETE: deletes what KX_ANGLERADIUSSHOW made and is still there.
ZVK_KXBD_API void KX_ANGLERADIUSDELETE(void) {
    exinfo::guardedExportVoid("KX_AngleRadiusDelete", [] {
        std::lock_guard state(kx::g_objectsMutex);
        kxb::LibGuard guard;
        kx::KeptObjects& kept = kx::g_objects;
        const std::pair<int32_t*, int32_t> numbers[] = {{&kept.goniometer1, scro::kClassGoniometer},
                                                        {&kept.goniometer2, scro::kClassGoniometer},
                                                        {&kept.radiusMeter, scro::kClassRadiusMeter}};
        for (auto [number, cls] : numbers) {
            if (kx::stillOurs(*number, cls) != kx::kNone) SCR_DELETE(*number);
            *number = kx::kNone;
        }
    });
}

// KX_CUTTINGEDGEINSPECT: colour or grey palette for the cutting-edge
// inspection, or which of the two was chosen last.
ZVK_KXBD_API int32_t KX_CUTTINGEDGEINSPECT(int32_t mode) {
    return exinfo::guardedExport("KX_CuttingEdgeInspect", int32_t{-1}, [&] {
        switch (mode) {
            case 0:
                return kx::g_inspectionMode.load() == kx::kColourMode ? int32_t{1} : int32_t{2};
            case 1:
                kx::g_inspectionMode.store(kx::kColourMode);
                KXB_CVCCOLPALINI(3);
                return int32_t{1};
            case 2:
                kx::g_inspectionMode.store(kx::kGreyMode);
                KXB_CVCCOLPALINI(2);
                return int32_t{2};
            default:
                return int32_t{-1};
        }
    });
}

}  // extern "C"

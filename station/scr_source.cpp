// The SCR_ exports that steer what the picture window shows: the picture
// source (still, live, summed, freeze, full picture), the overlay zoom and
// its centre, the coordinate centre of the millimetre system, the label font
// and drawing sizes, a repaint and the driver's identification.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ZVK_FGd.h"
#include "ZVK_KXBd.h"
#include "dxf/hd_dxf.h"
#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "picture/drw.h"
#include "picture/fgio.h"
#include "picture/initype.h"
#include "picture/io.h"
#include "platform/clock.h"
#include "platform/numeric.h"
#include "platform/profile.h"
#include "station/scr_common.h"

namespace scr {

namespace {

constexpr int32_t kZoomFailed = 400;
constexpr int32_t kBadSource = 401;
constexpr int32_t kLastSource = 5;
constexpr int32_t kZoomPointReach = 512;      // |x|, |y| of a zoom-centre point
constexpr size_t kFontNameChars = 31;         // kept of a face name (32 with the zero)
constexpr size_t kIdentificationChars = 1000; // the caller's buffer holds 1001

// L = 256 - ((512 div f) div 2) - f. Below 0 (zoom 1) the only centre is 0,
// so that a zoom round trip ends where a fresh start begins.
int32_t clampToZoomLimit(int64_t v, int32_t factor) {
    const int64_t limit = 256 - ((512 / factor) / 2) - static_cast<int64_t>(factor);
    if (limit < 0) return 0;
    return static_cast<int32_t>(std::clamp<int64_t>(v, -limit, limit));
}

void showBuffer(int32_t n) {
    KXB_SETACTIVECALCFRAMEBUFFER(n);
    showFrameBuffer(n);
}

// Live off, and no live pass running any more: the picture stays as it is
// when this returns (a pass already under way would overwrite frame buffer 1
// after a host had put a picture there).
void stopLive() {
    KXB_LIVEON(0);
    fgio::waitForLiveCallbackIdle();
}

int32_t SummedPicture() {
    IO_ISEXIT();  // a stale exit flag would end the summation at once
    const TConRecord con = initype::readCon();
    KXB_SETACTIVECALCFRAMEBUFFER(fgio::kOperandBuffer);
    showFrameBuffer(fgio::kOperandBuffer);
    fgio::displayState().summationThreshold = std::max(con.GrauKanteX, con.GrauKanteY);
    ZVK_FG_SUMMPICTONOFF(1);
    KXB_LIVEON(1);
    // Pumps the host's messages (library lock released) until the exit flag
    // is set; another source selection may run inside it.
    const int32_t result = UTI_SUMMENBILDAUFNEHMEN(0, 0, 0, 0, 0, 0, 0, 0, 0);
    stopLive();
    // Read again: a selection made from the pumped messages sets it to 1.
    const int32_t source = scro::Store().sourceBuffer;
    GR_COPYPICTURE(source, fgio::kLiveBuffer);
    showBuffer(source);
    return result;
}

int32_t SelectSource(int32_t type) {
    fgio::DisplayState& d = fgio::displayState();
    scro::ScreenObjectStore& st = scro::Store();
    d.gridOrder = plat::profileInt("SYSTEM", "obot", 0);
    st.sourceBuffer = fgio::kLiveBuffer;
    const bool summed = type == 2 || type == 3;
    if (type >= 0 && type <= kLastSource && !summed) {
        io::requestExit();
        initype::refreshDisplayCon();
        st.sourceBuffer = fgio::kLiveBuffer;
    }
    if (summed) {
        st.sourceBuffer = fgio::kOperandBuffer;
        SCR_INITSOURCE();
    }
    if (type < 0 || type > kLastSource) return kBadSource;
    if (summed) return SummedPicture();

    showBuffer(fgio::kLiveBuffer);
    ZVK_FG_SUMMPICTONOFF(0);
    switch (type) {
        case 0:
            if (cameraLive()) {
                {
                    kxb::ReleaseAllGuard unlocked;
                    plat::sleepMs(20);
                }
                stopLive();
                KXB_LIVE();  // the last picture read and shown
            }
            break;
        case 4:
            stopLive();
            KXB_STOREME();
            break;
        case 1:
        case 5:
            KXB_LIVEON(1);
            if (type == 5) {
                d.gridOrder = -1;
                d.onlyFullPicture = 1;
            }
            break;
        default:
            break;
    }
    return kOk;
}

int32_t ZoomWindow(int32_t factor) {
    if (factor < 1) return kZoomFailed;
    fgio::DisplayState& d = fgio::displayState();
    d.previousZoomFactor = std::max(1, d.zoomFactor);
    d.zoomFactor = factor;
    const double e = static_cast<double>(factor) / d.previousZoomFactor;
    d.coordinateCentreX = e * (d.coordinateCentreX - 256.0) + 256.0;
    d.coordinateCentreY = e * (d.coordinateCentreY - 256.0) + 256.0;
    d.coordinateShiftX = 256.0 - d.coordinateCentreX;
    d.coordinateShiftY = 256.0 - d.coordinateCentreY;
    d.previousZoomCentreX = d.zoomCentreX;
    d.previousZoomCentreY = d.zoomCentreY;
    d.zoomCentreX = clampToZoomLimit(d.zoomCentreX, factor);
    d.zoomCentreY = clampToZoomLimit(d.zoomCentreY, factor);
    d.requestedZoomCentreX = d.zoomCentreX;
    d.requestedZoomCentreY = d.zoomCentreY;
    scro::RescaleObjects();
    hd::FollowDisplayZoom();
    return kOk;
}

int32_t DefineZoomCenter(int32_t x, int32_t y, float* cxMm, float* cyMm) {
    if (x < -kZoomPointReach || x > kZoomPointReach || y < -kZoomPointReach || y > kZoomPointReach)
        return kOutsideBand;
    fgio::DisplayState& d = fgio::displayState();
    const int32_t factor = std::max(1, d.zoomFactor);
    const int32_t c = clampToZoomLimit(int64_t{ScaleDisplayPoint(x)} - 256, factor);
    const int32_t e = clampToZoomLimit(256 - int64_t{ScaleDisplayPoint(y)}, factor);
    put(cxMm, scro::PixelToMmX(c));
    put(cyMm, scro::PixelToMmY(e));
    d.requestedZoomCentreX = c;
    d.requestedZoomCentreY = e;
    return kOk;
}

int32_t SetKoordZ(float x, float y) {
    if (std::isnan(x) || std::isnan(y)) return kFailed;
    fgio::DisplayState& d = fgio::displayState();
    const double zoom = scro::zoomDivisor();
    const double sx = std::clamp(static_cast<double>(x), 0.0, 511.0);
    const double sy = std::clamp(static_cast<double>(y), 0.0, 511.0);
    d.coordinateCentreX = (sx - 256.0) * zoom + 256.0;
    d.coordinateCentreY = (sy - 256.0) * zoom + 256.0;
    initype::refreshDisplayCon();
    // The objects stand at the centre they were last moved to (or scaled
    // with): 256 - the coordinate shift.
    if (d.coordinateCentreX != 256.0 - d.coordinateShiftX || d.coordinateCentreY != 256.0 - d.coordinateShiftY)
        scro::ShiftObjectsWithCentre();
    return kOk;
}

int32_t SetFontParam(const char* name, int32_t height, int32_t mode) {
    if (!name) return kFailed;
    scro::ScreenObjectStore& st = scro::Store();
    st.fontName.assign(name, strnlen(name, kFontNameChars));
    st.fontHeight = height;
    st.textMode = (mode == -2 || mode == -3) ? 1 : mode;
    return kOk;
}

int32_t GetFontParam(char* name, int32_t* height, int32_t* mode) {
    const scro::ScreenObjectStore& st = scro::Store();
    if (name) {
        const size_t n = std::min(st.fontName.size(), kFontNameChars);
        std::memcpy(name, st.fontName.data(), n);
        name[n] = '\0';
    }
    put(height, st.fontHeight);
    put(mode, st.textMode);
    return kOk;
}

int32_t SetScreenParam(int32_t grip, int32_t size2, int32_t size3, int32_t size4) {
    scro::ScreenObjectStore& st = scro::Store();
    // Odd sizes go up to the next even one (the largest odd int32 down).
    if (grip % 2 != 0) grip = grip == INT32_MAX ? grip - 1 : grip + 1;
    st.gripSize = grip;
    st.minGripWindow = plat::saturateToInt32(static_cast<int64_t>(grip) * 3);
    st.size2 = size2;
    st.size3 = size3;
    st.size4 = size4;
    return kOk;
}

}  // namespace

}  // namespace scr

extern "C" {

ZVK_KXBD_API int32_t SCR_SELECTSOURCE(int32_t type) {
    return scr::lockedExport("SCR_SelectSource", scr::kBadSource, [&] { return scr::SelectSource(type); });
}

ZVK_KXBD_API int32_t SCR_INITSOURCE(void) {
    return scr::lockedExport("SCR_InitSource", scr::kOk, [] {
        KXB_ADCLINLUT();
        KXB_INISUMMLIVE();
        return scr::kOk;
    });
}

ZVK_KXBD_API int32_t SCR_ZOOMWINDOW(int32_t factor) {
    return scr::lockedExport("SCR_ZoomWindow ", scr::kZoomFailed, [&] { return scr::ZoomWindow(factor); });
}

ZVK_KXBD_API int32_t SCR_DEFINEZOOMCENTER(int32_t x, int32_t y, float* cxMm, float* cyMm) {
    return scr::lockedExport("SCR_DefineZoomCenter", scr::kOutsideBand,
                             [&] { return scr::DefineZoomCenter(x, y, cxMm, cyMm); });
}

ZVK_KXBD_API int32_t SCR_SETKOORDZ(float x, float y) {
    return scr::lockedExport("SCR_SetKoordZ", scr::kFailed, [&] { return scr::SetKoordZ(x, y); });
}

ZVK_KXBD_API int32_t SCR_GETKOORDZ(float* x, float* y) {
    return scr::lockedExport("SCR_GetKoordZ", scr::kFailed, [&] {
        const fgio::DisplayState& d = fgio::displayState();
        const double zoom = scro::zoomDivisor();
        scr::put(x, static_cast<float>((d.coordinateCentreX - 256.0) / zoom + 256.0));
        scr::put(y, static_cast<float>((d.coordinateCentreY - 256.0) / zoom + 256.0));
        return scr::kOk;
    });
}

ZVK_KXBD_API int32_t SCR_GETKOORDMSSK(float* xStep, float* yStep) {
    return scr::lockedExport("SCR_GetKoordMSSK", scr::kFailed, [&] {
        scr::put(xStep, 0.0f);
        scr::put(yStep, 0.0f);
        float sx = 0.0f, sy = 0.0f;
        drw::getScaleSteps(sx, sy);
        scr::put(xStep, sx);
        scr::put(yStep, sy);
        return scr::kOk;
    });
}

ZVK_KXBD_API int32_t SCR_SETFONTPARAM(const char* name, int32_t height, int32_t mode) {
    return scr::lockedExport("SCR_SetFontParam", scr::kFailed,
                             [&] { return scr::SetFontParam(name, height, mode); });
}

ZVK_KXBD_API int32_t SCR_GETFONTPARAM(char* name, int32_t* height, int32_t* mode) {
    return scr::lockedExport("SCR_GetFontParam", scr::kFailed,
                             [&] { return scr::GetFontParam(name, height, mode); });
}

ZVK_KXBD_API int32_t SCR_SETSCREENPARAM(int32_t grip, int32_t size2, int32_t size3, int32_t size4) {
    return scr::lockedExport("SCR_SetScreenParam", scr::kFailed,
                             [&] { return scr::SetScreenParam(grip, size2, size3, size4); });
}

ZVK_KXBD_API int32_t SCR_GETSCREENPARAM(int32_t* grip, int32_t* size2, int32_t* size3, int32_t* size4) {
    return scr::lockedExport("SCR_GetScreenParam", scr::kFailed, [&] {
        const scro::ScreenObjectStore& st = scro::Store();
        scr::put(grip, st.gripSize);
        scr::put(size2, st.size2);
        scr::put(size3, st.size3);
        scr::put(size4, st.size4);
        return scr::kOk;
    });
}

ZVK_KXBD_API int32_t SCR_REPAINT(void) {
    return scr::lockedExport("SCR_Repaint", scr::kOk, [] {
        io::runMessageHandler(true);
        scr::RedisplayUnlessLive();
        return scr::kOk;
    });
}

ZVK_KXBD_API void SCR_WHOAREYOU(char* text) {
    scr::lockedExportVoid("SCR_WhoAreYou", [&] {
        if (!text) return;
        // The driver's text may be longer than the caller's buffer.
        std::string buffer(4096, '\0');
        ZVK_FG_WHOAREYOU(buffer.data());
        const size_t n = strnlen(buffer.data(), std::min(buffer.size() - 1, scr::kIdentificationChars));
        std::memcpy(text, buffer.data(), n);
        text[n] = '\0';
    });
}

}  // extern "C"

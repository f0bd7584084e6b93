// The HD_ exports of the overlay (include/zvk_kxbd/dxf.h): thin shims over
// dxf/hd_dxf.h and dxf/hd_dxf_place.h.
#include <memory>
#include <string>

#include "ZVK_KXBd.h"
#include "components/exceptioninfo.h"
#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_place.h"
#include "platform/dc.h"

namespace {

std::string pathOf(const char* path) { return path ? std::string(path) : std::string(); }

}  // namespace

extern "C" {

// HD_RASDIA ("read and show in the picture"): the picture drawing.
ZVK_KXBD_API int32_t HD_RASDIA(const char* path) {
    return exinfo::guardedExport("HD_RASDIA", -1, [&] { return hd::LoadPicture(pathOf(path)); });
}

// HD_RD ("read data"): the preview.
ZVK_KXBD_API int32_t HD_RD(const char* path) {
    return exinfo::guardedExport("HD_RD", -1, [&] { return hd::LoadPreview(pathOf(path)); });
}

// HD_RASDIW ("read and show in a window").
ZVK_KXBD_API int32_t HD_RASDIW(const char* path, int32_t window) {
    return exinfo::guardedExport("HD_RASDIW", -1, [&] {
        const int32_t result = hd::LoadPreview(pathOf(path));
        if (result > 0) hd::DrawPreviewIntoWindow(window);
        return result;
    });
}

// HD_DDIAD ("draw into the display").
ZVK_KXBD_API void HD_DDIAD(int32_t dc) {
    exinfo::guardedExportVoid("HD_DDIAD", [&] {
        if (const std::shared_ptr<plat::Dc> target = plat::dcById(dc)) hd::drawOverlay(*target);
    });
}

// HD_DD ("draw data") into a bitmap.
ZVK_KXBD_API void HD_DD(int32_t bitmap) {
    exinfo::guardedExportVoid("HD_DD", [&] { hd::DrawPictureIntoBitmap(bitmap); });
}

// HD_DDIW ("draw data into a window"): the preview.
ZVK_KXBD_API void HD_DDIW(int32_t window) {
    exinfo::guardedExportVoid("HD_DDIW", [&] { hd::DrawPreviewIntoWindow(window); });
}

// HD_DDID ("draw data into a device context"): the preview.
ZVK_KXBD_API void HD_DDID(int32_t dc, int32_t width, int32_t height) {
    exinfo::guardedExportVoid("HD_DDID", [&] {
        const std::shared_ptr<plat::Dc> target = plat::dcById(dc);
        plat::Dc none;  // an unknown context still fits the preview, and draws nothing
        hd::DrawPreviewIntoDc(target ? *target : none, width, height);
    });
}

// HD_SZF ("set zoom factor").
ZVK_KXBD_API void HD_SZF(void) {
    exinfo::guardedExportVoid("HD_SZF", [] { hd::FollowDisplayZoom(); });
}

// HD_H, HD_S: hide and show.
ZVK_KXBD_API void HD_H(void) {
    exinfo::guardedExportVoid("HD_H", [] { hd::Hide(); });
}

ZVK_KXBD_API void HD_S(void) {
    exinfo::guardedExportVoid("HD_S", [] { hd::Show(); });
}

// HD_STAMP, HD_MP, HD_STOMP: start, move, stop moving the picture.
ZVK_KXBD_API int32_t HD_STAMP(int32_t x, int32_t y) {
    return exinfo::guardedExport("HD_STAMP", 0, [&] {
        hd::StartDrag(x, y);
        return 0;
    });
}

ZVK_KXBD_API int32_t HD_MP(int32_t x, int32_t y) {
    return exinfo::guardedExport("HD_MP", 0, [&] {
        hd::DragTo(x, y);
        return 0;
    });
}

ZVK_KXBD_API int32_t HD_STOMP(int32_t, int32_t) {
    return exinfo::guardedExport("HD_STOMP", 0, [] {
        hd::EndDrag();
        return 0;
    });
}

// HD_MDPCA, HD_MDPCD ("move DXF picture centre", absolute / difference): the
// centre offset of object 2001, as SCR_SETOBJECTPARAMSREALWORLD sets it.
ZVK_KXBD_API int32_t HD_MDPCA(float x, float y) {
    return exinfo::guardedExport("HD_MDPCA", 0, [&] {
        hd::SetPositionDiffMode(false);
        hd::SetCentreOffsetMm(x, y);
        return 0;
    });
}

ZVK_KXBD_API int32_t HD_MDPCD(float x, float y) {
    return exinfo::guardedExport("HD_MDPCD", 0, [&] {
        hd::SetPositionDiffMode(true);
        hd::SetCentreOffsetMm(x, y);
        return 0;
    });
}

// HD_NPAB, HD_NPABA, HD_NPABD ("new picture angle, border").
ZVK_KXBD_API int32_t HD_NPAB(float x, float y, float angle) {
    return exinfo::guardedExport("HD_NPAB", 0, [&] {
        hd::SetBorderRotation(x, y, angle);
        return 0;
    });
}

ZVK_KXBD_API int32_t HD_NPABA(float x, float y, float angle) {
    return exinfo::guardedExport("HD_NPABA", 0, [&] {
        hd::SetAngleDiffMode(false);
        hd::SetPositionDiffMode(false);
        hd::SetBorderRotation(x, y, angle);
        return 0;
    });
}

ZVK_KXBD_API int32_t HD_NPABD(float angle) {
    return exinfo::guardedExport("HD_NPABD", 0, [&] {
        hd::SetAngleDiffMode(true);
        hd::SetPositionDiffMode(true);
        hd::SetBorderRotation(0.0f, 0.0f, angle);
        return 0;
    });
}

// HD_NPAC, HD_NPACA, HD_NPACD ("new picture angle, centre").
ZVK_KXBD_API int32_t HD_NPAC(float angle) {
    return exinfo::guardedExport("HD_NPAC", 0, [&] {
        hd::SetCentreRotation(angle);
        return 0;
    });
}

ZVK_KXBD_API int32_t HD_NPACA(float angle) {
    return exinfo::guardedExport("HD_NPACA", 0, [&] {
        hd::SetAngleDiffMode(false);
        hd::SetCentreRotation(angle);
        return 0;
    });
}

ZVK_KXBD_API int32_t HD_NPACD(float angle) {
    return exinfo::guardedExport("HD_NPACD", 0, [&] {
        hd::SetAngleDiffMode(true);
        hd::SetCentreRotation(angle);
        return 0;
    });
}

// HD_AD, HD_PD: angle and position difference modes.
ZVK_KXBD_API int32_t HD_AD(int32_t mode) {
    return exinfo::guardedExport("HD_AD", 0, [&] {
        hd::SetAngleDiffMode(mode > 0);
        return 0;
    });
}

ZVK_KXBD_API int32_t HD_PD(int32_t mode) {
    return exinfo::guardedExport("HD_PD", 0, [&] {
        hd::SetPositionDiffMode(mode > 0);
        return 0;
    });
}

// HD_RAAMV ("reset angle and move values").
ZVK_KXBD_API void HD_RAAMV(void) {
    exinfo::guardedExportVoid("HD_RAAMV", [] {
        hd::EnsureStarted();
        hd::ResetMoveAndAngles();
    });
}

}  // extern "C"

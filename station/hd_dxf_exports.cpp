// The HD_ and DXF_ exports of the overlay (include/zvk_kxbd/dxf.h): thin
// shims over dxf/hd_dxf.h and dxf/hd_dxf_place.h. The two families share
// their bodies and differ in the name an exception is logged under and in
// the value it gives.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "ZVK_KXBd.h"
#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_match.h"
#include "station/hd_dxf_objects.h"
#include "dxf/hd_dxf_place.h"
#include "picture/io.h"
#include "platform/clock.h"
#include "platform/dc.h"
#include "platform/exceptioninfo.h"
#include "station/dxfview_hook.h"

namespace {

int32_t readAndShowInWindow(const char* path, int32_t window) {
    const int32_t result = hd::LoadPreview(hd::PathArgument(path));
    if (result > 0) hd::DrawPreviewIntoWindow(window);
    return result;
}

void drawPreviewIntoDc(int32_t dc, int32_t width, int32_t height) {
    const std::shared_ptr<plat::Dc> target = plat::dcById(dc);
    plat::Dc none;  // an unknown context still fits the preview, and draws nothing
    hd::DrawPreviewIntoDc(target ? *target : none, width, height);
}

void moveCentre(bool difference, float x, float y) {
    hd::SetPositionDiffMode(difference);
    hd::SetCentreOffsetMm(x, y);
}

void setBorderAngleAbs(float x, float y, float angle) {
    hd::SetAngleDiffMode(false);
    hd::SetPositionDiffMode(false);
    hd::SetBorderRotation(x, y, angle);
}

void addBorderAngle(float angle) {
    hd::SetAngleDiffMode(true);
    hd::SetPositionDiffMode(true);
    hd::SetBorderRotation(0.0f, 0.0f, angle);
}

void setCentreAngle(bool difference, float angle) {
    hd::SetAngleDiffMode(difference);
    hd::SetCentreRotation(angle);
}

void resetPlacement() {
    hd::ResetMoveAndAngles();
}

// Runs a placement call that answers 0, also after an exception.
template <typename F>
int32_t placement(const char* place, F&& body) noexcept {
    return exinfo::guardedExport(place, 0, [&] {
        body();
        return 0;
    });
}

// DXF_READANDSHOWDATAINKQN: the live picture is stopped while the picture
// drawing is replaced, and runs again afterwards on every path. An exception
// gives 0 until the load has returned, then the load's result.
int32_t readAndShowInPicture(const char* path) {
    int32_t result = 0;
    int32_t previousLive = 0;
    bool liveStopped = false;
    try {
        previousLive = KXB_LIVEON(0);
        liveStopped = true;
        hd::Hide();
        for (int i = 0; i < 2; ++i) {  // let the host's window finish what it was drawing
            io::runMessageHandler(false);
            plat::sleepMs(60);
        }
        result = hd::LoadPicture(hd::PathArgument(path));
        liveStopped = false;
        KXB_LIVEON(previousLive);
    } catch (...) {
        exinfo::LogException("DXF_ReadAndShowDataInKQN");
        if (liveStopped) {
            try {
                KXB_LIVEON(previousLive);
            } catch (...) {
                exinfo::LogException("DXF_ReadAndShowDataInKQN");
            }
        }
    }
    return result;
}

bool isExistingFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

extern "C" {

// HD_RASDIA ("read and show in the picture"): the picture drawing.
ZVK_KXBD_API int32_t HD_RASDIA(const char* path) {
    return exinfo::guardedExport("HD_RASDIA", -1, [&] { return hd::LoadPicture(hd::PathArgument(path)); });
}

// HD_RD ("read data"): the preview.
ZVK_KXBD_API int32_t HD_RD(const char* path) {
    return exinfo::guardedExport("HD_RD", -1, [&] { return hd::LoadPreview(hd::PathArgument(path)); });
}

// HD_RASDIW ("read and show in a window").
ZVK_KXBD_API int32_t HD_RASDIW(const char* path, int32_t window) {
    return exinfo::guardedExport("HD_RASDIW", -1, [&] { return readAndShowInWindow(path, window); });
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
    exinfo::guardedExportVoid("HD_DDID", [&] { drawPreviewIntoDc(dc, width, height); });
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
    return placement("HD_STAMP", [&] { hd::StartDrag(x, y); });
}

ZVK_KXBD_API int32_t HD_MP(int32_t x, int32_t y) {
    return placement("HD_MP", [&] { hd::DragTo(x, y); });
}

ZVK_KXBD_API int32_t HD_STOMP(int32_t, int32_t) {
    return placement("HD_STOMP", [&] { hd::EndDrag(); });
}

// HD_MDPCA, HD_MDPCD ("move DXF picture centre", absolute / difference): the
// centre offset of object 2001, as SCR_SETOBJECTPARAMSREALWORLD sets it.
ZVK_KXBD_API int32_t HD_MDPCA(float x, float y) {
    return placement("HD_MDPCA", [&] { moveCentre(false, x, y); });
}

ZVK_KXBD_API int32_t HD_MDPCD(float x, float y) {
    return placement("HD_MDPCD", [&] { moveCentre(true, x, y); });
}

// HD_NPAB, HD_NPABA, HD_NPABD ("new picture angle, border").
ZVK_KXBD_API int32_t HD_NPAB(float x, float y, float angle) {
    return placement("HD_NPAB", [&] { hd::SetBorderRotation(x, y, angle); });
}

ZVK_KXBD_API int32_t HD_NPABA(float x, float y, float angle) {
    return placement("HD_NPABA", [&] { setBorderAngleAbs(x, y, angle); });
}

ZVK_KXBD_API int32_t HD_NPABD(float angle) {
    return placement("HD_NPABD", [&] { addBorderAngle(angle); });
}

// HD_NPAC, HD_NPACA, HD_NPACD ("new picture angle, centre").
ZVK_KXBD_API int32_t HD_NPAC(float angle) {
    return placement("HD_NPAC", [&] { hd::SetCentreRotation(angle); });
}

ZVK_KXBD_API int32_t HD_NPACA(float angle) {
    return placement("HD_NPACA", [&] { setCentreAngle(false, angle); });
}

ZVK_KXBD_API int32_t HD_NPACD(float angle) {
    return placement("HD_NPACD", [&] { setCentreAngle(true, angle); });
}

// HD_AD, HD_PD: angle and position difference modes.
ZVK_KXBD_API int32_t HD_AD(int32_t mode) {
    return placement("HD_AD", [&] { hd::SetAngleDiffMode(mode > 0); });
}

ZVK_KXBD_API int32_t HD_PD(int32_t mode) {
    return placement("HD_PD", [&] { hd::SetPositionDiffMode(mode > 0); });
}

// HD_RAAMV ("reset angle and move values").
ZVK_KXBD_API void HD_RAAMV(void) {
    exinfo::guardedExportVoid("HD_RAAMV", [] { resetPlacement(); });
}

// ---- DXF_: the family hosts use ----------------------------------------------------------

ZVK_KXBD_API int32_t DXF_READANDSHOWDATAINKQN(const char* path) { return readAndShowInPicture(path); }

ZVK_KXBD_API int32_t DXF_READANDSHOWDATAINWINDOW(const char* path, int32_t window) {
    return exinfo::guardedExport("DXF_ReadAndShowDataInWindow", 0, [&] { return readAndShowInWindow(path, window); });
}

ZVK_KXBD_API int32_t DXF_READDATA(const char* path) {
    return exinfo::guardedExport("DXF_ReadData", 0, [&] { return hd::LoadPreview(hd::PathArgument(path)); });
}

ZVK_KXBD_API void DXF_DRAWDATA(int32_t bitmap) {
    exinfo::guardedExportVoid("DXF_DrawData", [&] { hd::DrawPictureIntoBitmap(bitmap); });
}

ZVK_KXBD_API void DXF_DRAWDATAINWND(int32_t window) {
    exinfo::guardedExportVoid("DXF_DrawDataInWnd", [&] { hd::DrawPreviewIntoWindow(window); });
}

ZVK_KXBD_API void DXF_DRAWDATAINDC(int32_t dc, int32_t width, int32_t height) {
    exinfo::guardedExportVoid("DXF_DrawDataInDC", [&] { drawPreviewIntoDc(dc, width, height); });
}

ZVK_KXBD_API void DXF_SETZOOMFACTOR(void) {
    exinfo::guardedExportVoid("DXF_SetZoomFactor", [] { hd::FollowDisplayZoom(); });
}

ZVK_KXBD_API void DXF_SCROBJECTINDXFFILE(const char* path) {
    exinfo::guardedExportVoid("DXF_SCRObjectInDXFFile", [&] { hd::WriteObjectsAsDxf(hd::PathArgument(path)); });
}

ZVK_KXBD_API void DXF_DXFFILEINSCROBJECT(const char* path) {
    exinfo::guardedExportVoid("DXF_DXFFileInSCRObject", [&] { hd::ReadObjectsFromDxf(hd::PathArgument(path)); });
}

ZVK_KXBD_API void DXF_HIDE(void) {
    exinfo::guardedExportVoid("DXF_Hide", [] { hd::Hide(); });
}

ZVK_KXBD_API void DXF_SHOW(void) {
    exinfo::guardedExportVoid("DXF_Show", [] { hd::Show(); });
}

ZVK_KXBD_API int32_t DXF_STARTMOVEPICTURE(int32_t x, int32_t y) {
    return placement("DXF_StartMovePicture", [&] { hd::StartDrag(x, y); });
}

ZVK_KXBD_API int32_t DXF_MOVEPICTURE(int32_t x, int32_t y) {
    return placement("DXF_MovePicture", [&] { hd::DragTo(x, y); });
}

ZVK_KXBD_API int32_t DXF_STOPMOVEPICTURE(int32_t, int32_t) {
    return placement("DXF_StopMovePicture", [] { hd::EndDrag(); });
}

ZVK_KXBD_API int32_t DXF_MOVEDXFPICTURECENTERABS(float x, float y) {
    return placement("DXF_MoveDXFPictureCenterAbs", [&] { moveCentre(false, x, y); });
}

ZVK_KXBD_API int32_t DXF_MOVEDXFPICTURECENTERDIFF(float x, float y) {
    return placement("DXF_MoveDXFPictureCenterDiff", [&] { moveCentre(true, x, y); });
}

ZVK_KXBD_API int32_t DXF_SEARCHMINDXFDIST(const int32_t* points, int32_t lastIndex, float* dx, float* dy,
                                          int32_t* counter) {
    return exinfo::guardedExport("DXF_SearchMinDXFDist", 0,
                                 [&] { return hd::SearchHostPoints(points, lastIndex, dx, dy, counter); });
}

ZVK_KXBD_API int32_t DXF_NEWPICTUREANGLEBORDER(float x, float y, float angle) {
    return placement("DXF_NewPictureAngleBorder", [&] { hd::SetBorderRotation(x, y, angle); });
}

ZVK_KXBD_API int32_t DXF_NEWPICTUREANGLEBORDERABS(float x, float y, float angle) {
    return placement("DXF_NewPictureAngleBorderAbs", [&] { setBorderAngleAbs(x, y, angle); });
}

ZVK_KXBD_API int32_t DXF_NEWPICTUREANGLEBORDERDIFF(float angle) {
    return placement("DXF_NewPictureAngleBorderDiff", [&] { addBorderAngle(angle); });
}

ZVK_KXBD_API int32_t DXF_NEWPICTUREANGLECENTER(float angle) {
    return placement("DXF_NewPictureAngleCenter", [&] { hd::SetCentreRotation(angle); });
}

// The angle mode is switched under its own name, as the host's call for the
// rotation is logged under the family's.
ZVK_KXBD_API int32_t DXF_NEWPICTUREANGLECENTERABS(float angle) {
    return placement("DXF_NewPictureAngleCenterAbs", [&] {
        placement("DXF_AngleDiff", [] { hd::SetAngleDiffMode(false); });
        DXF_NEWPICTUREANGLECENTER(angle);
    });
}

ZVK_KXBD_API int32_t DXF_NEWPICTUREANGLECENTERDIFF(float angle) {
    return placement("DXF_NewPictureAngleCenterDiff", [&] {
        placement("DXF_AngleDiff", [] { hd::SetAngleDiffMode(true); });
        DXF_NEWPICTUREANGLECENTER(angle);
    });
}

ZVK_KXBD_API void DXF_RESETANGLEANDMOVEVALUES(void) {
    exinfo::guardedExportVoid("DXF_ResetAngleAndMoveValues", [] { resetPlacement(); });
}

// DXF_SELECT: a named drawing that exists is loaded (0 once it shows, else
// -1); otherwise the chooser lets the operator pick one.
ZVK_KXBD_API int32_t DXF_SELECT(char* pathBuffer, int32_t left, int32_t top) {
    return exinfo::guardedExport("DXF_Select", -1, [&] {
        if (isExistingFile(hd::PathArgument(pathBuffer))) return DXF_READANDSHOWDATAINKQN(pathBuffer) > 0 ? 0 : -1;
        return dxfview::OpenDxfChooser(pathBuffer, left, top);
    });
}

ZVK_KXBD_API int32_t DXF_SELECTFIXDIR(char* pathBuffer, int32_t left, int32_t top) {
    return exinfo::guardedExport("DXF_SelectFixDir", 0, [&] { return dxfview::OpenDxfChooser(pathBuffer, left, top); });
}

}  // extern "C"

// The object operations of the picture control: a host describes one screen
// object as a ScreenObject record and the control turns it into the
// library's SCR_ calls, fills in what the library returns and remembers the
// colour each object was created with. The I-twins take the record's twelve
// fields by reference, for hosts that cannot pass the record.
#include <cstddef>

#include "ZVK_KXBd.h"
#include "components/campic.h"
#include "components/campic_record.h"
#include "platform/exceptioninfo.h"

namespace kxocx {

namespace {

constexpr int32_t kPointChain = 2000;
constexpr int32_t kDxfPicture = 2001;
constexpr int32_t kLastSlot = 50;
constexpr int32_t kLastRemembered = 1000;  // colour memory: 0..1000

// Object classes of the library's select calls.
constexpr int32_t kClassWindow = 0;
constexpr int32_t kClassCross = 1;
constexpr int32_t kClassGoniometer = 2;
constexpr int32_t kClassRadiusMeter = 3;

// Fixed-cross modes of SCR_DEFINEFIXEDCROSSATXY.
constexpr int32_t kShortCross = 0;
constexpr int32_t kFullLineCross = 1;

bool validObject(int32_t nr) { return (nr >= 1 && nr <= kLastSlot) || nr == kPointChain || nr == kDxfPicture; }

bool remembered(int32_t nr) { return nr >= 0 && nr <= kLastRemembered; }

// The kind of the class a select call reported; other classes leave Typ.
void takeClassKind(int32_t cls, TxObjectType& Typ) {
    switch (cls) {
        case kClassWindow: Typ = kx_Window; break;
        case kClassCross: Typ = kx_Cross; break;
        case kClassGoniometer: Typ = kx_Goniometer; break;
        case kClassRadiusMeter: Typ = kx_Radiusmeter; break;
        default: break;
    }
}

}  // namespace

// ---- Record methods ----

int32_t TKamPic::CreateObject(ScreenObject& obj) {
    float xMm = 0.0f, yMm = 0.0f;  // scratch
    switch (obj.Typ) {
        case kx_Cross:
        case kx_fixedCross:
            obj.nr = SCR_DEFINEFIXEDCROSSATXY(kShortCross, obj.xs, obj.ys, obj.newrgb, &xMm, &yMm);
            break;
        case kx_HCross:
        case kx_HFixedCross:
            obj.nr = SCR_DEFINEFIXEDCROSSATXY(kFullLineCross, obj.xs, obj.ys, obj.newrgb, &xMm, &yMm);
            break;
        case kx_Window:
            // The number arrives in nr; a corner limited to the band (402) still makes the window.
            SCR_DEFINEWINDOWATXY(obj.xs, obj.ys, obj.xe, obj.ye, obj.newrgb, &obj.nr);
            break;
        case kx_Goniometer:
        case kx_FixedGoniometer: obj.nr = SCR_DEFINEGONIOMETER(obj.xs, obj.ys, obj.newrgb, &xMm, &yMm); break;
        case kx_Radiusmeter:
        case kx_FixedRadiusmeter: obj.nr = SCR_DEFINERADIUSMETER(obj.xs, obj.ys, obj.newrgb, &xMm, &yMm); break;
        case kx_diffpointsX: obj.nr = SCR_DEFINEDIFFPOINTSX(obj.xs, obj.ys, obj.newrgb, &xMm, &yMm); break;
        case kx_diffpointsY: obj.nr = SCR_DEFINEDIFFPOINTSY(obj.xs, obj.ys, obj.newrgb, &xMm, &yMm); break;
        case kx_diffpointsDiag: obj.nr = SCR_DEFINEDIFFPOINTSDIAG(obj.xs, obj.ys, obj.newrgb, &xMm, &yMm); break;
        default: break;  // kx_dummy and unknown kinds make nothing
    }

    // An object created by mouse keeps the library's angle and radius.
    if (obj.Typ >= kx_Goniometer && obj.Typ <= kx_diffpointsDiag && interactionFlag_ == 0) {
        SCR_SETOBJECTPARAMS(obj.nr, obj.newrgb, obj.angle, obj.radius, obj.xs, obj.ys);
        if (obj.Typ == kx_Radiusmeter && (obj.mpx != 0.0f || obj.mpy != 0.0f))
            SCR_SETOBJECTPARAMSREALWORLD(obj.nr, 0, 0.0f, 0.0f, 0.0f, 0.0f, obj.mpx, obj.mpy);
    }

    // The colour the object is left in: its own colour when made by call;
    // made by mouse, a two-point object ends in the colour the release gives
    // it (the record's oldrgb), a cross keeps the one it was made in.
    const bool finalColourLater = interactionFlag_ == 1 && detail::twoPointKind(obj.Typ);
    if (remembered(obj.nr))
        colourMemory_[static_cast<size_t>(obj.nr)] = finalColourLater ? obj.oldrgb : obj.newrgb;
    return 0;
}

int32_t TKamPic::SelectObject(ScreenObject& obj) {
    try {
        int32_t cls = -1;
        const int32_t n = SCR_SELECT(obj.xe, obj.ye, &cls, obj.newrgb);
        obj.nr = n;
        // The point chain and the DXF picture have no remembered colour: they
        // are highlighted again in the colour the host asked for.
        if (remembered(n)) obj.newrgb = colourMemory_[static_cast<size_t>(n)];
        obj.nr = SCR_SELECT(obj.xe, obj.ye, &cls, obj.newrgb);
        takeClassKind(cls, obj.Typ);
        if (validObject(obj.nr)) {
            obj.oldrgb = obj.newrgb;
            obj.newrgb = static_cast<int32_t>(MoveColor_);
            return 0;
        }
        obj.newrgb = obj.oldrgb;
        return 1;
    } catch (...) {
        exinfo::LogException("SelectObject");
        return -2;
    }
}

int32_t TKamPic::DeselectObject(ScreenObject& obj) {
    try {
        obj.newrgb = obj.oldrgb;
        obj.nr = SCR_DESELECTOBJECT(obj.nr);
        return validObject(obj.nr) ? 0 : 1;
    } catch (...) {
        exinfo::LogException("DeselectObject");
        return -2;
    }
}

int32_t TKamPic::MoveObject(ScreenObject& obj) {
    if (moveCounter_ == 0) SCR_STARTMOVEOBJECT(obj.nr, dragColour_);
    SCR_MOVEOBJECT(obj.nr, obj.xe, obj.ye, dragColour_, &obj.xs, &obj.ys, &obj.xe, &obj.ye);
    ++moveCounter_;
    return 0;
}

int32_t TKamPic::SizeObject(ScreenObject& obj) {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // scratch
    float radius = 0.0f, angle = 0.0f;
    SCR_STARTSIZEOBJECT(obj.nr, dragColour_);
    SCR_SIZEOBJECT(obj.nr, obj.xe, obj.ye, dragColour_, &x1, &y1, &x2, &y2, &radius, &angle);
    return 0;
}

int32_t TKamPic::DeleteObject(ScreenObject& obj) { return SCR_DELETE(obj.nr); }

// ---- The twins with the fields by reference ----

int32_t TKamPic::ICreateObject(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                               float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb,
                               int32_t& newrgb) {
    return exinfo::guardedExport("ICreateObject", int32_t{-2}, [&] {
        return detail::throughRecord(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb,
                                     [this](ScreenObject& obj) { return CreateObject(obj); });
    });
}

int32_t TKamPic::ISelectObject(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                               float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb,
                               int32_t& newrgb) {
    return exinfo::guardedExport("ISelectObject", int32_t{-2}, [&] {
        return detail::throughRecord(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb,
                                     [this](ScreenObject& obj) { return SelectObject(obj); });
    });
}

int32_t TKamPic::IDeselectObject(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                                 float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb,
                                 int32_t& newrgb) {
    return exinfo::guardedExport("IDeselectObject", int32_t{-2}, [&] {
        return detail::throughRecord(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb,
                                     [this](ScreenObject& obj) { return DeselectObject(obj); });
    });
}

int32_t TKamPic::IMoveObject(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                             float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb, int32_t& newrgb) {
    return detail::throughRecord(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb,
                                 [this](ScreenObject& obj) { return MoveObject(obj); });
}

int32_t TKamPic::ISizeObject(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                             float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb, int32_t& newrgb) {
    return detail::throughRecord(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb,
                                 [this](ScreenObject& obj) { return SizeObject(obj); });
}

int32_t TKamPic::IDeleteObject(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe, int32_t& ye,
                               float& angle, float& radius, float& mpx, float& mpy, int32_t& oldrgb,
                               int32_t& newrgb) {
    return detail::throughRecord(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb,
                                 [this](ScreenObject& obj) { return DeleteObject(obj); });
}

// ---- Further methods ----

int32_t TKamPic::SelectObjectByNr(int32_t nr, TxObjectType& Typ, int32_t& oldrgb, int32_t& newrgb) {
    static_cast<void>(oldrgb);  // not used
    try {
        int32_t cls = -1;
        const int32_t result = SCR_SELECTOBJECT(nr, &cls, newrgb);
        takeClassKind(cls, Typ);
        return result;
    } catch (...) {
        exinfo::LogException("ISelectObjectByNr");
        return -2;
    }
}

int32_t TKamPic::ShowDragPonits(int32_t nr, int32_t col) { return SCR_STARTSIZEOBJECT(nr, col); }

int32_t TKamPic::DeleteAllObjects() {
    try {
        SCR_CLEAR();
        return 0;
    } catch (...) {
        exinfo::LogException("DeleteAllObjects");
        return -2;
    }
}

int32_t TKamPic::SetWindowTask(int32_t nr, Txask_t task, int32_t snl, float& R, float& mpx, float& mpy, float& kx,
                               float& ky, float& wi1, float& wi2) {
    try {
        return SCR_SETWINDOWTASK(nr, task, snl, &R, &mpx, &mpy, &kx, &ky, &wi1, &wi2);
    } catch (...) {
        exinfo::LogException("SetWindowTask");
        return -2;
    }
}

int32_t TKamPic::GetObjPar(int32_t nr, int32_t& col, float& angle, float& radius, int32_t& x1, int32_t& y1,
                           int32_t& x2, int32_t& y2) {
    return SCR_GETOBJECTPARAMS(nr, &col, &angle, &radius, &x1, &y1, &x2, &y2);
}

int32_t TKamPic::GetObjParRealworld(int32_t nr, int32_t& col, float& angle, float& radius, float& x1, float& y1,
                                    float& x2, float& y2) {
    return SCR_GETOBJECTPARAMSREALWORLD(nr, &col, &angle, &radius, &x1, &y1, &x2, &y2);
}

int32_t TKamPic::SetObjParRealworld(int32_t nr, int32_t col, float angle, float radius, float x1, float y1, float x2,
                                    float y2) {
    return SCR_SETOBJECTPARAMSREALWORLD(nr, col, angle, radius, x1, y1, x2, y2);
}

}  // namespace kxocx

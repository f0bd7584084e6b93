// The type library "ZVK_KX_OCX" of the components library: the interfaces,
// event interfaces, classes and enumerations through which hosts create the
// picture control, the status lamp and the overview navigator by ProgID
// ("ZVK_KX_OCX.ZVK_KX", "ZVK_KX_OCX.ZVK_LED", "ZVK_KX_OCX.ZVK_OverView") and
// drive them late-bound (platform/dispatch.h). The tables are constants
// compiled into the library; hosts read them through the objects
// (typeInfo, eventInfo, classInfo), through typeLib() and as the text of
// typeLibText().
#pragma once

#include <string>

#include "components/ocx_api.h"
#include "platform/dispatch_types.h"

namespace kxocx::ocx {

// DISPIDs of IZVK_KX.
enum KxId : disp::DispId {
    kCreateWND = 0xC9,
    kDblClick = 0xCA,
    kWithDialog = 0xCB,
    kGetptBits = 0xCC,
    kSetHandles = 0xCD,
    kAutoMeassure = 0xCE,
    kMyAddr = 0xCF,
    kZoomText = 0xD0,
    kPtBits = 0xD1,
    kColormode = 0xD2,
    kSource = 0xD3,
    kZoomFact = 0xD4,
    kCursorMode = 0xD5,
    kCursorArt = 0xD6,
    kLightTest = 0xD7,
    kLEDTested = 0xD8,
    kAutoLEDTest = 0xD9,
    kMoveColor = 0xDA,
    kShiftX = 0xDB,
    kShiftY = 0xDC,
    kKXMyProPixX = 0xDD,
    kKXMyProPixY = 0xDE,
    kReadPictureBuffer = 0xDF,
    kSetKXMyProPix = 0xE0,
    kTestLED = 0xE1,
    kICreateObject = 0xE2,
    kIDeleteObject = 0xE3,
    kShowDragPonits = 0xE4,
    kIMoveObject = 0xE5,
    kISizeObject = 0xE6,
    kSelectObjectByNr = 0xE7,
    kISelectObject = 0xE8,
    kIDeselectObject = 0xE9,
    kDeleteAllObjects = 0xEA,
    kSetWindowTask = 0xEB,
    kCalibrateHole = 0xEC,
    kScreenParamDlg = 0xED,
    kKXParamDlg = 0xEE,
    kReDraw = 0xEF,
    kSendTo = 0xF0,
    kICreateObjectByMouse = 0xF1,
    kIMoveObjectByMouse = 0xF2,
    kISizeObjectByMouse = 0xF3,
    kISelectObjectByMouse = 0xF4,
    kIDeselectObjectByMouse = 0xF5,
    kPrint = 0xF6,
    kSavePicDlg = 0xF7,
    kSaveBitmapDlg = 0xF8,
    kLoadPicDlg = 0xF9,
    kPrintPic = 0xFA,
    kLoadDXF = 0xFB,
    kSaveObjsAsDXF = 0xFC,
    kHideDXF = 0xFD,
    kShowdxf = 0xFE,
    kLoadContour = 0xFF,
    kSaveContour = 0x100,
    kSetObjParRealworld = 0x101,
    kGetObjPar = 0x102,
    kGetObjParRealworld = 0x103,
    kKxStandardFirst = 0x104,  // DoubleBuffered .. SetSubComponent follow from here
};

// DISPIDs every control's interface shares.
enum StandardId : disp::DispId {
    kEnabled = -514,
    kAboutBox = -552,
};

// DISPIDs of IZVK_LED and IZVK_OverView.
enum LedId : disp::DispId { kLedPCamPic = 0xC9, kLedState = 0xCA, kLedStandardFirst = 0xCB };
enum OverViewId : disp::DispId {
    kOvPCamPic = 0xC9,
    kOvInvisibleOn1 = 0xCA,
    kOvPicHandle = 0xCB,
    kOvSetZoomCenter = 0xCC,
    kOvStandardFirst = 0xCD,
};

// Event DISPIDs.
enum KxEventId : disp::DispId {
    kOnLEDTestResult = 0xC9,
    kOnMeassureResult = 0xCA,
    kOnMMove = 0xCB,
    kOnMUp = 0xCC,
    kOnMDown = 0xCD,
    kOnClick = 0xCE,
};
enum OverViewEventId : disp::DispId { kOvOnMUp = 0xC9 };

ZVK_KX_OCX_API extern const disp::InterfaceDesc kIZVK_KX;
ZVK_KX_OCX_API extern const disp::InterfaceDesc kIZVK_KXEvents;
ZVK_KX_OCX_API extern const disp::ClassDesc kZVK_KX;
ZVK_KX_OCX_API extern const disp::InterfaceDesc kIZVK_LED;
ZVK_KX_OCX_API extern const disp::InterfaceDesc kIZVK_LEDEvents;
ZVK_KX_OCX_API extern const disp::ClassDesc kZVK_LED;
ZVK_KX_OCX_API extern const disp::InterfaceDesc kIZVK_OverView;
ZVK_KX_OCX_API extern const disp::InterfaceDesc kIZVK_OverViewEvents;
ZVK_KX_OCX_API extern const disp::ClassDesc kZVK_OverView;

// The whole library: its 17 entries in order.
ZVK_KX_OCX_API const disp::TypeLibDesc& typeLib();
// The library as text (disp::typeLibText).
ZVK_KX_OCX_API std::string typeLibText();

}  // namespace kxocx::ocx

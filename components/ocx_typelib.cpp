// The constant tables of the type library "ZVK_KX_OCX". The order of every
// member table is the slot order of its dual interface; the identifiers were
// chosen once and never change.
#include "components/ocx_typelib.h"

#include "platform/dispatch.h"

namespace kxocx::ocx {

namespace {

using disp::enumType;
using disp::kBool;
using disp::kColor;
using disp::kInt32;
using disp::kSingle;
using disp::kString;
using disp::kUInt32;
using disp::kVoid;
using disp::MemberDesc;
using disp::ParamDesc;
using K = disp::MemberKind;

// ---- Enumerations ----

constexpr disp::EnumValue kMouseButtonValues[] = {{"mbLeft", 0}, {"mbRight", 1}, {"mbMiddle", 2}};
constexpr disp::EnumDesc kTxMouseButton{"TxMouseButton", kMouseButtonValues};

constexpr disp::EnumValue kColmodeValues[] = {{"kx_bw", 0}, {"kx_col", 1}};
// Type of the Colormode property of IZVK_KX. Like every enumeration in this file, its values run
// from 0 upward in table order, so each value equals its index.
constexpr disp::EnumDesc kTxcolmode{"Txcolmode", kColmodeValues};

// Twelve values, 0 to 11, with kx_norm at 7 in the middle; ZoomFact takes and returns them as
// TxZoom_t.
constexpr disp::EnumValue kZoomValues[] = {
    {"kx_x128", 0}, {"kx_x064", 1}, {"kx_x032", 2}, {"kx_x016", 3}, {"kx_x008", 4},  {"kx_x004", 5},
    {"kx_x002", 6}, {"kx_norm", 7}, {"kx_d02", 8},  {"kx_d04", 9},  {"kx_d08", 10}, {"kx_d16", 11},
};
constexpr disp::EnumDesc kTxZoom_t{"TxZoom_t", kZoomValues};

// CursorMode and CursorArt each have an enumeration of exactly two values, 0 and 1; any other
// integer lies outside them.
constexpr disp::EnumValue kCurmodeValues[] = {{"kx_CurOn", 0}, {"kx_CurOff", 1}};
constexpr disp::EnumDesc kTxcurmode{"Txcurmode", kCurmodeValues};

constexpr disp::EnumValue kCurartValues[] = {{"kx_CurSmall", 0}, {"kx_CurBig", 1}};
constexpr disp::EnumDesc kTxcurart{"Txcurart", kCurartValues};

// Thirteen values, 0 to 12, with kx_dummy at 0. This enumeration types the Typ field of
// kObjectFields and of kSelectByNr.
constexpr disp::EnumValue kObjectTypeValues[] = {
    {"kx_dummy", 0},           {"kx_Cross", 1},          {"kx_fixedCross", 2},       {"kx_HCross", 3},
    {"kx_HFixedCross", 4},     {"kx_Window", 5},         {"kx_Goniometer", 6},       {"kx_Radiusmeter", 7},
    {"kx_FixedGoniometer", 8}, {"kx_FixedRadiusmeter", 9}, {"kx_diffpointsX", 10}, {"kx_diffpointsY", 11},
    {"kx_diffpointsDiag", 12},
};
constexpr disp::EnumDesc kTxObjectType{"TxObjectType", kObjectTypeValues};

// Seventeen values, 0 to 16; in this library only the task parameter of SetWindowTask is typed
// with it.
constexpr disp::EnumValue kAskValues[] = {
    {"kx_Winkel", 0},       {"kx_Radien", 1},       {"kx_Kanten", 2},        {"kx_Schnittpunkt", 3},
    {"kx_W1X", 4},          {"kx_W2X", 5},          {"kx_W1Y", 6},           {"kx_W2Y", 7},
    {"kx_xAbs", 8},         {"kx_yAbs", 9},         {"kx_RadienAlle", 10},   {"kx_XMittelPixel", 11},
    {"kx_YMittelPixel", 12}, {"kx_KugelH", 13},     {"kx_KugelV", 14},       {"kx_RadiusTool", 15},
    {"kx_1Winkel", 16},
};
constexpr disp::EnumDesc kTxask_t{"Txask_t", kAskValues};

// Five values, 0 to 4, for the lamp's state property, which is the only enumeration IZVK_LED uses.
constexpr disp::EnumValue kLedStateValues[] = {
    {"LEDOK", 0}, {"LEDNotOK", 1}, {"LEDundefined", 2}, {"LEDON", 3}, {"LEDOFF", 4}};
constexpr disp::EnumDesc kTxLEDState{"TxLEDState", kLedStateValues};

// ---- Parameter lists ----

constexpr ParamDesc kFnam[] = {{"fnam", kString, true}};
// Shared by eleven methods: ICreateObject, IDeleteObject, IMoveObject, ISizeObject, ISelectObject,
// IDeselectObject and their five ByMouse forms. Editing this table therefore changes all eleven
// signatures at once. Every field sets the third flag, while kXY and kProPix leave it out.
constexpr ParamDesc kObjectFields[] = {
    {"Typ", enumType(kTxObjectType), true},
    {"nr", kInt32, true},
    {"xs", kInt32, true},
    {"ys", kInt32, true},
    {"xe", kInt32, true},
    {"ye", kInt32, true},
    {"angle", kSingle, true},
    {"radius", kSingle, true},
    {"mpx", kSingle, true},
    {"mpy", kSingle, true},
    {"oldrgb", kInt32, true},
    {"newrgb", kInt32, true},
};
// The two plain int32 coordinates of ReadPictureBuffer.
constexpr ParamDesc kXY[] = {{"x", kInt32}, {"y", kInt32}};
// The parameters of SetKXMyProPix. The properties KXMyProPixX and KXMyProPixY are declared
// get-only in kKxMembers, and this method takes the two single values.
constexpr ParamDesc kProPix[] = {{"MyProPixX", kSingle}, {"MyProPixY", kSingle}};
// The parameters of ShowDragPonits: an object number and a colour, both plain int32.
constexpr ParamDesc kNrCol[] = {{"nr", kInt32}, {"col", kInt32}};
// The parameters of SelectObjectByNr: nr is a plain input that picks the object, while Typ, oldrgb
// and newrgb set the flag.
constexpr ParamDesc kSelectByNr[] = {
    {"nr", kInt32}, {"Typ", enumType(kTxObjectType), true}, {"oldrgb", kInt32, true}, {"newrgb", kInt32, true}};
// The parameters of SetWindowTask: nr, task and snl are plain inputs, and the seven single values
// after them set the flag.
constexpr ParamDesc kWindowTask[] = {
    {"nr", kInt32},        {"task", enumType(kTxask_t)}, {"snl", kInt32},        {"R", kSingle, true},
    {"mpx", kSingle, true}, {"mpy", kSingle, true},      {"kx", kSingle, true},  {"ky", kSingle, true},
    {"wi1", kSingle, true}, {"wi2", kSingle, true},
};
// All four parameters of CalibrateHole set the flag, including the string actval.
constexpr ParamDesc kCalibrateHoleParams[] = {
    {"cx", kSingle, true}, {"cy", kSingle, true}, {"act", kInt32, true}, {"actval", kString, true}};
// SendTo takes a single plain int32.
constexpr ParamDesc kMsg[] = {{"msg", kInt32}};
// The parameters of the method named in lower case as print: four single borders, followed by
// squarePicture as int32 rather than bool.
constexpr ParamDesc kPrintParams[] = {{"leftBorder", kSingle},
                                      {"rightBorder", kSingle},
                                      {"topBorder", kSingle},
                                      {"bottomBorder", kSingle},
                                      {"squarePicture", kInt32}};
// The parameters of SetObjParRealworld: eight plain inputs, with the coordinates x1 to y2 as
// single.
constexpr ParamDesc kSetObjParRealworldParams[] = {
    {"nr", kInt32},     {"col", kInt32}, {"angle", kSingle}, {"radius", kSingle},
    {"x1", kSingle},    {"y1", kSingle}, {"x2", kSingle},    {"y2", kSingle},
};
// GetObjPar mirrors SetObjParRealworld. nr is plain and the other seven set the flag; x1 to y2 are
// int32, while angle and radius stay single.
constexpr ParamDesc kGetObjParParams[] = {
    {"nr", kInt32},          {"col", kInt32, true}, {"angle", kSingle, true}, {"radius", kSingle, true},
    {"x1", kInt32, true},    {"y1", kInt32, true},  {"x2", kInt32, true},     {"y2", kInt32, true},
};
// Differs from kGetObjParParams only in typing x1 to y2 as single.
constexpr ParamDesc kGetObjParRealworldParams[] = {
    {"nr", kInt32},          {"col", kInt32, true}, {"angle", kSingle, true}, {"radius", kSingle, true},
    {"x1", kSingle, true},   {"y1", kSingle, true}, {"x2", kSingle, true},    {"y2", kSingle, true},
};
// The only parameter of SetSubComponent, which is one of the standard members of every control.
constexpr ParamDesc kSubComponent[] = {{"IsSubComponent", kBool}};
// SetZoomCenter of the navigator takes single coordinates, unlike the int32 x and y of kXY.
constexpr ParamDesc kZoomCenter[] = {{"x", kSingle}, {"y", kSingle}};

// The class library's standard members of every windowed control, from the
// DISPID `first` on (Enabled and AboutBox have their fixed DISPIDs).
#define ZVK_STANDARD_MEMBERS(first)                                                         \
    {(first) + 0, "DoubleBuffered", K::PropertyGetPut, kBool},                             \
        {(first) + 1, "AlignDisabled", K::PropertyGet, kBool},                             \
        {(first) + 2, "VisibleDockClientCount", K::PropertyGet, kInt32},                   \
        {(first) + 3, "DrawTextBiDiModeFlagsReadingOnly", K::Method, kInt32},              \
        {kEnabled, "Enabled", K::PropertyGetPut, kBool},                                   \
        {(first) + 4, "InitiateAction", K::Method, kVoid},                                 \
        {(first) + 5, "IsRightToLeft", K::Method, kBool},                                  \
        {(first) + 6, "UseRightToLeftReading", K::Method, kBool},                          \
        {(first) + 7, "UseRightToLeftScrollBar", K::Method, kBool},                        \
        {(first) + 8, "Visible", K::PropertyGetPut, kBool},                                \
        {(first) + 9, "SetSubComponent", K::Method, kVoid, kSubComponent},                 \
        {kAboutBox, "AboutBox", K::Method, kVoid}

// ---- IZVK_KX ----

constexpr MemberDesc kKxMembers[] = {
    {kCreateWND, "CreateWND", K::Method, kVoid},
    {kDblClick, "DblClick", K::Method, kVoid},
    {kWithDialog, "WithDialog", K::Method, kBool, kFnam},
    {kGetptBits, "GetptBits", K::Method, kInt32},
    {kSetHandles, "SetHandles", K::Method, kVoid},
    {kAutoMeassure, "AutoMeassure", K::PropertyGetPut, kInt32},
    {kMyAddr, "MyAddr", K::PropertyGet, kInt32},
    {kZoomText, "ZoomText", K::PropertyGetPut, kString},
    {kPtBits, "PtBits", K::PropertyGetPut, kInt32},
    {kColormode, "Colormode", K::PropertyGetPut, enumType(kTxcolmode)},
    {kSource, "Source", K::PropertyGetPut, kInt32},
    {kZoomFact, "ZoomFact", K::PropertyGetPut, enumType(kTxZoom_t)},
    {kCursorMode, "CursorMode", K::PropertyGetPut, enumType(kTxcurmode)},
    {kCursorArt, "CursorArt", K::PropertyGetPut, enumType(kTxcurart)},
    {kLightTest, "LightTest", K::PropertyGetPut, kBool},
    {kLEDTested, "LEDTested", K::PropertyGet, kBool},
    {kAutoLEDTest, "AutoLEDTest", K::PropertyGetPut, kBool},
    {kMoveColor, "MoveColor", K::PropertyGetPut, kColor},
    {kShiftX, "ShiftX", K::PropertyGetPut, kSingle},
    {kShiftY, "ShiftY", K::PropertyGetPut, kSingle},
    {kKXMyProPixX, "KXMyProPixX", K::PropertyGet, kSingle},
    {kKXMyProPixY, "KXMyProPixY", K::PropertyGet, kSingle},
    {kReadPictureBuffer, "ReadPictureBuffer", K::Method, kInt32, kXY},
    {kSetKXMyProPix, "SetKXMyProPix", K::Method, kInt32, kProPix},
    {kTestLED, "TestLED", K::Method, kBool},
    {kICreateObject, "ICreateObject", K::Method, kInt32, kObjectFields},
    {kIDeleteObject, "IDeleteObject", K::Method, kInt32, kObjectFields},
    {kShowDragPonits, "ShowDragPonits", K::Method, kInt32, kNrCol},
    {kIMoveObject, "IMoveObject", K::Method, kInt32, kObjectFields},
    {kISizeObject, "ISizeObject", K::Method, kInt32, kObjectFields},
    {kSelectObjectByNr, "SelectObjectByNr", K::Method, kInt32, kSelectByNr},
    {kISelectObject, "ISelectObject", K::Method, kInt32, kObjectFields},
    {kIDeselectObject, "IDeselectObject", K::Method, kInt32, kObjectFields},
    {kDeleteAllObjects, "DeleteAllObjects", K::Method, kInt32},
    {kSetWindowTask, "SetWindowTask", K::Method, kInt32, kWindowTask},
    {kCalibrateHole, "CalibrateHole", K::Method, kInt32, kCalibrateHoleParams},
    {kScreenParamDlg, "ScreenParamDlg", K::Method, kInt32},
    {kKXParamDlg, "KXParamDlg", K::Method, kInt32},
    {kReDraw, "ReDraw", K::Method, kVoid},
    {kSendTo, "SendTo", K::Method, kInt32, kMsg},
    {kICreateObjectByMouse, "ICreateObjectByMouse", K::Method, kInt32, kObjectFields},
    {kIMoveObjectByMouse, "IMoveObjectByMouse", K::Method, kInt32, kObjectFields},
    {kISizeObjectByMouse, "ISizeObjectByMouse", K::Method, kInt32, kObjectFields},
    {kISelectObjectByMouse, "ISelectObjectByMouse", K::Method, kInt32, kObjectFields},
    {kIDeselectObjectByMouse, "IDeselectObjectByMouse", K::Method, kInt32, kObjectFields},
    {kPrint, "print", K::Method, kInt32, kPrintParams},
    {kSavePicDlg, "SavePicDlg", K::Method, kInt32, kFnam},
    {kSaveBitmapDlg, "SaveBitmapDlg", K::Method, kInt32, kFnam},
    {kLoadPicDlg, "LoadPicDlg", K::Method, kInt32, kFnam},
    {kPrintPic, "PrintPic", K::Method, kInt32},
    {kLoadDXF, "LoadDXF", K::Method, kInt32, kFnam},
    {kSaveObjsAsDXF, "SaveObjsAsDXF", K::Method, kInt32, kFnam},
    {kHideDXF, "HideDXF", K::Method, kInt32},
    {kShowdxf, "Showdxf", K::Method, kInt32},
    {kLoadContour, "LoadContour", K::Method, kInt32, kFnam},
    {kSaveContour, "SaveContour", K::Method, kInt32, kFnam},
    {kSetObjParRealworld, "SetObjParRealworld", K::Method, kInt32, kSetObjParRealworldParams},
    {kGetObjPar, "GetObjPar", K::Method, kInt32, kGetObjParParams},
    {kGetObjParRealworld, "GetObjParRealworld", K::Method, kInt32, kGetObjParRealworldParams},
    ZVK_STANDARD_MEMBERS(kKxStandardFirst),
};

// Event parameter lists start here. In each of them every entry, the leading dummy included, sets
// the flag.
constexpr ParamDesc kLedTestResult[] = {{"dummy", kInt32, true}, {"state", kInt32, true}};
// Typ is a plain int32 here, not the TxObjectType enumeration.
constexpr ParamDesc kMeassureResult[] = {{"dummy", kInt32, true},
                                         {"Typ", kInt32, true},
                                         {"state", kInt32, true},
                                         {"xr", kSingle, true},
                                         {"yr", kSingle, true}};
// Used twice: by OnMMove of the picture control and by OnMUp of the navigator. x and y are int32,
// each followed by its single counterpart xr or yr.
constexpr ParamDesc kMouseEreig[] = {{"dummy", kInt32, true},
                                     {"x", kInt32, true},
                                     {"xr", kSingle, true},
                                     {"y", kInt32, true},
                                     {"yr", kSingle, true}};
// Shared by OnMUp and OnMDown of the picture control; btn and shift are plain int32, not typed
// with TxMouseButton.
constexpr ParamDesc kMouseUpDown[] = {{"dummy", kInt32, true},
                                      {"btn", kInt32, true},
                                      {"shift", kInt32, true},
                                      {"x", kInt32, true},
                                      {"y", kInt32, true}};

// Event DISPIDs 0xC9 to 0xCE in table order; OnClick carries no parameters.
constexpr MemberDesc kKxEvents[] = {
    {kOnLEDTestResult, "OnLEDTestResult", K::Method, kVoid, kLedTestResult},
    {kOnMeassureResult, "OnMeassureResult", K::Method, kVoid, kMeassureResult},
    {kOnMMove, "OnMMove", K::Method, kVoid, kMouseEreig},
    {kOnMUp, "OnMUp", K::Method, kVoid, kMouseUpDown},
    {kOnMDown, "OnMDown", K::Method, kVoid, kMouseUpDown},
    {kOnClick, "OnClick", K::Method, kVoid},
};

// ---- IZVK_LED ----

constexpr MemberDesc kLedMembers[] = {
    {kLedPCamPic, "PCamPic", K::PropertyGetPut, kInt32},
    {kLedState, "state", K::PropertyGetPut, enumType(kTxLEDState)},
    ZVK_STANDARD_MEMBERS(kLedStandardFirst),
};

// ---- IZVK_OverView ----

constexpr MemberDesc kOverViewMembers[] = {
    {kOvPCamPic, "PCamPic", K::PropertyGetPut, kInt32},
    {kOvInvisibleOn1, "InvisibleOn1", K::PropertyGetPut, kBool},
    {kOvPicHandle, "PicHandle", K::PropertyGet, kUInt32},
    {kOvSetZoomCenter, "SetZoomCenter", K::Method, kInt32, kZoomCenter},
    ZVK_STANDARD_MEMBERS(kOvStandardFirst),
};

// The navigator's only event. Its DISPID 0xC9 is also used by OnLEDTestResult and PCamPic, since a
// DISPID only has to be unique within its own interface.
constexpr MemberDesc kOverViewEvents[] = {
    {kOvOnMUp, "OnMUp", K::Method, kVoid, kMouseEreig},
};

#undef ZVK_STANDARD_MEMBERS

}  // namespace

// Defined outside the anonymous namespace, so the extern declarations in ocx_typelib.h give these
// constexpr objects external linkage; they are exported and are the same objects kEntries lists.
// With kKxStandardFirst at 0x104, the standard block runs from DoubleBuffered at 0x104 to
// SetSubComponent at 0x10D. Enabled and AboutBox keep -514 and -552. Slots follow table order, so
// Enabled is the fifth slot of that block.
constexpr disp::InterfaceDesc kIZVK_KX{"IZVK_KX", "Dispatch-Schnittstelle für ZVK_KX-Element",
                                       "{6B1D3A70-2C4E-4F8A-9D31-7E5A0C2B4101}", disp::kDualInterface, kKxMembers};
// The event interface of the picture control, whose members are the six entries of kKxEvents.
constexpr disp::InterfaceDesc kIZVK_KXEvents{"IZVK_KXEvents", "Ereignis-Schnittstelle für ZVK_KX-Element",
                                             "{6B1D3A70-2C4E-4F8A-9D31-7E5A0C2B4102}", disp::kEventInterface,
                                             kKxEvents};
// A class entry refers to its default interface and its event interface by address. All three
// classes carry kCreatable | kControl.
constexpr disp::ClassDesc kZVK_KX{"ZVK_KX", "ZVK_KX Element", "{6B1D3A70-2C4E-4F8A-9D31-7E5A0C2B4103}",
                                  disp::kCreatable | disp::kControl, &kIZVK_KX, &kIZVK_KXEvents};

// kLedStandardFirst at 0xCB places the standard members at 0xCB to 0xD4, directly after state at
// 0xCA.
constexpr disp::InterfaceDesc kIZVK_LED{"IZVK_LED", "Dispatch-Schnittstelle für ZVK_LED-Element",
                                        "{6B1D3A70-2C4E-4F8A-9D31-7E5A0C2B4111}", disp::kDualInterface,
                                        kLedMembers};
// The member list is empty: the lamp describes an event interface a host can find, but no event is
// declared on it.
constexpr disp::InterfaceDesc kIZVK_LEDEvents{"IZVK_LEDEvents", "Ereignis-Schnittstelle für ZVK_LED-Element",
                                              "{6B1D3A70-2C4E-4F8A-9D31-7E5A0C2B4112}", disp::kEventInterface,
                                              {}};
// The lamp class, pairing IZVK_LED with its empty event interface.
constexpr disp::ClassDesc kZVK_LED{"ZVK_LED", "ZVK_LED Element", "{6B1D3A70-2C4E-4F8A-9D31-7E5A0C2B4113}",
                                   disp::kCreatable | disp::kControl, &kIZVK_LED, &kIZVK_LEDEvents};

// With kOvStandardFirst at 0xCD, the standard members run from DoubleBuffered at 0xCD to
// SetSubComponent at 0xD6, after SetZoomCenter at 0xCC.
constexpr disp::InterfaceDesc kIZVK_OverView{"IZVK_OverView", "Dispatch-Schnittstelle für ZVK_OverView-Element",
                                             "{6B1D3A70-2C4E-4F8A-9D31-7E5A0C2B4121}", disp::kDualInterface,
                                             kOverViewMembers};
// The navigator's event interface, holding the single OnMUp of kOverViewEvents.
constexpr disp::InterfaceDesc kIZVK_OverViewEvents{"IZVK_OverViewEvents",
                                                   "Ereignis-Schnittstelle für ZVK_OverView-Element",
                                                   "{6B1D3A70-2C4E-4F8A-9D31-7E5A0C2B4122}",
                                                   disp::kEventInterface, kOverViewEvents};
// The navigator class; its event table, unlike the lamp's, is not empty.
constexpr disp::ClassDesc kZVK_OverView{"ZVK_OverView", "ZVK_OverView Element",
                                        "{6B1D3A70-2C4E-4F8A-9D31-7E5A0C2B4123}", disp::kCreatable | disp::kControl,
                                        &kIZVK_OverView, &kIZVK_OverViewEvents};

namespace {

// One array mixes interfaces, classes and enumerations, each converted to a TypeEntry. The order
// is the library's entry order: for each control come its interface, event interface and class,
// then the enumerations it uses. The picture control's seven enumerations come before the lamp's
// entries.
constexpr disp::TypeEntry kEntries[] = {
    kIZVK_KX,      kIZVK_KXEvents, kZVK_KX,        kTxMouseButton, kTxcolmode,     kTxZoom_t,
    kTxcurmode,    kTxcurart,      kTxObjectType,  kTxask_t,       kIZVK_LED,      kIZVK_LEDEvents,
    kZVK_LED,      kTxLEDState,    kIZVK_OverView, kIZVK_OverViewEvents, kZVK_OverView,
};
// Keeps the count of 17 stated in ocx_typelib.h. Adding or removing an entry needs both this count
// and that comment changed, or the build fails here.
static_assert(std::size(kEntries) == 17);

// The library's name, help text and identifier, spanning all seventeen entries of kEntries.
constexpr disp::TypeLibDesc kTypeLib{"ZVK_KX_OCX", "ZVK_KX_OCX Bibliothek", "{6B1D3A70-2C4E-4F8A-9D31-7E5A0C2B4100}",
                                     1, 0, 0x409, kEntries};
// Evaluated at compile time, so any problem disp::typeLibProblem finds in these tables stops the
// build.
static_assert(!disp::typeLibProblem(kTypeLib));

}  // namespace

// Returns the static constant itself, so the reference stays valid for the whole run of the
// program.
const disp::TypeLibDesc& typeLib() { return kTypeLib; }

// Builds a new string from kTypeLib on every call.
std::string typeLibText() { return disp::typeLibText(kTypeLib); }

}  // namespace kxocx::ocx

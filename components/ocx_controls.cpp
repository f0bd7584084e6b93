/*
 * Presents the picture control, the lamp and the navigator to hosts as dispatch objects. Each
 * wrapper owns its widget; invokeMember first tries the standard members by name, then forwards
 * the rest by dispatch id to the widget, with in/out parameters copied into locals, passed by
 * reference and written back into the call's arguments. Widget signals become host events, raised
 * only while a sink is attached. The factories are registered when the library loads, and they
 * build wrappers on the GUI thread of a QApplication only. The exported Dll functions hand the
 * same server description to the dispatch layer.
 */
#include "components/ocx_controls.h"

#include <QApplication>
#include <QPointer>
#include <QThread>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "ZVK_KXBd.h"
#include "components/campic.h"
#include "components/led.h"
#include "components/ocx_typelib.h"
#include "components/overview.h"

namespace kxocx::ocx {

// Shows a control's information box (components/ocx_about.cpp).
void showInfoBox(const char* className, const QPixmap& image);
// The image of a control in its toolbox and its information box.
QPixmap controlImage(const char* className);

namespace {

using disp::Access;
using disp::CallArgs;
using disp::MemberDesc;
using disp::Variant;

QString fromText(const std::string& s) { return QString::fromStdString(s); }
std::string toText(const QString& s) { return s.toStdString(); }

// Enumerations travel as int32; the controls keep their byte value.
template <typename E>
E enumValue(int32_t v) {
    // Only the low byte survives: a host value of 258 becomes 2, and -1 becomes 255.
    return static_cast<E>(static_cast<uint8_t>(v));
}

// ---- The common part of the three controls ---------------------------------

class OcxControl : public disp::Object {
public:
    OcxControl(const disp::ClassDesc& cls, QWidget* widget) : Object(cls), widget_(widget) {}
    // QPointer reads null when the host has already destroyed the widget, so deleting it again is
    // a no-op.
    ~OcxControl() override { delete widget_.data(); }

    QWidget* widget() const { return widget_.data(); }

protected:
    // The wrapped widget; a member called after the host destroyed it fails.
    template <typename W>
    W& wrapped() const {
        // This check lets every member call on a destroyed widget fail with an exception rather
        // than touch freed memory.
        if (!widget_) throw std::runtime_error("the control's window is gone");
        return static_cast<W&>(*widget_.data());
    }

    // The class library's standard members, matched by name. False for any
    // other member.
    bool invokeStandard(const MemberDesc& member, Access access, CallArgs& args) {
        // Names are tested before any dispatch id, so a standard name handled here never reaches a
        // control's own switch.
        const std::string_view name = member.name;
        QWidget& w = wrapped<QWidget>();
        const bool rtl = w.layoutDirection() == Qt::RightToLeft;
        if (name == "DoubleBuffered") {
            // Qt paints every widget through its backing store: there is
            // nothing to switch. The value written is kept and reported.
            if (access == Access::Get) args.result<bool>() = doubleBuffered_;
            else doubleBuffered_ = args.at<bool>(0);
        } else if (name == "AlignDisabled") {
            args.result<bool>() = false;  // Qt's layouts have no switch for this
        } else if (name == "VisibleDockClientCount") {
            args.result<int32_t>() = 0;  // the controls dock nothing
        } else if (name == "DrawTextBiDiModeFlagsReadingOnly") {
            // Reported as a flag value rather than a bool, unlike the other right-to-left members.
            args.result<int32_t>() = rtl ? 0x20000 : 0;  // right-to-left reading flag
        } else if (name == "Enabled") {
            if (access == Access::Get) args.result<bool>() = w.isEnabled();
            else w.setEnabled(args.at<bool>(0));
        } else if (name == "InitiateAction") {
            // No action is bound to the controls: nothing to update.
        } else if (name == "IsRightToLeft" || name == "UseRightToLeftReading" ||
                   name == "UseRightToLeftScrollBar") {
            // All three members answer from the same layout direction, and none of them writes it.
            args.result<bool>() = rtl;
        } else if (name == "Visible") {
            // The widget's own flag, whatever its parent shows.
            if (access == Access::Get) args.result<bool>() = !w.isHidden();
            else w.setVisible(args.at<bool>(0));
        } else if (name == "SetSubComponent") {
            // Qt has no sub-component flag: the value is kept.
            subComponent_ = args.at<bool>(0);
        } else if (name == "AboutBox") {
            // The class name picks both the toolbox image and the text of the information box.
            const char* className = classInfo()->name;
            showInfoBox(className, controlImage(className));
        } else {
            // False tells invokeMember to go on to the control's own members by dispatch id.
            return false;
        }
        return true;
    }

    // Reached for an id the class describes but no switch handles; it throws instead of returning
    // an empty result.
    [[noreturn]] static void unknown(const MemberDesc& member) {
        throw std::logic_error(std::string("no forwarding for ") + member.name);
    }

private:
    QPointer<QWidget> widget_;
    bool doubleBuffered_ = false;
    bool subComponent_ = false;
};

// Widgets are made on the GUI thread of a Qt application only.
void requireGuiThread() {
    // The cast fails for a QCoreApplication or a QGuiApplication, which cannot host widgets.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw std::runtime_error("the controls need a Qt application");
    // Widgets belong to the thread of the application object, so making them anywhere else is
    // refused.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        throw std::runtime_error("the controls are made on the application's GUI thread");
}

// ---- ZVK_KX ----------------------------------------------------------------

// The low 32 bits of an address: what crosses the dispatch boundary.
int32_t low32(intptr_t address) { return static_cast<int32_t>(static_cast<uint32_t>(address)); }

// Zero when the library has no debug block; kPtBits then takes any value written as given.
intptr_t frameBuffer1() {
    const TDebugBlock* block = KXB_GETDEBUGPTR();
    return block ? reinterpret_cast<intptr_t>(block->frameBuffer1) : 0;
}

using ObjectMethod = int32_t (TKamPic::*)(TxObjectType&, int32_t&, int32_t&, int32_t&, int32_t&, int32_t&, float&,
                                          float&, float&, float&, int32_t&, int32_t&);

// Wraps TKamPic: nearly every member maps one to one onto a getter, a setter or a method of the
// picture control.
class ZvkKx final : public OcxControl {
public:
    // The events are connected in the constructor, so they are already in place before the host's
    // first call.
    ZvkKx() : OcxControl(kZVK_KX, new TKamPic) { hookEvents(pic()); }

protected:
    void invokeMember(const MemberDesc& m, Access access, CallArgs& a) override {
        if (invokeStandard(m, access, a)) return;
        TKamPic& p = pic();
        const bool get = access == Access::Get;
        switch (m.id) {
            case kCreateWND: p.CreateWnd(); break;
            // Accepted and answered with nothing, so a host call here neither fails nor has an
            // effect.
            case kDblClick: break;  // the double-click reaction does nothing
            case kWithDialog: {
                // The file name goes both ways: WithDialog may change it, and the changed text is
                // written back to argument 0.
                QString fnam = fromText(a.at<std::string>(0));
                a.result<bool>() = p.WithDialog(fnam);
                a.at<std::string>(0) = toText(fnam);
                break;
            }
            // Addresses cross as their low 32 bits only; on 64-bit hosts the high bits are lost.
            case kGetptBits: a.result<int32_t>() = low32(p.GetptBits()); break;
            case kSetHandles: p.SetHandles(); break;
            case kAutoMeassure:
                if (get) a.result<int32_t>() = p.AutoMeassure();
                else p.setAutoMeassure(a.at<int32_t>(0));
                break;
            // The control's number is cut to 32 bits here, while the lamp and the navigator link
            // by the full intptr_t.
            case kMyAddr: a.result<int32_t>() = static_cast<int32_t>(p.MyAddr()); break;
            case kZoomText:
                if (get) a.result<std::string>() = toText(p.ZoomText());
                else p.setZoomText(fromText(a.at<std::string>(0)));
                break;
            case kPtBits:
                if (get) {
                    a.result<int32_t>() = low32(p.PtBits());
                } else {
                    const int32_t v = a.at<int32_t>(0);
                    const intptr_t buffer = frameBuffer1();
                    // The host only ever sees the low 32 bits of frameBuffer1, so writing those
                    // back restores the full address: buffer 0x7F0012345678 reads as 0x12345678,
                    // and writing 0x12345678 sets 0x7F0012345678. Any other value is widened from
                    // int32 as it stands.
                    p.setPtBits(buffer != 0 && v == low32(buffer) ? buffer : static_cast<intptr_t>(v));
                }
                break;
            case kColormode:
                if (get) a.result<int32_t>() = p.Colormode();
                else p.setColormode(enumValue<colmode>(a.at<int32_t>(0)));
                break;
            case kSource:
                if (get) a.result<int32_t>() = p.Source();
                else p.setSource(a.at<int32_t>(0));
                break;
            case kZoomFact:
                if (get) a.result<int32_t>() = p.ZoomFact();
                else p.setZoomFact(enumValue<Zoom_t>(a.at<int32_t>(0)));
                break;
            case kCursorMode:
                if (get) a.result<int32_t>() = p.CursorMode();
                else p.setCursorMode(enumValue<curmode>(a.at<int32_t>(0)));
                break;
            case kCursorArt:
                if (get) a.result<int32_t>() = p.CursorArt();
                else p.setCursorArt(enumValue<curart>(a.at<int32_t>(0)));
                break;
            case kLightTest:
                if (get) a.result<bool>() = p.LightTest();
                else p.setLightTest(a.at<bool>(0));
                break;
            case kLEDTested: a.result<bool>() = p.LEDTested(); break;
            case kAutoLEDTest:
                if (get) a.result<bool>() = p.AutoLEDTest();
                else p.setAutoLEDTest(a.at<bool>(0));
                break;
            case kMoveColor:
                if (get) a.result<uint32_t>() = p.MoveColor();
                else p.setMoveColor(a.at<uint32_t>(0));
                break;
            case kShiftX:
                if (get) a.result<float>() = p.ShiftX();
                else p.setShiftX(a.at<float>(0));
                break;
            case kShiftY:
                if (get) a.result<float>() = p.ShiftY();
                else p.setShiftY(a.at<float>(0));
                break;
            case kKXMyProPixX: a.result<float>() = p.KXMyProPixX(); break;
            case kKXMyProPixY: a.result<float>() = p.KXMyProPixY(); break;
            // Both arguments are passed by value, and nothing is written back.
            case kReadPictureBuffer: a.result<int32_t>() = p.ReadPictureBuffer(a.at<int32_t>(0), a.at<int32_t>(1)); break;
            case kSetKXMyProPix: a.result<int32_t>() = p.SetKXMyProPix(a.at<float>(0), a.at<float>(1)); break;
            case kTestLED: a.result<bool>() = p.TestLED(); break;
            case kICreateObject: objectMethod(a, &TKamPic::ICreateObject); break;
            case kIDeleteObject: objectMethod(a, &TKamPic::IDeleteObject); break;
            case kShowDragPonits: a.result<int32_t>() = p.ShowDragPonits(a.at<int32_t>(0), a.at<int32_t>(1)); break;
            case kIMoveObject: objectMethod(a, &TKamPic::IMoveObject); break;
            case kISizeObject: objectMethod(a, &TKamPic::ISizeObject); break;
            case kSelectObjectByNr: {
                // Argument 0 is input only; arguments 1 to 3 are in/out and go back to the host
                // after the call.
                TxObjectType typ = enumValue<TxObjectType>(a.at<int32_t>(1));
                int32_t oldrgb = a.at<int32_t>(2), newrgb = a.at<int32_t>(3);
                a.result<int32_t>() = p.SelectObjectByNr(a.at<int32_t>(0), typ, oldrgb, newrgb);
                a.at<int32_t>(1) = typ;
                a.at<int32_t>(2) = oldrgb;
                a.at<int32_t>(3) = newrgb;
                break;
            }
            case kISelectObject: objectMethod(a, &TKamPic::ISelectObject); break;
            case kIDeselectObject: objectMethod(a, &TKamPic::IDeselectObject); break;
            case kDeleteAllObjects: a.result<int32_t>() = p.DeleteAllObjects(); break;
            case kSetWindowTask:
                // Eleven arguments in order: the number, the task as a byte enumeration, an int32,
                // then seven floats; none of them is written back.
                a.result<int32_t>() = p.SetWindowTask(a.at<int32_t>(0), enumValue<Txask_t>(a.at<int32_t>(1)),
                                                      a.at<int32_t>(2), a.at<float>(3), a.at<float>(4),
                                                      a.at<float>(5), a.at<float>(6), a.at<float>(7),
                                                      a.at<float>(8), a.at<float>(9));
                break;
            case kCalibrateHole: {
                QString actval = fromText(a.at<std::string>(3));
                // The text argument sits at index 3, after two floats and an int32, and is written
                // back after the call.
                a.result<int32_t>() = p.CalibrateHole(a.at<float>(0), a.at<float>(1), a.at<int32_t>(2), actval);
                a.at<std::string>(3) = toText(actval);
                break;
            }
            case kScreenParamDlg: a.result<int32_t>() = p.ScreenParamDlg(); break;
            case kKXParamDlg: a.result<int32_t>() = p.KXParamDlg(); break;
            case kReDraw: p.ReDraw(); break;
            case kSendTo: a.result<int32_t>() = p.SendTo(a.at<int32_t>(0)); break;
            case kICreateObjectByMouse: objectMethod(a, &TKamPic::ICreateObjectByMouse); break;
            case kIMoveObjectByMouse: objectMethod(a, &TKamPic::IMoveObjectByMouse); break;
            case kISizeObjectByMouse: objectMethod(a, &TKamPic::ISizeObjectByMouse); break;
            case kISelectObjectByMouse: objectMethod(a, &TKamPic::ISelectObjectByMouse); break;
            case kIDeselectObjectByMouse: objectMethod(a, &TKamPic::IDeselectObjectByMouse); break;
            case kPrint:
                a.result<int32_t>() =
                    p.print(a.at<float>(0), a.at<float>(1), a.at<float>(2), a.at<float>(3), a.at<int32_t>(4));
                break;
            case kSavePicDlg: fileMethod(a, &TKamPic::SavePicDlg); break;
            case kSaveBitmapDlg: fileMethod(a, &TKamPic::SaveBitmapDlg); break;
            case kLoadPicDlg: fileMethod(a, &TKamPic::LoadPicDlg); break;
            case kPrintPic: a.result<int32_t>() = p.PrintPic(); break;
            case kLoadDXF: fileMethod(a, &TKamPic::LoadDXF); break;
            case kSaveObjsAsDXF: fileMethod(a, &TKamPic::SaveObjsAsDXF); break;
            case kHideDXF: a.result<int32_t>() = p.HideDXF(); break;
            case kShowdxf: a.result<int32_t>() = p.Showdxf(); break;
            case kLoadContour: fileMethod(a, &TKamPic::LoadContour); break;
            case kSaveContour: fileMethod(a, &TKamPic::SaveContour); break;
            case kSetObjParRealworld:
                a.result<int32_t>() = p.SetObjParRealworld(a.at<int32_t>(0), a.at<int32_t>(1), a.at<float>(2),
                                                           a.at<float>(3), a.at<float>(4), a.at<float>(5),
                                                           a.at<float>(6), a.at<float>(7));
                break;
            case kGetObjPar:
                a.result<int32_t>() = p.GetObjPar(a.at<int32_t>(0), a.at<int32_t>(1), a.at<float>(2), a.at<float>(3),
                                                  a.at<int32_t>(4), a.at<int32_t>(5), a.at<int32_t>(6),
                                                  a.at<int32_t>(7));
                break;
            case kGetObjParRealworld:
                a.result<int32_t>() = p.GetObjParRealworld(a.at<int32_t>(0), a.at<int32_t>(1), a.at<float>(2),
                                                           a.at<float>(3), a.at<float>(4), a.at<float>(5),
                                                           a.at<float>(6), a.at<float>(7));
                break;
            // Throws std::logic_error naming the member.
            default: unknown(m);
        }
    }

private:
    // Throws once the host has destroyed the widget, like every wrapped access.
    TKamPic& pic() const { return wrapped<TKamPic>(); }

    // The twelve object fields go into locals, the control's twin works on
    // them, and all twelve come back with the result.
    void objectMethod(CallArgs& a, ObjectMethod method) {
        // The indices are fixed: 0 is the type, 1 to 5 are int32, 6 to 9 are floats, and 10 and 11
        // are the two colours. Every object method of the picture control shares this layout.
        TxObjectType typ = enumValue<TxObjectType>(a.at<int32_t>(0));
        int32_t nr = a.at<int32_t>(1), xs = a.at<int32_t>(2), ys = a.at<int32_t>(3), xe = a.at<int32_t>(4),
                ye = a.at<int32_t>(5);
        float angle = a.at<float>(6), radius = a.at<float>(7), mpx = a.at<float>(8), mpy = a.at<float>(9);
        int32_t oldrgb = a.at<int32_t>(10), newrgb = a.at<int32_t>(11);
        // The member pointer lets one routine serve all nine object methods, those by mouse
        // included.
        a.result<int32_t>() = (pic().*method)(typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb);
        // The enumeration goes back as int32, widened from its byte value.
        a.at<int32_t>(0) = typ;
        a.at<int32_t>(1) = nr;
        a.at<int32_t>(2) = xs;
        a.at<int32_t>(3) = ys;
        a.at<int32_t>(4) = xe;
        a.at<int32_t>(5) = ye;
        a.at<float>(6) = angle;
        a.at<float>(7) = radius;
        a.at<float>(8) = mpx;
        a.at<float>(9) = mpy;
        a.at<int32_t>(10) = oldrgb;
        a.at<int32_t>(11) = newrgb;
    }

    // Serves each file method whose only parameter is the file name, in and out, at argument 0.
    void fileMethod(CallArgs& a, int32_t (TKamPic::*method)(QString&)) {
        QString fnam = fromText(a.at<std::string>(0));
        a.result<int32_t>() = (pic().*method)(fnam);
        a.at<std::string>(0) = toText(fnam);
    }

    // The control initialisation: the picture control's events go to the
    // host's sink. The sink receives
    // the event's values by reference; what it writes goes back into the
    // control's variables, which the control does not read afterwards.
    void hookEvents(TKamPic& p) {
        // OnClick carries no values, so the event is raised with an empty argument list.
        QObject::connect(&p, &TKamPic::OnClick, [this] { raise(kOnClick, {}); });
        QObject::connect(&p, &TKamPic::OnLEDTestResult, [this](int32_t& dummy, int32_t& state) {
            // Each Variant refers to the signal's own variable, not a copy; that is how a sink's
            // writes reach the control.
            Variant args[] = {Variant::ref(dummy), Variant::ref(state)};
            raise(kOnLEDTestResult, args);
        });
        QObject::connect(&p, &TKamPic::OnMeassureResult,
                         [this](int32_t& dummy, int32_t& typ, int32_t& state, float& xr, float& yr) {
                             Variant args[] = {Variant::ref(dummy), Variant::ref(typ), Variant::ref(state),
                                               Variant::ref(xr), Variant::ref(yr)};
                             raise(kOnMeassureResult, args);
                         });
        QObject::connect(&p, &TKamPic::OnMMove, [this](int32_t& dummy, int32_t& x, float& xr, int32_t& y, float& yr) {
            Variant args[] = {Variant::ref(dummy), Variant::ref(x), Variant::ref(xr), Variant::ref(y),
                              Variant::ref(yr)};
            raise(kOnMMove, args);
        });
        // Builds one handler per dispatch id: OnMDown and OnMUp carry the same five values and
        // differ only in the event raised.
        const auto upDown = [this](disp::DispId id) {
            return [this, id](int32_t& dummy, int32_t& btn, int32_t& shift, int32_t& x, int32_t& y) {
                Variant args[] = {Variant::ref(dummy), Variant::ref(btn), Variant::ref(shift), Variant::ref(x),
                                  Variant::ref(y)};
                raise(id, args);
            };
        };
        QObject::connect(&p, &TKamPic::OnMDown, upDown(kOnMDown));
        QObject::connect(&p, &TKamPic::OnMUp, upDown(kOnMUp));
    }

    void raise(disp::DispId id, std::span<Variant> args) {
        // Without a sink the event is dropped and the reference arguments keep their values.
        if (hasEventSink()) fireEvent(id, args);
    }
};

// ---- ZVK_LED -----------------------------------------------------------------

class ZvkLed final : public OcxControl {
public:
    // Only State and PCamPic are forwarded; the lamp's other members are reached only through the
    // standard names.
    ZvkLed() : OcxControl(kZVK_LED, new TLED) {}

protected:
    void invokeMember(const MemberDesc& m, Access access, CallArgs& a) override {
        if (invokeStandard(m, access, a)) return;
        TLED& led = wrapped<TLED>();
        const bool get = access == Access::Get;
        switch (m.id) {
            case kLedPCamPic:
                // The full number is cut to 32 bits on the way out.
                if (get) a.result<int32_t>() = static_cast<int32_t>(led.PCamPic());
                else led.setPCamPic(a.at<int32_t>(0));
                break;
            case kLedState:
                if (get) a.result<int32_t>() = led.State();
                else led.setState(enumValue<LEDState>(a.at<int32_t>(0)));
                break;
            default: unknown(m);
        }
    }
};

// ---- ZVK_OverView ------------------------------------------------------------

class ZvkOverView final : public OcxControl {
public:
    // The widget was made a moment ago, so wrapped cannot throw here; the single event, OnMUp, is
    // hooked at once.
    ZvkOverView() : OcxControl(kZVK_OverView, new TOverViewPic) {
        QObject::connect(&wrapped<TOverViewPic>(), &TOverViewPic::OnMUp,
                         [this](int32_t& dummy, int32_t& x, float& xr, int32_t& y, float& yr) {
                             // The sink test comes first, so without a sink no arguments are even
                             // built.
                             if (!hasEventSink()) return;
                             Variant args[] = {Variant::ref(dummy), Variant::ref(x), Variant::ref(xr), Variant::ref(y),
                                               Variant::ref(yr)};
                             fireEvent(kOvOnMUp, args);
                         });
    }

protected:
    void invokeMember(const MemberDesc& m, Access access, CallArgs& a) override {
        if (invokeStandard(m, access, a)) return;
        TOverViewPic& nav = wrapped<TOverViewPic>();
        const bool get = access == Access::Get;
        switch (m.id) {
            case kOvPCamPic:
                if (get) a.result<int32_t>() = static_cast<int32_t>(nav.PCamPic());
                else nav.setPCamPic(a.at<int32_t>(0));
                break;
            case kOvInvisibleOn1:
                if (get) a.result<bool>() = nav.InvisibleOn1();
                else nav.setInvisibleOn1(a.at<bool>(0));
                break;
            // Returned as uint32 without any truncation step, unlike the picture control's
            // addresses.
            case kOvPicHandle: a.result<uint32_t>() = nav.PicHandle(); break;
            case kOvSetZoomCenter: a.result<int32_t>() = nav.SetZoomCenter(a.at<float>(0), a.at<float>(1)); break;
            default: unknown(m);
        }
    }
};

// ---- Factories -----------------------------------------------------------------

template <typename Control>
std::unique_ptr<disp::Dispatch> make() {
    // Throws before any widget exists, so a refused creation leaves nothing behind.
    requireGuiThread();
    return std::make_unique<Control>();
}

// Each class description is paired with the factory that makes its wrapper; the class lookups use
// this table.
disp::ClassFactory g_factories[] = {
    {kZVK_KX, &make<ZvkKx>},
    {kZVK_LED, &make<ZvkLed>},
    {kZVK_OverView, &make<ZvkOverView>},
};
// Ties the type library to the factories, and every export below hands this same object to the
// dispatch layer.
const disp::ServerDesc kServer{typeLib(), g_factories};

// The factories are known in the process as soon as the library is loaded.
const bool g_factoriesKnown = (disp::registerFactories(kServer), true);

}  // namespace

// Null for an object not made by these factories, and for one whose widget the host has destroyed.
QWidget* controlWidget(disp::Dispatch* object) {
    const auto* control = dynamic_cast<const OcxControl*>(object);
    return control ? control->widget() : nullptr;
}

const disp::ServerDesc& server() { return kServer; }

}  // namespace kxocx::ocx

// The exported entry points only forward to the dispatch layer with this library's server
// description.
int32_t DllRegisterServer() { return disp::registerServer(kxocx::ocx::server()); }
int32_t DllUnregisterServer() { return disp::unregisterServer(kxocx::ocx::server()); }
// Looks up the factory for classId within this server's table and answers it through factory.
int32_t DllGetClassObject(const char* classId, disp::ClassFactory** factory) {
    return disp::getClassObject(kxocx::ocx::server(), classId, factory);
}
int32_t DllCanUnloadNow() { return disp::canUnloadNow(kxocx::ocx::server()); }

// The three controls of the components library as dispatch objects: ZVK_KX
// wraps the picture control TKamPic, ZVK_LED the status lamp TLED and
// ZVK_OverView the overview navigator TOverViewPic (type library in
// components/ocx_typelib.h). A host creates them by ProgID
// (disp::createObject, once the library is registered), drives them
// late-bound by DISPID or name and receives their events through the sink
// it connects. Every member forwards to the wrapped widget: texts, booleans
// and enumerations are converted on each call and every by-reference value
// is copied back.
//
// A Qt host embeds the wrapped widget in its own form:
//
//   std::shared_ptr<disp::Dispatch> kx;
//   disp::createObject("ZVK_KX_OCX.ZVK_KX", &kx);
//   QWidget* picture = kxocx::ocx::controlWidget(kx.get());
//   picture->setParent(form);
//
// The widget lives as long as the object: releasing the last reference
// destroys it. Should the host destroy the widget first (with its form),
// the object stays and every member then fails with the exception failure.
//
// Addresses cross the boundary as int32: MyAddr is the control's number
// among the live picture controls, which PCamPic of a lamp or a navigator
// takes; PtBits and GetptBits hand out the low 32 bits of the frame
// buffer's address, and writing that value back restores the full address.
//
// The objects belong to the thread that made them (the host's GUI thread,
// with a QApplication): a call from another thread fails with
// disp::kWrongThread and does nothing.
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "components/ocx_api.h"
#include "platform/dispatch.h"

namespace kxocx::ocx {

// The widget a control object wraps (TKamPic, TLED or TOverViewPic); null
// for any other object and once the widget is gone.
ZVK_KX_OCX_API QWidget* controlWidget(disp::Dispatch* object);

// Runs a control's information box ("Info", modal) and returns when it is
// closed. The default shows it with exec(); a host or a test may take the
// person's part.
using InfoBoxHook = std::function<void(QDialog& box)>;
// Installs a hook; an empty one brings back exec().
ZVK_KX_OCX_API void setInfoBoxHook(InfoBoxHook hook);

// What the library offers: its type library and one factory per class.
ZVK_KX_OCX_API const disp::ServerDesc& server();

}  // namespace kxocx::ocx

// The entry points of the server library (platform/dispatch_registry.h).
extern "C" {
ZVK_KX_OCX_API int32_t DllRegisterServer();
ZVK_KX_OCX_API int32_t DllUnregisterServer();
ZVK_KX_OCX_API int32_t DllGetClassObject(const char* classId, disp::ClassFactory** factory);
ZVK_KX_OCX_API int32_t DllCanUnloadNow();
}

#include "station/scr_compose.h"

#include "dxf/hd_dxf.h"
#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "measure/scro_draw.h"
#include "measure/scro_hit.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/exceptioninfo.h"
#include "platform/guarded_step.h"
#include "platform/image.h"
#include "platform/numeric.h"
#include "station/scr_common.h"

namespace scr {

namespace {

// The display's overlay has threads of its own: the library's end
// (FG_DEINIBS) ends them.
[[maybe_unused]] const bool g_overlayEndsWithLibrary = (fgio::setTakeDownStep(&hd::EndOverlayThreads), true);

// Display point -> overlay point: scroll offset and zoom origin removed.
plat::Point overlayOfDisplay(int32_t x, int32_t y) {
    const fgio::DisplayState& d = fgio::displayState();
    const scro::ZoomOrigin z = scro::GetZoomOrigin();
    return {plat::saturateToInt32(static_cast<int64_t>(x) - d.scrollX - z.x),
            plat::saturateToInt32(static_cast<int64_t>(y) - d.scrollY - z.y)};
}

void markSelected(int32_t n, int32_t colour) {
    if (n == scro::DxfPictureIndex)
        hd::Highlight(colour);
    else
        scro::MarkSelected(n, colour);
}

void unmarkSelected(int32_t n) {
    if (n == scro::DxfPictureIndex)
        hd::RestoreColours();
    else
        scro::UnmarkSelected(n);
}

}  // namespace

// ---- Hit test and selection ---------------------------------------------------------------

int32_t ObjectAtPoint(int32_t x, int32_t y) {
    kxb::LibGuard guard;
    const int32_t n = scro::ScreenObjectAt(x, y);
    if (n != -1) return n;
    // The drawing's extent is in device pixels: the zoom origin goes back on.
    if (const auto corners = hd::ExtentCorners()) {
        const scro::ZoomOrigin z = scro::GetZoomOrigin();
        const int32_t px = plat::saturateToInt32(static_cast<int64_t>(x) + z.x);
        const int32_t py = plat::saturateToInt32(static_cast<int64_t>(y) + z.y);
        if (scro::PolygonHit(*corners, px, py)) return scro::DxfPictureIndex;
    }
    return -1;
}

int32_t SelectAtPoint(int32_t x, int32_t y, int32_t colour, int32_t& cls) {
    scro::EnsureStarted();
    kxb::LibGuard guard;
    const plat::Point p = overlayOfDisplay(x, y);
    const int32_t n = ObjectAtPoint(p.x, p.y);
    cls = scro::kClassNone;
    if (n == -1) return kNothingThere;
    markSelected(n, colour);
    if (const scro::ScreenObjectSlot* s = scro::Slot(n)) cls = scro::classOfKind(s->kind);
    return n;
}

int32_t SelectObjectNr(int32_t n, int32_t& cls, int32_t colour) {
    scro::EnsureStarted();
    kxb::LibGuard guard;
    cls = scro::kClassNone;
    if (n < 0) return kNothingThere;
    markSelected(n, colour);
    if (const scro::ScreenObjectSlot* s = scro::Slot(n)) cls = scro::classOfKind(s->kind);
    return n;
}

int32_t DeselectObjectNr(int32_t n) {
    if (n < 0) return kNothingThere;
    unmarkSelected(n);
    return n;
}

int32_t DeselectAtPoint(int32_t x, int32_t y) {
    scro::EnsureStarted();
    kxb::LibGuard guard;
    const plat::Point p = overlayOfDisplay(x, y);
    const int32_t n = ObjectAtPoint(p.x, p.y);
    if (n == -1) return kNothingThere;
    unmarkSelected(n);
    return n;
}

// ---- The object pass ------------------------------------------------------------------------

void DrawAllObjects(int32_t bitmap) {
    plat::Dc dc = plat::Dc::forBitmap(bitmap);
    scro::EnsureStarted();
    kxb::LibGuard guard;
    scro::ScreenObjectStore& st = scro::Store();
    st.displayBitmap = bitmap;
    if (!dc.ok()) return;  // no target: nothing is drawn
    plat::DrawScope oneReport(dc);
    plat::DcSave keep(dc);
    scro::DrawScreenObjects(dc);
    // A view of the drawing that is not drawn within the pass is shown by a
    // display once it is: the drawing thread asks for it then.
    if (st.dxfShown) exinfo::guarded("drawallDXF", [&] { hd::displayOverlay(dc, &RedisplayIfNotLive); });
    scro::DrawPointChain(dc);
}

}  // namespace scr

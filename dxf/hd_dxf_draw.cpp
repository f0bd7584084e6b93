// Drawing the two holders into device contexts: the picture into the display
// and into bitmaps, the preview into the chooser's window or a context.
#include <algorithm>
#include <climits>

#include "dxf/DXF_DcCanvas.h"
#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_place.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/window.h"

namespace hd {

namespace {

// The preview is fitted into the window's client area less this much.
constexpr int32_t kPreviewShrink = 5;
constexpr int32_t kPreviewMargin = 2;

// Draws every entity list of the holder's draw list, in order (library lock held).
void drawHolder(KX_DXF_Object& holder, dxf::DXF_Object* drawing, plat::Dc& dc) {
    if (!drawing || !dc.ok()) return;
    PixelMap map = MakePixelMap(holder);
    plat::DcSave keep(dc);
    dxf::DcCanvas canvas(dc);
    const dxf::DrawContext context{canvas, &DxfWorldToPixel, &map, DrawingAngles(), holder.snap};
    for (const dxf::TreeLine& line : holder.drawList) {
        if (!line.list) continue;
        for (size_t i = 0; i < line.list->size(); ++i) {
            dxf::DXF_Entity* e = line.list->entity(i);
            // A block that an insert places is drawn there, not at its definition.
            if (const dxf::Block_* b = e->AsBlock(); b && holder.insertedBlocks.contains(b)) continue;
            e->Draw(context, nullptr);
        }
    }
}

void fitPreviewToExtents(KX_DXF_Object& preview, int32_t margin) {
    FitDxfToArea(preview, margin, margin, preview.extMin.x, preview.extMax.x, preview.extMin.y, preview.extMax.y,
                 /*independent=*/false);
}

}  // namespace

void drawOverlay(plat::Dc& dc) {
    EnsureStarted();
    kxb::LibGuard guard;
    OverlayState& st = State();
    if (const int32_t window = dc.windowId()) {
        if (const auto size = plat::windowClientSize(window)) {
            st.areaWidth = size->width;
            st.areaHeight = size->height;
        }
    }
    KX_DXF_Object& picture = PictureHolder();
    picture.displayMode = true;
    drawHolder(picture, PictureDrawing(), dc);
}

void DrawPictureIntoBitmap(int32_t bitmap) {
    EnsureStarted();
    if (bitmap == 0) return;
    kxb::LibGuard guard;
    OverlayState& st = State();
    if (const auto size = plat::bitmapSize(bitmap)) {
        st.areaWidth = size->width;
        st.areaHeight = size->height;
    }
    const TConRecord con = initype::overlayCon();
    FitTrueScale(PictureHolder(), con.uProPiX, con.uProPiY);
    plat::Dc dc = plat::Dc::forBitmap(bitmap);
    drawHolder(PictureHolder(), PictureDrawing(), dc);
}

void DrawPreviewIntoWindow(int32_t window) {
    EnsureStarted();
    kxb::LibGuard guard;
    OverlayState& st = State();
    if (st.previewBusy) return;
    struct Busy {
        bool& flag;
        explicit Busy(bool& f) : flag(f) { flag = true; }
        ~Busy() { flag = false; }
    } busy(st.previewBusy);

    KX_DXF_Object& preview = PreviewHolder();
    preview.displayMode = false;
    if (const auto size = plat::windowClientSize(window)) {
        st.areaWidth = size->width;
        st.areaHeight = size->height;
    }
    st.areaWidth = std::max(st.areaWidth, INT32_MIN + kPreviewShrink) - kPreviewShrink;
    st.areaHeight = std::max(st.areaHeight, INT32_MIN + kPreviewShrink) - kPreviewShrink;
    fitPreviewToExtents(preview, kPreviewMargin);
    plat::Dc dc = plat::Dc::forWindow(window);
    if (!dc.ok()) return;
    plat::DrawScope oneReport(dc);
    drawHolder(preview, PreviewDrawing(), dc);
}

void DrawPreviewIntoDc(plat::Dc& dc, int32_t width, int32_t height) {
    EnsureStarted();
    kxb::LibGuard guard;
    OverlayState& st = State();
    st.areaWidth = width;
    st.areaHeight = height;
    KX_DXF_Object& preview = PreviewHolder();
    fitPreviewToExtents(preview, 0);
    drawHolder(preview, PreviewDrawing(), dc);
}

}  // namespace hd

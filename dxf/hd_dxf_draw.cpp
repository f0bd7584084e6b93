// Drawing the two holders into device contexts: the picture into the display
// and into bitmaps, the preview into the chooser's window or a context.
#include <algorithm>
#include <array>
#include <climits>

#include "dxf/DXF_DcCanvas.h"
#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_place.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/profile.h"
#include "platform/window.h"

namespace hd {

namespace {

// The preview is fitted into the window's client area less this much.
constexpr int32_t kPreviewShrink = 5;
constexpr int32_t kPreviewMargin = 2;

// What drawing the entities between two drawn ones (indexes first < k <
// last) would have done to the snap point, all of them left out: from the
// last of them whose drawing sets it whatever it was, each that touches it.
// The steps are worked out once for a view.
void followSnap(KX_DXF_Object& holder, int64_t first, int64_t last, const dxf::DrawContext& context) {
    const std::vector<uint32_t>& snapping = holder.index.snapping;
    const auto lo = static_cast<size_t>(
        std::upper_bound(snapping.begin(), snapping.end(), first,
                         [](int64_t v, uint32_t i) { return v < static_cast<int64_t>(i); }) -
        snapping.begin());
    const auto hi = static_cast<size_t>(
        std::lower_bound(snapping.begin(), snapping.end(), last,
                         [](uint32_t i, int64_t v) { return static_cast<int64_t>(i) < v; }) -
        snapping.begin());
    auto stepOf = [&](size_t j) -> const dxf::SnapStep& {
        KX_DXF_Object::CachedStep& c = holder.snapSteps[j];
        if (c.view != holder.snapView) {
            c.step = holder.drawn[snapping[j]].entity->SnapStepAt(context, nullptr);
            c.view = holder.snapView;
        }
        return c.step;
    };
    size_t from = lo;
    for (size_t j = hi; j > lo; --j) {
        const dxf::SnapStep& step = stepOf(j - 1);
        if (step.kind == dxf::SnapStep::Kind::Sets ||
            (step.kind == dxf::SnapStep::Kind::Depends &&
             holder.drawn[snapping[j - 1]].entity->SetsSnapAt(context, nullptr))) {
            from = j - 1;
            break;
        }
    }
    for (size_t j = from; j < hi; ++j) {
        const dxf::SnapStep& step = stepOf(j);
        if (step.kind == dxf::SnapStep::Kind::Depends) holder.drawn[snapping[j]].entity->FollowSnap(context, nullptr);
        else dxf::ApplySnapStep(step, context.state);
    }
}

// The view a drawing maps with, as numbers to compare.
std::array<double, 16> viewKey(const PixelMap& map, const dxf::OverlayAngles& angles) {
    const ViewBlock& v = map.view;
    return {v.scaleX,         v.scaleY,         v.xMin,         v.xMax,           v.yMin,         v.yMax,
            v.centreX,        v.centreY,        map.borderPivot.x, map.borderPivot.y, map.rotationCentre.x,
            map.rotationCentre.y, map.shiftX,   map.shiftY,     angles.centre,    angles.border};
}

// Draws every entity of the holder's draw list that may reach the target's
// pixels, in order (library lock held).
void drawHolder(KX_DXF_Object& holder, dxf::DXF_Object* drawing, plat::Dc& dc) {
    if (!drawing || !dc.ok()) return;
    // Entities read settings as they draw (arcs the debug switch, each of
    // them): one display looks at each settings file once.
    plat::ProfileReadScope oneReading;
    PixelMap map = MakePixelMap(holder);
    const dxf::OverlayAngles angles = DrawingAngles();
    const plat::Size size = dc.size();
    const VisibleArea area = VisibleAreaOf(map, angles, size.width, size.height);
    plat::DcSave keep(dc);
    dxf::DcCanvas canvas(dc);
    const dxf::DrawContext context{canvas, &DxfWorldToPixel, &map, angles, holder.snap, 0, &DxfWorldToPlace};
    if (const auto key = viewKey(map, angles); key != holder.snapViewKey) {
        holder.snapViewKey = key;
        ++holder.snapView;
    }
    int64_t lastDrawn = -1;
    auto consider = [&](uint32_t i) {
        const DrawnEntity& d = holder.drawn[i];
        if (!d.always && !area.Shows(d)) return;
        if (d.ring && RingEnclosesTarget(map, angles, d, size.width, size.height)) return;
        followSnap(holder, lastDrawn, i, context);
        d.entity->Draw(context, nullptr);
        lastDrawn = i;
    };
    if (CandidatesOf(holder, area, holder.candidates)) {
        for (uint32_t i : holder.candidates) consider(i);
    } else {
        for (uint32_t i = 0; i < holder.drawn.size(); ++i) consider(i);
    }
    followSnap(holder, lastDrawn, static_cast<int64_t>(holder.drawn.size()), context);
}

void fitPreviewToExtents(KX_DXF_Object& preview, int32_t margin) {
    FitDxfToArea(preview, margin, margin, preview.extMin.x, preview.extMax.x, preview.extMin.y, preview.extMax.y,
                 /*independent=*/false);
}

}  // namespace

void drawOverlay(plat::Dc& dc) {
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
    kxb::LibGuard guard;
    OverlayState& st = State();
    st.areaWidth = width;
    st.areaHeight = height;
    KX_DXF_Object& preview = PreviewHolder();
    fitPreviewToExtents(preview, 0);
    drawHolder(preview, PreviewDrawing(), dc);
}

}  // namespace hd

// Overlay state, holders, views, fitting and zoom; object 2001 in the
// screen-object store.
#include "dxf/hd_dxf.h"

#include <algorithm>
#include <cmath>

#include "dxf/hd_dxf_internal.h"
#include "dxf/hd_dxf_place.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/liblock.h"

namespace hd {

namespace detail {

Overlay& overlay() {
    static Overlay* o = new Overlay;
    return *o;
}

bool usableSize(double v) { return std::isfinite(v) && v > 0.0; }

}  // namespace detail

namespace {

using detail::overlay;

kxb::FirstUse g_started;

// Picture pixels either side of the centre that a true-scale area shows.
constexpr double kHalfPicture = 256.0;

// Device pixels per drawing unit for n pixels over a range; 1 where the
// range is empty or not finite or the quotient is no usable scale.
double scaleFor(double pixels, double range) {
    if (range == 0.0 || !std::isfinite(range)) return 1.0;
    const double s = pixels / range;
    return std::isfinite(s) && s > 0.0 ? s : 1.0;
}

// The middle of two values without overflowing; 0 when not finite.
double middle(double a, double b) {
    const double m = a / 2.0 + b / 2.0;
    return std::isfinite(m) ? m : 0.0;
}

}  // namespace

// ---- Access ------------------------------------------------------------------------------

OverlayState& State() { return overlay().state; }
KX_DXF_Object& PictureHolder() { return overlay().picture; }
KX_DXF_Object& PreviewHolder() { return overlay().preview; }
dxf::DXF_Object* PictureDrawing() { return overlay().pictureDrawing.get(); }
dxf::DXF_Object* PreviewDrawing() { return overlay().previewDrawing.get(); }

void EnsureStarted() {
    // Library lock first, then the once-guard: the order every first-use
    // step of the library keeps.
    kxb::LibGuard guard;
    g_started.ensure([] {
        scro::OverlayHooks hooks;
        hooks.extentCorners = [] { return ExtentCorners(); };
        hooks.highlight = [](int32_t colour) { Highlight(colour); };
        hooks.restoreColours = [] { RestoreColours(); };
        hooks.draw = [](plat::Dc& dc) { drawOverlay(dc); };
        scro::SetOverlayHooks(std::move(hooks));
        return true;
    });
}

// ---- Fitting and zooming -------------------------------------------------------------------

void FitDxfToArea(KX_DXF_Object& holder, int32_t marginX, int32_t marginY, double xMin, double xMax, double yMin,
                  double yMax, bool independent) {
    kxb::LibGuard guard;
    OverlayState& st = State();
    const double areaW = st.areaWidth;
    const double areaH = st.areaHeight;
    const double w = areaW - 2.0 * marginX;
    const double h = areaH - 2.0 * marginY;
    double nx = w;
    double ny = h;
    if (!holder.displayMode) nx = ny = h <= w ? h : w;
    double sx = scaleFor(nx, xMax - xMin);
    double sy = scaleFor(ny, yMax - yMin);
    if (!independent) sx = sy = std::min(sx, sy);

    ViewBlock v;
    v.scaleX = sx;
    v.scaleY = sy;
    v.centreX = middle(xMax, xMin);
    v.centreY = middle(yMax, yMin);
    // The window uses the whole area; the margins only lowered the scale.
    v.xMin = v.centreX - (areaW / 2.0) / sx;
    v.xMax = v.centreX + (areaW / 2.0) / sx;
    v.yMin = v.centreY - (areaH / 2.0) / sy;
    v.yMax = v.centreY + (areaH / 2.0) / sy;
    holder.fittedView = v;
    holder.currentView = v;
    st.fitted = true;
}

void FitTrueScale(KX_DXF_Object& holder, double umPerPixelX, double umPerPixelY) {
    const double halfX = detail::usableSize(umPerPixelX) ? kHalfPicture * umPerPixelX / 1000.0 : 0.0;
    const double halfY = detail::usableSize(umPerPixelY) ? kHalfPicture * umPerPixelY / 1000.0 : 0.0;
    FitDxfToArea(holder, 0, 0, -halfX, halfX, -halfY, halfY, /*independent=*/true);
}

void ZoomView(KX_DXF_Object& holder, double f) {
    kxb::LibGuard guard;
    if (!State().fitted || !std::isfinite(f) || f <= 0.0) return;
    holder.savedView = holder.currentView;
    ViewBlock& v = holder.currentView;
    const double cx = middle(v.xMin, v.xMax);
    const double cy = middle(v.yMin, v.yMax);
    const double spanX = v.scaleX * (v.xMax - v.xMin);  // pixels, kept
    const double spanY = v.scaleY * (v.yMax - v.yMin);
    const double sx = v.scaleX / f;
    const double sy = v.scaleY / f;
    if (!std::isfinite(sx) || !std::isfinite(sy) || sx <= 0.0 || sy <= 0.0) return;
    v.scaleX = sx;
    v.scaleY = sy;
    v.xMin = cx - spanX / 2.0 / sx;
    v.xMax = cx + spanX / 2.0 / sx;
    v.yMin = cy - spanY / 2.0 / sy;
    v.yMax = cy + spanY / 2.0 / sy;
}

void RestoreView(KX_DXF_Object& holder) {
    kxb::LibGuard guard;
    holder.currentView = holder.savedView;
}

void FollowDisplayZoom() {
    EnsureStarted();
    kxb::LibGuard guard;
    const fgio::DisplayState& d = fgio::displayState();
    const double zoom = std::max(1, d.zoomFactor);
    const double previous = std::max(1, d.previousZoomFactor);
    KX_DXF_Object& picture = PictureHolder();
    RestoreView(picture);
    if (zoom == 1.0) picture.currentView = picture.fittedView;
    OverlayState& st = State();
    st.moveX = static_cast<float>(st.moveX * zoom / previous);
    st.moveY = static_cast<float>(st.moveY * zoom / previous);
    ZoomView(picture, 1.0 / zoom);
}

// ---- Draw list -----------------------------------------------------------------------------

void ListDrawing(KX_DXF_Object& holder, const dxf::DXF_Object& drawing) {
    kxb::LibGuard guard;
    holder.drawList.clear();
    holder.insertedBlocks.clear();
    std::vector<dxf::TreeLine> tree;
    drawing.ListTree(tree);
    for (dxf::TreeLine& line : tree)
        if (!line.list || line.list->size() > 0) holder.drawList.push_back(std::move(line));
    // Inserts stand in entity lists and inside blocks (one level: blocks are
    // not nested in blocks).
    auto note = [&](const dxf::DXF_Entity* e) {
        if (const auto* insert = dynamic_cast<const dxf::Insert_*>(e))
            if (insert->block()) holder.insertedBlocks.insert(insert->block());
    };
    for (const dxf::TreeLine& line : holder.drawList) {
        if (!line.list) continue;
        for (size_t i = 0; i < line.list->size(); ++i) {
            dxf::DXF_Entity* e = line.list->entity(i);
            note(e);
            if (const dxf::Block_* b = e->AsBlock())
                for (const auto& inner : b->entities()) note(inner.get());
        }
    }
}

// ---- Showing -------------------------------------------------------------------------------

void Hide() {
    EnsureStarted();
    kxb::LibGuard guard;
    scro::Store().dxfShown = false;
}

void Show() {
    EnsureStarted();
    kxb::LibGuard guard;
    if (State().drawingLoaded) scro::Store().dxfShown = true;
}

// ---- Object 2001 ---------------------------------------------------------------------------

std::optional<std::array<plat::Point, 4>> ExtentCorners() {
    EnsureStarted();
    kxb::LibGuard guard;
    if (!PictureDrawing()) return std::nullopt;
    const KX_DXF_Object& h = PictureHolder();
    const dxf::Point3D corners[4] = {{h.extMin.x, h.extMin.y, 0.0},
                                     {h.extMax.x, h.extMin.y, 0.0},
                                     {h.extMax.x, h.extMax.y, 0.0},
                                     {h.extMin.x, h.extMax.y, 0.0}};
    std::array<plat::Point, 4> out;
    for (size_t i = 0; i < 4; ++i) {
        const dxf::Pixel p = WorldToPixel(h, corners[i]);
        out[i] = {p.x, p.y};
    }
    return out;
}

void Highlight(int32_t colour) {
    EnsureStarted();
    kxb::LibGuard guard;
    for (const dxf::TreeLine& line : PictureHolder().drawList)
        if (line.list) line.list->SetTempColour(static_cast<dxf::Colour>(colour));
}

void RestoreColours() {
    EnsureStarted();
    kxb::LibGuard guard;
    for (const dxf::TreeLine& line : PictureHolder().drawList)
        if (line.list) line.list->RestoreColour();
}

// ---- Test seam -----------------------------------------------------------------------------

void ReturnToLoadStateForTest() {
    std::unique_ptr<dxf::DXF_Object> picture;
    std::unique_ptr<dxf::DXF_Object> preview;
    {
        kxb::LibGuard guard;
        detail::Overlay& o = overlay();
        picture = std::move(o.pictureDrawing);
        preview = std::move(o.previewDrawing);
        o.picture = KX_DXF_Object{};
        o.preview = KX_DXF_Object{};
        o.workingCopy.reset();
        o.state = OverlayState{};
        ResetMoveAndAngles();
        scro::Store().dxfShown = false;
    }
    // The drawings are freed outside the lock.
}

}  // namespace hd

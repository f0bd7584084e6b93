// Drawing the two holders into device contexts: the picture into the display
// and into bitmaps, the preview into the chooser's window or a context.
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "dxf/DXF_DcCanvas.h"
#include "dxf/DXF_read.h"
#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_place.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/exceptioninfo.h"
#include "platform/hooks.h"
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
// pixels, in order (library lock held), until the deadline: then the rest
// is left out, though what it would have done to the snap point is done.
// True when it stopped there.
bool drawHolder(KX_DXF_Object& holder, dxf::DXF_Object* drawing, plat::Dc& dc, dxf::DrawDeadline& deadline) {
    if (!drawing || !dc.ok()) return false;
    // Entities read settings as they draw (arcs the debug switch, each of
    // them): one display looks at each settings file once.
    plat::ProfileReadScope oneReading;
    PixelMap map = MakePixelMap(holder);
    const dxf::OverlayAngles angles = DrawingAngles();
    const plat::Size size = dc.size();
    const VisibleArea area = VisibleAreaOf(map, angles, size.width, size.height);
    plat::DcSave keep(dc);
    dxf::DcCanvas canvas(dc, &deadline);
    const dxf::DrawContext context{canvas, &DxfWorldToPixel, &map, angles, holder.snap, 0, &DxfWorldToPlace};
    if (const auto key = viewKey(map, angles); key != holder.snapViewKey) {
        holder.snapViewKey = key;
        ++holder.snapView;
    }
    int64_t lastDrawn = -1;
    auto consider = [&](uint32_t i) {
        if (deadline.passed()) return false;
        const DrawnEntity& d = holder.drawn[i];
        if (!d.always && !area.Shows(d)) return true;
        if (d.ring && RingEnclosesTarget(map, angles, d, size.width, size.height)) return true;
        followSnap(holder, lastDrawn, i, context);
        d.entity->Draw(context, nullptr);
        lastDrawn = i;
        return true;
    };
    if (CandidatesOf(holder, area, holder.candidates)) {
        for (uint32_t i : holder.candidates)
            if (!consider(i)) break;
    } else {
        for (uint32_t i = 0; i < holder.drawn.size(); ++i)
            if (!consider(i)) break;
    }
    followSnap(holder, lastDrawn, static_cast<int64_t>(holder.drawn.size()), context);
    return deadline.reached();
}

// ---- Views drawn in part --------------------------------------------------------------

// Where a drawing is drawn: each says once for each view that it stopped.
enum Target { kDisplay, kBitmap, kPreview, kTargets };

// What a drawing's pixels on a target depend on apart from the target's own
// drawing state and the snap point it starts from.
struct ViewOfDrawing {
    const void* drawing = nullptr;
    uint64_t content = 0;
    std::array<double, 16> view{};
    plat::Size size;
    // The view's numbers compare by their bits: a number that is not one
    // equals itself, so it cannot make every display draw anew.
    bool operator==(const ViewOfDrawing& o) const {
        return drawing == o.drawing && content == o.content &&
               std::memcmp(view.data(), o.view.data(), sizeof view) == 0 && size.width == o.size.width &&
               size.height == o.size.height;
    }
};

ViewOfDrawing viewOfDrawing(const KX_DXF_Object& holder, const dxf::DXF_Object* drawing, plat::Size size) {
    return {drawing, holder.content, viewKey(MakePixelMap(holder), DrawingAngles()), size};
}

// The message waiting for the library lock to be let go (its own mutex: it
// is shown without the lock).
std::mutex g_noticeMutex;
std::string g_notice;

void showNotice() noexcept {
    std::string text;
    {
        std::lock_guard lock(g_noticeMutex);
        text.swap(g_notice);
    }
    if (text.empty()) return;
    try {
        plat::messageBox(text, kPartlyShownCaption, plat::kMbOk | plat::kMbIconWarning);
    } catch (...) {
        exinfo::LogException("drawOverlayNotice");
    }
}

// After a drawing of the view that stopped: says so, unless it did for that
// view of that target last time.
void noticeStop(Target target, const ViewOfDrawing& view, const dxf::DXF_Object& drawing) {
    static std::optional<ViewOfDrawing> said[kTargets];
    if (said[target] == view) return;
    said[target] = view;
    {
        std::lock_guard lock(g_noticeMutex);
        g_notice = "The drawing \"" + dxf::baseName(drawing.fileName()) +
                   "\" is only partly shown at this zoom and placement: drawing it took longer than " +
                   std::to_string(static_cast<int>(kMaxDrawMilliseconds / 1000.0)) +
                   " second, and the rest was left out. Zoom in, or move the drawing so that less of it lies over "
                   "the picture.";
    }
    kxb::runWhenUnlocked(&showNotice);
}

// Draws the holder's drawing straight into the target, stopping after the
// longest time a view may take.
void drawDirect(Target target, KX_DXF_Object& holder, dxf::DXF_Object* drawing, plat::Dc& dc) {
    if (!drawing || !dc.ok()) return;
    const ViewOfDrawing view = viewOfDrawing(holder, drawing, dc.size());
    dxf::DrawDeadline deadline(kMaxDrawMilliseconds);
    if (drawHolder(holder, drawing, dc, deadline)) noticeStop(target, view, *drawing);
}

// ---- The display's layer ----------------------------------------------------------------

// The largest display the layer serves (64 MB); a larger one is drawn into
// directly at every display.
constexpr int64_t kMostLayerPixels = int64_t{4096} * 4096;

struct DisplayLayer {
    plat::Layer layer;
    uint64_t drawings = 0;
    bool drawn = false;
    ViewOfDrawing view;
    // The snap point the drawing started from, and the one it left. A
    // drawing that stopped shows part of the view from any start.
    dxf::Pixel snapFrom;
    dxf::Pixel snapTo;
    bool stopped = false;
    int32_t debugArcs = 0;
};

DisplayLayer& displayLayer() {
    static DisplayLayer* layer = new DisplayLayer;  // the live thread may draw at exit
    return *layer;
}

void drawPictureLayered(KX_DXF_Object& picture, dxf::DXF_Object* drawing, plat::Dc& dc) {
    if (!drawing || !dc.ok()) return;
    const plat::Size size = dc.size();
    if (int64_t{size.width} * size.height > kMostLayerPixels) {
        drawDirect(kDisplay, picture, drawing, dc);
        return;
    }
    DisplayLayer& l = displayLayer();
    const ViewOfDrawing view = viewOfDrawing(picture, drawing, size);
    const int32_t debugArcs = plat::profileInt("SYSTEM", "DEBUGDXF", 0);
    // What one drawing leaves for the next: a display starts from the snap
    // point the last one left, so the layer is drawn again when it started
    // from another (the next display of a view that moved the point).
    if (!(l.drawn && l.view == view && (l.stopped || l.snapFrom == picture.snap.lastDrawnPoint) &&
          l.debugArcs == debugArcs && l.layer.dc().sameState(dc))) {
        l.drawn = false;
        if (!l.layer.reset(size.width, size.height)) {
            drawDirect(kDisplay, picture, drawing, dc);
            return;
        }
        l.layer.dc().takeState(dc);
        l.snapFrom = picture.snap.lastDrawnPoint;
        ++l.drawings;
        dxf::DrawDeadline deadline(kMaxDrawMilliseconds);
        l.stopped = drawHolder(picture, drawing, l.layer.dc(), deadline);
        if (l.stopped) noticeStop(kDisplay, view, *drawing);
        l.snapTo = picture.snap.lastDrawnPoint;
        l.view = view;
        l.debugArcs = debugArcs;
        l.drawn = true;
    }
    picture.snap.lastDrawnPoint = l.snapTo;
    dc.overlay(l.layer);
}

void fitPreviewToExtents(KX_DXF_Object& preview, int32_t margin) {
    FitDxfToArea(preview, margin, margin, preview.extMin.x, preview.extMax.x, preview.extMin.y, preview.extMax.y,
                 /*independent=*/false);
}

// The display's own steps before it draws: the area follows the window, the
// picture holder is drawn in display mode.
KX_DXF_Object& prepareDisplay(plat::Dc& dc) {
    OverlayState& st = State();
    if (const int32_t window = dc.windowId()) {
        if (const auto size = plat::windowClientSize(window)) {
            st.areaWidth = size->width;
            st.areaHeight = size->height;
        }
    }
    KX_DXF_Object& picture = PictureHolder();
    picture.displayMode = true;
    return picture;
}

}  // namespace

uint64_t NewContent() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t LayerDrawings() {
    kxb::LibGuard guard;
    return displayLayer().drawings;
}

void DrawPictureDirectlyForTest(plat::Dc& dc) {
    kxb::LibGuard guard;
    KX_DXF_Object& picture = prepareDisplay(dc);
    dxf::DrawDeadline deadline(kMaxDrawMilliseconds);
    if (PictureDrawing()) drawHolder(picture, PictureDrawing(), dc, deadline);
}

void drawOverlay(plat::Dc& dc) {
    kxb::LibGuard guard;
    drawPictureLayered(prepareDisplay(dc), PictureDrawing(), dc);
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
    drawDirect(kBitmap, PictureHolder(), PictureDrawing(), dc);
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
    drawDirect(kPreview, preview, PreviewDrawing(), dc);
}

void DrawPreviewIntoDc(plat::Dc& dc, int32_t width, int32_t height) {
    kxb::LibGuard guard;
    OverlayState& st = State();
    st.areaWidth = width;
    st.areaHeight = height;
    KX_DXF_Object& preview = PreviewHolder();
    fitPreviewToExtents(preview, 0);
    drawDirect(kPreview, preview, PreviewDrawing(), dc);
}

}  // namespace hd

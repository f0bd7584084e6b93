// Drawing a view of a holder into a device context: the view taken under
// the library lock, drawn holding the holder's drawer; the picture drawn
// straight into bitmaps, the preview into the chooser's window or a
// context; the message of a view that stopped. (The display's layer is in
// hd_dxf_layer.cpp.)
#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <mutex>
#include <optional>
#include <string>

#include "dxf/DXF_DcCanvas.h"
#include "dxf/DXF_read.h"
#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_internal.h"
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

// ---- Views drawn in part --------------------------------------------------------------

// The message waiting for the library lock to be let go (its own mutex: it
// is shown without the lock), and the load of each holder it was last
// said for.
std::mutex g_noticeMutex;
std::string g_notice;
uint64_t g_toldLoad[2] = {};  // picture, preview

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

// What the box says: on the picture, what the operator can do about it; in
// the chooser's preview, which shows the whole drawing, why it cannot.
std::string stopText(const detail::ViewDrawn& drawn) {
    const std::string name = "\u201E" + drawn.fileName + "\u201C";
    if (drawn.picture)
        return "Die Zeichnung " + name +
               " ist nur zum Teil zu sehen: sie ganz zu zeichnen, wo sie \u00FCber dem Bild liegt, dauert l\u00E4nger "
               "als eine Sekunde, und der Rest wurde weggelassen. Zoomen Sie hinein, oder verschieben Sie die "
               "Zeichnung, damit weniger von ihr \u00FCber dem Bild liegt.";
    return "Die Zeichnung " + name +
           " ist zu gro\u00DF, um sie in der Vorschau ganz zu zeigen: sie ganz zu zeichnen dauert l\u00E4nger als "
           "eine Sekunde. Die Vorschau zeigt nur einen Teil von ihr.";
}

void fitPreviewToExtents(KX_DXF_Object& preview, int32_t margin) {
    FitDxfToArea(preview, margin, margin, preview.extMin.x, preview.extMax.x, preview.extMin.y, preview.extMax.y,
                 /*independent=*/false);
}

}  // namespace

uint64_t NewContent() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// ---- Drawing a view ------------------------------------------------------------------------

namespace detail {

TargetFill FillOf(const plat::Dc& dc) {
    TargetFill f;
    const plat::Brush brush = dc.brush();
    f.brush = brush.style;
    if (brush.style != plat::BrushStyle::Null) f.brushColour = brush.colour;
    f.gapsFilled = brush.style == plat::BrushStyle::CrossHatch && dc.backgroundMode() == plat::BackgroundMode::Opaque;
    if (f.gapsFilled) f.gaps = dc.backgroundColour();
    f.fillMode = dc.fillMode();
    return f;
}

void TakeFill(plat::Dc& dc, const TargetFill& fill) {
    dc.setBrush(plat::Brush{fill.brush, fill.brushColour});
    dc.setBackgroundMode(fill.gapsFilled ? plat::BackgroundMode::Opaque : plat::BackgroundMode::Transparent);
    dc.setBackgroundColour(fill.gaps);
    dc.setFillMode(fill.fillMode);
    dc.clearClip();
}

ViewJob TakeView(KX_DXF_Object& holder, plat::Size size, const TargetFill& fill) {
    kxb::LibGuard guard;
    Overlay& o = overlay();
    ViewJob job;
    job.holder = &holder;
    job.picture = &holder == &o.picture;
    job.drawing = job.picture ? o.pictureDrawing.get() : o.previewDrawing.get();
    job.drawer = job.picture ? &o.pictureDrawer : &o.previewDrawer;
    job.content = job.drawer->content.load();
    job.map = MakePixelMap(holder);
    job.angles = DrawingAngles();
    job.size = size;
    job.fill = fill;
    job.from = holder.snap.lastDrawnPoint;
    return job;
}

std::array<double, 16> ViewNumbers(const PixelMap& map, const dxf::OverlayAngles& angles) {
    const ViewBlock& v = map.view;
    return {v.scaleX,         v.scaleY,         v.xMin,         v.xMax,           v.yMin,         v.yMax,
            v.centreX,        v.centreY,        map.borderPivot.x, map.borderPivot.y, map.rotationCentre.x,
            map.rotationCentre.y, map.shiftX,   map.shiftY,     angles.centre,    angles.border};
}

ViewDrawn DrawView(const ViewJob& job, plat::Dc& dc, dxf::DrawDeadline& deadline) {
    ViewDrawn out;
    out.to = job.from;
    out.picture = job.picture;
    if (!job.drawing || !dc.ok() || job.drawer->content.load() != job.content) return out;
    KX_DXF_Object& holder = *job.holder;
    out.loaded = holder.loaded;
    // Entities read settings as they draw (arcs the debug switch, each of
    // them): one drawing looks at each settings file once.
    plat::ProfileReadScope oneReading;
    PixelMap map = job.map;
    const dxf::OverlayAngles angles = job.angles;
    const VisibleArea area = VisibleAreaOf(map, angles, job.size.width, job.size.height);
    dxf::DrawState snap{job.from};
    plat::DcSave keep(dc);
    dxf::DcCanvas canvas(dc, &deadline);
    const dxf::DrawContext context{canvas, &DxfWorldToPixel, &map, angles, snap, 0, &DxfWorldToPlace};
    if (const auto numbers = ViewNumbers(map, angles); numbers != holder.snapViewKey) {
        holder.snapViewKey = numbers;
        ++holder.snapView;
    }
    int64_t lastDrawn = -1;
    auto consider = [&](uint32_t i) {
        if (deadline.passed()) return false;
        const DrawnEntity& d = holder.drawn[i];
        if (!d.always && !area.Shows(d)) return true;
        if (d.ring && RingEnclosesTarget(map, angles, d, job.size.width, job.size.height)) return true;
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
    if (deadline.abandoned()) return out;
    // What the entities past the stop would have done to the snap point is
    // done all the same.
    followSnap(holder, lastDrawn, static_cast<int64_t>(holder.drawn.size()), context);
    out.drawn = true;
    out.to = snap.lastDrawnPoint;
    out.stopped = deadline.reached();
    if (out.stopped) out.fileName = dxf::baseName(job.drawing->fileName());
    return out;
}

ViewDrawn DrawStraight(const ViewJob& job, plat::Dc& dc, dxf::DrawDeadline& deadline, bool keepLock) {
    if (!job.drawing || !dc.ok()) return {};
    Drawer& drawer = *job.drawer;
    deadline.watch(drawer.content, job.content);
    ViewDrawn drawn;
    {
        std::optional<kxb::ReleaseAllGuard> unlocked;
        if (!keepLock) unlocked.emplace();
        Claim held(drawer);
        drawn = DrawView(job, dc, deadline);
    }
    if (drawn.drawn && drawer.content.load() == job.content) job.holder->snap.lastDrawnPoint = drawn.to;
    return drawn;
}

void TellStopped(const ViewDrawn& drawn) {
    if (!drawn.stopped) return;
    {
        std::lock_guard lock(g_noticeMutex);
        uint64_t& told = g_toldLoad[drawn.picture ? 0 : 1];
        if (told == drawn.loaded) return;
        told = drawn.loaded;
        g_notice = stopText(drawn);
    }
    kxb::runWhenUnlocked(&showNotice);
}

}  // namespace detail

// ---- Bitmaps and the preview ---------------------------------------------------------------

using detail::DrawStraight;
using detail::FillOf;
using detail::TakeView;
using detail::TellStopped;

void DrawPictureIntoBitmap(int32_t bitmap) {
    if (bitmap == 0) return;
    dxf::DrawDeadline deadline(kMaxDrawProcessorMs);
    kxb::LibGuard guard;
    OverlayState& st = State();
    if (const auto size = plat::bitmapSize(bitmap)) {
        st.areaWidth = size->width;
        st.areaHeight = size->height;
    }
    const TConRecord con = initype::overlayCon();
    FitTrueScale(PictureHolder(), con.uProPiX, con.uProPiY);
    plat::Dc dc = plat::Dc::forBitmap(bitmap);
    TellStopped(DrawStraight(TakeView(PictureHolder(), dc.size(), FillOf(dc)), dc, deadline));
}

void DrawPreviewIntoWindow(int32_t window) {
    dxf::DrawDeadline deadline(kMaxDrawProcessorMs);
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
    TellStopped(DrawStraight(TakeView(preview, dc.size(), FillOf(dc)), dc, deadline));
}

void DrawPreviewIntoDc(plat::Dc& dc, int32_t width, int32_t height) {
    dxf::DrawDeadline deadline(kMaxDrawProcessorMs);
    kxb::LibGuard guard;
    OverlayState& st = State();
    st.areaWidth = width;
    st.areaHeight = height;
    KX_DXF_Object& preview = PreviewHolder();
    fitPreviewToExtents(preview, 0);
    TellStopped(DrawStraight(TakeView(preview, dc.size(), FillOf(dc)), dc, deadline));
}

}  // namespace hd

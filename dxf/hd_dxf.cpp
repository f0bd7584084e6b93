// Overlay state, holders, views, fitting and zoom; object 2001 in the
// screen-object store.
#include "dxf/hd_dxf.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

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

namespace {

// The drawing's tree listing, without entity lists that have no entities.
std::vector<dxf::TreeLine> listed(const dxf::DXF_Object& drawing) {
    std::vector<dxf::TreeLine> tree;
    drawing.ListTree(tree);
    std::vector<dxf::TreeLine> out;
    for (dxf::TreeLine& line : tree)
        if (!line.list || line.list->size() > 0) out.push_back(std::move(line));
    return out;
}

// The blocks that an insert of the listed lists places. Inserts stand in
// entity lists and inside blocks (blocks are not nested in blocks).
std::unordered_set<const dxf::Block_*> insertedBlocksOf(const std::vector<dxf::TreeLine>& lines) {
    std::unordered_set<const dxf::Block_*> inserted;
    auto note = [&](const dxf::DXF_Entity* e) {
        if (const auto* insert = dynamic_cast<const dxf::Insert_*>(e))
            if (insert->block()) inserted.insert(insert->block());
    };
    for (const dxf::TreeLine& line : lines) {
        if (!line.list) continue;
        for (size_t i = 0; i < line.list->size(); ++i) {
            dxf::DXF_Entity* e = line.list->entity(i);
            note(e);
            if (const dxf::Block_* b = e->AsBlock())
                for (const auto& inner : b->entities()) note(inner.get());
        }
    }
    return inserted;
}

// The entities of the listed lists in order, but the blocks that inserts
// place: those are drawn there, not at their definition.
std::vector<DrawnEntity> drawnOf(const std::vector<dxf::TreeLine>& lines,
                                 const std::unordered_set<const dxf::Block_*>& inserted) {
    std::vector<DrawnEntity> drawn;
    for (const dxf::TreeLine& line : lines) {
        if (!line.list) continue;
        for (size_t i = 0; i < line.list->size(); ++i) {
            dxf::DXF_Entity* e = line.list->entity(i);
            if (const dxf::Block_* b = e->AsBlock(); b && inserted.contains(b)) continue;
            const dxf::DrawBounds b = e->Bounds(nullptr);
            dxf::Box3D box = b.box;
            box.widen(b.fixedBox);
            DrawnEntity d;
            d.entity = e;
            d.xMin = box.min.x;
            d.yMin = box.min.y;
            d.xMax = box.max.x;
            d.yMax = box.max.y;
            d.pad = std::max(b.pad, b.fixedPad);
            d.pixelPad = b.pixelPad;
            d.snap = e->Snap();
            d.always = b.unbounded;
            d.cost = e->DrawCost();
            if (const auto* c = dynamic_cast<const dxf::Circle_*>(e); c && !c->ocsMatrix()) {
                d.ring = true;
                d.ringX = c->point().x;
                d.ringY = c->point().y;
                d.ringRadius = std::fabs(c->radius());
            }
            drawn.push_back(d);
        }
    }
    return drawn;
}

}  // namespace

namespace {

uint64_t cellKey(int64_t ix, int64_t iy) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ix)) << 32) | static_cast<uint32_t>(iy);
}

// Cells along x or y an entity may cover before it counts as wide.
constexpr double kMaxCellsAcross = 16.0;

enum class Reach { Nothing, Cells, Everywhere };

// Hands visit the key of every cell (`cell` drawing units wide) that the
// entity's box, widened as a view of padFactor and unitsPerPixel widens it,
// reaches. Everywhere: too many cells, or bounds that are not finite.
template <typename Visit>
Reach forEachCell(const DrawnEntity& d, double cell, double padFactor, double unitsPerPixel, Visit visit) {
    if (d.always) return Reach::Everywhere;
    if (!(d.xMin <= d.xMax && d.yMin <= d.yMax)) return Reach::Nothing;  // draws nothing anywhere
    const double reach = d.pad * padFactor + (d.pixelPad + kDrawMarginPixels) * unitsPerPixel;
    const double x0 = std::floor((d.xMin - reach) / cell), x1 = std::floor((d.xMax + reach) / cell);
    const double y0 = std::floor((d.yMin - reach) / cell), y1 = std::floor((d.yMax + reach) / cell);
    if (!(x1 - x0 < kMaxCellsAcross) || !(y1 - y0 < kMaxCellsAcross) || !(std::fabs(x0) < 1e9) ||
        !(std::fabs(y0) < 1e9))
        return Reach::Everywhere;
    for (auto ix = static_cast<int64_t>(x0); ix <= static_cast<int64_t>(x1); ++ix)
        for (auto iy = static_cast<int64_t>(y0); iy <= static_cast<int64_t>(y1); ++iy) visit(cellKey(ix, iy));
    return Reach::Cells;
}

DrawIndex indexOf(const std::vector<DrawnEntity>& drawn, const ViewBlock& view) {
    DrawIndex index;
    for (uint32_t i = 0; i < drawn.size(); ++i)
        if (drawn[i].snap != dxf::SnapUse::None) index.snapping.push_back(i);
    const double sMin = std::min(view.scaleX, view.scaleY);
    const double sMax = std::max(view.scaleX, view.scaleY);
    // A cell four times as wide as the view shows.
    const double cell = 4.0 * std::max(view.xMax - view.xMin, view.yMax - view.yMin);
    if (!(sMin > 0.0) || !std::isfinite(sMax) || !(cell > 0.0) || !std::isfinite(cell)) return index;
    index.cell = cell;
    index.unitsPerPixel = 1.0 / sMin;
    index.padFactor = sMax / sMin;
    for (uint32_t i = 0; i < drawn.size(); ++i)
        if (forEachCell(drawn[i], cell, index.padFactor, index.unitsPerPixel,
                        [&](uint64_t key) { index.cells[key].push_back(i); }) == Reach::Everywhere)
            index.wide.push_back(i);
    return index;
}

}  // namespace

void ListDrawing(KX_DXF_Object& holder, const dxf::DXF_Object& drawing) {
    kxb::LibGuard guard;
    holder.drawList = listed(drawing);
    holder.insertedBlocks = insertedBlocksOf(holder.drawList);
    holder.drawn = drawnOf(holder.drawList, holder.insertedBlocks);
    holder.index = indexOf(holder.drawn, holder.currentView);
    holder.snapSteps.assign(holder.index.snapping.size(), {});
    holder.snapView = 1;
}

bool CandidatesOf(const KX_DXF_Object& holder, const VisibleArea& area, std::vector<uint32_t>& out) {
    const DrawIndex& index = holder.index;
    out.clear();
    if (area.everything || index.cell == 0.0 || area.unitsPerPixel > index.unitsPerPixel ||
        area.padFactor > index.padFactor)
        return false;
    const double x0 = std::floor(area.xMin / index.cell), x1 = std::floor(area.xMax / index.cell);
    const double y0 = std::floor(area.yMin / index.cell), y1 = std::floor(area.yMax / index.cell);
    const double count = (x1 - x0 + 1.0) * (y1 - y0 + 1.0);
    if (!(count <= static_cast<double>(index.cells.size())) || !(count <= 4096.0)) return false;
    for (auto ix = static_cast<int64_t>(x0); ix <= static_cast<int64_t>(x1); ++ix)
        for (auto iy = static_cast<int64_t>(y0); iy <= static_cast<int64_t>(y1); ++iy)
            if (const auto it = index.cells.find(cellKey(ix, iy)); it != index.cells.end())
                out.insert(out.end(), it->second.begin(), it->second.end());
    out.insert(out.end(), index.wide.begin(), index.wide.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

std::vector<DrawnEntity> DrawnEntitiesOf(const dxf::DXF_Object& drawing) {
    const std::vector<dxf::TreeLine> lines = listed(drawing);
    return drawnOf(lines, insertedBlocksOf(lines));
}

uint64_t WorstDisplayCost(const std::vector<DrawnEntity>& drawn, double window, double unitsPerPixel,
                          double padFactor) {
    // Cells twice as wide as the window: a window, however placed and
    // turned, lies within two by two of them. An entity over more cells
    // than this many along x or y counts for every window.
    const double cell = 2.0 * window;
    if (!(cell > 0.0) || !std::isfinite(cell) || !std::isfinite(unitsPerPixel) || !std::isfinite(padFactor)) {
        uint64_t all = 0;
        for (const DrawnEntity& d : drawn) all = dxf::AddCost(all, d.cost);
        return all;
    }
    uint64_t everywhere = 0;
    std::unordered_map<uint64_t, uint64_t> cells;
    for (const DrawnEntity& d : drawn) {
        if (d.cost == 0) continue;
        const Reach r = forEachCell(d, cell, padFactor, unitsPerPixel, [&](uint64_t key) {
            uint64_t& c = cells[key];
            c = dxf::AddCost(c, d.cost);
        });
        if (r == Reach::Everywhere) everywhere = dxf::AddCost(everywhere, d.cost);
    }
    uint64_t worst = 0;
    auto at = [&](int64_t ix, int64_t iy) {
        const auto it = cells.find(cellKey(ix, iy));
        return it == cells.end() ? uint64_t{0} : it->second;
    };
    for (const auto& [k, c] : cells) {
        const auto ix = static_cast<int64_t>(static_cast<int32_t>(k >> 32));
        const auto iy = static_cast<int64_t>(static_cast<int32_t>(k & 0xFFFFFFFFu));
        for (int64_t dx = -1; dx <= 0; ++dx)
            for (int64_t dy = -1; dy <= 0; ++dy) {
                uint64_t sum = 0;
                for (int64_t u = 0; u <= 1; ++u)
                    for (int64_t w = 0; w <= 1; ++w) sum = dxf::AddCost(sum, at(ix + dx + u, iy + dy + w));
                worst = std::max(worst, sum);
            }
    }
    return dxf::AddCost(everywhere, worst);
}

// ---- Showing -------------------------------------------------------------------------------

void Hide() {
    kxb::LibGuard guard;
    scro::Store().dxfShown = false;
}

void Show() {
    kxb::LibGuard guard;
    if (State().drawingLoaded) scro::Store().dxfShown = true;
}

// ---- Object 2001 ---------------------------------------------------------------------------

std::optional<std::array<plat::Point, 4>> ExtentCorners() {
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
    kxb::LibGuard guard;
    for (const dxf::TreeLine& line : PictureHolder().drawList)
        if (line.list) line.list->SetTempColour(static_cast<dxf::Colour>(colour));
}

void RestoreColours() {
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

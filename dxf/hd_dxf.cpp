// Overlay state, holders, views, fitting and zoom; object 2001 in the
// screen-object store.
#include "dxf/hd_dxf.h"

#include <sys/mman.h>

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

void adviseLargePages(const void* data, size_t bytes) {
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    if (bytes < 2 * kLargePage) return;
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + kLargePage - 1) / kLargePage * kLargePage;
    const uintptr_t last = (start + bytes) / kLargePage * kLargePage;
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace detail

namespace {

using detail::overlay;

// Room for n elements, in large pages when it is large.
template <typename T>
void reserveLarge(std::vector<T>& v, size_t n) {
    v.reserve(n);
    detail::adviseLargePages(v.data(), n * sizeof(T));
}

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

// Entities a walk through the listed lists asks the memory for ahead of
// the one it looks at: a large drawing's entities are not in the cache.
constexpr size_t kEntitiesAhead = 8;

// Calls f with every entity of the listed lists, in order.
template <typename F>
void forEachListed(const std::vector<dxf::TreeLine>& lines, F f) {
    for (const dxf::TreeLine& line : lines) {
        if (!line.list) continue;
        const size_t n = line.list->size();
        for (size_t i = 0; i < n; ++i) {
            if (i + kEntitiesAhead < n) __builtin_prefetch(line.list->entity(i + kEntitiesAhead));
            f(line.list->entity(i));
        }
    }
}

// The blocks that an insert of the listed lists places. Inserts stand in
// entity lists and inside blocks (blocks are not nested in blocks).
std::unordered_set<const dxf::Block_*> insertedBlocksOf(const std::vector<dxf::TreeLine>& lines) {
    std::unordered_set<const dxf::Block_*> inserted;
    auto note = [&](const dxf::DXF_Entity* e) {
        if (e->entityClass() != dxf::EntityClass::Insert) return;
        if (const dxf::Block_* block = static_cast<const dxf::Insert_*>(e)->block()) inserted.insert(block);
    };
    forEachListed(lines, [&](dxf::DXF_Entity* e) {
        note(e);
        if (e->entityClass() == dxf::EntityClass::Block)
            for (const auto& inner : static_cast<const dxf::Block_*>(e)->entities()) note(inner.get());
    });
    return inserted;
}


// The entities of the listed lists in order, but the blocks that inserts
// place: those are drawn there, not at their definition.
std::vector<DrawnEntity> drawnOf(const std::vector<dxf::TreeLine>& lines,
                                 const std::unordered_set<const dxf::Block_*>& inserted) {
    std::vector<DrawnEntity> drawn;
    size_t count = 0;
    for (const dxf::TreeLine& line : lines)
        if (line.list) count += line.list->size();
    reserveLarge(drawn, count);
    forEachListed(lines, [&](dxf::DXF_Entity* e) {
        if (e->entityClass() == dxf::EntityClass::Block && inserted.contains(static_cast<const dxf::Block_*>(e)))
            return;
        const dxf::DrawBounds b = e->Bounds(nullptr);
        dxf::Box3D box = b.box;
        box.widen(b.fixedBox);
        DrawnEntity& d = drawn.emplace_back();
        d.entity = e;
        d.xMin = box.min.x;
        d.yMin = box.min.y;
        d.xMax = box.max.x;
        d.yMax = box.max.y;
        d.pad = std::max(b.pad, b.fixedPad);
        d.pixelPad = b.pixelPad;
        d.snap = e->Snap();
        d.always = b.unbounded;
        // A circle or arc in drawing coordinates is an outline only.
        if (const dxf::EntityClass c = e->entityClass(); c == dxf::EntityClass::Circle || c == dxf::EntityClass::Arc) {
            const auto& circle = static_cast<const dxf::Circle_&>(*e);
            if (!circle.ocsMatrix()) {
                d.ring = true;
                d.ringX = circle.point().x;
                d.ringY = circle.point().y;
                d.ringRadius = std::fabs(circle.radius());
            }
        }
    });
    return drawn;
}


uint64_t cellKey(int64_t ix, int64_t iy) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ix)) << 32) | static_cast<uint32_t>(iy);
}

// Cells along x or y an entity may cover before it counts as wide.
constexpr double kMaxCellsAcross = 16.0;
// Entities whose cells would start farther out than this count as wide, so
// every cell index stays far inside int64 (and inside the key's 32 bits).
constexpr double kMaxCellStart = 1e9;
constexpr double kMaxCellIndex = kMaxCellStart + kMaxCellsAcross;

enum class Reach { Nothing, Cells, Everywhere };

// The cells (`cell` drawing units wide) that the entity's box, widened as a
// view of padFactor and unitsPerPixel widens it, reaches: x0 .. x1 by
// y0 .. y1. Everywhere: too many cells, or bounds that are not finite.
struct CellRange {
    int64_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
};

Reach cellsOf(const DrawnEntity& d, double cell, double padFactor, double unitsPerPixel, CellRange& out) {
    if (d.always) return Reach::Everywhere;
    if (!(d.xMin <= d.xMax && d.yMin <= d.yMax)) return Reach::Nothing;  // draws nothing anywhere
    const double reach = d.pad * padFactor + (d.pixelPad + kDrawMarginPixels) * unitsPerPixel;
    const double x0 = std::floor((d.xMin - reach) / cell), x1 = std::floor((d.xMax + reach) / cell);
    const double y0 = std::floor((d.yMin - reach) / cell), y1 = std::floor((d.yMax + reach) / cell);
    if (!(x1 - x0 < kMaxCellsAcross) || !(y1 - y0 < kMaxCellsAcross) || !(std::fabs(x0) < kMaxCellStart) ||
        !(std::fabs(y0) < kMaxCellStart))
        return Reach::Everywhere;
    out = {static_cast<int64_t>(x0), static_cast<int64_t>(x1), static_cast<int64_t>(y0), static_cast<int64_t>(y1)};
    return Reach::Cells;
}

// The cells one entity reaches (x0 .. x1 by y0 .. y1); none while x1 < x0.
struct Reached {
    int32_t x0 = 0, x1 = -1, y0 = 0, y1 = -1;
};

// Cells without entities that a block of cells numbered by place may hold
// beyond one for each entry.
constexpr double kMaxSpareCells = 65536.0;

// Fills the index's `starts` and `entries` from what each entity reaches.
// `numberOf` gives the number of a cell (x, y), below counts.size() once
// it has given it: it is called for every cell each entity reaches, twice
// over, in the same order. Entities go into their cells in their order, so
// each cell's stretch ascends.
template <typename NumberOf>
void fillCells(DrawIndex& index, const std::vector<Reached>& reached, std::vector<size_t>& counts, NumberOf numberOf) {
    for (const Reached& r : reached)
        for (int64_t ix = r.x0; ix <= r.x1; ++ix)
            for (int64_t iy = r.y0; iy <= r.y1; ++iy) ++counts[numberOf(ix, iy)];
    index.starts.resize(counts.size() + 1);
    for (size_t k = 0; k < counts.size(); ++k) index.starts[k + 1] = index.starts[k] + counts[k];
    std::vector<size_t>& next = counts;  // where each cell's next entry goes
    std::copy(index.starts.begin(), index.starts.end() - 1, next.begin());
    reserveLarge(index.entries, index.starts.back());
    index.entries.resize(index.starts.back());
    for (uint32_t i = 0; i < reached.size(); ++i) {
        const Reached& r = reached[i];
        for (int64_t ix = r.x0; ix <= r.x1; ++ix)
            for (int64_t iy = r.y0; iy <= r.y1; ++iy) index.entries[next[numberOf(ix, iy)]++] = i;
    }
}

DrawIndex indexOf(const std::vector<DrawnEntity>& drawn, const ViewBlock& view) {
    DrawIndex index;
    const double sMin = std::min(view.scaleX, view.scaleY);
    const double sMax = std::max(view.scaleX, view.scaleY);
    // A cell four times as wide as the view shows.
    const double cell = 4.0 * std::max(view.xMax - view.xMin, view.yMax - view.yMin);
    const bool grid = sMin > 0.0 && std::isfinite(sMax) && cell > 0.0 && std::isfinite(cell);
    // What each entity reaches, and the block of cells all of them span.
    std::vector<Reached> reached;
    if (grid) {
        index.cell = cell;
        index.unitsPerPixel = 1.0 / sMin;
        index.padFactor = sMax / sMin;
        reserveLarge(reached, drawn.size());
        reached.resize(drawn.size());
    }
    int64_t gx0 = INT64_MAX, gx1 = INT64_MIN, gy0 = INT64_MAX, gy1 = INT64_MIN;
    double pairs = 0.0;
    for (uint32_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i].snap != dxf::SnapUse::None) index.snapping.push_back(i);
        if (!grid) continue;
        CellRange r;
        const Reach reach = cellsOf(drawn[i], cell, index.padFactor, index.unitsPerPixel, r);
        if (reach == Reach::Everywhere) index.wide.push_back(i);
        if (reach != Reach::Cells || r.x1 < r.x0 || r.y1 < r.y0) continue;
        reached[i] = {static_cast<int32_t>(r.x0), static_cast<int32_t>(r.x1), static_cast<int32_t>(r.y0),
                      static_cast<int32_t>(r.y1)};
        gx0 = std::min(gx0, r.x0);
        gx1 = std::max(gx1, r.x1);
        gy0 = std::min(gy0, r.y0);
        gy1 = std::max(gy1, r.y1);
        pairs += static_cast<double>(r.x1 - r.x0 + 1) * static_cast<double>(r.y1 - r.y0 + 1);
    }
    if (pairs == 0.0) return index;
    const double columns = static_cast<double>(gx1 - gx0) + 1.0;
    const double rows = static_cast<double>(gy1 - gy0) + 1.0;
    std::vector<size_t> counts;
    if (columns * rows <= pairs + kMaxSpareCells) {
        // Few cells in the block: each is numbered by its place in it.
        const auto height = static_cast<size_t>(rows);
        counts.resize(static_cast<size_t>(columns * rows));
        fillCells(index, reached, counts, [&](int64_t ix, int64_t iy) {
            return static_cast<size_t>(ix - gx0) * height + static_cast<size_t>(iy - gy0);
        });
        size_t used = 0;
        for (size_t k = 0; k < counts.size(); ++k) used += index.starts[k + 1] > index.starts[k];
        index.cells.reserve(used);
        for (size_t k = 0; k < counts.size(); ++k) {
            if (index.starts[k + 1] == index.starts[k]) continue;
            const int64_t ix = gx0 + static_cast<int64_t>(k / height);
            const int64_t iy = gy0 + static_cast<int64_t>(k % height);
            index.cells.emplace(cellKey(ix, iy), k);
        }
    } else {
        // Far-apart entities: the cells are numbered as they are first met.
        fillCells(index, reached, counts, [&](int64_t ix, int64_t iy) {
            const auto [at, added] = index.cells.try_emplace(cellKey(ix, iy), counts.size());
            if (added) counts.push_back(0);
            return at->second;
        });
    }
    return index;
}

}  // namespace

namespace {

// Figures the target's brush fills: 3-D faces, solids and meshes, also
// inside blocks.
bool fillsFaces(const dxf::DXF_Entity& e) {
    switch (e.entityClass()) {
        case dxf::EntityClass::Face3D:
        case dxf::EntityClass::Solid:
        case dxf::EntityClass::PolygonMesh:
        case dxf::EntityClass::PolyfaceMesh: return true;
        case dxf::EntityClass::Block:
            for (const auto& inner : static_cast<const dxf::Block_&>(e).entities())
                if (fillsFaces(*inner)) return true;
            return false;
        default: return false;
    }
}

}  // namespace

DrawingListing ListingOf(const dxf::DXF_Object& drawing) {
    DrawingListing l;
    l.lines = listed(drawing);
    l.inserted = insertedBlocksOf(l.lines);
    l.drawn = drawnOf(l.lines, l.inserted);
    forEachListed(l.lines, [&](dxf::DXF_Entity* e) { l.fillsFaces = l.fillsFaces || fillsFaces(*e); });
    return l;
}

void ListDrawing(KX_DXF_Object& holder, const dxf::DXF_Object& drawing) { ListDrawing(holder, ListingOf(drawing)); }

void ListDrawing(KX_DXF_Object& holder, DrawingListing listing) {
    kxb::LibGuard guard;
    holder.drawList = std::move(listing.lines);
    holder.insertedBlocks = std::move(listing.inserted);
    holder.drawn = std::move(listing.drawn);
    holder.fillsFaces = listing.fillsFaces;
    holder.index = indexOf(holder.drawn, holder.currentView);
    reserveLarge(holder.snapSteps, holder.index.snapping.size());
    holder.snapSteps.assign(holder.index.snapping.size(), {});
    holder.snapView = 1;
    holder.content = NewContent();
    holder.loaded = holder.content;
}

bool CandidatesOf(const KX_DXF_Object& holder, const VisibleArea& area, std::vector<uint32_t>& out) {
    const DrawIndex& index = holder.index;
    out.clear();
    if (area.everything || index.cell == 0.0 || area.unitsPerPixel > index.unitsPerPixel ||
        area.padFactor > index.padFactor)
        return false;
    // No entity stands in a cell farther out than cellsOf allows; a view
    // beyond them (a far pivot turns it there) looks at the last ones only.
    auto cellOf = [&](double v) { return std::clamp(std::floor(v / index.cell), -kMaxCellIndex, kMaxCellIndex); };
    const double x0 = cellOf(area.xMin), x1 = cellOf(area.xMax);
    const double y0 = cellOf(area.yMin), y1 = cellOf(area.yMax);
    const double count = (x1 - x0 + 1.0) * (y1 - y0 + 1.0);
    if (!(count <= static_cast<double>(index.cells.size())) || !(count <= 4096.0)) return false;
    for (auto ix = static_cast<int64_t>(x0); ix <= static_cast<int64_t>(x1); ++ix)
        for (auto iy = static_cast<int64_t>(y0); iy <= static_cast<int64_t>(y1); ++iy)
            if (const auto it = index.cells.find(cellKey(ix, iy)); it != index.cells.end())
                out.insert(out.end(), index.entries.begin() + index.starts[it->second],
                           index.entries.begin() + index.starts[it->second + 1]);
    out.insert(out.end(), index.wide.begin(), index.wide.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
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
    detail::ContentChange change(overlay().pictureDrawer);
    for (const dxf::TreeLine& line : PictureHolder().drawList)
        if (line.list) line.list->SetTempColour(static_cast<dxf::Colour>(colour));
    PictureHolder().content = NewContent();
}

void RestoreColours() {
    kxb::LibGuard guard;
    detail::ContentChange change(overlay().pictureDrawer);
    for (const dxf::TreeLine& line : PictureHolder().drawList)
        if (line.list) line.list->RestoreColour();
    PictureHolder().content = NewContent();
}

// ---- Test seam -----------------------------------------------------------------------------

void ReturnToLoadStateForTest() {
    std::unique_ptr<dxf::DXF_Object> picture;
    std::unique_ptr<dxf::DXF_Object> preview;
    {
        kxb::LibGuard guard;
        detail::Overlay& o = overlay();
        detail::ContentChange pictureChange(o.pictureDrawer);
        detail::ContentChange previewChange(o.previewDrawer);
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

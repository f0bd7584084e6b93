// Overlay state, holders, views, fitting and zoom; object 2001 in the
// screen-object store.
#include "dxf/hd_dxf.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "dxf/hd_dxf_internal.h"
#include "dxf/hd_dxf_place.h"
#include "platform/fonts.h"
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

// What an entity draws, through every insert: how long its outline is at
// most (infinity where that is not known), in drawing units, and its texts.
struct Content {
    double outline = 0.0;
    double texts = 0.0;
    double characters = 0.0;
    double glyphArea = 0.0;   // each text's characters times its height squared
    double textHeight = 0.0;  // the largest
    double heights = 0.0;     // how many different heights, at most
    std::array<uint64_t, 4> glyphs{};

    // c drawn k times as large.
    void add(const Content& c, double k) {
        outline += c.outline == 0.0 ? 0.0 : c.outline * k;
        texts += c.texts;
        characters += c.characters;
        glyphArea += c.glyphArea == 0.0 ? 0.0 : c.glyphArea * k * k;
        textHeight = std::max(textHeight, c.textHeight * k);
        heights += c.heights;
        for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] |= c.glyphs[i];
    }
};

// The blocks worked out so far (a block met again while its own content is
// worked out counts as unknown).
using BlockContents = std::unordered_map<const dxf::Block_*, Content>;

Content contentOf(const dxf::DXF_Entity& e, BlockContents& blocks) {
    using dxf::EntityClass;
    Content c;
    switch (e.entityClass()) {
        case EntityClass::Line: {
            const auto& line = static_cast<const dxf::Line_&>(e);
            c.outline = dxf::Distance2D(line.point(), line.endPoint());
            break;
        }
        case EntityClass::Circle:
        case EntityClass::Arc: c.outline = 2.0 * std::numbers::pi * std::fabs(static_cast<const dxf::Circle_&>(e).radius()); break;
        case EntityClass::Polyline:
        case EntityClass::Face3D:
        case EntityClass::Solid: {
            const auto& v = static_cast<const dxf::Polyline_&>(e).vertices();
            c.outline = v.empty() ? 0.0 : dxf::Distance2D(v.back(), v.front());
            for (size_t i = 1; i < v.size(); ++i) c.outline += dxf::Distance2D(v[i - 1], v[i]);
            break;
        }
        case EntityClass::Text:
        case EntityClass::Attrib:
        case EntityClass::Attdef: {
            const auto& text = static_cast<const dxf::Text_&>(e);
            const std::string_view drawn = std::string_view(text.text()).substr(0, dxf::kTextBufferLength);
            const double height = std::fabs(text.height());
            c.texts = 1.0;
            c.characters = static_cast<double>(drawn.size());
            c.glyphArea = c.characters * height * height;
            c.textHeight = height;
            c.heights = 1.0;
            for (const char ch : drawn) {
                const auto byte = static_cast<unsigned char>(ch);
                c.glyphs[byte / 64] |= uint64_t{1} << (byte % 64);
            }
            break;
        }
        case EntityClass::Insert: {
            const auto& insert = static_cast<const dxf::Insert_&>(e);
            const dxf::Point3D& k = insert.scale();
            const double stretch = std::max({std::fabs(k.x), std::fabs(k.y), std::fabs(k.z)});
            for (const auto& a : insert.attributes()) c.add(contentOf(*a, blocks), stretch);
            const dxf::Block_* block = insert.block();
            if (!block) break;
            if (const auto [it, fresh] = blocks.try_emplace(block); fresh) {
                it->second.outline = std::numeric_limits<double>::infinity();
                Content inside;
                for (const auto& inner : block->entities()) inside.add(contentOf(*inner, blocks), 1.0);
                blocks[block] = inside;
            }
            c.add(blocks[block], stretch);
            break;
        }
        case EntityClass::Point: break;
        default: c.outline = std::numeric_limits<double>::infinity(); break;
    }
    return c;
}

// What the entity walks in pixels, as DrawnEntity keeps it (its box is set).
void measurePixels(const dxf::DXF_Entity& e, DrawnEntity& d, BlockContents& blocks) {
    using dxf::EntityClass;
    const Content c = contentOf(e, blocks);
    switch (e.entityClass()) {
        case EntityClass::Line:
            d.lines = 1.0;
            d.outline = c.outline;
            break;
        case EntityClass::Circle:
        case EntityClass::Arc: {
            const auto& circle = static_cast<const dxf::Circle_&>(e);
            d.figures = 1.0;
            d.outline = c.outline;
            if (!circle.ocsMatrix()) {
                d.ring = true;
                d.ringX = circle.point().x;
                d.ringY = circle.point().y;
                d.ringRadius = std::fabs(circle.radius());
            }
            break;
        }
        case EntityClass::Polyline:
        case EntityClass::Face3D:
        case EntityClass::Solid:
            // Meshes are not chains: they count as the rest below.
            d.lines = static_cast<double>(static_cast<const dxf::Polyline_&>(e).vertices().size()) + 1.0;
            d.outline = c.outline;
            break;
        case EntityClass::Text:
        case EntityClass::Attrib:
        case EntityClass::Attdef: break;
        default:
            if (d.cost == 0) break;
            // Blocks, inserts and the rest: every piece of what they draw
            // lies in their box and costs at least what a line costs; a
            // straight piece or a circle or arc in a box walks at most its
            // perimeter. What is known of their outline may be less.
            constexpr double kCostPerLine = dxf::kCostPerDraw + 2 * dxf::kCostPerPoint + dxf::kCostPerSegment;
            const double pieces = static_cast<double>(d.cost) / kCostPerLine;
            d.figures = pieces;
            d.outline = std::min(pieces * 2.0 * ((d.xMax - d.xMin) + (d.yMax - d.yMin) + 4.0 * d.pad), c.outline);
            break;
    }
    // Texts, also those an insert draws: each of its heights renders its
    // glyphs at a font size of its own.
    d.texts = c.texts;
    d.characters = c.characters;
    d.glyphArea = c.glyphArea;
    d.textHeight = c.textHeight;
    d.textHeights = c.heights;
    d.glyphSet = c.glyphs;
    if (!std::isfinite(d.outline) || !std::isfinite(d.glyphArea)) {
        d.outline = std::numeric_limits<double>::infinity();
        d.glyphArea = std::numeric_limits<double>::infinity();
    }
}

}  // namespace

namespace {

// The cell height in pixels a text of the height is drawn at: its height
// and two more, nothing when that is two pixels or less, at most the
// largest font.
double cellPixels(double height, double unitsPerPixel) {
    const double cell = std::round(height / unitsPerPixel) + 2.0;
    return cell > 2.0 ? std::min(cell, static_cast<double>(plat::kMaxFontHeight)) : 0.0;
}

}  // namespace

uint64_t DisplayCostAt(const DrawnEntity& d, double unitsPerPixel) {
    const double outline = std::min(d.outline / unitsPerPixel, d.lines * kMaxLinePixels + d.figures * kMaxFigurePixels);
    const double glyphs = std::min(d.glyphArea / (unitsPerPixel * unitsPerPixel), d.texts * kMaxTextPixels) *
                          (cellPixels(d.textHeight, unitsPerPixel) > plat::kLargestCachedFontHeight
                               ? kCostPerOutlineGlyphPixel
                               : kCostPerGlyphPixel);
    const double pixels = outline * (d.figures > 0.0 ? kCostPerFigurePixel : kCostPerOutlinePixel) + glyphs;
    // Not a number (0 / 0) walks nothing; beyond the range counts as the most.
    const uint64_t extra = !(pixels >= 0.0)   ? 0
                           : pixels >= 1e18 ? UINT64_MAX
                                            : static_cast<uint64_t>(pixels);
    return dxf::AddCost(d.cost, extra);
}

int32_t TextFontSize(const DrawnEntity& d, double unitsPerPixel, double fromUnitsPerPixel) {
    if (d.characters == 0.0) return 0;
    const double cell = cellPixels(d.textHeight, unitsPerPixel);
    if (cell > plat::kLargestCachedFontHeight &&
        cellPixels(d.textHeight, fromUnitsPerPixel) <= plat::kLargestCachedFontHeight)
        return plat::kLargestCachedFontHeight;
    return static_cast<int32_t>(cell);
}

uint64_t GlyphMissCost(const std::array<uint64_t, 4>& glyphs, int32_t size) {
    int count = 0;
    for (const uint64_t bits : glyphs) count += std::popcount(bits);
    const double each = size > plat::kLargestCachedFontHeight ? static_cast<double>(kCostPerOutlineGlyphMiss)
                                                              : static_cast<double>(size) * kCostPerGlyphMissRow;
    return static_cast<uint64_t>(count * each);
}

namespace {

// The entities of the listed lists in order, but the blocks that inserts
// place: those are drawn there, not at their definition.
std::vector<DrawnEntity> drawnOf(const std::vector<dxf::TreeLine>& lines,
                                 const std::unordered_set<const dxf::Block_*>& inserted) {
    std::vector<DrawnEntity> drawn;
    BlockContents outlines;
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
        d.cost = e->DrawCost();
        measurePixels(*e, d, outlines);
    });
    return drawn;
}

}  // namespace

namespace {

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

DrawingListing ListingOf(const dxf::DXF_Object& drawing) {
    DrawingListing l;
    l.lines = listed(drawing);
    l.inserted = insertedBlocksOf(l.lines);
    l.drawn = drawnOf(l.lines, l.inserted);
    return l;
}

void ListDrawing(KX_DXF_Object& holder, const dxf::DXF_Object& drawing) { ListDrawing(holder, ListingOf(drawing)); }

void ListDrawing(KX_DXF_Object& holder, DrawingListing listing) {
    kxb::LibGuard guard;
    holder.drawList = std::move(listing.lines);
    holder.insertedBlocks = std::move(listing.inserted);
    holder.drawn = std::move(listing.drawn);
    holder.index = indexOf(holder.drawn, holder.currentView);
    reserveLarge(holder.snapSteps, holder.index.snapping.size());
    holder.snapSteps.assign(holder.index.snapping.size(), {});
    holder.snapView = 1;
    holder.content = NewContent();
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

std::vector<DrawnEntity> DrawnEntitiesOf(const dxf::DXF_Object& drawing) { return ListingOf(drawing).drawn; }

namespace {

// The corner cells of the blocks the cells r lie in.
template <typename Each>
void forEachBlock(const CellRange& r, Each&& each) {
    for (int64_t ix = r.x0 - 1; ix <= r.x1; ++ix)
        for (int64_t iy = r.y0 - 1; iy <= r.y1; ++iy) each(ix, iy);
}

using GlyphSet = std::array<uint64_t, 4>;

void unite(GlyphSet& into, const GlyphSet& more) {
    for (size_t i = 0; i < into.size(); ++i) into[i] |= more[i];
}

// A map from 64-bit keys to values, open addressing: the tallies below
// touch it a few times for every entity.
template <typename V>
class FlatMap {
public:
    V& operator[](uint64_t key) {
        if (2 * (size_ + 1) > keys_.size()) grow();
        size_t i = slot(key);
        if (!used_[i]) {
            used_[i] = 1;
            keys_[i] = key;
            values_[i] = V{};
            ++size_;
        }
        return values_[i];
    }
    const V* find(uint64_t key) const {
        if (keys_.empty()) return nullptr;
        const size_t i = slot(key);
        return used_[i] ? &values_[i] : nullptr;
    }
    bool empty() const { return size_ == 0; }
    template <typename Each>
    void forEach(Each&& each) const {
        for (size_t i = 0; i < keys_.size(); ++i)
            if (used_[i]) each(keys_[i], values_[i]);
    }

private:
    size_t slot(uint64_t key) const {
        const size_t mask = keys_.size() - 1;
        // Neighbouring cells of a column in neighbouring slots, columns
        // spread over the table.
        size_t i = static_cast<size_t>((key >> 32) * 0x9E3779B1ull + (key & 0xFFFFFFFFu)) & mask;
        while (used_[i] && keys_[i] != key) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<uint64_t> keys = std::move(keys_);
        std::vector<V> values = std::move(values_);
        std::vector<uint8_t> used = std::move(used_);
        const size_t capacity = std::max<size_t>(64, 2 * keys.size());
        keys_.assign(capacity, 0);
        values_.assign(capacity, V{});
        used_.assign(capacity, 0);
        for (size_t i = 0; i < keys.size(); ++i)
            if (used[i]) {
                const size_t j = slot(keys[i]);
                used_[j] = 1;
                keys_[j] = keys[i];
                values_[j] = std::move(values[i]);
            }
    }
    std::vector<uint64_t> keys_;
    std::vector<V> values_;
    std::vector<uint8_t> used_;
    size_t size_ = 0;
};

// Values for the blocks of one grid: an array over the cells' range where
// that is small (the usual drawing), else a map.
template <typename V>
class BlockStore {
public:
    // The range of corner cells the blocks may have.
    void reserve(int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
        if (x1 < x0 || y1 < y0 || (x1 - x0 + 1) > kMaxDense || (y1 - y0 + 1) > kMaxDense ||
            (x1 - x0 + 1) * (y1 - y0 + 1) > kMaxDense)
            return;
        x0_ = x0;
        y0_ = y0;
        width_ = x1 - x0 + 1;
        height_ = y1 - y0 + 1;
        dense_.assign(static_cast<size_t>(width_ * height_), V{});
        used_.assign(dense_.size(), 0);
    }
    V& at(int64_t ix, int64_t iy) {
        if (const int64_t i = denseIndex(ix, iy); i >= 0) {
            used_[static_cast<size_t>(i)] = 1;
            return dense_[static_cast<size_t>(i)];
        }
        return sparse_[cellKey(ix, iy)];
    }
    template <typename Each>
    void forEach(Each&& each) const {
        for (size_t i = 0; i < dense_.size(); ++i)
            if (used_[i]) {
                const int64_t k = static_cast<int64_t>(i);
                each(cellKey(x0_ + k / height_, y0_ + k % height_), dense_[i]);
            }
        sparse_.forEach(each);
    }

private:
    static constexpr int64_t kMaxDense = int64_t{1} << 22;
    int64_t denseIndex(int64_t ix, int64_t iy) const {
        const int64_t x = ix - x0_, y = iy - y0_;
        return x >= 0 && x < width_ && y >= 0 && y < height_ ? x * height_ + y : -1;
    }
    int64_t x0_ = 0, y0_ = 0, width_ = 0, height_ = 0;
    std::vector<V> dense_;
    std::vector<uint8_t> used_;
    FlatMap<V> sparse_;
};

// The glyphs texts need, by text height: texts of one height need them at
// one font size, texts of two heights at two sizes at most zooms (at some
// they may share one). Each height with the font size it gives at the zoom
// of the tally, the largest of the zooms the tally stands for.
struct HeightGlyphs {
    double height;
    int32_t size;
    GlyphSet glyphs;
};
using GlyphsByHeight = std::vector<HeightGlyphs>;

void addGlyphs(GlyphsByHeight& into, double height, int32_t size, const GlyphSet& glyphs) {
    for (HeightGlyphs& h : into)
        if (h.height == height) {
            unite(h.glyphs, glyphs);
            return;
        }
    into.push_back({height, size, glyphs});
}

// The glyphs of the entity's texts at the font size of its largest height;
// each further height it holds counts as one more size of that many pixels
// (keys no text's own height has).
void addTextGlyphs(GlyphsByHeight& into, const DrawnEntity& d, int32_t size) {
    constexpr double kMostHeights = 64.0;
    const double heights = std::clamp(d.textHeights, 1.0, kMostHeights);
    for (double j = 0.0; j < heights; j += 1.0)
        addGlyphs(into, j == 0.0 ? d.textHeight : -d.textHeight - j, size, d.glyphSet);
}

uint64_t missCost(int32_t size, const GlyphSet& set) { return dxf::AddCost(kCostPerFontSize, GlyphMissCost(set, size)); }

// What the glyphs of `own` add to those of `shared`.
uint64_t addedMissCost(const GlyphsByHeight& own, const GlyphsByHeight& shared) {
    uint64_t cost = 0;
    for (const HeightGlyphs& h : own) {
        GlyphSet merged = h.glyphs;
        uint64_t already = 0;
        for (const HeightGlyphs& other : shared)
            if (other.height == h.height) {
                unite(merged, other.glyphs);
                already = missCost(other.size, other.glyphs);
            }
        cost = dxf::AddCost(cost, missCost(h.size, merged) - already);
    }
    return cost;
}

// What the displays at one zoom cost (and, over the same blocks, at the
// largest zoom), block by block: every window of at most half a cell
// across, however placed and turned, lies within the two by two cells from
// some corner cell (x, y) on; each entity counts once for every such block
// it reaches, and each text height once for the glyphs the texts of the
// block need at the font size it gives. An entity over too many of this zoom's cells counts in
// the blocks of the finest coarser grid it fits (each block lies within
// one block of every coarser grid), or for every block; its glyphs count
// for every block.
class Tally {
public:
    // Two costs: at this zoom and at the largest.
    struct Cost {
        uint64_t here = 0;
        uint64_t above = 0;
        void add(const Cost& c) {
            here = dxf::AddCost(here, c.here);
            above = dxf::AddCost(above, c.above);
        }
    };

    // At `level` doublings of the zoom-1 cells, with these units a pixel
    // (standing for the zooms from unitsFrom on).
    Tally(int level, double unitsHere, double unitsAbove, double unitsFrom)
        : level_(level), units_{unitsHere, unitsAbove}, from_(unitsFrom), coarse_(static_cast<size_t>(level)) {}

    // The range of this grid's cells the entities reach.
    void reserve(int64_t x0, int64_t x1, int64_t y0, int64_t y1) { blocks_.reserve(x0 - 1, x1, y0 - 1, y1); }

    // The entity reaches the cells r of the grid `level` doublings finer
    // than zoom 1's (this tally's or a coarser one), or with level -1 every
    // block.
    void add(const DrawnEntity& d, int level, const CellRange& r) {
        const Cost cost{DisplayCostAt(d, units_[0]), DisplayCostAt(d, units_[1])};
        const int32_t sizes[2] = {TextFontSize(d, units_[0], from_), TextFontSize(d, units_[1], units_[0])};
        if (level != level_) {
            for (int m = 0; m < 2; ++m)
                if (sizes[m] > 0) addTextGlyphs(everywhereGlyphs_[m], d, sizes[m]);
            if (level < 0) {
                everywhere_.add(cost);
                return;
            }
            FlatMap<Cost>& grid = coarse_[static_cast<size_t>(level)];
            forEachBlock(r, [&](int64_t ix, int64_t iy) { grid[cellKey(ix, iy)].add(cost); });
            return;
        }
        forEachBlock(r, [&](int64_t ix, int64_t iy) {
            Block& b = blocks_.at(ix, iy);
            b.cost.add(cost);
            for (int m = 0; m < 2; ++m) {
                if (sizes[m] <= 0) continue;
                if (b.glyphs[m] < 0) {
                    b.glyphs[m] = static_cast<int32_t>(glyphs_.size());
                    glyphs_.emplace_back();
                }
                addTextGlyphs(glyphs_[static_cast<size_t>(b.glyphs[m])], d, sizes[m]);
            }
        });
    }

    // The worst block at this zoom and at the largest; each(key, cost)
    // sees every block of this tally's grid that an entity reaches.
    template <typename Each>
    Cost totals(Each&& each) const {
        Cost base = everywhere_;
        uint64_t* measure[2] = {&base.here, &base.above};
        for (int m = 0; m < 2; ++m)
            for (const HeightGlyphs& h : everywhereGlyphs_[m])
                *measure[m] = dxf::AddCost(*measure[m], missCost(h.size, h.glyphs));
        // Where none of this grid's blocks is, the coarser ones' worst.
        Cost worst = base;
        for (const FlatMap<Cost>& grid : coarse_) {
            Cost most;
            grid.forEach([&](uint64_t, const Cost& c) {
                most.here = std::max(most.here, c.here);
                most.above = std::max(most.above, c.above);
            });
            worst.add(most);
        }
        blocks_.forEach([&](uint64_t key, const Block& b) {
            Cost total = base;
            total.add(b.cost);
            for (int m = 0; m < 2; ++m)
                if (b.glyphs[m] >= 0) {
                    uint64_t& t = m == 0 ? total.here : total.above;
                    t = dxf::AddCost(t, addedMissCost(glyphs_[static_cast<size_t>(b.glyphs[m])], everywhereGlyphs_[m]));
                }
            const auto ix = static_cast<int64_t>(static_cast<int32_t>(key >> 32));
            const auto iy = static_cast<int64_t>(static_cast<int32_t>(key & 0xFFFFFFFFu));
            for (int level = 0; level < level_; ++level) {
                const FlatMap<Cost>& grid = coarse_[static_cast<size_t>(level)];
                if (grid.empty()) continue;
                const int shift = level_ - level;
                if (const Cost* c = grid.find(cellKey(ix >> shift, iy >> shift))) total.add(*c);
            }
            each(key, total);
            worst.here = std::max(worst.here, total.here);
            worst.above = std::max(worst.above, total.above);
        });
        return worst;
    }

private:
    struct Block {
        Cost cost;
        int32_t glyphs[2] = {-1, -1};  // into glyphs_
    };
    int level_;
    double units_[2];
    double from_;
    Cost everywhere_;
    GlyphsByHeight everywhereGlyphs_[2];
    BlockStore<Block> blocks_;
    std::vector<GlyphsByHeight> glyphs_;
    std::vector<FlatMap<Cost>> coarse_;  // by level
};

}  // namespace

uint64_t WorstDisplayCost(const std::vector<DrawnEntity>& drawn, double window, double unitsPerPixel,
                          double padFactor, uint64_t limit, int maxZoom) {
    maxZoom = std::max(1, maxZoom);
    const double unitsAbove = unitsPerPixel / maxZoom;
    // Cells twice as wide as the window at zoom 1. A display zoomed by z
    // shows a window z times smaller, each pixel z times smaller: at zoom
    // 2^k the cells are 2^k times smaller. A zoom between two doublings
    // costs no more than the next one over its cells, where its windows
    // still fit.
    const double cell0 = 2.0 * window;
    if (!(cell0 > 0.0) || !std::isfinite(cell0) || !std::isfinite(unitsPerPixel) || !std::isfinite(padFactor)) {
        Tally all(0, unitsAbove, unitsAbove, unitsPerPixel);
        for (const DrawnEntity& d : drawn) all.add(d, -1, {});
        return all.totals([](uint64_t, const Tally::Cost&) {}).here;
    }
    // The finest grid the entity fits at this zoom, this zoom's first; -1:
    // none; -2: it draws nothing anywhere. Each pass below works it out
    // again, which costs less than keeping it for every entity.
    auto fit = [&](const DrawnEntity& d, int level, double units, CellRange& r) {
        for (int at = level; at >= 0; --at) {
            const Reach reach = cellsOf(d, cell0 / static_cast<double>(int64_t{1} << at), padFactor, units, r);
            if (reach == Reach::Nothing) return -2;
            if (reach == Reach::Cells) return at;
        }
        return -1;
    };
    // The entities looked at: all at zoom 1, then those that may pass.
    std::vector<uint32_t> subset;
    bool all = true;
    auto forSubset = [&](auto&& each) {
        if (all)
            for (uint32_t i = 0; i < drawn.size(); ++i) each(i);
        else
            for (const uint32_t i : subset) each(i);
    };
    uint64_t worst = 0;
    for (int level = 0, zoom = 1;; ++level, zoom *= 2) {
        const double units = unitsPerPixel / zoom;
        CellRange span{INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};
        forSubset([&](uint32_t i) {
            CellRange r;
            if (fit(drawn[i], level, units, r) == level)
                span = {std::min(span.x0, r.x0), std::max(span.x1, r.x1), std::min(span.y0, r.y0),
                        std::max(span.y1, r.y1)};
        });
        // This zoom, and over the same blocks every larger one at once: no
        // entity costs more than at the largest zoom, and a larger zoom's
        // windows lie within some block.
        // Zoom 1 stands for itself; 2^k for the zooms above 2^(k-1).
        Tally tally(level, units, unitsAbove, level == 0 ? units : 2.0 * units);
        tally.reserve(span.x0, span.x1, span.y0, span.y1);
        forSubset([&](uint32_t i) {
            CellRange r;
            if (const int at = fit(drawn[i], level, units, r); at != -2) tally.add(drawn[i], at, r);
        });
        std::unordered_set<uint64_t> hot;
        const Tally::Cost most = tally.totals([&](uint64_t key, const Tally::Cost& c) {
            if (c.above > limit) hot.insert(key);
        });
        worst = std::max(worst, most.here);
        if (worst > limit || zoom >= maxZoom || most.above <= limit) break;
        // Only the blocks that may pass the limit at a larger zoom are
        // looked at again, with the entities that reach them; an entity
        // counted on a coarser grid stays.
        std::vector<uint32_t> next;
        forSubset([&](uint32_t i) {
            CellRange r;
            const int at = fit(drawn[i], level, units, r);
            bool reaches = at != level && at != -2;
            if (at == level)
                forEachBlock(r, [&](int64_t ix, int64_t iy) { reaches = reaches || hot.contains(cellKey(ix, iy)); });
            if (reaches) next.push_back(i);
        });
        subset = std::move(next);
        all = false;
    }
    return worst;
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
    PictureHolder().content = NewContent();
}

void RestoreColours() {
    kxb::LibGuard guard;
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

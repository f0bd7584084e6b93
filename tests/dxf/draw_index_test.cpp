// The grid that finds the entities a display may draw: every cell lists
// exactly the entities whose widened box reaches it, in drawing order, and a
// query returns the entities of the cells it covers and the wide ones, for
// drawings whose cells lie close together and for drawings with an entity
// far out, with entities on cell borders and entities over many cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_place.h"
#include "picture/liblock.h"
#include "tests/support/overlay_fixture.h"

namespace {

using zvktest::DxfText;

using Cell = std::pair<int64_t, int64_t>;
using Cells = std::map<Cell, std::vector<uint32_t>>;

uint64_t keyOf(const Cell& c) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(c.first)) << 32) | static_cast<uint32_t>(c.second);
}

// What every cell should list: each entity that is not wide, in every cell
// its box reaches once widened as the index's view widens it.
Cells expectedCells(const hd::KX_DXF_Object& h) {
    const hd::DrawIndex& index = h.index;
    Cells cells;
    for (uint32_t i = 0; i < h.drawn.size(); ++i) {
        const hd::DrawnEntity& d = h.drawn[i];
        if (std::find(index.wide.begin(), index.wide.end(), i) != index.wide.end()) continue;
        if (!(d.xMin <= d.xMax && d.yMin <= d.yMax)) continue;
        const double reach = d.pad * index.padFactor + (d.pixelPad + hd::kDrawMarginPixels) * index.unitsPerPixel;
        const auto x0 = static_cast<int64_t>(std::floor((d.xMin - reach) / index.cell));
        const auto x1 = static_cast<int64_t>(std::floor((d.xMax + reach) / index.cell));
        const auto y0 = static_cast<int64_t>(std::floor((d.yMin - reach) / index.cell));
        const auto y1 = static_cast<int64_t>(std::floor((d.yMax + reach) / index.cell));
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y) cells[{x, y}].push_back(i);
    }
    return cells;
}

std::vector<uint32_t> listedIn(const hd::DrawIndex& index, const Cell& c) {
    const auto it = index.cells.find(keyOf(c));
    if (it == index.cells.end()) return {};
    return {index.entries.begin() + static_cast<std::ptrdiff_t>(index.starts[it->second]),
            index.entries.begin() + static_cast<std::ptrdiff_t>(index.starts[it->second + 1])};
}

// Entities on and about the borders of the cells around the origin (at
// 10 um a pixel a cell is 20.48 mm wide), figures over several cells, texts
// (which reach further by pixels), an inserted block, and one line over so
// many cells that it counts as wide.
DxfText nearEntities() {
    const double cell = 20.48;
    DxfText t;
    for (int k = -2; k <= 2; ++k)
        for (double off : {-0.08, -0.0001, 0.0, 0.0001, 0.08}) {
            const double at = k * cell + off;
            t.add(DxfText::line(at, -1.0, at, 1.0));
            t.add(DxfText::line(-1.0, at, 1.0, at));
            t.add(DxfText::point(at, at));
            t.add(DxfText::text(at, -at, 0.5, "H7"));
        }
    t.add(DxfText::circle(10.0, 10.0, 25.0));
    t.add(DxfText::arc(-cell, cell, cell, 0.0, 270.0));
    t.add(DxfText::insert("MARK", cell, -cell, 45.0));
    t.add(DxfText::line(-200.0, 3.0, 200.0, 3.0));
    return t;
}

DxfText markBlock() { return DxfText::block("MARK", DxfText::line(-1.0, 0.0, 1.0, 0.0)); }

class DrawIndexTest : public zvktest::OverlayTest {};

TEST_F(DrawIndexTest, EveryCellListsTheEntitiesThatReachItInOrder) {
    struct Row {
        const char* name;
        DxfText far;
    } rows[] = {
        {"cells close together", {}},
        {"a line ten kilometres out", DxfText::line(1e7, 1e7, 1e7 + 1.0, 1e7)},
        {"a point beyond every cell", DxfText::point(1e12, -1e12)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(loadPicture(DxfText::file(DxfText(nearEntities()).add(r.far), -60, -60, 60, 60, markBlock())),
                  2001);
        kxb::LibGuard guard;
        const hd::KX_DXF_Object& h = hd::PictureHolder();
        ASSERT_DOUBLE_EQ(h.index.cell, 20.48);
        const Cells expected = expectedCells(h);
        EXPECT_EQ(h.index.cells.size(), expected.size());  // no cell without entities
        for (const auto& [cell, entities] : expected) {
            SCOPED_TRACE(testing::Message() << "cell " << cell.first << ", " << cell.second);
            EXPECT_EQ(listedIn(h.index, cell), entities);
        }
        // Only the long line and an entity beyond every cell are wide.
        EXPECT_EQ(h.index.wide.size(), std::string(r.name) == "a point beyond every cell" ? 2u : 1u);
    }
}

TEST_F(DrawIndexTest, AQueryReturnsItsCellsEntitiesAndTheWideOnesOnce) {
    for (bool withFarLine : {false, true}) {
        SCOPED_TRACE(withFarLine ? "with a line far out" : "cells close together");
        DxfText entities = nearEntities();
        if (withFarLine) entities.add(DxfText::line(1e7, 1e7, 1e7 + 1.0, 1e7));
        ASSERT_EQ(loadPicture(DxfText::file(entities, -60, -60, 60, 60, markBlock())), 2001);
        kxb::LibGuard guard;
        const hd::KX_DXF_Object& h = hd::PictureHolder();
        const Cells expected = expectedCells(h);
        const double cell = h.index.cell;
        struct Area {
            double xMin, xMax, yMin, yMax;
        };
        std::vector<Area> areas = {
            {-40.0, 40.0, -40.0, 40.0},                     // 4 x 4 cells
            {1e7 - 1.0, 1e7 + 2.0, 1e7 - 1.0, 1e7 + 1.0},  // the far line's cell
        };
        for (int k = -3; k <= 3; ++k)
            for (double off : {-2.56, -0.01, 0.0, 0.01, 2.56}) {
                const double at = k * cell + off;
                areas.push_back({at - 2.56, at + 2.56, -at - 2.56, -at + 2.56});  // one view, any way placed
                areas.push_back({at, at, at, at});                                  // a point of the drawing
            }
        for (const Area& a : areas) {
            SCOPED_TRACE(testing::Message() << a.xMin << ".." << a.xMax << " x " << a.yMin << ".." << a.yMax);
            hd::VisibleArea area;
            area.xMin = a.xMin;
            area.xMax = a.xMax;
            area.yMin = a.yMin;
            area.yMax = a.yMax;
            area.unitsPerPixel = h.index.unitsPerPixel;
            area.padFactor = h.index.padFactor;
            std::vector<uint32_t> want = h.index.wide;
            for (auto x = static_cast<int64_t>(std::floor(a.xMin / cell)); x <= std::floor(a.xMax / cell); ++x)
                for (auto y = static_cast<int64_t>(std::floor(a.yMin / cell)); y <= std::floor(a.yMax / cell); ++y)
                    if (const auto it = expected.find({x, y}); it != expected.end())
                        want.insert(want.end(), it->second.begin(), it->second.end());
            std::sort(want.begin(), want.end());
            want.erase(std::unique(want.begin(), want.end()), want.end());
            std::vector<uint32_t> got;
            ASSERT_TRUE(hd::CandidatesOf(h, area, got));
            EXPECT_EQ(got, want);
            // Nothing the area shows is left out.
            for (uint32_t i = 0; i < h.drawn.size(); ++i) {
                if (area.Shows(h.drawn[i])) {
                    EXPECT_TRUE(std::binary_search(got.begin(), got.end(), i)) << i;
                }
            }
        }
    }
}

}  // namespace

// Guards the printer channel: millimetre margins in printer pixels of a fake
// 600-dpi printer, the one stretched rectangle of narrow prints, the tiles
// of wide ones (rows from the bottom up, seamless, the whole picture once),
// and printers that cannot stretch. A new page or margin set is a row in the
// tiling table.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/output_fixture.h"

namespace {

using namespace zvktest;
using plat::Rect;

class OutputPrint : public OutputTest {};

TEST_F(OutputPrint, MillimetreMarginsBecomePrinterPixels) {
    struct Case {
        float left, right, top, bottom;
        kxb::PrintMargins expected;
    } cases[] = {
        {10, 10, 10, 10, {136, 236, 136, 236}},  // 236.2 pixels, less the 100-pixel offsets on the left and top
        {0, 0, 0, 0, {0, 0, 0, 0}},              // margins inside the offsets become 0
        {4, 25.4f, 50.8f, 1, {0, 600, 1100, 24}},
        {-5, -5, 0, 0, {0, 0, 0, 0}},
        {std::nanf(""), 1e30f, 10, 10, {0, INT32_MAX, 136, 236}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << " " << c.right << " " << c.top << " " << c.bottom);
        EXPECT_EQ(kxb::printMarginsInPixels(fakePrinter600(), c.left, c.right, c.top, c.bottom), c.expected);
    }
}

// SCR_PRINT(10, 10, 10, 10, 1): a square print of 4388 x 4388 pixels in tiles.
TEST_F(OutputPrint, SquarePrintInTilesOfTheDisplayedPicture) {
    ASSERT_TRUE(kxb::requestPrint(10, 10, 10, 10, true));
    const kxb::OutputState requested = kxb::outputState();
    EXPECT_TRUE(requested.printRequested);
    EXPECT_TRUE(requested.squarePicture);
    EXPECT_EQ(requested.margins, (kxb::PrintMargins{136, 236, 136, 236}));
    KXB_DISPLAY();

    const auto jobs = printLedger();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(samePixels(jobs[0].picture, plat::bitmapImage(mainBitmap())));
    const auto& tiles = jobs[0].placements;
    // 4760 - 136 - 236 = 4388 pixels a side: tiles of 58 source pixels (about 497 printer pixels).
    ASSERT_EQ(tiles.size(), 81u);
    EXPECT_EQ(tiles.front().source, (Rect{0, 454, 58, 512}));  // bottom left of the picture first
    EXPECT_EQ(tiles.front().target, (Rect{136, 6580 - 497, 136 + 497, 6580}));
    EXPECT_EQ(tiles.back().source, (Rect{464, 0, 512, 48}));    // top right last
    EXPECT_EQ(tiles.back().target.right, 136 + 4388);
    EXPECT_FALSE(kxb::outputState().printRequested);
}

// Where the parts of the picture land on a page; checked as a whole: tiles
// of a row abut from the left margin on, rows abut from the bottom margin
// upwards, every source pixel is printed once (but for a last column of one
// pixel), and the printed size is the printable one.
TEST_F(OutputPrint, TilingOfWidePrints) {
    struct Case {
        const char* name;
        int pageWidth, pageHeight;
        kxb::PrintMargins m;
        bool square;
        size_t tilesInRow, rowsOfTiles;
        int printedWidth;  // 0: the whole printable width
        int lastColumn;    // source columns printed in a row
    } cases[] = {
        {"1200 wide", 4760, 6816, {1780, 1780, 300, 400}, false, 3, 13, 0, 512},
        {"square on portrait", 4760, 6816, {136, 236, 136, 236}, true, 9, 9, 0, 512},
        {"landscape", 6816, 4760, {0, 0, 0, 0}, false, 14, 10, 0, 512},
        {"under 500 high", 4760, 6816, {0, 0, 6416, 100}, false, 10, 1, 0, 512},
        {"last column of one pixel", 3500, 6816, {0, 0, 0, 0}, false, 7, 14, 7 * 499, 511},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tiles = kxb::planPrint(c.pageWidth, c.pageHeight, c.m, c.square);
        ASSERT_EQ(tiles.size(), c.tilesInRow * c.rowsOfTiles);
        const int shorter = std::min(c.pageWidth, c.pageHeight);
        const int w = (c.square ? shorter : c.pageWidth) - c.m.left - c.m.right;
        const int h = (c.square ? shorter : c.pageHeight) - c.m.top - c.m.bottom;
        int rowBottom = c.pageHeight - c.m.bottom, sourceBottom = 512, printedHeight = 0;
        for (size_t r = 0; r < c.rowsOfTiles; ++r) {
            SCOPED_TRACE(testing::Message() << "row " << r);
            const auto* row = &tiles[r * c.tilesInRow];
            int left = c.m.left, sourceLeft = 0;
            for (size_t t = 0; t < c.tilesInRow; ++t) {
                EXPECT_EQ(row[t].target.left, left);
                EXPECT_EQ(row[t].target.bottom, rowBottom);
                EXPECT_EQ(row[t].target.top, row[0].target.top);
                EXPECT_EQ(row[t].source.left, sourceLeft);
                EXPECT_EQ(row[t].source.bottom, sourceBottom);
                EXPECT_EQ(row[t].source.top, row[0].source.top);
                EXPECT_LE(row[t].target.width(), 505) << "tile " << t;  // about 500
                // Printed sizes follow the source: w / 512 a column, h / 512 a row.
                EXPECT_NEAR(row[t].target.height(), h * row[t].source.height() / 512.0, 0.5);
                if (t + 1 < c.tilesInRow) {
                    EXPECT_NEAR(row[t].target.width(), w * row[t].source.width() / 512.0, 0.5);
                }
                left = row[t].target.right;
                sourceLeft = row[t].source.right;
            }
            EXPECT_EQ(left - c.m.left, c.printedWidth ? c.printedWidth : w);
            EXPECT_EQ(sourceLeft, c.lastColumn);
            printedHeight += rowBottom - row[0].target.top;
            rowBottom = row[0].target.top;
            sourceBottom = row[0].source.top;
        }
        EXPECT_EQ(sourceBottom, 0) << "every row of the picture printed";
        EXPECT_NEAR(printedHeight, h, c.rowsOfTiles / 2.0 + 1);
    }
}

TEST_F(OutputPrint, NarrowPrintsAreOneStretchedPictureAndNoRoomPrintsNothing) {
    const Rect whole{0, 0, 512, 512};
    struct Case {
        kxb::PrintMargins m;
        bool square;
        std::vector<Rect> targets;
    } cases[] = {
        {{2000, 2360, 300, 400}, false, {{2000, 300, 2400, 6416}}},  // 400 wide
        {{2000, 2360, 300, 400}, true, {{2000, 300, 2400, 700}}},    // square: as high as wide
        {{4260, 0, 0, 0}, false, {{4260, 0, 4760, 6816}}},           // 500 wide is not yet tiled
        {{4760, 0, 0, 0}, false, {}},                                // no width left
        {{3000, 2000, 0, 0}, false, {}},
        {{0, 0, 6000, 900}, false, {}},                              // no height left
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m.left << "/" << c.m.right << "/" << c.m.top << "/" << c.m.bottom
                                        << (c.square ? " square" : ""));
        kxb::requestPrintInPixels(c.m, c.square);
        KXB_DISPLAY();
        const auto jobs = printLedger();
        if (c.targets.empty()) {
            EXPECT_TRUE(jobs.empty());
        } else {
            ASSERT_EQ(jobs.size(), 1u);
            ASSERT_EQ(jobs[0].placements.size(), 1u);
            EXPECT_EQ(jobs[0].placements[0].target, c.targets[0]);
            EXPECT_EQ(jobs[0].placements[0].source, whole);
        }
        EXPECT_FALSE(kxb::outputState().printRequested);
        clearLeftovers();
    }
}

// Pages so wide that a tile would be less than one source column still come
// to an end (tiles advance by a column at least) and print nothing.
TEST_F(OutputPrint, AbsurdPageWidthEnds) {
    EXPECT_TRUE(kxb::planPrint(INT32_MAX, INT32_MAX, {}, false).empty());
    const auto tiles = kxb::planPrint(100000, 6816, {}, false);
    EXPECT_EQ(tiles.size(), 14u * 256u) << "tiles of two columns";
}

TEST_F(OutputPrint, PrinterThatCannotStretchPrintsNothing) {
    plat::PrinterDescription dumb = fakePrinter600();
    dumb.canStretchPictures = false;
    plat::setDefaultPrinter(dumb);
    EXPECT_FALSE(kxb::requestPrint(10, 10, 10, 10, false));
    EXPECT_FALSE(kxb::outputState().printRequested);
    plat::setDefaultPrinter(std::nullopt);
    EXPECT_FALSE(kxb::requestPrint(10, 10, 10, 10, false));
    EXPECT_FALSE(kxb::outputState().printRequested);

    // The printer changes between the request and the view.
    plat::setDefaultPrinter(fakePrinter600());
    ASSERT_TRUE(kxb::requestPrint(10, 10, 10, 10, false));
    plat::setDefaultPrinter(dumb);
    KXB_DISPLAY();
    EXPECT_TRUE(printLedger().empty());
    EXPECT_FALSE(kxb::outputState().printRequested);
}

}  // namespace

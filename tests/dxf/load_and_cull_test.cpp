// Guards what real files need and what keeps a display cheap: a block may
// insert one defined after it, a byte-order mark and the format's "unset"
// extents are taken as CAD programs mean them; a drawing too costly for one
// picture is refused whole; and leaving out what lies off the picture
// changes no pixel of what is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ZVK_KXBd.h"
#include "dxf/hd_dxf.h"
#include "platform/dc.h"
#include "platform/png.h"
#include "platform/window.h"
#include "tests/dxf/dxf_files.h"
#include "tests/support/overlay_fixture.h"

namespace {

using dxftest::lines;
using dxftest::loadBytes;
using dxftest::MessageScript;
using zvktest::DxfText;

TEST(DxfRealFiles, ABlockMayInsertOneDefinedAfterIt) {
    const std::string file =
        DxfText::file(DxfText::insert("OUTER", 0, 0, 0), 0, 0, 0, 0,
                      DxfText::block("OUTER", DxfText::insert("INNER", 1, 0, 0))
                          .add(DxfText::block("INNER", DxfText::line(0, 0, 0, 1))));
    MessageScript boxes;
    auto l = loadBytes(file);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(l.report.outcome, dxf::ReadOutcome::Complete);
    ASSERT_EQ(l.count("Insert_"), 1u);
    const auto* inner = dynamic_cast<const dxf::Insert_*>(l.block("OUTER")->entities().at(0).get());
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->block(), l.block("INNER"));
    // INNER's line is drawn where both inserts put it (and INNER where it is defined).
    const auto ops = l.drawAll(10.0);
    EXPECT_NE(std::find(ops.begin(), ops.end(), "lineTo (10,-10)"), ops.end());
}

TEST(DxfRealFiles, OnlyANameDefinedNowhereIsAnUndefinedBlock) {
    const std::string file = DxfText::file(DxfText::line(0, 0, 1, 1), 0, 0, 0, 0,
                                           DxfText::block("OUTER", DxfText::insert("NOWHERE", 1, 0, 0)));
    MessageScript boxes;
    auto l = loadBytes(file);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "DXF read error warning");
    EXPECT_EQ(boxes.shown[0].text.rfind(dxf::kUndefinedBlockMessage, 0), 0u);
    EXPECT_NE(boxes.shown[0].text.find("line number"), std::string::npos);
    EXPECT_TRUE(l.block("OUTER")->entities().empty());
    EXPECT_EQ(l.count("Line_"), 1u);  // the ENTITIES section is read
}

TEST(DxfRealFiles, AByteOrderMarkIsPassedOver) {
    MessageScript boxes;
    auto l = loadBytes("\xEF\xBB\xBF" + dxftest::entitiesFile(lines({"0", "LINE", "8", "0", "10", "1", "20", "2",
                                                                       "11", "3", "21", "4"})));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(l.count("Line_"), 1u);
}

TEST(DxfRealFiles, UnsetHeaderExtentsAreTakenFromTheEntities) {
    struct Row {
        const char* name;
        double minX, minY, maxX, maxY;
    } rows[] = {
        {"minimum above maximum", 1e20, 1e20, -1e20, -1e20},
        {"only y inverted", -10, 50, 10, -50},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        auto l = loadBytes(DxfText::file(DxfText::line(2, 3, 5, 7), r.minX, r.minY, r.maxX, r.maxY));
        EXPECT_TRUE(boxes.shown.empty());
        const dxf::Point3D lo = l.drawing->GetExtMin(), hi = l.drawing->GetExtMax();
        EXPECT_EQ(dxftest::px({static_cast<int32_t>(lo.x), static_cast<int32_t>(lo.y)}), "(0,0)");
        EXPECT_EQ(dxftest::px({static_cast<int32_t>(hi.x), static_cast<int32_t>(hi.y)}), "(5,7)");
    }
}

// ---- The overlay ------------------------------------------------------------------------

struct Bitmap {
    int32_t bitmap = 0;
    int32_t dc = 0;
    Bitmap(int w, int h) : bitmap(plat::createBitmap(w, h)), dc(plat::createBitmapDc(bitmap)) {}
    ~Bitmap() {
        plat::releaseDc(dc);
        plat::deleteBitmap(bitmap);
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    plat::Image image() const { return plat::bitmapImage(bitmap); }
};

int lit(const plat::Image& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += (img.colourAt(x, y) & 0xFFFFFF) != 0;
    return n;
}

class OverlayLoadAndCull : public zvktest::OverlayTest {};

// Blocks B0..B4 each insert the next ten times; B5 holds a line: one insert
// of B0 draws 10^5 lines, well within one display.
DxfText fanOutBlocks(int levels) {
    DxfText blocks = DxfText::block("B" + std::to_string(levels), DxfText::line(0, 0, 0.01, 0.01));
    for (int k = levels - 1; k >= 0; --k) {
        DxfText body;
        for (int n = 0; n < 10; ++n) body.add(DxfText::insert("B" + std::to_string(k + 1), n * 0.001, 0, 0));
        blocks.add(DxfText::block("B" + std::to_string(k), body));
    }
    return blocks;
}

TEST_F(OverlayLoadAndCull, ADrawingTooCostlyForOnePictureIsRefusedAndLeavesNothing) {
    ASSERT_EQ(loadPicture(DxfText::file(DxfText::line(-1, 0, 1, 0), -1, -1, 1, 1)), 2001);
    struct Row {
        const char* name;
        double spacing;  // millimetres between the inserts of B0
        bool refused;
    } rows[] = {
        {"twenty inserts on one picture", 0.0, true},
        {"twenty inserts a picture apart", 100.0, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        DxfText inserts;
        for (int n = 0; n < 20; ++n) inserts.add(DxfText::insert("B0", n * r.spacing, 0, 0));
        MessageScript boxes;
        ASSERT_EQ(loadPicture(DxfText::file(inserts, 0, 0, 0, 0, fanOutBlocks(5))), 2001);
        Bitmap picture(512, 512);
        HD_DDIAD(picture.dc);
        kxb::LibGuard guard;
        if (r.refused) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].caption, "DXF Read Error");
            EXPECT_NE(boxes.shown[0].text.find("100 ms"), std::string::npos);
            EXPECT_EQ(hd::PictureDrawing()->layerCount(), 0u);
            EXPECT_EQ(lit(picture.image(), 0, 0, 512, 512), 0);  // the earlier line is gone too
        } else {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_GT(lit(picture.image(), 0, 0, 512, 512), 0);
        }
    }
}

TEST_F(OverlayLoadAndCull, AFanningOutFileLeavesNoDrawingBehind) {
    DxfText blocks = DxfText::block("B9", DxfText::line(0, 0, 0.01, 0.01));
    for (int k = 8; k >= 0; --k) {
        DxfText body;
        for (int n = 0; n < 10; ++n) body.add(DxfText::insert("B" + std::to_string(k + 1), n * 0.001, 0, 0));
        blocks.add(DxfText::block("B" + std::to_string(k), body));
    }
    ASSERT_EQ(loadPicture(DxfText::file(DxfText::line(-1, 0, 1, 0), -1, -1, 1, 1)), 2001);
    MessageScript boxes;
    ASSERT_EQ(loadPicture(DxfText::file(DxfText::insert("B0", 0, 0, 0), 0, 0, 0, 0, blocks)), 2001);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "DXF Read Error");
    Bitmap picture(512, 512);
    HD_DDIAD(picture.dc);
    EXPECT_EQ(lit(picture.image(), 0, 0, 512, 512), 0);
    kxb::LibGuard guard;
    EXPECT_EQ(hd::PictureDrawing()->layerCount(), 0u);
}

// At 10 um a pixel the picture shows +-2.56 mm; (x, y) mm is pixel
// (256 + 100 x, 256 - 100 y).
std::string partlyOnThePicture() {
    DxfText e;
    // Lines across the edges, and one wholly right of the picture.
    e.add(DxfText::line(-3, -1, 1, 2)).add(DxfText::line(2, 3, 3, -3, 3)).add(DxfText::line(2.9, 0.3, 3.4, 0.9));
    // A line ending just right of the picture at pixel (530, 200), then one
    // starting a pixel from there: drawn whole, it snaps to that end.
    e.add(DxfText::line(3.44, 1.06, 2.74, 0.56, 2)).add(DxfText::line(2.75, 0.55, 1.44, -0.44, 2));
    // Circles and arcs: crossing the edge, enclosing the picture, beside it.
    e.add(DxfText::circle(3.0, 0, 0.6)).add(DxfText::circle(0, 0, 3.2, 4)).add(DxfText::circle(0, 0, 10, 5));
    e.add(DxfText::circle(3.5, 3.5, 0.5)).add(DxfText::arc(-3.0, 0.5, 0.8, 300, 60, 6));
    e.add(DxfText::arc(3.1, -1, 0.7, 90, 270, 6)).add(DxfText::arc(2.75, 0.55, 0.01, 0, 90, 3));
    // Texts reaching in from the left and standing wholly below.
    e.add(DxfText::text(-3.2, -1.5, 0.3, "reaching in")).add(DxfText::text(0, -3.0, 0.3, "below"));
    e.add(DxfText::point(2.6, 0)).add(DxfText::point(-2.62, -2.62));
    // An insert of a block partly on the picture, and one wholly off it.
    e.add(DxfText::insert("MARK", 2.3, 2.3, 30)).add(DxfText::insert("MARK", 4, -4, 0));
    const DxfText mark = DxfText::line(-0.5, 0, 0.5, 0).add(DxfText::circle(0, 0, 0.4, 2));
    return DxfText::file(e, -5, -5, 5, 5, DxfText::block("MARK", mark));
}

TEST_F(OverlayLoadAndCull, LeavingOutWhatLiesOffThePictureChangesNoPixel) {
    const std::string file = partlyOnThePicture();
    // Through a picture twice as large nearly everything lies on it; the
    // drawing's pixels do not move, only what is left out changes.
    ASSERT_EQ(loadPicture(file), 2001);
    Bitmap whole(1024, 1024);
    HD_DDIAD(whole.dc);
    ASSERT_EQ(loadPicture(file), 2001);  // the same start for the snap point
    Bitmap picture(512, 512);
    HD_DDIAD(picture.dc);

    const plat::Image a = picture.image();
    const plat::Image b = whole.image();
    int differing = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) differing += (a.colourAt(x, y) & 0xFFFFFF) != (b.colourAt(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(lit(a, 0, 0, 512, 512), 500);
    EXPECT_GT(lit(b, 512, 0, 1024, 1024), 100);  // there was something to leave out
    EXPECT_TRUE(plat::writePng(zvktest::artifactDir() + "/overlay_culled_picture.png", a));
}

}  // namespace

// Guards what real files need and what keeps a display cheap: a block may
// insert one defined after it, a byte-order mark and the format's "unset"
// extents are taken as CAD programs mean them; a drawing is loaded whole
// however much it draws; and leaving out what lies off the picture changes
// no pixel of what is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "dxf/hd_dxf.h"
#include "platform/dc.h"
#include "platform/png.h"
#include "platform/window.h"
#include "tests/dxf/dxf_drawings.h"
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

// Blocks B0 .. B`levels` within 0.1 mm: one insert of B0 draws 10^levels
// lines (10^5: well within one display).
DxfText fanOutBlocks(int levels) { return DxfText(dxfdraw::fanningOutBlocks(levels, 0.1)); }

// Whether the picture drawing holds entities and is shown.
bool keptAndShown() {
    kxb::LibGuard guard;
    return hd::PictureDrawing() && hd::PictureDrawing()->layerCount() > 0 && scro::Store().dxfShown;
}

// Blocks that insert blocks many times over describe far more than the
// file holds: the file is loaded whole, and what lies on the picture is
// drawn. (Drawing twenty times 10^5 lines on one picture is the display's
// own matter: it is not drawn here.)
TEST_F(OverlayLoadAndCull, ADrawingOfManyInsertedLinesIsLoadedWhole) {
    struct Row {
        const char* name;
        int levels;      // B0 draws 10^levels lines
        double spacing;  // millimetres between the inserts of B0
        bool drawn;      // displayed here
    } rows[] = {
        {"twenty inserts of 100000 lines on one picture", 5, 0.0, false},
        // One insert is on the picture, the others a picture apart.
        {"twenty inserts of 100000 lines a picture apart", 5, 100.0, true},
        {"twenty inserts of 10000 lines a picture apart", 4, 100.0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(loadPicture(DxfText::file(DxfText::line(-1, 0, 1, 0), -1, -1, 1, 1)), 2001);
        DxfText inserts;
        for (int n = 0; n < 20; ++n) inserts.add(DxfText::insert("B0", n * r.spacing, 0, 0));
        MessageScript boxes;
        ASSERT_EQ(loadPicture(DxfText::file(inserts, 0, 0, 0, 0, fanOutBlocks(r.levels))), 2001);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_TRUE(keptAndShown());
        {
            kxb::LibGuard guard;
            size_t inserted = 0;
            for (size_t i = 0; i < hd::PictureDrawing()->layerCount(); ++i)
                if (auto* l = hd::PictureDrawing()->layer(i)->FindList("Insert_")) inserted += l->size();
            EXPECT_EQ(inserted, 20u);
        }
        if (!r.drawn) continue;
        Bitmap picture(512, 512);
        HD_DDIAD(picture.dc);
        // The inserted lines at the origin; the earlier line is gone.
        EXPECT_GT(lit(picture.image(), 254, 252, 260, 258), 0);
        EXPECT_EQ(lit(picture.image(), 0, 0, 240, 512), 0);
    }
}

// Ten levels of blocks each inserting the next ten times: 10^9 lines from a
// file of a few kilobytes. It is loaded whole and shown (how long its
// display may take is the display's own matter: it is not drawn here).
TEST_F(OverlayLoadAndCull, AFanningOutFileIsLoadedWhole) {
    const DxfText blocks = fanOutBlocks(9);
    ASSERT_EQ(loadPicture(DxfText::file(DxfText::line(-1, 0, 1, 0), -1, -1, 1, 1)), 2001);
    MessageScript boxes;
    ASSERT_EQ(loadPicture(DxfText::file(DxfText::insert("B0", 0, 0, 0), 0, 0, 0, 0, blocks)), 2001);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(keptAndShown());
    kxb::LibGuard guard;
    const dxf::DXF_Object& drawing = *hd::PictureDrawing();
    const dxf::Insert_* top = nullptr;
    for (size_t i = 0; i < drawing.layerCount(); ++i)
        if (auto* l = drawing.layer(i)->FindList("Insert_"); l && l->size() > 0)
            top = static_cast<const dxf::Insert_*>(l->entity(0));
    ASSERT_NE(top, nullptr);
    ASSERT_NE(top->block(), nullptr);
    EXPECT_EQ(top->block()->name(), "B0");
    EXPECT_EQ(top->block()->entities().size(), 10u);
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

namespace {

// Pixels of the top-left 512 x 512 that differ between two pictures.
int differingPixels(const plat::Image& a, const plat::Image& b) {
    int n = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) n += (a.colourAt(x, y) & 0xFFFFFF) != (b.colourAt(x, y) & 0xFFFFFF);
    return n;
}

// Three inserts, each scaled 1e150, nested about what N2 holds (a point
// unless told): its place is not a number after the chain.
DxfText overflowingPoint(const DxfText& inner = DxfText::point(0, 0)) {
    return DxfText::block("N2", inner)
        .add(DxfText::block("N1", DxfText::insert("N2", 0, 0, 0, 1e150)))
        .add(DxfText::block("N0", DxfText::insert("N1", 0, 0, 0, 1e150)));
}

// A polyline through the points (x, y), closed when told.
DxfText polyline(std::initializer_list<std::pair<double, double>> points, bool closed = false) {
    DxfText t;
    t.g(0, "POLYLINE").g(8, "0").g(62, "1").g(66, "1").g(70, closed ? "1" : "0");
    for (const auto& [x, y] : points) t.g(0, "VERTEX").g(8, "0").pt(10, x, y);
    return t.g(0, "SEQEND").g(8, "0");
}

// One insert scaled 1e307 about what HUGE holds: a size of 100 is not
// finite through it, a place at its origin is.
DxfText overflowingSize(const DxfText& inner) { return DxfText::block("HUGE", inner); }

// A polygon mesh of m rows of n vertices (x, y), row after row.
DxfText polygonMesh(int m, int n, std::initializer_list<std::pair<double, double>> points) {
    DxfText t;
    t.g(0, "POLYLINE").g(8, "0").g(62, "1").g(66, "1").g(70, "16");
    t.g(71, std::to_string(m)).g(72, std::to_string(n));
    for (const auto& [x, y] : points) t.g(0, "VERTEX").g(8, "0").g(70, "64").pt(10, x, y);
    return t.g(0, "SEQEND").g(8, "0");
}

// A 3DFACE through four corners (x, y).
DxfText face(std::initializer_list<std::pair<double, double>> corners) {
    DxfText t;
    t.g(0, "3DFACE").g(8, "0").g(62, "1");
    int code = 10;
    for (const auto& [x, y] : corners) t.pt(code++, x, y);
    return t;
}

// A polyface mesh of one face through the corners (x, y).
DxfText polyfaceFace(std::initializer_list<std::pair<double, double>> corners) {
    DxfText t;
    t.g(0, "POLYLINE").g(8, "0").g(62, "1").g(66, "1").g(70, "64");
    t.g(71, std::to_string(corners.size())).g(72, "1");
    for (const auto& [x, y] : corners) t.g(0, "VERTEX").g(8, "0").g(70, "192").pt(10, x, y);
    t.g(0, "VERTEX").g(8, "0").g(70, "128").pt(10, 0, 0);
    for (size_t k = 0; k < corners.size(); ++k) t.g(static_cast<int>(71 + k), std::to_string(k + 1));
    return t.g(0, "SEQEND").g(8, "0");
}

// A line setting the snap point at pixel (510, 156), the entities, then a
// line from pixel (511, 155), which snaps to it: should the entities move
// the snap point anywhere, the second line starts a pixel off. (A block
// keeps them in this order; a layer would draw its lines first.)
std::string snapProbe(const DxfText& entities, const DxfText& blocks = {}) {
    DxfText probe = DxfText::line(-3, 0.5, 2.54, 1.0);
    probe.add(entities).add(DxfText::line(2.55, 1.01, 0, -1));
    DxfText all = blocks;
    all.add(DxfText::block("PROBE", probe));
    return DxfText::file(DxfText::insert("PROBE", 0, 0, 0), -5, -5, 5, 5, all);
}

// A polyline edge from (x1, y) to (x2, y) with a bulge.
DxfText bulgedEdge(double x1, double x2, double y, double bulge) {
    DxfText t;
    t.g(0, "POLYLINE").g(8, "0").g(62, "1").g(66, "1").g(70, "0");
    t.g(0, "VERTEX").g(8, "0").pt(10, x1, y).r(42, bulge);
    t.g(0, "VERTEX").g(8, "0").pt(10, x2, y);
    return t.g(0, "SEQEND").g(8, "0");
}

}  // namespace

// Each file is drawn into the picture and into one twice as large, where
// nearly nothing is left out: the picture's pixels are the same. Where a
// reference drawing is given (what the file should look like), the picture
// equals it too.
TEST_F(OverlayLoadAndCull, DrawingsWithWhatTheCullingLeavesOutOrCannotPlace) {
    // (x, y) mm is pixel (256 + 100 x, 256 - 100 y).
    struct Row {
        const char* name;
        std::string file;
        std::string reference;  // empty: none
        int minLit;
    } rows[] = {
        // A block whose line ends at pixel (736, 156) and whose text stands at
        // (706, 156), inserted right of the picture; the next line starts at
        // (707, 156), within snapping distance of the text only. A text never
        // moves the snap point, drawn or left out.
        {"a left-out insert holding a text",
         DxfText::file(DxfText::insert("LABEL", 4.5, 1.0, 0).add(DxfText::line(4.51, 1.0, -3.0, -2.0)), -5, -5, 5, 5,
                       DxfText::block("LABEL", DxfText::line(-0.5, 0, 0.3, 0).add(DxfText::text(0, 0, 0.1, "T")))),
         "", 300},
        {"a point whose place overflows",
         DxfText::file(DxfText::line(-3, 0.5, 3, 0.5).add(DxfText::insert("N0", 0, 0, 0, 1e150)), -5, -5, 5, 5,
                       overflowingPoint()),
         DxfText::file(DxfText::line(-3, 0.5, 3, 0.5), -5, -5, 5, 5), 500},
        // Radius 1e7 mm (1e9 pixels), its top at row 206: across the picture
        // it is straight to far below a pixel.
        {"a circle far beyond the device's range", DxfText::file(DxfText::circle(0, -1e7 + 0.5, 1e7), -5, -5, 5, 5),
         DxfText::file(DxfText::line(-3, 0.5, 3, 0.5), -5, -5, 5, 5), 500},
        {"an arc far beyond the device's range",
         DxfText::file(DxfText::arc(0, -1e7 + 0.5, 1e7, 80, 100), -5, -5, 5, 5),
         DxfText::file(DxfText::line(-3, 0.5, 3, 0.5), -5, -5, 5, 5), 500},
        // A bulge of 1e-6 on a 6 mm edge: an arc of radius 1.5e6 mm.
        {"a polyline edge with a tiny bulge", DxfText::file(bulgedEdge(-3, 3, 0.5, 1e-6), -5, -5, 5, 5),
         DxfText::file(DxfText::line(-3, 0.5, 3, 0.5), -5, -5, 5, 5), 500},
        // Ends at +-1e8 mm: +-1e10 pixels, far beyond the device's range.
        // Each is drawn where the same path with ends near the picture is.
        {"a line far beyond the device's range crossing the picture",
         DxfText::file(DxfText::line(-1e8, 0.5, 1e8, 0.5), -5, -5, 5, 5),
         DxfText::file(DxfText::line(-3, 0.5, 3, 0.5), -5, -5, 5, 5), 500},
        {"a slanted line far beyond the device's range", DxfText::file(DxfText::line(-1e8, -1e8, 1e8, 1e8), -5, -5, 5, 5),
         DxfText::file(DxfText::line(-3, -3, 3, 3), -5, -5, 5, 5), 500},
        {"a line from the picture to far beyond the device's range",
         DxfText::file(DxfText::line(0, -0.5, 1e8, 1e8 - 0.5), -5, -5, 5, 5),
         DxfText::file(DxfText::line(0, -0.5, 3, 2.5), -5, -5, 5, 5), 250},
        // A far line leaves the snap point at its end's pixel: the next line
        // snaps to an end on the picture (a pixel off: (511, 155) to
        // (510, 156)), and a start beyond the device's range, which would snap
        // to a pixel that stands for all far places, keeps its own place.
        {"a line from far beyond the device's range ending where the next starts",
         DxfText::file(DxfText::line(-1e8, 1.0, 2.54, 1.0).add(DxfText::line(2.55, 1.01, 0, -1)), -5, -5, 5, 5),
         DxfText::file(DxfText::line(-3, 1.0, 2.54, 1.0).add(DxfText::line(2.55, 1.01, 0, -1)), -5, -5, 5, 5), 700},
        {"a line starting far beyond the device's range next to the last end",
         DxfText::file(DxfText::line(-1e8, 0.5, 1e8, 0.5).add(DxfText::line(1e8, 0.49, -1e8, -1.51)), -5, -5, 5, 5),
         DxfText::file(DxfText::line(-3, 0.5, 3, 0.5).add(DxfText::line(-3, -0.51, 3, -0.51)), -5, -5, 5, 5), 1000},
        // Off the picture, on the one twice as large: left out, its end is
        // still where the next line, reaching into the picture, snaps.
        {"a left-out line from far beyond the device's range",
         DxfText::file(DxfText::line(-1e8, -4.4, 4.5, -4.4).add(DxfText::line(4.51, -4.39, 0, 0)), -5, -5, 5, 5),
         DxfText::file(DxfText::line(-3, -4.4, 4.5, -4.4).add(DxfText::line(4.51, -4.39, 0, 0)), -5, -5, 5, 5), 200},
        {"a polyline whose edges end far beyond the device's range",
         DxfText::file(polyline({{-2, -2}, {2, -2}, {1e8, 1e8 - 4}, {-1e8, 1e8 - 4}, {-1e8, -1e8}}, true), -5, -5, 5, 5),
         DxfText::file(polyline({{-2, -2}, {2, -2}, {5, 1}, {5, 5}, {-5, 5}, {-5, -5}}, true), -5, -5, 5, 5), 450},
        // The same figure: its top edge far above, or just above the picture.
        {"a polygon mesh whose columns end far beyond the device's range",
         DxfText::file(polygonMesh(2, 2, {{-2, -2}, {2, -2}, {-1e8, 1e8 - 4}, {1e8, 1e8 - 4}}), -5, -5, 5, 5),
         DxfText::file(polygonMesh(2, 2, {{-2, -2}, {2, -2}, {-7, 3}, {7, 3}}), -5, -5, 5, 5), 500},
        {"a polyface mesh whose face reaches far beyond the device's range",
         DxfText::file(polyfaceFace({{-2, -2}, {2, -2}, {1e8, 1e8 - 4}, {-1e8, 1e8 - 4}}), -5, -5, 5, 5),
         DxfText::file(polyfaceFace({{-2, -2}, {2, -2}, {7, 3}, {-7, 3}}), -5, -5, 5, 5), 500},
        {"a 3DFACE whose corners lie far beyond the device's range",
         DxfText::file(face({{-2, -2}, {2, -2}, {1e8, 1e8 - 4}, {-1e8, 1e8 - 4}}), -5, -5, 5, 5),
         DxfText::file(face({{-2, -2}, {2, -2}, {7, 3}, {-7, 3}}), -5, -5, 5, 5), 500},
        // What a 1e150-scaled insert holds lands nowhere, and leaves the snap
        // point where the line before it set it.
        {"a text whose place overflows",
         snapProbe(DxfText::insert("N0", 0, 0, 0, 1e150), overflowingPoint(DxfText::text(0, 0, 0.3, "lost"))),
         snapProbe({}), 500},
        {"a polyline whose place overflows",
         snapProbe(DxfText::insert("N0", 0, 0, 0, 1e150), overflowingPoint(polyline({{0, 0}, {1, 0}, {1, 1}}, true))),
         snapProbe({}), 500},
        {"a circle whose place overflows",
         snapProbe(DxfText::insert("N0", 0, 0, 0, 1e150), overflowingPoint(DxfText::circle(0, 0, 1))), snapProbe({}),
         500},
        {"an arc whose place overflows",
         snapProbe(DxfText::insert("N0", 0, 0, 0, 1e150), overflowingPoint(DxfText::arc(0, 0, 1, 0, 90))),
         snapProbe({}), 500},
        {"a text whose size overflows",
         snapProbe(DxfText::insert("HUGE", 0, 0, 0, 1e307), overflowingSize(DxfText::text(0, 0, 100, "lost"))),
         snapProbe({}), 500},
        {"a circle whose size overflows",
         snapProbe(DxfText::insert("HUGE", 0, 0, 0, 1e307), overflowingSize(DxfText::circle(0, 0, 100))),
         snapProbe({}), 500},
        {"an arc whose size overflows",
         snapProbe(DxfText::insert("HUGE", 0, 0, 0, 1e307), overflowingSize(DxfText::arc(0, 0, 100, 0, 90))),
         snapProbe({}), 500},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        ASSERT_EQ(loadPicture(r.file), 2001);
        Bitmap whole(1024, 1024);
        HD_DDIAD(whole.dc);
        ASSERT_EQ(loadPicture(r.file), 2001);  // the same start for the snap point
        Bitmap picture(512, 512);
        HD_DDIAD(picture.dc);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(differingPixels(picture.image(), whole.image()), 0);
        EXPECT_GE(lit(picture.image(), 0, 0, 512, 512), r.minLit);
        // A second display starts from what the first left.
        Bitmap again(512, 512);
        HD_DDIAD(again.dc);
        EXPECT_EQ(differingPixels(again.image(), picture.image()), 0);
        if (!r.reference.empty()) {
            ASSERT_EQ(loadPicture(r.reference), 2001);
            Bitmap reference(512, 512);
            HD_DDIAD(reference.dc);
            EXPECT_EQ(differingPixels(picture.image(), reference.image()), 0);
        }
    }
}

// A border pivot far out turns the picture's area there: the grid is asked
// about cells far beyond any entity, and the drawing is still what it was.
TEST_F(OverlayLoadAndCull, AFarBorderPivotLooksUpNoCellOutOfRange) {
    ASSERT_EQ(loadPicture(DxfText::file(DxfText::line(-3, 0.5, 3, 0.5), -5, -5, 5, 5)), 2001);
    for (float pivot : {1e30f, -1e30f, 3e38f}) {
        SCOPED_TRACE(pivot);
        HD_NPABA(pivot, pivot, 90.0f);
        Bitmap picture(512, 512);
        HD_DDIAD(picture.dc);
        HD_RAAMV();
    }
    Bitmap picture(512, 512);
    HD_DDIAD(picture.dc);
    EXPECT_GE(lit(picture.image(), 0, 0, 512, 512), 500);
}


// ---- Drawings of the kinds a station overlays ------------------------------------------

namespace {

// A spot of a drawing in millimetres and whether the picture shows ink
// there: within two pixels of it when lit, within one pixel when dark.
struct Probe {
    double x, y;
    bool lit;
};

// At 50 um a pixel the picture shows +-12.8 mm; (x, y) mm is pixel
// (256 + 20 x, 256 - 20 y).
constexpr double kStationPixelSize = 50.0;
int pixelX(double x) { return static_cast<int>(std::lround(256.0 + 1000.0 / kStationPixelSize * x)); }
int pixelY(double y) { return static_cast<int>(std::lround(256.0 - 1000.0 / kStationPixelSize * y)); }

// Label k of dxfdraw::labels: its box from its place, two characters wide.
Probe labelProbe(int k) {
    return {-12.0 + (k % 50) * 0.48 + 0.3 * dxfdraw::kLabelHeights[k % 5], -12.0 + (k / 50) * 0.6 +
                                                                               0.5 * dxfdraw::kLabelHeights[k % 5],
            true};
}

}  // namespace

// Each drawing loads without a message, is shown, and puts its pixels
// where its figures are: the frame of the title block (inserted scaled in
// x and y, z left at 1), outlines, bolt holes, labels of every height,
// turned labels, holes and bulged teeth; and none where it has nothing.
TEST_F(OverlayLoadAndCull, DrawingsOfTheKindsAStationOverlaysLoadAndShow) {
    usePixelSizes(kStationPixelSize, kStationPixelSize);
    const auto [holeX, holeY] = dxfdraw::plateHole(60, 30, 30);
    const double tipAt = 7.5 * std::numbers::pi / 180.0;  // between the first two teeth
    struct Row {
        const char* name;
        std::string file;
        std::vector<Probe> probes;
    } rows[] = {
        {"a turned shaft with a title block",
         dxfdraw::turnedShaft(),
         {{0, 5, true},         // the middle step's outline
          {10, 2, true},        // the end face
          {0, -6.4, true},      // the title block's top edge
          {-9, -12, true},      // its lower left corner
          {-7, 1.5, false},     // inside the shaft
          {0, 8, false}}},      // above it
        {"a flange with 8 bolt holes and a title block",
         dxfdraw::flange(8),
         {{10, 0, true}, {0, 4, true}, {7.8, 0, true}, {0, -6.4, true}, {7, 0, false}, {0, 0, false}}},
        {"a flange with 24 bolt holes and a title block",
         dxfdraw::flange(24),
         {{-10, 0, true}, {0, -4, true}, {6.2, 0, true}, {-9, -12, true}, {7, 0, false}, {0, 0, false}}},
        {"2000 labels in five heights",
         dxfdraw::labels(2000),
         {labelProbe(0), labelProbe(1), labelProbe(2), labelProbe(3), labelProbe(4), labelProbe(1999),
          {-6, -12.4, false}, {6, -12.4, false}}},
        {"a dial of 360 turned labels",
         dxfdraw::dial(360),
         {{10.15, 0.15, true},   // label 0, upright
          {-0.15, 10.15, true},  // label 90, turned a quarter
          {-10.15, -0.15, true}, // label 180, upside down
          {9.25, 0, true},       // a tick
          {0, 0, false}, {5, 5, false}}},
        {"a perforated plate of 3600 holes",
         dxfdraw::perforatedPlate(60),
         {{holeX + 0.15, holeY, true}, {holeX, holeY + 0.15, true}, {12.3, 0, true}, {holeX, holeY, false}}},
        {"a gear of 24 bulged teeth",
         dxfdraw::gear(24),
         {{9.5, 0, true},                                       // the first tooth's tip
          {8.0 * std::cos(tipAt), 8.0 * std::sin(tipAt), true},  // the root beside it
          {3, 0, true}, {0, 3, true},                           // the bore
          {9.5 * std::cos(tipAt), 9.5 * std::sin(tipAt), false}, // the gap between the teeth
          {0, 0, false}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        ASSERT_EQ(loadPicture(r.file), 2001);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_TRUE(keptAndShown());
        Bitmap picture(512, 512);
        HD_DDIAD(picture.dc);
        const plat::Image image = picture.image();
        for (const Probe& p : r.probes) {
            SCOPED_TRACE(testing::Message() << "at (" << p.x << ", " << p.y << ") mm");
            const int x = pixelX(p.x), y = pixelY(p.y), d = p.lit ? 2 : 1;
            const int n = lit(image, x - d, y - d, x + d + 1, y + d + 1);
            if (p.lit) {
                EXPECT_GT(n, 0);
            } else {
                EXPECT_EQ(n, 0);
            }
        }
        const std::string name = std::string("station_drawing_") + std::to_string(&r - rows) + ".png";
        EXPECT_TRUE(plat::writePng(zvktest::artifactDir() + "/" + name, image));
    }
}

// Drawings of many entities on one picture, large texts, texts of many
// heights or angles and faces filling it load whole and are shown; where
// they are drawn here, they light the picture. (Those that take seconds
// drawn whole are the display's own matter and are not drawn here.)
TEST_F(OverlayLoadAndCull, DrawingsThatTakeLongToDrawLoadWhole) {
    using dxfdraw::entitiesOf;
    auto labelsAtOwnScales = [] {
        DxfText inserts;
        for (int k = 0; k < 100; ++k)
            inserts.add(DxfText::insert("LABEL", -2.5, -2.0 + (k % 4) * 0.1, 0, 1.0 + 0.03 * k));
        return DxfText::file(inserts, -5, -5, 5, 5, DxfText::block("LABEL", DxfText::text(0, 0, 0.3, "Bohrung 1")));
    };
    struct Row {
        const char* name;
        std::string file;
        bool drawn;
    } rows[] = {
        {"100 labels each at its own scale", labelsAtOwnScales(), true},
        {"100 large texts each of its own height", entitiesOf(dxfdraw::variedText, 100), true},
        {"1000 texts each at its own angle", entitiesOf(dxfdraw::turnedText, 1000), true},
        {"1500 texts 2.5 mm high", entitiesOf(dxfdraw::largeText, 1500), true},
        {"45000 short lines on one spot", entitiesOf(dxfdraw::shortLine, 45000), true},
        {"250000 points on one spot", entitiesOf(dxfdraw::tinyPoint, 250000), false},
        {"40000 lines across the picture", entitiesOf(dxfdraw::longLine, 40000), false},
        {"4000 circles through the picture", entitiesOf(dxfdraw::bigCircle, 4000), false},
        {"a polyface mesh of 4000 faces filling the picture", dxfdraw::filledPolyface(4000), false},
        {"60 inserts of a block of 4000 such faces", dxfdraw::insertedPolyfaces(60, 4000), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        ASSERT_EQ(loadPicture(r.file), 2001);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_TRUE(keptAndShown());
        if (!r.drawn) continue;
        Bitmap picture(512, 512);
        HD_DDIAD(picture.dc);
        EXPECT_GT(lit(picture.image(), 0, 0, 512, 512), 0);
    }
}

namespace {

// Lit pixels of `a` (top-left 512 x 512) with no lit pixel of `b` at most
// one pixel away.
int litApartFrom(const plat::Image& a, const plat::Image& b) {
    auto on = [](const plat::Image& img, int x, int y) {
        return x >= 0 && y >= 0 && x < 512 && y < 512 && (img.colourAt(x, y) & 0xFFFFFF) != 0;
    };
    int n = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            if (!on(a, x, y)) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) near = on(b, x + dx, y + dy);
            n += !near;
        }
    return n;
}

}  // namespace

// Radius 1e9 mm is 1e11 pixels: the centre lies far beyond any integer
// pixel, and across the picture the outline is straight to far below a
// pixel. Each figure lights what the straight path along its outline
// lights, within a pixel, wherever the centre lies.
TEST_F(OverlayLoadAndCull, FarCirclesAndArcsLightTheirStraightPathAcrossThePicture) {
    constexpr double R = 1e9;
    const double d = R / std::sqrt(2.0);
    // (x, y) mm is pixel (256 + 100 x, 256 - 100 y); the picture spans
    // +-2.56 mm, the straight twins reach beyond it.
    struct Row {
        const char* name;
        DxfText figure;
        DxfText twin;
        float turn = 0.0f;  // the drawing turned about its origin (the picture's middle)
    } rows[] = {
        {"a circle whose top crosses the picture", DxfText::circle(0, 0.5 - R, R), DxfText::line(-4, 0.5, 4, 0.5)},
        {"a circle whose bottom crosses the picture", DxfText::circle(0.3, R - 1.2, R),
         DxfText::line(-4, -1.2, 4, -1.2)},
        {"a circle whose left side crosses the picture", DxfText::circle(R + 1.7, -0.4, R),
         DxfText::line(1.7, -4, 1.7, 4)},
        {"a circle whose right side crosses the picture", DxfText::circle(-R - 0.9, 0, R),
         DxfText::line(-0.9, -4, -0.9, 4)},
        // Its outline through (0.3, 0.2), slanted at 45 degrees.
        {"a circle crossing the picture aslant", DxfText::circle(0.3 - d, 0.2 - d, R),
         DxfText::line(0.3 - 4, 0.2 + 4, 0.3 + 4, 0.2 - 4)},
        {"an arc whose middle crosses the picture", DxfText::arc(0, 0.5 - R, R, 89.9, 90.1),
         DxfText::line(-4, 0.5, 4, 0.5)},
        // From 90 degrees counter-clockwise: it starts on the picture and
        // runs left.
        {"an arc starting on the picture", DxfText::arc(0, 0.5 - R, R, 90, 91), DxfText::line(0, 0.5, -4, 0.5)},
        {"an arc ending on the picture", DxfText::arc(R + 1.7, -0.4, R, 179, 180), DxfText::line(1.7, -0.4, 1.7, 4)},
        {"an arc crossing the picture aslant", DxfText::arc(0.3 + d, 0.2 + d, R, 224.9, 225.1),
         DxfText::line(0.3 - 4, 0.2 + 4, 0.3 + 4, 0.2 - 4)},
        {"a circle whose top crosses the picture, turned", DxfText::circle(0, 0.5 - R, R),
         DxfText::line(-4, 0.5, 4, 0.5), 30.0f},
        {"an arc starting on the picture, turned", DxfText::arc(0, 0.5 - R, R, 90, 91), DxfText::line(0, 0.5, -4, 0.5),
         -75.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        ASSERT_EQ(loadPicture(DxfText::file(r.figure, -5, -5, 5, 5)), 2001);
        if (r.turn != 0.0f) HD_NPACA(r.turn);
        Bitmap figure(512, 512);
        HD_DDIAD(figure.dc);
        ASSERT_EQ(loadPicture(DxfText::file(r.twin, -5, -5, 5, 5)), 2001);
        if (r.turn != 0.0f) HD_NPACA(r.turn);
        Bitmap twin(512, 512);
        HD_DDIAD(twin.dc);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_GE(lit(twin.image(), 0, 0, 512, 512), 250);
        EXPECT_EQ(litApartFrom(figure.image(), twin.image()), 0);
        EXPECT_EQ(litApartFrom(twin.image(), figure.image()), 0);
    }
}

// A polyline edge 5 mm (500 pixels) long with a bulge: where the bulge
// bends it by far less than a pixel it lights what its straight twin
// lights, within a pixel; a bulge that bends it lights the arc through its
// ends whose sagitta is the bulge times half the edge.
TEST_F(OverlayLoadAndCull, APolylineEdgeWithATinyBulgeIsDrawnAsTheStraightEdgeItNearlyIs) {
    // The arc over the chord from (-2.5, 0.5) to (2.5, 0.5) that runs
    // counter-clockwise from its first end for a bulge above 0 (below the
    // chord), clockwise for one below 0 (above it).
    auto arcOf = [](double bulge) {
        const double half = 2.5;
        const double s = bulge * half;
        const double radius = (half * half + s * s) / (2.0 * std::fabs(s));
        const double centreY = bulge > 0 ? 0.5 - s + radius : 0.5 - s - radius;
        const double right = std::atan2(0.5 - centreY, half) * 180.0 / std::numbers::pi;
        const double left = std::atan2(0.5 - centreY, -half) * 180.0 / std::numbers::pi;
        return bulge > 0 ? DxfText::arc(0, centreY, radius, left, right)
                         : DxfText::arc(0, centreY, radius, right, left);
    };
    const DxfText straight = DxfText::line(-2.5, 0.5, 2.5, 0.5);
    struct Row {
        double bulge;
        DxfText expected;
    } rows[] = {
        {0.0, straight},
        // Far too flat to place its arc: the straight edge.
        {1e-300, straight},
        {1e-16, straight},
        {-1e-15, straight},
        {1e-14, straight},
        {1e-12, straight},
        {1e-8, straight},
        {-1e-8, straight},
        // Arcs that bend the edge by far less than a pixel.
        {1e-6, straight},
        {1e-4, arcOf(1e-4)},
        {0.1, arcOf(0.1)},
        {-0.1, arcOf(-0.1)},
        {0.5, arcOf(0.5)},
    };
    // 15 µm pixels make the edge 334 pixels long, 7 µm pixels 714.
    for (double pixelSize : {10.0, 15.0, 7.0}) {
        usePixelSizes(pixelSize, pixelSize);
        for (const auto& r : rows) {
            SCOPED_TRACE(std::to_string(pixelSize) + " µm pixels, bulge " + plat::formatShortest(r.bulge));
            MessageScript boxes;
            ASSERT_EQ(loadPicture(DxfText::file(bulgedEdge(-2.5, 2.5, 0.5, r.bulge), -5, -5, 5, 5)), 2001);
            Bitmap edge(512, 512);
            HD_DDIAD(edge.dc);
            ASSERT_EQ(loadPicture(DxfText::file(r.expected, -5, -5, 5, 5)), 2001);
            Bitmap expected(512, 512);
            HD_DDIAD(expected.dc);
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_GE(lit(expected.image(), 0, 0, 512, 512), 330);
            EXPECT_EQ(litApartFrom(edge.image(), expected.image()), 0);
            EXPECT_EQ(litApartFrom(expected.image(), edge.image()), 0);
        }
    }
}

// Guards what the overlay draws and where: lines on their true-scale pixels
// in the display, a drawing with a block insert that moves and turns as one
// piece, object 2001 hit, highlighted, dragged and drawn with the screen
// objects (over the objects, under the point chain), the preview fitted into
// a window or a bitmap and replaced by a later preview, loading and the
// working copy, and a picture for a person to look at. A new case draws into
// a bitmap and reads pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ZVK_KXBd.h"
#include "dxf/hd_dxf.h"
#include "measure/scro.h"
#include "platform/dc.h"
#include "platform/png.h"
#include "platform/window.h"
#include "station/scr_compose.h"
#include "tests/dxf/dxf_test_support.h"
#include "tests/support/overlay_fixture.h"
#include "tests/support/synthetic.h"
#include "tests/support/test_env.h"

namespace {

using zvktest::DxfText;

constexpr plat::ColourRef kRed = 0x0000FF;
constexpr plat::ColourRef kGreen = 0x00FF00;

// A black 32-bit bitmap and a device-context id on it, freed at the end.
struct Target {
    int32_t bitmap = 0;
    int32_t dc = 0;
    explicit Target(int w = 512, int h = 512) {
        bitmap = plat::createBitmap(w, h);
        dc = plat::createBitmapDc(bitmap);
    }
    ~Target() {
        plat::releaseDc(dc);
        plat::deleteBitmap(bitmap);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    plat::Image image() const { return plat::bitmapImage(bitmap); }
};

// Pixels of a colour in the image, and their bounding box.
struct Found {
    int count = 0;
    plat::Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
};
Found find(const plat::Image& img, plat::ColourRef c) {
    Found f;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.colourAt(x, y) == c) {
                ++f.count;
                f.box = {std::min(f.box.left, x), std::min(f.box.top, y), std::max(f.box.right, x + 1),
                         std::max(f.box.bottom, y + 1)};
            }
    return f;
}

int differingPixels(const plat::Image& a, const plat::Image& b) {
    int n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
    return n;
}

// A red line across +-1 mm at y = 0.5 mm, in extents of +-1 mm.
std::string lineDrawing() { return DxfText::file(DxfText::line(-1, 0.5, 1, 0.5), -1, -1, 1, 1); }

class OverlayDrawing : public zvktest::OverlayTest {};

TEST_F(OverlayDrawing, TheDisplayShowsLinesOnTheirTrueScalePixels) {
    ASSERT_EQ(loadPicture(lineDrawing()), 2001);
    Target t;
    HD_DDIAD(t.dc);
    const plat::Image img = t.image();
    // 0.5 mm up is row 206; x runs from -1 mm (156) to 1 mm (356), whose
    // last pixel a line leaves out.
    const Found red = find(img, kRed);
    EXPECT_EQ(red.count, 200);
    EXPECT_EQ(red.box, (plat::Rect{156, 206, 356, 207}));

    // A quarter turn clockwise about the centre stands the line upright,
    // 0.5 mm right of the centre.
    HD_NPACA(90.0f);
    Target turned;
    HD_DDIAD(turned.dc);
    const Found upright = find(turned.image(), kRed);
    EXPECT_EQ(upright.box.left, 306);
    EXPECT_EQ(upright.box.right, 307);
    EXPECT_EQ(upright.box.height(), 200);
}

// Arcs read the debug switch as they draw (showing their whole circle in
// grey when it is on); a display reads the settings file once, and a change
// shows from the next display on.
TEST_F(OverlayDrawing, TheArcDebugSwitchTakesEffectAtTheNextDisplay) {
    const std::string arcs =
        DxfText::file(DxfText::arc(0, 0, 0.5, 0, 90).add(DxfText::arc(0.2, -0.2, 0.4, 180, 270)), -1, -1, 1, 1);
    ASSERT_EQ(loadPicture(arcs), 2001);
    constexpr plat::ColourRef kDebugGrey = 0x606060;
    auto greyPixels = [] {
        Target t;
        HD_DDIAD(t.dc);
        return find(t.image(), kDebugGrey).count;
    };
    EXPECT_EQ(greyPixels(), 0);
    zvktest::writeSettings({"[SYSTEM]", "DEBUGDXF=1"});
    EXPECT_GT(greyPixels(), 100);
    zvktest::writeSettings({"[SYSTEM]", "DEBUGDXF=0"});
    EXPECT_EQ(greyPixels(), 0);
}

// Two blocks: lines inserted turned by 30 degrees, and a circle, an arc and
// a text inserted only moved (the entity model draws circles, arcs and texts
// of an insert without the insert's own turn). The same geometry is written
// a second time at the top level, already placed where the inserts put it;
// an inserted block is not drawn a second time where its definition stands.
// Under every placement both drawings must give the same picture.
TEST_F(OverlayDrawing, ADrawingWithAnInsertMovesAndTurnsAsOnePiece) {
    const double rot = 30.0, ix = -0.5, iy = -0.3, jx = 0.3, jy = -0.6;
    const double c = std::cos(rot * std::numbers::pi / 180), s = std::sin(rot * std::numbers::pi / 180);
    auto place = [&](double x, double y) { return std::pair{ix + x * c - y * s, iy + x * s + y * c}; };

    const DxfText lines = DxfText::line(0, 0, 1, 0).add(DxfText::line(1, 0, 1, 0.5));
    const DxfText round =
        DxfText::circle(0.5, 0.25, 0.2).add(DxfText::arc(0.2, 0.6, 0.3, 0, 120)).add(DxfText::text(0, 0, 0.15, "AB"));
    const std::string withInserts =
        DxfText::file(DxfText::insert("L", ix, iy, rot).add(DxfText::insert("R", jx, jy, 0.0)), -1, -1, 1, 1,
                      DxfText::block("L", lines).add(DxfText::block("R", round)));

    const auto [a1x, a1y] = place(0, 0);
    const auto [a2x, a2y] = place(1, 0);
    const auto [a3x, a3y] = place(1, 0.5);
    const std::string flat = DxfText::file(DxfText::line(a1x, a1y, a2x, a2y)
                                               .add(DxfText::line(a2x, a2y, a3x, a3y))
                                               .add(DxfText::circle(jx + 0.5, jy + 0.25, 0.2))
                                               .add(DxfText::arc(jx + 0.2, jy + 0.6, 0.3, 0, 120))
                                               .add(DxfText::text(jx, jy, 0.15, "AB")),
                                           -1, -1, 1, 1);

    struct Row {
        const char* name;
        void (*calls)();
    } rows[] = {
        {"as loaded", [] {}},
        {"dragged", [] { HD_MP(0, 0); HD_MP(17, -9); }},
        {"shifted", [] { HD_MDPCA(0.4f, -0.2f); }},
        {"turned about the centre", [] { HD_NPACA(25.0f); }},
        {"turned about a border pivot", [] { HD_NPABA(0.3f, 0.2f, 40.0f); }},
        {"all at once",
         [] {
             HD_NPACA(-35.0f);
             HD_NPABA(-0.4f, 0.7f, 75.0f);
             HD_MP(0, 0);
             HD_MP(-23, 31);
             HD_MDPCA(0.1f, 0.3f);
         }},
    };
    plat::Image unplaced;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        plat::Image pictures[2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(loadPicture(i == 0 ? withInserts : flat), 2001);
            HD_STOMP(0, 0);
            r.calls();
            Target t;
            HD_DDIAD(t.dc);
            pictures[i] = t.image();
        }
        EXPECT_GT(find(pictures[0], kRed).count, 300);
        EXPECT_EQ(differingPixels(pictures[0], pictures[1]), 0);
        if (unplaced.empty())
            unplaced = pictures[0];
        else
            EXPECT_GT(differingPixels(pictures[0], unplaced), 300) << "the placement moved nothing";
    }
}

// Circles, arcs and texts take the overlay's angles themselves; they must
// turn the same way as the points around them.
TEST_F(OverlayDrawing, TextsAndArcsTurnWithThePoints) {
    ASSERT_EQ(loadPicture(DxfText::file(DxfText::text(1, 0, 0.2, "T").add(DxfText::arc(1, 0, 0.5, 0, 90)), -1, -1,
                                        1, 1)),
              2001);
    auto record = [] {
        dxftest::RecordingCanvas canvas;
        kxb::LibGuard guard;
        hd::KX_DXF_Object& h = hd::PictureHolder();
        hd::PixelMap map = hd::MakePixelMap(h);
        const dxf::DrawContext context{canvas, &hd::DxfWorldToPixel, &map, hd::DrawingAngles(), h.snap};
        for (const auto& line : h.drawList)
            if (line.list) line.list->Draw(context, nullptr);
        return canvas.ops;
    };
    EXPECT_EQ(record(), (std::vector<std::string>{"text (356,256) 'T' h=22 esc=0 left",
                                                  "arc [306,206,407,307] (406,256) (356,206)"}));
    // A quarter turn clockwise on the screen: the text's baseline points
    // down, the arc runs from below the centre to its right.
    HD_NPACA(90.0f);
    EXPECT_EQ(record(), (std::vector<std::string>{"text (256,356) 'T' h=22 esc=-900 left",
                                                  "arc [206,306,307,407] (256,406) (306,356)"}));
    // A quarter turn counter-clockwise about the border pivot.
    HD_RAAMV();
    HD_NPABA(0.0f, 0.0f, 90.0f);
    EXPECT_EQ(record(), (std::vector<std::string>{"text (256,156) 'T' h=22 esc=900 left",
                                                  "arc [206,106,307,207] (256,106) (206,156)"}));
}

TEST_F(OverlayDrawing, ABlockNoInsertPlacesIsDrawnWhereItStands) {
    // "*D1" stands for the graphics of a dimension, whose entity the reader
    // passes over; "B" is inserted once, 1 mm to the right.
    const DxfText blocks = DxfText::block("*D1", DxfText::line(-1, -1, 1, -1, 3))
                               .add(DxfText::block("B", DxfText::line(-1, 1, 0, 1, 1)));
    ASSERT_EQ(loadPicture(DxfText::file(DxfText::insert("B", 1, 0, 0), -1, -1, 1, 1, blocks)), 2001);
    Target t;
    HD_DDIAD(t.dc);
    const plat::Image img = t.image();
    EXPECT_EQ(find(img, kGreen).box, (plat::Rect{156, 356, 356, 357}));
    EXPECT_EQ(find(img, kRed).box, (plat::Rect{256, 156, 356, 157}));
}

TEST_F(OverlayDrawing, TheStoreHitsHighlightsDragsAndDrawsObject2001) {
    // Nothing to hit before a drawing exists.
    EXPECT_EQ(scr::ObjectAtPoint(256, 256), -1);
    ASSERT_EQ(loadPicture(lineDrawing()), 2001);

    // The extents (+-1 mm) cover pixels 156..356.
    EXPECT_EQ(scr::ObjectAtPoint(300, 300), 2001);
    EXPECT_EQ(scr::ObjectAtPoint(157, 157), 2001);
    EXPECT_EQ(scr::ObjectAtPoint(400, 300), -1);

    // A display once the layer of its view is complete.
    auto drawnRed = [](plat::ColourRef colour) {
        Target asking, t;
        scr::DrawAllObjects(asking.bitmap);
        zvktest::displayLayerCompletes();
        scr::DrawAllObjects(t.bitmap);
        return find(t.image(), colour);
    };
    EXPECT_EQ(drawnRed(kRed).count, 200);

    // Selected, every entity list takes the highlight colour; deselected, its own.
    int32_t cls = 0;
    EXPECT_EQ(scr::SelectObjectNr(2001, cls, static_cast<int32_t>(kGreen)), 2001);
    EXPECT_EQ(drawnRed(kGreen).count, 200);
    EXPECT_EQ(drawnRed(kRed).count, 0);
    EXPECT_EQ(scr::DeselectObjectNr(2001), 2001);
    EXPECT_EQ(drawnRed(kRed).count, 200);

    // Objects and the point chain are found before the picture under them.
    {
        kxb::LibGuard guard;
        scro::ScreenObjectStore& st = scro::Store();
        st.chainCount = 2;
        st.chainPoints[0] = {300.0f, 300.0f};
        st.chainPoints[1] = {100.0f, 100.0f};
    }
    const int32_t window = scro::CreateScreenObject(scro::kMeasuringWindow, 0, 200, 200);
    ASSERT_GE(window, 1);
    {
        kxb::LibGuard guard;
        scro::Slot(window)->x2 = 250;
        scro::Slot(window)->y2 = 250;
    }
    EXPECT_EQ(scr::ObjectAtPoint(200, 220), window) << "on the window's edge";
    EXPECT_EQ(scr::ObjectAtPoint(302, 300), scro::PointChainIndex) << "within 2 of a chain point";
    EXPECT_EQ(scr::ObjectAtPoint(303, 300), 2001) << "3 from the chain point";
    scro::DeleteScreenObject(window);
    scro::DeleteScreenObject(scro::PointChainIndex);

    // Hidden, the store does not draw it but still hits it.
    HD_H();
    EXPECT_EQ(drawnRed(kRed).count, 0);
    EXPECT_EQ(scr::ObjectAtPoint(300, 300), 2001);
    HD_S();
    EXPECT_EQ(drawnRed(kRed).count, 200);

    // Dragged 100 pixels to the right: the drawing and its hit area move.
    HD_STAMP(300, 300);
    HD_MP(400, 300);
    HD_STOMP(0, 0);
    EXPECT_EQ(scr::ObjectAtPoint(400, 300), 2001);
    EXPECT_EQ(scr::ObjectAtPoint(200, 300), -1);
    EXPECT_EQ(drawnRed(kRed).box, (plat::Rect{256, 206, 456, 207}));

    // Turned by 45 degrees the hit area is a diamond about the drawing's origin.
    HD_RAAMV();
    EXPECT_EQ(scr::ObjectAtPoint(350, 165), 2001);
    HD_NPACA(45.0f);
    EXPECT_EQ(scr::ObjectAtPoint(350, 165), -1);
    EXPECT_EQ(scr::ObjectAtPoint(256, 120), 2001);
}

TEST_F(OverlayDrawing, TheObjectPassDrawsThePictureOverTheObjectsAndUnderTheChain) {
    ASSERT_EQ(loadPicture(lineDrawing()), 2001);  // red, along row 206 from column 156 to 355
    constexpr plat::ColourRef kBlue = 0xFF0000;
    // A green window whose left edge crosses the line at column 200, and a
    // blue chain that crosses it at column 300.
    const int32_t window = scro::CreateScreenObject(scro::kMeasuringWindow, static_cast<int32_t>(kGreen), 200, 150);
    ASSERT_GE(window, 1);
    {
        kxb::LibGuard guard;
        scro::Slot(window)->x2 = 250;
        scro::Slot(window)->y2 = 250;
        scro::ScreenObjectStore& st = scro::Store();
        st.chainCount = 3;
        st.chainPoints[0] = {300.0f, 150.0f};
        st.chainPoints[1] = {300.0f, 260.0f};
        st.chainPoints[2] = {100.0f, 100.0f};  // the last point is not drawn to
        st.chainColour = static_cast<int32_t>(kBlue);
    }
    Target asking, t;
    scr::DrawAllObjects(asking.bitmap);
    zvktest::displayLayerCompletes();
    scr::DrawAllObjects(t.bitmap);
    const plat::Image img = t.image();
    EXPECT_EQ(img.colourAt(200, 180), kGreen) << "the window's edge";
    EXPECT_EQ(img.colourAt(200, 206), kRed) << "the picture over the window";
    EXPECT_EQ(img.colourAt(300, 180), kBlue) << "the chain";
    EXPECT_EQ(img.colourAt(300, 206), kBlue) << "the chain over the picture";
    EXPECT_EQ(img.colourAt(320, 206), kRed);
}

TEST_F(OverlayDrawing, ThePreviewFitsIntoItsWindowAndALaterPreviewReplacesIt) {
    const std::string lines = DxfText::file(DxfText::line(-1, -1, 1, 1, 3, "A"), -1, -1, 1, 1);
    const std::string circle =
        DxfText::file(DxfText::circle(0, 0, 1, 1).add(DxfText::line(-1, 0, 1, 0, 1, "B")), -1, -1, 1, 1);
    int32_t window = plat::registerWindow(205, 105);
    ASSERT_NE(window, 0);

    EXPECT_EQ(HD_RASDIW(zvktest::writeDataFile("lines.dxf", lines).c_str(), window), 2001);
    EXPECT_GT(find(plat::windowImage(window), kGreen).count, 50);

    plat::unregisterWindow(window);
    window = plat::registerWindow(205, 105);
    EXPECT_EQ(HD_RD(zvktest::writeDataFile("circle.dxf", circle).c_str()), 2001);
    HD_DDIW(window);
    const plat::Image img = plat::windowImage(window);
    EXPECT_EQ(find(img, kGreen).count, 0) << "the first preview's line is gone";
    // 200 x 100 less 2-pixel margins: 48 pixels per unit about (100, 50).
    const Found red = find(img, kRed);
    EXPECT_EQ(red.box, (plat::Rect{52, 2, 149, 99}));
    {
        kxb::LibGuard guard;
        EXPECT_DOUBLE_EQ(hd::PreviewHolder().currentView.scaleX, 48.0);
        EXPECT_DOUBLE_EQ(hd::PreviewHolder().currentView.scaleY, 48.0);
        // Only the lists with entities are drawn; the first file's layer stays listed.
        int lists = 0;
        for (const auto& line : hd::PreviewHolder().drawList) lists += line.list != nullptr;
        EXPECT_EQ(lists, 2);
    }

    // The preview is drawn into any device context at any size.
    Target t(300, 100);
    HD_DDID(t.dc, 300, 100);
    // One scale of 50 pixels per unit about (150, 50); the circle's bottom
    // row (100) lies just outside.
    EXPECT_EQ(find(t.image(), kRed).box, (plat::Rect{100, 0, 201, 100}));

    EXPECT_EQ(HD_RD("/no/such/file.dxf"), -1);
    EXPECT_EQ(HD_RASDIW(nullptr, window), -1);
    plat::unregisterWindow(window);
}

TEST_F(OverlayDrawing, ABitmapGetsThePictureDrawingAtTrueScaleToItsSize) {
    ASSERT_EQ(loadPicture(lineDrawing()), 2001);
    Target display;
    HD_DDIAD(display.dc);  // display mode: width and height fitted separately
    Target t(256, 256);
    HD_DD(t.bitmap);
    // 256 pixels over 5.12 mm: 50 pixels per mm about (128, 128).
    EXPECT_EQ(find(t.image(), kRed).box, (plat::Rect{78, 103, 178, 104}));
    HD_DD(0);
}

TEST_F(OverlayDrawing, LoadingShowsHidesAndKeepsAWorkingCopy) {
    HD_S();
    EXPECT_FALSE(shown()) << "nothing to show before a load";
    EXPECT_FALSE(hd::WorkingCopy());

    const std::string bytes = lineDrawing();
    ASSERT_EQ(loadPicture(bytes), 2001);
    EXPECT_TRUE(shown());
    EXPECT_EQ(hd::WorkingCopy(), bytes);

    EXPECT_EQ(HD_RASDIA((plat::dataDir() + "/missing.dxf").c_str()), -1);
    EXPECT_EQ(HD_RASDIA(nullptr), -1);
    EXPECT_FALSE(shown()) << "a failed load hides the drawing";
    EXPECT_EQ(hd::WorkingCopy(), bytes);
    HD_S();
    EXPECT_TRUE(shown()) << "the earlier drawing shows again";

    // A directory is no drawing.
    EXPECT_EQ(HD_RASDIA(plat::dataDir().c_str()), -1);

    // The working copy never lands at a fixed path.
    EXPECT_TRUE(zvktest::readFile(plat::fixedPath("c:\\dxftemp.dxf")).empty());
}

TEST_F(OverlayDrawing, ADrawingOverASyntheticPictureForAPersonToLookAt) {
    // A workpiece: a dark plate with a round hole and a chamfered corner.
    synth::Shape plate;
    plate.add({synth::polygonPlanes({{-150, -100}, {130, -100}, {150, -80}, {150, 100}, {-150, 100}}), {}, 1.0});
    plate.add({{}, synth::Disc{40, 10, 35}, -1.0});
    synth::Picture pic = synth::render(plate);
    const plat::ColourTable grey = plat::greyColourTable();
    Target t;
    ASSERT_TRUE(plat::setBitmapBits(t.bitmap, plat::DibView{pic.data(), 512, 512, 8, &grey}));

    // The drawing of the same workpiece in millimetres (10 µm pixels), with
    // a block of centre marks inserted at the hole, slightly turned.
    const DxfText marks = DxfText::line(-0.5, 0, 0.5, 0, 2).add(DxfText::line(0, -0.5, 0, 0.5, 2));
    const DxfText outline = DxfText::line(-1.5, -1, 1.3, -1)
                                .add(DxfText::line(1.3, -1, 1.5, -0.8))
                                .add(DxfText::line(1.5, -0.8, 1.5, 1))
                                .add(DxfText::line(1.5, 1, -1.5, 1))
                                .add(DxfText::line(-1.5, 1, -1.5, -1))
                                .add(DxfText::circle(0.4, 0.1, 0.35, 3))
                                .add(DxfText::arc(-1.0, 0.5, 0.3, 0, 180, 4))
                                .add(DxfText::insert("MARK", 0.4, 0.1, 0.0, 1.0, 2))
                                .add(DxfText::text(-1.4, -0.9, 0.2, "PLATE 3x2", 1));
    ASSERT_EQ(loadPicture(DxfText::file(outline, -1.5, -1, 1.5, 1, DxfText::block("MARK", marks))), 2001);

    // At rest the drawing lies on the plate: its left edge (-1.5 mm) on
    // column 106, its top edge (1 mm) on row 156.
    Target atRest;
    ASSERT_TRUE(plat::setBitmapBits(atRest.bitmap, plat::DibView{pic.data(), 512, 512, 8, &grey}));
    HD_DDIAD(atRest.dc);
    const plat::Image rest = atRest.image();
    for (int y : {160, 256, 350}) EXPECT_EQ(rest.colourAt(106, y), kRed) << y;
    for (int x : {110, 256, 400}) EXPECT_EQ(rest.colourAt(x, 156), kRed) << x;
    EXPECT_TRUE(plat::writePng(zvktest::artifactDir() + "/overlay_drawing_at_rest.png", rest));

    // Turned by 3 degrees and dragged: a person sees it off the plate.
    HD_NPACA(3.0f);
    HD_MP(0, 0);
    HD_MP(12, -8);
    HD_DDIAD(t.dc);
    const plat::Image moved = t.image();
    EXPECT_GT(find(moved, kRed).count, 800);
    EXPECT_NE(moved.colourAt(106, 256), kRed);
    EXPECT_TRUE(plat::writePng(zvktest::artifactDir() + "/overlay_drawing_turned_and_dragged.png", moved));
}

}  // namespace

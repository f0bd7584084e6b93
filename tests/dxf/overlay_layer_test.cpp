// Guards the display's layer: every display shows the pixels that drawing
// the picture drawing straight into the target gives (over the fixture
// files and hostile drawings, at several zooms and placements), each kind
// of view change draws the layer again and nothing else does, and drawing a
// view stops after a second with one message for that view (the display,
// a host's bitmap and the chooser's preview alike). A new view change takes
// a row in ViewChanges; a new file or hostile drawing a row in the corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "ZVK_KXBd.h"
#include "dxf/hd_dxf.h"
#include "picture/initype.h"
#include "platform/dc.h"
#include "platform/window.h"
#include "station/scr_compose.h"
#include "tests/dxf/dxf_drawings.h"
#include "tests/dxf/dxf_files.h"
#include "tests/dxf/dxf_test_support.h"
#include "tests/support/overlay_fixture.h"

namespace {

using zvktest::DxfText;

// A dark grey 32-bit bitmap (drawings in black show on it) and a
// device-context id on it, freed at the end.
constexpr plat::ColourRef kBackground = 0x303030;
struct Bitmap {
    int32_t bitmap = 0;
    int32_t dc = 0;
    Bitmap(int w, int h) : bitmap(plat::createBitmap(w, h)), dc(plat::createBitmapDc(bitmap)) {
        plat::Dc fill = plat::Dc::forBitmap(bitmap);
        fill.setPen({0, 1, plat::PenStyle::Null});
        fill.setBrush({plat::BrushStyle::Solid, kBackground});
        fill.rectangle(0, 0, w + 1, h + 1);
    }
    ~Bitmap() {
        plat::releaseDc(dc);
        plat::deleteBitmap(bitmap);
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    plat::Dc& context() const { return *plat::dcById(dc); }
    plat::Image image() const { return plat::bitmapImage(bitmap); }
};

int differingPixels(const plat::Image& a, const plat::Image& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
    return n;
}

int litPixels(const plat::Image& img) {
    int n = 0;
    for (uint32_t p : img.pixels) n += (p & 0xFFFFFF) != plat::pixelOf(kBackground) - 0xFF000000u;
    return n;
}

dxf::Pixel snapPoint() {
    kxb::LibGuard guard;
    return hd::PictureHolder().snap.lastDrawnPoint;
}

void setSnapPoint(dxf::Pixel p) {
    kxb::LibGuard guard;
    hd::PictureHolder().snap.lastDrawnPoint = p;
}

// A target's drawing state before the overlay draws: what a display's
// object pass may leave (the brush fills faces, the background mode and
// colour fill text cells).
using Prepare = std::function<void(plat::Dc&)>;

struct Shown {
    plat::Image display;  // through the display (the layer)
    plat::Image direct;   // drawn straight into the target
};

// The display of the picture drawing on a black w x h target, and the same
// drawn straight, both from the snap point the display started from; the
// straight drawing must leave the snap point where the display left it.
Shown showBoth(int w = 512, int h = 512, const Prepare& prepare = {}) {
    const dxf::Pixel start = snapPoint();
    Bitmap shown(w, h);
    if (prepare) prepare(shown.context());
    HD_DDIAD(shown.dc);
    const dxf::Pixel after = snapPoint();
    setSnapPoint(start);
    Bitmap straight(w, h);
    if (prepare) prepare(straight.context());
    hd::DrawPictureDirectlyForTest(straight.context());
    EXPECT_EQ(snapPoint(), after) << "the snap point after the display and after drawing straight";
    setSnapPoint(after);
    return {shown.image(), straight.image()};
}

// ---- Drawings --------------------------------------------------------------------------

// A polyface mesh of `faces` faces, each the square of half-width `half`
// about the origin.
DxfText filledFaces(int faces, double half, int colour) {
    DxfText t;
    t.g(0, "POLYLINE").g(8, "0").g(62, std::to_string(colour)).g(66, "1").g(70, "64");
    t.g(71, "4").g(72, std::to_string(faces));
    for (auto [x, y] : {std::pair{-half, -half}, {half, -half}, {half, half}, {-half, half}})
        t.g(0, "VERTEX").g(8, "0").g(70, "192").pt(10, x, y);
    for (int i = 0; i < faces; ++i)
        t.g(0, "VERTEX").g(8, "0").g(70, "128").pt(10, 0, 0).g(71, "1").g(72, "2").g(73, "3").g(74, "4");
    return t.g(0, "SEQEND").g(8, "0");
}

// A drawing with something of every kind the canvas draws: lines, a
// circle, an arc, texts upright and turned, a filled face and a block
// inserted twice (the drag moves what inserts draw).
std::string everyKind() {
    DxfText part = DxfText::line(-0.3, -0.2, 0.3, -0.2, 3)
                       .add(DxfText::circle(0, 0, 0.25, 5))
                       .add(DxfText::text(-0.2, 0.05, 0.12, "A7", 2));
    DxfText body = DxfText::line(-2, -1, 2, 1.2, 1)
                       .add(DxfText::arc(0.4, -0.3, 0.9, 20, 250, 4))
                       .add(DxfText::text(-1.5, 1.5, 0.2, "Welle 12", 6))
                       .add(DxfText::insert("PART", 1.2, -1.2, 30, 1.5, 1))
                       .add(DxfText::insert("PART", -1.2, -1.0, 0, 0.8, 1))
                       .add(filledFaces(1, 0.3, 140));
    DxfText turned;
    turned.g(0, "TEXT").g(8, "0").g(62, "7").pt(10, 0.5, 0.9).r(40, 0.15).r(50, 37).g(1, "turned 37");
    body.add(turned);
    return DxfText::file(body, -2, -2, 2, 2, DxfText::block("PART", part));
}

// Hostile drawings (sizes and places a file can make): each is drawn the
// same through the layer as straight.
std::vector<std::pair<const char*, std::string>> hostileDrawings() {
    DxfText huge;
    huge.g(0, "TEXT").g(8, "0").g(62, "2").pt(10, -3, -1).r(40, 40).g(1, "W");
    DxfText manyAngles;
    for (int i = 0; i < 200; ++i)
        manyAngles.g(0, "TEXT").g(8, "0").g(62, "3").pt(10, 0, 0).r(40, 0.1 + 0.01 * (i % 5)).r(50, i * 1.8).g(
            1, "     " + std::to_string(i));
    DxfText solid;
    solid.g(0, "SOLID").g(8, "0").g(62, "5").pt(10, -4, -4).pt(11, 4, -4).pt(12, -4, 4).pt(13, 4, 4);
    return {
        {"a text taller than the picture", DxfText::file(huge, -5, -5, 5, 5)},
        {"200 texts in 200 directions and 5 heights", DxfText::file(manyAngles, -5, -5, 5, 5)},
        {"lines far beyond the device's range", DxfText::file(DxfText::line(-1e8, 0.5, 1e8, 0.5)
                                                                   .add(DxfText::line(1e8, 0.49, -1e8, -1.51))
                                                                   .add(DxfText::line(-1e8, -1e8, 1e8, 1e8)),
                                                               -5, -5, 5, 5)},
        {"a circle whose centre lies far beyond the device's range",
         DxfText::file(DxfText::circle(0, -1e7 + 0.5, 1e7), -5, -5, 5, 5)},
        {"inserts scaled past any number",
         DxfText::file(DxfText::line(-3, 0.5, 3, 0.5).add(DxfText::insert("N1", 0, 0, 0, 1e150)), -5, -5, 5, 5,
                       DxfText::block("N2", DxfText::point(0, 0).add(DxfText::text(0, 0, 0.3, "lost")))
                           .add(DxfText::block("N1", DxfText::insert("N2", 0, 0, 0, 1e150))))},
        {"filled faces larger than the picture", DxfText::file(filledFaces(3, 30, 9), -5, -5, 5, 5)},
        {"a SOLID larger than the picture", DxfText::file(solid, -5, -5, 5, 5)},
    };
}

class OverlayLayer : public zvktest::OverlayTest {};

// ---- The layer shows what drawing straight shows ------------------------------------------

TEST_F(OverlayLayer, EveryFileAndHostileDrawingShowsTheSamePixelsAsDrawnStraight) {
    struct View {
        const char* name;
        std::function<void()> apply;
    };
    const View views[] = {
        {"as loaded", [] {}},
        {"zoomed x2 about a corner",
         [] {
             setZoom(2, 1, 100, 120);
             HD_SZF();
         }},
        {"zoomed x8 about the centre",
         [] {
             setZoom(8, 1, 256, 256);
             HD_SZF();
         }},
        {"dragged",
         [] {
             HD_STAMP(10, 10);
             HD_MP(47, -11);
             HD_STOMP(0, 0);
         }},
        {"turned about the centre", [] { HD_NPACA(33.0f); }},
        {"turned about a pivot", [] { HD_NPABA(0.5f, -0.3f, -71.0f); }},
        {"shifted", [] { HD_MDPCA(0.7f, -0.4f); }},
        {"turned, shifted, dragged and zoomed x4",
         [] {
             HD_NPACA(-12.5f);
             HD_MDPCA(-0.3f, 0.2f);
             HD_MP(5, 5);
             HD_MP(25, -15);
             HD_STOMP(0, 0);
             setZoom(4, 1, 300, 200);
             HD_SZF();
         }},
    };
    // Each file by its name and path.
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(dxftest::fixturePath("")))
        files.emplace_back(entry.path().filename().string(), entry.path().string());
    int n = 0;
    for (auto& [name, bytes] : hostileDrawings())
        files.emplace_back(name, zvktest::writeDataFile("hostile" + std::to_string(++n) + ".dxf", bytes));
    files.emplace_back("every kind", zvktest::writeDataFile("every_kind.dxf", everyKind()));
    ASSERT_GE(files.size(), 10u);

    dxftest::MessageScript boxes;
    for (const auto& [name, path] : files) {
        SCOPED_TRACE(name);
        int lit = 0;
        for (double umPerPixel : {10.0, 100.0, 300.0}) {
            SCOPED_TRACE(umPerPixel);
            usePixelSizes(umPerPixel, umPerPixel);
            for (const View& view : views) {
                SCOPED_TRACE(view.name);
                setZoom(1, 1);
                ASSERT_EQ(HD_RASDIA(path.c_str()), 2001);
                view.apply();
                const Shown first = showBoth();
                EXPECT_EQ(differingPixels(first.display, first.direct), 0);
                // The next display lays the same layer over the picture.
                const Shown second = showBoth();
                EXPECT_EQ(differingPixels(second.display, second.direct), 0);
                lit = std::max(lit, litPixels(first.direct));
            }
        }
        // That file's one line shows on none of these views (its reading is
        // another matter); every other file must give something to compare.
        if (name != "r2000_with_classes.dxf") {
            EXPECT_GT(lit, 0) << "nothing of the drawing was on any view";
        }
    }
    // Only the reader's own boxes, never the overlay's.
    for (const auto& shown : boxes.shown) EXPECT_NE(shown.caption, hd::kPartlyShownCaption);
}

// The layer lays the target's own state over what it draws: a face is filled
// with the target's brush, a text's cell with its background colour, and the
// first line starts at its current position, as drawn straight.
TEST_F(OverlayLayer, TheTargetsDrawingStateReachesTheLayer) {
    ASSERT_EQ(loadPicture(everyKind()), 2001);
    const Prepare states[] = {
        [](plat::Dc& dc) { dc.setBrush({plat::BrushStyle::Solid, 0x3070F0}); },
        [](plat::Dc& dc) { dc.setBrush({plat::BrushStyle::CrossHatch, 0x10E010}); },
        [](plat::Dc& dc) {
            dc.setBrush({plat::BrushStyle::CrossHatch, 0x10E010});
            dc.setBackgroundColour(0x808000);
        },
        [](plat::Dc& dc) {
            dc.setBrush({plat::BrushStyle::CrossHatch, 0x10E010});
            dc.setBackgroundMode(plat::BackgroundMode::Transparent);
        },
        [](plat::Dc& dc) { dc.setClipRect({100, 80, 400, 300}); },
    };
    plat::Image previous = showBoth().display;
    for (size_t i = 0; i < std::size(states); ++i) {
        SCOPED_TRACE(i);
        const uint64_t drawings = hd::LayerDrawings();
        const Shown shown = showBoth(512, 512, states[i]);
        EXPECT_EQ(differingPixels(shown.display, shown.direct), 0);
        EXPECT_NE(differingPixels(shown.display, previous), 0) << "the state shows in the picture";
        EXPECT_GE(hd::LayerDrawings(), drawings + 1);
        previous = shown.display;
    }
}

// ---- Each kind of view change draws the layer again ----------------------------------------

TEST_F(OverlayLayer, EachViewChangeDrawsTheLayerAgainAndNothingElseDoes) {
    const std::string other = DxfText::file(DxfText::line(-2, 1, 2, -1, 3).add(DxfText::circle(0.5, 0.5, 0.7, 2)),
                                            -2, -2, 2, 2);
    struct Change {
        const char* name;
        std::function<void()> make;
        int width = 512;
        int height = 512;
    };
    int32_t cls = 0;
    const Change changes[] = {
        {"a load of another drawing", [&] { ASSERT_EQ(loadPicture(other, "other.dxf"), 2001); }},
        {"a load of the same drawing again", [&] { ASSERT_EQ(loadPicture(everyKind()), 2001); }},
        {"a drag",
         [] {
             HD_STAMP(100, 100);
             HD_MP(131, 77);
             HD_STOMP(0, 0);
         }},
        {"a shift by millimetres", [] { HD_MDPCA(0.25f, 0.5f); }},
        {"a shift added", [] { HD_MDPCD(-0.05f, 0.0f); }},
        {"a turn about the centre", [] { HD_NPACA(15.0f); }},
        {"a turn added", [] { HD_NPACD(1.0f); }},
        {"a turn about a pivot", [] { HD_NPABA(-0.5f, 0.5f, 20.0f); }},
        {"a zoom x2",
         [] {
             setZoom(2, 1, 256, 256);
             HD_SZF();
         }},
        {"a zoom x4",
         [] {
             setZoom(4, 2, 200, 300);
             HD_SZF();
         }},
        {"the zoom centre moved",
         [] {
             setZoom(4, 4, 300, 220);
             HD_SZF();
         }},
        {"a zoom x16",
         [] {
             setZoom(16, 4, 256, 236);
             HD_SZF();
         }},
        {"back to zoom x1",
         [] {
             setZoom(1, 16);
             HD_SZF();
         }},
        {"a larger display", [] {}, 700, 600},
        {"the display size back", [] {}},
        {"a selection", [&] { scr::SelectObjectNr(scro::DxfPictureIndex, cls, 0x00FFFF); }},
        {"another highlight colour", [&] { scr::SelectObjectNr(scro::DxfPictureIndex, cls, 0xFF00FF); }},
        {"a deselection", [] { scr::DeselectObjectNr(scro::DxfPictureIndex); }},
        // The centre offset is kept in millimetres: a pixel size moves it.
        {"a pixel size", [] { initype::writeCon(zvktest::overlayTestCon(12.5f, 12.5f)); }},
        {"the placement reset", [] { HD_RAAMV(); }},
        {"a bitmap drawn at true scale (refits the view)",
         [] {
             setZoom(4, 1, 256, 256);
             HD_SZF();
             Bitmap host(300, 300);
             HD_DD(host.bitmap);
         }},
    };
    ASSERT_EQ(loadPicture(everyKind()), 2001);
    HD_MDPCA(0.1f, 0.1f);
    plat::Image previous = showBoth().display;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.make();
        const uint64_t drawings = hd::LayerDrawings();
        const Shown changed = showBoth(c.width, c.height);
        EXPECT_EQ(hd::LayerDrawings(), drawings + 1);
        EXPECT_EQ(differingPixels(changed.display, changed.direct), 0);
        if (changed.display.width == previous.width && changed.display.height == previous.height) {
            EXPECT_NE(differingPixels(changed.display, previous), 0) << "the change shows in the picture";
        }
        // The next display starts from the snap point this one left: where
        // the view moved it, the layer is drawn once more from there; from
        // then on displays of the view draw nothing again.
        const Shown again = showBoth(c.width, c.height);
        EXPECT_EQ(differingPixels(again.display, again.direct), 0);
        const uint64_t settled = hd::LayerDrawings();
        EXPECT_LE(settled, drawings + 2);
        const Shown third = showBoth(c.width, c.height);
        EXPECT_EQ(hd::LayerDrawings(), settled);
        EXPECT_EQ(differingPixels(third.display, again.display), 0);
        EXPECT_EQ(differingPixels(third.display, third.direct), 0);
        previous = third.display;
    }
    // Calls that change nothing of the view do not draw it again.
    HD_SZF();
    showBoth();
    showBoth();
    const uint64_t drawings = hd::LayerDrawings();
    HD_NPACD(0.0f);
    HD_MDPCD(0.0f, 0.0f);
    HD_SZF();
    HD_S();
    const Shown same = showBoth();
    EXPECT_EQ(hd::LayerDrawings(), drawings);
    EXPECT_EQ(differingPixels(same.display, same.direct), 0);
}

// The display's object pass lays the layer between the screen objects and
// the point chain, as it drew the drawing there.
TEST_F(OverlayLayer, TheObjectPassShowsTheLayerAsItShowedTheDrawing) {
    ASSERT_EQ(loadPicture(everyKind()), 2001);
    HD_NPACA(10.0f);
    Bitmap first(512, 512), second(512, 512), straight(512, 512);
    const dxf::Pixel start = snapPoint();
    scr::DrawAllObjects(first.bitmap);
    scr::DrawAllObjects(second.bitmap);
    setSnapPoint(start);
    hd::DrawPictureDirectlyForTest(straight.context());
    EXPECT_GT(litPixels(first.image()), 1000);
    EXPECT_EQ(differingPixels(first.image(), straight.image()), 0);
    EXPECT_EQ(differingPixels(second.image(), straight.image()), 0);
}

// ---- The one-second stop -------------------------------------------------------------------

// Filled faces over the whole of a display 2048 pixels square: drawn whole
// it takes seconds on any machine.
constexpr int kLargeDisplay = 2048;
std::string slowDrawing() { return DxfText::file(filledFaces(4000, 3.0, 1), -3, -3, 3, 3); }

// The message boxes of the overlay's stop, each checked to be raised with
// the library lock let go (a box may be modal).
struct StopMessages {
    dxftest::MessageScript boxes;
    int underLock = 0;
    StopMessages() {
        plat::setMessageBoxHook([this](const std::string& text, const std::string& caption, int flags) {
            if (kxb::libraryLock().heldByThisThread()) ++underLock;
            boxes.shown.push_back({text, caption, flags});
            return int{plat::kIdOk};
        });
    }
    int stops() const {
        int n = 0;
        for (const auto& s : boxes.shown) n += s.caption == hd::kPartlyShownCaption;
        return n;
    }
};

TEST_F(OverlayLayer, AViewThatTakesOverASecondStopsAndSaysSoOnceForThatView) {
    StopMessages messages;
    ASSERT_EQ(loadPicture(slowDrawing(), "slow.dxf"), 2001);
    ASSERT_EQ(messages.stops(), 0);

    // Zoomed x4, the faces reach beyond every side of the display.
    setZoom(4, 1, 256, 256);
    HD_SZF();
    const uint64_t drawings = hd::LayerDrawings();
    Bitmap first(kLargeDisplay, kLargeDisplay);
    HD_DDIAD(first.dc);
    ASSERT_EQ(messages.stops(), 1);
    EXPECT_EQ(messages.underLock, 0);
    const std::string& text = messages.boxes.shown.back().text;
    EXPECT_NE(text.find("\"slow.dxf\""), std::string::npos) << text;
    EXPECT_NE(text.find("only partly shown at this zoom and placement"), std::string::npos) << text;
    EXPECT_NE(text.find("Zoom in, or move the drawing"), std::string::npos) << text;
    EXPECT_EQ(messages.boxes.shown.back().flags, plat::kMbOk | plat::kMbIconWarning);
    EXPECT_GT(litPixels(first.image()), 500'000) << "what was drawn before the stop is shown";

    // The same view again: laid over from the layer, no second message.
    Bitmap second(kLargeDisplay, kLargeDisplay);
    HD_DDIAD(second.dc);
    scr::DrawAllObjects(second.bitmap);
    EXPECT_EQ(messages.stops(), 1);
    EXPECT_EQ(hd::LayerDrawings(), drawings + 1);
    EXPECT_EQ(differingPixels(second.image(), first.image()), 0);

    // A new view is drawn (and stops) again, and says so for itself.
    HD_NPACA(5.0f);
    Bitmap turned(kLargeDisplay, kLargeDisplay);
    HD_DDIAD(turned.dc);
    EXPECT_EQ(hd::LayerDrawings(), drawings + 2);
    EXPECT_EQ(messages.stops(), 2);
    EXPECT_EQ(messages.underLock, 0);
}

// Sixty inserts of a block of 4,000 faces that each fill the picture: a
// drawing the load takes whole, whose every view would take many seconds
// drawn whole. The display of the picture stops within one insert, says so
// once, and the same view laid over again costs no drawing.
TEST_F(OverlayLayer, InsertsOfPictureFillingFacesStopOnThePictureDisplay) {
    StopMessages messages;
    ASSERT_EQ(loadPicture(dxfdraw::insertedPolyfaces(60, 4000), "faces.dxf"), 2001);
    ASSERT_EQ(messages.stops(), 0);
    const uint64_t drawings = hd::LayerDrawings();
    Bitmap first(512, 512);
    HD_DDIAD(first.dc);
    EXPECT_EQ(messages.stops(), 1);
    EXPECT_EQ(messages.underLock, 0);
    EXPECT_NE(messages.boxes.shown.back().text.find("\"faces.dxf\""), std::string::npos);
    EXPECT_GT(litPixels(first.image()), 100'000) << "what was drawn before the stop is shown";
    Bitmap second(512, 512);
    HD_DDIAD(second.dc);
    EXPECT_EQ(hd::LayerDrawings(), drawings + 1);
    EXPECT_EQ(messages.stops(), 1);
    EXPECT_EQ(differingPixels(second.image(), first.image()), 0);
}

// Ten blocks, each inserting the next ten times: 10^9 lines from a file of
// a few kilobytes, all within `spread` mm of (x, y); then a line that snaps
// to where they end.
std::string fanningOut(double x, double y, double spread) {
    DxfText blocks = DxfText::block("B9", DxfText::line(0, 0, spread / 10, spread / 10));
    for (int k = 8; k >= 0; --k) {
        DxfText body;
        for (int n = 0; n < 10; ++n) body.add(DxfText::insert("B" + std::to_string(k + 1), n * spread / 100, 0, 0));
        blocks.add(DxfText::block("B" + std::to_string(k), body));
    }
    DxfText top = DxfText::insert("B0", x, y, 0);
    top.add(DxfText::line(-1, -1, 1, 1));
    return DxfText::file(top, -3, -3, 3, 3, blocks);
}

// Blocks that fan out to a billion lines end their walk at the stop, on the
// picture and beside it (where only what they leave to the snap point is
// followed), and the stop is said once.
TEST_F(OverlayLayer, BlocksFanningOutToABillionLinesEndTheirWalkAtTheStop) {
    struct Row {
        const char* name;
        double x, y;
        int stops;
    } rows[] = {
        {"on the picture", 0.0, 0.0, 1},
        {"beside the picture", 10.0, 10.0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        StopMessages messages;
        ASSERT_EQ(loadPicture(fanningOut(r.x, r.y, 0.5), "fan.dxf"), 2001);
        Bitmap first(512, 512);
        HD_DDIAD(first.dc);
        EXPECT_EQ(messages.stops(), r.stops);
        Bitmap second(512, 512);
        HD_DDIAD(second.dc);
        EXPECT_EQ(messages.stops(), r.stops);
    }
}

TEST_F(OverlayLayer, ABitmapAndThePreviewStopAfterASecondToo) {
    StopMessages messages;
    const std::string slow = zvktest::writeDataFile("slow.dxf", slowDrawing());
    ASSERT_EQ(HD_RASDIA(slow.c_str()), 2001);
    ASSERT_EQ(messages.stops(), 0);

    // The bitmap's true scale spreads the faces over all of it.
    Bitmap host(kLargeDisplay, kLargeDisplay);
    HD_DD(host.bitmap);
    EXPECT_EQ(messages.stops(), 1);
    EXPECT_GT(litPixels(host.image()), 1'000'000);
    HD_DD(host.bitmap);  // the same view: said already
    EXPECT_EQ(messages.stops(), 1);

    ASSERT_EQ(HD_RD(slow.c_str()), 2001);
    Bitmap preview(kLargeDisplay, kLargeDisplay);
    HD_DDID(preview.dc, kLargeDisplay, kLargeDisplay);
    EXPECT_EQ(messages.stops(), 2);
    EXPECT_NE(messages.boxes.shown.back().text.find("\"slow.dxf\""), std::string::npos);
    EXPECT_GT(litPixels(preview.image()), 1'000'000);
    EXPECT_EQ(messages.underLock, 0);
}

}  // namespace

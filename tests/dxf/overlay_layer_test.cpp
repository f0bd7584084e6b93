// Guards the display's layer: every display shows the pixels that drawing
// the picture drawing straight into the target gives (over the fixture
// files and hostile drawings, at several zooms and placements); each view
// is drawn once, whatever snap point a display carries in (also where arc
// ends snap to one another in a cycle), and of the target only what faces
// are filled with draws it again; the display's views are drawn off the
// library lock, so host calls go on while a slow view is drawn and the
// display shows the last layer until the new one is complete; and drawing
// a view stops after a second of its thread's processor time, also on a
// thread kept waiting for a processor only past that, with one message for
// each drawing loaded (the display, a host's bitmap and the chooser's
// preview alike, over a drag of many views). A new view change takes a row
// in ViewChanges; a new file or hostile drawing a row in the corpus.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ZVK_KXBd.h"
#include "dxf/hd_dxf.h"
#include "picture/initype.h"
#include "platform/clock.h"
#include "platform/dc.h"
#include "platform/window.h"
#include "station/scr_compose.h"
#include "tests/dxf/dxf_drawings.h"
#include "tests/dxf/dxf_files.h"
#include "tests/dxf/dxf_test_support.h"
#include "tests/support/busy_processor.h"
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
// object pass or a host may leave in it.
using Prepare = std::function<void(plat::Dc&)>;

struct Shown {
    plat::Image display;  // through the display (the layer)
    plat::Image direct;   // drawn straight into the target
};

// The display of the picture drawing (HD_DDIAD) on a w x h target, and the
// same drawn straight from the snap point the layer's drawing started
// from. The display hands on the point that drawing left, and drawing
// straight leaves the same.
Shown showBoth(int w = 512, int h = 512, const Prepare& prepare = {}) {
    Bitmap shown(w, h);
    if (prepare) prepare(shown.context());
    HD_DDIAD(shown.dc);
    const hd::LayerRecord layer = hd::DisplayLayerRecord();
    EXPECT_EQ(snapPoint(), layer.to) << "the snap point the display hands on";
    setSnapPoint(layer.from);
    Bitmap straight(w, h);
    if (prepare) prepare(straight.context());
    hd::DrawPictureDirectlyForTest(straight.context());
    EXPECT_EQ(snapPoint(), layer.to) << "the snap point after drawing straight";
    return {shown.image(), straight.image()};
}

// ---- Drawings --------------------------------------------------------------------------

// A polyface mesh of `faces` faces, each the square of half-width `half`
// about the origin.
DxfText filledFaces(int faces, double half, int colour) { return DxfText(dxfdraw::squareFaces(faces, half, colour)); }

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
    DxfText solid;
    solid.g(0, "SOLID").g(8, "0").g(62, "5").pt(10, -4, -4).pt(11, 4, -4).pt(12, -4, 4).pt(13, 4, 4);
    return {
        {"a text taller than the picture", DxfText::file(huge, -5, -5, 5, 5)},
        {"200 texts each turned its own way", dxfdraw::entitiesOf(dxfdraw::turnedText, 200)},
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
        {"arcs whose ends snap in a cycle", dxfdraw::snapCycle(50)},
    };
}

// A display 2048 pixels square, where filled faces take long.
constexpr int kLargeDisplay = 2048;

class OverlayLayer : public zvktest::OverlayTest {
protected:
    // Filled faces over the whole of a display kLargeDisplay pixels square
    // zoomed x4, as many as take three times the stop's processor time drawn
    // straight on this machine (measured here): a view of them stops on any
    // machine. Leaves the zoom at 1 and the measured drawing loaded.
    static std::string slowDrawing() {
        static const std::string bytes = [] {
            auto file = [](int faces) { return DxfText::file(filledFaces(faces, 3.0, 1), -3, -3, 3, 3); };
            constexpr int kProbe = 100;
            EXPECT_EQ(loadPicture(file(kProbe), "probe.dxf"), 2001);
            setZoom(4, 1, 256, 256);
            HD_SZF();
            const double cost = std::max(zvktest::straightDrawingCpuMs(kLargeDisplay), 1.0);
            setZoom(1, 4);
            HD_SZF();
            return file(std::clamp(static_cast<int>(kProbe * 3.0 * hd::kMaxDrawProcessorMs / cost), kProbe, 100'000));
        }();
        return bytes;
    }
};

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
                EXPECT_EQ(differingPixels(second.display, first.display), 0);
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

// What a target gives faces (the brush, the background of a hatch's gaps,
// the fill mode) reaches the layer: a face is filled with the target's
// brush, the gaps of a hatch with its background colour, as drawn
// straight; such a change draws the layer again. Nothing else of the
// target does: a host's context whose pen, font, text colour or current
// position moved between two HD_DDIAD calls, or whose clip changed, gets
// the layer laid over as it is (within the clip).
TEST_F(OverlayLayer, WhatATargetGivesFacesDrawsTheLayerAgainAndNothingElseOfItDoes) {
    ASSERT_EQ(loadPicture(everyKind()), 2001);
    struct Row {
        const char* name;
        Prepare change;
        bool drawsAgain;
        bool showsInThePicture;
    } rows[] = {
        {"a solid brush", [](plat::Dc& dc) { dc.setBrush({plat::BrushStyle::Solid, 0x3070F0}); }, true, true},
        {"a hatch brush", [](plat::Dc& dc) { dc.setBrush({plat::BrushStyle::CrossHatch, 0x10E010}); }, true, true},
        {"the hatch's gaps in a background colour", [](plat::Dc& dc) { dc.setBackgroundColour(0x808000); }, true,
         true},
        {"the hatch's gaps left alone",
         [](plat::Dc& dc) { dc.setBackgroundMode(plat::BackgroundMode::Transparent); }, true, true},
        {"the winding fill mode", [](plat::Dc& dc) { dc.setFillMode(plat::FillMode::Winding); }, true, false},
        {"a background colour the gaps left alone do not take",
         [](plat::Dc& dc) { dc.setBackgroundColour(0x102030); }, false, false},
        {"a pen", [](plat::Dc& dc) { dc.setPen({0x00FFFF, 3, plat::PenStyle::Dash}); }, false, false},
        {"a font", [](plat::Dc& dc) { dc.setFont({"Courier New", 40, 700, 900}); }, false, false},
        {"a text colour and alignment",
         [](plat::Dc& dc) {
             dc.setTextColour(0xFF00FF);
             dc.setTextAlign(plat::kAlignRight | plat::kAlignBottom);
         },
         false, false},
        {"the current position", [](plat::Dc& dc) { dc.moveTo(300, 17); }, false, false},
        {"a clip", [](plat::Dc& dc) { dc.setClipRect({100, 80, 400, 300}); }, false, true},
    };
    std::vector<Prepare> applied;  // each row's target carries the changes before it
    plat::Image previous = showBoth().display;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        applied.push_back(r.change);
        const Prepare all = [&applied](plat::Dc& dc) {
            for (const Prepare& p : applied) p(dc);
        };
        const uint64_t drawings = hd::LayerDrawings();
        const Shown shown = showBoth(512, 512, all);
        EXPECT_EQ(hd::LayerDrawings(), drawings + (r.drawsAgain ? 1 : 0));
        EXPECT_EQ(differingPixels(shown.display, shown.direct), 0);
        if (r.showsInThePicture) {
            EXPECT_NE(differingPixels(shown.display, previous), 0) << "the state shows in the picture";
        } else {
            EXPECT_EQ(differingPixels(shown.display, previous), 0);
        }
        previous = shown.display;
    }
}

// ---- Each view is drawn once -----------------------------------------------------------------

// A change of the view draws the layer once, from the snap point the
// display before it left; every later display of that view lays it over
// (whatever point it carries in) and hands on the point its drawing left.
TEST_F(OverlayLayer, EachViewChangeDrawsTheLayerOnceAndNothingElseDoes) {
    const std::string other = DxfText::file(DxfText::line(-2, 1, 2, -1, 3).add(DxfText::circle(0.5, 0.5, 0.7, 2)),
                                            -2, -2, 2, 2);
    struct Change {
        const char* name;
        std::function<void()> make;
        int width = 512;
        int height = 512;
        int drawings = 1;  // 0: a layer of that view and size is kept still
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
        {"a turn about the border pivot alone", [] { HD_NPABD(7.0f); }},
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
        {"the display size back", [] {}, 512, 512, 0},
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
        EXPECT_EQ(hd::LayerDrawings(), drawings + c.drawings);
        EXPECT_EQ(differingPixels(changed.display, changed.direct), 0);
        if (changed.display.width == previous.width && changed.display.height == previous.height && c.drawings) {
            EXPECT_NE(differingPixels(changed.display, previous), 0) << "the change shows in the picture";
        }
        // The displays after it draw nothing again, though the point they
        // carry in is the one the view's drawing left.
        for (int again = 0; again < 2; ++again) {
            const Shown same = showBoth(c.width, c.height);
            EXPECT_EQ(hd::LayerDrawings(), drawings + c.drawings);
            EXPECT_EQ(differingPixels(same.display, changed.display), 0);
            EXPECT_EQ(differingPixels(same.display, same.direct), 0);
        }
        previous = changed.display;
    }
    // Calls that change nothing of the view do not draw it again.
    HD_SZF();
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

// Where the ends of arcs snap to one another in a cycle, the point one
// drawing leaves is not the point it started from, and drawing from there
// leaves the first again: the point a display carries in alternates. Each
// view is still drawn once, by the display pass and HD_DDIAD alike.
TEST_F(OverlayLayer, ArcEndsThatSnapInACycleDrawEachViewOnce) {
    // As many labels beside the cycle (up to 1000) as draw well within the
    // stop on this machine (measured here): the views are drawn whole.
    ASSERT_EQ(loadPicture(dxfdraw::snapCycle(1000), "cycle.dxf"), 2001);
    const double cost = std::max(zvktest::straightDrawingCpuMs(), 1.0);
    const int labels = std::clamp(static_cast<int>(1000.0 * hd::kMaxDrawProcessorMs / 4.0 / cost), 10, 1000);
    ASSERT_EQ(loadPicture(dxfdraw::snapCycle(labels), "cycle.dxf"), 2001);
    // The fixture's cycle: from the point the first drawing leaves, a
    // drawing leaves another, and from that one the first.
    Bitmap probe(512, 512);
    hd::DrawPictureDirectlyForTest(probe.context());
    const dxf::Pixel p = snapPoint();
    hd::DrawPictureDirectlyForTest(probe.context());
    const dxf::Pixel q = snapPoint();
    hd::DrawPictureDirectlyForTest(probe.context());
    ASSERT_NE(p, q);
    ASSERT_EQ(snapPoint(), p);

    for (const char* view : {"as loaded", "turned"}) {
        SCOPED_TRACE(view);
        if (std::string(view) == "turned") HD_NPACA(1.0f);
        setSnapPoint(p);
        const uint64_t drawings = hd::LayerDrawings();
        const Shown first = showBoth();
        EXPECT_EQ(differingPixels(first.display, first.direct), 0);
        for (int pass = 0; pass < 4; ++pass) {
            SCOPED_TRACE(pass);
            Bitmap display(512, 512);
            if (pass % 2) {
                scr::DrawAllObjects(display.bitmap);
            } else {
                HD_DDIAD(display.dc);
            }
            EXPECT_EQ(differingPixels(display.image(), first.display), 0);
            EXPECT_EQ(snapPoint(), hd::DisplayLayerRecord().to) << "the point the view's drawing left, handed on";
        }
        EXPECT_EQ(hd::LayerDrawings(), drawings + 1);
    }
}

// The display's object pass lays the layer between the screen objects and
// the point chain, as it drew the drawing there.
TEST_F(OverlayLayer, TheObjectPassShowsTheLayerAsItShowedTheDrawing) {
    ASSERT_EQ(loadPicture(everyKind()), 2001);
    HD_NPACA(10.0f);
    Bitmap asking(512, 512), first(512, 512), second(512, 512), straight(512, 512);
    scr::DrawAllObjects(asking.bitmap);
    ASSERT_TRUE(zvktest::displayLayerCompletes());
    scr::DrawAllObjects(first.bitmap);
    scr::DrawAllObjects(second.bitmap);
    setSnapPoint(hd::DisplayLayerRecord().from);
    hd::DrawPictureDirectlyForTest(straight.context());
    EXPECT_GT(litPixels(first.image()), 1000);
    EXPECT_EQ(differingPixels(first.image(), straight.image()), 0);
    EXPECT_EQ(differingPixels(second.image(), straight.image()), 0);
}

// ---- The one-second stop -------------------------------------------------------------------


// The message boxes of the overlay's stop, each checked to be raised with
// the library lock let go (a box may be modal). The drawing thread raises
// them too, so they are kept apart from the test.
class StopMessages {
public:
    struct Box {
        std::string text;
        int flags = 0;
    };
    StopMessages() {
        plat::setMessageBoxHook([log = log_](const std::string& text, const std::string& caption, int flags) {
            std::lock_guard lock(log->mutex);
            if (kxb::libraryLock().heldByThisThread()) ++log->underLock;
            if (caption == hd::kPartlyShownCaption) log->boxes.push_back({text, flags});
            return int{plat::kIdOk};
        });
    }
    ~StopMessages() { plat::setMessageBoxHook({}); }
    StopMessages(const StopMessages&) = delete;
    StopMessages& operator=(const StopMessages&) = delete;

    int stops() const {
        std::lock_guard lock(log_->mutex);
        return static_cast<int>(log_->boxes.size());
    }
    Box last() const {
        std::lock_guard lock(log_->mutex);
        return log_->boxes.empty() ? Box{} : log_->boxes.back();
    }
    int underLock() const {
        std::lock_guard lock(log_->mutex);
        return log_->underLock;
    }

private:
    struct Log {
        mutable std::mutex mutex;
        std::vector<Box> boxes;
        int underLock = 0;
    };
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

constexpr const char* kPictureAdvice = "Zoomen Sie hinein, oder verschieben Sie die Zeichnung";

TEST_F(OverlayLayer, AViewThatTakesOverASecondStopsAndSaysSoOnceForTheDrawing) {
    const std::string slow = slowDrawing();
    StopMessages messages;
    ASSERT_EQ(loadPicture(slow, "slow.dxf"), 2001);
    ASSERT_EQ(messages.stops(), 0);

    // Zoomed x4, the faces reach beyond every side of the display.
    setZoom(4, 1, 256, 256);
    HD_SZF();
    const uint64_t drawings = hd::LayerDrawings();
    Bitmap first(kLargeDisplay, kLargeDisplay);
    HD_DDIAD(first.dc);
    ASSERT_EQ(messages.stops(), 1);
    EXPECT_EQ(messages.underLock(), 0);
    EXPECT_TRUE(hd::DisplayLayerRecord().stopped);
    const StopMessages::Box box = messages.last();
    EXPECT_NE(box.text.find("\u201Eslow.dxf\u201C"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("nur zum Teil zu sehen"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find(kPictureAdvice), std::string::npos) << box.text;
    EXPECT_EQ(box.flags, plat::kMbOk | plat::kMbIconWarning);
    EXPECT_GT(litPixels(first.image()), 500'000) << "what was drawn before the stop is shown";

    // The same view again: laid over from the layer, no second message.
    Bitmap second(kLargeDisplay, kLargeDisplay);
    HD_DDIAD(second.dc);
    scr::DrawAllObjects(second.bitmap);
    EXPECT_EQ(messages.stops(), 1);
    EXPECT_EQ(hd::LayerDrawings(), drawings + 1);
    EXPECT_EQ(differingPixels(second.image(), first.image()), 0);

    // A new view is drawn (and stops) again: the drawing was said to be
    // partly shown already.
    HD_NPACA(5.0f);
    Bitmap turned(kLargeDisplay, kLargeDisplay);
    HD_DDIAD(turned.dc);
    EXPECT_EQ(hd::LayerDrawings(), drawings + 2);
    EXPECT_TRUE(hd::DisplayLayerRecord().stopped);
    EXPECT_EQ(messages.stops(), 1);

    // Loaded again, it is said again.
    ASSERT_EQ(loadPicture(slowDrawing(), "slow.dxf"), 2001);
    setZoom(4, 1, 256, 256);
    HD_SZF();
    Bitmap reloaded(kLargeDisplay, kLargeDisplay);
    HD_DDIAD(reloaded.dc);
    EXPECT_EQ(messages.stops(), 2);
    EXPECT_EQ(messages.underLock(), 0);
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
    EXPECT_EQ(messages.underLock(), 0);
    EXPECT_NE(messages.last().text.find("\u201Efaces.dxf\u201C"), std::string::npos);
    EXPECT_GT(litPixels(first.image()), 100'000) << "what was drawn before the stop is shown";
    Bitmap second(512, 512);
    HD_DDIAD(second.dc);
    EXPECT_EQ(hd::LayerDrawings(), drawings + 1);
    EXPECT_EQ(messages.stops(), 1);
    EXPECT_EQ(differingPixels(second.image(), first.image()), 0);
}

// An insert at (x, y) of blocks that fan out to 10^9 lines within `spread`
// mm; then a line that snaps to where they end.
std::string fanningOut(double x, double y, double spread) {
    DxfText top = DxfText::insert("B0", x, y, 0);
    top.add(DxfText::line(-1, -1, 1, 1));
    return DxfText::file(top, -3, -3, 3, 3, DxfText(dxfdraw::fanningOutBlocks(9, spread)));
}

// Blocks that fan out to a billion lines end their walk at the stop, on the
// picture and beside it (where only what they leave to the snap point is
// followed), and the stop is said once.
TEST_F(OverlayLayer, BlocksFanningOutToABillionLinesEndTheirWalkAtTheStop) {
    struct Row {
        const char* name;
        double x, y;
    } rows[] = {
        {"on the picture", 0.0, 0.0},
        {"beside the picture", 10.0, 10.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        StopMessages messages;
        ASSERT_EQ(loadPicture(fanningOut(r.x, r.y, 0.5), "fan.dxf"), 2001);
        Bitmap first(512, 512);
        HD_DDIAD(first.dc);
        EXPECT_EQ(messages.stops(), 1);
        Bitmap second(512, 512);
        HD_DDIAD(second.dc);
        EXPECT_EQ(messages.stops(), 1);
    }
}

TEST_F(OverlayLayer, ABitmapAndThePreviewStopAfterASecondTooEachInItsWords) {
    const std::string slow = zvktest::writeDataFile("slow.dxf", slowDrawing());
    StopMessages messages;
    ASSERT_EQ(HD_RASDIA(slow.c_str()), 2001);
    ASSERT_EQ(messages.stops(), 0);

    // The bitmap's true scale spreads the faces over all of it.
    Bitmap host(kLargeDisplay, kLargeDisplay);
    HD_DD(host.bitmap);
    EXPECT_EQ(messages.stops(), 1);
    EXPECT_NE(messages.last().text.find(kPictureAdvice), std::string::npos);
    EXPECT_GT(litPixels(host.image()), 1'000'000);
    HD_DD(host.bitmap);  // the same drawing: said already
    Bitmap display(kLargeDisplay, kLargeDisplay);
    HD_DDIAD(display.dc);  // and on the display
    EXPECT_EQ(messages.stops(), 1);

    // The preview, which cannot be zoomed, says that the drawing is too
    // large to preview whole.
    ASSERT_EQ(HD_RD(slow.c_str()), 2001);
    Bitmap preview(kLargeDisplay, kLargeDisplay);
    HD_DDID(preview.dc, kLargeDisplay, kLargeDisplay);
    EXPECT_EQ(messages.stops(), 2);
    const std::string text = messages.last().text;
    EXPECT_NE(text.find("\u201Eslow.dxf\u201C"), std::string::npos) << text;
    EXPECT_NE(text.find("zu gro\u00DF, um sie in der Vorschau ganz zu zeigen"), std::string::npos) << text;
    EXPECT_EQ(text.find("Zoomen"), std::string::npos) << text;
    EXPECT_GT(litPixels(preview.image()), 1'000'000);
    HD_DDID(preview.dc, kLargeDisplay / 2, kLargeDisplay / 2);
    EXPECT_EQ(messages.stops(), 2);
    EXPECT_EQ(messages.underLock(), 0);
}

// ---- Nobody waits for a view's drawing -------------------------------------------------------

// A view that takes long is drawn by the drawing thread after the display
// pass that asked for it: the pass lays the last layer of the drawing over
// the picture meanwhile, a host's call goes on without waiting for the
// drawing, and once it completes the next pass shows it.
TEST_F(OverlayLayer, TheDisplayShowsTheLastLayerWhileASlowViewIsDrawnAndHostCallsGoOn) {
    StopMessages messages;
    ASSERT_EQ(loadPicture(dxfdraw::insertedPolyfaces(60, 4000), "faces.dxf"), 2001);
    Bitmap before(512, 512);
    scr::DrawAllObjects(before.bitmap);  // asks for the view as loaded
    ASSERT_TRUE(zvktest::displayLayerCompletes());
    Bitmap loaded(512, 512);
    scr::DrawAllObjects(loaded.bitmap);  // now laid over whole
    ASSERT_GT(litPixels(loaded.image()), 100'000);

    HD_MDPCA(1.5f, 0.0f);
    const hd::LayerRecord asked = hd::DisplayLayerRecord();
    Bitmap pass(512, 512);
    scr::DrawAllObjects(pass.bitmap);
    EXPECT_EQ(differingPixels(pass.image(), loaded.image()), 0) << "the last layer stands in";
    // A host's calls take the library lock while the view is drawn.
    std::atomic<uint64_t> completedWhenDone{0};
    std::thread host([&] {
        HD_NPACD(0.0f);
        scr::ObjectAtPoint(10, 10);
        completedWhenDone = hd::DisplayLayerRecord().completed;
    });
    host.join();
    EXPECT_EQ(completedWhenDone.load(), asked.completed) << "the host's calls did not wait for the drawing";
    ASSERT_TRUE(zvktest::displayLayerCompletes());
    Bitmap after(512, 512);
    scr::DrawAllObjects(after.bitmap);
    EXPECT_NE(differingPixels(after.image(), loaded.image()), 0) << "the shifted view, once drawn";
    EXPECT_EQ(hd::DisplayLayerRecord().drawings, asked.drawings + 1);
    EXPECT_EQ(messages.underLock(), 0);
}

// A drag of a slow drawing asks for one view after the other; the layer
// follows as each completes (each stops at its time), and the operator is
// told once that the drawing is only partly shown.
TEST_F(OverlayLayer, ADragOfASlowDrawingRaisesOneBox) {
    StopMessages messages;
    ASSERT_EQ(loadPicture(dxfdraw::insertedPolyfaces(60, 4000), "faces.dxf"), 2001);
    const uint64_t completed = hd::DisplayLayerRecord().completed;
    HD_STAMP(256, 256);
    for (int step = 1; step <= 8; ++step) {
        HD_MP(256 + 10 * step, 256 - 5 * step);
        Bitmap pass(512, 512);
        scr::DrawAllObjects(pass.bitmap);
    }
    HD_STOMP(0, 0);
    // The last view, in the host's own call.
    Bitmap last(512, 512);
    HD_DDIAD(last.dc);
    EXPECT_GT(hd::DisplayLayerRecord().completed, completed);
    EXPECT_TRUE(hd::DisplayLayerRecord().stopped);
    EXPECT_EQ(messages.stops(), 1);
    EXPECT_NE(messages.last().text.find("\u201Efaces.dxf\u201C"), std::string::npos);
    EXPECT_EQ(messages.underLock(), 0);
}

// ---- The stop counts processor time ----------------------------------------------------------

// A view that takes a quarter of a second of processor time alone, drawn
// on a thread that shares one processor with busy threads (so that it
// takes seconds of wall time), is drawn whole: by a host's call on its own
// thread, and by the drawing thread for the display.
TEST_F(OverlayLayer, AViewOnAThreadKeptWaitingForAProcessorIsDrawnWhole) {
    StopMessages messages;
    // Faces filling the picture, as many as take about a quarter of a
    // second of this thread's processor time drawn straight (measured here).
    auto costOf = [](int faces) {
        EXPECT_EQ(loadPicture(DxfText::file(filledFaces(faces, 3.0, 1), -3, -3, 3, 3), "faces.dxf"), 2001);
        return zvktest::straightDrawingCpuMs();
    };
    const double tenFaces = std::max(costOf(10), 0.1);
    const int faces = std::clamp(static_cast<int>(250.0 / tenFaces * 10.0), 10, 4000);
    const double cost = costOf(faces);
    ASSERT_LT(cost, 600.0) << faces << " faces";
    // Busy threads enough that the drawing's thread gets its processor time
    // over more than twice the stop's.
    const int busy = std::clamp(static_cast<int>(2.0 * hd::kMaxDrawProcessorMs / std::max(cost, 1.0)) + 1, 2, 32);

    zvktest::OneBusyProcessor processor(busy);
    ASSERT_TRUE(processor.pinned());
    const hd::LayerRecord before = hd::DisplayLayerRecord();
    Bitmap host(512, 512);
    HD_DDIAD(host.dc);
    EXPECT_EQ(hd::DisplayLayerRecord().completed, before.completed + 1);
    EXPECT_FALSE(hd::DisplayLayerRecord().stopped) << "drawn by the host's call";

    HD_NPACA(3.0f);
    Bitmap pass(512, 512);
    scr::DrawAllObjects(pass.bitmap);
    ASSERT_TRUE(zvktest::displayLayerCompletes());
    EXPECT_FALSE(hd::DisplayLayerRecord().stopped) << "drawn by the drawing thread";
    EXPECT_EQ(messages.stops(), 0);
}

// ---- A layer for each target -----------------------------------------------------------------

// A host that draws the overlay into a context of its own, or into a bitmap,
// between live passes of an unchanged view takes nothing from the display:
// the display shows the drawing in every pass and its layer is not drawn
// again. For a drawing without faces the host's brush is no part of a
// layer's key: a host context that differs from the display only in its
// brush lays the display's layer over.
TEST_F(OverlayLayer, HostDrawingsBetweenLivePassesLeaveTheDisplaysLayerAlone) {
    usePixelSizes(50.0, 50.0);  // the dial of 10 mm within the picture
    ASSERT_EQ(loadPicture(dxfdraw::dial(360), "dial.dxf"), 2001);
    Bitmap asking(512, 512);
    scr::DrawAllObjects(asking.bitmap);
    ASSERT_TRUE(zvktest::displayLayerCompletes());
    Bitmap reference(512, 512);
    scr::DrawAllObjects(reference.bitmap);
    const plat::Image shown = reference.image();
    ASSERT_GT(litPixels(shown), 1000);
    struct Row {
        const char* name;
        std::function<void(int)> host;
        uint64_t layersDrawn;  // by the host's calls, all passes together
    } rows[] = {
        {"HD_DDIAD into a context of another size",
         [](int) {
             Bitmap host(300, 300);
             HD_DDIAD(host.dc);
             EXPECT_GT(litPixels(host.image()), 100);
         },
         1},
        {"HD_DDIAD into a context of the display's size with another brush",
         [&](int pass) {
             Bitmap host(512, 512);
             host.context().setBrush({plat::BrushStyle::Solid, static_cast<plat::ColourRef>(0x203040 + pass)});
             HD_DDIAD(host.dc);
             EXPECT_EQ(differingPixels(host.image(), shown), 0);
         },
         0},
        {"HD_DD into a bitmap",
         [](int) {
             Bitmap host(512, 512);
             HD_DD(host.bitmap);
             EXPECT_GT(litPixels(host.image()), 1000);
         },
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const hd::LayerRecord before = hd::DisplayLayerRecord();
        for (int pass = 0; pass < 8; ++pass) {
            SCOPED_TRACE(pass);
            r.host(pass);
            Bitmap live(512, 512);
            scr::DrawAllObjects(live.bitmap);
            EXPECT_EQ(differingPixels(live.image(), shown), 0) << "the display shows the drawing";
        }
        const hd::LayerRecord after = hd::DisplayLayerRecord();
        EXPECT_EQ(after.displayDrawings, before.displayDrawings) << "the display's layer was drawn again";
        EXPECT_EQ(after.drawings, before.drawings + r.layersDrawn);
    }
}

// ---- Threads that end with the library -------------------------------------------------------

// The overlay's threads this process runs, by their names.
int overlayTasks() {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        n += name == "zvk-overlay" || name == "zvk-redisplay";
    }
    return n;
}

// FG_DEINIBS while the drawing thread draws a slow view: the drawing stops
// at its next check and both threads end; the next display makes them
// again and its view is drawn.
TEST_F(OverlayLayer, TheLibrarysEndEndsTheOverlaysThreadsAlsoDuringASlowView) {
    StopMessages messages;
    ASSERT_EQ(loadPicture(dxfdraw::insertedPolyfaces(60, 4000), "faces.dxf"), 2001);
    const uint64_t before = hd::DisplayLayerRecord().displayDrawings;
    Bitmap pass(512, 512);
    scr::DrawAllObjects(pass.bitmap);
    const double until = plat::nowMs() + 120'000.0;
    while (hd::DisplayLayerRecord().displayDrawings == before && plat::nowMs() < until) std::this_thread::yield();
    ASSERT_GT(hd::DisplayLayerRecord().displayDrawings, before) << "the drawing thread never began the view";
    EXPECT_EQ(hd::OverlayThreadsRunning(), 2);
    EXPECT_EQ(overlayTasks(), 2);

    FG_DEINIBS();
    EXPECT_EQ(hd::OverlayThreadsRunning(), 0);
    EXPECT_EQ(overlayTasks(), 0);

    scr::DrawAllObjects(pass.bitmap);
    EXPECT_TRUE(zvktest::displayLayerCompletes());
    EXPECT_EQ(hd::OverlayThreadsRunning(), 2);
    EXPECT_EQ(overlayTasks(), 2);
}

// A child forked while the library's threads run has none of them: its
// first display makes its own, and its view shows once complete.
TEST_F(OverlayLayer, AForkedChildsDisplayShowsItsView) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not let a child forked from threads make threads of its own";
#endif
    ASSERT_EQ(loadPicture(everyKind()), 2001);
    {
        Bitmap pass(512, 512);
        scr::DrawAllObjects(pass.bitmap);
    }
    ASSERT_TRUE(zvktest::displayLayerCompletes());
    ASSERT_EQ(hd::OverlayThreadsRunning(), 2);
    const pid_t child = ::fork();
    if (child == 0) {
        // 2: the view never completed; 3: the display showed another picture.
        int code = 0;
        HD_NPACA(25.0f);
        {
            Bitmap asking(512, 512);
            scr::DrawAllObjects(asking.bitmap);
        }
        if (!hd::WaitForDisplayLayer(120'000.0)) {
            code = 2;
        } else {
            Bitmap shown(512, 512), straight(512, 512);
            scr::DrawAllObjects(shown.bitmap);
            setSnapPoint(hd::DisplayLayerRecord().from);
            hd::DrawPictureDirectlyForTest(straight.context());
            if (differingPixels(shown.image(), straight.image()) != 0 || litPixels(shown.image()) < 1000) code = 3;
        }
        ::_exit(code);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the child's view never completed; 3: its display showed another";
}

}  // namespace

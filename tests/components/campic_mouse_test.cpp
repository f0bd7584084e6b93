// Guards the mouse interaction of the picture control on a started control
// driven by QTest mouse and key events: the host events of every movement,
// press and release; the cursor cross following the pointer as CursorMode
// and CursorArt say, scaled from the control's size; each by-mouse method
// ending with the object where the gesture put it in the library's store and
// the pending object handed back; one Escape press anywhere in the host's
// window ending a wait and putting a dragged object back; the host's window
// closed or hidden, or the control destroyed, while a by-mouse method waits.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "ZVK_KXBd.h"
#include "components/campic.h"
#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_place.h"
#include "measure/scro.h"
#include "picture/liblock.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "tests/components/campic_mouse_fixture.h"

namespace {

using kxocx::ScreenObject;
using kxocx::TKamPic;
using kxocx::TxObjectType;
using Probe = kxocx::TKamPicMouseProbe;

// Expected cursor-cross colours. kRed is the colour of the cross while no by-mouse method waits.
// kBlue is the colour an armed create draws its first object in when the host passes oldrgb 0.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kBlue = 0xFF0000;
// Two separate values let each test tell which host colour the control used. Two-point objects end
// in newrgb (kFinal), and crosses are made in oldrgb (kMadeIn).
constexpr int32_t kMadeIn = 0x00AA00;    // the host's oldrgb
constexpr int32_t kFinal = 0x3300CC;     // the host's newrgb

// Places a measuring window in the library's store directly rather than through the control, so a
// by-mouse method finds an object already there. Answers the number the library writes, or -1 if
// it writes none.
int32_t window(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour = 0x123456) {
    int32_t nr = -1;
    SCR_DEFINEWINDOWATXY(x1, y1, x2, y2, colour, &nr);
    return nr;
}

// Text of a slot's two points, used in failure messages and for exact comparison. std::to_string
// prints a double with %f, so a corner at 100 reads "100.000000", as the expected strings in
// EscapeDuringADragPutsTheObjectBack spell out.
std::string corners(const scro::ScreenObjectSlot& s) {
    return "(" + std::to_string(s.x1) + "," + std::to_string(s.y1) + ")-(" + std::to_string(s.x2) + "," +
           std::to_string(s.y2) + ")";
}

// Gives the tests below the fixture's pic, host, the recorded moves, downs and ups, and the
// gesture helpers under one suite name.
class CamPicMouse : public zvktest::MouseCamPicTest {};

// ---- Host events and the cursor cross ----

TEST_F(CamPicMouse, MovementReportsPicturePointAndCursorCrossInMillimetres) {
    moveTo(300, 200);
    ASSERT_FALSE(moves.empty());
    // Copied rather than referenced, because the later moveTo appends to moves and could
    // invalidate a reference the comparisons at the end still need.
    const zvktest::MoveEvent m = moves.back();
    EXPECT_EQ(m.x, 300);
    EXPECT_EQ(m.y, 200);
    float x = 0.0f, y = 0.0f;
    // Object 0 is the cursor cross. Its position as the library reports it must match the
    // millimetres in the host event and the control's cursorXmm.
    ASSERT_EQ(SCR_WHEREIS(0, &x, &y), 0);
    EXPECT_FLOAT_EQ(m.xr, x);
    EXPECT_FLOAT_EQ(m.yr, y);
    EXPECT_FLOAT_EQ(pic->cursorXmm(), x);
    // Idle: the cross is at the pointer, red.
    const auto cross = slot(0);
    EXPECT_DOUBLE_EQ(cross.x1, 300.0);
    EXPECT_DOUBLE_EQ(cross.y1, 200.0);
    EXPECT_EQ(cross.colour, kRed);
    // Another point gives other millimetres.
    moveTo(100, 400);
    EXPECT_NE(moves.back().xr, m.xr);
    EXPECT_NE(moves.back().yr, m.yr);
}

TEST_F(CamPicMouse, CursorCrossFollowsCursorModeAndArt) {
    struct Row {
        kxocx::curmode mode;
        kxocx::curart art;
        bool drawn;
        int32_t kind;  // of slot 0 when drawn
    };
    // The rows cover a small cross, a cross of full lines, and the cross switched off, where the
    // art must not matter.
    const Row rows[] = {
        {kxocx::kx_CurOn, kxocx::kx_CurSmall, true, scro::kCursorCross},
        {kxocx::kx_CurOn, kxocx::kx_CurBig, true, scro::kCursorCrossFullLines},
        {kxocx::kx_CurOff, kxocx::kx_CurBig, false, 0},
    };
    for (const Row& row : rows) {
        // Labels each row by mode*10+art, so a failure names the row's pair.
        SCOPED_TRACE(int(row.mode) * 10 + int(row.art));
        // Each row first resets to a small visible cross at (50, 60). That way x0 and y0 hold the
        // millimetres of a known point before the row's mode and art take effect.
        pic->setCursorMode(kxocx::kx_CurOn);
        pic->setCursorArt(kxocx::kx_CurSmall);
        moveTo(50, 60);
        const float x0 = moves.back().xr, y0 = moves.back().yr;
        pic->setCursorMode(row.mode);
        pic->setCursorArt(row.art);
        // Cleared so that exactly the one event of the next move is checked.
        moves.clear();
        moveTo(250, 270);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].x, 250);
        EXPECT_EQ(moves[0].y, 270);
        const auto cross = slot(0);
        if (row.drawn) {
            EXPECT_EQ(cross.kind, row.kind);
            EXPECT_DOUBLE_EQ(cross.x1, 250.0);
            EXPECT_DOUBLE_EQ(cross.y1, 270.0);
            // A drawn cross follows the pointer, so its millimetres differ from those at (50, 60).
            EXPECT_NE(moves[0].xr, x0);
        } else {
            // Nothing drawn: the event carries the cross where it was.
            EXPECT_DOUBLE_EQ(cross.x1, 50.0);
            EXPECT_DOUBLE_EQ(cross.y1, 60.0);
            EXPECT_FLOAT_EQ(moves[0].xr, x0);
            EXPECT_FLOAT_EQ(moves[0].yr, y0);
        }
    }
}

TEST_F(CamPicMouse, HalfSizeControlDoublesEveryPointerCoordinate) {
    // At 256 pixels the control shows the picture at half scale. The pointer at (100, 50) becomes
    // picture point (200, 100) in the move event and in the cross slot.
    pic->resize(256, 256);
    ASSERT_EQ(pic->pictureSize(), 256);
    moveTo(100, 50);
    EXPECT_EQ(moves.back().x, 200);
    EXPECT_EQ(moves.back().y, 100);
    EXPECT_DOUBLE_EQ(slot(0).x1, 200.0);
    EXPECT_DOUBLE_EQ(slot(0).y1, 100.0);
    // Presses report window pixels.
    press(100, 50);
    // The release ends the gesture, so downs holds just the one press.
    release(100, 50);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].x, 100);
    EXPECT_EQ(downs[0].y, 50);
}

TEST_F(CamPicMouse, PressAndReleaseReportButtonShiftAndWindowPixels) {
    struct Row {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        int32_t btn;
        int32_t shift;
    };
    // Right button gives 1, middle gives 2. Only Shift sets shift; Control leaves it 0.
    const Row rows[] = {
        {Qt::LeftButton, Qt::NoModifier, 0, 0},
        {Qt::RightButton, Qt::ShiftModifier, 1, 1},
        {Qt::MiddleButton, Qt::ControlModifier, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.btn);
        downs.clear();
        ups.clear();
        moveTo(40, 70);
        press(40, 70, row.button, row.modifiers);
        // mouseDown stays 1 from the press until the release.
        EXPECT_EQ(Probe::mouseDown(*pic), 1);
        release(41, 72, row.button, row.modifiers);
        EXPECT_EQ(Probe::mouseDown(*pic), 0);
        ASSERT_EQ(downs.size(), 1u);
        ASSERT_EQ(ups.size(), 1u);
        const auto& d = downs[0];
        // The down event's dummy repeats the button code, while the up event's dummy repeats the
        // shift code. In the right-button row with Shift both are 1; in the middle-button row with
        // Control the down's dummy is 2 and the up's is 0.
        EXPECT_EQ(d.dummy, row.btn);
        EXPECT_EQ(d.btn, row.btn);
        EXPECT_EQ(d.shift, row.shift);
        EXPECT_EQ(d.x, 40);
        EXPECT_EQ(d.y, 70);
        const auto& u = ups[0];
        EXPECT_EQ(u.dummy, row.shift);
        EXPECT_EQ(u.btn, row.btn);
        EXPECT_EQ(u.shift, row.shift);
        // The release point differs from the press point, so the up event is shown to report its
        // own pixel.
        EXPECT_EQ(u.x, 41);
        EXPECT_EQ(u.y, 72);
        // With no by-mouse method waiting, a plain click leaves the interaction state idle at -1.
        EXPECT_EQ(Probe::state(*pic), -1);
    }
}

// ---- Create by mouse ----

TEST_F(CamPicMouse, TwoPointObjectsAreDraggedOutFromPressToRelease) {
    struct Row {
        TxObjectType typ;
        int32_t kind;
        bool secondPointIsEnd;  // the store's second point is the release point
    };
    const Row rows[] = {
        {kxocx::kx_Window, scro::kMeasuringWindow, true},
        {kxocx::kx_Goniometer, scro::kGoniometer, true},
        {kxocx::kx_Radiusmeter, scro::kRadiusMeter, false},
        {kxocx::kx_diffpointsX, scro::kDiffPointsX, false},
        {kxocx::kx_diffpointsY, scro::kDiffPointsY, false},
        {kxocx::kx_diffpointsDiag, scro::kDiffPointsDiagonal, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.typ));
        SCR_CLEAR();
        ScreenObject obj;
        obj.Typ = row.typ;
        obj.oldrgb = kMadeIn;
        obj.newrgb = kFinal;
        // The first lambda is the by-mouse call whose result runByMouse answers. The second is the
        // gesture sent while that call waits.
        const int32_t result =
            runByMouse([&] { return pic->CreateObjectByMouse(obj); }, [&] { drag(100, 120, 200, 150); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(obj.Typ, row.typ);
        // Store numbers run from 1 to 50. A code such as 408 would land in nr instead, so these
        // bounds also show the create succeeded.
        ASSERT_GE(obj.nr, 1);
        ASSERT_LE(obj.nr, 50);
        EXPECT_EQ(obj.xs, 100);
        EXPECT_EQ(obj.ys, 120);
        EXPECT_EQ(obj.xe, 200);
        EXPECT_EQ(obj.ye, 150);
        // After the drag the record holds newrgb in both colour fields, and the slot is painted in
        // it.
        EXPECT_EQ(obj.oldrgb, kFinal);
        EXPECT_EQ(obj.newrgb, kFinal);
        const auto s = slot(obj.nr);
        EXPECT_TRUE(s.inUse);
        EXPECT_EQ(s.kind, row.kind);
        EXPECT_DOUBLE_EQ(s.x1, 100.0) << corners(s);
        EXPECT_DOUBLE_EQ(s.y1, 120.0) << corners(s);
        // For radius meters and difference points the store's second point is not the release
        // point, so only the first is checked.
        if (row.secondPointIsEnd) {
            EXPECT_DOUBLE_EQ(s.x2, 200.0) << corners(s);
            EXPECT_DOUBLE_EQ(s.y2, 150.0) << corners(s);
        }
        EXPECT_EQ(s.colour, kFinal);
        EXPECT_FALSE(s.dashed);
        EXPECT_EQ(Probe::state(*pic), -1);
        // Once the wait ends, the by-mouse flag is cleared, so later plain CreateObject calls
        // apply their own parameters again.
        EXPECT_EQ(Probe::flag(*pic), 0);
    }
}

TEST_F(CamPicMouse, CrossesAreMadeOnTheClickInTheHostsOldColour) {
    struct Row {
        TxObjectType typ;
        int32_t kind;
    };
    const Row rows[] = {
        {kxocx::kx_Cross, scro::kFixedCross},
        {kxocx::kx_fixedCross, scro::kFixedCross},
        {kxocx::kx_HCross, scro::kFixedCrossFullLines},
        {kxocx::kx_HFixedCross, scro::kFixedCrossFullLines},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.typ));
        SCR_CLEAR();
        ScreenObject obj;
        obj.Typ = row.typ;
        obj.oldrgb = kMadeIn;
        obj.newrgb = kFinal;
        const int32_t result = runByMouse([&] { return pic->CreateObjectByMouse(obj); }, [&] { clickAt(130, 140); });
        EXPECT_EQ(result, 0);
        ASSERT_GE(obj.nr, 1);
        ASSERT_LE(obj.nr, 50);
        EXPECT_EQ(obj.xs, 130);
        EXPECT_EQ(obj.ys, 140);
        const auto s = slot(obj.nr);
        EXPECT_EQ(s.kind, row.kind);
        EXPECT_DOUBLE_EQ(s.x1, 130.0);
        EXPECT_DOUBLE_EQ(s.y1, 140.0);
        // Unlike the two-point objects, which end in newrgb, a cross stays in the host's oldrgb.
        EXPECT_EQ(s.colour, kMadeIn);
        EXPECT_EQ(Probe::state(*pic), -1);
    }
}

TEST_F(CamPicMouse, ArmedCreateDrawsTheCursorCrossInTheDragColourAndDefaultsToBlue) {
    ScreenObject obj;
    obj.Typ = kxocx::kx_Window;
    // oldrgb 0 makes the control fall back to blue for the object drawn at the press.
    obj.oldrgb = 0;
    obj.newrgb = kFinal;
    int32_t crossColour = -1, madeIn = -1;
    const int32_t result = runByMouse([&] { return pic->CreateObjectByMouse(obj); },
                                      [&] {
                                          // Moving while armed, before any press, redraws the
                                          // cursor cross in newrgb, the drag colour.
                                          moveTo(90, 90);
                                          crossColour = slot(0).colour;
                                          press(90, 90);
                                          // Read between press and release: the pending object
                                          // already sits in the store, still in blue, before the
                                          // release repaints it in kFinal.
                                          madeIn = slot(Probe::pending(*pic).nr).colour;
                                          moveTo(150, 160);
                                          release(150, 160);
                                      });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(crossColour, kFinal);
    EXPECT_EQ(madeIn, kBlue);  // the host's oldrgb 0 became blue
    EXPECT_EQ(slot(obj.nr).colour, kFinal);
    EXPECT_EQ(obj.oldrgb, kFinal);
}

TEST_F(CamPicMouse, FixedGoniometerByMouseMakesNothing) {
    ScreenObject obj;
    obj.Typ = kxocx::kx_FixedGoniometer;
    // Seeds 17 in both the record and the pending object. After the click, nr reads 17 and the
    // store stays empty.
    obj.nr = 17;
    Probe::pending(*pic).nr = 17;
    const int32_t result = runByMouse([&] { return pic->CreateObjectByMouse(obj); }, [&] { clickAt(100, 100); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(obj.nr, 17);
    EXPECT_EQ(objectsInUse(), 0);
}

TEST_F(CamPicMouse, ICreateObjectByMouseRemembersTheHostsColourForTheNewObject) {
    // The twin takes the record's twelve fields as separate references, and the results are read
    // back from these locals.
    TxObjectType Typ = kxocx::kx_Window;
    int32_t nr = 0, xs = 0, ys = 0, xe = 0, ye = 0, oldrgb = kMadeIn, newrgb = kFinal;
    float angle = 0, radius = 0, mpx = 0, mpy = 0;
    const int32_t result = runByMouse(
        [&] {
            return pic->ICreateObjectByMouse(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb);
        },
        [&] { drag(60, 70, 160, 180); });
    EXPECT_EQ(result, 0);
    ASSERT_GE(nr, 1);
    EXPECT_EQ(xs, 60);
    EXPECT_EQ(ye, 180);
    // Entry nr of the colour memory keeps newrgb, the colour later selections use for this object.
    EXPECT_EQ(kxocx::TKamPicObjectsProbe::colourMemory(*pic, nr), kFinal);
    EXPECT_DOUBLE_EQ(slot(nr).x2, 160.0);
}

// ---- Select, move, size, deselect ----

TEST_F(CamPicMouse, SelectByMouseSelectsTheClickedObject) {
    const int32_t w = window(100, 100, 200, 200);
    // MoveColor is the colour a selection hands back as newrgb.
    pic->setMoveColor(0x00C0FF);
    ScreenObject obj;
    // (100, 150) lies on the window's left edge, midway between its top and bottom.
    const int32_t result = runByMouse([&] { return pic->SelectObjectByMouse(obj); }, [&] { clickAt(100, 150); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(obj.nr, w);
    EXPECT_EQ(obj.Typ, kxocx::kx_Window);
    EXPECT_EQ(obj.newrgb, 0x00C0FF);
    // xe and ye carry the click point.
    EXPECT_EQ(obj.xe, 100);
    EXPECT_EQ(obj.ye, 150);
    // A dashed slot is a selected one.
    EXPECT_TRUE(slot(w).dashed);
    EXPECT_EQ(pic->cursor().shape(), Qt::ArrowCursor);  // the default again
}

TEST_F(CamPicMouse, SelectByMouseOnAnEmptySpotAnswers408) {
    window(100, 100, 200, 200);
    ScreenObject obj;
    // The by-mouse method still answers 0; only the code in nr tells that nothing was hit.
    const int32_t result = runByMouse([&] { return pic->SelectObjectByMouse(obj); }, [&] { clickAt(400, 400); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(obj.nr, 408);
}

TEST_F(CamPicMouse, MoveByMouseDragsTheObjectUnderThePress) {
    const int32_t colour = 0x445566;
    const int32_t w = window(100, 100, 200, 200, colour);
    ScreenObject obj;
    const int32_t result = runByMouse([&] { return pic->MoveObjectByMouse(obj); }, [&] { drag(100, 150, 120, 180); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(obj.nr, w);
    const auto s = slot(w);
    // The library places the first corner at the pointer.
    EXPECT_DOUBLE_EQ(s.x1, 120.0) << corners(s);
    EXPECT_DOUBLE_EQ(s.y1, 180.0) << corners(s);
    // The size of 100 by 100 is kept, so the second corner follows the first from (120, 180) to
    // (220, 280).
    EXPECT_DOUBLE_EQ(s.x2, 220.0) << corners(s);
    EXPECT_DOUBLE_EQ(s.y2, 280.0) << corners(s);
    // The second corner, written last.
    EXPECT_EQ(obj.xe, 220);
    EXPECT_EQ(obj.ye, 280);
    EXPECT_FALSE(s.dashed);
    // After the move the object is shown in its own colour again, and both colour fields agree.
    EXPECT_EQ(obj.newrgb, obj.oldrgb);
    EXPECT_EQ(Probe::state(*pic), -1);
}

// A drawing of +-2 mm about the picture centre, loaded as the DXF picture
// (object 2001) and taken away again at the end of the test.
class LoadedDxfPicture {
public:
    LoadedDxfPicture() {
        // Writes a small DXF file (header extents and one line entity) into the data directory and
        // loads it. loaded keeps whatever HD_RASDIA answers, which the test expects to be 2001.
        const std::string path = plat::dataDir() + "/mouse.dxf";
        std::ofstream(path, std::ios::binary)
            << "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n-2\n20\n-2\n30\n0\n9\n$EXTMAX\n10\n2\n20\n2\n30\n0\n"
               "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n62\n1\n10\n-2\n20\n0\n30\n0\n"
               "11\n2\n21\n0\n31\n0\n0\nENDSEC\n0\nEOF\n";
        loaded = HD_RASDIA(path.c_str());
    }
    // Returns the library to its load state so no later test starts with the drawing loaded.
    ~LoadedDxfPicture() { hd::ReturnToLoadStateForTest(); }
    // Copying is forbidden because each copy's destructor would reset the load state again.
    LoadedDxfPicture(const LoadedDxfPicture&) = delete;
    LoadedDxfPicture& operator=(const LoadedDxfPicture&) = delete;

    // The pixel of the drawing's origin as the overlay places it now.
    static std::string origin() {
        // The picture holder is read under the library guard, as the store reads in these tests
        // are.
        kxb::LibGuard guard;
        const dxf::Pixel p = hd::WorldToPixel(hd::PictureHolder(), {0.0, 0.0, 0.0});
        return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
    }

    int32_t loaded = 0;
};

TEST_F(CamPicMouse, MoveByMouseDragsTheDxfPicture) {
    LoadedDxfPicture drawing;
    ASSERT_EQ(drawing.loaded, 2001);
    const std::string before = LoadedDxfPicture::origin();
    // The drawing's origin starts at the picture centre, (256, 256).
    ASSERT_EQ(before, "(256, 256)");
    ScreenObject obj;
    // The first step of the drag grabs the drawing; it then follows the pointer.
    const int32_t result = runByMouse([&] { return pic->MoveObjectByMouse(obj); }, [&] {
        moveTo(260, 270);
        press(260, 270);
        moveTo(270, 280);
        moveTo(300, 250);
        release(300, 250);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(obj.nr, 2001);
    // The offset is counted from the first step after the press, (270, 280), not from the press at
    // (260, 270). (300, 250) minus (270, 280) is (30, -30), and 256 plus that gives (286, 226).
    EXPECT_EQ(LoadedDxfPicture::origin(), "(286, 226)");
    // A new drag starts from where this one left the drawing.
    runByMouse([&] { return pic->MoveObjectByMouse(obj); }, [&] {
        moveTo(290, 230);
        press(290, 230);
        moveTo(291, 230);
        moveTo(281, 230);
        release(281, 230);
    });
    EXPECT_EQ(obj.nr, 2001);
    // Here the first step is (291, 230) and the release is (281, 230). The offset is (-10, 0), so
    // the origin goes from (286, 226) to (276, 226).
    EXPECT_EQ(LoadedDxfPicture::origin(), "(276, 226)");
}

TEST_F(CamPicMouse, SizeByMouseDragsTheGrabbedCorner) {
    const int32_t w = window(100, 100, 200, 200);
    ScreenObject obj;
    const int32_t result = runByMouse([&] { return pic->SizeObjectByMouse(obj); }, [&] {
                                          // Into the bottom-right grip: the first step grabs it.
                                          moveTo(197, 197);
                                          press(197, 197);
                                          moveTo(198, 198);
                                          moveTo(250, 260);
                                          release(250, 260);
                                      });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(obj.nr, w);
    const auto s = slot(w);
    // Only the grabbed corner moves: the first corner stays at (100, 100), and the second goes to
    // the release point (250, 260).
    EXPECT_DOUBLE_EQ(s.x1, 100.0) << corners(s);
    EXPECT_DOUBLE_EQ(s.y1, 100.0) << corners(s);
    EXPECT_DOUBLE_EQ(s.x2, 250.0) << corners(s);
    EXPECT_DOUBLE_EQ(s.y2, 260.0) << corners(s);
    EXPECT_FALSE(s.dashed);
}

TEST_F(CamPicMouse, MoveByMouseOnAnEmptySpotMovesNothing) {
    const int32_t w = window(100, 100, 200, 200);
    ScreenObject obj;
    const int32_t result = runByMouse([&] { return pic->MoveObjectByMouse(obj); }, [&] { drag(400, 400, 450, 450); });
    EXPECT_EQ(result, 0);
    // As with select, a press on an empty spot answers 0 with 408 in nr, and the window keeps its
    // corners.
    EXPECT_EQ(obj.nr, 408);
    EXPECT_DOUBLE_EQ(slot(w).x1, 100.0);
    EXPECT_DOUBLE_EQ(slot(w).x2, 200.0);
}

TEST_F(CamPicMouse, DeselectByMouseDeselectsThePendingObject) {
    const int32_t w = window(100, 100, 200, 200);
    ScreenObject obj;
    ASSERT_EQ(runByMouse([&] { return pic->SelectObjectByMouse(obj); }, [&] { clickAt(100, 150); }), 0);
    ASSERT_TRUE(slot(w).dashed);
    ScreenObject out;
    // The click lands on an empty spot, yet the window selected just before is handed back and
    // undrawn. The deselect works on the pending object, not on what lies under the click.
    const int32_t result = runByMouse([&] { return pic->DeselectObjectByMouse(out); }, [&] { clickAt(300, 300); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out.nr, w);
    EXPECT_FALSE(slot(w).dashed);
}

TEST_F(CamPicMouse, TwinsHandEveryFieldBack) {
    const int32_t w = window(100, 100, 200, 200);
    TxObjectType Typ = kxocx::kx_dummy;
    int32_t nr = 0, xs = 0, ys = 0, xe = 0, ye = 0, oldrgb = 0, newrgb = 0;
    float angle = 0, radius = 0, mpx = 0, mpy = 0;
    EXPECT_EQ(runByMouse(
                  [&] {
                      return pic->IMoveObjectByMouse(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb);
                  },
                  [&] { drag(150, 100, 160, 110); }),
              0);
    EXPECT_EQ(nr, w);
    EXPECT_EQ(Typ, kxocx::kx_Window);
    EXPECT_EQ(xe, 260);
    EXPECT_EQ(ye, 210);
    EXPECT_EQ(runByMouse(
                  [&] {
                      return pic->ISizeObjectByMouse(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb);
                  },
                  [&] {
                      // Three pixels inside the moved window's corner at (260, 210), the same grip
                      // offset the size test uses at (197, 197).
                      moveTo(257, 207);
                      press(257, 207);
                      moveTo(258, 208);
                      moveTo(280, 240);
                      release(280, 240);
                  }),
              0);
    EXPECT_EQ(xe, 280);
    EXPECT_EQ(ye, 240);
    EXPECT_EQ(runByMouse(
                  [&] {
                      return pic->ISelectObjectByMouse(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb,
                                                       newrgb);
                  },
                  [&] { clickAt(160, 150); }),
              0);
    EXPECT_EQ(nr, w);
    EXPECT_TRUE(slot(w).dashed);
    EXPECT_EQ(runByMouse(
                  [&] {
                      return pic->IDeselectObjectByMouse(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb,
                                                         newrgb);
                  },
                  [&] { clickAt(5, 5); }),
              0);
    EXPECT_FALSE(slot(w).dashed);
}

// ---- Escape and lifetime ----

// One Escape press ends a wait wherever the keyboard focus is in the host's
// window, whatever the key's toggle state: on the control, or in a text
// field beside it on the host form. The press goes no further.
TEST_F(CamPicMouse, OneEscapePressEndsTheWaitWhereverTheFocusIsInTheHostsWindow) {
    auto* field = new QLineEdit(host.get());
    field->move(600, 20);
    field->show();
    int fieldEscapes = 0;
    // Counts key presses that reach the text field. It answers false, so it only watches and never
    // stops an event itself.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress) ++*count;
            return false;
        }
    } counter(&fieldEscapes);
    field->installEventFilter(&counter);
    for (const bool toggled : {false, true}) {
        for (QWidget* target : std::initializer_list<QWidget*>{pic, field}) {
            SCOPED_TRACE(std::string(target == pic ? "control" : "text field") + (toggled ? ", toggled" : ""));
            // A down-up pair is sent whenever the low bit of plat::escapePressCount differs from
            // the row's toggled value. This way the rows run with both parities.
            if (((plat::escapePressCount() & 1u) != 0) != toggled) {
                plat::setEscapeDown(true);
                plat::setEscapeDown(false);
            }
            ScreenObject obj;
            obj.Typ = kxocx::kx_Window;
            obj.oldrgb = kMadeIn;
            const int32_t result = runByMouse([&] { return pic->CreateObjectByMouse(obj); },
                                              [&] {
                                                  moveTo(100, 100);
                                                  // Focus moves to the target first, so the key events
                                                  // go to the control or to the field beside it.
                                                  target->setFocus();
                                                  QTest::keyPress(target, Qt::Key_Escape);
                                                  QTest::keyRelease(target, Qt::Key_Escape);
                                              });
            EXPECT_EQ(result, -1);
            EXPECT_EQ(Probe::state(*pic), -1);
            EXPECT_EQ(Probe::flag(*pic), 0);
            EXPECT_EQ(obj.xs, 100);  // the pending object is handed back
            // No press came before Escape, so nothing was made in the store.
            EXPECT_EQ(objectsInUse(), 0);
        }
    }
    EXPECT_EQ(fieldEscapes, 0) << "the presses that ended a wait went no further";
}

// Escape in another window of the application leaves the wait running.
TEST_F(CamPicMouse, EscapeInAnotherWindowLeavesTheWaitRunning) {
    QWidget other;
    other.resize(100, 100);
    other.show();
    // Waiting for exposure makes sure the other window is shown before the key click is sent to
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    const int32_t w = window(100, 100, 200, 200);
    ScreenObject obj;
    const int32_t result = runByMouse([&] { return pic->SelectObjectByMouse(obj); },
                                      [&] {
                                          QTest::keyClick(&other, Qt::Key_Escape);
                                          // The click still selects the window, which shows that
                                          // the wait outlived the foreign Escape.
                                          clickAt(150, 100);
                                      });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(obj.nr, w);
    EXPECT_EQ(pic->cursor().shape(), Qt::ArrowCursor);
}

// Closing or hiding the host's window ends a wait with -1.
TEST_F(CamPicMouse, ClosingOrHidingTheHostWindowEndsTheWait) {
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "hide");
        // Shown again each round, because the previous round left the host closed or hidden.
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        ScreenObject obj;
        obj.Typ = kxocx::kx_Window;
        const int32_t result = runByMouse([&] { return pic->CreateObjectByMouse(obj); },
                                          [&] {
                                              moveTo(100, 100);
                                              if (close)
                                                  host->close();
                                              else
                                                  host->hide();
                                          });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(Probe::flag(*pic), 0);
        EXPECT_EQ(Probe::state(*pic), -1);
    }
    // A wait begun while the window is hidden ends at once.
    ScreenObject obj;
    // The loop ends with the window closed, so this call returns at once without any gesture.
    EXPECT_EQ(pic->SelectObjectByMouse(obj), -1);
}

// Escape during a drag puts the object back where the drag started and ends
// the drag; the button's release afterwards changes nothing.
TEST_F(CamPicMouse, EscapeDuringADragPutsTheObjectBack) {
    struct Case {
        const char* what;
        std::function<int32_t(ScreenObject&)> method;
        std::function<void()> gesture;  // press and drag, no release
        std::string corners;            // of the object afterwards
    };
    const Case cases[] = {
        {"move", [this](ScreenObject& o) { return pic->MoveObjectByMouse(o); },
         [this] {
             moveTo(150, 100);
             press(150, 100);
             moveTo(160, 110);
             moveTo(190, 140);
         },
         "(100.000000,100.000000)-(200.000000,200.000000)"},
        {"size", [this](ScreenObject& o) { return pic->SizeObjectByMouse(o); },
         [this] {
             moveTo(197, 197);  // into the bottom-right grip
             press(197, 197);
             moveTo(198, 198);
             moveTo(260, 280);
         },
         "(100.000000,100.000000)-(200.000000,200.000000)"},
        {"drag out", [this](ScreenObject& o) {
             // Sets the type inside the call, so the record built fresh in the loop makes a
             // window.
             o.Typ = kxocx::kx_Window;
             return pic->CreateObjectByMouse(o);
         },
         [this] {
             moveTo(300, 310);
             press(300, 310);
             moveTo(350, 380);
             moveTo(400, 420);
         },
         "(300.000000,310.000000)-(300.000000,310.000000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty store plus one window at (100, 100)-(200, 200). In the
        // move and size cases, that window is the object dragged.
        ASSERT_EQ(pic->DeleteAllObjects(), 0);
        window(100, 100, 200, 200);
        ScreenObject obj;
        const int32_t result = runByMouse([&] { return c.method(obj); },
                                          [&] {
                                              c.gesture();
                                              // Escape arrives while the button is still held,
                                              // before any release.
                                              escape();
                                          });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(Probe::state(*pic), -1);
        ASSERT_GE(obj.nr, 1);
        ASSERT_LE(obj.nr, 50);
        EXPECT_EQ(corners(slot(obj.nr)), c.corners);
        EXPECT_FALSE(slot(obj.nr).dashed) << "no longer selected";
        // The late release goes to the control with no method waiting. It must clear mouseDown and
        // leave the corners as Escape left them.
        release(260, 280);
        EXPECT_EQ(Probe::mouseDown(*pic), 0);
        EXPECT_EQ(corners(slot(obj.nr)), c.corners);
    }
}

TEST_F(CamPicMouse, ControlDestroyedWhileAMoveByMouseDrags) {
    window(100, 100, 200, 200);
    ScreenObject obj;
    // The number is seeded so the test can show the record is left untouched when the control dies
    // mid-drag.
    obj.nr = 44;
    const QPointer<TKamPic> watched(pic);
    const int32_t result = runByMouse([&] { return pic->MoveObjectByMouse(obj); },
                                      [&] {
                                          moveTo(100, 150);
                                          press(100, 150);
                                          moveTo(110, 160);
                                          // Destroying the host destroys the control with it, as
                                          // the QPointer confirms below.
                                          host.reset();
                                          // Cleared so nothing after the gesture touches the
                                          // destroyed control through pic.
                                          pic = nullptr;
                                      });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(obj.nr, 44);
}

TEST_F(CamPicMouse, ControlDestroyedWhileAByMouseMethodWaits) {
    ScreenObject obj;
    obj.Typ = kxocx::kx_Window;
    obj.nr = 33;
    const QPointer<TKamPic> watched(pic);
    const int32_t result = runByMouse([&] { return pic->CreateObjectByMouse(obj); },
                                      [&] {
                                          moveTo(100, 100);
                                          // The press has begun a drag-out when the control is
                                          // destroyed, and the wait still answers -1.
                                          press(100, 100);
                                          host.reset();
                                          pic = nullptr;
                                      });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(obj.nr, 33);  // left as it was
}

}  // namespace

// Guards the object operations of the picture control on a started control:
// each record operation against the library's store (the kind made for each
// TxObjectType, parameters and arc angles, selection with the remembered
// colour, deselection, a drag step, a resize step, deletion), the I-twins
// against the record methods on the same cases, the colour memory, the
// parameter methods, and a window task run through the control on a
// synthetic edge of known position in frame buffer 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "components/campic.h"
#include "measure/scro.h"
#include "picture/liblock.h"
#include "tests/components/campic_objects_fixture.h"
#include "tests/support/measuring_station.h"
#include "tests/support/synthetic.h"

namespace {

using kxocx::ScreenObject;
using kxocx::TKamPic;
using kxocx::TxObjectType;
using Probe = kxocx::TKamPicObjectsProbe;

constexpr int32_t kColour = 0x2244AA;

// An object to create: kind, first point, second point, colour.
ScreenObject record(TxObjectType Typ, int32_t xs, int32_t ys, int32_t xe = 0, int32_t ye = 0,
                    int32_t newrgb = kColour) {
    ScreenObject o;
    o.Typ = Typ;
    o.xs = xs;
    o.ys = ys;
    o.xe = xe;
    o.ye = ye;
    o.newrgb = newrgb;
    return o;
}

// Where a select, move or size works.
ScreenObject at(int32_t nr, int32_t xe, int32_t ye, int32_t oldrgb = 0, int32_t newrgb = 0) {
    ScreenObject o;
    o.nr = nr;
    o.xe = xe;
    o.ye = ye;
    o.oldrgb = oldrgb;
    o.newrgb = newrgb;
    return o;
}

int32_t window(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t nr = -1;
    SCR_DEFINEWINDOWATXY(x1, y1, x2, y2, 0, &nr);
    return nr;
}

std::string fields(const ScreenObject& o) {
    return std::to_string(o.Typ) + " nr " + std::to_string(o.nr) + " (" + std::to_string(o.xs) + "," +
           std::to_string(o.ys) + ")-(" + std::to_string(o.xe) + "," + std::to_string(o.ye) + ") a " +
           std::to_string(o.angle) + " r " + std::to_string(o.radius) + " m " + std::to_string(o.mpx) + "," +
           std::to_string(o.mpy) + " rgb " + std::to_string(o.oldrgb) + "/" + std::to_string(o.newrgb);
}

class CamPicObjects : public zvktest::StartedCamPicTest {};

TEST_F(CamPicObjects, CreateObjectMakesTheLibraryKindOfEachType) {
    struct Row {
        TxObjectType typ;
        int32_t kind;
    };
    const Row rows[] = {
        {kxocx::kx_Cross, scro::kFixedCross},
        {kxocx::kx_fixedCross, scro::kFixedCross},
        {kxocx::kx_HCross, scro::kFixedCrossFullLines},
        {kxocx::kx_HFixedCross, scro::kFixedCrossFullLines},
        {kxocx::kx_Window, scro::kMeasuringWindow},
        {kxocx::kx_Goniometer, scro::kGoniometer},
        {kxocx::kx_Radiusmeter, scro::kRadiusMeter},
        {kxocx::kx_FixedGoniometer, scro::kGoniometer},
        {kxocx::kx_FixedRadiusmeter, scro::kRadiusMeter},
        {kxocx::kx_diffpointsX, scro::kDiffPointsX},
        {kxocx::kx_diffpointsY, scro::kDiffPointsY},
        {kxocx::kx_diffpointsDiag, scro::kDiffPointsDiagonal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.typ));
        ASSERT_EQ(pic->DeleteAllObjects(), 0);
        ScreenObject o = record(row.typ, 256, 256, 300, 320);
        o.nr = -7;
        const ScreenObject before = o;
        ASSERT_EQ(pic->CreateObject(o), 0);
        ASSERT_GE(o.nr, 1);
        ASSERT_LE(o.nr, 50);
        const scro::ScreenObjectSlot s = slot(o.nr);
        EXPECT_TRUE(s.inUse);
        EXPECT_EQ(s.kind, row.kind);
        EXPECT_DOUBLE_EQ(s.x1, 256.0);
        EXPECT_DOUBLE_EQ(s.y1, 256.0);
        if (row.typ == kxocx::kx_Window) {
            EXPECT_DOUBLE_EQ(s.x2, 300.0);
            EXPECT_DOUBLE_EQ(s.y2, 320.0);
        }
        EXPECT_EQ(s.colour, kColour);
        EXPECT_EQ(objectsInUse(), 1);
        // Only the number changes in the record.
        o.nr = before.nr;
        EXPECT_EQ(fields(o), fields(before));
    }

    // No library call for kx_dummy or an unknown kind.
    ASSERT_EQ(pic->DeleteAllObjects(), 0);
    for (const int typ : {0, 13, 255}) {
        ScreenObject o = record(static_cast<TxObjectType>(typ), 256, 256, 300, 300);
        o.nr = 17;
        EXPECT_EQ(pic->CreateObject(o), 0);
        EXPECT_EQ(o.nr, 17);
    }
    EXPECT_EQ(objectsInUse(), 0);

    // A cross outside the placement band: the library's code lands in nr.
    ScreenObject outside = record(kxocx::kx_Cross, 5, 5);
    EXPECT_EQ(pic->CreateObject(outside), 0);
    EXPECT_EQ(outside.nr, 402);
    EXPECT_EQ(objectsInUse(), 0);
}

TEST_F(CamPicObjects, CreateObjectSetsAngleRadiusAndArcAnglesUnlessAMouseInteractionRuns) {
    // A goniometer turned to the angle.
    ScreenObject g = record(kxocx::kx_Goniometer, 200, 300);
    g.angle = 30.0f;
    ASSERT_EQ(pic->CreateObject(g), 0);
    int32_t col = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float angle = 0, radius = 0;
    ASSERT_EQ(pic->GetObjPar(g.nr, col, angle, radius, x1, y1, x2, y2), 0);
    EXPECT_NEAR(angle, 30.0f, 0.01f);
    EXPECT_EQ(col, kColour);

    // Radius meters: 2.5 mm; the arc from 30 to 120 degrees only for kx_Radiusmeter.
    const scro::ScreenObjectSlot defaults = slot(SCR_DEFINERADIUSMETER(300, 200, kColour, nullptr, nullptr));
    for (const TxObjectType typ : {kxocx::kx_Radiusmeter, kxocx::kx_FixedRadiusmeter}) {
        SCOPED_TRACE(static_cast<int>(typ));
        ScreenObject r = record(typ, 300, 300);
        r.radius = 2.5f;
        r.mpx = 30.0f;
        r.mpy = 120.0f;
        ASSERT_EQ(pic->CreateObject(r), 0);
        ASSERT_EQ(pic->GetObjPar(r.nr, col, angle, radius, x1, y1, x2, y2), 0);
        EXPECT_NEAR(radius, 2.5f, 1e-4f);
        const scro::ScreenObjectSlot s = slot(r.nr);
        if (typ == kxocx::kx_Radiusmeter) {
            EXPECT_DOUBLE_EQ(s.displayAngle, 30.0);
            EXPECT_DOUBLE_EQ(s.arcEnd, 120.0);
        } else {
            EXPECT_DOUBLE_EQ(s.displayAngle, defaults.displayAngle);
            EXPECT_DOUBLE_EQ(s.arcEnd, defaults.arcEnd);
        }
        EXPECT_EQ(s.colour, kColour) << "the arc angles leave the colour";
    }

    // During a mouse interaction the library's defaults stay.
    Probe::interactionFlag(*pic) = 1;
    ScreenObject byMouse = record(kxocx::kx_Radiusmeter, 300, 300);
    byMouse.radius = 2.5f;
    byMouse.mpx = 30.0f;
    byMouse.mpy = 120.0f;
    ASSERT_EQ(pic->CreateObject(byMouse), 0);
    const scro::ScreenObjectSlot m = slot(byMouse.nr);
    EXPECT_DOUBLE_EQ(m.radiusMm, defaults.radiusMm);
    EXPECT_DOUBLE_EQ(m.displayAngle, defaults.displayAngle);
    EXPECT_DOUBLE_EQ(m.arcEnd, defaults.arcEnd);
    const int32_t reference = SCR_DEFINEGONIOMETER(200, 300, kColour, nullptr, nullptr);
    ScreenObject gm = record(kxocx::kx_Goniometer, 200, 300);
    gm.angle = 30.0f;
    ASSERT_EQ(pic->CreateObject(gm), 0);
    EXPECT_DOUBLE_EQ(slot(gm.nr).angle1, slot(reference).angle1);
    EXPECT_GT(std::fabs(slot(gm.nr).angle1 - 30.0), 1.0);
    Probe::interactionFlag(*pic) = 0;
}

// The colour memory: an object created by call remembers its own colour
// (newrgb), whatever a mouse interaction left in entry 0; a selection
// highlights the object in its remembered colour and hands it back as oldrgb
// with MoveColor as newrgb, so deselecting or moving it never repaints it in
// another colour.
TEST_F(CamPicObjects, SelectObjectHighlightsInTheRememberedColour) {
    pic->setMoveColor(0x00C0FFu);
    Probe::colourMemory(*pic, 0) = 0x00FF00;
    ScreenObject first = record(kxocx::kx_Window, 100, 100, 200, 180, 0x0000FF);
    ASSERT_EQ(pic->CreateObject(first), 0);
    ScreenObject second = record(kxocx::kx_Window, 300, 300, 400, 380, 0x804020);
    ASSERT_EQ(pic->CreateObject(second), 0);
    EXPECT_EQ(Probe::colourMemory(*pic, first.nr), 0x0000FF);
    EXPECT_EQ(Probe::colourMemory(*pic, second.nr), 0x804020);

    struct Row {
        int32_t nr, x, y, remembered;
    };
    for (const Row& row : {Row{first.nr, 100, 140, 0x0000FF}, Row{second.nr, 300, 340, 0x804020}}) {
        SCOPED_TRACE(row.nr);
        ScreenObject o = at(-1, row.x, row.y, 0x111111, 0x222222);
        o.Typ = kxocx::kx_dummy;
        ASSERT_EQ(pic->SelectObject(o), 0);
        EXPECT_EQ(o.nr, row.nr);
        EXPECT_EQ(o.Typ, kxocx::kx_Window);
        EXPECT_EQ(o.oldrgb, row.remembered);
        EXPECT_EQ(o.newrgb, 0x00C0FF);
        const scro::ScreenObjectSlot s = slot(row.nr);
        EXPECT_TRUE(s.dashed);
        EXPECT_EQ(s.previousColour, row.remembered) << "the second selection used the remembered colour";
        EXPECT_EQ(s.colour, row.remembered) << "the object keeps its own colour";
        ASSERT_EQ(pic->DeselectObject(o), 0);
        EXPECT_EQ(slot(row.nr).colour, row.remembered) << "deselected in its own colour";
    }

    // An empty spot: 1, nr 408, newrgb back to oldrgb, Typ kept.
    ScreenObject miss = at(-1, 450, 60, 0x111111, 0x222222);
    miss.Typ = kxocx::kx_Goniometer;
    EXPECT_EQ(pic->SelectObject(miss), 1);
    EXPECT_EQ(miss.nr, 408);
    EXPECT_EQ(miss.newrgb, 0x111111);
    EXPECT_EQ(miss.oldrgb, 0x111111);
    EXPECT_EQ(miss.Typ, kxocx::kx_Goniometer);
    // Beyond the picture field: the library's 402, likewise 1.
    ScreenObject far = at(-1, 600, 60, 0x111111, 0x222222);
    EXPECT_EQ(pic->SelectObject(far), 1);
    EXPECT_EQ(far.nr, 402);
    EXPECT_EQ(far.newrgb, 0x111111);
}

TEST_F(CamPicObjects, SelectObjectReportsTheKindOfTheClassHit) {
    ScreenObject cross = record(kxocx::kx_HCross, 120, 400);
    ScreenObject meter = record(kxocx::kx_FixedRadiusmeter, 380, 380);
    ScreenObject gonio = record(kxocx::kx_FixedGoniometer, 380, 120);
    for (ScreenObject* o : {&cross, &meter, &gonio}) ASSERT_EQ(pic->CreateObject(*o), 0);
    const scro::ScreenObjectSlot m = slot(meter.nr);
    const scro::ScreenObjectSlot g = slot(gonio.nr);
    struct Row {
        int32_t nr, x, y;
        TxObjectType typ;
    };
    const Row rows[] = {
        {cross.nr, 120, 400, kxocx::kx_Cross},
        {meter.nr, static_cast<int32_t>(std::lround(m.x1 + m.radiusPx)), static_cast<int32_t>(std::lround(m.y1)),
         kxocx::kx_Radiusmeter},
        {gonio.nr, static_cast<int32_t>(std::lround(g.x2)), static_cast<int32_t>(std::lround(g.y2)),
         kxocx::kx_Goniometer},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nr);
        ScreenObject o = at(-1, row.x, row.y, 1, 2);
        ASSERT_EQ(pic->SelectObject(o), 0);
        EXPECT_EQ(o.nr, row.nr);
        EXPECT_EQ(o.Typ, row.typ);
        ASSERT_EQ(pic->DeselectObject(o), 0);
    }
}

// The point chain has no entry in the colour memory: it is highlighted again
// in the colour the host asked for.
TEST_F(CamPicObjects, SelectingThePointChainKeepsTheHostsColour) {
    struct Point {
        float x, y;
        int32_t spare;
    };
    std::vector<uint8_t> block(4 + 21 * sizeof(Point));
    const int32_t count = 21;
    std::memcpy(block.data(), &count, 4);
    for (int32_t i = 0; i < count; ++i) {
        const Point p{-100.0f, 40.0f + static_cast<float>(i), 0};
        std::memcpy(block.data() + 4 + i * sizeof(Point), &p, sizeof p);
    }
    ASSERT_EQ(SCR_RECALL(block.data(), static_cast<int32_t>(block.size()), 0x000080), 0);
    const int32_t x = 155, y = 206;  // store point of (-100, 50)
    ScreenObject o = at(-1, x, y, 0x111111, 0x00AA00);
    ASSERT_EQ(pic->SelectObject(o), 0);
    EXPECT_EQ(o.nr, 2000);
    EXPECT_EQ(o.oldrgb, 0x00AA00);
    EXPECT_EQ(o.newrgb, static_cast<int32_t>(pic->MoveColor()));
    {
        kxb::LibGuard guard;
        EXPECT_EQ(scro::Store().chainColour, 0x00AA00);
    }
    // It cannot be deselected by number (the library's 403).
    EXPECT_EQ(pic->DeselectObject(o), 1);
    EXPECT_EQ(o.nr, 403);
    EXPECT_EQ(o.newrgb, 0x00AA00);
    // Deleting it empties the chain.
    ScreenObject chain = at(2000, 0, 0);
    EXPECT_EQ(pic->DeleteObject(chain), 0);
    kxb::LibGuard guard;
    EXPECT_EQ(scro::Store().chainCount, 0);
}

TEST_F(CamPicObjects, DeselectObjectRestoresTheColourAndAnswersByTheNumber) {
    const int32_t w = window(100, 100, 200, 180);
    ScreenObject o = at(-1, 100, 140, 0x0000FF, 0);
    ASSERT_EQ(pic->SelectObject(o), 0);
    ASSERT_TRUE(slot(w).dashed);
    EXPECT_EQ(pic->DeselectObject(o), 0);
    EXPECT_EQ(o.nr, w);
    EXPECT_EQ(o.newrgb, o.oldrgb);
    EXPECT_FALSE(slot(w).dashed);

    struct Row {
        int32_t nr, answer, result;
    };
    for (const Row& row : {Row{0, 0, 1}, Row{51, 403, 1}, Row{2001, 403, 1}, Row{-3, 408, 1}, Row{w, w, 0}}) {
        SCOPED_TRACE(row.nr);
        ScreenObject d = at(row.nr, 0, 0, 7, 9);
        EXPECT_EQ(pic->DeselectObject(d), row.result);
        EXPECT_EQ(d.nr, row.answer);
        EXPECT_EQ(d.newrgb, 7);
    }
}

// A drag: the first step after a press starts the move in the drag colour,
// every step moves the grab point to (xe, ye) and hands the corners back.
TEST_F(CamPicObjects, MoveObjectStartsOnTheFirstStepAndReportsTheCorners) {
    const int32_t w = window(100, 100, 150, 140);
    Probe::moveCounter(*pic) = 0;
    Probe::dragColour(*pic) = 0x0000FF;
    ScreenObject o = at(w, 200, 210);
    ASSERT_EQ(pic->MoveObject(o), 0);
    EXPECT_EQ((std::vector<int32_t>{o.xs, o.ys, o.xe, o.ye}), (std::vector<int32_t>{200, 210, 250, 250}));
    EXPECT_EQ(slot(w).colour, 0x0000FF);
    EXPECT_EQ(Probe::moveCounter(*pic), 1);

    Probe::dragColour(*pic) = 0x00FF00;
    o.xe = 220;
    o.ye = 230;
    ASSERT_EQ(pic->MoveObject(o), 0);
    EXPECT_EQ((std::vector<int32_t>{o.xs, o.ys, o.xe, o.ye}), (std::vector<int32_t>{220, 230, 270, 270}));
    EXPECT_EQ(slot(w).colour, 0x0000FF) << "no second start";
    EXPECT_EQ(Probe::moveCounter(*pic), 2);
    EXPECT_DOUBLE_EQ(slot(w).x1, 220.0);
    EXPECT_DOUBLE_EQ(slot(w).y2, 270.0);
}

// A resize step starts the sizing on every step and leaves the record.
TEST_F(CamPicObjects, SizeObjectMovesTheEndAndLeavesTheRecord) {
    const int32_t w = window(100, 100, 150, 140);
    Probe::dragColour(*pic) = 0x0000FF;
    ScreenObject o = at(w, 220, 230);
    const ScreenObject before = o;
    ASSERT_EQ(pic->SizeObject(o), 0);
    EXPECT_EQ(fields(o), fields(before));
    const scro::ScreenObjectSlot s = slot(w);
    EXPECT_DOUBLE_EQ(s.x2, 220.0);
    EXPECT_DOUBLE_EQ(s.y2, 230.0);
    EXPECT_DOUBLE_EQ(s.x1, 100.0);
    EXPECT_TRUE(s.gripsShown);
    EXPECT_EQ(s.colour, 0x0000FF);

    // A radius meter takes the radius through the point.
    ScreenObject meter = record(kxocx::kx_Radiusmeter, 300, 300);
    ASSERT_EQ(pic->CreateObject(meter), 0);
    ScreenObject step = at(meter.nr, 340, 300);
    ASSERT_EQ(pic->SizeObject(step), 0);
    EXPECT_NEAR(slot(meter.nr).radiusPx, 40.0, 0.5);
}

TEST_F(CamPicObjects, DeleteAndTheNumberMethodsAnswerWithTheLibrarysCodes) {
    const int32_t w = window(100, 100, 150, 140);
    ScreenObject g = record(kxocx::kx_Goniometer, 300, 300);
    ASSERT_EQ(pic->CreateObject(g), 0);

    // SelectObjectByNr: Typ follows the class; oldrgb is not used.
    TxObjectType typ = kxocx::kx_dummy;
    int32_t oldrgb = 5, newrgb = 0x00FF00;
    EXPECT_EQ(pic->SelectObjectByNr(g.nr, typ, oldrgb, newrgb), g.nr);
    EXPECT_EQ(typ, kxocx::kx_Goniometer);
    EXPECT_EQ(oldrgb, 5);
    EXPECT_TRUE(slot(g.nr).dashed);
    EXPECT_EQ(pic->SelectObjectByNr(w, typ, oldrgb, newrgb), w);
    EXPECT_EQ(typ, kxocx::kx_Window);
    EXPECT_EQ(pic->SelectObjectByNr(51, typ, oldrgb, newrgb), 403);
    EXPECT_EQ(pic->SelectObjectByNr(-1, typ, oldrgb, newrgb), 408);
    EXPECT_EQ(typ, kxocx::kx_Window) << "no class: Typ kept";

    // ShowDragPonits shows a window's grips.
    EXPECT_EQ(pic->ShowDragPonits(w, 0x00FFFF), 0);
    EXPECT_TRUE(slot(w).gripsShown);
    EXPECT_EQ(slot(w).colour, 0x00FFFF);
    EXPECT_EQ(pic->ShowDragPonits(2000, 0), 403);

    ScreenObject del = at(w, 0, 0);
    EXPECT_EQ(pic->DeleteObject(del), 0);
    EXPECT_FALSE(slot(w).inUse);
    del.nr = 51;
    EXPECT_EQ(pic->DeleteObject(del), 403);

    EXPECT_EQ(pic->DeleteAllObjects(), 0);
    EXPECT_EQ(objectsInUse(), 0);
}

TEST_F(CamPicObjects, ParameterMethodsReadAndWriteInPixelsAndMillimetres) {
    const int32_t w = window(100, 100, 150, 140);
    // Placed in millimetres, read back in both units.
    float cx = 0, cy = 0;
    SCR_GETKOORDZ(&cx, &cy);
    const float px = pic->KXMyProPixX() / 1000.0f, py = pic->KXMyProPixY() / 1000.0f;
    ASSERT_GT(px, 0.0f);
    ASSERT_EQ(pic->SetObjParRealworld(w, 0x00FF00, 0, 0, -20 * px, 30 * py, 40 * px, -10 * py), 0);
    int32_t col = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    float angle = -1, radius = -1;
    ASSERT_EQ(pic->GetObjPar(w, col, angle, radius, x1, y1, x2, y2), 0);
    EXPECT_EQ(col, 0x00FF00);
    auto near = [](float v) { return static_cast<int32_t>(std::lround(v)); };
    EXPECT_EQ((std::vector<int32_t>{x1, y1, x2, y2}),
              (std::vector<int32_t>{near(cx - 20), near(cy - 30), near(cx + 40), near(cy + 10)}));
    float mx1 = 0, my1 = 0, mx2 = 0, my2 = 0;
    ASSERT_EQ(pic->GetObjParRealworld(w, col, angle, radius, mx1, my1, mx2, my2), 0);
    EXPECT_NEAR(mx1, -20 * px, 1e-4);
    EXPECT_NEAR(my1, 30 * py, 1e-4);
    EXPECT_NEAR(mx2, 40 * px, 1e-4);
    EXPECT_NEAR(my2, -10 * py, 1e-4);

    EXPECT_EQ(pic->GetObjPar(51, col, angle, radius, x1, y1, x2, y2), 403);
    EXPECT_EQ(pic->GetObjParRealworld(-1, col, angle, radius, mx1, my1, mx2, my2), 403);
    EXPECT_EQ(pic->SetObjParRealworld(2002, 0, 0, 0, 0, 0, 0, 0), 403);
}

// The twins hand the record's twelve fields through by reference: on the
// same case they give what the record method gives, in the result, in
// every field and in the store.
TEST_F(CamPicObjects, TwinsGiveWhatTheRecordMethodsGive) {
    using Method = int32_t (*)(TKamPic&, ScreenObject&);
    struct Case {
        const char* name;
        Method record;
        Method twin;  // the same operation through the twin, the record's fields by reference
        ScreenObject in;
    };
#define ZVK_TWIN(method)                                                                                       \
    [](TKamPic& p, ScreenObject& o) { return p.method(o); },                                                   \
        [](TKamPic& p, ScreenObject& o) {                                                                      \
            return p.I##method(o.Typ, o.nr, o.xs, o.ys, o.xe, o.ye, o.angle, o.radius, o.mpx, o.mpy, o.oldrgb, \
                               o.newrgb);                                                                      \
        }
    auto make = [](TxObjectType typ, int32_t nr, int32_t xs, int32_t ys, int32_t xe, int32_t ye, float angle,
                   float radius, float mpx, float mpy, int32_t oldrgb, int32_t newrgb) {
        return ScreenObject{typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb};
    };
    // The store of every case: a window (1) at (100, 100)-(150, 140) and a goniometer (2) at (300, 300).
    const Case cases[] = {
        {"create window", ZVK_TWIN(CreateObject),
         make(kxocx::kx_Window, 0, 200, 210, 260, 280, 1, 2, 3, 4, 5, 0x0000FF)},
        {"create radius meter with arc", ZVK_TWIN(CreateObject),
         make(kxocx::kx_Radiusmeter, 0, 380, 380, 0, 0, 0, 2.5f, 30, 120, 5, 0x00FF00)},
        {"create cross outside the band", ZVK_TWIN(CreateObject),
         make(kxocx::kx_HCross, 0, 505, 20, 0, 0, 0, 0, 0, 0, 5, 6)},
        {"select window", ZVK_TWIN(SelectObject),
         make(kxocx::kx_dummy, 0, 1, 2, 100, 120, 9, 8, 7, 6, 0x111111, 0x222222)},
        {"select nothing", ZVK_TWIN(SelectObject),
         make(kxocx::kx_Cross, 33, 1, 2, 450, 60, 9, 8, 7, 6, 0x111111, 0x222222)},
        {"deselect goniometer", ZVK_TWIN(DeselectObject),
         make(kxocx::kx_Goniometer, 2, 1, 2, 3, 4, 9, 8, 7, 6, 0x111111, 0x222222)},
        {"deselect point chain", ZVK_TWIN(DeselectObject),
         make(kxocx::kx_Cross, 2000, 1, 2, 3, 4, 9, 8, 7, 6, 0x111111, 0x222222)},
        {"move window", ZVK_TWIN(MoveObject),
         make(kxocx::kx_Window, 1, 0, 0, 220, 230, 9, 8, 7, 6, 1, 2)},
        {"size window", ZVK_TWIN(SizeObject),
         make(kxocx::kx_Window, 1, 0, 0, 220, 230, 9, 8, 7, 6, 1, 2)},
        {"delete goniometer", ZVK_TWIN(DeleteObject),
         make(kxocx::kx_Goniometer, 2, 0, 0, 0, 0, 9, 8, 7, 6, 1, 2)},
        {"delete 51", ZVK_TWIN(DeleteObject),
         make(kxocx::kx_Goniometer, 51, 0, 0, 0, 0, 9, 8, 7, 6, 1, 2)},
    };
#undef ZVK_TWIN
    auto prepare = [this] {
        ASSERT_EQ(pic->DeleteAllObjects(), 0);
        ASSERT_EQ(window(100, 100, 150, 140), 1);
        ASSERT_EQ(SCR_DEFINEGONIOMETER(300, 300, 0, nullptr, nullptr), 2);
        ASSERT_EQ(SCR_SELECTOBJECT(2, nullptr, 0), 2);
        Probe::moveCounter(*pic) = 0;
        Probe::dragColour(*pic) = 0x0000FF;
        Probe::colourMemory(*pic, 0) = 0x00AAAA;
    };
    auto storeText = [] {
        kxb::LibGuard guard;
        std::string text;
        for (int32_t n = 1; n <= 5; ++n) {
            const scro::ScreenObjectSlot& s = *scro::Slot(n);
            text += std::to_string(s.inUse) + " " + std::to_string(s.kind) + " " + std::to_string(s.x1) + " " +
                    std::to_string(s.y1) + " " + std::to_string(s.x2) + " " + std::to_string(s.y2) + " " +
                    std::to_string(s.colour) + " " + std::to_string(s.dashed) + " " + std::to_string(s.radiusMm) +
                    " " + std::to_string(s.displayAngle) + "; ";
        }
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        ScreenObject byRecord = c.in;
        const int32_t recordResult = c.record(*pic, byRecord);
        const std::string recordStore = storeText();
        const int32_t recordMemory = Probe::colourMemory(*pic, 3);

        prepare();
        Probe::colourMemory(*pic, 3) = 0;
        ScreenObject t = c.in;
        const int32_t twinResult = c.twin(*pic, t);
        EXPECT_EQ(twinResult, recordResult);
        EXPECT_EQ(fields(t), fields(byRecord));
        EXPECT_EQ(storeText(), recordStore);
        EXPECT_EQ(Probe::colourMemory(*pic, 3), recordMemory);
        Probe::colourMemory(*pic, 3) = 0;
    }
}

// An edge at a known position in frame buffer 1, measured through the
// control's window task: the edge point in millimetres from the coordinate
// centre.
TEST_F(CamPicObjects, SetWindowTaskMeasuresAnEdgeOfKnownPosition) {
    constexpr float kUmPerPx = zvktest::kSceneUmPerPx;
    ASSERT_NO_FATAL_FAILURE(zvktest::startMeasuringStation());

    const double edge = 10.27;  // centred picture pixels
    zvktest::showInActiveBuffer(synth::render(synth::darkHalfPlane(0.0, edge)));
    ScreenObject w = record(kxocx::kx_Window, 206, 206, 306, 306);  // centred -50..50
    ASSERT_EQ(pic->CreateObject(w), 0);
    float cx = 0, cy = 0;
    SCR_GETKOORDZ(&cx, &cy);
    float r = -9, mpx = -9, mpy = -9, kx = -9, ky = -9, wi1 = -9, wi2 = -9;
    ASSERT_EQ(pic->SetWindowTask(w.nr, kxocx::kx_Kanten, -1, r, mpx, mpy, kx, ky, wi1, wi2), 0);
    EXPECT_NEAR(kx, (256.0 + edge - cx) * kUmPerPx / 1000.0, 0.05 * kUmPerPx / 1000.0);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(wi1, 0.0f);

    // Codes pass through: a number outside 0..50, an object that is not a window.
    EXPECT_EQ(pic->SetWindowTask(51, kxocx::kx_Kanten, -1, r, mpx, mpy, kx, ky, wi1, wi2), 403);
    ScreenObject g = record(kxocx::kx_Goniometer, 100, 100);
    ASSERT_EQ(pic->CreateObject(g), 0);
    EXPECT_EQ(pic->SetWindowTask(g.nr, kxocx::kx_Kanten, -1, r, mpx, mpy, kx, ky, wi1, wi2), 132);
}

}  // namespace

// Guards the screen-object store: which slot a new object takes, what a slot
// holds after creation (colours, clamped corners), the delete cascade over
// result objects, the point-chain recall, counting, the reset with its task
// log, and the start-up check of the CON record. Add a row to a table for a
// new kind, point or record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "measure/engine_source.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "tests/support/scro_fixture.h"
#include "tests/support/test_env.h"

namespace {

using namespace scro;
using zvktest::ScreenObjectsTest;

// These are the default colours the store writes; the tables below name kinds by these constants.
constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kBlue = 0xFF0000;

// Makes a window with all four kinds of result objects linked to it.
struct WindowWithResults {
    int32_t window, line1, line2, circle, cross;
};
// In an empty store the window takes slot 1 and its results take slots 2 to 5. Only the window's
// four child fields link them; the results hold no link back.
WindowWithResults makeWindowWithResults() {
    WindowWithResults w{};
    w.window = CreateScreenObject(kMeasuringWindow, 0, 100, 100);
    w.line1 = CreateScreenObject(kFixedGoniometer, 0, 120, 120);
    w.line2 = CreateScreenObject(kFixedGoniometer, 0, 130, 130);
    w.circle = CreateScreenObject(kFixedRadiusMeter, 0, 140, 140);
    w.cross = CreateScreenObject(kFixedCrossFullLines, 0, 150, 150);
    ScreenObjectSlot& s = *Slot(w.window);
    s.lineChild1 = w.line1;
    s.lineChild2 = w.line2;
    s.circleChild = w.circle;
    s.crossChild = w.cross;
    return w;
}

void fillStore() {
    // ASSERT_EQ here returns from fillStore only, not from the calling test. Slot 0 stays empty
    // because only cursor crosses take it.
    for (int i = 1; i <= kLastSlot; ++i) ASSERT_EQ(CreateScreenObject(kFixedCross, 0, 100, 100), i);
}

// ---- Taking slots --------------------------------------------------------------------

struct TakeRow {
    const char* name;
    int32_t kind;
    int32_t expectedSlot;
};

TEST_F(ScreenObjectsTest, CursorCrossesTakeSlotZeroOtherKindsTheFirstFreeSlot) {
    // The rows run in order on one store, so each expected slot depends on the rows before it.
    const TakeRow rows[] = {
        {"cursor cross", kCursorCross, 0},
        {"full-line cursor cross replaces it", kCursorCrossFullLines, 0},
        {"fixed cross", kFixedCross, 1},
        {"window", kMeasuringWindow, 2},
        {"goniometer", kGoniometer, 3},
    };
    for (const TakeRow& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(CreateScreenObject(r.kind, 0, 200, 200), r.expectedSlot);
        EXPECT_EQ(slot(r.expectedSlot).kind, r.kind);
        EXPECT_TRUE(slot(r.expectedSlot).inUse);
    }
    // After slot 2 is deleted, the radius meter takes slot 2 even though slots above 3 are free,
    // because the lowest free slot wins.
    DeleteScreenObject(2);
    EXPECT_EQ(CreateScreenObject(kRadiusMeter, 0, 200, 200), 2) << "a freed slot is reused first";
}

TEST_F(ScreenObjectsTest, AnyObjectButACursorCrossRemovesTheCursorCross) {
    ASSERT_EQ(CreateScreenObject(kCursorCross, 0, 256, 256), 0);
    ASSERT_TRUE(slot(0).inUse);
    CreateScreenObject(kMeasuringWindow, 0, 100, 100);
    EXPECT_FALSE(slot(0).inUse);
    EXPECT_EQ(CreateScreenObject(kCursorCrossFullLines, 0, 256, 256), 0);
    EXPECT_TRUE(slot(0).inUse);
}

TEST_F(ScreenObjectsTest, FullStoreReplacesSlot50AndClearsEveryLinkToIt) {
    fillStore();
    // Slot 50 is a window with a result cross; slot 7 links to 50 as its result.
    InitScreenObject(50, kMeasuringWindow, 0, 100, 100, 200, 200);
    slot(50).crossChild = 12;
    slot(7).kind = kMeasuringWindow;
    slot(7).lineChild1 = 50;

    // With every slot taken, the new object overwrites slot 50. Slot 50's own child links, and
    // every other slot's link to it, are cleared, but the objects those links named stay in use.
    EXPECT_EQ(CreateScreenObject(kGoniometer, 0, 300, 300), 50);
    EXPECT_EQ(slot(50).kind, kGoniometer);
    EXPECT_TRUE(slot(12).inUse) << "the replaced object's results stay";
    EXPECT_EQ(slot(50).crossChild, kNoChild);
    EXPECT_EQ(slot(7).lineChild1, kNoChild) << "the new object is nobody's result";
    EXPECT_FALSE(IsWindowResult(50));
}

// ---- Initialising a slot ---------------------------------------------------------------

TEST_F(ScreenObjectsTest, ColourZeroGivesTheKindsDefaultOrKeepsTheSlotsColour) {
    struct Row {
        int32_t kind;
        int32_t expected;
    };
    // With colour 0 each kind gets its own default, and previousColour starts equal to it.
    const Row rows[] = {{kFixedCross, kBlue},          {kFixedCrossFullLines, kRed}, {kMeasuringWindow, kRed},
                        {kGoniometer, kYellow},        {kRadiusMeter, kYellow},      {kFixedGoniometer, kRed},
                        {kDistanceLine, kRed},         {kGreyValueProfile, kRed}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        const int32_t n = CreateScreenObject(r.kind, 0, 200, 200);
        EXPECT_EQ(slot(n).colour, r.expected);
        EXPECT_EQ(slot(n).previousColour, r.expected);
    }
    EXPECT_EQ(slot(CreateScreenObject(kFixedCross, 0x123456, 1, 1)).colour, 0x123456);
}

TEST_F(ScreenObjectsTest, DifferencePointsKeepTheSlotsColourBlackWhenNeverUsedRedWhenFreed) {
    // A slot that was never used holds colour 0, which a difference point with colour 0 keeps.
    const int32_t fresh = CreateScreenObject(kDiffPointsX, 0, 200, 200);
    EXPECT_EQ(slot(fresh).colour, 0);
    const int32_t other = CreateScreenObject(kFixedCross, 0, 200, 200);
    DeleteScreenObject(other);
    // Deleting writes red into the freed slot, so a difference point created there with colour 0
    // comes out red.
    EXPECT_EQ(CreateScreenObject(kDiffPointsDiagonal, 0, 200, 200), other);
    EXPECT_EQ(slot(other).colour, kRed);
}

TEST_F(ScreenObjectsTest, FreedSlotReadsAsAnUnusedRedWindow) {
    const int32_t n = CreateScreenObject(kGoniometer, 0x00FF00, 200, 200);
    DeleteScreenObject(n);
    EXPECT_FALSE(slot(n).inUse);
    EXPECT_EQ(slot(n).kind, kMeasuringWindow);
    EXPECT_EQ(slot(n).colour, kRed);
}

// The scroll offset is subtracted first; the band [scroll, scroll + 512]
// then applies to the result (radius meters are not clamped); the zoom
// origin comes off last.
TEST_F(ScreenObjectsTest, CornersAreClampedAfterTheScrollOffsetAndBeforeTheZoomOrigin) {
    struct Row {
        const char* name;
        int32_t kind;
        int32_t scrollX, zoom, zoomCentreX;
        double x, expectedX1;
    };
    // The zoom rows add the zoom centre times the zoom factor after the clamp. For example, 15 -
    // 10 = 5 is raised to 10, and 10 + 20 × 2 = 50. On the unclamped radius meter, 100 + (-5) × 2
    // = 90.
    const Row rows[] = {
        {"window at 15, scroll 10: 5 raised to the band's 10", kMeasuringWindow, 10, 1, 0, 15, 10},
        {"radius meter there: not clamped", kRadiusMeter, 10, 1, 0, 15, 5},
        {"fixed radius meter: not clamped", kFixedRadiusMeter, 10, 1, 0, 15, 5},
        {"inside the band", kMeasuringWindow, 10, 1, 0, 300, 290},
        {"above the band: 600 - 10 lowered to 522", kMeasuringWindow, 10, 1, 0, 600, 522},
        {"zoom origin removed after the clamp", kMeasuringWindow, 10, 2, 20, 15, 10 + 40},
        {"zoom origin on a radius meter", kRadiusMeter, 0, 2, -5, 100, 100 - 10},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        display().scrollX = r.scrollX;
        display().zoomFactor = r.zoom;
        display().zoomCentreX = r.zoomCentreX;
        const int32_t n = CreateScreenObject(r.kind, 0, r.x, 100);
        EXPECT_DOUBLE_EQ(slot(n).x1, r.expectedX1);
        // At creation the second corner equals the first.
        EXPECT_DOUBLE_EQ(slot(n).x2, r.expectedX1);
        DeleteScreenObject(n);
    }
}

TEST_F(ScreenObjectsTest, SecondCornerTakesOnlyTheScrollOffsetAndChangesTheColour) {
    display().scrollX = 10;
    display().scrollY = 20;
    const int32_t n = CreateScreenObject(kMeasuringWindow, kRed, 100, 100);
    // The second corner only loses the scroll offset, with no clamp: 700 - 10 = 690 and 5 - 20 =
    // -15. The old colour moves to previousColour.
    EXPECT_EQ(SetSecondCorner(n, 0x00FF00, 700, 5), 0);
    EXPECT_DOUBLE_EQ(slot(n).x2, 690);
    EXPECT_DOUBLE_EQ(slot(n).y2, -15);
    EXPECT_EQ(slot(n).colour, 0x00FF00);
    EXPECT_EQ(slot(n).previousColour, kRed);
}

TEST_F(ScreenObjectsTest, GreyValueScaleCarriesItsMarksAsTheCreationPoint) {
    // The creation point is rounded into the two marks: 199.6 becomes 200, and the half 42.5
    // becomes 42.
    const int32_t n = CreateScreenObject(kGreyValueScale, 0, 42.5, 199.6);
    EXPECT_EQ(slot(n).mark1, 42) << "halves go to the even neighbour";
    EXPECT_EQ(slot(n).mark2, 200);
}

// ---- Deleting ------------------------------------------------------------------------------

TEST_F(ScreenObjectsTest, DeletingAWindowDeletesItsResultsAndClearsLinksToIt) {
    const WindowWithResults w = makeWindowWithResults();
    // other holds a link to the window without being one of its results; the bystander holds no
    // link at all.
    const int32_t other = CreateScreenObject(kMeasuringWindow, 0, 300, 300);
    slot(other).lineChild2 = w.window;  // a stray link to the window
    const int32_t bystander = CreateScreenObject(kFixedCross, 0, 50, 50);

    DeleteScreenObject(w.window);
    for (int32_t n : {w.window, w.line1, w.line2, w.circle, w.cross}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(slot(n).inUse);
    }
    EXPECT_EQ(slot(other).lineChild2, kNoChild);
    EXPECT_TRUE(slot(other).inUse);
    EXPECT_TRUE(slot(bystander).inUse);
}

TEST_F(ScreenObjectsTest, DeletingAResultClearsTheWindowsLinkOnly) {
    const WindowWithResults w = makeWindowWithResults();
    // Deleting a result clears only the one child field that named it, and leaves the window and
    // its other results alone.
    DeleteScreenObject(w.circle);
    EXPECT_TRUE(slot(w.window).inUse);
    EXPECT_EQ(slot(w.window).circleChild, kNoChild);
    EXPECT_EQ(slot(w.window).lineChild1, w.line1);
    EXPECT_TRUE(slot(w.line1).inUse);
}

TEST_F(ScreenObjectsTest, DeleteCascadeEndsOnLinksThatFormALoop) {
    // a and b name each other, b names itself, and c hangs off b. Deleting a reaches all three,
    // and the test ending shows the cascade stops at slots it has already visited.
    const int32_t a = CreateScreenObject(kMeasuringWindow, 0, 100, 100);
    const int32_t b = CreateScreenObject(kMeasuringWindow, 0, 200, 200);
    const int32_t c = CreateScreenObject(kFixedCross, 0, 300, 300);
    slot(a).lineChild1 = b;
    slot(b).lineChild1 = a;  // loop
    slot(b).crossChild = b;  // self link
    slot(b).circleChild = c;
    DeleteScreenObject(a);
    EXPECT_FALSE(slot(a).inUse);
    EXPECT_FALSE(slot(b).inUse);
    EXPECT_FALSE(slot(c).inUse);
}

TEST_F(ScreenObjectsTest, DeletingAnyObjectEmptiesThePointChainButNotTheDxfPicture) {
    // The record is a 4-byte count followed by 12 bytes per point; the three points here are all
    // zero.
    std::vector<std::byte> record(4 + 3 * 12);
    const int32_t count = 3;
    std::memcpy(record.data(), &count, 4);
    ASSERT_EQ(RecallPointChain(record, 0), 0);
    Store().dxfShown = true;
    const int32_t n = CreateScreenObject(kFixedCross, 0, 100, 100);
    DeleteScreenObject(n);
    EXPECT_EQ(Store().chainCount, 0);
    EXPECT_TRUE(Store().dxfShown);
    // The DXF picture is reached only through its own index, DxfPictureIndex, not through slot
    // deletion.
    DeleteScreenObject(DxfPictureIndex);
    EXPECT_FALSE(Store().dxfShown);
}

TEST_F(ScreenObjectsTest, DeletingANeverUsedSlotOrAnUnknownNumberDeletesNothingElse) {
    const WindowWithResults w = makeWindowWithResults();
    // Slot 40 was never used, and -1, 51, 1999 and 2002 name no slot; none of these deletions
    // reaches the window's results.
    for (int32_t n : {40, -1, 51, 1999, 2002}) DeleteScreenObject(n);
    for (int32_t n : {w.window, w.line1, w.line2, w.circle, w.cross}) EXPECT_TRUE(slot(n).inUse) << n;
}

// ---- Point chain, profile, counts ----------------------------------------------------------

std::vector<std::byte> contourBlock(int32_t count, const std::vector<std::pair<float, float>>& points) {
    // The count is written independently of the points, so bad counts can be built. There is room
    // for 2001 entries: x at offset 0 and y at offset 4 of each 12-byte entry, with the last 4
    // bytes left zero.
    std::vector<std::byte> block(4 + 2001 * 12);
    std::memcpy(block.data(), &count, 4);
    for (size_t i = 0; i < points.size(); ++i) {
        std::memcpy(block.data() + 4 + i * 12, &points[i].first, 4);
        std::memcpy(block.data() + 8 + i * 12, &points[i].second, 4);
    }
    return block;
}

TEST_F(ScreenObjectsTest, RecalledChainPointsMoveFromPixelCornersIntoOverlaySpace) {
    // x has 255.25 added, and y is subtracted from 256.5. So (0, 0) becomes (255.25, 256.5), and
    // (-10, 20.5) becomes (245.25, 236.0).
    ASSERT_EQ(RecallPointChain(contourBlock(2, {{0.0f, 0.0f}, {-10.0f, 20.5f}}), 0x00FF00), 0);
    EXPECT_EQ(Store().chainCount, 2);
    EXPECT_EQ(Store().chainColour, 0x00FF00);
    EXPECT_FLOAT_EQ(Store().chainPoints[0].x, 255.25f);
    EXPECT_FLOAT_EQ(Store().chainPoints[0].y, 256.5f);
    EXPECT_FLOAT_EQ(Store().chainPoints[1].x, 245.25f);
    EXPECT_FLOAT_EQ(Store().chainPoints[1].y, 236.0f);
}

TEST_F(ScreenObjectsTest, RecallRefusesEmptyNegativeOversizedAndShortRecordsLeavingTheChain) {
    // This first good recall sets a chain of one point with colour 7, which every refused record
    // below must leave as it is.
    ASSERT_EQ(RecallPointChain(contourBlock(1, {{1.0f, 1.0f}}), 7), 0);
    struct Row {
        const char* name;
        std::vector<std::byte> record;
    };
    // The short record claims 100 points but has room for only 99 entries.
    std::vector<std::byte> shortRecord = contourBlock(100, {});
    shortRecord.resize(4 + 99 * 12);
    const Row rows[] = {
        {"count 0", contourBlock(0, {})},
        {"count -1", contourBlock(-1, {})},
        {"count 2002", contourBlock(2002, {})},
        {"count INT32_MIN", contourBlock(INT32_MIN, {})},
        {"record shorter than its count", shortRecord},
        {"no count at all", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(RecallPointChain(r.record, 9), -1);
        EXPECT_EQ(Store().chainCount, 1);
        EXPECT_EQ(Store().chainColour, 7);
    }
    // 2001 points fill the whole block and are accepted, while 2002 was refused above.
    EXPECT_EQ(RecallPointChain(contourBlock(2001, {}), 9), 0) << "a full chain is taken";
}

TEST_F(ScreenObjectsTest, CountingSkipsTheCursorCrossAndRefusesUnknownClasses) {
    CreateScreenObject(kCursorCrossFullLines, 0, 10, 10);  // slot 0, never counted
    CreateScreenObject(kFixedCross, 0, 10, 10);
    CreateScreenObject(kFixedCrossFullLines, 0, 10, 10);
    CreateScreenObject(kGoniometer, 0, 10, 10);
    CreateScreenObject(kFixedGoniometer, 0, 10, 10);
    CreateScreenObject(kFixedRadiusMeter, 0, 10, 10);
    CreateScreenObject(kDistanceLine, 0, 10, 10);
    // Creating the others took the cursor cross away; put it back.
    CreateScreenObject(kCursorCrossFullLines, 0, 10, 10);
    struct Row {
        int32_t cls, result, count;
    };
    // Classes 1 and 2 each count two of the six objects and class 3 counts one. Unknown classes 4
    // and -1 return 409 and set the count to -1.
    const Row rows[] = {{0, 0, 0}, {1, 0, 2}, {2, 0, 2}, {3, 0, 1}, {4, 409, -1}, {-1, 409, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.cls);
        int32_t count = 99;
        EXPECT_EQ(CountObjects(r.cls, count), r.result);
        EXPECT_EQ(count, r.count);
    }
}

TEST_F(ScreenObjectsTest, WindowResultsAreKnownByTheirWindowsLinksEvenOfFreedWindows) {
    const WindowWithResults w = makeWindowWithResults();
    // An object counts as a window result when some window's child field names it; the window
    // itself is not a result.
    EXPECT_TRUE(IsWindowResult(w.cross));
    EXPECT_FALSE(IsWindowResult(w.window));
    EXPECT_FALSE(IsWindowResult(kNoChild)) << "-1 marks no link, it is no object";
    slot(w.window).inUse = false;  // a window not in use still counts
    EXPECT_TRUE(IsWindowResult(w.line2));
}

TEST_F(ScreenObjectsTest, ProfileDataAndClearedResults) {
    const int32_t n = CreateScreenObject(kGreyValueProfile, 0, 0, 0);
    ProfileData points{};
    points[0] = {3, 4};
    // Entry 2000 is the last of the profile and is copied along with the first.
    points[2000] = {5, 6};
    SetProfileData(n, points, 12, 240);
    EXPECT_EQ(slot(n).profile[2000].y, 6);
    EXPECT_EQ(slot(n).mark1, 12);
    EXPECT_EQ(slot(n).mark2, 240);

    ScreenObjectSlot& s = slot(n);
    s.angle1 = s.angle2 = s.edgeX = s.foldedAngle2 = 5.0;
    s.contourCount = 8;
    s.radiusMm = 3.0;
    {
        kxb::LibGuard task;  // held, as by a window task
        ClearResults(n);
    }
    EXPECT_EQ(s.angle1, 0.0);
    EXPECT_EQ(s.edgeX, 0.0);
    EXPECT_EQ(s.foldedAngle2, 0.0);
    EXPECT_EQ(s.contourCount, 0);
    // ClearResults zeroed the angles, the edge and the contour count set above, but left radiusMm.
    EXPECT_EQ(s.radiusMm, 3.0) << "radii are not results of the window";
}

TEST_F(ScreenObjectsTest, RadiusInMillimetresBecomesPixelsByTheYPixelSize) {
    const int32_t n = CreateScreenObject(kRadiusMeter, 0, 200, 200);
    // With the default y pixel size, 1.5 mm becomes 1.5 × 1000 / 15 = 100 pixels.
    SetRadiusMm(n, 1.5f);
    EXPECT_DOUBLE_EQ(slot(n).radiusMm, 1.5);
    EXPECT_DOUBLE_EQ(slot(n).radiusPx, 100.0);
    // Zero, negative, NaN and infinite y sizes each leave the radius at 0 pixels instead of
    // dividing by them.
    for (double bad : {0.0, -15.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(bad);
        usePixelSizes(15.0, bad);
        SetRadiusMm(n, 1.5f);
        EXPECT_EQ(slot(n).radiusPx, 0.0);
    }
}

// ---- Reset, task log and start-up ---------------------------------------------------------

TEST_F(ScreenObjectsTest, ResetDeletesEverythingAndReloadsTheConRecord) {
    makeWindowWithResults();
    CreateScreenObject(kCursorCrossFullLines, 0, 10, 10);
    Store().resultsShown = false;
    // The written CON record sets the edge thresholds and the pixel sizes; the aspect follows as
    // 20 / 10 = 2.
    zvktest::writeSettings({"[CON]", "GrauKanteX=90", "GrauKanteY=95", "uProPiX=10.000", "uProPiY=20.000",
                            "GwXProMy=2.84", "GwYProMy=4.5"});
    ResetObjectStore();
    // The cursor cross in slot 0 goes too, along with the window and its four results.
    for (int32_t n = 0; n < kSlotCount; ++n) EXPECT_FALSE(slot(n).inUse) << n;
    EXPECT_TRUE(Store().resultsShown);
    EXPECT_EQ(Store().edgeThresholdX, 90);
    EXPECT_EQ(Store().edgeThresholdY, 95);
    EXPECT_DOUBLE_EQ(Store().pixelSizeX, 10.0);
    EXPECT_DOUBLE_EQ(Store().pixelSizeY, 20.0);
    EXPECT_DOUBLE_EQ(Store().aspect, 2.0);
}

TEST_F(ScreenObjectsTest, TaskLogIsCreatedAnewAtEveryResetWhileScrologIsOn) {
    const std::string path = plat::fixedPath("c:\\scro.log");
    kxb::LibGuard task;  // held, as by a window task
    restart({"scrolog=1"});
    ASSERT_TRUE(TaskLogOn());
    // Each call writes one line, ending with a newline.
    WriteTaskLog("Tasknr:     2 dauer:          3");
    EXPECT_EQ(zvktest::readFile(path), "Tasknr:     2 dauer:          3\n");
    // The reset truncates the log while the log is on; a later write starts a fresh file.
    ResetObjectStore();
    EXPECT_EQ(zvktest::readFile(path), "") << "created anew, empty";
    WriteTaskLog("again");
    EXPECT_EQ(zvktest::readFile(path), "again\n");

    // With scrolog=0 the file is left as it is, still empty from the reset.
    restart({"scrolog=0"});
    EXPECT_FALSE(TaskLogOn());
    WriteTaskLog("not written");
    EXPECT_EQ(zvktest::readFile(path), "");
}

class RecordingMessageBox {
public:
    RecordingMessageBox() {
        // Every message box is recorded as text, caption and flags joined by "|", and is answered
        // with OK so that no dialog waits.
        plat::setMessageBoxHook([this](const std::string& text, const std::string& caption, int flags) {
            shown.push_back(text + "|" + caption + "|" + std::to_string(flags));
            return plat::kIdOk;
        });
    }
    // Removing the hook keeps later tests from recording into a destroyed object.
    ~RecordingMessageBox() { plat::setMessageBoxHook({}); }
    std::vector<std::string> shown;
};

TEST_F(ScreenObjectsTest, StartUpReportsAZeroConProductOnceAndKeepsTheEngineParametersFinite) {
    RecordingMessageBox box;
    // uProPiY and GwXProMy are both 0, so the product for each axis is 0.
    zvktest::writeSettings({"[SYSTEM]", "SubP=2", "[CON]", "uProPiX=15", "uProPiY=0", "GwXProMy=0", "GwYProMy=4.5"});
    // Sending the unit back to its start lets EnsureStarted run its check again. The second
    // EnsureStarted shows that the message appears once per start, not once per call.
    ReturnToUnitStartForTest();
    EnsureStarted();
    EnsureStarted();
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0], "upropix oder gwpromy falsch||0");
    // The engine's own parameters were refreshed: a zero product leaves no
    // usable nominal slope, so those axes interpolate linearly.
    const mov::EngineParams p = mov::engineParameters();
    // The nominal slope is 1 / (uProPi × GwProMy), which a zero product makes infinite. Each axis
    // must therefore not come out as a finite positive slope.
    EXPECT_FALSE(std::isfinite(p.nominalPxPerGreyX()) && p.nominalPxPerGreyX() > 0.0);
    EXPECT_FALSE(std::isfinite(p.nominalPxPerGreyY()) && p.nominalPxPerGreyY() > 0.0);
    EXPECT_EQ(p.uProPiX, 15.0);
    EXPECT_EQ(p.subpixelMode, 2);
}

TEST_F(ScreenObjectsTest, StartUpSetsTheEngineParametersAndDrawingDefaultsSilently) {
    RecordingMessageBox box;
    Store().gripSize = 4;
    Store().fontName = "Courier New";
    ReturnToUnitStartForTest();
    EnsureStarted();
    EXPECT_TRUE(box.shown.empty());
    // GwXProMy is held as a float, so 2.84 enters the expected slope as
    // static_cast<double>(2.84f), not as the double 2.84.
    EXPECT_DOUBLE_EQ(mov::engineParameters().nominalPxPerGreyX(), 1.0 / (15.0 * static_cast<double>(2.84f)));
    EXPECT_DOUBLE_EQ(mov::engineParameters().nominalPxPerGreyY(), 1.0 / (15.0 * 4.5));
    EXPECT_EQ(Store().gripSize, 10);
    EXPECT_EQ(Store().fontName, "Arial");
    EXPECT_EQ(Store().fontHeight, 20);
    EXPECT_EQ(Store().profileLabelPos, 1);
    // Start-up numbers every slot by its index, sets its kind to 0 and gives it no cross link.
    for (int32_t n = 0; n < kSlotCount; ++n) {
        EXPECT_EQ(slot(n).kind, 0);
        EXPECT_EQ(slot(n).number, n);
        EXPECT_EQ(slot(n).crossChild, kNoChild);
    }
}

}  // namespace

// Guards where the overlay puts a drawing: true scale from the pixel sizes,
// the two rotations, drag and centre offset (alike for points at the top
// level and inside inserts), the angle wrap and modes, the display zoom and
// the fits. Placements are rows of kPlacements (the calls, then the pixel
// of the drawing point (1, 0) mm); other behaviours have their own tests.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ZVK_KXBd.h"
#include "dxf/DXF_Utils.h"
#include "tests/support/overlay_fixture.h"

namespace {

using zvktest::DxfText;
using zvktest::pixelText;

// A drawing with extents +-1 mm: every placement test needs a picture drawing.
std::string smallDrawing() { return DxfText::file(DxfText::line(-1, 0, 1, 0), -1, -1, 1, 1); }

// Every test here starts with the small drawing loaded as object 2001, the id the SCR_ calls below
// address. With the pixel sizes in use, 1 mm spans 100 picture pixels and the drawing origin lands
// on (256, 256).
class OverlayPlacement : public zvktest::OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        ASSERT_EQ(loadPicture(smallDrawing()), 2001);
    }
};

// Screen y grows downwards, so +1 mm in y gives row 156. The corner (-2.56, 2.56) mm lies 256
// pixels left of and above the centre, which puts it on (0, 0).
TEST_F(OverlayPlacement, TrueScalePutsMillimetresOntoPicturePixels) {
    struct Row {
        double x, y;
        dxf::Pixel expected;
    } rows[] = {
        {0, 0, {256, 256}},   {1, 0, {356, 256}},  {0, 1, {256, 156}},
        {-1, 0, {156, 256}},  {0, -1, {256, 356}}, {-2.56, 2.56, {0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.x) + ", " + std::to_string(r.y));
        // Comparing pixelText strings prints both points readably when a row fails.
        EXPECT_EQ(pixelText(pixelOf(r.x, r.y)), pixelText(r.expected));
    }
}

// The same point through no matrix (top level), the identity (inside an
// insert at the origin) and a translation (an insert at (0.5, 0) holding
// the point (0.5, 0)): all three must land on the row's pixel.
struct Placement {
    const char* name;
    std::function<void()> calls;
    dxf::Pixel expected;  // of the drawing point (1, 0) mm
};

// Two rows traced: a border angle of 90 about (1, 1) turns (1, 0) counter-clockwise to (2, 1) mm,
// which is (256+200, 256-100) = (456, 156). Difference offsets of (0.25, 0.5) and then (0.25,
// -0.25) sum to (0.5, 0.25) mm, which is (406, 231).
const Placement kPlacements[] = {
    {"nothing", [] {}, {356, 256}},
    {"centre angle 90 turns clockwise on the screen", [] { HD_NPACA(90.0f); }, {256, 356}},
    {"centre angle -90", [] { HD_NPACA(-90.0f); }, {256, 156}},
    {"border angle 90 about the origin turns counter-clockwise", [] { HD_NPABA(0.0f, 0.0f, 90.0f); }, {256, 156}},
    {"border angle 90 about (1, 1)", [] { HD_NPABA(1.0f, 1.0f, 90.0f); }, {456, 156}},
    {"drag by 50 pixels",
     [] {
         // The stamp at (100, 100) and the move to (150, 100) give a 50-pixel step right, so (356,
         // 256) becomes (406, 256).
         HD_STAMP(100, 100);
         HD_MP(150, 100);
         HD_STOMP(0, 0);
     },
     {406, 256}},
    {"drag down and left",
     [] {
         // There is no stop here, because the loop's HD_RAAMV and HD_STOMP end the open drag
         // before the next row. A step of 10 left and 30 down gives (346, 286).
         HD_STAMP(300, 300);
         HD_MP(290, 330);
     },
     {346, 286}},
    {"centre offset (1, 0) mm absolute", [] { HD_MDPCA(1.0f, 0.0f); }, {456, 256}},
    {"centre offset (0, 1) mm absolute: y upwards", [] { HD_MDPCA(0.0f, 1.0f); }, {356, 156}},
    {"centre offset absolute replaces", [] {
         HD_MDPCA(2.0f, 0.0f);
         HD_MDPCA(-0.5f, 0.0f);
     },
     {306, 256}},
    {"centre offset difference adds millimetres", [] {
         HD_MDPCD(0.25f, 0.5f);
         HD_MDPCD(0.25f, -0.25f);
     },
     {406, 231}},
    {"turn, then shift: the shift is not turned", [] {
         // The turn first carries (1, 0) to (256, 356). The 1 mm offset then adds 100 pixels along
         // screen x, not along the turned axis.
         HD_NPACA(90.0f);
         HD_MDPCA(1.0f, 0.0f);
     },
     {356, 356}},
    {"turn, then drag", [] {
         HD_NPACA(90.0f);
         // The first HD_MP only starts the drag, so only the 50-pixel step to (60, 10) moves the
         // drawing.
         HD_MP(10, 10);
         HD_MP(60, 10);
     },
     {306, 356}},
    {"both angles add", [] {
         // The border angle turns counter-clockwise and the centre angle clockwise, so 30 and 30
         // leave (1, 0) where it was.
         HD_NPABA(0.0f, 0.0f, 30.0f);
         HD_NPACA(30.0f);
     },
     {356, 256}},
    {"object 2001 dragged through the object interface",
     [] {
         SCR_STARTMOVEOBJECT(2001, 0);
         SCR_MOVEOBJECT(2001, 100, 100, 0, nullptr, nullptr, nullptr, nullptr);
         SCR_MOVEOBJECT(2001, 150, 100, 0, nullptr, nullptr, nullptr, nullptr);
         SCR_STOPMOVEOBJECT(2001, 0, nullptr, nullptr, nullptr, nullptr);
     },
     {406, 256}},
    {"a second object drag goes on from where the first left the drawing",
     [] {
         // A move with no start call begins a drag. After the stop, the move to (0, 0) begins a
         // new drag without a jump, so the total is 50 right and 20 down.
         SCR_MOVEOBJECT(2001, 100, 100, 0, nullptr, nullptr, nullptr, nullptr);
         SCR_MOVEOBJECT(2001, 150, 100, 0, nullptr, nullptr, nullptr, nullptr);
         SCR_STOPMOVEOBJECT(2001, 0, nullptr, nullptr, nullptr, nullptr);
         SCR_MOVEOBJECT(2001, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
         SCR_MOVEOBJECT(2001, 0, 20, 0, nullptr, nullptr, nullptr, nullptr);
         SCR_STOPMOVEOBJECT(2001, 0, nullptr, nullptr, nullptr, nullptr);
     },
     {406, 276}},
    {"object 2001 centre offset in millimetres", [] { SCR_SETOBJECTPARAMSREALWORLD(2001, 0, 0, 0, 1.0f, 0.5f, 0, 0); },
     {456, 206}},
    {"object 2001 centre offset adds in position-difference mode", [] {
         // HD_PD(1) makes each real-world centre offset add to the one before, giving the same sum
         // as the HD_MDPCD row.
         HD_PD(1);
         SCR_SETOBJECTPARAMSREALWORLD(2001, 0, 0, 0, 0.25f, 0.5f, 0, 0);
         SCR_SETOBJECTPARAMSREALWORLD(2001, 0, 0, 0, 0.25f, -0.25f, 0, 0);
     },
     {406, 231}},
    {"reset", [] {
         HD_NPACA(45.0f);
         HD_NPABA(2.0f, 3.0f, 10.0f);
         HD_MDPCA(1.0f, 1.0f);
         HD_MP(0, 0);
         HD_MP(20, 20);
         // HD_RAAMV undoes the four changes above, so the row expects the untouched (356, 256).
         HD_RAAMV();
     },
     {356, 256}},
};

TEST_F(OverlayPlacement, EveryEntityFollowsEveryPlacementAlike) {
    const dxf::Matrix4 shiftHalf = dxf::TranslationMatrix({0.5, 0.0, 0.0});
    for (const Placement& p : kPlacements) {
        SCOPED_TRACE(p.name);
        // Each row starts from the reset state with no drag open, so one row cannot leak into the
        // next.
        HD_RAAMV();
        HD_STOMP(0, 0);
        p.calls();
        EXPECT_EQ(pixelText(pixelOf(1, 0)), pixelText(p.expected)) << "top level";
        EXPECT_EQ(pixelText(pixelOf(1, 0, &dxf::IdentityMatrix)), pixelText(p.expected)) << "identity matrix";
        // The translation by (0.5, 0) carries the point (0.5, 0) onto (1, 0), so it must land
        // where the top-level point does.
        EXPECT_EQ(pixelText(pixelOf(0.5, 0, &shiftHalf)), pixelText(p.expected)) << "inside an insert at (0.5, 0)";
    }
}

TEST_F(OverlayPlacement, TheCentreOffsetUsesTheYPixelSizeForY) {
    usePixelSizes(10.0, 20.0);  // a load takes the new sizes
    ASSERT_EQ(loadPicture(smallDrawing()), 2001);
    // A y size of 20 halves the y scale: 1 mm up is 50 pixels, giving row 206.
    EXPECT_EQ(pixelText(pixelOf(0, 1)), pixelText({256, 206}));
    HD_MDPCA(1.0f, 1.0f);
    // The (1, 1) mm offset moves the origin 100 pixels right but only 50 up, to (356, 206).
    EXPECT_EQ(pixelText(pixelOf(0, 0)), pixelText({356, 206}));
}

// The rows fix the wrap rule: an angle whose magnitude exceeds 370 is shifted by 360 once. So 400
// becomes 40, -371 becomes -11, 370 and -370 stay, and 1000 becomes 640, not 280.
TEST_F(OverlayPlacement, AnglesWrapOnceAndFollowTheirModes) {
    struct Row {
        const char* name;
        std::function<void()> calls;
        float centre, border;
    } rows[] = {
        {"centre difference 200 twice", [] { HD_NPACD(200.0f); HD_NPACD(200.0f); }, 40.0f, 0.0f},
        {"370 stays", [] { HD_NPACA(370.0f); }, 370.0f, 0.0f},
        {"-371 becomes -11", [] { HD_NPACA(-371.0f); }, -11.0f, 0.0f},
        {"-370 stays", [] { HD_NPACA(-370.0f); }, -370.0f, 0.0f},
        {"wrapped only once", [] { HD_NPACA(1000.0f); }, 640.0f, 0.0f},
        {"HD_AD switches adding on", [] { HD_NPACA(10.0f); HD_AD(1); HD_NPAC(5.0f); }, 15.0f, 0.0f},
        {"HD_AD(0) switches it off", [] { HD_AD(1); HD_NPAC(10.0f); HD_AD(0); HD_NPAC(5.0f); }, 5.0f, 0.0f},
        {"border difference", [] { HD_NPABA(0.0f, 0.0f, 350.0f); HD_NPABD(30.0f); }, 0.0f, 20.0f},
        {"not finite changes nothing",
         [] {
             HD_NPACA(12.0f);
             // A NaN or infinite input is dropped, which keeps the 12 and 7 set just before it.
             HD_NPACA(std::numeric_limits<float>::quiet_NaN());
             HD_NPABA(0.0f, 0.0f, 7.0f);
             HD_NPABD(std::numeric_limits<float>::infinity());
         },
         12.0f, 7.0f},
        {"a sum that overflows a single changes nothing",
         [] {
             HD_NPACA(3e38f);
             // 3e38 plus 3e38 overflows a float, so the difference is dropped and the wrapped
             // absolute value stays.
             HD_NPACD(3e38f);
         },
         3e38f - 360.0f, 0.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        HD_RAAMV();
        r.calls();
        // hd::State is read only while a kxb::LibGuard is alive, here and in the later tests.
        kxb::LibGuard guard;
        EXPECT_FLOAT_EQ(hd::State().OverlayCentreAngle, r.centre);
        EXPECT_FLOAT_EQ(hd::State().OverlayBorderAngle, r.border);
    }
}

TEST_F(OverlayPlacement, BorderDifferenceKeepsThePivotAndAbsoluteSetsIt) {
    HD_NPABA(1.0f, 2.0f, 10.0f);
    HD_NPABD(5.0f);
    {
        kxb::LibGuard guard;
        EXPECT_FLOAT_EQ(hd::State().OverlayBorderPivot.x, 1.0f);
        EXPECT_FLOAT_EQ(hd::State().OverlayBorderPivot.y, 2.0f);
        EXPECT_FLOAT_EQ(hd::State().OverlayBorderAngle, 15.0f);
    }
    // The absolute set at 201 is followed by NPABD, which leaves difference mode on; this call
    // therefore adds (0.5, 0.5) to the pivot and 1 to the angle.
    HD_NPAB(0.5f, 0.5f, 1.0f);  // both modes still on: adds to pivot and angle
    {
        kxb::LibGuard guard;
        EXPECT_FLOAT_EQ(hd::State().OverlayBorderPivot.x, 1.5f);
        EXPECT_FLOAT_EQ(hd::State().OverlayBorderPivot.y, 2.5f);
        EXPECT_FLOAT_EQ(hd::State().OverlayBorderAngle, 16.0f);
    }
    HD_NPABA(3.0f, 4.0f, 2.0f);
    kxb::LibGuard guard;
    EXPECT_FLOAT_EQ(hd::State().OverlayBorderPivot.x, 3.0f);
    EXPECT_FLOAT_EQ(hd::State().OverlayBorderAngle, 2.0f);
    // The absolute border call also turns position-difference mode off.
    EXPECT_FALSE(hd::State().positionDiffMode);
}

// Positive codes multiply by two per step, so 3 at code 2 gives 12. Negative codes halve the
// distance to 256 per step: code -1 maps 100 to (100+256)/2 = 178, and code -2 maps 0 to 0/4 + 192
// = 192.
TEST_F(OverlayPlacement, HostWindowPixelsBecomeOverlayPixelsByTheScaleCode) {
    struct Row {
        int32_t scaleCode, value, expected;
    } rows[] = {{0, 100, 100}, {1, 100, 200}, {2, 3, 12}, {-1, 100, 178}, {-1, 356, 306}, {-2, 0, 192}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.scaleCode) + " " + std::to_string(r.value));
        {
            kxb::LibGuard guard;
            fgio::displayState().mainScaleCode = r.scaleCode;
        }
        EXPECT_EQ(hd::DisplayToOverlay(r.value), r.expected);
    }
}

TEST_F(OverlayPlacement, GrabbingAScrolledPictureDoesNotMoveTheDrawing) {
    {
        kxb::LibGuard guard;
        fgio::displayState().scrollX = 20;
        fgio::displayState().scrollY = -7;
    }
    // The scroll set above must not make the grab jump: stamping and moving to the same point
    // leaves (1, 0) at (356, 256).
    HD_STAMP(100, 100);
    HD_MP(100, 100);
    EXPECT_EQ(pixelText(pixelOf(1, 0)), pixelText({356, 256}));
    // 30 right and 10 up from the grab point give (386, 246).
    HD_MP(130, 90);
    EXPECT_EQ(pixelText(pixelOf(1, 0)), pixelText({386, 246}));
    HD_STOMP(0, 0);
    // A second drag goes on from where the first one left the drawing.
    HD_STAMP(0, 0);
    // The new drag starts from where the last one stopped, so 5 more pixels give (391, 246).
    HD_MP(5, 0);
    EXPECT_EQ(pixelText(pixelOf(1, 0)), pixelText({391, 246}));
}

TEST_F(OverlayPlacement, ADragAtScaleCodeOneMovesTwiceTheHostPixels) {
    {
        kxb::LibGuard guard;
        fgio::displayState().mainScaleCode = 1;
    }
    HD_MP(50, 50);  // starts the drag
    // At scale code 1, 25 host pixels count as 50 overlay pixels, so (1, 0) reaches (406, 256).
    HD_MP(75, 50);
    EXPECT_EQ(pixelText(pixelOf(1, 0)), pixelText({406, 256}));
}

TEST_F(OverlayPlacement, TheObjectInterfaceDragsByTheRawHostPoint) {
    {
        kxb::LibGuard guard;
        fgio::displayState().mainScaleCode = 1;
    }
    SCR_MOVEOBJECT(2001, 50, 50, 0, nullptr, nullptr, nullptr, nullptr);
    // The object interface hands over the host point unscaled and the overlay doubles it once. The
    // result is the same 50-pixel move as the HD_MP test.
    SCR_MOVEOBJECT(2001, 75, 50, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(pixelText(pixelOf(1, 0)), pixelText({406, 256})) << "scaled once, by the overlay";
}

TEST_F(OverlayPlacement, TheDrawingFollowsTheDisplayZoomAndComesBack) {
    hd::ViewBlock fitted;
    {
        kxb::LibGuard guard;
        fitted = hd::PictureHolder().fittedView;
        EXPECT_DOUBLE_EQ(fitted.scaleX, 100.0);
        EXPECT_DOUBLE_EQ(fitted.scaleY, 100.0);
    }
    HD_MP(0, 0);
    HD_MP(10, 0);  // drag 10 pixels at zoom 1
    // At four times the fitted scale, 1 mm is 400 pixels and the 10-pixel drag grows to moveX 40,
    // so (1, 0) lands on 256 + 400 + 40 = 696.
    setZoom(4, 1);
    HD_SZF();
    {
        kxb::LibGuard guard;
        const hd::ViewBlock& v = hd::PictureHolder().currentView;
        EXPECT_DOUBLE_EQ(v.scaleX, 4 * fitted.scaleX);
        EXPECT_DOUBLE_EQ(v.scaleY, 4 * fitted.scaleY);
        EXPECT_DOUBLE_EQ((v.xMin + v.xMax) / 2, (fitted.xMin + fitted.xMax) / 2);
        EXPECT_DOUBLE_EQ((v.yMin + v.yMax) / 2, (fitted.yMin + fitted.yMax) / 2);
        EXPECT_FLOAT_EQ(hd::State().moveX, 40.0f);
    }
    // 1 mm is 400 display pixels; the drag grew with the zoom.
    EXPECT_EQ(pixelText(pixelOf(1, 0)), pixelText({696, 256}));

    // The enlarged region about the zoom centre (10, -20) shifts the drawing
    // so that picture pixel (10, -20) lies at the display centre.
    setZoom(4, 4, 10, -20);
    HD_SZF();
    // Clearing the drag leaves only the zoom shift. At 400 pixels a millimetre, the origin sits 40
    // left of and 80 above the point (0.1, -0.2), at (216, 176).
    HD_RAAMV();
    EXPECT_EQ(pixelText(pixelOf(0.1, -0.2)), pixelText({256, 256}));
    EXPECT_EQ(pixelText(pixelOf(0, 0)), pixelText({216, 176}));

    setZoom(2, 4, 10, -20);
    HD_SZF();
    EXPECT_EQ(pixelText(pixelOf(0.1, -0.2)), pixelText({256, 256}));
    // Here 1 mm spans 200 pixels, so the point 1 mm right of the centred one falls on column 456.
    EXPECT_EQ(pixelText(pixelOf(1.1, -0.2)), pixelText({456, 256}));

    setZoom(1, 2);
    HD_SZF();
    kxb::LibGuard guard;
    // Returning to the plain zoom must give back the fitted view exactly.
    EXPECT_EQ(hd::PictureHolder().currentView, fitted);
}

TEST_F(OverlayPlacement, AMovedCoordinateCentreMovesTheDrawingWithTheObjects) {
    {
        kxb::LibGuard guard;
        fgio::displayState().coordinateShiftX = 30.0;
        fgio::displayState().coordinateShiftY = -12.0;
    }
    // The coordinate shift of (30, -12) puts the origin at (256-30, 256+12) = (226, 268).
    EXPECT_EQ(pixelText(pixelOf(0, 0)), pixelText({226, 268}));
    // The preview (not display mode) takes no zoom shift.
    kxb::LibGuard guard;
    hd::KX_DXF_Object preview;
    // A fresh object fitted outside display mode keeps its origin on the centre despite the shift.
    hd::FitTrueScale(preview, 10.0, 10.0);
    EXPECT_EQ(pixelText(hd::WorldToPixel(preview, {0, 0, 0})), pixelText({256, 256}));
}

TEST_F(OverlayPlacement, FitsFillTheAreaWithTheRightScales) {
    kxb::LibGuard guard;
    hd::KX_DXF_Object h;
    // An empty x range takes one pixel per unit.
    hd::FitDxfToArea(h, 0, 0, 5.0, 5.0, 0.0, 10.0, true);
    // A zero x range falls back to scale 1, while the y range of 10 across 512 pixels gives 51.2.
    EXPECT_DOUBLE_EQ(h.currentView.scaleX, 1.0);
    EXPECT_DOUBLE_EQ(h.currentView.scaleY, 51.2);
    // Not display mode: both numerators are the smaller side; one scale.
    hd::State().areaWidth = 200;
    hd::State().areaHeight = 100;
    hd::FitDxfToArea(h, 2, 2, 0.0, 100.0, 0.0, 50.0, false);
    // The smaller side, 100, less the margins 2 and 2 leaves 96. That gives 96/100 = 0.96 on x and
    // 96/50 = 1.92 on y, and the smaller scale, 0.96, serves both axes.
    EXPECT_DOUBLE_EQ(h.currentView.scaleX, 0.96);
    EXPECT_DOUBLE_EQ(h.currentView.scaleY, 0.96);
    // The view is centred on the range: x centre 50 less half the 200-pixel width over the scale,
    // and y centre 25 plus half the 100-pixel height over it.
    EXPECT_DOUBLE_EQ(h.currentView.xMin, 50.0 - 100.0 / 0.96);
    EXPECT_DOUBLE_EQ(h.currentView.yMax, 25.0 + 50.0 / 0.96);
    // Display mode: width and height separately.
    h.displayMode = true;
    hd::FitDxfToArea(h, 0, 0, 0.0, 100.0, 0.0, 50.0, true);
    // Each axis is scaled on its own: 200/100 and 100/50 both give 2, while 200/400 gives 0.5 and
    // 100/25 gives 4.
    EXPECT_DOUBLE_EQ(h.currentView.scaleX, 2.0);
    EXPECT_DOUBLE_EQ(h.currentView.scaleY, 2.0);
    hd::FitDxfToArea(h, 0, 0, 0.0, 400.0, 0.0, 25.0, true);
    EXPECT_DOUBLE_EQ(h.currentView.scaleX, 0.5);
    EXPECT_DOUBLE_EQ(h.currentView.scaleY, 4.0);
    // Ranges that give no usable scale: inverted, overflowing, area smaller than the margins.
    for (auto [lo, hi] : {std::pair{10.0, -10.0}, std::pair{-1e308, 1e308}}) {
        // An inverted range, and one whose width of 2e308 overflows, both fall back to scale 1
        // with a finite view.
        hd::FitDxfToArea(h, 0, 0, lo, hi, lo, hi, true);
        EXPECT_DOUBLE_EQ(h.currentView.scaleX, 1.0);
        EXPECT_TRUE(std::isfinite(h.currentView.xMin));
    }
    hd::State().areaWidth = 3;
    hd::FitDxfToArea(h, 2, 2, 0.0, 1.0, 0.0, 1.0, true);
    // A width of 3 less the margins 2 and 2 leaves no room, so the scale again falls back to 1.
    EXPECT_DOUBLE_EQ(h.currentView.scaleX, 1.0);
}

// An unusable pixel size never reaches the overlay: the CON record refuses
// it, and the drawing keeps the scale of the sizes it had.
TEST_F(OverlayPlacement, UnusablePixelSizesAreRefusedAndTinyOnesSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    ASSERT_EQ(loadPicture(smallDrawing()), 2001);
    // The pixel under the usable sizes is recorded so that each refused write can be checked
    // against it.
    const std::string usable = pixelText(pixelOf(1, 0));
    for (double bad : {0.0, -10.0, nan, inf}) {
        SCOPED_TRACE(bad);
        // writeCon must refuse zero, negative, NaN and infinite sizes, and the next load then
        // keeps the earlier scale.
        EXPECT_FALSE(initype::writeCon(zvktest::overlayTestCon(static_cast<float>(bad), static_cast<float>(bad))));
        ASSERT_EQ(loadPicture(smallDrawing()), 2001);
        EXPECT_EQ(pixelText(pixelOf(1, 0)), usable);
    }
    // A tiny but positive size saturates instead of overflowing.
    usePixelSizes(1e-30, 1e-30);
    ASSERT_EQ(loadPicture(smallDrawing()), 2001);
    HD_MDPCA(3e38f, -3e38f);
    // At 1e-30 per pixel, offsets of 3e38 mm lie far beyond int32, and the pixel clamps to the
    // limits instead of wrapping.
    EXPECT_EQ(pixelText(pixelOf(1, 0)), pixelText({INT32_MAX, INT32_MAX}));
    EXPECT_EQ(pixelText(pixelOf(-1e300, 0)), pixelText({INT32_MIN, INT32_MAX}));
}

}  // namespace

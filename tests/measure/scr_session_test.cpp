// A host's session through the C interface on synthetic pictures of known
// geometry written into the active calculation buffer (flat reference
// captured, CON slopes matching the pictures): windows are placed in display
// points, every window task that applies runs through SCR_SETWINDOWTASK and
// its millimetres and degrees are compared with the truth; then the window is
// dragged, sized, read and written, and the session goes on with goniometers,
// difference points, selection and error texts. Tolerances are the engine's
// own on these pictures, in mm (x 15 µm). Add a task as a test with its scene.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "measure/tasks.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "station/scr_compose.h"
#include "tests/support/measuring_station.h"
#include "tests/support/scr_host_fixture.h"
#include "tests/support/synthetic.h"
#include "tests/support/test_env.h"

namespace {

using namespace scro;

constexpr float kUmPerPx = zvktest::kSceneUmPerPx;
constexpr double kMmPerPx = kUmPerPx / 1000.0;

// The engine's tolerances on these pictures, in pixels.
constexpr double kEdgeTolPx = 0.01;
constexpr double kEdgeAngleTol = 0.005;
constexpr double kCornerAngleTol = 0.015;
constexpr double kCornerTolPx = 0.02;
constexpr double kRadiusTolPx = 0.1;
constexpr double kBallTolPx = 0.002;

double angleDiff(double a, double b) { return std::fmod(a - b + 540.0, 360.0) - 180.0; }

// Display point of a centred picture point at scale code 0, no scroll, zoom 1.
int32_t dx(double x) { return static_cast<int32_t>(std::lround(x + 256)); }
int32_t dy(double y) { return static_cast<int32_t>(std::lround(256 - y)); }

struct TaskOut {
    float r = -9, mpx = -9, mpy = -9, kx = -9, ky = -9, wi1 = -9, wi2 = -9;
};

class HostSession : public zvktest::ScrHostTest {
protected:
    void SetUp() override {
        ScrHostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(zvktest::startMeasuringStation());
    }

    // The CON record of the scenes at another pixel size.
    static void putCon(float umPerPxX, float umPerPxY) {
        const TConRecord con = zvktest::sceneCon(umPerPxX, umPerPxY);
        ASSERT_EQ(ZVK_INITYP_PUTCON(&con), 0);
    }

    static void show(const synth::Picture& p) { zvktest::showInActiveBuffer(p); }

    // A window over the centred picture rectangle.
    static int32_t windowOver(double left, double bottom, double right, double top) {
        return window(dx(left), dy(top), dx(right), dy(bottom));
    }

    static int32_t run(int32_t nr, int32_t task, TaskOut& o, int32_t snl = -1) {
        return SCR_SETWINDOWTASK(nr, task, snl, &o.r, &o.mpx, &o.mpy, &o.kx, &o.ky, &o.wi1, &o.wi2);
    }

    // A vertical edge at x = edge, a window over -50..50 and its edge task run.
    static int32_t edgeMeasuredInAWindow(double edge, TaskOut& o) {
        show(synth::render(synth::darkHalfPlane(0.0, edge)));
        const int32_t w = windowOver(-50, -50, 50, 50);
        EXPECT_EQ(run(w, tasks::kx_Kanten, o), 0);
        return w;
    }
};

TEST_F(HostSession, EdgeTaskGivesTheEdgePointInMillimetresFromTheCoordinateCentre) {
    const double edge = 10.27;
    TaskOut o;
    const int32_t w = edgeMeasuredInAWindow(edge, o);
    EXPECT_NEAR(o.kx, edge * kMmPerPx, kEdgeTolPx * kMmPerPx);
    EXPECT_EQ(o.r, 0.0f);
    EXPECT_EQ(o.wi1, 0.0f);
    const int32_t cross = slot(w).crossChild;
    ASSERT_NE(cross, kNoChild);
    EXPECT_EQ(slot(cross).kind, kFixedCrossFullLines);
    EXPECT_EQ(slot(cross).colour, slot(w).colour);
    EXPECT_NEAR(slot(cross).x1, 256.0 + edge, kEdgeTolPx);
    EXPECT_EQ(Store().currentCross, cross);

    // Run again: the same cross; deleted in between: a new one.
    ASSERT_EQ(run(w, tasks::kx_Kanten, o), 0);
    EXPECT_EQ(slot(w).crossChild, cross);
    SCR_DELETE(cross);
    ASSERT_EQ(run(w, tasks::kx_Kanten, o), 0);
    EXPECT_NE(slot(w).crossChild, kNoChild);

    // Millimetres count from the coordinate centre.
    display().coordinateCentreX = 300.0;
    ASSERT_EQ(run(w, tasks::kx_Kanten, o), 0);
    EXPECT_NEAR(o.kx, (edge - 44.0) * kMmPerPx, kEdgeTolPx * kMmPerPx);

    // Task 130 (the flag bit with task 2) measures nothing and reports the last edge.
    const float last = o.kx;
    show(synth::uniform(220));
    EXPECT_EQ(run(w, 130, o), 0);
    EXPECT_EQ(o.kx, last);
    EXPECT_EQ(slot(w).task, 130);
}

TEST_F(HostSession, AngleTasksGiveTheEdgeAngleInRealWorldDegrees) {
    for (double theta : {30.0, 123.4}) {
        SCOPED_TRACE(theta);
        show(synth::render(synth::darkHalfPlane(theta + 90.0, 0.27)));
        const int32_t w = windowOver(-75, -75, 75, 75);
        TaskOut o;
        ASSERT_EQ(run(w, tasks::kx_Winkel, o), 0);
        EXPECT_NEAR(angleDiff(o.wi1, theta), 0.0, kEdgeAngleTol);
        EXPECT_EQ(o.wi2, 0.0f) << "one straight edge: no second leg";
        EXPECT_EQ(slot(w).lineChild2, kNoChild);
        const int32_t line = slot(w).lineChild1;
        ASSERT_NE(line, kNoChild);
        EXPECT_EQ(slot(line).kind, kFixedGoniometer);
        EXPECT_EQ(slot(line).angle1, slot(w).angle1);

        ASSERT_EQ(run(w, tasks::kx_1Winkel, o), 0);
        EXPECT_NEAR(angleDiff(o.wi1, theta), 0.0, kEdgeAngleTol);
        EXPECT_EQ(o.wi2, 0.0f);
        SCR_DELETE(w);
    }

    // Pixels twice as tall as wide: an edge at 30 degrees on the screen
    // stands at atan(2 tan 30) in the world.
    putCon(kUmPerPx, 2 * kUmPerPx);
    ASSERT_EQ(SCR_INITIALIZE(), 0);
    show(synth::render(synth::darkHalfPlane(120.0, 0.27)));
    const int32_t w = windowOver(-75, -75, 75, 75);
    TaskOut o;
    ASSERT_EQ(run(w, tasks::kx_Winkel, o), 0);
    EXPECT_NEAR(o.wi1, std::atan(2.0 * std::tan(30.0 * M_PI / 180.0)) * 180.0 / M_PI, 0.02);
}

TEST_F(HostSession, CornerTaskGivesBothLegsAndTheIntersection) {
    const double ax = 5.31, ay = -6.9;
    show(synth::render(synth::darkWedge(ax, ay, 30.0, 120.0)));
    const int32_t w = windowOver(-80, -80, 80, 80);
    TaskOut o;
    ASSERT_EQ(run(w, tasks::kx_Schnittpunkt, o), 0);
    EXPECT_NEAR(angleDiff(o.wi1, 30.0), 0.0, kCornerAngleTol);
    EXPECT_NEAR(angleDiff(o.wi2, 120.0), 0.0, kCornerAngleTol);
    EXPECT_NEAR(o.kx, ax * kMmPerPx, kCornerTolPx * kMmPerPx);
    EXPECT_NEAR(o.ky, ay * kMmPerPx, kCornerTolPx * kMmPerPx);
    // Both result lines run to the intersection; the cross sits on it.
    const ScreenObjectSlot& line1 = slot(slot(w).lineChild1);
    const ScreenObjectSlot& line2 = slot(slot(w).lineChild2);
    EXPECT_EQ(line1.x2, line2.x2);
    EXPECT_EQ(line1.y2, line2.y2);
    EXPECT_EQ(slot(slot(w).crossChild).x1, std::lround(ax) + 256.0);
    EXPECT_EQ(slot(slot(w).crossChild).y1, 256.0 - std::lround(ay));

    // The point-line tasks: line 2 replaced by the vertical through the edge
    // point (task 6), line 1 by it (task 7).
    ASSERT_EQ(run(w, tasks::kx_Kanten, o), 0);
    const float edgeX = o.kx;
    const int32_t line2Before = slot(w).lineChild2;
    ASSERT_EQ(run(w, tasks::kx_W1Y, o), 0);
    EXPECT_NEAR(angleDiff(o.wi1, 30.0), 0.0, kCornerAngleTol);
    EXPECT_EQ(o.wi2, 0.0f);
    EXPECT_NEAR(o.kx, edgeX, 1e-4 * kMmPerPx);
    EXPECT_EQ(slot(w).lineChild2, line2Before) << "the replaced leg's line is left as it was";
    ASSERT_EQ(run(w, tasks::kx_W2Y, o), 0);
    EXPECT_NEAR(angleDiff(o.wi2, 120.0), 0.0, kCornerAngleTol);
    EXPECT_EQ(o.wi1, 0.0f);
}

TEST_F(HostSession, RadiusTasksGiveTheCircleInMillimetres) {
    const double cx = 0.3, cy = -59.7, r = 100.0;
    show(synth::render(synth::darkDisc(cx, cy, r)));
    const int32_t w = windowOver(-120, -60, 120, 60);
    for (int32_t task : {tasks::kx_Radien, tasks::kx_RadienAlle}) {
        SCOPED_TRACE(task);
        TaskOut o;
        ASSERT_EQ(run(w, task, o), 0);
        EXPECT_NEAR(o.r, r * kMmPerPx, kRadiusTolPx * kMmPerPx);
        EXPECT_NEAR(o.mpx, cx * kMmPerPx, kRadiusTolPx * kMmPerPx + 0.0005);
        EXPECT_NEAR(o.mpy, cy * kMmPerPx, kRadiusTolPx * kMmPerPx + 0.0005);
        EXPECT_EQ(o.kx, 0.0f);
        const int32_t circle = slot(w).circleChild;
        ASSERT_NE(circle, kNoChild);
        EXPECT_EQ(Store().currentCircle, circle);
        EXPECT_EQ(slot(circle).kind, kFixedRadiusMeter);
        EXPECT_NEAR(slot(circle).radiusPx, r, kRadiusTolPx);
        EXPECT_NEAR(slot(circle).x1, 256.0 + cx, 0.15);
        EXPECT_GT(slot(circle).contourCount, 50);
    }
}

TEST_F(HostSession, DistanceTasksMeasureOnTheReferenceRowOrColumn) {
    show(synth::render(synth::darkHalfPlane(0.0, 10.27)));
    const int32_t w = windowOver(-50, -50, 50, 50);
    TaskOut o;
    o.kx = 1.5f;  // the reference point, centred display pixels
    o.ky = 0.0f;
    ASSERT_EQ(run(w, tasks::kx_xAbs, o), 0);
    EXPECT_NEAR(o.kx, 10.27 * kMmPerPx, kEdgeTolPx * kMmPerPx);
    EXPECT_EQ(o.ky, 0.0f);
    EXPECT_NEAR(slot(w).distance, o.kx, 1e-6);
    const int32_t cross = slot(w).crossChild;
    ASSERT_NE(cross, kNoChild);
    EXPECT_EQ(slot(cross).colour, 0x0000FF) << "red, whatever the window's colour";
    EXPECT_NEAR(slot(cross).distance, o.kx, 1e-6);

    o.kx = 1.5f;
    o.ky = 2.5f;
    ASSERT_EQ(run(w, tasks::kx_XMittelPixel, o), 0);
    EXPECT_EQ(o.kx, 1.5f) << "task 11 hands back nothing but its inputs";
    EXPECT_EQ(o.ky, 2.5f);
    EXPECT_NEAR(slot(w).distance, 10.27 * kMmPerPx, kEdgeTolPx * kMmPerPx);

    show(synth::render(synth::darkHalfPlane(90.0, -20.4)));
    o.kx = 3.0f;
    o.ky = 0.0f;
    ASSERT_EQ(run(w, tasks::kx_yAbs, o), 0);
    EXPECT_NEAR(o.ky, -20.4 * kMmPerPx, kEdgeTolPx * kMmPerPx);
    EXPECT_EQ(o.kx, 3.0f);

    // A row without an edge: the routine's -1, the reference stays.
    show(synth::uniform(220));
    o.kx = 1.5f;
    o.ky = 2.5f;
    EXPECT_EQ(run(w, tasks::kx_xAbs, o), -1);
    EXPECT_EQ(o.kx, 1.5f);
    EXPECT_EQ(o.r, 0.0f);
    o.kx = NAN;
    EXPECT_EQ(run(w, tasks::kx_xAbs, o), -1) << "a reference that is not a number is refused";
}

// After a distance task the window's measured point holds the task's
// reference point (the caller's kx, ky in centred display pixels), whether
// or not an edge lay on its row or column; a task number with the flag bit
// (which runs nothing and hands back what its task without the bit hands
// back) gives that point divided by 1000.
TEST_F(HostSession, FlagTasksAfterADistanceTaskHandBackItsReferencePoint) {
    const synth::Picture vertical = synth::render(synth::darkHalfPlane(0.0, 10.27));
    const synth::Picture horizontal = synth::render(synth::darkHalfPlane(90.0, -20.4));
    const synth::Picture flat = synth::uniform(220);
    struct Case {
        const char* name;
        int32_t task;
        const synth::Picture* picture;
        int32_t code;       // of the distance task
        double distanceMm;  // the window's distance after it
        float refX, refY;   // centred display pixels
        int32_t flagTask;   // run next
    };
    const Case cases[] = {
        {"task 8, then 130", tasks::kx_xAbs, &vertical, 0, 10.27 * kMmPerPx, 40.0f, -30.0f, 130},
        {"task 9, then 130", tasks::kx_yAbs, &horizontal, 0, -20.4 * kMmPerPx, -12.5f, 7.0f, 130},
        {"task 11, then 131", tasks::kx_XMittelPixel, &vertical, 0, 10.27 * kMmPerPx, 3.0f, 21.0f, 131},
        {"task 12, then 132", tasks::kx_YMittelPixel, &horizontal, 0, -20.4 * kMmPerPx, -8.0f, -2.5f, 132},
        {"task 8 without an edge on its row, then 141", tasks::kx_xAbs, &flat, -1, 0.0, 17.0f, 33.0f, 141},
        {"task 9, then 143", tasks::kx_yAbs, &horizontal, 0, -20.4 * kMmPerPx, 25.0f, -44.0f, 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskOut o;
        const int32_t w = edgeMeasuredInAWindow(-15.5, o);
        ASSERT_NEAR(o.kx, -15.5 * kMmPerPx, kEdgeTolPx * kMmPerPx) << "the edge point before";
        show(*c.picture);
        slot(w).distance = 0.0;
        o = TaskOut{};
        o.kx = c.refX;
        o.ky = c.refY;
        ASSERT_EQ(run(w, c.task, o), c.code);
        EXPECT_NEAR(slot(w).distance, c.distanceMm, kEdgeTolPx * kMmPerPx) << "measured from the reference";

        show(flat);  // the flag task measures nothing
        o = TaskOut{};
        ASSERT_EQ(run(w, c.flagTask, o), 0);
        EXPECT_FLOAT_EQ(o.kx, c.refX / 1000.0f);
        EXPECT_FLOAT_EQ(o.ky, c.refY / 1000.0f);
        SCR_DELETE(w);
    }
}

TEST_F(HostSession, ToolTaskGivesRadiusAndTipFromThePictureCentre) {
    const double rPx = 400.0 / kUmPerPx;
    show(synth::render(synth::roundedWedge(-29.63, 0.45, -25, 25, rPx)));
    const synth::Disc truth = synth::roundingCircle(-29.63, 0.45, -25, 25, rPx);
    const int32_t w = windowOver(-100, -80, 100, 80);
    TaskOut o;
    ASSERT_EQ(run(w, tasks::kx_RadiusTool, o), 0);
    EXPECT_NEAR(o.r, 0.4, 0.025);
    EXPECT_NEAR(o.kx, (truth.cx - rPx) * kMmPerPx, 0.46 * kMmPerPx);
    EXPECT_NEAR(o.ky, truth.cy * kMmPerPx, 0.66 * kMmPerPx);
    EXPECT_NE(slot(w).circleChild, kNoChild);
    EXPECT_EQ(slot(slot(w).crossChild).colour, 0x0000FF);

    const float tipX = o.kx;
    display().coordinateCentreX = 300.0;
    ASSERT_EQ(run(w, tasks::kx_RadiusTool, o), 0);
    EXPECT_EQ(o.kx, tipX) << "the tool point does not follow the coordinate centre";
}

TEST_F(HostSession, BallTaskGivesTheArcExtremes) {
    const double cx = 50.3, cy = 50.2, r = 150;
    show(synth::render(synth::darkDisc(cx, cy, r)));
    const int32_t w = windowOver(-120, -120, 120, 110);
    TaskOut o;
    ASSERT_EQ(run(w, tasks::kx_KugelH, o), 0);
    EXPECT_NEAR(o.kx, (cx - r) * kMmPerPx, kBallTolPx * kMmPerPx + 1e-6);
    EXPECT_NEAR(o.ky, (cy - r) * kMmPerPx, kBallTolPx * kMmPerPx + 1e-6);
    EXPECT_NE(slot(w).crossChild, kNoChild);
}

TEST_F(HostSession, FailuresLeaveZeroedOutputsAndRemoveTheResultObjects) {
    show(synth::render(synth::darkHalfPlane(0.0, 10.27)));
    const int32_t w = windowOver(-50, -50, 50, 50);
    TaskOut o;
    ASSERT_EQ(run(w, tasks::kx_Kanten, o), 0);
    const int32_t cross = slot(w).crossChild;
    show(synth::uniform(220));
    EXPECT_EQ(run(w, tasks::kx_Kanten, o), 406);
    EXPECT_EQ(o.kx, 0.0f);
    EXPECT_EQ(o.ky, 0.0f);
    EXPECT_FALSE(slot(cross).inUse);
    EXPECT_EQ(slot(w).crossChild, kNoChild);

    const int32_t meter = SCR_DEFINERADIUSMETER(300, 300, 0, nullptr, nullptr);
    TaskOut untouched;
    EXPECT_EQ(run(meter, tasks::kx_Kanten, untouched), 132);
    EXPECT_EQ(untouched.kx, -9.0f) << "outputs untouched";
    EXPECT_EQ(SCR_SETWINDOWTASK(0, -1, 0, nullptr, nullptr, nullptr, &untouched.kx, nullptr, nullptr, nullptr), 132)
        << "task -1 repeats the last call (the radius meter)";
    EXPECT_EQ(run(51, tasks::kx_Kanten, untouched), 403);
    EXPECT_EQ(run(0, -1, untouched), 403) << "and again with 51";
    EXPECT_EQ(untouched.kx, -9.0f);
}

TEST_F(HostSession, RepeatingTheLastCallRunsItWithItsReferencePoint) {
    show(synth::render(synth::darkHalfPlane(0.0, 10.27)));
    const int32_t w = windowOver(-50, -50, 50, 50);
    TaskOut o;
    o.kx = 1.5f;
    o.ky = 7.0f;
    ASSERT_EQ(run(w, tasks::kx_xAbs, o), 0);
    TaskOut again;
    EXPECT_EQ(SCR_SETWINDOWTASK(33, -1, 0, &again.r, &again.mpx, &again.mpy, &again.kx, &again.ky, &again.wi1,
                                &again.wi2),
              0);
    EXPECT_NEAR(again.kx, 10.27 * kMmPerPx, kEdgeTolPx * kMmPerPx);
    EXPECT_EQ(again.ky, 7.0f) << "the remembered reference is written back";
}

TEST_F(HostSession, TheRectangleIsLimitedAndAnEmptyOneRunsNothing) {
    int32_t nr = 0;
    SCR_DEFINEWINDOWSTARTATXY(100, 100, &nr, nullptr, nullptr);
    slot(nr).x1 = 0;
    slot(nr).y1 = 0;
    slot(nr).x2 = 511;
    slot(nr).y2 = 511;
    tasks::TaskRectangle r = tasks::WindowRectangle(nr);
    EXPECT_EQ(r.left, -246);
    EXPECT_EQ(r.bottom, -246);
    EXPECT_EQ(r.right, 245);
    EXPECT_EQ(r.top, 245);
    std::swap(slot(nr).x1, slot(nr).x2);  // drawn from bottom right to top left
    std::swap(slot(nr).y1, slot(nr).y2);
    const tasks::TaskRectangle swapped = tasks::WindowRectangle(nr);
    EXPECT_EQ(swapped.left, r.left);
    EXPECT_EQ(swapped.top, r.top);

    // A window wholly right of the limit has nothing left to measure in.
    ASSERT_EQ(SCR_SETOBJECTPARAMSREALWORLD(nr, 0, 0, 0, 3.8f, 1.0f, 3.9f, -1.0f), 0);
    EXPECT_TRUE(tasks::WindowRectangle(nr).empty);
    TaskOut o;
    EXPECT_EQ(run(nr, tasks::kx_Kanten, o), 132);
    EXPECT_EQ(slot(nr).crossChild, kNoChild);
}

TEST_F(HostSession, AFullStoreMakesNoResultObjectInPlaceOfAnother) {
    show(synth::render(synth::darkHalfPlane(0.0, 10.27)));
    while (SCR_DEFINEFIXEDCROSSATXY(0, 20, 20, 0, nullptr, nullptr) != kLastSlot - 1) {
    }
    const int32_t w = windowOver(-50, -50, 50, 50);
    ASSERT_EQ(w, kLastSlot);
    TaskOut o;
    ASSERT_EQ(run(w, tasks::kx_Kanten, o), 0);
    EXPECT_NEAR(o.kx, 10.27 * kMmPerPx, kEdgeTolPx * kMmPerPx) << "the task still measures";
    EXPECT_EQ(slot(w).crossChild, kNoChild);
    EXPECT_EQ(slot(w).kind, kMeasuringWindow) << "the window is not replaced by its own cross";
    for (int32_t n = 1; n < kLastSlot; ++n) ASSERT_EQ(slot(n).kind, kFixedCross) << n;
}

TEST_F(HostSession, TheTaskLogGetsOneLinePerRun) {
    settings({"scrolog=1"});
    putCon(kUmPerPx, kUmPerPx);
    ASSERT_EQ(SCR_INITIALIZE(), 0);
    show(synth::render(synth::darkHalfPlane(0.0, 10.27)));
    const int32_t w = windowOver(-50, -50, 50, 50);
    TaskOut o;
    run(w, tasks::kx_Kanten, o);
    run(w, 130, o);
    const std::string log = zvktest::readFile(plat::fixedPath("c:\\scro.log"));
    ASSERT_EQ(log.size(), 2 * std::string("Tasknr:     2 dauer:          0\n").size()) << log;
    EXPECT_EQ(log.substr(0, 21), "Tasknr:     2 dauer: ");
    EXPECT_EQ(log.substr(32, 21), "Tasknr:   130 dauer: ");
}

// Each task reads the settings as they are at its call: SYSTEM "KD11" 11
// makes the contour's log file, and a change another thread makes between
// two tasks takes effect.
TEST_F(HostSession, EachTaskReadsTheSettingsAsTheyAreAtItsCall) {
    show(synth::render(synth::darkHalfPlane(0.0, 10.27)));
    const int32_t w = windowOver(-50, -50, 50, 50);
    const std::string log = plat::fixedPath("c:\\subpix.log");
    TaskOut o;
    for (const char* level : {"0", "11", "0", "11"}) {
        SCOPED_TRACE(level);
        std::remove(log.c_str());
        bool written = false;
        std::thread([&] { written = plat::profileWrite("SYSTEM", "KD11", level); }).join();
        ASSERT_TRUE(written);
        ASSERT_EQ(run(w, tasks::kx_Kanten, o), 0);
        EXPECT_EQ(std::filesystem::exists(log), std::string(level) == "11");
    }
}

// The story of a session: measure, drag, size, read and write, measure again.
TEST_F(HostSession, AWindowIsDraggedSizedAndPlacedAndStillMeasuresTheSameEdge) {
    const double edge = 10.27;
    TaskOut o;
    const int32_t w = edgeMeasuredInAWindow(edge, o);
    const float measured = o.kx;

    // Drag it 30 pixels up: the edge is vertical, x stays.
    int32_t x1, y1, x2, y2;
    ASSERT_EQ(SCR_STARTMOVEOBJECT(w, 0x00FF00), 0);
    ASSERT_EQ(SCR_MOVEOBJECT(w, dx(-50), dy(80), 0x00FF00, &x1, &y1, &x2, &y2), 0);
    ASSERT_EQ(SCR_STOPMOVEOBJECT(w, 0x0000FF, &x1, &y1, &x2, &y2), 0);
    EXPECT_EQ(x1, dx(-50));
    EXPECT_EQ(y1, dy(80));
    EXPECT_EQ(x2, dx(50));
    EXPECT_EQ(y2, dy(-20));
    ASSERT_EQ(run(w, tasks::kx_Kanten, o), 0);
    EXPECT_NEAR(o.kx, measured, kEdgeTolPx * kMmPerPx);

    // Size it by its right-middle grip to 20 pixels past the edge.
    int32_t cls = 0;
    SCR_SELECTOBJECT(w, &cls, 0x00FF00);
    ASSERT_EQ(SCR_STARTSIZEOBJECT(w, 0x00FF00), 0);
    ASSERT_EQ(SCR_SIZEOBJECT(w, x2 - 1, (y1 + y2) / 2, 0x00FF00, &x1, &y1, &x2, &y2, nullptr, nullptr), 0);
    ASSERT_EQ(SCR_SIZEOBJECT(w, dx(30), (y1 + y2) / 2 + 7, 0x00FF00, &x1, &y1, &x2, &y2, nullptr, nullptr), 0);
    ASSERT_EQ(SCR_STOPSIZEOBJECT(w, 0x0000FF, &x1, &y1, &x2, &y2, nullptr, nullptr), 0);
    SCR_DESELECTOBJECT(w);
    EXPECT_EQ(x2, dx(30)) << "only the right edge moved";
    EXPECT_EQ(y1, dy(80));
    EXPECT_EQ(y2, dy(-20));
    ASSERT_EQ(run(w, tasks::kx_Kanten, o), 0);
    EXPECT_NEAR(o.kx, measured, kEdgeTolPx * kMmPerPx);

    // Read its parameters in pixels and in millimetres.
    int32_t colour = 0;
    float angle = 0, radius = 0;
    ASSERT_EQ(SCR_GETOBJECTPARAMS(w, &colour, &angle, &radius, &x1, &y1, &x2, &y2), 0);
    EXPECT_EQ(x1, dx(-50));
    EXPECT_EQ(x2, dx(30));
    float mx1, my1, mx2, my2;
    ASSERT_EQ(SCR_GETOBJECTPARAMSREALWORLD(w, &colour, &angle, &radius, &mx1, &my1, &mx2, &my2), 0);
    EXPECT_NEAR(mx1, -50 * kMmPerPx, 1e-6);
    EXPECT_NEAR(my1, 80 * kMmPerPx, 1e-6);
    EXPECT_NEAR(mx2, 30 * kMmPerPx, 1e-6);
    EXPECT_NEAR(my2, -20 * kMmPerPx, 1e-6);

    // Place it in millimetres over the other half of the edge and measure there.
    ASSERT_EQ(SCR_SETOBJECTPARAMSREALWORLD(w, 0x0000FF, 0, 0, -0.3f, -0.6f, 0.9f, -1.8f), 0);
    ASSERT_EQ(run(w, tasks::kx_Kanten, o), 0);
    EXPECT_NEAR(o.kx, measured, kEdgeTolPx * kMmPerPx);
    EXPECT_NEAR(slot(w).y1, 256 + 40.0, 1e-3);
}

TEST_F(HostSession, GoniometerDifferencePointsSelectionAndErrorTexts) {
    // A goniometer turned to 30 degrees in the world.
    float xMm = 0, yMm = 0;
    const int32_t gonio = SCR_DEFINEGONIOMETER(dx(0), dy(0), 0, &xMm, &yMm);
    EXPECT_EQ(xMm, 0.0f);
    ASSERT_EQ(SCR_SETOBJECTPARAMS(gonio, 0x00FFFF, 30.0f, 0, 0, 0), 0);
    int32_t colour = 0;
    float angle = 0, radius = 0, x1, y1, x2, y2;
    ASSERT_EQ(SCR_GETOBJECTPARAMSREALWORLD(gonio, &colour, &angle, &radius, &x1, &y1, &x2, &y2), 0);
    EXPECT_NEAR(angle, 30.0, 1e-4);
    EXPECT_NEAR((y2 - y1) / (x2 - x1), std::tan(30.0 * M_PI / 180.0), 1e-3);

    // Difference points 2 mm apart in x: 133.33 pixels of 15 µm.
    const int32_t diff = SCR_DEFINEDIFFPOINTSX(dx(-60), dy(0), 0, nullptr, nullptr);
    ASSERT_EQ(SCR_SIZEOBJECT(diff, dx(-60 - 133.333), dy(0), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(SCR_GETOBJECTPARAMSREALWORLD(diff, &colour, &angle, &radius, &x1, &y1, &x2, &y2), 0);
    EXPECT_NEAR(radius, 133 * kMmPerPx, 1e-6) << "whole pixels: 1.995 mm";
    EXPECT_NEAR(slot(diff).distance, 133 * kMmPerPx, 1e-6);

    // Select, deselect and delete by point and number.
    int32_t cls = 0;
    EXPECT_EQ(SCR_SELECT(dx(0), dy(0), &cls, 0x00FF00), gonio);
    EXPECT_EQ(cls, 2);
    EXPECT_EQ(SCR_DESELECT(dx(0), dy(0)), gonio);
    EXPECT_EQ(SCR_DELETE(gonio), 0);
    EXPECT_EQ(SCR_SELECT(dx(0), dy(0), &cls, 0x00FF00), 408);
    int32_t count = 0;
    SCR_OBJECTCOUNT(2, &count);
    EXPECT_EQ(count, 0);

    // The host shows the text of the last failure in the station's language.
    plat::profileWrite("ERRORD", "408", "Kein Objekt an dieser Stelle");
    plat::profileWrite("ERRORE", "408", "No object at this point");
    zvktest::ScriptedMessageBox box;
    EXPECT_EQ(UTI_MELDEERROR(408), 0);
    plat::profileWrite("SYSTEM", "SPRACHE", "E");
    EXPECT_EQ(UTI_MELDEERROR(408), 0);
    ASSERT_EQ(box.shown.size(), 2u);
    EXPECT_EQ(box.shown[0].text, "Kein Objekt an dieser Stelle");
    EXPECT_EQ(box.shown[1].text, "No object at this point");
}

// The live thread draws the store while the host measures and drags through
// the exports: every change is made under the library lock (ThreadSanitizer
// checks that no drawing sees a change in progress).
TEST_F(HostSession, LiveDrawingWhileTheHostMeasuresAndDrags) {
    show(synth::render(synth::darkWedge(5.31, -6.9, 30.0, 120.0)));
    std::atomic<bool> stop{false};
    std::thread live([&] {
        const int32_t bmp = plat::createBitmap(512, 512);
        while (!stop.load()) scr::DrawAllObjects(bmp);
        plat::deleteBitmap(bmp);
    });
    const int32_t w = windowOver(-80, -80, 80, 80);
    const int32_t gonio = SCR_DEFINEGONIOMETER(100, 100, 0, nullptr, nullptr);
    for (int i = 0; i < 12; ++i) {
        TaskOut o;
        EXPECT_EQ(run(w, i % 2 == 0 ? tasks::kx_Schnittpunkt : tasks::kx_Kanten, o), 0);
        SCR_STARTMOVEOBJECT(gonio, 0x00FF00);
        SCR_MOVEOBJECT(gonio, 100 + i, 120, 0x00FF00, nullptr, nullptr, nullptr, nullptr);
        SCR_STOPMOVEOBJECT(gonio, 0x0000FF, nullptr, nullptr, nullptr, nullptr);
        SCR_SIZEOBJECT(gonio, 200, 100 + 5 * i, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        SCR_SETOBJECTPARAMSREALWORLD(gonio, 0, static_cast<float>(10 * i), 0, -1.0f, 1.0f, 0, 0);
        if (i % 4 == 3) SCR_DELETE(slot(w).lineChild1);
    }
    stop = true;
    live.join();
}

}  // namespace

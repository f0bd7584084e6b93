// Guards the results of the window tasks and the measuring exports bit for
// bit: each row runs one task (or export) on a synthetic scene under an
// uneven reference, as a host calls it, and compares every output with the
// results the library gave on the same scene before a measurement read only
// what its window covers. Windows lie everywhere a margin could be wrong:
// small ones, single rows and columns, windows against the picture's
// limits, reference points of the distance tasks outside their window's
// rows. A change that moves any output by one bit fails here; a deliberate
// change of the engine's results records the new values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "measure/mov_circle.h"
#include "measure/mov_edges.h"
#include "measure/mov_lines.h"
#include "measure/mov_tool.h"
#include "tests/measure/measure_fixture.h"
#include "platform/profile.h"
#include "tests/support/measuring_station.h"
#include "tests/support/scro_fixture.h"
#include "tests/support/synthetic.h"

namespace {

constexpr int32_t kThreshold = zvktest::kSceneThreshold;

// FNV-1a over the bytes of every output, in a fixed order.
class Digest {
public:
    template <typename T>
    void add(const T& v) {
        const auto* p = reinterpret_cast<const unsigned char*>(&v);
        for (size_t i = 0; i < sizeof(T); ++i) h_ = (h_ ^ p[i]) * 1099511628211ull;
    }
    void addList(const EdgePointList& list) {
        add(list.count);
        const int32_t n = std::clamp<int32_t>(list.count, 0, ZVK_EDGE_POINT_LIST_CAPACITY);
        for (int32_t i = 0; i < n; ++i) add(list.points[i]);
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 1469598103934665603ull;
};

// Lighting falling off unevenly towards the picture's corners, different in
// every row, so a reference byte read from a wrong row changes the result.
uint8_t light(int x, int y) { return static_cast<uint8_t>(150 + ((x * 7 + y * 13) & 63)); }

// The scene under the uneven light, in the active buffer.
void showLit(const synth::Shape& shape) {
    synth::Picture p = synth::render(shape);
    for (int y = -256; y <= 255; ++y)
        for (int x = -256; x <= 255; ++x) {
            uint8_t& g = p[(y + 256) * 512 + x + 256];
            g = static_cast<uint8_t>(g * light(x, y) / 255);
        }
    zvktest::showInActiveBuffer(p);
}

class TaskResults : public zvktest::ScreenObjectsTest {
protected:
    void SetUp() override {
        restart({"silent=1"});
        ASSERT_NO_FATAL_FAILURE(zvktest::startMeasuringStation());
        // The uneven light as the reference picture.
        for (int y = -256; y <= 255; ++y)
            for (int x = -256; x <= 255; ++x) LED_SETLEDPIXLIN((y + 256) * 512 + x + 256, light(x, y));
    }
};

struct TaskRow {
    const char* name;
    int scene;
    int left, bottom, right, top;  // centred picture pixels
    int32_t task;
    int32_t snl;
    float kx, ky;  // the reference point of the distance tasks
};

const synth::Shape& scene(int n) {
    static const std::vector<synth::Shape> scenes = {
        synth::darkHalfPlane(120.0, 0.27),                           // 0: a straight edge at 30 degrees
        synth::darkWedge(5.31, -6.9, 30.0, 120.0),                   // 1: a corner
        synth::darkDisc(0.3, -59.7, 100.0),                          // 2: a half circle
        synth::roundedWedge(-30.0, 0.0, -25.0, 25.0, 400.0 / 15.0),  // 3: a tool tip
        synth::darkDisc(50.3, -50.2, 150.0),                         // 4: a calibration ball
        synth::darkHalfPlane(0.0, 10.27),                            // 5: a vertical edge
        synth::darkHalfPlane(90.0, -240.4),                          // 6: a horizontal edge near the bottom
        synth::darkDisc(0.3, -245.7, 240.0),                         // 7: a large arc over the whole picture
        synth::darkHalfPlane(200.0, 3.3),                            // 8: an edge at 110 degrees
    };
    return scenes.at(n);
}

// The digests of every row's outputs, recorded while each measurement
// worked on a copy of the whole picture and the whole reference.
const std::map<std::string, uint64_t>& recorded() {
    static const std::map<std::string, uint64_t> r = {
        {"angle_20", 0xe2841d81b89ea6beull},
        {"angle_75", 0x80485198bb0783dcull},
        {"angle_corner", 0x2abb84eb35283805ull},
        {"angle_110", 0xec4e6aeb7638adcdull},
        {"radius_half_circle", 0xa1507a3338aa035full},
        {"radius_20", 0x6ac2444c4dc14483ull},
        {"radius_40", 0x897f24c3e708994full},
        {"radius_largest_window", 0xa6bedd40d6d3c65eull},
        {"radius_all_half_circle", 0x626cd7bdae3f9f50ull},
        {"edge_20", 0x6afa42e1dd91ebb4ull},
        {"edge_at_top", 0x80dd298bb817680eull},
        {"edge_at_bottom", 0xd7f112bdb389b2d9ull},
        {"edge_direction_3", 0x0b96e7d6bbf53eb3ull},
        {"corner_80", 0x692481b3540de0efull},
        {"corner_20", 0x16cb7c48f83fba9aull},
        {"corner_40", 0x0c7946fb3916e13cull},
        {"w1x", 0x0506433d1b89f5a5ull},
        {"w2x", 0x5e31b2b09d27ec11ull},
        {"w1y", 0xae06f91ab5d1575dull},
        {"w2y", 0x0c9ce7cc9f2ea608ull},
        {"xabs_row", 0x498458736f4dd127ull},
        {"xabs_row_reference_above", 0xd7c5f650478364d6ull},
        {"xabs_row_reference_below", 0xf3fd5029fd02e481ull},
        {"xabs_20", 0x9ddd88d5f8b98240ull},
        {"xabs_tilted_reference_above", 0x91f38e9eb758b442ull},
        {"xabs_tilted_reference_below", 0xa7d5ce7149c56bcbull},
        {"yabs_row", 0x2cdd15d159530c06ull},
        {"yabs_column_elsewhere", 0x8e0605d132603ac8ull},
        {"yabs_single_row", 0x3120f54d08c0f09full},
        {"yabs_tilted_column_elsewhere", 0xc7ae9aec4068a06eull},
        {"yabs_tilted_column_at_left", 0x89a31ca54ed59404ull},
        {"xmittel", 0x171bb79dc8e18503ull},
        {"ymittel", 0x171bb79dc8e18503ull},
        {"ball_h", 0xef18aab89aedca7bull},
        {"ball_v", 0xef18aab89aedca7bull},
        {"tool", 0x44ca09436dfa6973ull},
        {"one_angle", 0xacb0e4bf39316094ull},
        {"one_angle_20", 0xbac444b7a26cb66cull},
        {"no_edge", 0x16cb7c48f83fba9aull},
        {"no_edge_angle", 0x16cb7c48f83fba9aull},
        {"suchwerk", 0x84997cd8bbf40adfull},
        {"suchwerk_single_row", 0xea826e64c74cad0bull},
        {"kantenpixel", 0xf4afe87c832e0a74ull},
        {"subpixknt", 0x0dab4b306b75b6c7ull},
        {"subpix_y", 0x90bade3ef78454f8ull},
        {"messwinkel_corner", 0x9f970f740f99f99dull},
        {"messangles_20", 0x058e590fd80627c3ull},
        {"mess1winkel", 0xe41672ac77c9035aull},
        {"grauwerte", 0x31cf597aa0639506ull},
        {"grauwerte_x", 0x658ead4e161d8028ull},
        {"grauwerte_y", 0x2643d432a2fa74e6ull},
    };
    return r;
}

void expectRecorded(const std::string& name, uint64_t digest) {
    const auto it = recorded().find(name);
    ASSERT_NE(it, recorded().end()) << "no recorded results for " << name;
    EXPECT_EQ(digest, it->second) << name << ": the outputs changed";
}

// One task on each scene and window.
const std::vector<TaskRow>& taskRows() {
    static const std::vector<TaskRow> rows = {
        {"angle_20", 0, -10, -10, 10, 10, 0, -1, 0, 0},
        {"angle_75", 0, -75, -75, 75, 75, 0, -1, 0, 0},
        {"angle_corner", 1, -80, -80, 80, 80, 0, -1, 0, 0},
        {"angle_110", 8, -40, -40, 40, 40, 0, -1, 0, 0},
        {"radius_half_circle", 2, -120, -60, 120, 60, 1, -1, 0, 0},
        {"radius_20", 2, -10, 30, 10, 50, 1, -1, 0, 0},
        {"radius_40", 2, -20, 25, 20, 50, 1, -1, 0, 0},
        {"radius_largest_window", 7, -246, -246, 245, 245, 10, -1, 0, 0},
        {"radius_all_half_circle", 2, -120, -60, 120, 60, 10, -1, 0, 0},
        {"edge_20", 0, -10, -10, 10, 10, 2, -1, 0, 0},
        {"edge_at_top", 5, 0, 225, 20, 245, 2, -1, 0, 0},
        {"edge_at_bottom", 6, -10, -246, 10, -230, 2, -1, 0, 0},
        {"edge_direction_3", 5, -20, -20, 30, 20, 2, 3, 0, 0},
        {"corner_80", 1, -80, -80, 80, 80, 3, -1, 0, 0},
        {"corner_20", 1, -5, -17, 15, 3, 3, -1, 0, 0},
        {"corner_40", 1, -15, -27, 25, 13, 3, -1, 0, 0},
        {"w1x", 1, -80, -80, 80, 80, 4, -1, 0, 0},
        {"w2x", 1, -80, -80, 80, 80, 5, -1, 0, 0},
        {"w1y", 1, -80, -80, 80, 80, 6, -1, 0, 0},
        {"w2y", 1, -80, -80, 80, 80, 7, -1, 0, 0},
        {"xabs_row", 5, -50, 0, 50, 0, 8, -1, 0, 0},
        {"xabs_row_reference_above", 5, -50, 0, 50, 0, 8, -1, 0, 120},
        {"xabs_row_reference_below", 5, -50, 10, 50, 30, 8, 3, 5, -200},
        {"xabs_20", 5, 0, -10, 20, 10, 8, -1, 3, 4},
        {"xabs_tilted_reference_above", 8, -50, 0, 50, 0, 8, -1, 0, 120},
        {"xabs_tilted_reference_below", 8, -50, 0, 50, 0, 8, -1, 0, -100},
        {"yabs_row", 6, -5, -245, -5, -200, 9, -1, 0, 0},
        {"yabs_column_elsewhere", 6, 0, -246, 0, -220, 9, -1, 100, 0},
        {"yabs_single_row", 5, -20, 0, 20, 0, 9, -1, 0, 0},
        {"yabs_tilted_column_elsewhere", 0, 0, -10, 0, 80, 9, -1, 100, 0},
        {"yabs_tilted_column_at_left", 0, 0, -200, 0, 0, 9, -1, -240, 0},
        {"xmittel", 5, -50, -20, 50, 20, 11, -1, 0, 0},
        {"ymittel", 6, -20, -246, 20, -200, 12, -1, 0, 0},
        {"ball_h", 4, -120, -120, 110, 120, 13, -1, 0, 0},
        {"ball_v", 4, -120, -120, 110, 120, 14, -1, 0, 0},
        {"tool", 3, -100, -80, 100, 80, 15, -1, 0, 0},
        {"one_angle", 0, -75, -75, 75, 75, 16, -1, 0, 0},
        {"one_angle_20", 0, -10, -10, 10, 10, 16, -1, 0, 0},
        {"no_edge", 0, 100, 100, 120, 120, 2, -1, 0, 0},
        {"no_edge_angle", 0, 100, 100, 120, 120, 0, -1, 0, 0},
    };
    return rows;
}

// The outputs of a task as a host sees them.
uint64_t runTaskRow(const TaskRow& row) {
    showLit(scene(row.scene));
    EXPECT_EQ(SCR_CLEAR(), 0);
    int32_t nr = -1;
    SCR_DEFINEWINDOWATXY(row.left + 256, 256 - row.top, row.right + 256, 256 - row.bottom, 0, &nr);
    EXPECT_GT(nr, 0);
    float r = -9, mpx = -9, mpy = -9, kx = row.kx, ky = row.ky, wi1 = -9, wi2 = -9;
    const int32_t code = SCR_SETWINDOWTASK(nr, row.task, row.snl, &r, &mpx, &mpy, &kx, &ky, &wi1, &wi2);
    Digest d;
    d.add(code);
    for (float v : {r, mpx, mpy, kx, ky, wi1, wi2}) d.add(v);
    return d.value();
}

TEST_F(TaskResults, EveryTaskGivesTheResultsItGaveOnTheWholePicture) {
    for (const TaskRow& row : taskRows()) {
        SCOPED_TRACE(row.name);
        expectRecorded(row.name, runTaskRow(row));
    }
}

// A task that draws debug marks (SYSTEM "KD11" 12) reads copies of the
// pieces of rows it reads, one that draws nothing reads the store: the
// results are the same. (The angle, corner, radius and tool routines pause
// half a second after each marked walk; their rows are left out.)
TEST_F(TaskResults, ATaskThatDrawsGivesTheResultsOfOneThatDoesNot) {
    ASSERT_TRUE(plat::profileWrite("SYSTEM", "KD11", "12"));
    const std::set<int32_t> drawnWithoutPause = {2, 8, 9, 10, 11, 12, 13, 14};
    int rows = 0;
    for (const TaskRow& row : taskRows()) {
        if (!drawnWithoutPause.contains(row.task)) continue;
        SCOPED_TRACE(row.name);
        expectRecorded(row.name, runTaskRow(row));
        ++rows;
    }
    EXPECT_GT(rows, 0);
}

// The exports that measure outside the window tasks, with every output.
struct ExportRow {
    const char* name;
    int scene;
    std::function<void(Digest&)> run;
};

TEST_F(TaskResults, EveryExportGivesTheResultsItGaveOnTheWholePicture) {
    auto list = std::make_unique<EdgePointList>();
    auto angles = [&](auto fn, int x1, int y1, int x2, int y2, uint8_t trace) {
        return [=, &list](Digest& d) {
            double a1 = 0, a2 = 0, ix = 0, iy = 0;
            float m1 = 0, c1 = 0, m2 = 0, c2 = 0;
            int32_t p[8] = {};
            d.add(fn(x1, y1, x2, y2, kThreshold, kThreshold, 0, trace, list.get(), &a1, &a2, &ix, &iy, &m1, &c1, &m2,
                     &c2, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7]));
            for (double v : {a1, a2, ix, iy}) d.add(v);
            for (float v : {m1, c1, m2, c2}) d.add(v);
            d.add(p);
            d.addList(*list);
        };
    };
    const ExportRow rows[] = {
        {"suchwerk", 1, [](Digest& d) {
             int32_t p[6] = {};
             MOV_SUCHWERK(&p[0], &p[1], &p[2], &p[3], kThreshold, -30, 20, 30, -40, &p[4], &p[5], 0);
             d.add(p);
         }},
        {"suchwerk_single_row", 5, [](Digest& d) {
             int32_t p[6] = {};
             MOV_SUCHWERK(&p[0], &p[1], &p[2], &p[3], kThreshold, -30, 7, 30, 7, &p[4], &p[5], 0);
             d.add(p);
         }},
        {"kantenpixel", 0, [&](Digest& d) {
             d.add(MOV_GETKANTENPIXEL(-30, -30, 30, 30, -30, 17, kThreshold, kThreshold, list.get(), 0));
             d.addList(*list);
         }},
        {"subpixknt", 0, [](Digest& d) {
             float x = 0, y = 0;
             d.add(MOV_SUBPIXKNT(0, 1, kThreshold, kThreshold, 0, 0, &x, &y));
             d.add(x);
             d.add(y);
         }},
        {"subpix_y", 6, [](Digest& d) {
             float x = 0, y = 0;
             d.add(MOV_SUBPIX(4, -240, kThreshold, 1, 0, &x, &y));
             d.add(x);
             d.add(y);
         }},
        {"messwinkel_corner", 1, angles(&MOV_MESSWINKEL, -80, -80, 80, 80, 1)},
        {"messangles_20", 1, angles(&MOV_MESSANGLES, -5, -17, 15, 3, 1)},
        {"mess1winkel", 8, angles(&MOV_MESS1WINKEL, -40, -40, 40, 40, 1)},
        {"grauwerte", 1, [](Digest& d) {
             int32_t sx = 0, sy = 0;
             d.add(MOV_GRAUWERTEPROMY(-60, -60, 60, 60, kThreshold, kThreshold, 0, &sx, &sy));
             d.add(sx);
             d.add(sy);
         }},
        {"grauwerte_x", 5, [](Digest& d) {
             int32_t s = 0;
             d.add(MOV_GRAUWERTEPROMYINX(-20, -3, 30, 3, 0, 0, 0, &s));
             d.add(s);
         }},
        {"grauwerte_y", 6, [](Digest& d) {
             int32_t s = 0;
             d.add(MOV_GRAUWERTEPROMYINY(-3, -246, 3, -200, 0, 0, 0, &s));
             d.add(s);
         }},
    };
    for (const ExportRow& row : rows) {
        SCOPED_TRACE(row.name);
        showLit(scene(row.scene));
        Digest d;
        row.run(d);
        expectRecorded(row.name, d.value());
    }
}

// A routine that takes a contour list, as a host calls it (an export) or as
// the window tasks run it (the routine on an input); it puts its outputs
// into the digest and returns its code. The list is the caller's: the window
// tasks hand every routine the same list, never cleared in between.
struct ListRow {
    const char* name;
    int scene;
    bool found;  // the routine succeeds, so its contour is compared too
    std::function<int32_t(EdgePointList&, Digest&)> run;
};

void addAngles(Digest& d, const mov::AngleResult& r) {
    for (double v : {r.angle1, r.angle2, r.ix, r.iy}) d.add(v);
    for (float v : {r.m1, r.c1, r.m2, r.c2}) d.add(v);
    for (int32_t v : {r.a1x, r.a1y, r.a2x, r.a2y, r.b1x, r.b1y, r.b2x, r.b2y}) d.add(v);
}

TEST_F(TaskResults, NoRoutineReadsAContourRecordItDidNotWrite) {
    constexpr float kUm = zvktest::kSceneUmPerPx;
    auto angleExport = [](auto fn, int x1, int y1, int x2, int y2) {
        return [=](EdgePointList& list, Digest& d) {
            mov::AngleResult r;
            const int32_t code = fn(x1, y1, x2, y2, kThreshold, kThreshold, 0, 1, &list, &r.angle1, &r.angle2, &r.ix,
                                    &r.iy, &r.m1, &r.c1, &r.m2, &r.c2, &r.a1x, &r.a1y, &r.a2x, &r.a2y, &r.b1x, &r.b1y,
                                    &r.b2x, &r.b2y);
            addAngles(d, r);
            return code;
        };
    };
    auto pointLineExport = [](int32_t task, int x1, int y1, int x2, int y2) {
        return [=](EdgePointList& list, Digest& d) {
            double a[4] = {};
            int32_t p[8] = {};
            const int32_t code = MOV_MESSPUNKTLINIE(x1, y1, x2, y2, task, kThreshold, kThreshold, 0, &list, &a[0], &a[1],
                                                    &a[2], &a[3], &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7]);
            d.add(a);
            d.add(p);
            return code;
        };
    };
    auto radiusExport = [](uint8_t whole, int x1, int y1, int x2, int y2) {
        return [=](EdgePointList& list, Digest& d) {
            double r = 0;
            int32_t cx = 0, cy = 0;
            const int32_t code = MOV_MESSRADI(x1, y1, x2, y2, kThreshold, kThreshold, kUm, kUm, 0, whole, &list, &r, &cx, &cy);
            d.add(r);
            d.add(cx);
            d.add(cy);
            return code;
        };
    };
    auto toolExport = [](int x1, int y1, int x2, int y2) {
        return [=](EdgePointList& list, Digest& d) {
            double r = 0, tipX = 0, tipY = 0;
            int32_t cx = 0, cy = 0;
            const int32_t code =
                MOV_MESSTOOLRADIDIST(x1, y1, x2, y2, kThreshold, kThreshold, kUm, kUm, 0, &list, &r, &tipX, &tipY, &cx, &cy);
            for (double v : {r, tipX, tipY}) d.add(v);
            d.add(cx);
            d.add(cy);
            return code;
        };
    };
    // The routines themselves, on an input of the scene under even light and
    // an engine state of their own.
    using Routine = std::function<mov::Outcome(measuretest::Scene&, EdgePointList&, Digest&)>;
    auto onInput = [](int sceneNo, Routine routine) {
        return [=](EdgePointList& list, Digest& d) {
            measuretest::Scene s(scene(sceneNo));
            return mov::toExportCode(routine(s, list, d));
        };
    };
    auto angleRoutine = [](auto fn, mov::Window w) {
        return [=](measuretest::Scene& s, EdgePointList& list, Digest& d) {
            mov::AngleResult r;
            const mov::Outcome o = fn(s.input(), s.state(), w, kThreshold, kThreshold, true, list, r);
            addAngles(d, r);
            return o;
        };
    };
    const ListRow rows[] = {
        {"messwinkel_edge", 0, true, angleExport(&MOV_MESSWINKEL, -40, -40, 40, 40)},
        {"messwinkel_corner", 1, true, angleExport(&MOV_MESSWINKEL, -80, -80, 80, 80)},
        {"messwinkel_no_edge", 0, false, angleExport(&MOV_MESSWINKEL, 100, 100, 120, 120)},
        {"messangles_40", 1, true, angleExport(&MOV_MESSANGLES, -15, -27, 25, 13)},
        {"messangles_on_a_straight_edge", 0, true, angleExport(&MOV_MESSANGLES, -40, -40, 40, 40)},
        {"mess1winkel", 8, true, angleExport(&MOV_MESS1WINKEL, -40, -40, 40, 40)},
        {"punktlinie_w1x", 1, true, pointLineExport(4, -80, -80, 80, 80)},
        {"punktlinie_w2y", 1, true, pointLineExport(7, -80, -80, 80, 80)},
        {"punktlinie_no_edge", 0, false, pointLineExport(5, 100, 100, 120, 120)},
        {"messradi_half_circle", 2, true, radiusExport(0, -120, -60, 120, 60)},
        {"messradi_whole_contour", 2, true, radiusExport(1, -120, -60, 120, 60)},
        {"messradi_largest_window", 7, true, radiusExport(1, -246, -246, 245, 245)},
        {"messradi_no_edge", 2, false, radiusExport(0, 150, 150, 200, 200)},
        {"tool", 3, true, toolExport(-100, -80, 100, 80)},
        {"tool_on_a_straight_edge", 0, false, toolExport(-40, -40, 40, 40)},
        {"kantenpixel", 0, true, [](EdgePointList& list, Digest&) {
             // From the border point the walk round the window finds, as a host does.
             int32_t p[6] = {};
             MOV_SUCHWERK(&p[0], &p[1], &p[2], &p[3], kThreshold, -30, 30, 30, -30, &p[4], &p[5], 0);
             return MOV_GETKANTENPIXEL(-30, -30, 30, 30, p[0], p[1], kThreshold, kThreshold, &list, 0);
         }},
        {"routine_angle", 0, true, onInput(0, angleRoutine(&mov::measureAngle, {-10, -10, 10, 10}))},
        {"routine_corner", 1, true, onInput(1, angleRoutine(&mov::measureCorner, {-15, -27, 25, 13}))},
        {"routine_one_angle", 8, true, onInput(8, angleRoutine(&mov::measureOneAngle, {-40, -40, 40, 40}))},
        {"routine_point_line", 1, true, onInput(1, [](measuretest::Scene& s, EdgePointList& list, Digest& d) {
             mov::PointLineResult r;
             const mov::Outcome o = mov::measurePointLine(s.input(), s.state(), {-80, -80, 80, 80}, 6, kThreshold,
                                                          kThreshold, list, r);
             for (double v : {r.angle1, r.angle2, r.ix, r.iy}) d.add(v);
             for (int32_t v : {r.a1x, r.a1y, r.a2x, r.a2y, r.b1x, r.b1y, r.b2x, r.b2y}) d.add(v);
             return o;
         })},
        {"routine_radius", 2, true, onInput(2, [](measuretest::Scene& s, EdgePointList& list, Digest& d) {
             double r = 0;
             int32_t cx = 0, cy = 0;
             const mov::Outcome o = mov::measureRadius(s.input(), s.state(), {-120, -60, 120, 60}, kThreshold, kThreshold,
                                                       kUm, kUm, false, list, r, cx, cy);
             d.add(r);
             d.add(cx);
             d.add(cy);
             return o;
         })},
        {"routine_tool", 3, true, onInput(3, [](measuretest::Scene& s, EdgePointList& list, Digest& d) {
             mov::ToolResult t;
             const mov::Outcome o =
                 mov::measureTool(s.input(), s.state(), {-100, -80, 100, 80}, kThreshold, kThreshold, kUm, kUm, list, t);
             for (double v : {t.r, t.tipX, t.tipY}) d.add(v);
             d.add(t.cx);
             d.add(t.cy);
             return o;
         })},
    };
    // A list as it was allocated: zeroed, or left over from anything.
    const unsigned char fills[] = {0x00, 0xA5, 0x5A};
    for (const ListRow& row : rows) {
        SCOPED_TRACE(row.name);
        showLit(scene(row.scene));
        uint64_t first = 0;
        for (unsigned char fill : fills) {
            SCOPED_TRACE(static_cast<int>(fill));
            auto list = std::make_unique<EdgePointList>();
            std::memset(list.get(), fill, sizeof(EdgePointList));
            Digest d;
            const int32_t code = row.run(*list, d);
            d.add(code);
            ASSERT_EQ(code == 0, row.found) << "code " << code;
            // A failed routine may leave the list as it found it; a success
            // hands its contour on.
            if (code == 0) d.addList(*list);
            if (fill == fills[0])
                first = d.value();
            else
                EXPECT_EQ(d.value(), first);
        }
    }
}

}  // namespace

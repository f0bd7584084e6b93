// The station the pixel-size calibration tests (KX_CALIBRATE2) run on: the
// simulated camera films a calibration part of known size at a known pixel
// size, a bright hole, 200 pixels across, centred on the picture, in a dark
// plate. Window A finds the upper left of the hole (its leftmost and topmost
// points), window B the lower right, so the edge points lie exactly 200
// pixels apart in x and in y.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ZVK_KXBd.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/kx/con_record.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/synthetic.h"

namespace calibtest {

constexpr double kUmPerPx = 10.0;    // the pixel size the scene is filmed at
constexpr double kHoleRadius = 100;  // pixels
constexpr double kNominalMm = 2 * kHoleRadius * kUmPerPx / 1000.0;
constexpr int kDark = 3, kBright = 253;  // the edge threshold 128 lies near half-way
// The calibration's tolerance: a fifteenth of a pixel on the distance, as a
// pixel size (plus the three decimals the settings file keeps).
constexpr double kSizeTolerance = kUmPerPx / 15.0 / (2 * kHoleRadius) + 0.0006;
// A measured edge-point distance against the truth: a third of a pixel (a
// trial pixel size 10 % off is 20 pixels off).
constexpr double kDistanceTolerance = kUmPerPx / 3.0 / 1000.0;
// A nominal distance 20 % too long: from the scene's true pixel size each
// pass stores a pixel size further from the truth.
constexpr double kWrongNominalMm = kNominalMm * 1.2;
// The gain search on this still scene agrees after one pass: two automatic
// settings, each handling the host's messages after the 2 x 16 pictures it
// lets through, then one pump; each calibration pass after it pumps once.
constexpr int kGainSearchPumps = 2 * 2 * 16 + 1;

// The hole's centre lies on a pixel corner, so its leftmost, rightmost,
// topmost and bottommost points lie on pixel borders: a full grey step
// across the edge there.
inline fgsim::Scene holeScene() {
    synth::Render how;
    how.dark = kDark;
    how.bright = kBright;
    return zvktest::frameBufferScene(synth::render(synth::darkDisc(0.5, 0.5, kHoleRadius).invert(), how));
}

inline std::string logPath() { return plat::fixedPath("c:\\kalib.log"); }
inline std::string settingsPath() { return plat::settingsFilePath("ZVK_KX.ini"); }
// Where the calibration keeps the record it began from while it runs.
inline std::string keptRecordPath() { return plat::settingsFilePath("ZVK_KX.ini.before-calibration"); }
// What a kept file that could not be put back is renamed to, the first time.
inline std::string setAsidePath() { return keptRecordPath() + ".not-put-back.1"; }

inline bool somethingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

inline bool sameRecord(const TConRecord& a, const TConRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

inline std::string recordText(const TConRecord& c) {
    return std::to_string(c.GrauKanteX) + " " + std::to_string(c.GrauKanteY) + " " + std::to_string(c.uProPiX) + " " +
           std::to_string(c.uProPiY) + " " + std::to_string(c.Us) + " " + std::to_string(c.Os) + " " +
           std::to_string(c.GwXProMy) + " " + std::to_string(c.GwYProMy);
}

// A station calibrated right (10 um, the scene's truth) with thresholds and
// source settings of its own, stored whatever the settings held; the record
// as the file holds it.
inline TConRecord rightStation() {
    const float size = static_cast<float>(kUmPerPx);
    const TConRecord con{100, 101, size, size, 4, 38, 2.84f, 4.5f};
    EXPECT_EQ(ZVK_INITYP_PUTCON(&con), 0);
    return zvktest::storedCon();
}

// The distances in x and y between the hole's upper-left and lower-right
// edge points as a host measures them now, with the record in effect in the
// library: the objects' store begun anew and the calibration's two windows
// made in it, the edge task on each.
struct Distances {
    double x = NAN, y = NAN;
};
inline Distances measuredDistances() {
    zvktest::stopLive();
    KXB_GETFRAME();
    SCR_INITIALIZE();
    int32_t a = -1, b = -1;
    EXPECT_EQ(SCR_DEFINEWINDOWATXY(106, 104, 306, 304, 0xFF0000, &a), 0);
    EXPECT_EQ(SCR_DEFINEWINDOWATXY(206, 204, 406, 404, 0xFF0000, &b), 0);
    float r = 0, mpx = 0, mpy = 0, wi1 = 0, wi2 = 0, ax = 0, ay = 0, bx = 0, by = 0;
    const int32_t edges = 2;  // kx_Kanten
    EXPECT_EQ(SCR_SETWINDOWTASK(a, edges, -1, &r, &mpx, &mpy, &ax, &ay, &wi1, &wi2), 0);
    EXPECT_EQ(SCR_SETWINDOWTASK(b, edges, -1, &r, &mpx, &mpy, &bx, &by, &wi1, &wi2), 0);
    SCR_DELETE(a);
    SCR_DELETE(b);
    return {std::fabs(static_cast<double>(ax) - bx), std::fabs(static_cast<double>(ay) - by)};
}

// The message boxes shown, as "caption:text".
inline std::vector<std::string> g_boxes;

inline std::vector<std::string> boxesWithCaption(const std::string& caption) {
    std::vector<std::string> out;
    for (const std::string& b : g_boxes)
        if (b.rfind(caption + ":", 0) == 0) out.push_back(b.substr(caption.size() + 1));
    return out;
}

// The calibrating station: the scene through a flat reference picture, the
// gain search kept short, message boxes answered and noted.
class CalibrateTest : public zvktest::StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        plat::profileWrite("SYSTEM", "BUFFERS", "2");
        plat::profileWrite("SYSTEM", "SubP", "1");  // linear interpolation between the two pixels
        plat::profileWrite("BEL", "os", "63");      // the gain search starts (and stays) at gain 0
        g_boxes.clear();
        plat::setMessageBoxHook([](const std::string& text, const std::string& caption, int) {
            g_boxes.push_back(caption + ":" + text);
            return plat::kIdOk;
        });
        // A flat reference picture, so the measurements see the levels as filmed.
        zvktest::film(zvktest::uniformScene(255));
        KXB_STOREME();
        ASSERT_EQ(LED_STREUINIT(), 0);
        referenceLevel = zvktest::copyOfBuffer(1)[256 * 512 + 256];
        zvktest::film(holeScene());
    }

    void TearDown() override {
        IO_SETMESSAGEHANDLER(nullptr);
        plat::setMessageBoxHook({});
        plat::setEscapeDown(false);
        StationTest::TearDown();
    }

    // Runs the calibration; progress starts at -1.
    int32_t calibrate(double nominalX, double nominalY) {
        progress = -1;
        return KX_CALIBRATE2(static_cast<float>(nominalX), static_cast<float>(nominalY), &progress, "");
    }

    // The next start, as a host makes it: the library started again, the
    // gain 0, the window.
    void startAgain() {
        ASSERT_EQ(FG_DEINIBS(), 0);
        ASSERT_EQ(KXB_FGINI(), 0);
        KXB_INITISOURCE(63, 0);
        FG_SETWNDHANDLES(window, 0, 0, 0, window, 0, 0, 0, 0);
    }

    // What every ending but an exception leaves: live on, no screen objects.
    static void expectEndSteps() {
        EXPECT_NE(KXB_LIVEON(0), 0) << "live is on afterwards";
        zvktest::stopLive();
        for (int32_t cls = 0; cls <= 3; ++cls) {
            int32_t count = -1;
            EXPECT_EQ(SCR_OBJECTCOUNT(cls, &count), 0);
            EXPECT_EQ(count, 0) << "objects of class " << cls;
        }
    }

    // Grey-value step across the hole's edge in the picture the camera gives
    // now, after the shading correction by the flat reference.
    int correctedContrast() const {
        const std::vector<uint8_t> b = zvktest::copyOfBuffer(1);
        const auto corrected = [&](int g) { return std::min(255, g * 255 / referenceLevel); };
        return corrected(b[256 * 512 + 256]) - corrected(b[106 * 512 + 106]);  // off the dark-count grid
    }

    int32_t progress = -1;
    int referenceLevel = 255;
};

// ---- A calibrating process -------------------------------------------------

// This test program started again as a calibrating process in the same
// settings folder (calibrate_putback_test.cpp): it calibrates from the
// record the settings hold against the nominal distance. Its pump writes
// the number of its first call and of the call it stops in into `mark`; at
// that stop it films a plate without an edge when `edgeLostAtStop`, and then
// waits: to be killed, or until the file `goOn` is there. In the call
// `writeAtPump` (if any), before any stop, one field of the record is written:
// by the child itself as `writer` says ("writer:field", see there), then the
// child makes the file `mark` + ".write" and waits for `mark` + ".written",
// which its starter makes once it has written what it writes itself.
struct ChildCalibration {
    ChildCalibration(int stopAt, std::string markFile) : stopAtPump(stopAt), mark(std::move(markFile)) {}
    int stopAtPump = 0;  // 0: it does not stop
    std::string mark;
    long pumpPauseMs = 0;  // a pause in every other pump call, for kills timed from outside
    int writeAtPump = 0;
    std::string writer;
    bool edgeLostAtStop = false;
    std::string goOn;
    double nominalMm = kWrongNominalMm;
};
pid_t startCalibration(const ChildCalibration& how);

// The pump call the mark file names, once it names `call` or a later one (0
// when it never does).
inline int waitForMark(const std::string& mark, int call) {
    const double deadline = plat::nowMs() + 120000;
    while (plat::nowMs() < deadline) {
        const std::string text = zvktest::readFile(mark);
        if (!text.empty() && std::atoi(text.c_str()) >= call) return std::atoi(text.c_str());
        plat::sleepMs(10);
    }
    return 0;
}

}  // namespace calibtest

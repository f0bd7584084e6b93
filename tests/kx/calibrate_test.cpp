// The pixel-size calibration (KX_CALIBRATE2) on the simulated camera. The
// camera films a calibration part of known size at a known pixel size: a
// bright hole, 200 pixels across, centred on the picture, in a dark plate.
// Window A finds the upper left of the hole (its leftmost and topmost
// points), window B the lower right, so the edge points lie exactly 200
// pixels apart in x and in y.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZVK_KXBd.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/numeric.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/kx/con_record.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/synthetic.h"
#include "tests/support/without_permission_override.h"

namespace {

using zvktest::StationTest;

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

std::vector<std::string> g_boxes;

// The hole's centre lies on a pixel corner, so its leftmost, rightmost,
// topmost and bottommost points lie on pixel borders: a full grey step
// across the edge there.
fgsim::Scene holeScene() {
    synth::Render how;
    how.dark = kDark;
    how.bright = kBright;
    return zvktest::frameBufferScene(synth::render(synth::darkDisc(0.5, 0.5, kHoleRadius).invert(), how));
}

std::string logPath() { return plat::fixedPath("c:\\kalib.log"); }

std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    std::istringstream in(zvktest::readFile(logPath()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> boxesWithCaption(const std::string& caption) {
    std::vector<std::string> out;
    for (const std::string& b : g_boxes)
        if (b.rfind(caption + ":", 0) == 0) out.push_back(b.substr(caption.size() + 1));
    return out;
}

// A right-aligned number: blanks, an optional sign, digits, a period and
// exactly `decimals` digits.
bool fixedField(const std::string& f, size_t decimals) {
    const size_t start = f.find_first_not_of(' ');
    if (start == std::string::npos) return false;
    const size_t digits = start + (f[start] == '-' ? 1 : 0);
    const size_t point = f.find('.');
    if (point == std::string::npos || point <= digits || f.size() - point - 1 != decimals) return false;
    const auto allDigits = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (f[i] < '0' || f[i] > '9') return false;
        return true;
    };
    return allDigits(digits, point) && allDigits(point + 1, f.size());
}

// The distances in x and y between the hole's upper-left and lower-right
// edge points as a host measures them now, with the record in effect in the
// library: the calibration's two windows made anew, the edge task on each.
struct Distances {
    double x = NAN, y = NAN;
};
Distances measuredDistances() {
    zvktest::stopLive();
    KXB_GETFRAME();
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

// Where the calibration keeps the record it began from while it runs.
std::string keptRecordPath() { return plat::settingsFilePath("ZVK_KX.ini.before-calibration"); }

// A station calibrated right (10 um, the scene's truth) with thresholds of
// its own; the calibration is then given a nominal distance 20 % too long,
// so each pass stores a pixel size further from the truth.
constexpr double kWrongNominalMm = kNominalMm * 1.2;
TConRecord rightStation() {
    TConRecord con = zvktest::storedCon();
    con.GrauKanteX = 100;
    con.GrauKanteY = 101;
    con.uProPiX = static_cast<float>(kUmPerPx);
    con.uProPiY = static_cast<float>(kUmPerPx);
    EXPECT_EQ(ZVK_INITYP_PUTCON(&con), 0);
    return zvktest::storedCon();
}

bool sameRecord(const TConRecord& a, const TConRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class CalibrateTest : public StationTest {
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

TEST_F(CalibrateTest, ConvergesToThePixelSizeAndSetsTheGreySlopes) {
    struct Case {
        const char* name;
        float startX, startY;
        int debugLevel;
        bool firstPass;  // within tolerance at once: no correction
    };
    for (const Case& c : {Case{"20 % too large, no log", 12.0f, 12.0f, 0, false},
                          Case{"too small in x, too large in y, logged", 8.0f, 11.5f, 1, false},
                          Case{"right at once, no log", 10.0f, 10.0f, 0, true}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(logPath());
        plat::profileWrite("SYSTEM", "KD11", std::to_string(c.debugLevel));
        zvktest::storePixelSizes(c.startX, c.startY);

        ASSERT_EQ(calibrate(kNominalMm, kNominalMm), 0);
        EXPECT_EQ(progress, 55);
        const double contrast = correctedContrast();
        expectEndSteps();
        const Distances measured = measuredDistances();
        EXPECT_NEAR(measured.x, kNominalMm, kDistanceTolerance) << "the calibrated scale is in effect";
        EXPECT_NEAR(measured.y, kNominalMm, kDistanceTolerance);

        const TConRecord con = zvktest::storedCon();
        EXPECT_NEAR(con.uProPiX, kUmPerPx, kSizeTolerance);
        EXPECT_NEAR(con.uProPiY, kUmPerPx, kSizeTolerance);
        EXPECT_EQ(con.GrauKanteX, 128);
        EXPECT_EQ(con.GrauKanteY, 128);
        if (c.firstPass) {
            EXPECT_FLOAT_EQ(con.uProPiX, c.startX) << "no correction";
            EXPECT_FLOAT_EQ(con.uProPiY, c.startY);
        }
        if (c.debugLevel == 0) {
            // The steepest step lies where the hole's edge runs along a pixel
            // border. (With "KD11" set, each picture read blacks out the dark
            // test points of its dark-pixel count, which steepens the steps.)
            EXPECT_NEAR(con.GwXProMy, contrast / con.uProPiX, 1.0 / kUmPerPx);
            EXPECT_NEAR(con.GwYProMy, contrast / con.uProPiY, 1.0 / kUmPerPx);
            EXPECT_FALSE(std::filesystem::exists(logPath()));
            continue;
        }
        EXPECT_GT(con.GwXProMy, contrast / con.uProPiX - 1.0 / kUmPerPx);
        EXPECT_GT(con.GwYProMy, contrast / con.uProPiY - 1.0 / kUmPerPx);
        // One line a pass: dx, dy (10 characters, 5 decimals), ex, ey (10, 6)
        // and the pixel sizes of the pass (7, 3), nothing between them.
        const std::vector<std::string> lines = logLines();
        ASSERT_GT(lines.size(), 3u) << "several correcting passes";
        struct Pass {
            double dx, dy, ex, ey, sizeX, sizeY;
        };
        std::vector<Pass> passes;
        for (const std::string& line : lines) {
            SCOPED_TRACE(line);
            ASSERT_EQ(line.size(), 54u);
            const auto num = [&](size_t at, size_t width, size_t decimals) {
                const std::string f = line.substr(at, width);
                EXPECT_TRUE(fixedField(f, decimals)) << "'" << f << "'";
                return plat::parseDouble(f).value_or(NAN);
            };
            passes.push_back(
                {num(0, 10, 5), num(10, 10, 5), num(20, 10, 6), num(30, 10, 6), num(40, 7, 3), num(47, 7, 3)});
            const Pass& p = passes.back();
            EXPECT_NEAR(p.dx, 2 * kHoleRadius * p.sizeX / 1000.0, 0.0005 + 0.001 * p.sizeX / 10);
            EXPECT_NEAR(p.ex, p.dx - kNominalMm, 0.00001);
            EXPECT_NEAR(p.ey, p.dy - kNominalMm, 0.00001);
        }
        EXPECT_FLOAT_EQ(passes.front().sizeX, c.startX);
        EXPECT_FLOAT_EQ(passes.front().sizeY, c.startY);
        // Each pass corrects by the error over 0.4 mm per micrometre.
        for (size_t k = 1; k < passes.size(); ++k) {
            EXPECT_NEAR(passes[k].sizeX, passes[k - 1].sizeX - passes[k - 1].ex / 0.4, 0.0011) << k;
            EXPECT_NEAR(passes[k].sizeY, passes[k - 1].sizeY - passes[k - 1].ey / 0.4, 0.0011) << k;
        }
        const double t = c.startX / 15.0 / 1000.0;
        EXPECT_LT(std::fabs(passes.back().ex), t);
        EXPECT_LT(std::fabs(passes.back().ey), t);
        EXPECT_FLOAT_EQ(con.uProPiX, static_cast<float>(passes.back().sizeX));
    }
}

TEST_F(CalibrateTest, DistanceFarOffEndsAfterTheFirstPassWithoutCorrection) {
    struct Case {
        const char* name;
        double nominalX, nominalY;
        int32_t expected;
    };
    // The measured distances are kNominalMm each.
    for (const Case& c : {Case{"x 6 mm too short", kNominalMm + 6, kNominalMm, 8},
                          Case{"x too long wins over y too short", kNominalMm - 6, kNominalMm + 6, 9}}) {
        SCOPED_TRACE(c.name);
        plat::profileWrite("SYSTEM", "KD11", "1");
        zvktest::storePixelSizes(10.0f, 10.0f);
        const TConRecord before = zvktest::storedCon();
        EXPECT_EQ(KX_CALIBRATE2(static_cast<float>(c.nominalX), static_cast<float>(c.nominalY), nullptr, nullptr),
                  c.expected);
        expectEndSteps();
        const TConRecord after = zvktest::storedCon();
        EXPECT_FLOAT_EQ(after.uProPiX, before.uProPiX);
        EXPECT_FLOAT_EQ(after.uProPiY, before.uProPiY);
        EXPECT_FLOAT_EQ(after.GwXProMy, before.GwXProMy);
        EXPECT_TRUE(std::filesystem::exists(logPath()));
        EXPECT_TRUE(logLines().empty()) << "the pass ends before its log line";
    }
}

// The host's pump asks for the exit once the first correction is stored: the
// pass whose pump asked still corrects, the next one sees the request and
// corrects once more. From 12 um the error halves each pass (the windows'
// edge points lie 200, not 400, pixels apart): 11, 10.5, 10.25. The
// calibration did not finish, so the record is put back as it was: sizes,
// thresholds and the gain search's source settings.
TEST_F(CalibrateTest, HostExitRequestPutsTheRecordBackAsItWas) {
    zvktest::storePixelSizes(12.0f, 12.0f);
    const TConRecord before = zvktest::storedCon();
    static std::vector<float> stored;
    stored.clear();
    IO_SETMESSAGEHANDLER([] {
        stored.push_back(zvktest::storedCon().uProPiX);
        if (stored.back() != 12.0f) IO_EXITPROC();
    });
    EXPECT_EQ(calibrate(kNominalMm, kNominalMm), -1);
    EXPECT_EQ(progress, 55);
    expectEndSteps();
    ASSERT_FALSE(stored.empty());
    EXPECT_NEAR(stored.back(), 10.5, 0.003) << "the passes stored their corrections";
    const TConRecord con = zvktest::storedCon();
    EXPECT_EQ(std::memcmp(&con, &before, sizeof con), 0);
}

// A full Escape press in the second pass's pump: that pass ends the loop
// after its correction (12 -> 11 -> 10.5). Debug messages at level 88.
TEST_F(CalibrateTest, EscapeEndsAfterThePassThatSawIt) {
    plat::profileWrite("SYSTEM", "KD11", "88");
    plat::setEscapeDown(true);  // held when the calibration starts: not a press for it
    zvktest::storePixelSizes(12.0f, 12.0f);
    IO_SETMESSAGEHANDLER([] {
        plat::setEscapeDown(false);
        if (zvktest::storedCon().uProPiX != 12.0f) {
            plat::setEscapeDown(true);
            plat::setEscapeDown(false);
        }
    });
    EXPECT_EQ(calibrate(kNominalMm, kNominalMm), -1);
    expectEndSteps();
    EXPECT_FLOAT_EQ(zvktest::storedCon().uProPiX, 12.0f) << "put back: the calibration did not finish";
    EXPECT_EQ(boxesWithCaption("calib"), std::vector<std::string>{"status IQ = 0"});
    EXPECT_EQ(boxesWithCaption("kal"),
              (std::vector<std::string>{"status 1:0   status 2:0  0.40000000 0.40000000erg=0",
                                        "status 1:0   status 2:0  0.20000000 0.20000000erg=0", "muss raus wegen esc"}));
}

TEST_F(CalibrateTest, FailingWindowTaskEndsWithoutCorrection) {
    plat::profileWrite("SYSTEM", "KD11", "1");
    zvktest::film(zvktest::uniformScene(200));  // no edge in either window
    zvktest::storePixelSizes(12.0f, 12.0f);
    const TConRecord before = zvktest::storedCon();
    EXPECT_EQ(calibrate(kNominalMm, kNominalMm), -1);
    EXPECT_EQ(progress, 55);
    expectEndSteps();
    const TConRecord after = zvktest::storedCon();
    EXPECT_FLOAT_EQ(after.uProPiX, 12.0f);
    EXPECT_FLOAT_EQ(after.uProPiY, 12.0f);
    EXPECT_FLOAT_EQ(after.GwXProMy, before.GwXProMy);
    EXPECT_EQ(logLines().size(), 1u) << "the pass is logged, and the log closed";
}

// A correction that would leave a pixel size of 0 or below, or not finite,
// ends the calibration without storing it.
TEST_F(CalibrateTest, CorrectionToAnUnusableSizeIsNotStored) {
    struct Case {
        const char* name;
        float start;
        double nominalX;
    };
    // From 2 um the x distance measures 0.4 mm: 1.4 mm "too long" against
    // -1 mm would lower the size by 3.5 um.
    for (const Case& c : {Case{"below zero", 2.0f, -1.0}, Case{"not a number", 10.0f, std::nan("")}}) {
        SCOPED_TRACE(c.name);
        zvktest::storePixelSizes(c.start, c.start);
        const double nominalY = 2 * kHoleRadius * c.start / 1000.0;
        EXPECT_EQ(calibrate(c.nominalX, nominalY), -1);
        EXPECT_EQ(progress, 55);
        expectEndSteps();
        const TConRecord after = zvktest::storedCon();
        EXPECT_FLOAT_EQ(after.uProPiX, c.start);
        EXPECT_FLOAT_EQ(after.uProPiY, c.start);
    }
}

// ---- Ended before its end: cancel, Escape, failure; killed ------------------------------

void (*g_afterFirstCorrection)() = nullptr;
bool g_acted = false;

// The host cancels, the operator presses Escape, or the part leaves the
// picture, once the first trial pixel size is stored: the record the
// calibration began from is in effect again, in the file and in the library
// (objects and engine), and a host's measurement on the same edges has the
// station's own scale.
TEST_F(CalibrateTest, EndedBeforeItsEndTheRecordItBeganFromMeasuresAgain) {
    struct Case {
        const char* name;
        void (*afterFirstCorrection)();
    };
    const Case cases[] = {
        {"cancel (the host's exit request)", [] { IO_EXITPROC(); }},
        {"one Escape press", [] {
             plat::setEscapeDown(true);
             plat::setEscapeDown(false);
         }},
        {"failure (no edge in the windows)", [] { zvktest::film(zvktest::uniformScene(200)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvktest::film(holeScene());
        const TConRecord before = rightStation();
        g_afterFirstCorrection = c.afterFirstCorrection;
        g_acted = false;
        IO_SETMESSAGEHANDLER([] {
            if (g_acted || zvktest::storedCon().uProPiX == static_cast<float>(kUmPerPx)) return;
            g_acted = true;
            g_afterFirstCorrection();
        });

        EXPECT_EQ(calibrate(kWrongNominalMm, kWrongNominalMm), -1);
        IO_SETMESSAGEHANDLER(nullptr);
        EXPECT_TRUE(g_acted) << "a trial pixel size was stored first";
        expectEndSteps();
        EXPECT_TRUE(sameRecord(zvktest::storedCon(), before)) << "the file holds the record from before";
        EXPECT_FALSE(std::filesystem::exists(keptRecordPath()));

        zvktest::film(holeScene());
        const Distances measured = measuredDistances();
        EXPECT_NEAR(measured.x, kNominalMm, kDistanceTolerance);
        EXPECT_NEAR(measured.y, kNominalMm, kDistanceTolerance);
    }
}

constexpr const char* kStopAtPump = "ZVK_CALIBRATION_STOP_AT_PUMP";
constexpr const char* kPumpMark = "ZVK_CALIBRATION_PUMP_MARK";
constexpr long kChildPumpPauseMs = 60;  // keeps the child's passes slower than the timed kills

int g_childPumps = 0;
int g_childStopAt = 0;
std::string g_childMark;

// Writes the number of the pump call into the mark file (whole or not at all).
void markPump(int call) {
    const std::string temporary = g_childMark + ".part";
    std::ofstream(temporary) << call;
    std::rename(temporary.c_str(), g_childMark.c_str());
}

// The calibrating process: this program started again by startCalibration,
// in the parent's settings folder. Its pump marks the first call and the
// call it stops in; stopped, it waits to be killed.
TEST(CalibrationProcess, CalibratesUntilKilled) {
    const char* stopAt = std::getenv(kStopAtPump);
    const char* mark = std::getenv(kPumpMark);
    if (!stopAt || !mark) GTEST_SKIP() << "runs only as a calibrating process";
    g_childStopAt = std::atoi(stopAt);
    g_childMark = mark;
    const int32_t window = plat::registerWindow(512, 512);
    ASSERT_EQ(KXB_FGINI(), 0);
    KXB_INITISOURCE(63, 0);
    FG_SETWNDHANDLES(window, 0, 0, 0, window, 0, 0, 0, 0);
    zvktest::film(zvktest::uniformScene(255));
    KXB_STOREME();
    ASSERT_EQ(LED_STREUINIT(), 0);
    zvktest::film(holeScene());
    IO_SETMESSAGEHANDLER([] {
        ++g_childPumps;
        if (g_childPumps == 1 || g_childPumps == g_childStopAt) markPump(g_childPumps);
        if (g_childPumps == g_childStopAt)
            for (;;) plat::sleepMs(1000);
        plat::sleepMs(kChildPumpPauseMs);
    });
    int32_t progress = 0;
    KX_CALIBRATE2(static_cast<float>(kWrongNominalMm), static_cast<float>(kWrongNominalMm), &progress, "");
}

// Starts this program again as a calibrating process (stopAtPump 0: it does
// not stop).
pid_t startCalibration(int stopAtPump, const std::string& mark) {
    return zvktest::startTestProgramAgain("CalibrationProcess.CalibratesUntilKilled", "calibration",
                                          {{kStopAtPump, std::to_string(stopAtPump)}, {kPumpMark, mark}});
}

// The pump call the mark file names, once it names one (0 after the time-out).
int waitForMark(const std::string& mark, int call) {
    const double deadline = plat::nowMs() + 120000;
    while (plat::nowMs() < deadline) {
        const std::string text = zvktest::readFile(mark);
        if (!text.empty() && std::atoi(text.c_str()) >= call) return std::atoi(text.c_str());
        plat::sleepMs(10);
    }
    return 0;
}

// The gain search on this still scene agrees after one pass: two automatic
// settings, each handling the host's messages after the 2 x 16 pictures it
// lets through, then one pump; each calibration pass after it pumps once.
constexpr int kGainSearchPumps = 2 * 2 * 16 + 1;

// A calibration killed (SIGKILL) anywhere in its run leaves its trial values
// in the settings; the next start puts back the record it began from, so
// the station measures with its own scale again. While the calibrating
// process lives, a start leaves its record alone.
TEST_F(CalibrateTest, KilledBeforeItsEndTheNextStartPutsBackTheRecordItBeganFrom) {
    struct Case {
        const char* name;
        int stopAtPump;    // the child waits in this pump call to be killed (0: it does not)
        long killAfterMs;  // else: killed this long after its first pump call
        bool trialSize;    // a trial pixel size is stored when it is killed
    };
    const Case cases[] = {
        {"in the gain search: thresholds 128 stored", 1, 0, false},
        {"in the first pass: the source settings stored", kGainSearchPumps + 1, 0, false},
        {"in the second pass: one trial pixel size stored", kGainSearchPumps + 2, 0, true},
        {"in the fifth pass: four trial pixel sizes stored", kGainSearchPumps + 5, 0, true},
        {"at once after the first pump", 0, 0, false},
        {"0.3 s after the first pump", 0, 300, false},
        {"0.5 s after the first pump", 0, 500, false},
    };
    const std::string mark = plat::dataDir() + "/pump-mark";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TConRecord before = rightStation();
        std::filesystem::remove(mark);
        const pid_t child = startCalibration(c.stopAtPump, mark);
        ASSERT_GT(child, 0);
        ASSERT_NE(waitForMark(mark, c.stopAtPump > 0 ? c.stopAtPump : 1), 0) << "the child never pumped";
        if (c.stopAtPump > 0) {
            // The calibration still runs: a start here leaves its record alone.
            ASSERT_EQ(FG_DEINIBS(), 0);
            ASSERT_EQ(KXB_FGINI(), 0);
            EXPECT_EQ(zvktest::storedCon().GrauKanteX, 128) << "not put back under a running calibration";
            EXPECT_TRUE(std::filesystem::exists(keptRecordPath()));
        } else {
            plat::sleepMs(c.killAfterMs);
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed before its end";

        // What the kill left: the trial values the start must mend.
        const TConRecord left = zvktest::storedCon();
        EXPECT_EQ(left.GrauKanteX, 128);
        if (c.trialSize) {
            EXPECT_GT(left.uProPiX, static_cast<float>(kUmPerPx) + 0.5f);
        }

        // The next start, as a host makes it.
        ASSERT_EQ(FG_DEINIBS(), 0);
        ASSERT_EQ(KXB_FGINI(), 0);
        KXB_INITISOURCE(63, 0);
        FG_SETWNDHANDLES(window, 0, 0, 0, window, 0, 0, 0, 0);
        EXPECT_TRUE(sameRecord(zvktest::storedCon(), before)) << "the record from before";
        EXPECT_FALSE(std::filesystem::exists(keptRecordPath()));
        const Distances measured = measuredDistances();
        EXPECT_NEAR(measured.x, kNominalMm, kDistanceTolerance);
        EXPECT_NEAR(measured.y, kNominalMm, kDistanceTolerance);
    }
}

// ---- Refused: the record it would begin from cannot be kept ------------------------------

std::string settingsPath() { return plat::settingsFilePath("ZVK_KX.ini"); }

// What a kept file that could not be put back is renamed to, the first time.
std::string setAsidePath() { return keptRecordPath() + ".not-put-back.1"; }

bool somethingAt(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A file-size limit of a few bytes: every file write stops as on a full disk.
class FullDisk {
public:
    FullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// The settings folder may not be written (root meets its mode on this thread).
class ReadOnlySettingsFolder {
public:
    ReadOnlySettingsFolder() { ::chmod(plat::settingsDir().c_str(), 0555); }
    ~ReadOnlySettingsFolder() { ::chmod(plat::settingsDir().c_str(), 0755); }
    ReadOnlySettingsFolder(const ReadOnlySettingsFolder&) = delete;
    ReadOnlySettingsFolder& operator=(const ReadOnlySettingsFolder&) = delete;
    bool ok() const { return asAnyUser_.ok(); }

private:
    zvktest::WithoutPermissionOverride asAnyUser_;
};

// A calibration that cannot keep the record it began from does not run: it
// returns -1 at once, before it clears a request or switches live off, writes
// nothing (settings, log, progress) and tells the operator why.
TEST_F(CalibrateTest, OneThatCannotKeepItsRecordDoesNotRunAndSaysWhy) {
    enum class Fault { fullDisk, readOnlyFolder, anotherProcess, oldFileStays };
    struct Case {
        const char* name;
        Fault fault;
        const char* because;  // part of the message
    };
    const Case cases[] = {
        {"the settings folder full", Fault::fullDisk, "gesichert werden"},
        {"the settings folder may not be written", Fault::readOnlyFolder, "gesichert werden"},
        {"another process calibrates this station", Fault::anotherProcess, "andere Kalibrierung"},
        {"an old kept file (a FIFO) that can neither be put back nor set aside", Fault::oldFileStays, "weder"},
    };
    const std::string mark = plat::dataDir() + "/pump-mark";
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TConRecord station = rightStation();
        plat::profileWrite("SYSTEM", "KD11", "1");
        std::filesystem::remove(logPath());
        pid_t child = -1;
        if (c.fault == Fault::anotherProcess) {
            std::filesystem::remove(mark);
            child = startCalibration(1, mark);
            ASSERT_GT(child, 0);
            ASSERT_NE(waitForMark(mark, 1), 0) << "the child never pumped";
        }
        if (c.fault == Fault::oldFileStays) {
            ASSERT_EQ(::mkfifo(keptRecordPath().c_str(), 0600), 0);
        }
        const std::string settingsBefore = zvktest::readFile(settingsPath());
        g_boxes.clear();
        IO_EXITPROC();
        int32_t result = 0;
        bool ran = true;
        {
            std::optional<FullDisk> full;
            std::optional<ReadOnlySettingsFolder> readOnly;
            if (c.fault == Fault::fullDisk) full.emplace();
            if (c.fault == Fault::readOnlyFolder || c.fault == Fault::oldFileStays) {
                readOnly.emplace();
                ran = readOnly->ok();
            }
            if (ran) result = calibrate(kNominalMm, kNominalMm);
        }
        if (ran) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(progress, -1) << "it never got as far as its windows";
            EXPECT_NE(IO_ISEXIT(), 0) << "the host's request is still there";
            EXPECT_EQ(zvktest::readFile(settingsPath()), settingsBefore) << "nothing written";
            EXPECT_FALSE(std::filesystem::exists(logPath())) << "no log begun";
            const std::vector<std::string> boxes = boxesWithCaption("calib");
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind("Die Kalibrierung beginnt nicht: ", 0), 0u) << boxes[0];
            EXPECT_NE(boxes[0].find(c.because), std::string::npos) << boxes[0];
        }
        IO_ISEXIT();
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            ASSERT_EQ(FG_DEINIBS(), 0);
            ASSERT_EQ(KXB_FGINI(), 0);  // puts the killed one's record back
            KXB_INITISOURCE(63, 0);
            FG_SETWNDHANDLES(window, 0, 0, 0, window, 0, 0, 0, 0);
        }
        std::filesystem::remove(keptRecordPath());
        EXPECT_TRUE(sameRecord(zvktest::storedCon(), station));
        if (!ran) skipped += std::string(c.name) + ": root cannot give up writing whatever a folder's mode says here. ";
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Two calibrations of one station at once in one process: the second (on
// another thread, while the first waits in its pump) is refused and writes
// nothing; the first ends with its own result, which stays.
TEST_F(CalibrateTest, ASecondCalibrationWhileOneRunsIsRefused) {
    zvktest::storePixelSizes(12.0f, 12.0f);
    static int32_t secondResult = 0;
    static int32_t secondProgress = -1;
    static bool tried = false;
    tried = false;
    IO_SETMESSAGEHANDLER([] {
        if (tried) return;
        tried = true;
        std::thread second([] {
            secondResult = KX_CALIBRATE2(static_cast<float>(kNominalMm), static_cast<float>(kNominalMm),
                                         &secondProgress, "");
        });
        second.join();
    });
    EXPECT_EQ(calibrate(kNominalMm, kNominalMm), 0);
    IO_SETMESSAGEHANDLER(nullptr);
    ASSERT_TRUE(tried);
    EXPECT_EQ(secondResult, -1);
    EXPECT_EQ(secondProgress, -1);
    const std::vector<std::string> boxes = boxesWithCaption("calib");
    EXPECT_EQ(std::count_if(boxes.begin(), boxes.end(),
                            [](const std::string& b) { return b.find("andere Kalibrierung") != std::string::npos; }),
              1);
    const TConRecord con = zvktest::storedCon();
    EXPECT_NEAR(con.uProPiX, kUmPerPx, kSizeTolerance) << "the first calibration's result stands";
    EXPECT_NEAR(con.uProPiY, kUmPerPx, kSizeTolerance);
    EXPECT_FALSE(somethingAt(keptRecordPath()));
}

// ---- Killed, then written again: the later record stands -----------------------------

// Kills a calibrating process once it has stored its first trial pixel size.
void killCalibrationAfterFirstTrialSize() {
    const std::string mark = plat::dataDir() + "/pump-mark";
    std::filesystem::remove(mark);
    const pid_t child = startCalibration(kGainSearchPumps + 2, mark);
    ASSERT_GT(child, 0);
    ASSERT_NE(waitForMark(mark, kGainSearchPumps + 2), 0) << "the child never pumped";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_GT(zvktest::storedCon().uProPiX, static_cast<float>(kUmPerPx) + 0.5f) << "a trial size was stored";
}

// Whatever anybody writes into the CON record after a calibration was
// killed stands at the next start: the kept record is dropped, with one line.
TEST_F(CalibrateTest, KilledAndWrittenAgainTheLaterRecordStandsAtTheNextStart) {
    struct Case {
        const char* name;
        void (*write)();
    };
    const Case cases[] = {
        {"a host's PUTCON", [] { zvktest::storePixelSizes(20.0f, 21.0f); }},
        {"a hand edit of one key in an editor",
         [] {
             std::string text = zvktest::readFile(settingsPath());
             const size_t at = text.find("uProPiX=");
             ASSERT_NE(at, std::string::npos);
             text.replace(at, text.find('\n', at) - at, "uProPiX=20.000");
             std::ofstream(settingsPath(), std::ios::trunc) << text;  // in place, as an editor may
         }},
        {"a record of the same values but one",
         [] {
             TConRecord con = zvktest::storedCon();
             con.Os += 1;
             ASSERT_EQ(ZVK_INITYP_PUTCON(&con), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rightStation();
        killCalibrationAfterFirstTrialSize();
        c.write();
        const TConRecord later = zvktest::storedCon();

        testing::internal::CaptureStderr();
        ASSERT_EQ(FG_DEINIBS(), 0);
        ASSERT_EQ(KXB_FGINI(), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        KXB_INITISOURCE(63, 0);
        FG_SETWNDHANDLES(window, 0, 0, 0, window, 0, 0, 0, 0);
        EXPECT_TRUE(sameRecord(zvktest::storedCon(), later)) << "the later record stands";
        EXPECT_FALSE(somethingAt(keptRecordPath()));
        EXPECT_NE(said.find("written again after it and stands"), std::string::npos) << said;
        EXPECT_EQ(said.find("put back"), std::string::npos) << said;
    }
}

// ---- A kept file that cannot be put back ------------------------------------

// What stands at the kept file's name and cannot be put back is set aside
// under a name of its own and reported once, by the start or by the
// calibration that meets it; the next calibration keeps its record again
// and, ended early, puts it back.
TEST_F(CalibrateTest, AKeptFileThatCannotBePutBackIsSetAsideOnceAndCalibrationsAreProtectedAgain) {
    struct Case {
        const char* name;
        void (*plant)(const std::string& path);
        bool metByTheStart;  // else by the calibration
    };
    const Case cases[] = {
        {"a symbolic link", [](const std::string& p) { std::filesystem::create_symlink(settingsPath(), p); }, true},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, true},
        {"a record that may not be stored (0.0004 as a pixel size)",
         [](const std::string& p) {
             std::ofstream(p) << "GrauKanteX=100\nGrauKanteY=100\nUS=4\nOS=38\nuProPiX=0.0004\nuProPiY=10\n"
                                 "GwXProMy=2.84\nGwYProMy=4.5\nend\n";
         },
         false},
        {"no record", [](const std::string& p) { std::ofstream(p) << "uProPiX=\nend\n"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(setAsidePath());
        const TConRecord station = rightStation();
        c.plant(keptRecordPath());

        testing::internal::CaptureStderr();
        if (c.metByTheStart) {
            ASSERT_EQ(FG_DEINIBS(), 0);
            ASSERT_EQ(KXB_FGINI(), 0);
            ASSERT_EQ(FG_DEINIBS(), 0);
            ASSERT_EQ(KXB_FGINI(), 0);  // a second start has nothing more to say
            KXB_INITISOURCE(63, 0);
            FG_SETWNDHANDLES(window, 0, 0, 0, window, 0, 0, 0, 0);
            EXPECT_TRUE(sameRecord(zvktest::storedCon(), station)) << "the start wrote nothing";
        }
        // A calibration ended early once its first trial size is stored: it
        // keeps its record meanwhile, and puts it back.
        static bool keptMeanwhile = false;
        keptMeanwhile = false;
        g_acted = false;
        IO_SETMESSAGEHANDLER([] {
            if (g_acted || zvktest::storedCon().uProPiX == static_cast<float>(kUmPerPx)) return;
            g_acted = true;
            keptMeanwhile = std::filesystem::is_regular_file(std::filesystem::symlink_status(keptRecordPath()));
            IO_EXITPROC();
        });
        const int32_t result = calibrate(kWrongNominalMm, kWrongNominalMm);
        IO_SETMESSAGEHANDLER(nullptr);
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, -1);
        EXPECT_TRUE(g_acted);
        EXPECT_TRUE(keptMeanwhile) << "the record is kept again";
        EXPECT_TRUE(sameRecord(zvktest::storedCon(), station)) << "and put back";
        EXPECT_FALSE(somethingAt(keptRecordPath()));
        EXPECT_TRUE(somethingAt(setAsidePath())) << "set aside under a name of its own";
        size_t reports = 0;
        for (size_t at = said.find("set aside as"); at != std::string::npos; at = said.find("set aside as", at + 1))
            ++reports;
        EXPECT_EQ(reports, 1u) << said;
        std::filesystem::remove_all(setAsidePath());
    }
}

}  // namespace

// The pixel-size calibration (KX_CALIBRATE2) on the simulated camera
// (calibration_station.h): its passes, its ends, and the calibrations that
// are refused because the record they would begin from cannot be kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ZVK_KXBd.h"
#include "platform/hooks.h"
#include "platform/numeric.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/kx/calibration_station.h"
#include "tests/support/read_only_settings.h"

namespace {

using namespace calibtest;

std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    std::istringstream in(zvktest::readFile(logPath()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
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

// ---- Refused: the record it would begin from cannot be kept ------------------------------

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
            child = startCalibration({1, mark});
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
            std::optional<zvktest::ReadOnlySettingsDir> readOnly;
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
            startAgain();  // puts the killed one's record back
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

}  // namespace

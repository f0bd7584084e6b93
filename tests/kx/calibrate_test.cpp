// The pixel-size calibration (KX_CALIBRATE2) on the simulated camera. The
// camera films a calibration part of known size at a known pixel size: a
// bright hole, 200 pixels across, centred on the picture, in a dark plate.
// Window A finds the upper left of the hole (its leftmost and topmost
// points), window B the lower right, so the edge points lie exactly 200
// pixels apart in x and in y.
#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "platform/hooks.h"
#include "platform/numeric.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/kx/con_record.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/synthetic.h"

namespace {

using zvktest::StationTest;

constexpr double kUmPerPx = 10.0;    // the pixel size the scene is filmed at
constexpr double kHoleRadius = 100;  // pixels
constexpr double kNominalMm = 2 * kHoleRadius * kUmPerPx / 1000.0;
constexpr int kDark = 3, kBright = 253;  // the edge threshold 128 lies near half-way
// The calibration's tolerance: a fifteenth of a pixel on the distance, as a
// pixel size (plus the three decimals the settings file keeps).
constexpr double kSizeTolerance = kUmPerPx / 15.0 / (2 * kHoleRadius) + 0.0006;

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

}  // namespace

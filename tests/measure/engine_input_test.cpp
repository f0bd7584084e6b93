// Guards what the engine reads: the shading-corrected grey value, the
// nominal slope and its linear fallback, the refresh from a CON record, the
// export codes of the outcomes and the level-11 log files.
// Add a case as a row of the table it belongs to.
#include <gtest/gtest.h>

#include <filesystem>

#include "measure/engine_input.h"
#include "measure/mov_edges.h"
#include "measure/mov_engine.h"
#include "platform/paths.h"
#include "tests/measure/measure_fixture.h"
#include "tests/support/test_env.h"

namespace {

using measuretest::Scene;

TEST(CorrectedGrey, DividesByTheReferenceAtTheSameAddress) {
    Scene s(synth::darkRect(-300, -300, 300, 300));  // every pixel 20
    auto& pic = s.picture();
    auto& ref = s.reference();
    struct Case {
        const char* name;
        int x, y;
        uint8_t grey, reference;
        int expected;
    };
    const Case cases[] = {
        {"flat_reference", 10, 20, 100, 255, 100},
        {"half_lit", 10, 20, 100, 200, 127},       // 100 * 255 / 200, truncated
        {"brighter_than_reference", -5, 7, 200, 100, 255},
        {"reference_zero_counts_as_one", 3, -4, 2, 0, 255},
        {"reference_below_ten_counts_as_one", 3, -4, 1, 9, 255},
        {"reference_ten", 3, -4, 2, 10, 51},
        {"bottom_left", -256, -256, 50, 255, 50},
        {"top_right", 255, 255, 60, 255, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pic[mov::pixelOffset(c.x, c.y)] = c.grey;
        ref[mov::pixelOffset(c.x, c.y)] = c.reference;
        // The reference is addressed like the picture: the captured value at (x, -y) must not matter.
        if (c.y != 0 && -c.y >= mov::kPictureMin && -c.y <= mov::kPictureMax) ref[mov::pixelOffset(c.x, -c.y)] = 1;
        EXPECT_EQ(mov::correctedGrey(s.input(), c.x, c.y), c.expected);
    }
    EXPECT_EQ(mov::correctedGrey(s.input(), 256, 0), 0);
    EXPECT_EQ(mov::correctedGrey(s.input(), 0, -257), 0);
}

TEST(CorrectedGrey, WithoutACapturedReferenceTheGreyValueIsUncorrected) {
    Scene s(synth::darkRect(-300, -300, 300, 300));
    s.reference()[mov::pixelOffset(1, 1)] = 0;
    s.setReferenceCaptured(false);
    EXPECT_EQ(mov::correctedGrey(s.input(), 1, 1), 20);
}

TEST(EngineParams, NominalSlopeAndItsLinearFallback) {
    mov::EngineParams p;
    EXPECT_NEAR(p.nominalPxPerGreyX(), 1.0 / (15.0 * 2.84), 1e-12);
    EXPECT_NEAR(p.nominalPxPerGreyY(), 1.0 / (15.0 * 4.5), 1e-12);

    // Grey values 40 | 200 about threshold 120: linear gives 0.5, the nominal
    // slope of 200 grey values per pixel 0.4.
    Scene s(synth::darkRect(-300, -300, 0.5, 300));
    s.picture()[mov::pixelOffset(0, 10)] = 40;
    s.picture()[mov::pixelOffset(1, 10)] = 200;
    mov::EngineLog log;
    EXPECT_FLOAT_EQ(mov::interpolateAlong(s.input(), log, 0, 10, 120, false).x, 0.4f);
    // A grey slope of 0 or a pixel size below 0 leaves no nominal slope: linear.
    s.params().gwXProMy = 0.0;
    EXPECT_FLOAT_EQ(mov::interpolateAlong(s.input(), log, 0, 10, 120, false).x, 0.5f);
    s.params().gwXProMy = 200.0 / 15.0;
    s.params().uProPiX = -15.0;
    EXPECT_FLOAT_EQ(mov::interpolateAlong(s.input(), log, 0, 10, 120, false).x, 0.5f);
}

TEST(EngineParams, RefreshTakesTheConRecordsFields) {
    struct Con {  // the record's layout and names
        int32_t GrauKanteX, GrauKanteY;
        float uProPiX, uProPiY;
        int32_t Us, Os;
        float GwXProMy, GwYProMy;
    };
    const Con con{90, 130, 7.5f, 8.0f, 4, 38, 3.0f, 5.0f};
    mov::EngineParams p;
    p.subpixelMode = 1;
    mov::refreshFromCon(p, con);
    EXPECT_EQ(p.grauKanteX, 90);
    EXPECT_EQ(p.grauKanteY, 130);
    EXPECT_DOUBLE_EQ(p.nominalPxPerGreyX(), 1.0 / (7.5 * 3.0));
    EXPECT_DOUBLE_EQ(p.nominalPxPerGreyY(), 1.0 / (8.0 * 5.0));
    EXPECT_EQ(p.subpixelMode, 1);  // not part of the record
}

TEST(Outcomes, ExportCodes) {
    using mov::Outcome;
    const std::pair<Outcome, int> cases[] = {
        {Outcome::Found, 0},           {Outcome::NotOnLine, -1},     {Outcome::NoReference, 2},
        {Outcome::NoExtreme, 95},      {Outcome::ChainLost, 119},    {Outcome::NoStraightRuns, 125},
        {Outcome::TooFewPoints, 128},  {Outcome::CentreTooFar, 129}, {Outcome::Collinear, 130},
        {Outcome::NoEdge, 406},        {Outcome::TooManyPoints, 407},
    };
    for (auto [o, code] : cases) EXPECT_EQ(mov::toExportCode(o), code);
}

TEST(EngineLogs, Level11WritesTheChainAndSubpixelLogsInTheDataDirectory) {
    zvktest::clearSettingsAndData();
    Scene s(synth::darkHalfPlane(0.0, 10.3));
    s.setDebug(11, nullptr);
    auto list = std::make_unique<EdgePointList>();
    ASSERT_EQ(mov::traceContour(s.input(), s.state().log, {-40, -40, 40, 40}, 120, 120, *list, s.state().subpixel),
              mov::Outcome::Found);
    const std::string chain = zvktest::readFile(plat::dataDir() + "/knt.log");
    EXPECT_EQ(chain.rfind("   -40   -40    40    40\n\n", 0), 0u) << chain.substr(0, 80);
    EXPECT_NE(chain.find("anzahl Pixel:" + std::to_string(list->count)), std::string::npos);
    const std::string sub = zvktest::readFile(plat::dataDir() + "/subpix.log");
    EXPECT_EQ(sub.rfind("x       y        richtung, xkr  ykr\n", 0), 0u);
    EXPECT_NE(sub.find("alt, neu"), std::string::npos);
    EXPECT_FALSE(s.state().log.isOpen());  // closed at the end of the contour

    // A link planted at the log's place is not followed.
    std::filesystem::remove(plat::dataDir() + "/subpix.log");
    const std::string target = plat::dataDir() + "/victim.txt";
    std::filesystem::create_symlink(target, plat::dataDir() + "/subpix.log");
    EXPECT_FALSE(s.state().log.rewrite("c:\\subpix.log"));
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace

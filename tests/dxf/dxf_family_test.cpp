// The DXF_ family as hosts call it: loading with the live picture stopped
// and restored on every path, choosing between a named file and the chooser,
// the angle modes of the centre rotation, and exceptions logged under the
// family's own names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "dxf/hd_dxf_place.h"
#include "platform/exceptioninfo.h"
#include "platform/hooks.h"
#include "platform/profile.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/overlay_fixture.h"

namespace {

using zvktest::DxfText;

const std::string kDrawing = DxfText::file(DxfText::line(-1, 0, 1, 0), -1, -1, 1, 1);

std::string exceptionLog() { return zvktest::readFile(exinfo::GetTempDir() + "KXexcept.log"); }

void startExceptionLog() {
    plat::profileWrite("SYSTEM", "expt", "1");
    std::remove((exinfo::GetTempDir() + "KXexcept.log").c_str());
}

// A buffer of the size hosts hand over, holding a path.
std::vector<char> pathBuffer(const std::string& path) {
    std::vector<char> b(104, '\0');
    std::memcpy(b.data(), path.c_str(), std::min(path.size(), b.size() - 1));
    return b;
}

class DxfFamilyTest : public zvktest::OverlayTest {
protected:
    void TearDown() override {
        plat::setDxfChooserHook({});
        OverlayTest::TearDown();
    }
};

// The centre angle turns clockwise on the screen: the drawing's own angle is
// its opposite.
TEST_F(DxfFamilyTest, CentreAngleAddsInDifferenceModeAndSetsInAbsoluteMode) {
    EXPECT_EQ(DXF_NEWPICTUREANGLECENTERDIFF(10.0f), 0);
    EXPECT_EQ(DXF_NEWPICTUREANGLECENTERDIFF(10.0f), 0);
    EXPECT_FLOAT_EQ(hd::DrawingAngles().centre, -20.0f);
    EXPECT_EQ(DXF_NEWPICTUREANGLECENTERABS(5.0f), 0);
    EXPECT_FLOAT_EQ(hd::DrawingAngles().centre, -5.0f);
    EXPECT_EQ(DXF_NEWPICTUREANGLECENTER(7.0f), 0) << "the mode stays absolute";
    EXPECT_FLOAT_EQ(hd::DrawingAngles().centre, -7.0f);

    EXPECT_EQ(DXF_NEWPICTUREANGLEBORDERDIFF(30.0f), 0);
    EXPECT_EQ(DXF_NEWPICTUREANGLEBORDERDIFF(30.0f), 0);
    EXPECT_FLOAT_EQ(hd::DrawingAngles().border, 60.0f);
    EXPECT_EQ(DXF_NEWPICTUREANGLEBORDERABS(0.0f, 0.0f, 15.0f), 0);
    EXPECT_FLOAT_EQ(hd::DrawingAngles().border, 15.0f);

    DXF_RESETANGLEANDMOVEVALUES();
    EXPECT_FLOAT_EQ(hd::DrawingAngles().centre, 0.0f);
    EXPECT_FLOAT_EQ(hd::DrawingAngles().border, 0.0f);
}

TEST_F(DxfFamilyTest, CentreOffsetAndVisibilityAreThoseOfTheOverlay) {
    ASSERT_EQ(loadPicture(kDrawing), 2001);
    EXPECT_EQ(DXF_MOVEDXFPICTURECENTERABS(1.0f, 0.0f), 0);
    EXPECT_EQ(zvktest::pixelText(pixelOf(0, 0)), "(356, 256)");
    EXPECT_EQ(DXF_MOVEDXFPICTURECENTERDIFF(0.0f, 1.0f), 0);
    EXPECT_EQ(zvktest::pixelText(pixelOf(0, 0)), "(356, 156)");

    DXF_HIDE();
    EXPECT_FALSE(shown());
    DXF_SHOW();
    EXPECT_TRUE(shown());
}

TEST_F(DxfFamilyTest, PathsThatAreNullOrLongerThanTheCapacityAreFilesThatDoNotExist) {
    const std::string overLong(5000, 'a');  // no terminator within the first 4096 bytes read
    const std::string atCapacity = plat::dataDir() + "/" + std::string(4095 - plat::dataDir().size() - 1, 'b');
    for (const char* path : {static_cast<const char*>(nullptr), overLong.c_str(), atCapacity.c_str()}) {
        EXPECT_EQ(DXF_READDATA(path), -1);
        EXPECT_EQ(DXF_READANDSHOWDATAINWINDOW(path, 0), -1);
        DXF_SCROBJECTINDXFFILE(path);
        DXF_DXFFILEINSCROBJECT(path);
    }
    EXPECT_EQ(DXF_READDATA(zvktest::writeDataFile("preview.dxf", kDrawing).c_str()), 2001);
}

TEST_F(DxfFamilyTest, SelectLoadsANamedDrawingOrOpensTheChooserAtTheGivenPlace) {
    struct Asked {
        int left = -1, top = -1, times = 0;
    } asked;
    std::optional<std::string> answer;
    plat::setDxfChooserHook([&](const std::string&, int left, int top) {
        asked = {left, top, asked.times + 1};
        return answer;
    });

    std::vector<char> named = pathBuffer(zvktest::writeDataFile("named.dxf", kDrawing));
    EXPECT_EQ(DXF_SELECT(named.data(), 30, 40), 0);
    EXPECT_TRUE(shown());
    EXPECT_EQ(asked.times, 0) << "an existing file opens no chooser";

    hd::ReturnToLoadStateForTest();
    std::vector<char> missing = pathBuffer(plat::dataDir() + "/missing.dxf");
    EXPECT_EQ(DXF_SELECT(missing.data(), 30, 40), -1);
    EXPECT_EQ(asked.times, 1);
    EXPECT_EQ(asked.left, 30);
    EXPECT_EQ(asked.top, 40);
    EXPECT_FALSE(shown());

    answer = zvktest::writeDataFile("chosen.dxf", kDrawing);
    EXPECT_EQ(DXF_SELECT(missing.data(), 5, 6), 2001);
    EXPECT_STREQ(missing.data(), answer->c_str());
    EXPECT_TRUE(shown());

    hd::ReturnToLoadStateForTest();
    std::vector<char> any = pathBuffer("");
    EXPECT_EQ(DXF_SELECTFIXDIR(any.data(), 7, 8), 2001);
    EXPECT_EQ(asked.left, 7);
    EXPECT_EQ(asked.times, 3);
}

TEST_F(DxfFamilyTest, ExceptionsAreLoggedUnderTheFamilysNamesAndGiveItsFailureValues) {
    startExceptionLog();
    plat::setDxfChooserHook([](const std::string&, int, int) -> std::optional<std::string> {
        throw std::runtime_error("chooser broke");
    });
    std::vector<char> missing = pathBuffer(plat::dataDir() + "/missing.dxf");
    EXPECT_EQ(DXF_SELECT(missing.data(), 0, 0), -1);
    EXPECT_EQ(DXF_SELECTFIXDIR(missing.data(), 0, 0), 0);
    const std::string log = exceptionLog();
    EXPECT_NE(log.find("DXF_Select"), std::string::npos) << log;
    EXPECT_NE(log.find("DXF_SelectFixDir"), std::string::npos) << log;
    EXPECT_EQ(log.find("HD_"), std::string::npos) << log;
}

// The live picture around DXF_READANDSHOWDATAINKQN, on the simulated station.
class DxfLiveTest : public zvktest::StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        hd::ReturnToLoadStateForTest();
    }
    void TearDown() override {
        IO_SETMESSAGEHANDLER(nullptr);
        hd::ReturnToLoadStateForTest();
        StationTest::TearDown();
    }
    static bool shown() {
        kxb::LibGuard guard;
        return scro::Store().dxfShown;
    }
};

TEST_F(DxfLiveTest, LiveStateIsRestoredAroundTheLoad) {
    const std::string drawing = zvktest::writeDataFile("live.dxf", kDrawing);
    const std::string missing = plat::dataDir() + "/missing.dxf";
    struct Case {
        const char* name;
        int32_t liveBefore;
        const std::string* path;
        int32_t result;
    };
    for (const Case& c : {Case{"missing file, live on", 1, &missing, -1}, Case{"drawing, live on", 1, &drawing, 2001},
                          Case{"missing file, live off", 0, &missing, -1},
                          Case{"drawing, live off", 0, &drawing, 2001}}) {
        SCOPED_TRACE(c.name);
        HD_S();
        KXB_LIVEON(c.liveBefore);
        EXPECT_EQ(DXF_READANDSHOWDATAINKQN(c.path->c_str()), c.result);
        EXPECT_EQ(KXB_LIVEON(0) != 0, c.liveBefore != 0);
        EXPECT_EQ(shown(), c.result > 0) << "a missing file leaves the drawing hidden";
        zvktest::stopLive();
    }
}

TEST_F(DxfLiveTest, AnExceptionDuringTheLoadStillRestoresLive) {
    startExceptionLog();
    IO_SETMESSAGEHANDLER([] { throw std::runtime_error("host pump broke"); });
    KXB_LIVEON(1);
    EXPECT_EQ(DXF_READANDSHOWDATAINKQN(zvktest::writeDataFile("live.dxf", kDrawing).c_str()), 0);
    EXPECT_NE(KXB_LIVEON(0), 0) << "live runs again";
    zvktest::stopLive();
    EXPECT_NE(exceptionLog().find("DXF_ReadAndShowDataInKQN"), std::string::npos);
}

}  // namespace

// The DXF_ family as hosts call it: loading with the live picture stopped
// and restored on every path, choosing between a named file and the chooser,
// the angle modes of the centre rotation, exceptions logged under the
// family's own names, and the loaded drawing hit where a zoomed display shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "dxf/hd_dxf_place.h"
#include "measure/scro_coords.h"
#include "platform/exceptioninfo.h"
#include "platform/hooks.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "tests/dxf/dxf_files.h"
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

// On the simulated station: the live picture around DXF_READANDSHOWDATAINKQN,
// and the loaded drawing in the station's zoomed display.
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

// The box of the pixels that differ between two pictures of one size.
plat::Rect differingBox(const plat::Image& a, const plat::Image& b) {
    plat::Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.colourAt(x, y) != b.colourAt(x, y))
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    return box;
}

// Object 2001 is hit over the drawing's extent where the zoomed display
// shows it, while the zoom origin is not 0: the selection takes the zoom
// origin off the host's point, the picture's hit test puts it back on.
TEST_F(DxfLiveTest, TheZoomedDrawingIsHitOverItsExtentWhereTheDisplayShowsIt) {
    // Pixels of 1 mm, so the drawing (extent -5..105 x -12.5..62.5 mm) stays in the zoomed view.
    const TConRecord con{110, 110, 1000.0f, 1000.0f, 4, 38, 2.84f, 4.5f};
    ASSERT_EQ(ZVK_INITYP_PUTCON(&con), 0);
    ASSERT_EQ(KXB_FGINI(), 0);
    // Zoom 2 about the picture pixel 40 right of and 20 above the centre,
    // which the next zoomed read takes over.
    ASSERT_EQ(SCR_ZOOMWINDOW(2), 0);
    ASSERT_EQ(SCR_DEFINEZOOMCENTER(296, 236, nullptr, nullptr), 0);
    KXB_LIVE();
    const scro::ZoomOrigin origin = scro::GetZoomOrigin();
    ASSERT_EQ(origin.x, -80);
    ASSERT_EQ(origin.y, 40);
    // A drawing point (x, y) in mm shows at this display pixel.
    auto shownX = [](double mm) { return static_cast<int32_t>(256 + 2 * (mm - 40)); };
    auto shownY = [](double mm) { return static_cast<int32_t>(256 - 2 * (mm - 20)); };
    const plat::Rect extent{shownX(-5), shownY(62.5), shownX(105), shownY(-12.5)};  // 166, 171, 386, 321

    ASSERT_EQ(DXF_READANDSHOWDATAINKQN(dxftest::fixturePath("r12_cad_export_crlf.dxf").c_str()), 2001);
    HD_H();
    KXB_DISPLAY();
    const plat::Image without = plat::windowImage(window);
    HD_S();
    KXB_DISPLAY();
    // The display draws the drawing there: its contour from 0 to 100 mm, its arc up to 100 mm.
    const plat::Rect drawn = differingBox(plat::windowImage(window), without);
    EXPECT_NEAR(drawn.left, shownX(0), 1);
    EXPECT_NEAR(drawn.right - 1, shownX(100), 1);
    EXPECT_NEAR(drawn.top, shownY(100), 1);

    struct Row {
        const char* name;
        int32_t x, y;
        bool hit;
    };
    const int32_t midX = (extent.left + extent.right) / 2;
    const int32_t midY = (extent.top + extent.bottom) / 2;
    const Row rows[] = {
        {"the middle", midX, midY, true},
        {"inside the left edge", extent.left + 3, midY, true},
        {"left of the left edge", extent.left - 3, midY, false},
        {"inside the right edge", extent.right - 3, midY, true},
        {"right of the right edge", extent.right + 3, midY, false},
        {"inside the top edge", midX, extent.top + 3, true},
        {"above the top edge", midX, extent.top - 3, false},
        {"inside the bottom edge", midX, extent.bottom - 3, true},
        {"below the bottom edge", midX, extent.bottom + 3, false},
        {"the arc's top, drawn beyond the extent", shownX(50), shownY(100) + 2, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int32_t cls = 0;
        const int32_t n = SCR_SELECT(row.x, row.y, &cls, 0x00FF00);
        EXPECT_EQ(n, row.hit ? 2001 : 408);
        if (row.hit) {
            EXPECT_EQ(cls, -1);
            EXPECT_EQ(SCR_DESELECT(row.x, row.y), 2001);
        }
    }
}

}  // namespace

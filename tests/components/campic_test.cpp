// Guards the picture control TKamPic under the offscreen Qt platform, on the
// simulated camera: properties set before the window exists are only
// stored; the first window creation starts the library once; the zoom
// table, the square resize reaction and the settings they write; the small
// methods (ReadPictureBuffer, SendTo, ShiftX/ShiftY, SetKXMyProPix); a still
// picture reaches the widget, and live pictures drawn on the live thread
// reach it too; destruction freezes the picture.
//
// The QApplication is the one the program's global test environment makes
// (dxfview_test.cpp).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "camera/fgsim.h"
#include "components/campic.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/exceptioninfo.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "station/kxb_live.h"
#include "tests/components/campic_fixture.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/read_only_settings.h"
#include "tests/support/test_env.h"

namespace {

using namespace kxocx;

// Processes Qt events until pred holds (at most timeoutMs).
bool processUntil(const std::function<bool()>& pred, double timeoutMs = 20000) {
    const double deadline = plat::nowMs() + timeoutMs;
    while (!pred()) {
        if (plat::nowMs() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        plat::sleepMs(1);
    }
    return true;
}

bool storeBuilt() { return KXB_GETDEBUGPTR()->frameBuffer1 != nullptr; }

struct Handles {
    int32_t main = -1, scrollX = -1, scrollY = -1, scale = -1, debug = -1, overview = -1, overviewScale = -1,
            spare1 = -1, spare2 = -1;
};
Handles handedHandles() {
    Handles h;
    FG_GETWNDHANDLES(&h.main, &h.scrollX, &h.scrollY, &h.scale, &h.debug, &h.overview, &h.overviewScale, &h.spare1,
                     &h.spare2);
    return h;
}

int32_t libraryZoom() {
    kxb::LibGuard guard;
    return fgio::displayState().zoomFactor;
}

class CamPicTest : public zvktest::CamPicStationTest {};

TEST_F(CamPicTest, ConstructionSetsTheInitialValuesAndTouchesNoLibrary) {
    plat::profileWrite("SYSTEM", "PicSize", "384");
    TKamPic pic;
    EXPECT_FALSE(pic.ready());
    EXPECT_GT(pic.MyAddr(), 0);
    EXPECT_EQ(TKamPic::liveControl(pic.MyAddr()), &pic);
    EXPECT_EQ(pic.size(), QSize(384, 384));
    EXPECT_EQ(pic.pictureSize(), 384);
    EXPECT_EQ(pic.Source(), 0);
    EXPECT_EQ(pic.Colormode(), kx_bw);
    EXPECT_EQ(pic.ZoomFact(), kx_norm);
    EXPECT_EQ(pic.CursorMode(), kx_CurOn);
    EXPECT_EQ(pic.CursorArt(), kx_CurSmall);
    EXPECT_EQ(pic.MoveColor(), 0xC0C0C0u);
    EXPECT_EQ(pic.PtBits(), 0);
    EXPECT_FALSE(pic.LEDTested());
    EXPECT_FALSE(pic.AutoLEDTest());
    EXPECT_FALSE(pic.LightTest());
    EXPECT_EQ(pic.AutoMeassure(), 0);
    EXPECT_TRUE(pic.ZoomText().isEmpty());
    const ScreenPar_t& sp = pic.Screenpar();
    EXPECT_EQ(sp.FontName, "Arial");
    EXPECT_EQ((std::vector<int32_t>{sp.FontSize, sp.TextMode, sp.GripSize, sp.Size2, sp.Size3, sp.Size4, sp.KMT,
                                    sp.OBOT}),
              (std::vector<int32_t>{20, 0, 5, 4, 4, 4, 1, 1}));
    EXPECT_FALSE(pic.ledTimer()->isActive());
    EXPECT_EQ(pic.ledTimer()->interval(), 1000);
    EXPECT_TRUE(pic.measureTimer()->isActive());
    EXPECT_EQ(pic.measureTimer()->interval(), 100);
    // The window the library will draw into exists already, at the control's size.
    ASSERT_NE(pic.windowId(), 0);
    EXPECT_EQ(plat::windowClientSize(pic.windowId())->width, 384);

    // Before the window is made, Source and Colormode are only stored.
    pic.setSource(1);
    pic.setColormode(kx_col);
    EXPECT_EQ(pic.Source(), 1);
    EXPECT_EQ(pic.Colormode(), kx_col);
    EXPECT_FALSE(storeBuilt());
    EXPECT_EQ(handedHandles().main, 0);
    EXPECT_EQ(KXB_LIVEON(0), 0);
}

// The first window creation starts the library and selects the stored
// source (here live); live pictures drawn on the live thread reach the
// widget; a second creation does nothing; destruction freezes the picture.
TEST_F(CamPicTest, FirstWindowCreationStartsTheLibraryOnceAndDestructionFreezesThePicture) {
    TKamPic* pic = shownControl(false, [](TKamPic& p) { p.setSource(1); });
    ASSERT_TRUE(pic->ready());
    ASSERT_TRUE(storeBuilt());
    EXPECT_EQ(pic->PtBits(), reinterpret_cast<intptr_t>(KXB_GETDEBUGPTR()->frameBuffer1));
    EXPECT_EQ(pic->GetptBits(), pic->PtBits());
    const Handles h = handedHandles();
    EXPECT_EQ(h.main, pic->windowId());
    EXPECT_EQ(h.debug, pic->windowId());
    EXPECT_EQ(h.overview, pic->windowId());  // no navigator: its own window
    EXPECT_EQ((std::vector<int32_t>{h.scrollX, h.scrollY, h.scale, h.overviewScale, h.spare1, h.spare2}),
              (std::vector<int32_t>{0, 0, 0, 2, 0, 0}));
    // The label font came with a transparent background.
    char font[32] = {};
    int32_t height = 0, mode = 0;
    SCR_GETFONTPARAM(font, &height, &mode);
    EXPECT_STREQ(font, "Arial");
    EXPECT_EQ(height, 20);
    EXPECT_EQ(mode, 1);
    // The message pump is registered for this thread.
    EXPECT_EQ(IO_RUNMESSAGEHANDLERSHORT(), 0);

    // Live: a bright scene filmed now shows up in the widget's copy.
    ASSERT_TRUE(zvktest::waitForLivePasses(2));
    zvktest::film(zvktest::uniformScene(230));
    EXPECT_TRUE(processUntil([&] {
        const QImage& img = pic->shownImage();
        return !img.isNull() && qGray(img.pixel(60, 450)) > 200;
    }));

    // A second window creation changes nothing.
    FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
    pic->setPtBits(0);
    pic->CreateWnd();
    EXPECT_EQ(handedHandles().main, 0);
    EXPECT_EQ(pic->PtBits(), 0);

    delete pic;
    EXPECT_EQ(KXB_LIVEON(0), 0);  // live was off already
    {
        kxb::LibGuard guard;
        fgio::waitForLiveCallbackIdle();
    }
    const uint64_t passes = kxb::completedLivePasses();
    plat::sleepMs(100);
    EXPECT_EQ(kxb::completedLivePasses(), passes);
    // The library keeps running: the store stays.
    EXPECT_TRUE(storeBuilt());
}

TEST_F(CamPicTest, DesignedControlNeverStartsTheLibraryButHandsItsWindow) {
    TKamPic* pic = shownControl(true);
    EXPECT_TRUE(pic->ready());
    EXPECT_FALSE(storeBuilt());
    EXPECT_EQ(pic->PtBits(), 0);
    EXPECT_EQ(pic->ReadPictureBuffer(0, 0), -1);
    EXPECT_EQ(handedHandles().main, pic->windowId());
}

// Every change of the source hands the window again and, unless
// SYSTEM "liveNewIni" is 0, runs the library start again (which registers
// the live procedure).
TEST_F(CamPicTest, SourceChangeRunsTheLibraryStartAgainUnlessLiveNewIniIsZero) {
    TKamPic* pic = shownControl();
    for (const auto& [setting, restarts] : {std::pair{"", true}, std::pair{"0", false}, std::pair{"1", true}}) {
        SCOPED_TRACE(setting);
        if (*setting) plat::profileWrite("SYSTEM", "liveNewIni", setting);
        {
            kxb::LibGuard guard;
            fgio::setLiveProcedure(nullptr);
        }
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
        pic->setSource(0);
        EXPECT_EQ(handedHandles().main, pic->windowId());
        kxb::LibGuard guard;
        EXPECT_EQ(fgio::liveProcedure() != nullptr, restarts);
    }
}

// A summed picture runs with the host's messages pumped until the exit
// request ends it: from an event handler (SendTo), or by the control's own
// destruction, after which the write of Source touches nothing of it.
TEST_F(CamPicTest, SummedPictureEndsOnTheExitRequestAndSurvivesTheControlsDestruction) {
    TKamPic* pic = shownControl();
    QTimer::singleShot(50, pic, [pic] { pic->SendTo(1); });
    pic->setSource(2);
    EXPECT_EQ(pic->Source(), 2);

    QPointer<TKamPic> guard(pic);
    QTimer::singleShot(50, host.get(), [pic] { delete pic; });
    pic->setSource(2);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(KXB_LIVEON(0), 0);
}

TEST_F(CamPicTest, ReadPictureBufferReadsFrameBufferOneRowsFromTheBottom) {
    TKamPic* pic = shownControl();
    ASSERT_NE(pic->PtBits(), 0);
    {
        kxb::LibGuard guard;
        uint8_t* b = fgio::bufferAddress(1);
        ASSERT_NE(b, nullptr);
        for (int i = 0; i < zvktest::kPictureBytes; ++i) b[i] = static_cast<uint8_t>((i % 512) * 3 + (i / 512) * 7);
    }
    KXB_SETACTIVECALCFRAMEBUFFER(1);
    // Pixel access counts from the picture centre, y upwards: (-256, -256) is the bottom-left pixel.
    EXPECT_EQ(pic->ReadPictureBuffer(0, 0), FG_GETBSPIX(-256, -256));
    EXPECT_EQ(pic->ReadPictureBuffer(511, 511), FG_GETBSPIX(255, 255));
    EXPECT_EQ(pic->ReadPictureBuffer(5, 9), (5 * 3 + 9 * 7) & 0xFF);
    for (const auto& [x, y] : {std::pair{512, 0}, std::pair{0, 512}, std::pair{-1, 0}, std::pair{0, -1}})
        EXPECT_EQ(pic->ReadPictureBuffer(x, y), -1) << x << ", " << y;
    pic->setPtBits(0);
    EXPECT_EQ(pic->ReadPictureBuffer(0, 0), -1);
}

TEST_F(CamPicTest, SendToSetsTheExitOrTheOkRequest) {
    TKamPic pic;
    EXPECT_EQ(pic.SendTo(5), 5);
    EXPECT_EQ(IO_ISOK(), 0);
    EXPECT_EQ(IO_ISEXIT(), -1);
    EXPECT_EQ(pic.SendTo(0), 0);
    EXPECT_EQ(IO_ISEXIT(), 0);
    EXPECT_EQ(IO_ISOK(), -1);
}

// Magnified views hand the magnification to the library and keep the size;
// reduced views hand their scale code and shrink the control.
TEST_F(CamPicTest, ZoomFactFollowsTheZoomTable) {
    TKamPic* pic = shownControl();
    struct Row {
        Zoom_t zoom;
        int32_t magnification;
        const char* text;
    };
    for (const Row& r : {Row{kx_x128, 128, "x 128"}, Row{kx_x016, 16, "x 16"}, Row{kx_x004, 4, "x 4"},
                         Row{kx_x002, 2, "x 2"}, Row{kx_norm, 1, "x 1"}}) {
        SCOPED_TRACE(r.text);
        pic->setZoomFact(r.zoom);
        EXPECT_EQ(pic->ZoomFact(), r.zoom);
        EXPECT_EQ(pic->magnification(), r.magnification);
        EXPECT_EQ(libraryZoom(), r.magnification);
        EXPECT_EQ(pic->ZoomText(), QString::fromLatin1(r.text));
        EXPECT_EQ(handedHandles().scale, 0);
        EXPECT_EQ(pic->size(), QSize(512, 512));
    }

    // On a visible control a reduced view shrinks it and stays: its own size
    // change neither stores the smaller side as the picture size for every
    // later start nor returns the view to normal zoom. Going back to a
    // magnified view grows it again and keeps that magnification.
    const int32_t stored = plat::profileInt("SYSTEM", "PicSize", 0);
    for (const auto& [zoom, code, text, side] :
         {std::tuple{kx_d02, 1, "x 1/2", 256}, std::tuple{kx_d04, 2, "x 1/4", 128}}) {
        SCOPED_TRACE(text);
        pic->setZoomFact(zoom);
        EXPECT_EQ(pic->size(), QSize(side, side));
        EXPECT_EQ(plat::windowClientSize(pic->windowId())->width, side);
        EXPECT_EQ(plat::profileInt("SYSTEM", "PicSize", 0), stored);
        EXPECT_EQ(pic->ZoomFact(), zoom);
        EXPECT_EQ(pic->ZoomText(), QString::fromLatin1(text));
        EXPECT_EQ(handedHandles().scale, code);
    }
    pic->setZoomFact(kx_x004);
    EXPECT_EQ(pic->size(), QSize(512, 512));
    EXPECT_EQ(pic->ZoomFact(), kx_x004);
    EXPECT_EQ(libraryZoom(), 4);
    EXPECT_EQ(handedHandles().scale, 0);
    EXPECT_EQ(plat::profileInt("SYSTEM", "PicSize", 0), stored);

    // Hidden, the reduced view stays: its scale code goes to the library.
    pic->hide();
    for (const auto& [zoom, code, text, side] :
         {std::tuple{kx_d04, 2, "x 1/4", 128}, std::tuple{kx_d08, 3, "x 1/8", 64}, std::tuple{kx_d16, 4, "x 1/16", 32}}) {
        SCOPED_TRACE(text);
        pic->setZoomFact(zoom);
        EXPECT_EQ(pic->ZoomText(), QString::fromLatin1(text));
        EXPECT_EQ(pic->size(), QSize(side, side));
        EXPECT_EQ(handedHandles().scale, code);
        EXPECT_EQ(pic->magnification(), 1);
    }
    // A value outside the table is ignored.
    pic->setZoomFact(static_cast<Zoom_t>(kx_d16 + 1));
    EXPECT_EQ(pic->ZoomFact(), kx_d16);
    EXPECT_EQ(pic->ZoomText(), QStringLiteral("x 1/16"));
}

TEST_F(CamPicTest, ResizeKeepsTheControlSquareAndStoresThePictureSize) {
    TKamPic* pic = shownControl();
    pic->setZoomFact(kx_x004);
    pic->resize(400, 300);
    EXPECT_EQ(pic->size(), QSize(300, 300));
    EXPECT_EQ(plat::profileInt("SYSTEM", "PicSize", 0), 300);
    EXPECT_EQ(pic->pictureSize(), 300);
    EXPECT_EQ(pic->ZoomFact(), kx_norm);
    EXPECT_EQ(pic->ZoomText(), QStringLiteral("x 1"));
    EXPECT_EQ(libraryZoom(), 1);
    EXPECT_EQ(plat::windowClientSize(pic->windowId())->width, 300);
    EXPECT_EQ(plat::windowClientSize(pic->windowId())->height, 300);
}

TEST_F(CamPicTest, ScreenparGoesToTheLibraryAndWritesKmtAndObot) {
    TKamPic pic;
    ScreenPar_t p;
    p.FontName = "Courier";
    p.FontSize = 14;
    p.TextMode = 2;
    p.GripSize = 7;
    p.Size2 = 6;
    p.Size3 = 8;
    p.Size4 = 9;
    p.KMT = 0;
    p.OBOT = 12;
    pic.setScreenpar(p);
    EXPECT_EQ(pic.Screenpar().FontName, "Courier");
    EXPECT_EQ(plat::profileString("SYSTEM", "KMT", ""), "0");
    EXPECT_EQ(plat::profileString("SYSTEM", "OBOT", ""), "12");
    int32_t grip = 0, s2 = 0, s3 = 0, s4 = 0;
    SCR_GETSCREENPARAM(&grip, &s2, &s3, &s4);
    EXPECT_EQ((std::vector<int32_t>{grip, s2, s3, s4}), (std::vector<int32_t>{8, 6, 8, 9}));
    char font[32] = {};
    int32_t height = 0, mode = 0;
    SCR_GETFONTPARAM(font, &height, &mode);
    EXPECT_STREQ(font, "Courier");
    EXPECT_EQ(height, 14);
    EXPECT_EQ(mode, 2);
}

TEST_F(CamPicTest, ShiftRoundTripsThroughTheCoordinateCentreAndIsTraced) {
    plat::profileWrite("SYSTEM", "log", "1");
    TKamPic* pic = shownControl();
    const float y0 = pic->ShiftY();
    pic->setShiftX(12.5f);
    EXPECT_FLOAT_EQ(pic->ShiftX(), 12.5f);
    EXPECT_FLOAT_EQ(pic->ShiftY(), y0);
    pic->setShiftY(-30.25f);
    EXPECT_FLOAT_EQ(pic->ShiftY(), -30.25f);
    EXPECT_FLOAT_EQ(pic->ShiftX(), 12.5f);
    float x = 0, y = 0;
    SCR_GETKOORDZ(&x, &y);
    EXPECT_FLOAT_EQ(x, 268.5f);
    EXPECT_FLOAT_EQ(y, 225.75f);
    const std::string trace = zvktest::readFile(plat::fixedPath("c:\\KXexcept.log"));
    EXPECT_NE(trace.find("WriteShiftX: 12.5 am "), std::string::npos) << trace;
    EXPECT_NE(trace.find("WriteShiftY: -30.25 am "), std::string::npos) << trace;
}

TEST_F(CamPicTest, SetKXMyProPixWritesTheConRecord) {
    TKamPic* pic = shownControl();
    EXPECT_EQ(pic->SetKXMyProPix(7.5f, 8.25f), 0);
    EXPECT_FLOAT_EQ(pic->KXMyProPixX(), 7.5f);
    EXPECT_FLOAT_EQ(pic->KXMyProPixY(), 8.25f);
    TConRecord con{};
    ASSERT_EQ(ZVK_INITYP_GETCON(&con), 0);
    EXPECT_FLOAT_EQ(con.uProPiX, 7.5f);
    EXPECT_FLOAT_EQ(con.uProPiY, 8.25f);
    EXPECT_EQ(con.GrauKanteX, 110);  // the rest of the record kept
}

// A pixel size of 0, below 0 or not finite would break every result in
// millimetres: it is refused with -2 and a log entry, the record unchanged.
TEST_F(CamPicTest, SetKXMyProPixRefusesSizesThatAreNotFiniteAndAboveZero) {
    TKamPic* pic = shownControl();
    plat::profileWrite("SYSTEM", "expt", "1");
    std::remove((exinfo::GetTempDir() + "KXexcept.log").c_str());
    ASSERT_EQ(pic->SetKXMyProPix(7.5f, 8.25f), 0);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [x, y] : {std::pair{0.0f, 8.0f}, {8.0f, -0.0f}, {-3.0f, 8.0f}, {8.0f, -1e-30f}, {inf, 8.0f},
                               {8.0f, -inf}, {nan, 8.0f}, {8.0f, nan}}) {
        SCOPED_TRACE(std::to_string(x) + " x " + std::to_string(y));
        EXPECT_EQ(pic->SetKXMyProPix(x, y), -2);
        EXPECT_FLOAT_EQ(pic->KXMyProPixX(), 7.5f);
        EXPECT_FLOAT_EQ(pic->KXMyProPixY(), 8.25f);
    }
    const std::string log = zvktest::readFile(exinfo::GetTempDir() + "KXexcept.log");
    EXPECT_NE(log.find("Fehler bei SetKXMyProPix"), std::string::npos) << log;
}

// A pixel size that cannot be written (a settings folder that is not
// writable) leaves the sizes in effect and answers -1, so that the host can
// tell the operator.
TEST_F(CamPicTest, SetKXMyProPixThatCannotBeWrittenAnswersMinusOne) {
    TKamPic* pic = shownControl();
    ASSERT_EQ(pic->SetKXMyProPix(7.5f, 8.25f), 0);
    {
        const zvktest::ReadOnlySettingsDir readOnly;
        if (!readOnly.ok()) GTEST_SKIP() << "this process writes whatever a folder's mode says";
        EXPECT_EQ(pic->SetKXMyProPix(9.0f, 9.5f), -1);
    }
    EXPECT_FLOAT_EQ(pic->KXMyProPixX(), 7.5f);
    EXPECT_FLOAT_EQ(pic->KXMyProPixY(), 8.25f);
    EXPECT_EQ(pic->SetKXMyProPix(9.0f, 9.5f), 0);
    EXPECT_FLOAT_EQ(pic->KXMyProPixX(), 9.0f);
}

// ---- Picture sizes and the screens ----

// The largest square a screen shows whole.
int largestSquareOn(const QScreen* screen) { return std::min(screen->size().width(), screen->size().height()); }

class CamPicSizes : public CamPicTest {
protected:
    struct StoredCase {
        std::string stored;
        int side;  // the control opens at this side
    };
    // Each stored side and the side a new control opens at.
    static void expectStoredSidesRead(const std::vector<StoredCase>& cases) {
        for (const StoredCase& c : cases) {
            SCOPED_TRACE("stored " + c.stored);
            plat::profileWrite("SYSTEM", "PicSize", c.stored);
            TKamPic pic;
            EXPECT_EQ(pic.size(), QSize(c.side, c.side));
            EXPECT_EQ(pic.pictureSize(), c.side);
        }
    }

    struct HostCase {
        int side;
        bool stands;  // stands and is stored; else the control goes back to the stored side
    };
    static void expectHostSides(TKamPic& pic, const std::vector<HostCase>& cases) {
        for (const HostCase& c : cases) {
            SCOPED_TRACE("host's side " + std::to_string(c.side));
            const int stored = plat::profileInt("SYSTEM", "PicSize", 0);
            pic.resize(c.side, c.side);
            const int expected = c.stands ? c.side : stored;
            EXPECT_EQ(pic.size(), QSize(expected, expected));
            EXPECT_EQ(plat::profileInt("SYSTEM", "PicSize", 0), expected);
            EXPECT_EQ(plat::windowClientSize(pic.windowId())->width, expected);
        }
    }
};

// The control opens at the stored picture size when a screen of the desktop
// shows it whole and at 512 for any other stored side (below 32, the
// smallest display size, or larger than every screen), so a hand edit never
// opens a window larger than the screens. A host's size stands and is
// stored up to the largest square the control's screen shows; a size beyond
// it, one below 32 and one the settings folder does not take store nothing,
// and the control goes back to the stored size. (This program's screen:
// the offscreen platform's; two screens of other sizes below.)
TEST_F(CamPicSizes, SidesStandAndAreStoredUpToWhatTheScreenShows) {
    const int largest = largestSquareOn(QGuiApplication::primaryScreen());
    expectStoredSidesRead({{"384", 384},
                           {"32", 32},
                           {std::to_string(largest), largest},
                           {std::to_string(largest + 1), 512},
                           {"31", 512},
                           {"-7", 512},
                           {"1000000", 512}});
    TKamPic* pic = shownControl();
    expectHostSides(*pic, {{largest - 100, true},
                           {largest, true},
                           {largest + 1, false},
                           {5000, false},
                           {31, false},
                           {32, true},
                           {300, true}});
    {
        const zvktest::ReadOnlySettingsDir readOnly;
        if (!readOnly.ok()) GTEST_SKIP() << "this process writes whatever a folder's mode says";
        expectHostSides(*pic, {{400, false}});
    }
    expectHostSides(*pic, {{400, true}});
}

// The tests below run in a child process of this program with two screens,
// 1600 x 1200 (the primary) and 800 x 600 beside it; here they are skipped.
constexpr const char* kTwoScreensVariable = "ZVK_TEST_TWO_SCREENS";

TEST(CamPicScreens, OnTwoScreensOfDifferentSizes) {
    const std::string config = plat::dataDir() + "/two-screens.json";
    {
        std::ofstream out(config);
        out << R"({"screens": [)"
            << R"({"name": "large", "x": 0, "y": 0, "width": 1600, "height": 1200, "logicalDpi": 96},)"
            << R"({"name": "small", "x": 1600, "y": 0, "width": 800, "height": 600, "logicalDpi": 96}]})";
    }
    const pid_t child = zvktest::startTestProgramAgain(
        "CamPicOnTwoScreens.*", "screens",
        {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config}, {kTwoScreensVariable, "1"}});
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the picture sizes on two screens failed (see above)";
}

class CamPicOnTwoScreens : public CamPicSizes {
protected:
    void SetUp() override {
        if (!std::getenv(kTwoScreensVariable)) GTEST_SKIP() << "runs in a child process with screens of its own";
        CamPicSizes::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(QGuiApplication::screens().size(), 2);
        ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1600, 1200));
    }
};

// A stored side is read where any screen shows it whole; a host's side
// stands up to what the control's own screen shows, above 1024 too, and the
// picture then fills the whole control.
TEST_F(CamPicOnTwoScreens, ASideStandsUpToWhatItsOwnScreenShows) {
    expectStoredSidesRead({{"1200", 1200}, {"1100", 1100}, {"1201", 512}, {"700", 700}});
    TKamPic* pic = shownControl();
    ASSERT_EQ(pic->screen(), QGuiApplication::screens().at(0));
    expectHostSides(*pic, {{1100, true}, {1201, false}, {1200, true}});
    {
        kxb::LibGuard guard;
        uint8_t* b = fgio::bufferAddress(1);
        ASSERT_NE(b, nullptr);
        std::memset(b, 220, 512 * 512);
    }
    pic->setColormode(kx_bw);
    pic->ReDraw();
    // Grey 220 in the corners and beside the cross-hair.
    EXPECT_TRUE(processUntil([&] {
        const QImage& img = pic->shownImage();
        if (img.size() != QSize(1200, 1200)) return false;
        for (const QPoint p : {QPoint(4, 4), QPoint(1195, 1195), QPoint(1195, 4), QPoint(300, 900)})
            if ((img.pixel(p) & 0xFFFFFF) != 0xDCDCDCu) return false;
        return true;
    })) << "the picture is shown over the whole control";

    // The same host on the smaller screen: its sides stop at 600.
    host.reset();
    host = std::make_unique<QWidget>();
    QScreen* small = QGuiApplication::screens().at(1);
    host->setScreen(small);
    host->setGeometry(QRect(small->geometry().topLeft() + QPoint(50, 50), QSize(700, 500)));
    TKamPic* onSmall = shownControl();
    ASSERT_EQ(onSmall->screen(), small);
    EXPECT_EQ(onSmall->size(), QSize(1200, 1200)) << "opened at the stored side, which a screen shows";
    expectHostSides(*onSmall, {{500, true}, {600, true}, {700, false}});
}

// A still picture: the bottom-left quadrant of frame buffer 1 bright, the
// rest dark. The widget shows it upright (bottom rows of the buffer at the
// bottom of the widget), in grey with kx_bw and in false colours with kx_col
// (the library start loads the false colours; the stored Colormode is
// applied by its next change).
TEST_F(CamPicTest, StillPictureIsShownInTheWidgetInTheChosenColours) {
    TKamPic* pic = shownControl();
    {
        kxb::LibGuard guard;
        uint8_t* b = fgio::bufferAddress(1);
        ASSERT_NE(b, nullptr);
        for (int row = 0; row < 512; ++row) std::memset(b + row * 512, 30, 512);
        for (int row = 0; row < 256; ++row) std::memset(b + row * 512, 220, 256);
    }
    auto shownGrey = [&](int x, int y) {
        const QImage& img = pic->shownImage();
        return img.isNull() ? -1 : static_cast<int>(img.pixel(x, y) & 0xFFFFFF);
    };
    pic->setColormode(kx_bw);
    pic->ReDraw();
    ASSERT_TRUE(processUntil([&] { return shownGrey(100, 400) == 0xDCDCDC; }));
    const QImage shot = pic->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(512, 512));
    EXPECT_EQ(shot.pixel(100, 400) & 0xFFFFFF, 0xDCDCDCu);  // grey 220
    EXPECT_EQ(shot.pixel(400, 100) & 0xFFFFFF, 0x1E1E1Eu);  // grey 30
    EXPECT_EQ(shot.pixel(400, 400) & 0xFFFFFF, 0x1E1E1Eu);
    EXPECT_EQ(shot.pixel(100, 100) & 0xFFFFFF, 0x1E1E1Eu);

    pic->setColormode(kx_col);
    pic->ReDraw();
    EXPECT_TRUE(processUntil([&] { return shownGrey(100, 400) != 0xDCDCDC; }));
    const QRgb coloured = pic->grab().toImage().pixel(100, 400);
    EXPECT_FALSE(qRed(coloured) == qGreen(coloured) && qGreen(coloured) == qBlue(coloured));
}

}  // namespace

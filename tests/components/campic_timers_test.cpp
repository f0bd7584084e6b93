// Guards the picture control's timers and procedures on a started control:
// the auto-measure tick on synthetic pictures of known geometry in frame
// buffer 1 (the task nearest the coordinate centre is reported with its
// result in mm; a missing edge reports nothing and keeps the results
// hidden; a failing task is never chosen), switching the auto-measure on
// and off, the LED test and its timer on bright and dark fields, the
// lighting adjustment ended by the host from inside its loop, and the
// calibration's result.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "tests/components/campic_timers_fixture.h"
#include "tests/support/measuring_station.h"

namespace {

using kxocx::TKamPic;

constexpr float kUmPerPx = zvktest::kSceneUmPerPx;
constexpr double kMmPerPx = kUmPerPx / 1000.0;

class CamPicTimers : public zvktest::StartedCamPicTimersTest {
protected:
    // Pixel size 15 um, edge thresholds halfway between the synthetic 20 and
    // 220, a flat reference picture, no objects, the millimetre origin at the
    // picture centre.
    void prepareMeasuring() {
        ASSERT_NO_FATAL_FAILURE(zvktest::startMeasuringStation());
        // The coordinate centre at the picture centre, whatever earlier tests left.
        SCR_SETKOORDZ(256.0f, 256.0f);
        float cx = 0, cy = 0;
        SCR_GETKOORDZ(&cx, &cy);
        ASSERT_EQ(cx, 256.0f);
        ASSERT_EQ(cy, 256.0f);
    }

    // Switches the auto-measure on and freezes the picture, so that the
    // test's pictures in frame buffer 1 stay; the measuring window's number.
    int32_t switchOnFrozen() {
        pic->setAutoMeassure(1);
        zvktest::stopLive();
        return measuringWindow();
    }

    static int32_t measuringWindow() {
        int32_t found = -1;
        for (int32_t n = 1; n <= scro::kLastSlot; ++n) {
            const scro::ScreenObjectSlot s = slot(n);
            if (s.inUse && s.kind == scro::kMeasuringWindow) found = n;
        }
        return found;
    }

    // The distance of task t's result point from the origin when run alone on window nr.
    static double taskDistance(int32_t nr, int32_t t, float& kx, float& ky) {
        float r = 0, mpx = 0, mpy = 0, wi1 = 0, wi2 = 0;
        kx = ky = 0;
        if (SCR_SETWINDOWTASK(nr, t, -1, &r, &mpx, &mpy, &kx, &ky, &wi1, &wi2) != 0) return 1e9;
        return std::hypot(static_cast<double>(kx), static_cast<double>(ky));
    }
};

TEST_F(CamPicTimers, SwitchingOnMakesTheGreenWindowOnLiveAndOffDeletesIt) {
    EXPECT_TRUE(pic->measureTimer()->isActive()) << "enabled from creation, idle until switched on";
    EXPECT_EQ(pic->measureTimer()->interval(), 100);
    pic->setAutoMeassure(5);
    EXPECT_EQ(pic->AutoMeassure(), -1);
    EXPECT_TRUE(liveIsOn());
    EXPECT_TRUE(pic->measureTimer()->isActive());
    const int32_t nr = measuringWindow();
    ASSERT_GT(nr, 0);
    const scro::ScreenObjectSlot w = slot(nr);
    EXPECT_EQ(w.colour, 0x00FF00);
    EXPECT_DOUBLE_EQ(w.x1, 10);
    EXPECT_DOUBLE_EQ(w.y1, 10);
    EXPECT_DOUBLE_EQ(w.x2, 500);
    EXPECT_DOUBLE_EQ(w.y2, 500);

    // Switching on again makes a further window; the first stays.
    pic->setAutoMeassure(-7);
    EXPECT_EQ(measuringWindow(), nr + 1);
    EXPECT_TRUE(slot(nr).inUse);

    pic->setAutoMeassure(0);
    EXPECT_EQ(pic->AutoMeassure(), 0);
    EXPECT_FALSE(pic->measureTimer()->isActive());
    EXPECT_EQ(objectsInUse(), 0);
}

// Synthetic wedges whose corner is the truth: the tick reports the task
// whose result lies nearest the origin (the first of equal distances), run
// again, with its result in mm.
TEST_F(CamPicTimers, TickReportsTheTaskNearestTheOrigin) {
    prepareMeasuring();
    struct Case {
        const char* name;
        double apexX, apexY, leg1, leg2;  // centred picture pixels, degrees
        int32_t expectedTyp;              // 0: whichever is nearest
    };
    const Case cases[] = {
        // Tasks 2, 3, 5 and 6 find the same corner; 4 and 7 measure no point.
        {"right-angled corner: the first of equal distances", 40, 30, 0, 90, kxocx::kx_Kanten},
        {"oblique corner", -20, 10, 200, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t nr = switchOnFrozen();
        ASSERT_GT(nr, 0);
        show(synth::render(synth::darkWedge(c.apexX, c.apexY, c.leg1, c.leg2)));
        measured.clear();
        pic->measureTick();
        ASSERT_EQ(measured.size(), 1u);
        const zvktest::MeasureReport m = measured[0];
        EXPECT_EQ(m.state, 0);
        EXPECT_NEAR(m.xr, c.apexX * kMmPerPx, 0.5 * kMmPerPx);
        EXPECT_NEAR(m.yr, c.apexY * kMmPerPx, 0.5 * kMmPerPx);
        EXPECT_TRUE(resultsShown());

        // Each task alone on the same window: none lies strictly nearer, and
        // none of the earlier ones lies as near.
        float kx = 0, ky = 0;
        const double chosen = std::hypot(static_cast<double>(m.xr), static_cast<double>(m.yr));
        for (int32_t t = kxocx::kx_Kanten; t <= kxocx::kx_W2Y; ++t) {
            SCOPED_TRACE(t);
            const double d = taskDistance(nr, t, kx, ky);
            if (t == m.Typ) {
                EXPECT_FLOAT_EQ(kx, m.xr);
                EXPECT_FLOAT_EQ(ky, m.yr);
            }
            EXPECT_GE(d, chosen);
            if (t < m.Typ) {
                EXPECT_GT(d, chosen);
            }
        }
        if (c.expectedTyp != 0) {
            EXPECT_EQ(m.Typ, c.expectedTyp);
        }
        pic->setAutoMeassure(0);
    }
}

TEST_F(CamPicTimers, MissingEdgeReportsNothingAndKeepsTheResultsHidden) {
    prepareMeasuring();
    ASSERT_GT(switchOnFrozen(), 0);
    show(synth::uniform(220));
    pic->measureTick();
    EXPECT_TRUE(measured.empty());
    EXPECT_FALSE(resultsShown());

    // A later tick with an edge shows them again.
    show(synth::render(synth::darkWedge(40, 30, 0, 90)));
    pic->measureTick();
    EXPECT_EQ(measured.size(), 1u);
    EXPECT_TRUE(resultsShown());
}

// The first task fails with another code: the series ends, the failed task
// is never chosen and the others keep their results from the earlier tick;
// the re-run's code is reported unchanged.
TEST_F(CamPicTimers, FailingTaskIsNeverChosenAndItsCodeIsReported) {
    prepareMeasuring();
    const int32_t nr = switchOnFrozen();
    show(synth::render(synth::darkWedge(40, 30, 0, 90)));
    pic->measureTick();
    ASSERT_EQ(measured.size(), 1u);
    ASSERT_EQ(measured[0].Typ, kxocx::kx_Kanten);

    ASSERT_EQ(SCR_DELETE(nr), 0);
    measured.clear();
    pic->measureTick();
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_EQ(measured[0].Typ, kxocx::kx_Schnittpunkt) << "the next of the equal distances kept from before";
    EXPECT_EQ(measured[0].state, 132);
    EXPECT_TRUE(resultsShown());
}

TEST_F(CamPicTimers, TimerTicksReportUntilSwitchedOff) {
    prepareMeasuring();
    pic->measureTick();
    EXPECT_TRUE(measured.empty()) << "off: the tick does nothing";
    ASSERT_GT(switchOnFrozen(), 0);
    show(synth::render(synth::darkWedge(40, 30, 0, 90)));
    ASSERT_TRUE(processUntil([&] { return measured.size() >= 2; }));
    EXPECT_EQ(measured.back().Typ, kxocx::kx_Kanten);

    pic->setAutoMeassure(0);
    measured.clear();
    pic->measureTick();
    QTest::qWait(250);
    EXPECT_TRUE(measured.empty());
}

// ---- LED test ----------------------------------------------------------------------------------

TEST_F(CamPicTimers, TestLedRunsOnlyWithAtMost32DarkPixels) {
    zvktest::film(zvktest::uniformScene(220));
    struct Case {
        int32_t dark;
        bool result;
        int32_t state;
    };
    for (const Case& c : {Case{33, false, -1}, Case{32, true, 0}}) {
        SCOPED_TRACE(c.dark);
        setDarkPixels(c.dark);
        led.clear();
        EXPECT_EQ(pic->TestLED(), c.result);
        ASSERT_EQ(led.size(), 1u);
        EXPECT_EQ(led[0].dummy, c.dark);
        EXPECT_EQ(led[0].state, c.state);
        EXPECT_EQ(pic->LEDTested(), c.result);
        if (!c.result) {
            EXPECT_EQ(KXB_GETBLACKPIXELS(), c.dark) << "no picture was read";
        }
    }
}

TEST_F(CamPicTimers, LedTimerRepeatsUntilTheTestSucceedsThenTicksEvery10s) {
    EXPECT_FALSE(pic->ledTimer()->isActive());
    EXPECT_EQ(pic->ledTimer()->interval(), 1000);
    zvktest::film(zvktest::uniformScene(20));
    KXB_GETFRAME();
    ASSERT_GT(KXB_GETBLACKPIXELS(), 32);
    pic->ledTimer()->setInterval(20);  // the test's own pace until the first success
    pic->setAutoLEDTest(true);
    EXPECT_TRUE(pic->AutoLEDTest());
    EXPECT_TRUE(pic->ledTimer()->isActive());
    ASSERT_TRUE(processUntil([&] { return led.size() >= 2; }));
    for (const zvktest::LedReport& r : led) {
        EXPECT_GT(r.dummy, 32);
        EXPECT_EQ(r.state, -1);
    }
    EXPECT_FALSE(pic->LEDTested());
    EXPECT_EQ(pic->ledTimer()->interval(), 20);

    zvktest::film(zvktest::uniformScene(220));
    KXB_GETFRAME();
    ASSERT_TRUE(processUntil([&] { return pic->LEDTested(); }));
    EXPECT_EQ(led.back().state, 0);
    EXPECT_LE(led.back().dummy, 32);
    EXPECT_EQ(pic->ledTimer()->interval(), 10000);
    EXPECT_TRUE(pic->ledTimer()->isActive());

    pic->setAutoLEDTest(false);
    EXPECT_FALSE(pic->AutoLEDTest());
    EXPECT_FALSE(pic->ledTimer()->isActive());
    EXPECT_TRUE(pic->LEDTested()) << "never reset";
}

TEST_F(CamPicTimers, BeforeStartUpTestLedAndLightTestOnlyStore) {
    TKamPic unstarted;
    int reports = 0;
    QObject::connect(&unstarted, &TKamPic::OnLEDTestResult, [&](int32_t&, int32_t&) { ++reports; });
    EXPECT_FALSE(unstarted.TestLED());
    EXPECT_EQ(reports, 0);
    unstarted.setLightTest(true);  // would not return before an OK without the guard
    EXPECT_TRUE(unstarted.LightTest());
}

// ---- Procedures ---------------------------------------------------------------------------------

// The host ends the adjustment from an event handler while its loop pumps the messages.
TEST_F(CamPicTimers, LightTestRunsTheAdjustmentUntilTheHostWritesFalse) {
    int ticks = 0;
    int objectsWhileRunning = 0;
    QTimer host;
    host.setInterval(20);
    QObject::connect(&host, &QTimer::timeout, [&] {
        ++ticks;
        objectsWhileRunning = std::max(objectsWhileRunning, objectsInUse());
        pic->setLightTest(false);
    });
    host.start();
    IO_OKPROC();  // a request from before is not the operator's answer
    pic->setLightTest(true);
    host.stop();
    EXPECT_GE(ticks, 1);
    EXPECT_GT(objectsWhileRunning, 0) << "the scale and profiles were shown";
    EXPECT_EQ(objectsInUse(), 0) << "deleted at the end";
    EXPECT_FALSE(pic->LightTest());
    EXPECT_EQ(IO_ISOK(), 0);
}

// What the operator does on the host's page while the adjustment runs:
// "cancel" (SendTo, the exit request), "Live", "Standbild" and switching the
// auto-measure on leave it running; OK (LightTest False), Escape wherever
// the focus is in the host's window, the host's window closing and the
// control being destroyed end it, the last two through the program's close
// request (IO_CLOSEPROC), which the control raises itself. After OK and
// Escape the camera has the gain of the automatic source setting; after a
// close the gain of the CON record, which nothing wrote. Once it has ended,
// LightTest reads False, so a host's toggle starts it again.
TEST_F(CamPicTimers, LightTestRunsOnThroughSourceSelectionsAndEndsOnOkEscapeOrClose) {
    enum class End { ok, escapeOnControl, escapeOnAField, windowCloses, controlDestroyed };
    struct Case {
        const char* name;
        std::function<void(TKamPic&)> during;
        End end;
    };
    const Case cases[] = {
        {"cancel, then OK", [](TKamPic& p) { p.SendTo(1); }, End::ok},
        {"Live, then Escape on the control", [](TKamPic& p) { p.setSource(1); }, End::escapeOnControl},
        {"Live, then Escape on a field of the host", [](TKamPic& p) { p.setSource(1); }, End::escapeOnAField},
        {"Standbild, then OK", [](TKamPic& p) { p.setSource(0); }, End::ok},
        {"auto-measure on, then OK", [](TKamPic& p) { p.setAutoMeassure(1); }, End::ok},
        {"Live, then the host's window closes", [](TKamPic& p) { p.setSource(1); }, End::windowCloses},
        {"cancel, then the host's window closes", [](TKamPic& p) { p.SendTo(1); }, End::windowCloses},
        {"Live, then the control is destroyed", [](TKamPic& p) { p.setSource(1); }, End::controlDestroyed},
    };
    zvktest::film(zvktest::uniformScene(220));
    TConRecord con{};
    ZVK_INITYP_GETCON(&con);
    con.Os = 5;
    ASSERT_EQ(ZVK_INITYP_PUTCON(&con), 0);
    KXB_INITISOURCE(con.Os, 0);
    const uint32_t recordGain = fgsim::parameter(FGPAR_GAIN);
    const auto storedCon = [] {
        TConRecord stored{};
        ZVK_INITYP_GETCON(&stored);
        return stored;
    };
    auto* field = new QLineEdit(host.get());
    field->move(600, 0);
    field->show();
    // A lost end fails the case (the library's OK request ends it), it does not hang.
    constexpr int kDuringTick = 2, kEndTick = 8, kRescueTick = kEndTick + 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!host->isVisible()) {
            host->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        }
        const TConRecord before = storedCon();
        int ticks = 0;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            if (ticks == kDuringTick) c.during(*pic);
            if (ticks >= kRescueTick) IO_OKPROC();
            if (ticks != kEndTick) return;
            switch (c.end) {
                case End::ok: pic->setLightTest(false); break;
                case End::escapeOnControl: QTest::keyClick(pic, Qt::Key_Escape); break;
                case End::escapeOnAField: QTest::keyClick(field, Qt::Key_Escape); break;
                case End::windowCloses: host->close(); break;
                case End::controlDestroyed: delete pic; break;
            }
        });
        if (c.end == End::escapeOnAField)
            field->setFocus();
        else
            pic->setFocus();
        timer.start();
        pic->setLightTest(true);
        timer.stop();
        const uint32_t gain = fgsim::parameter(FGPAR_GAIN);
        if (c.end == End::controlDestroyed) {
            pic = new TKamPic(host.get());
            pic->show();
            ASSERT_TRUE(pic->ready());
        }
        pic->setAutoMeassure(0);
        zvktest::stopLive();

        EXPECT_EQ(ticks, kEndTick) << "running until its end came, ended by that";
        EXPECT_EQ(objectsInUse(), 0);
        EXPECT_FALSE(pic->LightTest());
        const bool closed = c.end == End::windowCloses || c.end == End::controlDestroyed;
        if (closed)
            EXPECT_EQ(gain, recordGain) << "the record's gain put back";
        else
            EXPECT_NE(gain, recordGain) << "the automatic source setting's gain";
        const TConRecord after = storedCon();
        EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "without StoreK nothing is written";
        KXB_INITISOURCE(con.Os, 0);
        IO_ISOK();
        IO_ISEXIT();
    }
}

// A second True that arrives while the adjustment pumps the host's messages
// (a click during its start) starts no adjustment inside the first: the one
// False that follows ends the adjustment, and the True returned at once.
TEST_F(CamPicTimers, LightTestTrueWhileTheAdjustmentRunsStartsNoSecondOne) {
    int ticks = 0;
    int falsesWritten = 0;
    bool secondTrueReturned = false;
    QTimer click;
    click.setSingleShot(true);
    click.setInterval(20);
    QObject::connect(&click, &QTimer::timeout, [&] {
        pic->setLightTest(true);
        secondTrueReturned = true;
    });
    QTimer host;
    host.setInterval(20);
    QObject::connect(&host, &QTimer::timeout, [&] {
        ++ticks;
        if (ticks == 5 || ticks > 100) {  // the later ones only so that a fault ends
            pic->setLightTest(false);
            ++falsesWritten;
        }
    });
    click.start();
    host.start();
    pic->setLightTest(true);
    host.stop();
    EXPECT_TRUE(secondTrueReturned);
    EXPECT_EQ(falsesWritten, 1) << "one False ends the one adjustment";
    EXPECT_EQ(objectsInUse(), 0);
}

// The ticks do not run inside a procedure of the control that pumps the
// host's messages: LED-test and auto-measure ticks that fall due while the
// lighting adjustment runs are skipped; once it has ended the timers tick
// again.
TEST_F(CamPicTimers, TicksAreSkippedWhileAProcedurePumpsMessages) {
    prepareMeasuring();
    ASSERT_GT(switchOnFrozen(), 0);
    show(synth::render(synth::darkWedge(40, 30, 0, 90)));
    setDarkPixels(100);  // every LED-test tick reports, without taking a picture
    pic->ledTimer()->setInterval(10);
    pic->setAutoLEDTest(true);
    ASSERT_TRUE(processUntil([&] { return !measured.empty() && !led.empty(); }));

    int hostTicks = 0;
    size_t ledInside = 0, measuredInside = 0;
    QTimer host;
    host.setInterval(20);
    QObject::connect(&host, &QTimer::timeout, [&] {
        if (++hostTicks == 1) {
            led.clear();
            measured.clear();
        }
        if (hostTicks < 15) return;
        ledInside = led.size();
        measuredInside = measured.size();
        pic->setLightTest(false);  // ends the adjustment
    });
    host.start();
    pic->setLightTest(true);
    host.stop();
    ASSERT_GE(hostTicks, 15) << "the adjustment ended before the host's ticks ran";
    EXPECT_EQ(ledInside, 0u);
    EXPECT_EQ(measuredInside, 0u);
    led.clear();
    EXPECT_TRUE(processUntil([&] { return !led.empty(); })) << "the LED timer ticks again";
    pic->setAutoLEDTest(false);
}

// The host closes its form from inside the adjustment's loop, and from the
// LED result handler of a timer tick: nothing of the control is touched after it.
TEST_F(CamPicTimers, HostMayDestroyTheControlInsideItsHandlers) {
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        host.reset();
        IO_OKPROC();
    });
    closer.start();
    pic->setLightTest(true);
    closer.stop();
    EXPECT_EQ(host, nullptr);

    host = std::make_unique<QWidget>();
    pic = new TKamPic(host.get());
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    zvktest::film(zvktest::uniformScene(220));
    KXB_GETFRAME();
    QObject::connect(pic, &TKamPic::OnLEDTestResult, [&](int32_t&, int32_t&) { host.reset(); });
    pic->ledTick();
    EXPECT_EQ(host, nullptr);
}

TEST_F(CamPicTimers, CalibrateHoleReturnsTheCalibrationsResult) {
    int32_t nr = -1;
    ASSERT_EQ(SCR_DEFINEWINDOWATXY(50, 50, 100, 100, 0x00FF00, &nr), 0);
    // A uniform scene: the edge task of the calibration windows finds nothing.
    float cx = 2.0f, cy = 2.0f;
    int32_t act = -1;
    QString actval = "x";
    EXPECT_EQ(pic->CalibrateHole(cx, cy, act, actval), -1);
    EXPECT_EQ(act, 55) << "the windows were made";
    EXPECT_EQ(objectsInUse(), 0);
    EXPECT_TRUE(liveIsOn());
    EXPECT_EQ(cx, 2.0f);
    EXPECT_EQ(actval, "x");
}

}  // namespace

// Guards the camera settings tool on the simulated camera: the window and
// its captions, what loading reads and writes back, the shutter slider (the
// key and a brighter next picture), every text typed into the corner field,
// the lighting button toggling the adjustment that runs inside its property
// write, Escape ending it wherever the focus is, closing during it, the two calibration crosses and the
// pixel size "OK" sets (comma or point; texts that give no pixel size write
// nothing). The picture control is created by ProgID from the registered
// components library and driven late-bound only, as the tool does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <clocale>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FGCamera.h"
#include "ZVK_KXBd.h"
#include "camera/fgsim.h"
#include "components/ocx_controls.h"
#include "components/ocx_typelib.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/support/qt_test_env.h"
#include "tests/support/read_only_settings.h"
#include "tests/support/test_env.h"
#include "tools/shutter/shutter_form.h"

namespace {

using shutter::TShutterForm;

constexpr const char* kMissing = "<missing>";
std::string systemKey(const char* key) { return plat::profileString("SYSTEM", key, kMissing, "zvk_kx.ini"); }

TConRecord storedCon() {
    TConRecord con{};
    EXPECT_EQ(ZVK_INITYP_GETCON(&con), 0);
    return con;
}

// Grey value of the live picture's background (the scene is one level).
int liveGrey() { return FG_GETBSPIX(-200, 200); }

class ShutterToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        zvktest::installDefaultSettings();
        plat::profileWrite("SYSTEM", "AVMShutter", "256");
        plat::profileWrite("SYSTEM", "ECKE", "12");
        plat::profileWrite("SYSTEM", "BUFFERS", "2");
        // The components library as a station's set-up registers it.
        ASSERT_EQ(DllRegisterServer(), 0);
        fgsim::Scene flat;
        flat.background = fgsim::Level::grey(100.0);
        fgsim::setScene(flat, true);
        plat::setMessageBoxHook([this](const std::string& text, const std::string&, int flags) {
            messages.push_back(text);
            return plat::defaultAnswer(flags);
        });
    }

    void TearDown() override {
        if (form) {
            form->close();
            form.reset();
        }
        plat::setMessageBoxHook({});
        QApplication::processEvents();
    }

    TShutterForm& shownForm() {
        form = std::make_unique<TShutterForm>();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        EXPECT_NE(form->control(), nullptr);
        return *form;
    }

    // Clicks the lighting button and runs `step` from inside the adjustment
    // (nested inside the click) once it shows its rows picture after
    // picture, as an operator acts on what the picture shows: the first
    // pumps of the adjustment come while it flushes the camera's queue (two
    // pictures here) before its loop, so `step` waits for six pictures taken
    // after the first pump.
    void whileAdjusting(const std::function<void()>& step) {
        auto* poll = new QTimer(form.get());
        auto base = std::make_shared<int64_t>(-1);
        QObject::connect(poll, &QTimer::timeout, form.get(), [this, poll, step, base] {
            const auto delivered = static_cast<int64_t>(fgsim::counters().delivered);
            if (!form->adjusting()) return;
            if (*base < 0) *base = delivered;
            if (delivered < *base + 6) return;
            poll->stop();
            poll->deleteLater();
            adjustedInside = true;
            step();
        });
        poll->start(20);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }

    // Ends the adjustment with a click on the button if it still runs after
    // `pictures` more pictures (rescued is then true): a lost end fails a
    // test, it does not hang it. One rescue at a time; it ends with the
    // adjustment it watches.
    void rescueAfter(int pictures) {
        delete rescue.data();
        rescued = false;
        rescue = new QTimer(form.get());
        const uint64_t start = fgsim::counters().delivered;
        QObject::connect(rescue, &QTimer::timeout, form.get(), [this, start, pictures] {
            if (form->adjusting() && fgsim::counters().delivered < start + pictures) return;
            const bool running = form->adjusting();
            rescue->deleteLater();
            rescue->stop();
            if (!running) return;
            rescued = true;
            QTest::mouseClick(form->Button1, Qt::LeftButton);
        });
        rescue->start(20);
    }

    std::unique_ptr<TShutterForm> form;
    std::vector<std::string> messages;
    bool adjustedInside = false;
    QPointer<QTimer> rescue;
    bool rescued = false;
};

TEST_F(ShutterToolTest, WindowAndCaptions) {
    TShutterForm& f = shownForm();
    EXPECT_EQ(f.windowTitle(), QString("Settings for FireWire-Cam"));
    EXPECT_EQ(f.Button1->text(), QString("Beleuchtungslinien einschalten"));
    EXPECT_EQ(f.Start->text(), QString("Start"));
    EXPECT_EQ(f.OK->text(), QString("OK"));
    EXPECT_EQ(f.Text1->text(), QString("2,5"));
    EXPECT_EQ(f.TrackBar1->minimum(), 0);
    EXPECT_EQ(f.TrackBar1->maximum(), 3000);
    EXPECT_EQ(f.TrackBar1->singleStep(), 1);
    // The picture control sits at the left of the controls.
    ASSERT_NE(f.pictureWidget(), nullptr);
    EXPECT_LT(f.pictureWidget()->geometry().right(), f.TrackBar1->mapTo(&f, QPoint(0, 0)).x());
}

TEST_F(ShutterToolTest, LoadReadsShutterAndCornerAndGoesLive) {
    TShutterForm& f = shownForm();
    EXPECT_EQ(f.shutterValue(), 256);
    EXPECT_EQ(f.TrackBar1->value(), 256);
    EXPECT_EQ(f.Label1->text(), QString("256"));
    EXPECT_EQ(f.Text2->text(), QString("12"));
    EXPECT_EQ(systemKey("ECKE"), "12");
    disp::Variant source;
    ASSERT_EQ(f.control()->get(kxocx::ocx::kSource, &source), disp::kOk);
    EXPECT_EQ(source.as<int32_t>(), 1);
}

TEST_F(ShutterToolTest, MissingKeysLoadTheirDefaults) {
    plat::profileDelete("SYSTEM", "AVMShutter");
    plat::profileDelete("SYSTEM", "ECKE");
    TShutterForm& f = shownForm();
    EXPECT_EQ(f.TrackBar1->value(), 512);
    EXPECT_EQ(f.Text2->text(), QString("0"));
    EXPECT_EQ(systemKey("ECKE"), "0");  // written back by the field's change handler
}

TEST_F(ShutterToolTest, SliderWritesTheShutterAndTheNextPictureIsBrighter) {
    TShutterForm& f = shownForm();
    f.TrackBar1->setValue(200);
    EXPECT_EQ(systemKey("AVMShutter"), "200");
    EXPECT_EQ(f.Label1->text(), QString("200"));
    // 100 x 200 / 512 = 39; then 100 x 600 / 512 = 117.
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(liveGrey() - 39) <= 2, 20000);
    f.TrackBar1->setValue(600);
    EXPECT_EQ(systemKey("AVMShutter"), "600");
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(liveGrey() - 117) <= 2, 20000);
    EXPECT_EQ(fgsim::parameter(FGPAR_SHUTTER), 600u);
}

TEST_F(ShutterToolTest, CornerFieldWritesEveryText) {
    TShutterForm& f = shownForm();
    f.Text2->clear();
    EXPECT_EQ(systemKey("ECKE"), "");
    QTest::keyClicks(f.Text2, "5");
    EXPECT_EQ(systemKey("ECKE"), "5");
    QTest::keyClicks(f.Text2, "0");
    EXPECT_EQ(systemKey("ECKE"), "50");
    QTest::keyClicks(f.Text2, "x");  // written as typed, unchecked
    EXPECT_EQ(systemKey("ECKE"), "50x");
}

// The second click confirms the adjustment: the automatic source setting
// that follows sets the camera's gain from the picture.
TEST_F(ShutterToolTest, SecondLightingClickEndsTheAdjustment) {
    TShutterForm& f = shownForm();
    const uint32_t recordGain = fgsim::parameter(FGPAR_GAIN);
    whileAdjusting([&] {
        EXPECT_EQ(f.Button1->text(), QString("Beleuchtungslinien ausschalten"));
        QTest::mouseClick(f.Button1, Qt::LeftButton);
    });
    // The first click returns once the adjustment has ended.
    EXPECT_TRUE(adjustedInside);
    EXPECT_FALSE(f.adjusting());
    EXPECT_EQ(f.Button1->text(), QString("Beleuchtungslinien einschalten"));
    disp::Variant on;
    ASSERT_EQ(f.control()->get(kxocx::ocx::kLightTest, &on), disp::kOk);
    EXPECT_EQ(on.as<bool>(), false);
    EXPECT_NE(fgsim::parameter(FGPAR_GAIN), recordGain);
}

// Escape ends the adjustment wherever the focus is in the window: on the
// slider, in a text field, on the picture. The automatic source setting
// follows it, the caption goes back to "einschalten", and the next click
// starts the adjustment again.
TEST_F(ShutterToolTest, EscapeWhereverTheFocusIsEndsTheAdjustment) {
    TShutterForm& f = shownForm();
    const uint32_t recordGain = fgsim::parameter(FGPAR_GAIN);
    const struct {
        const char* name;
        QWidget* focus;
    } cases[] = {{"slider", f.TrackBar1}, {"corner field", f.Text2}, {"picture", f.pictureWidget()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adjustedInside = false;
        whileAdjusting([&] {
            EXPECT_EQ(f.Button1->text(), QString("Beleuchtungslinien ausschalten"));
            c.focus->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(c.focus, Qt::Key_Escape);
            rescueAfter(60);
        });
        delete rescue.data();
        EXPECT_TRUE(adjustedInside) << "the click started the adjustment";
        EXPECT_FALSE(rescued) << "Escape did not end the adjustment";
        EXPECT_FALSE(f.adjusting());
        EXPECT_EQ(f.Button1->text(), QString("Beleuchtungslinien einschalten"));
        disp::Variant on;
        ASSERT_EQ(f.control()->get(kxocx::ocx::kLightTest, &on), disp::kOk);
        EXPECT_EQ(on.as<bool>(), false);
        EXPECT_NE(fgsim::parameter(FGPAR_GAIN), recordGain) << "the automatic source setting ran";
        KXB_INITISOURCE(storedCon().Os, 0);
    }
}

// Closing ends the adjustment: the picture control raises the program's
// close request as the window closes, so it ends without the automatic
// source setting (seconds of pictures), the camera back at the record's
// gain, and the window closes once it has returned.
TEST_F(ShutterToolTest, ClosingDuringTheAdjustmentEndsItThenCloses) {
    TShutterForm& f = shownForm();
    const uint32_t recordGain = fgsim::parameter(FGPAR_GAIN);
    bool visibleAfterClose = false;
    whileAdjusting([&] {
        f.close();
        visibleAfterClose = f.isVisible();  // the adjustment is still on the stack
    });
    EXPECT_TRUE(adjustedInside);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(f.adjusting());
    QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 20000);
    disp::Variant on;
    ASSERT_EQ(f.control()->get(kxocx::ocx::kLightTest, &on), disp::kOk);
    EXPECT_EQ(on.as<bool>(), false);
    EXPECT_EQ(fgsim::parameter(FGPAR_GAIN), recordGain);
}

TEST_F(ShutterToolTest, StartMakesTwoFixedCrossesOnTheMiddleRow) {
    TShutterForm& f = shownForm();
    for (int32_t nr = 1; nr <= 50; ++nr) SCR_DELETE(nr);
    QTest::mouseClick(f.Start, Qt::LeftButton);
    // Each object, read back through the control as a host reads it.
    std::vector<std::pair<int32_t, int32_t>> crosses;
    for (int32_t nr = 1; nr <= 50; ++nr) {
        int32_t col = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        float angle = 0, radius = 0;
        std::vector<disp::Variant> args = {disp::Variant(nr),         disp::Variant::ref(col), disp::Variant::ref(angle),
                                           disp::Variant::ref(radius), disp::Variant::ref(x1),  disp::Variant::ref(y1),
                                           disp::Variant::ref(x2),     disp::Variant::ref(y2)};
        disp::Variant result;
        ASSERT_EQ(f.control()->call(kxocx::ocx::kGetObjPar, args, &result), disp::kOk);
        if (result.as<int32_t>() != 0 || (x1 == 0 && y1 == 0)) continue;
        EXPECT_EQ(col, 255) << nr;
        crosses.emplace_back(x1, y1);
    }
    EXPECT_EQ(crosses, (std::vector<std::pair<int32_t, int32_t>>{{56, 256}, {456, 256}}));
}

TEST_F(ShutterToolTest, OkSetsThePixelSizeFromTheLineDistance) {
    struct Case {
        const char* text;
        float umPerPixel;
    };
    const Case cases[] = {{"2,5", 6.25f}, {"2.5", 6.25f}, {" 4 ", 10.0f}, {"0,4", 1.0f}};
    TShutterForm& f = shownForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        f.Text1->setText(c.text);
        QTest::mouseClick(f.OK, Qt::LeftButton);
        const TConRecord con = storedCon();
        EXPECT_FLOAT_EQ(con.uProPiX, c.umPerPixel);
        EXPECT_FLOAT_EQ(con.uProPiY, c.umPerPixel);
    }
    EXPECT_TRUE(messages.empty());
}

// The distance reads with a decimal comma or point whatever the language
// of the desktop (the C language has a point, German a comma).
TEST_F(ShutterToolTest, OkReadsCommaAndPointUnderAnyLanguage) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const QLocale qtBefore;
    TShutterForm& f = shownForm();
    for (const char* language : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(language);
        if (!std::setlocale(LC_ALL, language)) continue;  // German where scripts/setup.sh could make it
        QLocale::setDefault(QLocale(QString::fromLatin1(language)));
        for (const auto& [text, umPerPixel] : {std::pair{"2,5", 6.25f}, std::pair{"1.2", 3.0f}, std::pair{"0,8", 2.0f}}) {
            SCOPED_TRACE(text);
            f.Text1->setText(text);
            QTest::mouseClick(f.OK, Qt::LeftButton);
            EXPECT_FLOAT_EQ(storedCon().uProPiX, umPerPixel);
            EXPECT_FLOAT_EQ(storedCon().uProPiY, umPerPixel);
        }
    }
    std::setlocale(LC_ALL, before.c_str());
    QLocale::setDefault(qtBefore);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ShutterToolTest, OkWithATextThatGivesNoPixelSizeWritesNothing) {
    TShutterForm& f = shownForm();
    f.Text1->setText("2,5");
    QTest::mouseClick(f.OK, Qt::LeftButton);
    const std::string before = zvktest::readFile(plat::settingsDir() + "/ZVK_KX.ini");
    for (const char* text : {"abc", "", "2,5 mm", "2,5,0", "0", "-2,5", "1e999", "inf", "nan"}) {
        SCOPED_TRACE(text);
        messages.clear();
        f.Text1->setText(text);
        QTest::mouseClick(f.OK, Qt::LeftButton);
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_FLOAT_EQ(storedCon().uProPiX, 6.25f);
        EXPECT_EQ(zvktest::readFile(plat::settingsDir() + "/ZVK_KX.ini"), before);
    }
    EXPECT_NE(messages.back().find("nan"), std::string::npos);
}

// ---- The picture control in the window ---------------------------------------------

// A dark disc in the middle of a dim field: the picture has a known pattern,
// and its grey values stay well below saturation at the shutters used here.
void dimFieldWithDisc() {
    fgsim::Scene scene;
    scene.background = fgsim::Level::grey(40.0);
    scene.shapes.push_back(fgsim::Shape::disc({512, 512}, 200, fgsim::Level::grey(0.0)));
    fgsim::setScene(scene, true);
}

// What the window shows of the picture control, in the control's pixels.
QImage shownPicture(TShutterForm& f) { return f.grab(f.pictureWidget()->geometry()).toImage(); }

// Whether the shown picture has the disc: its inside (off the axes) differs
// from the field around it.
bool showsTheDisc(TShutterForm& f) {
    const QImage shot = shownPicture(f);
    const int side = shot.width();
    return shot.pixel(side / 2 + side / 16, side / 2 + side / 16) != shot.pixel(side / 8, side / 8);
}

// Waits, pumping the events, until the condition holds (false after the time).
bool eventually(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

// The topmost row of column x in the colour, or -1.
int rowOfColour(const QImage& shot, int x, QRgb colour) {
    for (int y = 0; y < shot.height(); ++y)
        if ((shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return y;
    return -1;
}

// The control takes the room of the stored picture size inside the window,
// left of the other controls, and shows the live picture there. A stored
// side below the smallest display size (32), as a control laid out at
// width 0 wrote it, or larger than the screen shows whole (the offscreen
// platform's) stands for 512; a start stores the side it shows.
TEST_F(ShutterToolTest, PictureControlTakesItsSizeAndShowsTheLivePicture) {
    struct Case {
        const char* stored;  // null: no key
        int side;
    };
    const Case cases[] = {{nullptr, 512}, {"512", 512}, {"384", 384}, {"0", 512},
                          {"-7", 512},    {"31", 512},  {"32", 32},   {"600", 600},
                          {"1025", 512},  {"5000", 512}};
    dimFieldWithDisc();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no key");
        form.reset();
        if (c.stored)
            plat::profileWrite("SYSTEM", "PicSize", c.stored);
        else
            plat::profileDelete("SYSTEM", "PicSize");
        TShutterForm& f = shownForm();
        QWidget* picture = f.pictureWidget();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->size(), QSize(c.side, c.side));
        EXPECT_TRUE(f.rect().contains(picture->geometry()));
        EXPECT_LT(picture->geometry().right(), f.TrackBar1->mapTo(&f, QPoint(0, 0)).x());
        EXPECT_EQ(plat::profileInt("SYSTEM", "PicSize", 0), c.side);
        if (c.side >= 256) {
            EXPECT_TRUE(eventually([&] { return showsTheDisc(f); }));
        }
    }
    // Live: the disc leaves the scene, and the picture shown follows.
    fgsim::Scene flat;
    flat.background = fgsim::Level::grey(40.0);
    fgsim::setScene(flat, true);
    EXPECT_TRUE(eventually([&] { return !showsTheDisc(*form); }));
}

// Neither resizing the window nor the control stores a side no picture can
// have: the window keeps the control at its size whatever the window's own
// size, and the control resized below the smallest display size stores
// nothing, while from there on it stores its side.
TEST_F(ShutterToolTest, ResizesNeverStoreASideNoPictureCanHave) {
    TShutterForm& f = shownForm();
    QWidget* picture = f.pictureWidget();
    ASSERT_NE(picture, nullptr);
    for (const QSize window : {QSize(0, 0), QSize(100, 100), QSize(2000, 1200), QSize(300, 900)}) {
        SCOPED_TRACE(window.width());
        f.resize(window);
        QApplication::processEvents();
        EXPECT_EQ(picture->size(), QSize(512, 512));
        EXPECT_EQ(plat::profileInt("SYSTEM", "PicSize", 0), 512);
    }
    struct Case {
        int side;
        int stored;  // SYSTEM "PicSize" afterwards
    };
    const Case controls[] = {{0, 512}, {16, 512}, {31, 512}, {32, 32}, {300, 300}, {1, 300}};
    for (const Case& c : controls) {
        SCOPED_TRACE(c.side);
        picture->setFixedSize(c.side, c.side);
        QApplication::processEvents();
        EXPECT_EQ(plat::profileInt("SYSTEM", "PicSize", 0), c.stored);
    }
}

// What the picture shows over the live picture: the corner mask, the two
// calibration crosses, and during the lighting adjustment its profile
// lines, which follow the shutter slider.
TEST_F(ShutterToolTest, MaskCrossesAndLightingLinesAreShownAndFollowTheShutter) {
    dimFieldWithDisc();
    TShutterForm& f = shownForm();
    EXPECT_TRUE(eventually([&] { return showsTheDisc(f); }));
    constexpr QRgb kCornerColour = qRgb(0xC0, 0xC0, 0xC0);  // SYSTEM "colecke" as shipped
    constexpr QRgb kRed = qRgb(255, 0, 0);                  // the crosses and the middle profile
    EXPECT_EQ(shownPicture(f).pixel(1, 1) & 0xFFFFFF, kCornerColour & 0xFFFFFF);

    // The two crosses are placed one after the other: a picture shown in
    // between holds the first alone, so the test waits for one with both.
    QTest::mouseClick(f.Start, Qt::LeftButton);
    QImage crosses;
    EXPECT_TRUE(eventually([&] {
        crosses = shownPicture(f);
        const int row = rowOfColour(crosses, 56, kRed);
        return row >= 0 && rowOfColour(crosses, 456, kRed) == row;
    })) << "cross rows " << rowOfColour(crosses, 56, kRed) << " and " << rowOfColour(crosses, 456, kRed);
    EXPECT_EQ(rowOfColour(crosses, 156, kRed), -1);

    // The middle profile runs at row 479 - grey value: a longer shutter
    // makes the field brighter and lifts the line. The adjustment takes its
    // pictures between the events, so the picture is looked at by a timer
    // while it runs, for 60 pictures at most.
    int before = -1, after = -1;
    whileAdjusting([&] {
        before = rowOfColour(shownPicture(f), 100, kRed);
        f.TrackBar1->setValue(600);
        const uint64_t start = fgsim::counters().delivered;
        auto* look = new QTimer(form.get());
        QObject::connect(look, &QTimer::timeout, form.get(), [&, look, start] {
            after = rowOfColour(shownPicture(f), 100, kRed);
            if ((after < 0 || after >= before - 20) && fgsim::counters().delivered < start + 60) return;
            look->stop();
            look->deleteLater();
            QTest::mouseClick(f.Button1, Qt::LeftButton);
        });
        look->start(20);
    });
    EXPECT_TRUE(adjustedInside);
    EXPECT_GT(before, 0);
    EXPECT_LT(after, before - 20);
}

// ---- A settings folder that cannot be written -------------------------------------------

// Each change the operator makes in a folder that cannot be written is told
// once, not at every step of the slider: a drag over several steps is told
// when it ends, keys pressed one after another once; the slider then shows
// the shutter in effect. "OK" says that the pixel size was not saved, and
// the size in effect stays. Once the folder can be written again the next
// change is written without a word, and a later failure is told again.
TEST_F(ShutterToolTest, ChangesThatCannotBeSavedAreToldOnce) {
    struct Case {
        const char* name;
        std::function<void(TShutterForm&)> change;
    };
    const Case cases[] = {
        {"drag",
         [](TShutterForm& f) {
             f.TrackBar1->setSliderDown(true);
             for (const int v : {300, 400, 500}) f.TrackBar1->setValue(v);
             EXPECT_EQ(f.TrackBar1->value(), 500) << "the slider follows the hand while it drags";
             f.TrackBar1->setSliderDown(false);
         }},
        {"keys",
         [](TShutterForm& f) {
             f.TrackBar1->setFocus();
             for (int i = 0; i < 3; ++i) QTest::keyClick(f.TrackBar1, Qt::Key_Up);
         }},
        {"OK",
         [](TShutterForm& f) {
             f.Text1->setText("3,0");
             QTest::mouseClick(f.OK, Qt::LeftButton);
         }},
    };
    TShutterForm& f = shownForm();
    const float sizeBefore = storedCon().uProPiX;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts after a change that was saved.
        f.TrackBar1->setValue(250);
        f.TrackBar1->setValue(256);
        messages.clear();
        const std::string before = zvktest::readFile(plat::settingsDir() + "/ZVK_KX.ini");
        {
            const zvktest::ReadOnlySettingsDir readOnly;
            if (!readOnly.ok()) GTEST_SKIP() << "this process writes whatever a folder's mode says";
            c.change(f);
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(plat::settingsDir()), std::string::npos) << messages[0];
        EXPECT_EQ(zvktest::readFile(plat::settingsDir() + "/ZVK_KX.ini"), before);
        EXPECT_EQ(f.TrackBar1->value(), 256);
        EXPECT_EQ(f.Label1->text(), QString("256"));
        EXPECT_FLOAT_EQ(storedCon().uProPiX, sizeBefore);
    }

    messages.clear();
    f.TrackBar1->setValue(300);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(systemKey("AVMShutter"), "300");
    {
        const zvktest::ReadOnlySettingsDir readOnly;
        f.TrackBar1->setValue(310);
        f.TrackBar1->setValue(320);
    }
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(f.TrackBar1->value(), 300);
}

// The class registry lives in the settings folder: when the components
// library cannot be registered there, the tool still makes its picture
// control by ProgID, in this process, and shows the live picture.
TEST_F(ShutterToolTest, ShowsThePictureWhenTheClassRegistryCannotBeWritten) {
    ASSERT_EQ(DllUnregisterServer(), 0);
    ASSERT_EQ(disp::classIdOfProgId("ZVK_KX_OCX.ZVK_KX"), "");
    dimFieldWithDisc();
    const zvktest::ReadOnlySettingsDir readOnly;
    if (!readOnly.ok()) GTEST_SKIP() << "this process writes whatever a folder's mode says";
    TShutterForm& f = shownForm();
    ASSERT_NE(f.control(), nullptr);
    ASSERT_NE(f.pictureWidget(), nullptr);
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(disp::classIdOfProgId("ZVK_KX_OCX.ZVK_KX"), "") << "nothing was registered";
    EXPECT_TRUE(eventually([&] { return showsTheDisc(f); }));
    disp::Variant source;
    ASSERT_EQ(f.control()->get(kxocx::ocx::kSource, &source), disp::kOk);
    EXPECT_EQ(source.as<int32_t>(), 1);
}

}  // namespace

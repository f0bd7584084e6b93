// Guards the camera settings tool on the simulated camera: the window and
// its captions, what loading reads and writes back, the shutter slider (the
// key and a brighter next picture), every text typed into the corner field,
// the lighting button toggling the adjustment that runs inside its property
// write, closing during that adjustment, the two calibration crosses and the
// pixel size "OK" sets (comma or point; texts that give no pixel size write
// nothing). The picture control is created by ProgID from the registered
// components library and driven late-bound only, as the tool does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cmath>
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

    std::unique_ptr<TShutterForm> form;
    std::vector<std::string> messages;
    bool adjustedInside = false;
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
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(liveGrey() - 39) <= 2, 5000);
    f.TrackBar1->setValue(600);
    EXPECT_EQ(systemKey("AVMShutter"), "600");
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(liveGrey() - 117) <= 2, 5000);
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

TEST_F(ShutterToolTest, SecondLightingClickEndsTheAdjustment) {
    TShutterForm& f = shownForm();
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
}

TEST_F(ShutterToolTest, ClosingDuringTheAdjustmentEndsItThenCloses) {
    TShutterForm& f = shownForm();
    bool visibleAfterClose = false;
    whileAdjusting([&] {
        f.close();
        visibleAfterClose = f.isVisible();  // the adjustment is still on the stack
    });
    EXPECT_TRUE(adjustedInside);
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_FALSE(f.adjusting());
    QTRY_VERIFY_WITH_TIMEOUT(!f.isVisible(), 2000);
    disp::Variant on;
    ASSERT_EQ(f.control()->get(kxocx::ocx::kLightTest, &on), disp::kOk);
    EXPECT_EQ(on.as<bool>(), false);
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

}  // namespace

// What ends the picture control's pixel-size calibration (CalibrateHole)
// besides its own result: one Escape press wherever the keyboard focus is in
// the host's form, and the host's form closing; not the form minimized or
// hidden. The camera films a bright
// hole 200 pixels across at 10 um per pixel; the station starts at 12 um, so
// the calibration corrects over many passes before it would succeed. Ended
// early, it leaves the record it began from.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>

#include "platform/hooks.h"
#include "tests/components/campic_timers_fixture.h"

namespace {

constexpr float kStartUm = 12.0f;
constexpr float kNominalMm = 2.0f;  // 200 pixels of 10 um

TConRecord storedCon() {
    TConRecord con{};
    ZVK_INITYP_GETCON(&con);
    return con;
}

class CamPicCalibration : public zvktest::StartedCamPicTimersTest {
protected:
    void SetUp() override {
        StartedCamPicTimersTest::SetUp();
        if (HasFatalFailure()) return;
        // A flat reference picture, so the measurements see the levels as filmed.
        zvktest::film(zvktest::uniformScene(255));
        KXB_STOREME();
        ASSERT_EQ(LED_STREUINIT(), 0);
        synth::Render how;
        how.dark = 3;
        how.bright = 253;
        zvktest::film(zvktest::frameBufferScene(synth::render(synth::darkDisc(0.5, 0.5, 100).invert(), how)));
        TConRecord con = storedCon();
        con.uProPiX = kStartUm;
        con.uProPiY = kStartUm;
        ASSERT_EQ(ZVK_INITYP_PUTCON(&con), 0);
        field = new QLineEdit(host.get());
        field->move(600, 600);
        field->show();
    }
    void TearDown() override {
        plat::setEscapeDown(false);
        StartedCamPicTimersTest::TearDown();
    }

    QLineEdit* field = nullptr;  // owned by the host form
};

TEST_F(CamPicCalibration, EscapeAnywhereInTheFormOrClosingTheFormEndsItAndMinimizingDoesNot) {
    struct Case {
        const char* name;
        std::function<void()> once;   // after the first correction is stored
        std::function<void()> later;  // after a correction stored since (null: none expected)
    };
    const Case cases[] = {
        {"Escape with the focus in a field of the form", [this] { QTest::keyClick(field, Qt::Key_Escape); }, {}},
        {"the form closed", [this] { host->close(); }, {}},
        {"the form minimized, then closed", [this] { host->showMinimized(); }, [this] { host->close(); }},
        {"the form hidden, then closed", [this] { host->hide(); }, [this] { host->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->setWindowState(Qt::WindowNoState);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        host->activateWindow();
        field->setFocus();
        const TConRecord before = storedCon();
        bool acted = false, actedLater = false;
        float afterOnce = 0.0f;
        QTimer operatorHand;
        operatorHand.setInterval(10);
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            const float now = storedCon().uProPiX;
            if (!acted) {
                if (now == kStartUm) return;
                acted = true;
                afterOnce = now;
                c.once();
            } else if (c.later && !actedLater && now != afterOnce) {
                actedLater = true;
                c.later();
            }
        });
        operatorHand.start();
        float cx = kNominalMm, cy = kNominalMm;
        int32_t act = -1;
        QString actval;
        const int32_t result = pic->CalibrateHole(cx, cy, act, actval);
        operatorHand.stop();

        ASSERT_TRUE(acted) << "a correction was stored first";
        if (c.later) {
            EXPECT_TRUE(actedLater) << "it went on correcting after the first step";
        }
        EXPECT_EQ(result, -1) << "ended before it could succeed";
        const TConRecord after = storedCon();
        EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << "the record it began from";
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_EQ(IO_ISEXIT(), 0) << "no exit request left over";
    }
}

}  // namespace

// Picture-control tests on the simulated camera: a station with the shipped
// settings and no store built (the control starts the library itself), and
// a host form (a plain widget) for the control. CamPicStationTest leaves the
// control to the test (shownControl); StartedCamPicTest has one started on
// the shown form, the picture still (Source 0). Settings a test needs before
// the control starts go into settingsBeforeStart().
//
// The QApplication is the one the program's global test environment makes
// (tests/support/qt_test_env.h).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "ZVK_KXBd.h"
#include "camera/fgsim.h"
#include "components/campic.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "station/kxb_live.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/qt_test_env.h"
#include "tests/support/test_env.h"

namespace zvktest {

class CamPicStationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(QApplication::instance(), nullptr);
        resetStation([this] { settingsBeforeStart(); });
        if (HasFatalFailure()) return;
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
        IO_ISEXIT();
        IO_ISOK();
        host = std::make_unique<QWidget>();
        host->resize(800, 800);
    }

    void TearDown() override {
        host.reset();
        stopLive();
        IO_SETMESSAGEHANDLER(nullptr);
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
        IO_ISEXIT();
        IO_ISOK();
        // Back to the view of a fresh start: normal zoom, the coordinate centre in the middle.
        SCR_SETKOORDZ(256.0f, 256.0f);
        kxb::LibGuard guard;
        fgio::DisplayState& d = fgio::displayState();
        d.zoomFactor = 1;
        d.zoomCentreX = d.zoomCentreY = d.requestedZoomCentreX = d.requestedZoomCentreY = 0;
    }

    virtual void settingsBeforeStart() {}

    // A control on the host form, the form shown; `before` runs on it first.
    kxocx::TKamPic* shownControl(bool designing = false, const std::function<void(kxocx::TKamPic&)>& before = {}) {
        auto* control = new kxocx::TKamPic(host.get(), designing);
        if (before) before(*control);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        return control;
    }

    // Slot n of the library's store (held only for the read).
    static scro::ScreenObjectSlot slot(int32_t n) {
        kxb::LibGuard guard;
        return *scro::Slot(n);
    }
    static int32_t objectsInUse() {
        kxb::LibGuard guard;
        int32_t count = 0;
        for (int32_t n = 1; n <= scro::kLastSlot; ++n) count += scro::Slot(n)->inUse ? 1 : 0;
        return count;
    }

    std::unique_ptr<QWidget> host;
};

class StartedCamPicTest : public CamPicStationTest {
protected:
    void SetUp() override {
        CamPicStationTest::SetUp();
        if (HasFatalFailure()) return;
        pic = shownControl();
        ASSERT_TRUE(pic->ready());
    }

    kxocx::TKamPic* pic = nullptr;  // owned by the host form
};

}  // namespace zvktest

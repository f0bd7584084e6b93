// A picture control started the way a host starts it: the station on the
// simulated camera with the shipped settings and no store built, the control
// on a shown host form (a plain widget), so its first window creation starts
// the library; the picture is still (Source 0). TKamPicObjectsProbe reaches
// the control's mouse-interaction state and colour memory, which the object
// operations read and which the mouse interaction sets.
//
// The QApplication is the one the program's global test environment makes
// (dxfview_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ZVK_KXBd.h"
#include "camera/fgsim.h"
#include "components/campic.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/kxb_live.h"
#include "picture/liblock.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/test_env.h"

namespace kxocx {

struct TKamPicObjectsProbe {
    static uint8_t& interactionFlag(TKamPic& pic) { return pic.interactionFlag_; }
    static int32_t& moveCounter(TKamPic& pic) { return pic.moveCounter_; }
    static int32_t& dragColour(TKamPic& pic) { return pic.dragColour_; }
    static int32_t& colourMemory(TKamPic& pic, int32_t nr) { return pic.colourMemory_.at(static_cast<size_t>(nr)); }
};

}  // namespace kxocx

namespace zvktest {

class StartedCamPicTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(QApplication::instance(), nullptr);
        stopLive();
        fgio::setLiveProcedure(nullptr);
        kxb::returnAcquisitionToLoadStateForTest();
        clearSettingsAndData();
        installDefaultSettings();
        const fgsim::CameraSettings camera;
        fgsim::useManualClock(false);
        if (!(fgsim::settings() == camera)) {
            fgsim::configure(camera);
            KXB_LIVEON(1);
            KXB_LIVEON(0);
        }
        film(uniformScene(128));
        ASSERT_EQ(FG_DEINIBS(), 0);
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
        IO_ISEXIT();
        IO_ISOK();
        host = std::make_unique<QWidget>();
        host->resize(800, 800);
        pic = new kxocx::TKamPic(host.get());
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        ASSERT_TRUE(pic->ready());
    }

    void TearDown() override {
        host.reset();
        stopLive();
        IO_SETMESSAGEHANDLER(nullptr);
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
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
    kxocx::TKamPic* pic = nullptr;  // owned by the host form
};

}  // namespace zvktest

// A picture control started the way a host starts it, for the tests of its
// timers and procedures: the station on the simulated camera with the
// shipped settings (two pictures per flush, gain 0 so the camera shows the
// filmed levels as they are), the control on a shown host form, so its first
// window creation starts the library; the picture is still (Source 0). The
// control's two result events are collected.
//
// The QApplication is the one the program's global test environment makes
// (tests/support/qt_test_env.h).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "ZVK_KXBd.h"
#include "camera/fgsim.h"
#include "components/campic.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "station/kxb_live.h"
#include "tests/components/campic_fixture.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/qt_test_env.h"
#include "tests/support/synthetic.h"
#include "tests/support/test_env.h"

namespace zvktest {

struct MeasureReport {
    int32_t Typ = 0, state = 0;
    float xr = 0.0f, yr = 0.0f;
};
struct LedReport {
    int32_t dummy = 0, state = 0;
};

class StartedCamPicTimersTest : public StartedCamPicTest {
protected:
    void settingsBeforeStart() override {
        plat::profileWrite("SYSTEM", "BUFFERS", "2");
        plat::profileWrite("BEL", "os", "63");  // the gain search starts (and stays) at gain 0
    }

    void SetUp() override {
        StartedCamPicTest::SetUp();
        if (HasFatalFailure()) return;
        KXB_INITISOURCE(63, 0);
        QObject::connect(pic, &kxocx::TKamPic::OnMeassureResult,
                         [this](int32_t&, int32_t& Typ, int32_t& state, float& xr, float& yr) {
                             measured.push_back({Typ, state, xr, yr});
                         });
        QObject::connect(pic, &kxocx::TKamPic::OnLEDTestResult,
                         [this](int32_t& dummy, int32_t& state) { led.push_back({dummy, state}); });
    }

    // A picture into frame buffer 1 (PtBits), with live off.
    void show(const synth::Picture& p) const {
        kxb::LibGuard guard;
        std::memcpy(reinterpret_cast<void*>(pic->PtBits()), p.data(), p.size());
    }

    static bool resultsShown() {
        kxb::LibGuard guard;
        return scro::Store().resultsShown;
    }
    static bool liveIsOn() {
        const int32_t previous = KXB_LIVEON(0);
        KXB_LIVEON(previous);
        return previous != 0;
    }
    static void setDarkPixels(int32_t n) {
        kxb::LibGuard guard;
        fgio::displayState().blackPixelCount = n;
    }

    // Processes Qt events until pred holds (at most timeoutMs).
    static bool processUntil(const std::function<bool()>& pred, double timeoutMs = 20000) {
        const double deadline = plat::nowMs() + timeoutMs;
        while (!pred()) {
            if (plat::nowMs() > deadline) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            plat::sleepMs(1);
        }
        return true;
    }

    std::vector<MeasureReport> measured;
    std::vector<LedReport> led;
};

}  // namespace zvktest

// A started picture control on the simulated camera for the file and output
// tests: the shipped settings, no store built (the control starts the
// library itself), the control on a shown host form, the file dialog hook
// recording what it is asked, the exception log switched on and empty, and
// a fake printer whose pages are kept.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "camera/fgsim.h"
#include "components/campic.h"
#include "components/exceptioninfo.h"
#include "dxf/hd_dxf.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/kxb_live.h"
#include "picture/kxb_output.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/test_env.h"

namespace zvktest {

class CamPicFilesTest : public ::testing::Test {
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
        hd::ReturnToLoadStateForTest();

        plat::profileWrite("SYSTEM", "expt", "1");
        std::remove((exinfo::GetTempDir() + "KXexcept.log").c_str());
        kxocx::TKamPic::setFileDialogHook([this](kxocx::TKamPic&, const kxocx::TKamPic::FileDialogRequest& r) {
            asked.push_back(r);
            return dialogAnswer;
        });
        plat::setPrinterHook([this](const plat::PrintJob& job) {
            printed.push_back(job);
            return true;
        });

        host = std::make_unique<QWidget>();
        host->resize(800, 800);
    }

    void TearDown() override {
        host.reset();
        stopLive();
        kxocx::TKamPic::setFileDialogHook({});
        plat::setPrinterHook({});
        plat::setDxfChooserHook({});
        plat::resetDefaultPrinter();
        IO_SETMESSAGEHANDLER(nullptr);
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
        hd::ReturnToLoadStateForTest();
    }

    // A started control on the host form, the form shown.
    kxocx::TKamPic* shownControl(const std::function<void(kxocx::TKamPic&)>& before = {}) {
        auto* pic = new kxocx::TKamPic(host.get());
        if (before) before(*pic);
        host->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        EXPECT_TRUE(pic->ready());
        return pic;
    }

    static std::string dataPath(const std::string& name) { return plat::dataDir() + "/" + name; }
    static QString qpath(const std::string& name) { return QString::fromStdString(dataPath(name)); }
    static std::string exceptionLog() { return readFile(exinfo::GetTempDir() + "KXexcept.log"); }

    std::unique_ptr<QWidget> host;
    std::vector<kxocx::TKamPic::FileDialogRequest> asked;  // dialogs the control asked for
    QString dialogAnswer;                                  // the name every dialog then holds
    std::vector<plat::PrintJob> printed;                   // pages the printer was given
};

}  // namespace zvktest

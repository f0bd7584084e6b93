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
#include <optional>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "camera/fgsim.h"
#include "components/campic.h"
#include "dxf/hd_dxf.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/exceptioninfo.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "station/kxb_live.h"
#include "station/kxb_output.h"
#include "tests/components/campic_fixture.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/test_env.h"

namespace zvktest {

class CamPicFilesTest : public CamPicStationTest {
protected:
    void SetUp() override {
        CamPicStationTest::SetUp();
        if (HasFatalFailure()) return;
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
    }

    void TearDown() override {
        CamPicStationTest::TearDown();
        kxocx::TKamPic::setFileDialogHook({});
        plat::setPrinterHook({});
        plat::setDxfChooserHook({});
        plat::resetDefaultPrinter();
        hd::ReturnToLoadStateForTest();
    }

    // A started control on the host form, the form shown.
    kxocx::TKamPic* shownControl(const std::function<void(kxocx::TKamPic&)>& before = {}) {
        kxocx::TKamPic* pic = CamPicStationTest::shownControl(false, before);
        EXPECT_TRUE(pic->ready());
        return pic;
    }

    static std::string dataPath(const std::string& name) { return plat::dataDir() + "/" + name; }
    static QString qpath(const std::string& name) { return QString::fromStdString(dataPath(name)); }
    static std::string exceptionLog() { return readFile(exinfo::GetTempDir() + "KXexcept.log"); }

    std::vector<kxocx::TKamPic::FileDialogRequest> asked;  // dialogs the control asked for
    std::optional<QString> dialogAnswer;                   // the name every dialog answers; none: Cancel
    std::vector<plat::PrintJob> printed;                   // pages the printer was given
};

}  // namespace zvktest

// A fixture for tests of the screen-object store: fresh settings (CON record
// with square 15 µm pixels), a neutral display state (no scroll, zoom 1,
// zoom centre 0, coordinate centre 256/256) and a store as at library load.
// Header-only: it reaches into the core library, which tests/support does not link.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "tests/support/test_env.h"

namespace zvktest {

// The CON record of a station with square 15 µm pixels, plus extra lines.
inline std::vector<std::string> conSettings(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> lines = {"[SYSTEM]"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    const std::vector<std::string> con = {"[CON]",          "GrauKanteX=110", "GrauKanteY=120",
                                          "uProPiX=15.000", "uProPiY=15.000", "US=4",
                                          "OS=38",          "GwXProMy= 2.840", "GwYProMy= 4.500"};
    lines.insert(lines.end(), con.begin(), con.end());
    return lines;
}

inline void resetDisplayForObjects() {
    kxb::LibGuard guard;
    fgio::DisplayState& d = fgio::displayState();
    d.scrollX = d.scrollY = 0;
    d.zoomFactor = d.previousZoomFactor = 1;
    d.zoomCentreX = d.zoomCentreY = 0;
    d.coordinateCentreX = d.coordinateCentreY = 256.0;
    d.coordinateShiftX = d.coordinateShiftY = 0.0;
}

class ScreenObjectsTest : public ::testing::Test {
protected:
    void SetUp() override { restart({}); }
    void TearDown() override {
        resetDisplayForObjects();
        scro::ReturnToUnitStartForTest();
    }

    // Settings (SYSTEM lines added to the CON record), a neutral display and
    // a store as at load, then the store's reset as SCR_INITIALIZE does it.
    void restart(const std::vector<std::string>& systemLines) {
        clearSettingsAndData();
        writeSettings(conSettings(systemLines));
        resetDisplayForObjects();
        scro::ReturnToUnitStartForTest();
        scro::ResetObjectStore();
    }

    // Pixel sizes (and the aspect) as a reset with this CON record would set them.
    static void usePixelSizes(double px, double py) {
        kxb::LibGuard guard;
        scro::ScreenObjectStore& st = scro::Store();
        st.pixelSizeX = px;
        st.pixelSizeY = py;
        st.aspect = scro::usableSize(px) && scro::usableSize(py) ? py / px : 0.0;
    }

    static fgio::DisplayState& display() { return fgio::displayState(); }
    static scro::ScreenObjectSlot& slot(int32_t n) { return *scro::Slot(n); }
};

}  // namespace zvktest

// A built frame-buffer store with registered host windows, for the tests of
// the drawing primitives, the display and the coordinate scale: every test
// starts with the main window (512 x 512, display size 512), a debug and an
// overview window, the grey palette, no zoom, no displacement, buffer 1
// shown and active, and the bitmap as drawing target.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/gr.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/png.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "station/kxb_display.h"
#include "tests/support/test_env.h"

namespace zvktest {

constexpr plat::ColourRef kBlack = 0x000000, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000,
                          kWhite = 0xFFFFFF, kSilver = 0xC0C0C0;

// Settings every display test starts from; a test adds its own lines.
inline std::vector<std::string> baseDisplaySettings() {
    return {"[SYSTEM]", "PicSize=512", "ECKE=0", "kmt=0", "skdf=50", "DEcke=-1", "colecke=0",
            "[COLPAL]", "COL2=COL2",
            "[BW]", "0 255 0 0 0", "255 255 255 255 255",
            "[CON]", "uProPiX=10.000", "uProPiY=10.000"};
}

inline std::vector<std::string> withLines(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// Runs f with the library lock held.
template <typename F>
auto underLibraryLock(F&& f) {
    kxb::LibGuard guard;
    return f();
}

inline fgio::DisplayState displayStateCopy() {
    return underLibraryLock([] { return fgio::displayState(); });
}

// Fills frame buffer n from a function of the centred coordinates (x, y).
inline void fillBuffer(int n, const std::function<uint8_t(int x, int y)>& value) {
    kxb::LibGuard guard;
    uint8_t* b = fgio::bufferAddress(n);
    ASSERT_NE(b, nullptr);
    for (int y = -256; y < 256; ++y)
        for (int x = -256; x < 256; ++x) b[fgio::pixelAddress(x, y)] = value(x, y);
}

// Fills a window or bitmap with one colour.
inline void paint(plat::Dc dc, plat::ColourRef colour) {
    const plat::Size s = dc.size();
    dc.setPen({colour, 1, plat::PenStyle::Solid});
    dc.setBrush({plat::BrushStyle::Solid, colour});
    dc.rectangle(0, 0, s.width, s.height);
}

// The grey ramp with the fixed colours in entries 0..7, in both tables.
inline void resetToGreyPalette() {
    kxb::LibGuard guard;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        fgio::paletteTable().entries[i] = {v, v, v, fgio::kPaletteNoCollapse};
        fgio::bitmapDescription().colours[i] = plat::RgbQuad{v, v, v, 0};
    }
    for (int i = 0; i < fgio::kFixedColours; ++i) {
        const plat::ColourRef c = fgio::kColorTable[i];
        fgio::paletteTable().entries[i] = {static_cast<uint8_t>(plat::redOf(c)), static_cast<uint8_t>(plat::greenOf(c)),
                                           static_cast<uint8_t>(plat::blueOf(c)), fgio::kPaletteNoCollapse};
        fgio::bitmapDescription().colours[i] = plat::RgbQuad{static_cast<uint8_t>(plat::blueOf(c)),
                                                             static_cast<uint8_t>(plat::greenOf(c)),
                                                             static_cast<uint8_t>(plat::redOf(c)), 0};
    }
}

// Takes the store down and builds it again as a grey or a colour station.
inline void rebuildStore(bool colourCamera) {
    ASSERT_EQ(FG_DEINIBS(), 0);
    plat::profileWrite("SYSTEM", "colcam", colourCamera ? "1" : "0");
    underLibraryLock([] {
        fgio::reloadAtNextUse();
        return 0;
    });
    ASSERT_EQ(FG_INIBS(), 0);
    ASSERT_EQ(underLibraryLock([] { return fgio::colourCamera(); }), colourCamera);
    // The fresh load read SYSTEM "obot" again; the tests ask for a scale themselves.
    underLibraryLock([] { return fgio::displayState().gridOrder = -1; });
}

class DisplayTest : public ::testing::Test {
protected:
    static constexpr int kMainScaleCode = 0;  // display size 512

    // No screen objects, point chain or DXF picture over the views unless a
    // test makes them.
    static void clearOverlay() {
        scro::ResetObjectStore();
        underLibraryLock([] { return scro::Store().dxfShown = false; });
    }

    void SetUp() override { start(baseDisplaySettings()); }

    // Starts over with these settings (the fixture's SetUp uses the base ones).
    void start(const std::vector<std::string>& settings) {
        clearSettingsAndData();
        writeSettings(settings);
        ASSERT_EQ(FG_INIBS(), 0);
        if (underLibraryLock([] { return fgio::colourCamera(); })) rebuildStore(false);
        mainWindow = plat::registerWindow(512, 512);
        debugWindow = plat::registerWindow(300, 200);
        overviewWindow = plat::registerWindow(512, 512);
        FG_SETWNDHANDLES(mainWindow, 0, 0, kMainScaleCode, debugWindow, overviewWindow, 0, 0, 0);
        KXB_SETACTIVECALCFRAMEBUFFER(1);
        KXB_SHOWFRAMEBUFFER(1);
        ZVK_FG_SUMMPICTONOFF(0);
        underLibraryLock([] {
            fgio::DisplayState& d = fgio::displayState();
            d.zoomFactor = 1;
            d.zoomCentreX = d.zoomCentreY = 0;
            d.coordinateCentreX = d.coordinateCentreY = 256.0;
            d.gridOrder = -1;  // no scale unless a test asks for one
            d.overviewDrawing = true;
            d.debugMode = 0;
            d.operandOperation.clear();
            gr::setDrawTarget(gr::kTargetMainBitmap);
            return 0;
        });
        clearOverlay();
        initype::refreshDisplayCon();  // the scale's pixel sizes come from these settings
        resetToGreyPalette();
        for (int n = 1; n <= 4; ++n) fillBuffer(n, [](int, int) { return uint8_t{128}; });
    }

    void TearDown() override {
        FG_SETWNDHANDLES(0, 0, 0, kMainScaleCode, 0, 0, 0, 0, 0);
        underLibraryLock([] {
            gr::setDrawTarget(gr::kTargetMainBitmap);
            return 0;
        });
        clearOverlay();
        for (int32_t w : {mainWindow, debugWindow, overviewWindow}) plat::unregisterWindow(w);
        ZVK_FG_SUMMPICTONOFF(0);
    }

    plat::Image mainImage() const { return plat::windowImage(mainWindow); }
    static int32_t mainBitmap() {
        return underLibraryLock([] { return fgio::displayBitmapId(fgio::DisplayBitmap::Main); });
    }

    int32_t mainWindow = 0;
    int32_t debugWindow = 0;
    int32_t overviewWindow = 0;
};

// A grey scene with known geometry: a gradient, a bright disc of radius 80
// about (-60, 40) and a dark block from (60, -150) to (180, -60).
inline uint8_t sceneGrey(int x, int y) {
    if ((x + 60) * (x + 60) + (y - 40) * (y - 40) < 80 * 80) return 235;
    if (x >= 60 && x < 180 && y >= -150 && y < -60) return 20;
    return static_cast<uint8_t>(70 + (x + 256) / 5 + (y + 256) / 10);
}

// Writes an image for a person to look at.
inline void saveArtifact(const plat::Image& image, const std::string& name) {
    const std::string path = artifactDir() + "/" + name;
    EXPECT_TRUE(plat::writePng(path, image)) << path;
}

}  // namespace zvktest

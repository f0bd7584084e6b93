// A fixture for tests of the DXF overlay: a station with square 10 µm pixels
// (so 1 mm is 100 picture pixels and the drawing's origin lands on pixel
// 256/256), a neutral display, a screen-object store and an overlay as at
// library load, and a small writer of DXF files with the groups the overlay
// tests need. Header-only: it reaches into the core library, which
// tests/support does not link.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_place.h"
#include "measure/scro.h"
#include "picture/fgio.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/clock.h"
#include "platform/dc.h"
#include "platform/numeric.h"
#include "platform/paths.h"
#include "platform/window.h"
#include "tests/support/scro_fixture.h"
#include "tests/support/test_env.h"

namespace zvktest {

// DXF groups written one after the other ("code\nvalue\n").
class DxfText {
public:
    DxfText() = default;
    // Groups written elsewhere (tests/dxf/dxf_drawings.h), taken as they stand.
    explicit DxfText(std::string groups) : text_(std::move(groups)) {}

    DxfText& g(int code, const std::string& value) {
        text_ += std::to_string(code) + "\n" + value + "\n";
        return *this;
    }
    DxfText& r(int code, double v) { return g(code, plat::formatShortest(v)); }
    DxfText& pt(int code, double x, double y) { return r(code, x).r(code + 10, y).r(code + 20, 0.0); }
    DxfText& add(const DxfText& o) {
        text_ += o.text_;
        return *this;
    }
    const std::string& str() const { return text_; }

    // ---- Entities (layer "0" unless named; colour numbers as in the file) ----
    static DxfText line(double x1, double y1, double x2, double y2, int colour = 1, const std::string& layer = "0") {
        DxfText t;
        return t.g(0, "LINE").g(8, layer).g(62, std::to_string(colour)).pt(10, x1, y1).pt(11, x2, y2);
    }
    static DxfText circle(double cx, double cy, double radius, int colour = 1) {
        DxfText t;
        return t.g(0, "CIRCLE").g(8, "0").g(62, std::to_string(colour)).pt(10, cx, cy).r(40, radius);
    }
    static DxfText arc(double cx, double cy, double radius, double startDeg, double endDeg, int colour = 1) {
        DxfText t;
        return t.g(0, "ARC").g(8, "0").g(62, std::to_string(colour)).pt(10, cx, cy).r(40, radius).r(50, startDeg).r(
            51, endDeg);
    }
    static DxfText point(double x, double y, int colour = 1) {
        DxfText t;
        return t.g(0, "POINT").g(8, "0").g(62, std::to_string(colour)).pt(10, x, y);
    }
    static DxfText text(double x, double y, double height, const std::string& s, int colour = 1) {
        DxfText t;
        return t.g(0, "TEXT").g(8, "0").g(62, std::to_string(colour)).pt(10, x, y).r(40, height).g(1, s);
    }
    static DxfText insert(const std::string& block, double x, double y, double rotationDeg, double scale = 1.0,
                          int colour = 1) {
        DxfText t;
        return t.g(0, "INSERT").g(8, "0").g(62, std::to_string(colour)).g(2, block).pt(10, x, y).r(41, scale).r(
            42, scale).r(50, rotationDeg);
    }
    static DxfText block(const std::string& name, const DxfText& body) {
        DxfText t;
        return t.g(0, "BLOCK").g(8, "0").g(2, name).g(70, "0").pt(10, 0.0, 0.0).add(body).g(0, "ENDBLK").g(8, "0");
    }

    // A whole file: HEADER with the extents, BLOCKS (when given), ENTITIES.
    static std::string file(const DxfText& entities, double minX = 0, double minY = 0, double maxX = 0,
                            double maxY = 0, const DxfText& blocks = {}) {
        DxfText t;
        t.g(0, "SECTION").g(2, "HEADER").g(9, "$EXTMIN").pt(10, minX, minY).g(9, "$EXTMAX").pt(10, maxX, maxY);
        t.g(0, "ENDSEC");
        if (!blocks.str().empty()) t.g(0, "SECTION").g(2, "BLOCKS").add(blocks).g(0, "ENDSEC");
        t.g(0, "SECTION").g(2, "ENTITIES").add(entities).g(0, "ENDSEC").g(0, "EOF");
        return t.str();
    }

private:
    std::string text_;
};

// Writes a file into the test's data directory and returns its path.
inline std::string writeDataFile(const std::string& name, const std::string& bytes) {
    const std::string path = plat::dataDir() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The CON record of the overlay tests: square 10 µm pixels unless told.
inline TConRecord overlayTestCon(float umPerPixelX = 10.0f, float umPerPixelY = 10.0f) {
    return TConRecord{110, 110, umPerPixelX, umPerPixelY, 4, 38, 2.84f, 4.5f};
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearSettingsAndData();
        writeSettings({"[SYSTEM]"});
        usePixelSizes(10.0, 10.0);
        resetDisplay();
        scro::ReturnToUnitStartForTest();
        scro::ResetObjectStore();
        hd::ReturnToLoadStateForTest();
    }
    void TearDown() override {
        hd::ReturnToLoadStateForTest();
        resetDisplay();
        scro::ReturnToUnitStartForTest();
    }

    // The CON record (settings, overlay copy) and the store's sizes.
    static void usePixelSizes(double px, double py) {
        initype::writeCon(overlayTestCon(static_cast<float>(px), static_cast<float>(py)));
        kxb::LibGuard guard;
        scro::Store().pixelSizeX = px;
        scro::Store().pixelSizeY = py;
    }

    static void resetDisplay() {
        resetDisplayForObjects();
        kxb::LibGuard guard;
        fgio::displayState().mainScaleCode = 0;
    }

    static void setZoom(int32_t zoom, int32_t previous, int32_t centreX = 0, int32_t centreY = 0) {
        kxb::LibGuard guard;
        fgio::DisplayState& d = fgio::displayState();
        d.zoomFactor = zoom;
        d.previousZoomFactor = previous;
        d.zoomCentreX = centreX;
        d.zoomCentreY = centreY;
    }

    // Loads a drawing made of these groups into the picture holder.
    static int32_t loadPicture(const std::string& bytes, const std::string& name = "picture.dxf") {
        return hd::LoadPicture(writeDataFile(name, bytes));
    }

    // Pixel of a drawing point in the picture holder as drawn now (display mode).
    static dxf::Pixel pixelOf(double x, double y, const dxf::Matrix4* m = nullptr) {
        kxb::LibGuard guard;
        hd::PictureHolder().displayMode = true;
        return hd::WorldToPixel(hd::PictureHolder(), {x, y, 0.0}, m);
    }

    static bool shown() {
        kxb::LibGuard guard;
        return scro::Store().dxfShown;
    }
};

// The processor time (milliseconds of this thread) that drawing the picture
// drawing loaded straight into a 512 x 512 picture (or one `side` pixels
// square) takes: what a test sizes a slow drawing by on the machine it runs
// on. A drawing stops at its time, so no figure much above a second comes.
inline double straightDrawingCpuMs(int side = 512) {
    const int32_t bitmap = plat::createBitmap(side, side);
    double cost = 0.0;
    {
        plat::Dc dc = plat::Dc::forBitmap(bitmap);
        const double from = plat::threadCpuMs();
        hd::DrawPictureDirectlyForTest(dc);
        cost = plat::threadCpuMs() - from;
    }
    plat::deleteBitmap(bitmap);
    return cost;
}

// Waits for the layer of the view a display asked for last: the event a
// test compares a display after (a generous time-out fails the test).
inline bool displayLayerCompletes() {
    constexpr double kGenerousMs = 120'000.0;
    const bool completed = hd::WaitForDisplayLayer(kGenerousMs);
    EXPECT_TRUE(completed) << "the display's layer did not complete in " << kGenerousMs / 1000 << " s";
    return completed;
}

inline std::string pixelText(dxf::Pixel p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

}  // namespace zvktest

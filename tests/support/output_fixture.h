// The display fixture with the picture output channels watched: clipboard
// and printer hooks that keep a ledger of what they were handed (from any
// thread), a fake 600-dpi printer, a scene with known quadrants in frame
// buffer 1, and no request or recording left over from another test.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/hooks.h"
#include "platform/paths.h"
#include "station/kxb_output.h"
#include "tests/support/display_fixture.h"

namespace zvktest {

// A4 at 600 dpi with printable-area offsets of 100 pixels.
inline plat::PrinterDescription fakePrinter600() {
    plat::PrinterDescription p;
    p.name = "fake 600 dpi";
    p.pageWidth = 4760;
    p.pageHeight = 6816;
    p.dpiX = p.dpiY = 600;
    p.offsetX = p.offsetY = 100;
    p.canStretchPictures = true;
    return p;
}

// Quadrants of distinct greys (top left, top right, bottom left, bottom
// right as shown) with a bright frame on the picture's outermost pixels.
inline uint8_t quadrantGrey(int x, int y) {
    if (x == -256 || x == 255 || y == -256 || y == 255) return 250;
    if (y >= 0) return x < 0 ? 40 : 90;
    return x < 0 ? 160 : 210;
}

class OutputTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        clearLeftovers();
        plat::setDefaultPrinter(fakePrinter600());
        plat::setClipboardHook([this](const plat::Image& picture) {
            std::lock_guard lock(ledgerMutex_);
            clipboardLedger_.push_back(picture);
            return true;
        });
        plat::setPrinterHook([this](const plat::PrintJob& job) {
            std::lock_guard lock(ledgerMutex_);
            printLedger_.push_back(job);
            return true;
        });
        fillBuffer(1, quadrantGrey);
    }

    void TearDown() override {
        clearLeftovers();
        plat::setClipboardHook({});
        plat::setPrinterHook({});
        plat::resetDefaultPrinter();
        DisplayTest::TearDown();
    }

    // Ends a running recording and serves or drops every pending request.
    void clearLeftovers() {
        if (kxb::outputState().recording) {
            ASSERT_TRUE(kxb::requestPictureFile(dataPath("stop.avi")));
            KXB_DISPLAY();
        }
        KXB_DISPLAY();
        ASSERT_FALSE(kxb::outputState().recording);
        std::lock_guard lock(ledgerMutex_);
        clipboardLedger_.clear();
        printLedger_.clear();
    }

    static std::string dataPath(const std::string& name) { return plat::dataDir() + "/" + name; }

    std::vector<plat::Image> clipboardLedger() {
        std::lock_guard lock(ledgerMutex_);
        return clipboardLedger_;
    }
    std::vector<plat::PrintJob> printLedger() {
        std::lock_guard lock(ledgerMutex_);
        return printLedger_;
    }

    // side x side pixels of an image from (x, y) on, black outside it.
    static plat::Image part(const plat::Image& image, int x, int y, int side) {
        plat::Image out(side, side);
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i)
                if (x + i >= 0 && y + j >= 0 && x + i < image.width && y + j < image.height)
                    out.at(i, j) = image.at(x + i, y + j) | 0xFF000000u;
        return out;
    }

    static void setFrameRate(double rate) {
        underLibraryLock([rate] { return fgio::displayState().frameRate = rate; });
    }

private:
    std::mutex ledgerMutex_;
    std::vector<plat::Image> clipboardLedger_;
    std::vector<plat::PrintJob> printLedger_;
};

// Pixels of two images equal, colour bytes only (the high byte of a back
// image is undefined).
inline ::testing::AssertionResult samePixels(const plat::Image& a, const plat::Image& b) {
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "sizes " << a.width << "x" << a.height << " and " << b.width << "x"
                                             << b.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.colourAt(x, y) != b.colourAt(x, y))
                return ::testing::AssertionFailure() << "first difference at " << x << "," << y << ": " << std::hex
                                                     << a.colourAt(x, y) << " and " << b.colourAt(x, y);
    return ::testing::AssertionSuccess();
}

}  // namespace zvktest

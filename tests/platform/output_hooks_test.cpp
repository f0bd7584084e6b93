// Guards the clipboard and printer hooks: their headless defaults (the
// picture kept in the process; a PDF page in the data directory), the fake
// printer a test sets, and that an installed hook replaces the default. Add
// a case by installing a hook that records what it was handed.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bmpfile.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "tests/support/test_env.h"

namespace {

using namespace plat;

// Builds a w by h picture filled with one colour.
Image picture(int w, int h, ColourRef c) { return Image(w, h, c); }

TEST(Clipboard, HeadlessKeepsTheLastPictureAndAHookReplacesIt) {
    // An empty hook restores the headless default, which keeps the picture inside the process.
    setClipboardHook({});
    EXPECT_TRUE(copyPictureToClipboard(picture(4, 3, 0x0000FF)));
    EXPECT_TRUE(copyPictureToClipboard(picture(2, 2, 0x00FF00)));
    // Only the latest picture is kept: the 2 by 2 green one replaces the 4 by 3 one.
    auto kept = clipboardPicture();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->width, 2);
    EXPECT_EQ(kept->colourAt(1, 1), 0x00FF00u);

    std::vector<Image> handed;
    setClipboardHook([&](const Image& p) {
        handed.push_back(p);
        // The hook's own result becomes what copyPictureToClipboard returns: true the first time,
        // false the second.
        return handed.size() == 1;  // the second time the clipboard is busy
    });
    EXPECT_TRUE(copyPictureToClipboard(picture(5, 5, 0xFF0000)));
    EXPECT_FALSE(copyPictureToClipboard(picture(6, 6, 0xFF0000)));
    EXPECT_EQ(handed.size(), 2u);
    // A hook replaces the headless store, so the picture kept before it was installed stays
    // unchanged.
    EXPECT_EQ(clipboardPicture()->width, 2) << "the headless picture stays while a hook is installed";
    setClipboardHook({});
}

class Printer : public ::testing::Test {
protected:
    // Hook and default printer are reset before and after each test so that a fake printer or hook
    // cannot carry over into another test.
    void SetUp() override {
        zvktest::clearSettingsAndData();
        setPrinterHook({});
        resetDefaultPrinter();
    }
    void TearDown() override {
        setPrinterHook({});
        resetDefaultPrinter();
    }
    static PrintJob twoTiles() {
        PrintJob job;
        job.title = "tiles";
        job.picture = picture(512, 512, 0x808080);
        // The left and right halves of the 512-pixel picture (sources 0 to 256 and 256 to 512) go
        // side by side, the second target starting at 600 where the first one ends.
        job.placements = {{{100, 200, 600, 700}, {0, 0, 256, 512}}, {{600, 200, 1100, 700}, {256, 0, 512, 512}}};
        return job;
    }
};

TEST_F(Printer, HeadlessDefaultIsAnA4PdfPrinterAndWritesNumberedPages) {
    const auto printer = defaultPrinter();
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->dpiX, 600);
    EXPECT_TRUE(printer->canStretchPictures);
    // Printable size plus a margin on each side, turned from dots into millimetres (25.4 per
    // inch), must come within 1 mm of an A4 page, 210 by 297.
    EXPECT_NEAR((printer->pageWidth + 2 * printer->offsetX) * 25.4 / printer->dpiX, 210, 1);
    EXPECT_NEAR((printer->pageHeight + 2 * printer->offsetY) * 25.4 / printer->dpiY, 297, 1);

    ASSERT_TRUE(printPage(twoTiles()));
    ASSERT_TRUE(printPage(twoTiles()));
    // Each printed page becomes its own file, numbered from 0001 with four digits.
    for (const char* name : {"/print-0001.pdf", "/print-0002.pdf"}) {
        SCOPED_TRACE(name);
        auto bytes = readFileBytes(dataDir() + name, 1 << 24);
        ASSERT_TRUE(bytes);
        ASSERT_GT(bytes->size(), 100u);
        EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 4), "%PDF");
    }
}

TEST_F(Printer, FakePrinterIsWhatCallersSeeAndAHookGetsTheJob) {
    PrinterDescription fake;
    fake.name = "fake";
    fake.pageWidth = 1000;
    fake.pageHeight = 1400;
    fake.dpiX = fake.dpiY = 300;
    fake.offsetX = fake.offsetY = 50;
    fake.canStretchPictures = false;
    setDefaultPrinter(fake);
    EXPECT_EQ(defaultPrinter()->pageWidth, 1000);
    EXPECT_FALSE(defaultPrinter()->canStretchPictures);

    std::vector<PrintJob> printed;
    setPrinterHook([&](const PrintJob& job) {
        printed.push_back(job);
        return true;
    });
    ASSERT_TRUE(printPage(twoTiles()));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].placements.size(), 2u);
    EXPECT_EQ(printed[0].placements[1].source, (Rect{256, 0, 512, 512}));
    // An installed hook takes the job in place of the PDF default, so no page file appears.
    EXPECT_FALSE(std::filesystem::exists(dataDir() + "/print-0001.pdf"));
}

TEST_F(Printer, NoPrinterOrNothingToPlacePrintsNothing) {
    // A job with no placements fails even though a default printer exists.
    EXPECT_FALSE(printPage(PrintJob{"empty", picture(4, 4, 0), {}}));
    setDefaultPrinter(std::nullopt);
    EXPECT_FALSE(defaultPrinter());
    EXPECT_FALSE(printPage(twoTiles()));
    EXPECT_FALSE(std::filesystem::exists(dataDir() + "/print-0001.pdf"));
}

}  // namespace

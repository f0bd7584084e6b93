// Guards the clipboard and bitmap-file channels by window pixels, that every
// request is served once by the next view that reaches its blit (from any
// thread) and then cleared, that files are written with the library lock let
// go, the file name rules, and the logging of failed files. A new picture size or scroll offset is a row in its test's table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/bmpfile.h"
#include "platform/exceptioninfo.h"
#include "platform/files.h"
#include "tests/support/output_fixture.h"

namespace {

using namespace zvktest;
namespace fs = std::filesystem;

class OutputChannels : public OutputTest {};

// The bitmap file holds P x P pixels of the main window from (0, 0): the
// picture as shown at "PicSize" P, overlay and backdrop included.
TEST_F(OutputChannels, BitmapFileHoldsTheWindowPixelsAtThePictureSize) {
    struct Case {
        int picSize, windowSide;
    } cases[] = {{512, 512}, {640, 640}, {300, 512}, {640, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "PicSize " << c.picSize << " in a window of " << c.windowSide);
        plat::profileWrite("SYSTEM", "PicSize", std::to_string(c.picSize));
        const int32_t window = plat::registerWindow(c.windowSide, c.windowSide);
        FG_SETWNDHANDLES(window, 0, 0, kMainScaleCode, debugWindow, overviewWindow, 0, 0, 0);
        paint(plat::Dc::forWindow(window), plat::makeColourRef(1, 2, 3));
        KXB_DISPLAY();  // the size is read by the blit, the request served by the next view
        const std::string path = dataPath("view" + std::to_string(c.picSize) + ".bmp");
        ASSERT_TRUE(kxb::requestPictureFile(path));
        KXB_DISPLAY();

        std::string error;
        const auto file = plat::readBmp(path, &error);
        ASSERT_TRUE(file) << error;
        EXPECT_EQ(file->width, c.picSize);
        EXPECT_EQ(file->height, c.picSize);
        EXPECT_TRUE(samePixels(file->image, part(plat::windowImage(window), 0, 0, c.picSize)));
        // The quadrants reach the file where the blit put them.
        const int q = c.picSize / 4;
        EXPECT_EQ(file->image.colourAt(q, q), plat::makeColourRef(40, 40, 40));
        EXPECT_EQ(file->image.colourAt(3 * q, 3 * q), plat::makeColourRef(210, 210, 210));
        FG_SETWNDHANDLES(mainWindow, 0, 0, kMainScaleCode, debugWindow, overviewWindow, 0, 0, 0);
        plat::unregisterWindow(window);
    }
}

// The clipboard gets 512 x 512 pixels of the window from the scroll offsets
// on: exactly the displayed picture, whatever part the window shows of it.
TEST_F(OutputChannels, ClipboardPictureIsTheDisplayedOne) {
    struct Case {
        int scrollX, scrollY;
    } cases[] = {{0, 0}, {5, 7}, {-20, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scroll " << c.scrollX << "/" << c.scrollY);
        FG_SETWNDHANDLES(mainWindow, c.scrollX, c.scrollY, kMainScaleCode, debugWindow, overviewWindow, 0, 0, 0);
        kxb::requestClipboard();
        KXB_DISPLAY();
        const auto handed = clipboardLedger();
        ASSERT_EQ(handed.size(), 1u);
        const plat::Image window = mainImage();
        EXPECT_TRUE(samePixels(handed[0], part(window, c.scrollX, c.scrollY, 512)));
        if (c.scrollX == 0 && c.scrollY == 0) {
            EXPECT_TRUE(samePixels(handed[0], plat::bitmapImage(mainBitmap())));
        }
        // The picture's quadrants where the window shows them, black where it does not.
        EXPECT_EQ(handed[0].colourAt(100, 100), c.scrollX + 100 >= 0 ? plat::makeColourRef(40, 40, 40) : kBlack);
        EXPECT_EQ(handed[0].colourAt(10, 10), c.scrollX + 10 >= 0 ? plat::makeColourRef(40, 40, 40) : kBlack);
        EXPECT_EQ(handed[0].colourAt(400, 400), plat::makeColourRef(210, 210, 210));
        clearLeftovers();
    }
}

// Each request is served by exactly one view, then cleared; without a main
// window nothing is served and the requests wait for a view that blits.
TEST_F(OutputChannels, RequestsAreServedOnceByAViewThatBlits) {
    const std::string path = dataPath("once.bmp");
    kxb::requestClipboard();
    kxb::requestPrintInPixels({136, 236, 136, 236}, false);
    ASSERT_TRUE(kxb::requestPictureFile(path));

    FG_SETWNDHANDLES(0, 0, 0, kMainScaleCode, debugWindow, overviewWindow, 0, 0, 0);
    KXB_DISPLAY();
    kxb::OutputState pending = kxb::outputState();
    EXPECT_TRUE(pending.clipboardRequested && pending.printRequested && pending.fileRequested);
    EXPECT_EQ(pending.targetFile, path);
    EXPECT_TRUE(clipboardLedger().empty());
    EXPECT_TRUE(printLedger().empty());
    EXPECT_FALSE(fs::exists(path));

    FG_SETWNDHANDLES(mainWindow, 0, 0, kMainScaleCode, debugWindow, overviewWindow, 0, 0, 0);
    KXB_DISPLAY();
    const kxb::OutputState served = kxb::outputState();
    EXPECT_FALSE(served.clipboardRequested || served.printRequested || served.fileRequested);
    EXPECT_EQ(clipboardLedger().size(), 1u);
    EXPECT_EQ(printLedger().size(), 1u);
    ASSERT_TRUE(fs::exists(path));

    fs::remove(path);
    KXB_DISPLAY();
    KXB_DISPLAY();
    EXPECT_EQ(clipboardLedger().size(), 1u);
    EXPECT_EQ(printLedger().size(), 1u);
    EXPECT_FALSE(fs::exists(path)) << "a served file request wrote again";
}

// A busy clipboard drops the copy; the request is cleared all the same.
TEST_F(OutputChannels, BusyClipboardDropsTheCopy) {
    int calls = 0;
    plat::setClipboardHook([&](const plat::Image&) {
        ++calls;
        return false;
    });
    kxb::requestClipboard();
    KXB_DISPLAY();
    KXB_DISPLAY();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(kxb::outputState().clipboardRequested);
}

// Requests made on this thread are served by a view on another (the live
// thread's road), and views on another thread run while requests are made.
TEST_F(OutputChannels, RequestsServedByAnotherThreadsView) {
    const std::string path = dataPath("fromlive.bmp");
    kxb::requestClipboard();
    ASSERT_TRUE(kxb::requestPictureFile(path));
    std::thread live([] { KXB_DISPLAY(); });
    live.join();
    EXPECT_EQ(clipboardLedger().size(), 1u);
    EXPECT_TRUE(fs::exists(path));

    std::atomic<bool> stop{false};
    std::atomic<int> views{0};
    std::thread displaying([&] {
        while (!stop.load()) {
            KXB_DISPLAY();
            views.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a live thread waits for its frame unlocked
        }
    });
    constexpr int kRequests = 20;
    for (int i = 0; i < kRequests; ++i) {
        kxb::requestClipboard();
        ASSERT_TRUE(kxb::requestPictureFile(dataPath("race" + std::to_string(i % 2) + ".bmp")));
        const int seen = views.load();
        while (views.load() < seen + 2) std::this_thread::yield();  // the request has been served
    }
    stop.store(true);
    displaying.join();
    const size_t handed = clipboardLedger().size();
    EXPECT_EQ(handed, 1u + kRequests);
    EXPECT_TRUE(fs::exists(dataPath("race0.bmp")));
    EXPECT_TRUE(fs::exists(dataPath("race1.bmp")));
    EXPECT_FALSE(kxb::outputState().fileRequested);
}

// The bitmap file is written and synced with the library lock let go: a
// locked call made while the file is being written (the temporary file that
// becomes it is there) returns while it is still being written, and the view
// that took the picture has written the file when it returns. A picture at
// the largest display size makes the write long enough to be seen.
TEST_F(OutputChannels, ALockedCallNeverWaitsForTheBitmapFileBeingWritten) {
    constexpr int kSide = 1024;
    plat::profileWrite("SYSTEM", "PicSize", std::to_string(kSide));
    const int32_t window = plat::registerWindow(kSide, kSide);
    FG_SETWNDHANDLES(window, 0, 0, kMainScaleCode, debugWindow, overviewWindow, 0, 0, 0);
    KXB_DISPLAY();
    const std::string path = dataPath("large.bmp");
    const std::string temporary = plat::temporaryNameFor(path);
    int seen = 0, answeredWhileWriting = 0;
    for (int attempt = 0; attempt < 10 && seen < 20; ++attempt) {
        fs::remove(path);
        ASSERT_TRUE(kxb::requestPictureFile(path));
        std::atomic<bool> viewed{false};
        std::thread view([&] {
            KXB_DISPLAY();
            viewed = true;
        });
        while (!viewed) {
            if (::access(temporary.c_str(), F_OK) != 0) continue;
            int32_t x = 0, y = 0;
            KXB_GETXYDISPLACEMENT(&x, &y);
            ++seen;
            answeredWhileWriting += ::access(temporary.c_str(), F_OK) == 0;
        }
        view.join();
        EXPECT_TRUE(fs::exists(path)) << "written when the view returned";
    }
    ASSERT_GT(seen, 0) << "the file was never seen being written";
    EXPECT_GT(answeredWhileWriting, 0) << "of " << seen << " calls made while the file was being written";
    const auto file = plat::readBmp(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->width, kSide);
    plat::profileWrite("SYSTEM", "PicSize", "512");
    FG_SETWNDHANDLES(mainWindow, 0, 0, kMainScaleCode, debugWindow, overviewWindow, 0, 0, 0);
    KXB_DISPLAY();
    plat::unregisterWindow(window);
}

// Paths are stored whole or refused; a file that cannot be written is logged
// and its request cleared.
TEST_F(OutputChannels, FileNamesTakenWholeAndFailuresLogged) {
    EXPECT_FALSE(kxb::requestPictureFile(""));
    EXPECT_FALSE(kxb::requestPictureFile(std::string(kxb::kMaxTargetPathBytes + 1, 'a')));
    EXPECT_FALSE(kxb::requestPictureFile(std::string_view("a\0b.bmp", 7)));
    EXPECT_FALSE(kxb::outputState().fileRequested);

    const std::string longest = dataPath("") + std::string(kxb::kMaxTargetPathBytes - dataPath("").size(), 'x');
    ASSERT_TRUE(kxb::requestPictureFile(longest));
    EXPECT_EQ(kxb::outputState().targetFile, longest);

    plat::profileWrite("SYSTEM", "expt", "1");
    const std::string log = exinfo::GetTempDir() + "KXexcept.log";
    fs::remove(log);
    KXB_DISPLAY();  // a name component of 4000 bytes cannot be made
    ASSERT_TRUE(kxb::requestPictureFile(dataPath("no/such/folder/view.bmp")));
    KXB_DISPLAY();
    const std::string logged = readFile(log);
    EXPECT_NE(logged.find("Fehler bei KXB_DisplayFile"), std::string::npos) << logged;
    EXPECT_NE(logged.find("no/such/folder/view.bmp\" could not be written"), std::string::npos) << logged;
    EXPECT_FALSE(kxb::outputState().fileRequested);
    plat::profileWrite("SYSTEM", "expt", "0");
}

TEST(OutputNames, RecordingAndStopNames) {
    struct Case {
        const char* name;
        bool recording, stop;
    } cases[] = {
        {"/data/run.avi", true, false},   {"RUN.AVI", true, false},       {"run.Avi", true, false},
        {"/data/stop.avi", true, true},   {"C:/x/Stop.AVI", true, true},  {"nonstop.avi", true, true},
        {"run.avi.bmp", false, false},    {"stop.avi.bmp", false, true},  {"/data.avi/run", false, false},
        {"run.bmp", false, false},        {"avi", false, false},          {"run.avix", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kxb::namesRecording(c.name), c.recording);
        EXPECT_EQ(kxb::namesRecordingStop(c.name), c.stop);
    }
}

}  // namespace

// A colour camera live while host threads display and read pictures: the
// display shows the library's copy of the driver's colour picture, taken
// while no other read can overwrite it, so ThreadSanitizer (the tsan tree)
// reports nothing and every shown picture is one whole frame's colour.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ZVK_KXBd.h"
#include "camera/fgsim.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/image.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "tests/support/acquisition_fixture.h"

namespace {

fgsim::Scene colourScene(fgsim::Level level) {
    fgsim::Scene s;
    s.background = level;
    return s;
}

class ColourLive : public zvktest::StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        zvktest::stopLive();
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
        ASSERT_EQ(FG_DEINIBS(), 0);
        plat::profileWrite("SYSTEM", "colcam", "1");
        fgsim::CameraSettings camera;
        camera.colour = true;
        fgsim::configure(camera);
        {
            kxb::LibGuard guard;
            fgio::reloadAtNextUse();
        }
        ASSERT_EQ(KXB_FGINI(), 0);
        KXB_INITISOURCE(63, 0);
        FG_SETWNDHANDLES(window, 0, 0, 0, window, 0, 0, 0, 0);
        KXB_SHOWFRAMEBUFFER(1);
    }
    void TearDown() override {
        zvktest::stopLive();
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
        FG_DEINIBS();
        plat::profileWrite("SYSTEM", "colcam", "0");
        fgsim::configure(fgsim::CameraSettings{});
        KXB_LIVEON(1);
        KXB_LIVEON(0);
        {
            kxb::LibGuard guard;
            fgio::reloadAtNextUse();
        }
        StationTest::TearDown();
    }
};

TEST_F(ColourLive, HostDisplaysWhileLiveSeeWholeColourFrames) {
    {
        kxb::LibGuard guard;
        ASSERT_TRUE(fgio::colourCamera());
        ASSERT_NE(fgio::colourPicture(), nullptr);
    }
    const fgsim::Level red{0, 0, 200}, blue{200, 0, 0};
    zvktest::film(colourScene(red));
    KXB_LIVEON(1);
    ASSERT_TRUE(zvktest::waitForLivePasses(3));

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread host([&] {
        while (!done.load()) {
            KXB_DISPLAY();
            KXB_GETFRAME();  // a read of its own, racing the live thread's
            const plat::Image shown = plat::bitmapImage(fgio::displayBitmapId(fgio::DisplayBitmap::Main));
            const uint32_t first = shown.colourAt(100, 300), last = shown.colourAt(420, 60);
            if (first != last) ++torn;
        }
    });
    for (int i = 0; i < 6; ++i) {
        zvktest::film(colourScene(i % 2 ? red : blue));
        ASSERT_TRUE(zvktest::waitForLivePasses(4));
    }
    done = true;
    host.join();
    zvktest::stopLive();
    EXPECT_EQ(torn.load(), 0) << "a shown picture mixed two frames";

    KXB_GETFRAME();  // the last scene filmed was red: 200, blue and green 0 (8 through the input table)
    const plat::ColourRef shown =
        plat::bitmapImage(fgio::displayBitmapId(fgio::DisplayBitmap::Main)).colourAt(100, 300);
    plat::ColourRef expected = 0;
    {
        kxb::LibGuard guard;  // each colour byte picks its own part of the palette entry it indexes
        const fgio::PaletteTable& p = fgio::paletteTable();
        expected = plat::makeColourRef(p.entries[200].red, p.entries[8].green, p.entries[8].blue);
    }
    EXPECT_EQ(shown, expected) << std::hex << shown;
}

}  // namespace

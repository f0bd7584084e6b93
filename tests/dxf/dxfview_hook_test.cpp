// Guards how the core opens the DXF file chooser: no chooser without a host,
// the chosen file loaded into the picture overlay and its path copied only
// within the caller's 104-byte buffer, the library lock released while the
// chooser runs, and the picture still while choosing and live again on
// every path. The chooser is a fake hook here; add a case as a row of what
// the fake answers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ZVK_FGd.h"
#include "ZVK_KXBd.h"
#include "platform/hooks.h"
#include "station/dxfview_hook.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/overlay_fixture.h"

namespace {

namespace fs = std::filesystem;
using dxfview::kPathBufferSize;
using dxfview::OpenDxfChooser;

const std::string kUntouched = "untouched.dxf";

class ChooserHookTest : public zvktest::OverlayTest {
protected:
    void SetUp() override {
        OverlayTest::SetUp();
        buffer_.assign(kPathBufferSize, '\0');  // exactly the documented size: ASan sees any overrun
        std::memcpy(buffer_.data(), kUntouched.c_str(), kUntouched.size() + 1);
    }
    void TearDown() override {
        plat::setDxfChooserHook({});
        zvktest::stopLive();  // the chooser made the picture live again
        OverlayTest::TearDown();
    }

    // A small drawing at a path of exactly `length` bytes in the data directory.
    static std::string drawingWithPathLength(size_t length) {
        const std::string dir = plat::dataDir() + "/";
        const std::string tail = ".dxf";
        if (length < dir.size() + tail.size() + 1) return {};
        const std::string path = dir + std::string(length - dir.size() - tail.size(), 'p') + tail;
        using zvktest::DxfText;
        zvktest::writeDataFile(fs::path(path).filename().string(),
                               DxfText::file(DxfText::line(-1, 0, 1, 0), -1, -1, 1, 1));
        return path;
    }

    std::string bufferText() const { return std::string(buffer_.data(), strnlen(buffer_.data(), buffer_.size())); }
    bool pictureLoaded() const {
        kxb::LibGuard guard;
        return hd::PictureDrawing() != nullptr;
    }

    std::vector<char> buffer_;
};

TEST_F(ChooserHookTest, WithoutAHostThereIsNoChooserAndTheAnswerIsMinusOne) {
    EXPECT_EQ(OpenDxfChooser(buffer_.data(), 10, 20), -1);
    EXPECT_EQ(bufferText(), kUntouched);
    EXPECT_FALSE(pictureLoaded());
    EXPECT_FALSE(shown());
}

TEST_F(ChooserHookTest, NullBufferOpensNoChooser) {
    bool asked = false;
    plat::setDxfChooserHook([&](const std::string&, int, int) -> std::optional<std::string> {
        asked = true;
        return std::nullopt;
    });
    EXPECT_EQ(OpenDxfChooser(nullptr, 0, 0), -1);
    EXPECT_FALSE(asked);
}

TEST_F(ChooserHookTest, AnswerOfTheChooserDecidesLoadAndCopy) {
    const std::string fits = drawingWithPathLength(kPathBufferSize - 1);
    const std::string tooLong = drawingWithPathLength(kPathBufferSize);
    ASSERT_FALSE(fits.empty());
    ASSERT_TRUE(fs::exists(tooLong));
    struct Case {
        const char* name;
        std::optional<std::string> answer;
        int32_t result;  // 2001: loaded, and the path is in the buffer
    };
    const Case cases[] = {
        {"left without a file", std::nullopt, -1},
        {"empty answer", std::string(), -1},
        {"file that does not exist", plat::dataDir() + "/gone.dxf", -1},
        {"103 bytes fit the buffer", fits, 2001},
        {"104 bytes do not fit", tooLong, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hd::ReturnToLoadStateForTest();
        std::memcpy(buffer_.data(), kUntouched.c_str(), kUntouched.size() + 1);
        std::string askedFolder;
        int askedLeft = -1, askedTop = -1;
        plat::setDxfChooserHook([&](const std::string& folder, int left, int top) {
            askedFolder = folder;
            askedLeft = left;
            askedTop = top;
            return c.answer;
        });

        EXPECT_EQ(OpenDxfChooser(buffer_.data(), 349, 262), c.result);
        EXPECT_EQ(askedFolder, fs::current_path().string());
        EXPECT_EQ(askedLeft, 349);
        EXPECT_EQ(askedTop, 262);
        if (c.result > 0) {
            EXPECT_EQ(bufferText(), *c.answer);
            EXPECT_TRUE(pictureLoaded());
            EXPECT_TRUE(shown());
        } else {
            EXPECT_EQ(bufferText(), kUntouched);
            EXPECT_FALSE(pictureLoaded());
            EXPECT_FALSE(shown());
        }
    }
}

TEST_F(ChooserHookTest, LibraryLockIsReleasedWhileTheChooserIsOpen) {
    const std::string path = drawingWithPathLength(60);
    bool heldInChooser = true;
    plat::setDxfChooserHook([&](const std::string&, int, int) -> std::optional<std::string> {
        heldInChooser = kxb::libraryLock().heldByThisThread();
        return path;
    });
    {
        kxb::LibGuard outer;
        kxb::LibGuard inner;
        EXPECT_EQ(OpenDxfChooser(buffer_.data(), 0, 0), 2001);
        EXPECT_TRUE(kxb::libraryLock().heldByThisThread()) << "taken back after the chooser";
    }
    EXPECT_FALSE(heldInChooser);
    EXPECT_FALSE(kxb::libraryLock().heldByThisThread()) << "back to the caller's depth, not deeper";
}

TEST_F(ChooserHookTest, PictureIsLiveAgainWhenTheChooserFails) {
    plat::setDxfChooserHook([](const std::string&, int, int) -> std::optional<std::string> {
        throw std::runtime_error("chooser broke");
    });
    EXPECT_THROW(OpenDxfChooser(buffer_.data(), 0, 0), std::runtime_error);
    EXPECT_EQ(bufferText(), kUntouched);
}

// On a started station with the camera live: the picture is still while the
// chooser is open and live again afterwards, whatever the chooser did.
class ChooserOnALiveStation : public zvktest::StationTest {
protected:
    void TearDown() override {
        plat::setDxfChooserHook({});
        StationTest::TearDown();
    }
};

TEST_F(ChooserOnALiveStation, ThePictureIsStillWhileChoosingAndLiveAgainAfterwards) {
    struct Case {
        const char* name;
        bool chooserThrows;
    } cases[] = {{"the operator leaves the chooser", false}, {"the chooser fails", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SCR_SELECTSOURCE(1), 0);
        ASSERT_NE(ZVK_FG_ISLIVE(), 0);
        int32_t liveInChooser = -1;
        plat::setDxfChooserHook([&](const std::string&, int, int) -> std::optional<std::string> {
            liveInChooser = ZVK_FG_ISLIVE();
            if (c.chooserThrows) throw std::runtime_error("chooser broke");
            return std::nullopt;
        });
        std::vector<char> buffer(kPathBufferSize, '\0');
        if (c.chooserThrows)
            EXPECT_THROW(OpenDxfChooser(buffer.data(), 0, 0), std::runtime_error);
        else
            EXPECT_EQ(OpenDxfChooser(buffer.data(), 0, 0), -1);
        EXPECT_EQ(liveInChooser, 0);
        EXPECT_NE(ZVK_FG_ISLIVE(), 0);
    }
}

}  // namespace

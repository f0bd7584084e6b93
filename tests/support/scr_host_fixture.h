// A fixture for tests that drive the screen objects through the C interface
// (SCR_, HAT_, UTI_) as a host does: the store fixture's settings and
// neutral display (tests/support/scro_fixture.h), the frame-buffer store
// built, a main window handed to the library that counts the views shown in
// it, and a scripted message box.
// Header-only: it reaches into the core library, which tests/support does not link.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/hooks.h"
#include "platform/window.h"
#include "tests/support/scro_fixture.h"

namespace zvktest {

// Records every message box and answers from a script (OK when it runs out).
class ScriptedMessageBox {
public:
    struct Shown {
        std::string text;
        std::string caption;
        int flags = 0;
    };
    explicit ScriptedMessageBox(std::deque<int> answers = {}) : answers_(std::move(answers)) {
        plat::setMessageBoxHook([this](const std::string& text, const std::string& caption, int flags) {
            shown.push_back({text, caption, flags});
            if (answers_.empty()) return static_cast<int>(plat::kIdOk);
            const int a = answers_.front();
            answers_.pop_front();
            return a;
        });
    }
    ~ScriptedMessageBox() { plat::setMessageBoxHook({}); }
    ScriptedMessageBox(const ScriptedMessageBox&) = delete;
    ScriptedMessageBox& operator=(const ScriptedMessageBox&) = delete;

    std::vector<Shown> shown;

private:
    std::deque<int> answers_;
};

class ScrHostTest : public ScreenObjectsTest {
protected:
    // The main window as a host registers it: the display size of main
    // scale code 0. Each view the library shows ends in one change report of
    // this window (the view is drawn as one scope), whichever thread shows it.
    static constexpr int kScreenSide = 512;

    void SetUp() override {
        ScreenObjectsTest::SetUp();
        ASSERT_EQ(FG_INIBS(), 0);
        screen = plat::registerWindow(kScreenSide, kScreenSide);
        ASSERT_NE(screen, 0);
        plat::setWindowChangeCallback(screen, [this](int32_t, const plat::Rect&) { views.fetch_add(1); });
        FG_SETWNDHANDLES(screen, 0, 0, 0, 0, 0, 0, 0, 0);
        views = 0;
    }
    void TearDown() override {
        FG_SETWNDHANDLES(0, 0, 0, 0, 0, 0, 0, 0, 0);
        plat::setWindowChangeCallback(screen, {});
        plat::unregisterWindow(screen);
        ScreenObjectsTest::TearDown();
    }

    // A window from display corner to display corner; its number.
    static int32_t window(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour = 0) {
        int32_t nr = -1;
        SCR_DEFINEWINDOWATXY(x1, y1, x2, y2, colour, &nr);
        return nr;
    }

    // Settings (SYSTEM lines added to the CON record) without a new store.
    static void settings(const std::vector<std::string>& systemLines) { writeSettings(conSettings(systemLines)); }

    // The frame buffer the view shows.
    static int32_t shownBuffer() {
        kxb::LibGuard guard;
        return fgio::shownBufferNumber();
    }

    int32_t screen = 0;          // the main window
    std::atomic<int> views{0};   // views shown in it
};

}  // namespace zvktest

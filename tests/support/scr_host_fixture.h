// A fixture for tests that drive the screen objects through the C interface
// (SCR_, HAT_, UTI_) as a host does: the store fixture's settings and
// neutral display (tests/support/scro_fixture.h), a view hook that counts
// the views the library asks for, and a scripted message box.
// Header-only: it reaches into the core library, which tests/support does not link.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "platform/hooks.h"
#include "station/scr_common.h"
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
    void SetUp() override {
        ScreenObjectsTest::SetUp();
        display().mainScaleCode = 0;
        views = 0;
        shownBuffers.clear();
        scr::SetViewHooks({[this] { ++views; }, [this](int32_t b) { shownBuffers.push_back(b); }});
    }
    void TearDown() override {
        scr::SetViewHooks({});
        display().mainScaleCode = 0;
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

    int views = 0;                      // views the library asked the display for
    std::vector<int32_t> shownBuffers;  // frame buffers it asked to show
};

}  // namespace zvktest

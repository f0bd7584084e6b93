// A started picture control (the object operations' fixture) driven by the
// mouse: gestures as QTest mouse events in the control's window pixels, the
// host events OnMMove, OnMDown and OnMUp recorded, and by-mouse methods run
// with their gesture queued before the call, under a safety time-out that
// ends a wait the gesture failed to end, armed until the method returns. TKamPicMouseProbe reaches the
// interaction state.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

#include "components/campic.h"
#include "tests/components/campic_mouse_probe.h"
#include "tests/components/campic_objects_fixture.h"

namespace zvktest {

struct MoveEvent {
    int32_t x, y;
    float xr, yr;
};
struct ButtonEvent {
    int32_t dummy, btn, shift, x, y;
};

class MouseCamPicTest : public StartedCamPicTest {
protected:
    static constexpr QPoint kParkedPointer{-100, -100};

    void SetUp() override {
        StartedCamPicTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(pic->pictureSize(), 512);
        // The pointer off every window: a move to where a test before left
        // it is no move for the platform, and would reach no control.
        QCursor::setPos(kParkedPointer);
        QApplication::processEvents();
        QObject::connect(pic, &kxocx::TKamPic::OnMMove,
                         [this](int32_t&, int32_t& x, float& xr, int32_t& y, float& yr) {
                             moves.push_back({x, y, xr, yr});
                         });
        QObject::connect(pic, &kxocx::TKamPic::OnMDown,
                         [this](int32_t& dummy, int32_t& btn, int32_t& shift, int32_t& x, int32_t& y) {
                             downs.push_back({dummy, btn, shift, x, y});
                         });
        QObject::connect(pic, &kxocx::TKamPic::OnMUp,
                         [this](int32_t& dummy, int32_t& btn, int32_t& shift, int32_t& x, int32_t& y) {
                             ups.push_back({dummy, btn, shift, x, y});
                         });
    }

    void moveTo(int x, int y) { QTest::mouseMove(pic, QPoint(x, y)); }
    void press(int x, int y, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::mousePress(pic, b, m, QPoint(x, y));
    }
    void release(int x, int y, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::mouseRelease(pic, b, m, QPoint(x, y));
    }
    // Pointer to (x1, y1), button down, drag to (x2, y2), button up.
    void drag(int x1, int y1, int x2, int y2) {
        moveTo(x1, y1);
        press(x1, y1);
        moveTo((x1 + x2) / 2, (y1 + y2) / 2);
        moveTo(x2, y2);
        release(x2, y2);
    }
    void clickAt(int x, int y) {
        moveTo(x, y);
        press(x, y);
        release(x, y);
    }
    void escape() {
        QTest::keyPress(pic, Qt::Key_Escape);
        QTest::keyRelease(pic, Qt::Key_Escape);
    }

    // Runs a by-mouse method with the gesture queued to run inside its wait
    // (the method arms the wait before it handles any event). A wait still
    // running twenty seconds later is ended and reported: room for a busy
    // machine, nothing a passing run waits for.
    int32_t runByMouse(const std::function<int32_t()>& method, const std::function<void()>& gesture) {
        QTimer::singleShot(0, pic, gesture);
        QTimer safety;
        safety.setSingleShot(true);
        bool timedOut = false;
        kxocx::TKamPic* control = pic;
        QObject::connect(&safety, &QTimer::timeout, [&] {
            timedOut = true;
            if (pic == control && control != nullptr) kxocx::TKamPicMouseProbe::flag(*control) = 0;
        });
        safety.start(20000);
        const int32_t result = method();
        safety.stop();
        EXPECT_FALSE(timedOut) << "the gesture did not end the wait";
        return result;
    }

    std::vector<MoveEvent> moves;
    std::vector<ButtonEvent> downs;
    std::vector<ButtonEvent> ups;
};

}  // namespace zvktest

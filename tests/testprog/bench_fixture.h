// The bench form on the simulated camera, started as the program starts it
// (the desktop's services installed; the station has no printer), shown and
// active, its LED test passed on the empty field (the shading reference the
// measurements need) before the camera films the test's scene. The operator's part is played by QTest events on the form's
// controls; message boxes are read and answered with their default button
// (the person's answer); steps that must happen while a loop of the form
// runs are queued as a script before the click that starts the loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/fgsim.h"
#include "components/desktop_services.h"
#include "testprog/testu.h"
#include "tests/components/campic_fixture.h"
#include "tests/components/campic_mouse_probe.h"

namespace zvktest {

// The longest a test waits for what a passing run shows within a moment:
// room for a busy machine, never waited in a passing run.
constexpr int kPatienceMs = 20000;

// Answers every modal message box with its default button and keeps its text.
class MessageBoxAnswerer {
public:
    MessageBoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            texts.push_back(box->text());
            QAbstractButton* answer = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
            if (answer)
                answer->click();
            else
                box->accept();
        });
        timer_.start(10);
    }
    std::vector<QString> texts;

private:
    QTimer timer_;
};

// Steps run one after the other from the event loop while the loop under
// test runs (run() starts it): each waits for its condition, then acts. A
// step not ready within the time-out, or the loop started by run() not
// returned within the time-out after the last step, runs the rescue (which
// ends whatever loop it was meant to end) and reports: the rescue stays
// armed until the loop under test has returned. The time-out counts the
// script's ticks, so a busy machine that delays them gives more time, not
// less.
class Script {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit Script(std::vector<Step> steps, std::function<void()> rescue, int timeoutMs = 20000)
        : steps_(std::move(steps)), rescue_(std::move(rescue)) {
        QObject::connect(&timer_, &QTimer::timeout, [this, timeoutMs] {
            waited_ += kTickMs;
            if (next_ < steps_.size() && steps_[next_].ready()) {
                const size_t step = next_++;
                waited_ = 0;
                steps_[step].act();
                return;
            }
            if (rescued_ || waited_ <= timeoutMs || (next_ >= steps_.size() && !running_)) return;
            if (next_ < steps_.size())
                ADD_FAILURE() << "script step " << next_ << " never became ready";
            else
                ADD_FAILURE() << "the loop under test did not return after the script's last step";
            next_ = steps_.size();
            rescued_ = true;
            rescue_();
        });
        timer_.start(kTickMs);
    }
    // Calls `start` (what starts the loop under test) and returns once it
    // has returned; the script ends with it.
    void run(const std::function<void()>& start) {
        running_ = true;
        start();
        running_ = false;
        timer_.stop();
    }
    bool finished() const { return next_ >= steps_.size(); }

private:
    static constexpr int kTickMs = 20;
    std::vector<Step> steps_;
    std::function<void()> rescue_;
    QTimer timer_;
    size_t next_ = 0;
    int waited_ = 0;        // since the script started or its last step acted
    bool running_ = false;  // within run()
    bool rescued_ = false;
};

class BenchTest : public CamPicStationTest {
protected:
    void SetUp() override {
        CamPicStationTest::SetUp();
        if (HasFatalFailure()) return;
        beforeTheProgramStarts();
        kxocx::InstallDesktopServices(nullptr);
        film(uniformScene(128));
        form = std::make_unique<kxtest::TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        activate();
        ASSERT_TRUE(form->pic->ready());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->pic->LEDTested(); }, kPatienceMs));
        film(scene());
        ASSERT_TRUE(waitForLivePasses(2));
    }

    void TearDown() override {
        if (form) {
            EXPECT_FALSE(form->loopRunning()) << "a loop of the form still runs";
            form.reset();
        }
        kxocx::RemoveDesktopServices();
        CamPicStationTest::TearDown();
    }

    // What the camera films from the start.
    virtual fgsim::Scene scene() { return uniformScene(128); }
    // What the station holds when the program starts, beyond its settings.
    virtual void beforeTheProgramStarts() {}

    void activate() {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Leaves a field the way the operator does: with the Tab key.
    void typeAndLeave(QLineEdit* field, const QString& text) {
        activate();
        field->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Tab);
        QTest::qWait(20);
    }

    // The picture control's by-mouse wait is armed: a drag sent now reaches
    // it (one sent before would be taken by the idle control, and the wait
    // would never end).
    bool byMouseWaitArmed() const { return kxocx::TKamPicMouseProbe::flag(*form->pic) == 1; }

    // Drags with the left button on the picture control, in its window
    // pixels. Within a script, once byMouseWaitArmed().
    void dragOnPicture(int x1, int y1, int x2, int y2) {
        kxocx::TKamPic* pic = form->pic;
        QTest::mouseMove(pic, QPoint(x1, y1));
        QTest::mousePress(pic, Qt::LeftButton, Qt::NoModifier, QPoint(x1, y1));
        QTest::mouseMove(pic, QPoint((x1 + x2) / 2, (y1 + y2) / 2));
        QTest::mouseMove(pic, QPoint(x2, y2));
        QTest::mouseRelease(pic, Qt::LeftButton, Qt::NoModifier, QPoint(x2, y2));
    }

    // "Kalibrieren Kugel": its message is answered first; the ball window is
    // drawn once the control waits for it.
    void drawBallWindow(int x1, int y1, int x2, int y2) {
        Script draw({{[&] { return !answerer.texts.empty() && byMouseWaitArmed(); },
                      [&] { dragOnPicture(x1, y1, x2, y2); }}},
                    [&] { form->close(); });
        draw.run([&] { form->BallButton->click(); });
        ASSERT_TRUE(draw.finished());
    }

    MessageBoxAnswerer answerer;
    std::unique_ptr<kxtest::TForm1> form;
};

// A dark disc of radius 200 camera pixels (100 picture pixels) on a bright
// field, its centre at camera pixel (cx, cy).
inline fgsim::Scene discScene(double cx, double cy) {
    fgsim::Scene s;
    s.background = fgsim::Level::grey(150);
    s.shapes.push_back(fgsim::Shape::disc({cx, cy}, 200.0, fgsim::Level::grey(20)));
    return s;
}

}  // namespace zvktest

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

namespace zvktest {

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

// Steps run one after the other from the event loop: each waits for its
// condition, then acts. A script not finished within its time-out runs its
// rescue (which ends whatever loop it was meant to end) and reports.
class Script {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit Script(std::vector<Step> steps, std::function<void()> rescue, int timeoutMs = 20000)
        : steps_(std::move(steps)), rescue_(std::move(rescue)) {
        QObject::connect(&timer_, &QTimer::timeout, [this, timeoutMs] {
            elapsed_ += kTickMs;
            if (next_ < steps_.size() && steps_[next_].ready()) {
                const size_t step = next_++;
                steps_[step].act();
                return;
            }
            if (next_ < steps_.size() && elapsed_ > timeoutMs) {
                ADD_FAILURE() << "script step " << next_ << " never became ready";
                next_ = steps_.size();
                rescue_();
            }
        });
        timer_.start(kTickMs);
    }
    bool finished() const { return next_ >= steps_.size(); }

private:
    static constexpr int kTickMs = 20;
    std::vector<Step> steps_;
    std::function<void()> rescue_;
    QTimer timer_;
    size_t next_ = 0;
    int elapsed_ = 0;
};

class BenchTest : public CamPicStationTest {
protected:
    void SetUp() override {
        CamPicStationTest::SetUp();
        if (HasFatalFailure()) return;
        kxocx::InstallDesktopServices(nullptr);
        film(uniformScene(128));
        form = std::make_unique<kxtest::TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        activate();
        ASSERT_TRUE(form->pic->ready());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->pic->LEDTested(); }, 10000));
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

    // Drags with the left button on the picture control, in its window pixels.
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
        Script draw({{[&] { return form->loopRunning() && !answerer.texts.empty(); }, [] {}},
                     {[&] { return QApplication::activeModalWidget() == nullptr; },
                      [&] { dragOnPicture(x1, y1, x2, y2); }}},
                    [&] { form->close(); });
        form->BallButton->click();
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

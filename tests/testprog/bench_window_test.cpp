// The test bench where the operator is told what went wrong: a refused
// "µ pro Pixel" text says so once and gives way to the sizes in effect; a
// settings folder that cannot be written is told once, not at every step of
// a slider nor at every picture size, and the picture keeps the size in
// effect; and the picture sizes keep the whole form on the screen's free
// area, growing and shrinking it as the size chosen needs, "autosize" above
// 1024 pixels where the screen has room.
#include <sys/wait.h>

#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "platform/profile.h"
#include "testprog/testu_numbers.h"
#include "tests/support/child_process.h"
#include "tests/support/read_only_settings.h"
#include "tests/testprog/bench_fixture.h"

namespace zvktest {
namespace {

using kxtest::TForm1;

TConRecord conRecord() {
    TConRecord con{};
    ZVK_INITYP_GETCON(&con);
    return con;
}

QString shownSize(float umPerPixel) { return kxtest::fixedText(umPerPixel, 4, 3); }

// ---- A refused "µ pro Pixel" text ----

struct RefusedCase {
    const char* name;
    const char* text;
};

class BenchRefusedPixelSize : public BenchTest, public ::testing::WithParamInterface<RefusedCase> {};

// The refused text shows one message; after it the field shows the size in
// effect, so leaving and entering the fields again says nothing more, and
// what the operator types next goes into the field it is typed in.
TEST_P(BenchRefusedPixelSize, SaysSoOnceAndShowsTheSizeInEffect) {
    const TConRecord before = conRecord();
    typeAndLeave(form->empx, QString::fromUtf8(GetParam().text));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.texts.empty(); }, 3000));
    EXPECT_EQ(form->empx->text(), shownSize(before.uProPiX));
    EXPECT_EQ(form->empy->text(), shownSize(before.uProPiY));
    EXPECT_FLOAT_EQ(conRecord().uProPiX, before.uProPiX);

    // Back and forth between the fields: nothing more to refuse.
    for (int i = 0; i < 2; ++i) {
        form->empx->setFocus(Qt::TabFocusReason);
        form->empy->setFocus(Qt::TabFocusReason);
        form->ShiftXField->setFocus(Qt::TabFocusReason);
    }
    QTest::qWait(50);
    EXPECT_EQ(answerer.texts.size(), 1u) << answerer.texts.back().toStdString();

    // The operator's next keystrokes reach the field they are typed in.
    activate();
    form->empy->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->empy->hasFocus(); }));
    form->empy->selectAll();
    QTest::keyClicks(form->empy, QStringLiteral("14,5"));
    QTest::keyClick(form->empy, Qt::Key_Tab);
    EXPECT_FLOAT_EQ(conRecord().uProPiY, 14.5f);
    EXPECT_FLOAT_EQ(conRecord().uProPiX, before.uProPiX);
    EXPECT_EQ(form->empy->text(), shownSize(14.5f));
    EXPECT_EQ(answerer.texts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Texts, BenchRefusedPixelSize,
                         ::testing::Values(RefusedCase{"NoNumber", "abc"}, RefusedCase{"Zero", "0"},
                                           RefusedCase{"BelowZero", "-3,5"}, RefusedCase{"Empty", ""}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- A settings folder that cannot be written ----

struct UnsavedCase {
    const char* name;
    std::function<void(TForm1&)> change;
};

class BenchUnsaved : public BenchTest, public ::testing::WithParamInterface<UnsavedCase> {};

// A change the folder does not take is told once, in a message that names
// the folder, when the change is done (a drag when it ends); the slider or
// field then shows the value in effect again, and nothing was written.
TEST_P(BenchUnsaved, IsToldOnceAndTheValueInEffectComesBack) {
    const int shutter = form->ShutterSlider->value();
    const int gain = form->GainSlider->value();
    const TConRecord before = conRecord();
    const std::string file = readFile(plat::settingsDir() + "/ZVK_KX.ini");
    {
        const ReadOnlySettingsDir readOnly;
        if (!readOnly.ok()) GTEST_SKIP() << "this process writes whatever a folder's mode says";
        GetParam().change(*form);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answerer.texts.empty(); }, 3000));
        // The settings are followed again meanwhile: the sliders go back.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return form->ShutterSlider->value() == shutter && form->GainSlider->value() == gain; }, 3000))
            << form->ShutterSlider->value() << " " << form->GainSlider->value();
    }
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_TRUE(answerer.texts[0].contains(QString::fromStdString(plat::settingsDir())))
        << answerer.texts[0].toStdString();
    EXPECT_EQ(readFile(plat::settingsDir() + "/ZVK_KX.ini"), file);
    EXPECT_EQ(form->empx->text(), shownSize(before.uProPiX));
    EXPECT_EQ(form->ShutterField->text(), QString::number(shutter));
    EXPECT_EQ(form->GainField->text(), QString::number(gain));

    // Writable again: the next change is saved without a word.
    form->ShutterSlider->setValue(shutter + 5);
    EXPECT_EQ(plat::profileInt("SYSTEM", "AVMShutter", -1), shutter + 5);
    EXPECT_EQ(answerer.texts.size(), 1u);
}

// Steps of a slider as the mouse or the keys make them.
void drag(QSlider* slider, std::initializer_list<int> steps) {
    slider->setSliderDown(true);
    for (const int v : steps) slider->setValue(v);
    slider->setSliderDown(false);
}

void keys(QSlider* slider, int presses) {
    slider->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < presses; ++i) QTest::keyClick(slider, Qt::Key_Up);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BenchUnsaved,
    ::testing::Values(UnsavedCase{"ShutterDragged", [](TForm1& f) { drag(f.ShutterSlider, {600, 700, 800, 900}); }},
                      UnsavedCase{"ShutterByKeys", [](TForm1& f) { keys(f.ShutterSlider, 4); }},
                      UnsavedCase{"GainDragged", [](TForm1& f) { drag(f.GainSlider, {10, 11, 12}); }},
                      UnsavedCase{"PixelSize",
                                  [](TForm1& f) {
                                      f.empx->setFocus(Qt::OtherFocusReason);
                                      f.empx->setText(QStringLiteral("12,5"));
                                      QTest::keyClick(f.empx, Qt::Key_Tab);
                                  }}),
    [](const ::testing::TestParamInfo<UnsavedCase>& info) { return std::string(info.param.name); });

// ---- Window sizes on screens of known sizes ----

// The tests below run in child processes of this program whose screen has a
// known size (the variable names it), their windows framed; here they are
// skipped.
constexpr const char* kScreenVariable = "ZVK_TEST_BENCH_SCREEN";
constexpr int kScreenWidth = 1280, kScreenHeight = 1024;
constexpr int kLargeScreenWidth = 2560, kLargeScreenHeight = 1600;

// Runs the tests of `filter` in a child process on a screen of the size given.
void runOnScreen(const std::string& filter, int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string config = plat::dataDir() + "/screen-" + size + ".json";
    {
        std::ofstream out(config);
        out << R"({"windowFrameMargins": true, "screens": [{"name": "bench", "x": 0, "y": 0, "width": )" << width
            << R"(, "height": )" << height << R"(, "logicalDpi": 96}]})";
    }
    const pid_t child = startTestProgramAgain(filter, "screen-" + size,
                                              {{"QT_QPA_PLATFORM", "offscreen:configfile=" + config},
                                               {kScreenVariable, size}});
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the bench's window sizes failed on the screen of " << size << " (see above)";
}

TEST(BenchWindowSizes, OnAScreenOf1280By1024) {
    runOnScreen("BenchOnScreen.*:*BenchPictureSize*", kScreenWidth, kScreenHeight);
}

TEST(BenchWindowSizes, OnAScreenOf2560By1600) {
    runOnScreen("BenchOnLargeScreen.*", kLargeScreenWidth, kLargeScreenHeight);
}

class BenchOnScreen : public BenchTest {
protected:
    // The size of the screen the tests of the fixture are written for.
    virtual QSize screenSize() const { return {kScreenWidth, kScreenHeight}; }

    void SetUp() override {
        if (!std::getenv(kScreenVariable)) GTEST_SKIP() << "runs in a child process with a screen of its own";
        BenchTest::SetUp();
        if (HasFatalFailure()) return;
        const QScreen* screen = form->screen();
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->size(), screenSize());
    }
    void TearDown() override {
        if (std::getenv(kScreenVariable)) BenchTest::TearDown();
    }

    // The whole form, frame included, on the free area of its screen, with
    // every page's tab within reach, and the picture whole in its panel and
    // clear of the right panel.
    void expectWholeOnTheScreen() {
        const QRect free = form->screen()->availableGeometry();
        EXPECT_TRUE(free.contains(form->frameGeometry()))
            << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
            << form->frameGeometry().width() << " x " << form->frameGeometry().height();
        const QRect tabs(form->PageControl1->mapToGlobal(QPoint(0, 0)), form->PageControl1->size());
        EXPECT_TRUE(free.contains(tabs));
        const QRect picture(form->pic->mapTo(form.get(), QPoint(0, 0)), form->pic->size());
        const QRect right(form->PageControl1->mapTo(form.get(), QPoint(0, 0)), form->PageControl1->size());
        EXPECT_TRUE(form->picturePanel->rect().contains(form->pic->geometry()));
        EXPECT_FALSE(picture.intersects(right));
    }

    void choose(int button) {
        form->SizeButtons[button]->click();
        QApplication::processEvents();
    }
};

struct SizeStep {
    int button;
    int side;  // 0: as large as the screen lets it be, below the size chosen
};

// Every size on a screen of 1280 x 1024: the picture at the size chosen
// where the form then fits, else as large as fits; the form grows for a
// larger picture and shrinks again for a smaller one.
TEST_F(BenchOnScreen, PictureSizesKeepTheFormOnTheScreen) {
    expectWholeOnTheScreen();
    const QSize start = form->size();
    const SizeStep steps[] = {{2, 0}, {0, 512}, {1, 786}, {2, 0}, {1, 786}, {0, 512}};
    int previous = form->pic->width();
    for (const SizeStep& s : steps) {
        SCOPED_TRACE(form->SizeButtons[s.button]->text().toStdString());
        choose(s.button);
        const int side = form->pic->width();
        EXPECT_EQ(form->pic->size(), QSize(side, side));
        if (s.side != 0) {
            EXPECT_EQ(side, s.side);
        } else {
            EXPECT_LT(side, 1024);
            EXPECT_GT(side, 786);
        }
        expectWholeOnTheScreen();
        if (side > previous) {
            EXPECT_GT(form->width(), start.width());
        }
        if (s.side == 512) {
            EXPECT_EQ(form->size(), start) << "back to the size it started with";
        }
        previous = side;
    }
    // The picture size stored is the one shown.
    EXPECT_EQ(plat::profileInt("SYSTEM", "PicSize", 0), 512);
}

struct SizeCase {
    const char* name;
    int button;
    int side;  // 0: as large as the screen lets it be, below the size chosen
};

class BenchPictureSize : public BenchOnScreen, public ::testing::WithParamInterface<SizeCase> {};

// Each size chosen first after the start.
TEST_P(BenchPictureSize, ShowsTheWholePicture) {
    choose(GetParam().button);
    const int side = form->pic->width();
    EXPECT_EQ(form->pic->size(), QSize(side, side));
    if (GetParam().side != 0) {
        EXPECT_EQ(side, GetParam().side);
    } else {
        EXPECT_LT(side, 1024);
        EXPECT_GT(side, 786);
    }
    expectWholeOnTheScreen();
}

INSTANTIATE_TEST_SUITE_P(Sizes, BenchPictureSize,
                         ::testing::Values(SizeCase{"s512", 0, 512}, SizeCase{"s786", 1, 786},
                                           SizeCase{"s1024", 2, 0}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// A size the settings folder does not take is told once, in a message that
// names the folder; the picture, the form and the size buttons keep the size
// in effect, whichever size is chosen next, "autosize" included. Once the
// folder can be written again the next size is taken without a word.
TEST_F(BenchOnScreen, APictureSizeThatCannotBeSavedIsToldOnceAndTheSizeInEffectStays) {
    const QSize start = form->size();
    {
        const ReadOnlySettingsDir readOnly;
        if (!readOnly.ok()) GTEST_SKIP() << "this process writes whatever a folder's mode says";
        for (const int button : {1, 2, 1, 3}) {
            SCOPED_TRACE(form->SizeButtons[button]->text().toStdString());
            choose(button);
            EXPECT_EQ(form->pic->size(), QSize(512, 512));
            if (button != 3) {
                EXPECT_EQ(form->size(), start) << "the form keeps the size the picture has";
                EXPECT_TRUE(form->SizeButtons[0]->isChecked()) << "the size in effect is chosen again";
            }
            expectWholeOnTheScreen();
        }
    }
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_TRUE(answerer.texts[0].contains(QString::fromStdString(plat::settingsDir())))
        << answerer.texts[0].toStdString();
    EXPECT_EQ(plat::profileInt("SYSTEM", "PicSize", 0), 512);

    choose(1);
    EXPECT_EQ(form->pic->size(), QSize(786, 786));
    EXPECT_EQ(plat::profileInt("SYSTEM", "PicSize", 0), 786);
    EXPECT_EQ(answerer.texts.size(), 1u);
    expectWholeOnTheScreen();
}

// A window moved towards the screen's edge before it grows comes back onto
// the free area whole.
TEST_F(BenchOnScreen, AGrowingFormMovedToTheEdgeStaysOnTheScreen) {
    form->move(600, 200);
    QApplication::processEvents();
    choose(1);
    EXPECT_EQ(form->pic->width(), 786);
    expectWholeOnTheScreen();
    choose(2);
    expectWholeOnTheScreen();
}

// ---- A screen of 2560 x 1600 ----

class BenchOnLargeScreen : public BenchOnScreen {
protected:
    QSize screenSize() const override { return {kLargeScreenWidth, kLargeScreenHeight}; }
};

// "autosize" takes the largest whole square of the panel whatever its size:
// on a large screen more than 1024 pixels, which are stored.
TEST_F(BenchOnLargeScreen, AutosizeTakesSquaresAbove1024) {
    const QRect free = form->screen()->availableGeometry();
    form->move(free.topLeft());
    form->resize(free.size() - QSize(100, 100));
    QApplication::processEvents();
    choose(3);
    const QWidget* panel = form->picturePanel;
    const int side = std::min(panel->width() - 8, panel->height() - 16);
    ASSERT_GT(side, 1024);
    EXPECT_EQ(form->pic->size(), QSize(side, side));
    EXPECT_EQ(plat::profileInt("SYSTEM", "PicSize", 0), side);
    expectWholeOnTheScreen();
    choose(2);
    EXPECT_EQ(form->pic->size(), QSize(1024, 1024));
    expectWholeOnTheScreen();
}

}  // namespace
}  // namespace zvktest

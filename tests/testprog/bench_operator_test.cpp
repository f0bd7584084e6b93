// The test bench as an operator meets it: the fields and sliders show the
// values in effect, the navigator appears only while the picture is
// magnified, every text can be read, the picture is shown whole at every
// size, numbers take a decimal comma or point in any language, and printing
// says where the page went.
#include <QAction>
#include <QGroupBox>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QTabBar>

#include <cstdlib>

#include "platform/paths.h"
#include "platform/profile.h"
#include "testprog/testu_numbers.h"
#include "tests/testprog/bench_fixture.h"

namespace zvktest {
namespace {

using kxtest::TForm1;

TConRecord conRecord() {
    TConRecord con{};
    ZVK_INITYP_GETCON(&con);
    return con;
}

// Another program writes the pixel sizes into the settings file.
void writePixelSizesElsewhere(const char* x, const char* y) {
    ASSERT_TRUE(plat::profileWrite("CON", "uProPiX", x));
    ASSERT_TRUE(plat::profileWrite("CON", "uProPiY", y));
}

// ---- The pixel-size fields ----

// A dark square of 400 camera pixels (200 picture pixels, 3 mm at 15
// micrometres a pixel) in the middle of the picture: the calibration's two
// windows each see one of its corners.
fgsim::Scene squareScene() {
    fgsim::Scene s;
    s.background = fgsim::Level::grey(150);
    s.shapes.push_back(fgsim::Shape::rectangle({312.0, 312.0}, {712.0, 712.0}, fgsim::Level::grey(20)));
    return s;
}

class BenchPixelFields : public BenchTest {
protected:
    // The ball of the ball calibration: a disc of 200 picture pixels across.
    fgsim::Scene scene() override { return discScene(512.0, 512.0); }

public:
    // What the operator does (also for the cases of a table).
    void typeInto(QLineEdit* field, const QString& text) { typeAndLeave(field, text); }

    void ballCalibration(const QString& diameter) {
        drawBallWindow(136, 136, 376, 256);
        ASSERT_FALSE(HasFatalFailure());
        typeAndLeave(form->DiameterField, diameter);
    }

protected:
    void expectFieldsShowTheRecord() {
        const TConRecord con = conRecord();
        EXPECT_EQ(form->empx->text(), kxtest::fixedText(con.uProPiX, 4, 3));
        EXPECT_EQ(form->empy->text(), kxtest::fixedText(con.uProPiY, 4, 3));
    }
};

struct PixelSizeCase {
    const char* name;
    std::function<void(BenchPixelFields&, TForm1&)> change;
    double x, y;  // the pixel sizes in effect afterwards (micrometres a pixel)
    double tolerance;
};

class BenchPixelSizeChange : public BenchPixelFields, public ::testing::WithParamInterface<PixelSizeCase> {};

TEST_P(BenchPixelSizeChange, TheFieldsShowThePixelSizesInEffect) {
    const PixelSizeCase& c = GetParam();
    c.change(*this, *form);
    ASSERT_FALSE(HasFatalFailure());
    const TConRecord con = conRecord();
    EXPECT_NEAR(con.uProPiX, c.x, c.tolerance);
    EXPECT_NEAR(con.uProPiY, c.y, c.tolerance);
    // Another program's change reaches the fields within the next checks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->empx->text() == kxtest::fixedText(conRecord().uProPiX, 4, 3); },
                                kPatienceMs));
    expectFieldsShowTheRecord();
}

// Waits until the fields show what another program wrote.
void waitForFields(TForm1& form, const char* x) {
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return form.empx->text() == kxtest::fixedText(std::atof(x), 4, 3); }, kPatienceMs));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BenchPixelSizeChange,
    ::testing::Values(
        // 2.4 mm across 200 picture pixels: 12 micrometres a pixel.
        PixelSizeCase{"BallCalibration", [](BenchPixelFields& t, TForm1&) { t.ballCalibration("2.4"); }, 12.0,
                      12.0, 0.1},
        PixelSizeCase{"RefusedEntry", [](BenchPixelFields& t, TForm1& f) { t.typeInto(f.empx, "0"); }, 15.0,
                      15.0, 0.0},
        PixelSizeCase{"Entry", [](BenchPixelFields& t, TForm1& f) { t.typeInto(f.empy, "14.25"); }, 15.0,
                      14.25, 0.0},
        PixelSizeCase{"AnotherProgram",
                      [](BenchPixelFields&, TForm1&) { writePixelSizesElsewhere("230.748", "17.5"); }, 230.748,
                      17.5, 1e-3},
        // Leaving a field whose text was not changed writes nothing: not
        // the rounded text "230.700" in place of 230.748.
        PixelSizeCase{"LeftUnchanged",
                      [](BenchPixelFields& t, TForm1& f) {
                          writePixelSizesElsewhere("230.748", "230.748");
                          waitForFields(f, "230.748");
                          t.typeInto(f.empx, f.empx->text());
                      },
                      230.748, 230.748, 1e-4},
        // A changed x field writes x; the unchanged y stays exact.
        PixelSizeCase{"OtherFieldKeptExact",
                      [](BenchPixelFields& t, TForm1& f) {
                          writePixelSizesElsewhere("230.748", "230.748");
                          waitForFields(f, "230.748");
                          t.typeInto(f.empx, "200");
                      },
                      200.0, 230.748, 1e-4}),
    [](const ::testing::TestParamInfo<PixelSizeCase>& info) { return std::string(info.param.name); });

class BenchCalibrationFields : public BenchPixelFields {
protected:
    fgsim::Scene scene() override { return squareScene(); }
};

// The square is 3 mm at 15 micrometres a pixel; calibrated against 2.7 mm it
// gives 13.5 micrometres a pixel, and the fields show it at once.
TEST_F(BenchCalibrationFields, CalibrationShowsTheNewPixelSizes) {
    form->CalibXField->setText("2.7");
    form->CalibYField->setText("2.7");
    form->CalibrateButton->click();
    EXPECT_EQ(form->CalibResultField->text(), "0");
    EXPECT_NEAR(conRecord().uProPiX, 13.5, 0.1);  // within a pixel of the 200 across
    expectFieldsShowTheRecord();
}

// ---- The sliders ----

struct SliderCase {
    const char* name;
    std::function<void(TForm1&)> change;
    int shutter, gain;  // shown afterwards
    int storedGain;     // CON "OS" afterwards
};

class BenchSliders : public BenchTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(BenchSliders, ShowTheSettingsInEffectWithoutWritingThem) {
    const SliderCase& c = GetParam();
    c.change(*form);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form->ShutterSlider->value() == c.shutter && form->GainSlider->value() == c.gain; },
        kPatienceMs))
        << form->ShutterSlider->value() << " " << form->GainSlider->value();
    EXPECT_EQ(form->ShutterField->text(), QString::number(c.shutter));
    EXPECT_EQ(form->GainField->text(), QString::number(c.gain));
    EXPECT_EQ(plat::profileInt("SYSTEM", "AVMShutter", -1), c.shutter);
    EXPECT_EQ(plat::profileInt("CON", "OS", -1), c.storedGain);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BenchSliders,
    ::testing::Values(SliderCase{"ShutterByAnotherProgram",
                                 [](TForm1&) { plat::profileWrite("SYSTEM", "AVMShutter", "1500"); }, 1500, 38, 38},
                      SliderCase{"GainByAnotherProgram", [](TForm1&) { plat::profileWrite("CON", "OS", "20"); }, 512,
                                 20, 20},
                      // The page "Zoom" gives the camera a gain for trying and stores
                      // nothing: the slider stays at the gain in effect.
                      SliderCase{"GainByTheZoomPage",
                                 [](TForm1& f) {
                                     const uint32_t before = fgsim::parameter(FGPAR_GAIN);
                                     f.GainPresetField->setText("64");
                                     f.GainButton->click();
                                     EXPECT_NE(fgsim::parameter(FGPAR_GAIN), before) << "the camera took it";
                                 },
                                 512, 38, 38}),
    [](const ::testing::TestParamInfo<SliderCase>& info) { return std::string(info.param.name); });

// ---- Navigator and lamp ----

class BenchNavigator : public BenchTest, public ::testing::WithParamInterface<int> {};

TEST_P(BenchNavigator, IsShownOnlyWhileThePictureIsMagnified) {
    const int button = GetParam();
    EXPECT_EQ(form->ov->size(), QSize(129, 129));
    EXPECT_EQ(form->led->size(), QSize(25, 25));
    const QPoint lampAt = form->led->mapTo(form.get(), QPoint(0, 0));
    form->ZoomButtons[button]->click();
    EXPECT_EQ(form->ov->isVisible(), button > 0);
    EXPECT_EQ(form->led->mapTo(form.get(), QPoint(0, 0)), lampAt) << "the navigator's place stays kept";
    form->ZoomButtons[0]->click();  // back to x 1
    EXPECT_FALSE(form->ov->isVisible());
}

std::string zoomName(const ::testing::TestParamInfo<int>& info) { return "x" + std::to_string(1 << info.param); }

INSTANTIATE_TEST_SUITE_P(Zooms, BenchNavigator, ::testing::Values(0, 1, 2, 3, 4), zoomName);

// ---- Readable texts ----

QString withoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// A widget shows its whole text when it is at least as wide as its text
// needs: a push button its text with the button's margins and frame (the
// style's least button width is no need of the text), others their least size.
void expectWhole(QWidget* w, const QString& text) {
    if (!w->isVisible()) return;
    int needed = w->minimumSizeHint().width();
    if (qobject_cast<QPushButton*>(w)) {
        const int margins = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
                            2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
        needed = w->fontMetrics().horizontalAdvance(withoutMnemonic(text)) + margins;
    }
    EXPECT_GE(w->width(), needed) << text.toStdString();
}

TEST_F(BenchTest, EveryTabCaptionAndButtonCanBeRead) {
    QTabBar* tabs = form->PageControl1->tabBar();
    EXPECT_FALSE(form->PageControl1->usesScrollButtons());
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect r = tabs->tabRect(i);
        EXPECT_TRUE(tabs->rect().contains(r)) << tabs->tabText(i).toStdString();
        EXPECT_GE(r.width(), tabs->fontMetrics().horizontalAdvance(withoutMnemonic(tabs->tabText(i))))
            << tabs->tabText(i).toStdString();
    }
    EXPECT_GE(form->PageControl1->parentWidget()->width(), 273);
    for (int page = 0; page < form->PageControl1->count(); ++page) {
        form->PageControl1->setCurrentIndex(page);
        QApplication::processEvents();
        for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
            if (qobject_cast<QTabBar*>(b->parentWidget())) continue;  // the tab bar's own arrows
            expectWhole(b, b->text());
        }
        for (QLabel* l : form->findChildren<QLabel*>())
            if (!l->wordWrap()) expectWhole(l, l->text());
        for (QGroupBox* g : form->findChildren<QGroupBox*>()) expectWhole(g, g->title());
    }
}

// ---- Picture sizes ----

// The fixed sizes are shown on a screen of known size: bench_window_test.cpp.

TEST_F(BenchTest, AutosizeTakesTheLargestWholeSquare) {
    form->resize(form->width() + 200, form->height() + 60);
    QApplication::processEvents();
    form->SizeButtons[3]->click();
    EXPECT_FALSE(form->HalbtonBox->isHidden());
    const QWidget* panel = form->picturePanel;
    const QRect pic = form->pic->geometry();
    EXPECT_TRUE(panel->rect().contains(pic)) << "no rows or columns cut";
    EXPECT_EQ(pic.width(), std::min(panel->width() - 8, panel->height() - 16));
    EXPECT_GT(pic.width(), 512);
}

// ---- Numbers ----

struct NumberCase {
    const char* name;
    QLocale::Language language;
    const char* text;
};

class BenchNumbers : public BenchTest, public ::testing::WithParamInterface<NumberCase> {
protected:
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        BenchTest::TearDown();
    }
};

TEST_P(BenchNumbers, ReadADecimalCommaOrPointInAnyLanguage) {
    QLocale::setDefault(GetParam().language == QLocale::C ? QLocale::c() : QLocale(GetParam().language));
    EXPECT_DOUBLE_EQ(kxtest::toReal(QString::fromUtf8(GetParam().text)), 12.5);
    typeAndLeave(form->empx, QString::fromUtf8(GetParam().text));
    EXPECT_FLOAT_EQ(conRecord().uProPiX, 12.5f);
    EXPECT_EQ(form->empx->text(), kxtest::fixedText(12.5, 4, 3));
    EXPECT_TRUE(answerer.texts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Languages, BenchNumbers,
    ::testing::Values(NumberCase{"CComma", QLocale::C, "12,5"}, NumberCase{"CPoint", QLocale::C, "12.5"},
                      NumberCase{"GermanComma", QLocale::German, "12,5"},
                      NumberCase{"GermanPoint", QLocale::German, "12.5"},
                      NumberCase{"EnglishComma", QLocale::English, " 12,5 "}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

TEST(BenchNumberTexts, GroupedOrDoubledSeparatorsAreNoNumbers) {
    for (const char* text : {"1.234,5", "1,234.5", "1,2,3", "1.2.3", ",", "", "abc"})
        EXPECT_FALSE(kxtest::isReal(QString::fromUtf8(text))) << text;
}

// ---- Printing ----

TEST_F(BenchTest, PrintingSaysWhereThePageWent) {
    QAction* print = nullptr;
    for (QAction* menu : form->menuBar()->actions())
        if (menu->menu())
            for (QAction* entry : menu->menu()->actions())
                if (entry->text() == "Bild ausdrucken") print = entry;
    ASSERT_NE(print, nullptr);
    print->trigger();
    // The station has no printer: the page is a PDF file in the data directory.
    const QString expected = QString::fromUtf8("Kein Drucker vorhanden: die Seite ist als PDF-Datei %1/print-0001.pdf "
                                               "gespeichert.")
                                 .arg(QString::fromStdString(plat::dataDir()));
    QMessageBox* box = nullptr;
    const auto shown = [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible() && b->text() == expected) box = b;
        return box != nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor(shown, kPatienceMs));
    box->close();
    EXPECT_EQ(readFile(plat::dataDir() + "/print-0001.pdf").substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace zvktest

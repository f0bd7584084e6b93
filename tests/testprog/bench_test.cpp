// The test bench driven by its controls on the simulated camera.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ZVK_FGd.h"
#include "components/dxfview.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "testprog/testu_numbers.h"
#include "tests/components/file_dialog_probe.h"
#include "tests/testprog/bench_fixture.h"

namespace zvktest {
namespace {

using kxtest::TForm1;

QAction* menuEntry(TForm1& form, const QString& text) {
    for (QAction* menu : form.menuBar()->actions())
        if (menu->menu())
            for (QAction* entry : menu->menu()->actions())
                if (entry->text() == text) return entry;
    return nullptr;
}

QString identification() {
    char text[1001] = {};
    ZVK_FGCARD_WHOAREYOU(text);
    return QString::fromUtf8(text);
}

float conPixelSize() {
    TConRecord con{};
    ZVK_INITYP_GETCON(&con);
    return con.uProPiX;
}

// ---- Start ----

// The record a calibration began from, kept by an earlier version of the
// library, cannot be put back: the bench's start sets it aside and tells the
// operator once, in German, that the settings may still hold that
// calibration's values and the pixel size should be calibrated again; a
// later start of the picture control (each change of the source) says
// nothing more.
class BenchWithAKeptRecordThatCannotBePutBack : public BenchTest {
protected:
    static std::string keptPath() { return plat::settingsFilePath("ZVK_KX.ini.before-calibration"); }
    void beforeTheProgramStarts() override {
        std::ofstream(keptPath(), std::ios::binary) << "GrauKanteX=128\nGrauKanteY=128\nuProPiX=12\nuProPiY=12\n"
                                                        << std::string(256, ' ') << "\n";  // longer than a first line
    }
};

TEST_F(BenchWithAKeptRecordThatCannotBePutBack, TellsTheOperatorOnceToCalibrateThePixelSizeAgain) {
    const auto told = [&] {
        std::vector<QString> texts;
        for (const QString& t : answerer.texts)
            if (t.contains("Pixelgröße sollte neu kalibriert werden")) texts.push_back(t);
        return texts;
    };
    ASSERT_EQ(told().size(), 1u);
    EXPECT_TRUE(told()[0].contains(QString::fromStdString("als \"" + keptPath() + ".not-put-back.1\" beiseite")))
        << told()[0].toStdString();
    EXPECT_FALSE(std::filesystem::exists(keptPath()));
    for (QPushButton* source : {form->StandbildButton, form->LiveButton}) source->click();
    ASSERT_TRUE(waitForLivePasses(2));
    EXPECT_EQ(told().size(), 1u);
}

TEST_F(BenchTest, StartShowsTheIdentificationAndTheCameraSettingsFromTheSettingsFile) {
    EXPECT_EQ(form->windowTitle(), identification());
    ASSERT_TRUE(form->windowTitle().contains("FireWire"));
    for (QWidget* w : {static_cast<QWidget*>(form->ShutterSlider), static_cast<QWidget*>(form->GainSlider)})
        EXPECT_FALSE(w->isHidden());
    EXPECT_EQ(form->ShutterSlider->value(), plat::profileInt("SYSTEM", "AVMShutter", -1));
    EXPECT_EQ(form->ShutterField->text(), QString::number(form->ShutterSlider->value()));
    EXPECT_EQ(form->GainSlider->value(), 38);  // CON "OS" of the shipped settings
    EXPECT_EQ(form->GainField->text(), "38");
    EXPECT_TRUE(form->CamAddressField->isHidden());  // no GiGE camera
    EXPECT_TRUE(form->AutoLEDBox->isChecked());
    EXPECT_TRUE(form->pic->AutoLEDTest());
    EXPECT_EQ(form->pic->Source(), 1);
    EXPECT_EQ(form->pic->height(), 512);
    EXPECT_EQ(form->empx->text(), kxtest::fixedText(form->pic->KXMyProPixX(), 4, 3));
    EXPECT_EQ(form->ov->CamPic(), form->pic);
    EXPECT_TRUE(form->ov->isHidden()) << "no navigator at x 1";
    EXPECT_TRUE(form->CamAddressField->isHidden());
    EXPECT_FALSE(form->SwitchButton->isHidden()) << "only the camera-address field is hidden";
    EXPECT_EQ(form->led->CamPic(), form->pic);
    // The LED test has passed on the empty field: the lamp turns green.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->led->State() == kxocx::LEDOK; }, kPatienceMs));
}

TEST_F(BenchTest, SetZoomCenterMovesTheZoomCentreThroughTheNavigator) {
    form->StandbildButton->click();
    form->ZoomButtons[2]->click();  // x 4
    form->ZoomCentreXField->setText("1.5");
    form->ZoomCentreYField->setText("-0.75");
    form->ZoomCentreButton->click();
    // 15 micrometres a pixel: 100 pixels right of and 50 below the picture
    // centre, which the library keeps relative to the centre, y upwards.
    kxb::LibGuard guard;
    const fgio::DisplayState& d = fgio::displayState();
    EXPECT_EQ(d.requestedZoomCentreX, 100);
    EXPECT_EQ(d.requestedZoomCentreY, -50);
}

TEST_F(BenchTest, TheGainSliderMovesTheCameraGainAndTheSettings) {
    form->GainSlider->setValue(12);
    EXPECT_EQ(plat::profileInt("CON", "OS", -1), 12);
    EXPECT_EQ(form->GainField->text(), "12");
    form->ShutterSlider->setValue(700);
    EXPECT_EQ(plat::profileInt("SYSTEM", "AVMShutter", -1), 700);
}

class BenchWithoutGainSetting : public BenchTest {
protected:
    void settingsBeforeStart() override {
        plat::profileDelete("CON", "OS");
        plat::profileDelete("SYSTEM", "AVMShutter");
    }
};

// Without the key the slider shows the CON record's own default, and that is
// what the start writes back (never gain 0).
TEST_F(BenchWithoutGainSetting, StartKeepsTheRecordsDefaultGain) {
    EXPECT_EQ(form->GainSlider->value(), 38);
    EXPECT_EQ(plat::profileInt("CON", "OS", -1), 38);
    EXPECT_EQ(form->ShutterSlider->value(), 512);
    EXPECT_EQ(plat::profileInt("SYSTEM", "AVMShutter", -1), 512);
}

TEST_F(BenchTest, LivePicturesReachTheForm) {
    const auto shownLevel = [&] {
        form->pic->takeBackImage();
        return qGray(form->pic->shownImage().pixel(100, 400));
    };
    film(uniformScene(30));
    ASSERT_TRUE(waitForLivePasses(3));
    const int dark = shownLevel();
    film(uniformScene(200));
    ASSERT_TRUE(waitForLivePasses(3));
    EXPECT_GT(shownLevel(), dark + 60);
}

// ---- Loops ----

class BenchOnToolTest : public BenchTest {
protected:
    fgsim::Scene scene() override { return fgsim::Scene::standardScene(); }
};

// The tool's flanks: in the camera frame its axis points 40 degrees from +x
// towards +y with 80 degrees included; the frame's first row is the
// picture's bottom row, so in millimetres (y upwards) one flank lies along x
// and the other at -80 degrees. Distance of an angle from the nearest flank
// direction, either way along the flank.
double flankDistance(double angle) {
    double best = 360.0;
    for (double flank : {0.0, -80.0})
        for (double turn : {-360.0, -180.0, 0.0, 180.0, 360.0})
            best = std::min(best, std::fabs(angle - (flank + turn)));
    return best;
}

TEST_F(BenchOnToolTest, UprightMeasuresTheToolAngleUntilCancel) {
    bool secondClickReturned = false;
    int measuredWhileRunning = 0;
    Script script(
        {
            {[&] { return form->loopRunning() && form->resultCode == 0 && form->wi1 != 0.0f; },
             [&] {
                 form->UprightButton->click();  // a second loop would not return here
                 secondClickReturned = form->stopFlag == 0;
                 measuredWhileRunning = form->win.nr;
             }},
            {[] { return true; }, [&] { form->CancelButton->click(); }},
        },
        [&] { form->CancelButton->click(); });
    script.run([&] { form->UprightButton->click(); });
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(secondClickReturned);
    EXPECT_FALSE(form->loopRunning());
    EXPECT_EQ(form->stopFlag, 1) << "the loop leaves the stop flag set";
    EXPECT_EQ(form->resultCode, 0);
    EXPECT_EQ(form->win.Typ, kxocx::kx_Window);
    EXPECT_EQ(measuredWhileRunning, form->win.nr);
    EXPECT_EQ(form->win.xs, 20);
    EXPECT_EQ(form->win.xe, 500);
    EXPECT_LT(flankDistance(form->wi1), 0.5) << form->wi1;
    EXPECT_LT(flankDistance(form->wi2), 0.5) << form->wi2;
    EXPECT_GT(std::fabs(form->wi1 - form->wi2), 40.0f) << "both flanks are measured";
}

// Closing the window while a loop or a procedure runs ends it first (the
// stop flag, the library's exit or OK request, Escape for a by-mouse wait);
// the form closes once it has returned, and then nothing writes the settings
// any more. A second click on the running loop's button starts no second
// loop. Procedures that do not write the settings leave them as they were.
struct LoopCase {
    const char* name;
    std::function<void(TForm1&)> start;
    bool clickAgain;     // a second click would start a second loop (not a switch)
    bool keepsSettings;  // the procedure writes no settings when it is ended early
};

class BenchCloseDuringLoop : public BenchTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(BenchCloseDuringLoop, EndsTheLoopFirstAndThenCloses) {
    const std::string settings = plat::settingsFilePath("ZVK_KX.ini");
    const std::string before = readFile(settings);
    bool secondReturned = false, openAfterClose = false;
    Script script(
        {
            {[&] { return form->loopRunning(); },
             [&] {
                 if (GetParam().clickAgain) {
                     GetParam().start(*form);
                     secondReturned = form->loopRunning();
                 } else {
                     secondReturned = true;
                 }
                 form->close();
                 openAfterClose = form->isVisible();
             }},
        },
        [&] { form->CancelButton->click(); }, 10000);
    script.run([&] { GetParam().start(*form); });
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(secondReturned) << "the second click returned while the first loop ran";
    EXPECT_TRUE(openAfterClose) << "the close waits for the loop";
    EXPECT_FALSE(form->loopRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, kPatienceMs)) << "the form closes after the loop";
    const std::string atClose = readFile(settings);
    QTest::qWait(1000);
    EXPECT_EQ(readFile(settings), atClose) << "nothing writes the settings after the close";
    if (GetParam().keepsSettings) {
        EXPECT_EQ(atClose, before);
    }
    EXPECT_GT(conPixelSize(), 0.0f);
    EXPECT_TRUE(std::isfinite(conPixelSize()));
}

INSTANTIATE_TEST_SUITE_P(
    Loops, BenchCloseDuringLoop,
    ::testing::Values(LoopCase{"Upright", [](TForm1& f) { f.UprightButton->click(); }, true, true},
                      LoopCase{"Continuous",
                               [](TForm1& f) {
                                   f.FrequenzItems[2]->click();  // 10 s between passes
                                   f.MessenItems[2]->click();
                               },
                               true, true},
                      LoopCase{"Summed", [](TForm1& f) { f.MessenItems[1]->click(); }, true, true},
                      LoopCase{"WindowByMouse", [](TForm1& f) { f.WindowButton->click(); }, true, true},
                      LoopCase{"GoniometerByMouse", [](TForm1& f) { f.GoniometerButton->click(); }, true, true},
                      LoopCase{"BallWindowByMouse", [](TForm1& f) { f.BallButton->click(); }, true, true},
                      LoopCase{"LightingAdjustment", [](TForm1& f) { f.LightLinesButton->click(); }, false, true},
                      LoopCase{"Calibration", [](TForm1& f) { f.CalibrateButton->click(); }, true, false}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

// ---- The lighting adjustment ----

// Escape ends the lighting adjustment wherever the focus is in the window
// (on the picture, on a field); the next click on "Beleuchtungslinien" then
// starts it again, and a click while it runs ends it.
TEST_F(BenchTest, TheLightingLinesStartAgainOnTheFirstClickAfterEscape) {
    const struct {
        const char* name;
        QWidget* focus;
    } cases[] = {{"picture", form->pic}, {"field", form->ShiftXField}, {"picture again", form->pic}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script escape({{[&] { return form->loopRunning(); },
                        [&] {
                            c.focus->setFocus(Qt::OtherFocusReason);
                            QTest::keyClick(c.focus, Qt::Key_Escape);
                        }}},
                      [&] { form->LightLinesButton->click(); });
        escape.run([&] { form->LightLinesButton->click(); });
        EXPECT_TRUE(escape.finished());
        EXPECT_FALSE(form->loopRunning());
        EXPECT_FALSE(form->pic->LightTest());

        bool started = false;
        Script again({{[&] { return form->loopRunning(); },
                       [&] {
                           started = form->pic->LightTest();
                           form->LightLinesButton->click();  // ends it
                       }}},
                     [&] { form->LightLinesButton->click(); });
        again.run([&] { form->LightLinesButton->click(); });
        EXPECT_TRUE(started) << "the first click after Escape starts the adjustment";
        EXPECT_FALSE(form->loopRunning());
        EXPECT_FALSE(form->pic->LightTest());
    }
}

// ---- Measuring on a disc ----

// The disc's centre: camera pixel (632, 612) of the 1024 x 1024 camera. Each
// picture pixel is every second camera pixel, and the camera's first row is
// the picture's bottom row: the centre is display point (316.25, 205.75),
// (0.90375, 0.75375) mm from the picture centre at 15 micrometres a pixel.
// The measuring window lies across its upper arc.
class BenchOnDiscTest : public BenchTest {
protected:
    fgsim::Scene scene() override { return discScene(632.0, 612.0); }

    // The disc lies where the test expects it (frame buffer rows from the bottom).
    void expectDiscShown() {
        ASSERT_LT(form->pic->ReadPictureBuffer(316, 511 - 206), form->pic->ReadPictureBuffer(316, 511 - 90) - 50);
    }
};

TEST_F(BenchOnDiscTest, ContinuousRadiiLogEveryPassAndFollowTheZeroOffsets) {
    expectDiscShown();
    Script window({{[&] { return byMouseWaitArmed(); }, [&] { dragOnPicture(196, 86, 436, 206); }}},
                  [&] { form->close(); });
    window.run([&] { form->WindowButton->click(); });
    ASSERT_TRUE(window.finished());
    ASSERT_GT(form->win.nr, 0);

    form->TaskButtons[2]->click();  // all radii
    EXPECT_EQ(form->task, kxocx::kx_RadienAlle);
    form->FrequenzItems[0]->click();  // 0,1 s
    const double p = form->pic->KXMyProPixX() / 1000.0;  // mm per picture pixel
    double x1 = 0.0, y1 = 0.0, zeroX = 1.0, zeroY = 1.0, againX = 0.0, againY = 0.0;
    int lines = 0;
    const auto linesAdded = [&](int n) { return form->Log->document()->blockCount() >= lines + n; };
    const auto value = [](QLineEdit* f) { return f->text().toDouble(); };
    Script script(
        {
            {[&] { return form->loopRunning() && linesAdded(2); },
             [&] {
                 x1 = value(form->ResultXField);
                 y1 = value(form->ResultYField);
                 form->ZeroButton->click();
                 lines = form->Log->document()->blockCount();
             }},
            {[&] { return linesAdded(2); },
             [&] {
                 zeroX = value(form->ResultXField);
                 zeroY = value(form->ResultYField);
                 form->ClearButton->click();
                 lines = form->Log->document()->blockCount();
             }},
            {[&] { return linesAdded(2); },
             [&] {
                 againX = value(form->ResultXField);
                 againY = value(form->ResultYField);
                 form->CancelButton->click();
             }},
        },
        [&] { form->CancelButton->click(); });
    script.run([&] { form->MessenItems[2]->click(); });
    EXPECT_TRUE(script.finished());
    EXPECT_NEAR(x1, (316.25 - 256.0) * p, 1.0 * p + 0.005);
    EXPECT_NEAR(y1, (256.0 - 205.75) * p, 1.0 * p + 0.005);
    EXPECT_NEAR(zeroX, 0.0, 0.011) << "relative to the values at \"0\"";
    EXPECT_NEAR(zeroY, 0.0, 0.011);
    EXPECT_NEAR(againX, x1, 0.011) << "\"clear\" takes the offsets away";
    EXPECT_NEAR(againY, y1, 0.011);
    EXPECT_EQ(form->stopFlag, 0) << "the loop clears the stop flag";
    EXPECT_EQ(form->MessenButtons->checkedId(), -1) << "the selection is cleared";
    const QRegularExpression line(R"(^\d\d:\d\d:\d\d,\d{1,3} : -?\d+\.\d\d   -?\d+\.\d\d$)");
    const QStringList logged = form->Log->toPlainText().split('\n');
    EXPECT_GE(logged.size(), 6);
    for (const QString& l : logged) EXPECT_TRUE(line.match(l).hasMatch()) << l.toStdString();
    form->PageControl1->setCurrentIndex(1);
    form->pic->takeBackImage();
    EXPECT_TRUE(form->grab().save(QString::fromStdString(artifactDir() + "/bench_continuous_radii.png")));
}

TEST_F(BenchOnDiscTest, ACancelWithoutLoopLetsTheContinuousMeasurementMakeOnePass) {
    form->CancelButton->click();
    EXPECT_EQ(form->stopFlag, 1);
    form->FrequenzItems[0]->click();
    form->MessenItems[2]->click();
    EXPECT_FALSE(form->loopRunning());
    EXPECT_EQ(form->stopFlag, 0);
}

// The ball: the disc centred in the picture, 100 picture pixels in radius.
class BenchBallTest : public BenchTest {
protected:
    fgsim::Scene scene() override { return discScene(512.0, 512.0); }
};

TEST_F(BenchBallTest, BallCalibrationSetsThePixelSizeOfTheDiameter) {
    drawBallWindow(136, 136, 376, 256);
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0], "Messfenster um Kugel ziehen, Durchmesser eingeben und TAB drücken");
    ASSERT_GT(form->ballWindow.nr, 0);

    // 2.4 mm across 200 picture pixels: 12 micrometres a pixel (15 before).
    ASSERT_EQ(conPixelSize(), 15.0f);
    typeAndLeave(form->DiameterField, "2.4");
    EXPECT_NEAR(conPixelSize(), 12.0, 0.1);
    EXPECT_NEAR(form->pic->KXMyProPixY(), 12.0, 0.1);
    EXPECT_EQ(form->focusWidget(), form->BallButton);
    EXPECT_EQ(answerer.texts.size(), 1u);
}

TEST_F(BenchBallTest, ADiameterThatIsNoNumberChangesNothing) {
    const float before = conPixelSize();
    typeAndLeave(form->DiameterField, "abc");
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0], "abc ist kein gültiger Zahlenwert");
    EXPECT_EQ(conPixelSize(), before);
}

// ---- Objects ----

TEST_F(BenchTest, AnlegenPutsARadiusMeterAtTheGivenMillimetres) {
    form->MpxField->setText("1");
    form->MpyField->setText("-2");
    form->RadField->setText("0.5");
    form->PlaceRadiusButton->click();
    int found = 0;
    for (int32_t n = 1; n <= 50; ++n) {
        int32_t colour = 0;
        float angle = 0, radius = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        if (!slot(n).inUse) continue;
        ++found;
        ASSERT_EQ(SCR_GETOBJECTPARAMSREALWORLD(n, &colour, &angle, &radius, &x1, &y1, &x2, &y2), 0);
        EXPECT_NEAR(x1, 1.0, 0.02);
        EXPECT_NEAR(y1, -2.0, 0.02);
        EXPECT_NEAR(radius, 0.5, 0.02);
        EXPECT_EQ(colour, 0x00FF00);
    }
    EXPECT_EQ(found, 1);
}

// A number field that does not hold a number: the conversion error in an
// error box, and the action does not run.
struct FieldCase {
    const char* name;
    QLineEdit* TForm1::*field;
    const char* text;
    const char* message;
};

class BenchConversion : public BenchTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(BenchConversion, ShowsTheErrorAndDoesNothing) {
    const FieldCase& c = GetParam();
    (form.get()->*c.field)->setText(QString::fromUtf8(c.text));
    form->PlaceRadiusButton->click();
    ASSERT_EQ(answerer.texts.size(), 1u);
    EXPECT_EQ(answerer.texts[0], QString::fromUtf8(c.message));
    EXPECT_EQ(objectsInUse(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BenchConversion,
    ::testing::Values(FieldCase{"Mpx", &TForm1::MpxField, "abc", "'abc' ist kein gültiger Integerwert"},
                      FieldCase{"MpyReal", &TForm1::MpyField, "1.5", "'1.5' ist kein gültiger Integerwert"},
                      FieldCase{"Radius", &TForm1::RadField, "2mm", "'2mm' ist kein gültiger Gleitkommawert"},
                      FieldCase{"Empty", &TForm1::W1Field, "", "'' ist kein gültiger Gleitkommawert"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// ---- Picture memory ----

// Frame buffer 1 as the control reaches it.
uint8_t* frameBuffer(TForm1& form) { return reinterpret_cast<uint8_t*>(form.pic->PtBits()); }

void fillPattern(TForm1& form) {
    kxb::LibGuard guard;
    uint8_t* bits = frameBuffer(form);
    for (int i = 0; i < kPictureBytes; ++i) bits[i] = static_cast<uint8_t>((i * 7 + i / 512) % 251);
}

TEST_F(BenchTest, Button27ListsTheFirst514PictureBytes) {
    form->StandbildButton->click();
    stopLive();
    fillPattern(*form);
    form->Button27->click();
    const QStringList lines = form->Log->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 514);
    const uint8_t* bits = frameBuffer(*form);
    for (int i : {0, 1, 511, 512, 513})
        EXPECT_EQ(lines[i], QString("%1   %2").arg(i).arg(bits[i]));
}

TEST_F(BenchTest, DatFilesRoundTripThePicture) {
    form->StandbildButton->click();
    stopLive();
    fillPattern(*form);
    const std::vector<uint8_t> saved(frameBuffer(*form), frameBuffer(*form) + kPictureBytes);
    QAction* save = menuEntry(*form, "Bildspeicher in Datei c:\\x.dat speichern (ohne Dialog)");
    QAction* load = menuEntry(*form, ".dat-Datei in Bildspeicher laden aus c:\\x.dat (ohne Dialog)");
    ASSERT_TRUE(save && load);
    save->trigger();
    const std::string file = plat::dataDir() + "/x.dat";
    EXPECT_EQ(readFile(file), std::string(saved.begin(), saved.end()));

    {
        kxb::LibGuard guard;
        std::memset(frameBuffer(*form), 0, kPictureBytes);
    }
    load->trigger();
    EXPECT_EQ(std::vector<uint8_t>(frameBuffer(*form), frameBuffer(*form) + kPictureBytes), saved);
    EXPECT_EQ(form->pic->Source(), 0);
    EXPECT_FALSE(form->pic->AutoLEDTest());
}

// ---- File dialogs ----

// The desktop's language is the application's default locale here (the
// system's is fixed at the program's start); the services are installed
// again in it, as the program installs them at its start.
struct BenchDialogCase {
    const char* name;
    QLocale locale;
    QString cancel;  // Qt's texts in the dialog
    QString lookIn;
};

void PrintTo(const BenchDialogCase& c, std::ostream* os) { *os << c.name; }

class BenchFileDialogs : public BenchTest, public ::testing::WithParamInterface<BenchDialogCase> {
protected:
    void TearDown() override {
        BenchTest::TearDown();
        QLocale::setDefault(QLocale::system());
    }
};

// The bench's file dialogs open in the data directory, where its fixed files
// lie, and read in the desktop's language.
TEST_P(BenchFileDialogs, OpenInTheDataDirectoryInTheDesktopsLanguage) {
    const BenchDialogCase& c = GetParam();
    if (c.locale.language() == QLocale::German &&
        !QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm"))
        GTEST_SKIP() << "Qt's German translation is not installed";
    QLocale::setDefault(c.locale);
    kxocx::InstallDesktopServices(nullptr);
    const QString dataDir = QDir(QString::fromStdString(plat::dataDir())).absolutePath();
    for (const char* entry : {"Als BMP speichern mit Dateidialog", "Bildspeicher in Datei speichern (mit Dialog)",
                              ".dat-Datei in Bildspeicher laden (mit Dialog)"}) {
        SCOPED_TRACE(entry);
        QAction* action = menuEntry(*form, QString::fromUtf8(entry));
        ASSERT_NE(action, nullptr);
        std::optional<ShownFileDialog> shown;
        {
            FileDialogCanceller canceller;
            action->trigger();
            shown = canceller.shown;
        }
        ASSERT_TRUE(shown.has_value()) << "no file dialog";
        EXPECT_EQ(shown->folder, dataDir);
        EXPECT_EQ(shown->cancel, c.cancel);
        EXPECT_EQ(shown->lookIn, c.lookIn);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, BenchFileDialogs,
                         ::testing::Values(BenchDialogCase{"German", QLocale(QLocale::German, QLocale::Germany),
                                                           "Abbrechen", "Suchen in:"},
                                           BenchDialogCase{"C", QLocale::c(), "Cancel", "Look in:"}),
                         [](const ::testing::TestParamInfo<BenchDialogCase>& info) {
                             return std::string(info.param.name);
                         });

// "DXF laden" lets the library's chooser open in the data directory too.
TEST_F(BenchTest, TheDxfChooserOpensInTheDataDirectory) {
    QAction* load = menuEntry(*form, "DXF laden");
    ASSERT_NE(load, nullptr);
    QString opened;
    QTimer leave;
    QObject::connect(&leave, &QTimer::timeout, [&] {
        auto* chooser = qobject_cast<kxocx::TDXFViewForm*>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible()) return;
        leave.stop();
        opened = chooser->DXFDirectoryListBox->directory();
        chooser->EXITButton->click();
    });
    leave.start(10);
    load->trigger();
    EXPECT_EQ(opened, QDir(QString::fromStdString(plat::dataDir())).absolutePath());
}

}  // namespace
}  // namespace zvktest

// Guards the picture control's two dialogs under the offscreen Qt platform.
//
// Display parameters ("Darstellungs-Parameter"): it comes up with the
// library's font and sizes, KMT/OBOT and the four "[COL2]" lines of the
// settings file; an apply puts the bounds in order, reaches the library at
// once (SCR_GETSCREENPARAM, SCR_GETFONTPARAM, the reloaded palette) and
// rewrites exactly SYSTEM "KMT"/"OBOT" and the four palette lines, every
// other byte of the file staying; a swatch click applies at once; "default"
// applies nothing; "abbrechen" undoes nothing; a missing, short or malformed
// "[COL2]" section neither crashes nor damages the file.
//
// CON record ("Einstellungen"): it shows the stored record; "Vorschau"
// writes it and sets the camera; "abbrechen" restores both; text that is not
// a number writes nothing. The picture control's ScreenParamDlg answers 1
// and keeps its Screenpar; KXParamDlg answers 0.
//
// The colour and font choosers are replaced by fakes, so nothing blocks.
// The QApplication is the one the program's global test environment makes
// (dxfview_test.cpp).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ZVK_KXBd.h"
#include "components/campic.h"
#include "components/pardlg.h"
#include "picture/fgio.h"
#include "picture/liblock.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/support/acquisition_fixture.h"
#include "tests/support/qt_test_env.h"
#include "tests/support/test_env.h"

namespace {

using namespace kxocx;

std::string settingsPath() { return plat::settingsFilePath("ZVK_KX.ini"); }
std::string settingsBytes() { return zvktest::readFile(settingsPath()); }
void writeSettingsBytes(const std::string& bytes) {
    std::ofstream(settingsPath(), std::ios::binary | std::ios::trunc) << bytes;
}

std::string joined(const std::vector<std::string>& lines, const char* eol = "\n") {
    std::string s;
    for (const auto& l : lines) s += l + eol;
    return s;
}

// Opens a modal dialog with `open` and runs the script once it is up; a
// dialog the script leaves open is closed as a failure.
template <typename Dialog>
int32_t whileOpen(const std::function<int32_t()>& open, const std::function<void(Dialog&)>& script) {
    QTimer timer;  // dies with this call, so a script never runs in a later test
    timer.setSingleShot(true);
    bool ran = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ran = true;
        QPointer<Dialog> dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) return ADD_FAILURE() << "no dialog is open";
        script(*dialog);
        if (dialog && dialog->isVisible()) {
            ADD_FAILURE() << "the script left the dialog open";
            dialog->reject();
        }
    });
    timer.start(0);
    const int32_t result = open();
    EXPECT_TRUE(ran) << "the dialog never opened";
    return result;
}

struct ScreenParams {
    int32_t grip = 0, size2 = 0, size3 = 0, size4 = 0;
    bool operator==(const ScreenParams&) const = default;
};
ScreenParams libraryScreenParams() {
    ScreenParams p;
    SCR_GETSCREENPARAM(&p.grip, &p.size2, &p.size3, &p.size4);
    return p;
}
struct FontParams {
    std::string name;
    int32_t height = 0, mode = 0;
};
FontParams libraryFont() {
    char name[64] = {};
    FontParams f;
    SCR_GETFONTPARAM(name, &f.height, &f.mode);
    f.name = name;
    return f;
}

QColor paletteEntry(int i) {
    kxb::LibGuard guard;
    const fgio::PaletteEntry e = fgio::paletteTable().entries[static_cast<size_t>(i)];
    return QColor(e.red, e.green, e.blue);
}
void clearPalette() {
    kxb::LibGuard guard;
    fgio::paletteTable().entries.fill({});
}

// A settings file with the palette section among other sections.
const std::vector<std::string> kFileHead = {
    "; station settings", "[SYSTEM]", "kmt=1", "obot=0", "Ecke=12", "", "[COLPAL]", "COL2=COL2", "",
};
const std::vector<std::string> kCol2 = {
    "[COL2]", "0 90 10 20 30", "90 140 40 50 60 ; green", "140 170 70 80 90", "170 240 100 110 120",
    "240 255 255 255 255",
};
const std::vector<std::string> kFileTail = {"", "[CON]", "Os=38", "  odd line kept as it is  "};

std::vector<std::string> fileWith(const std::vector<std::string>& col2) {
    std::vector<std::string> lines = kFileHead;
    lines.insert(lines.end(), col2.begin(), col2.end());
    lines.insert(lines.end(), kFileTail.begin(), kFileTail.end());
    return lines;
}

std::vector<QColor> swatchColours(const TScreenParSelDlg& d) {
    std::vector<QColor> v;
    for (const ColourSwatch* s : d.c) v.push_back(s->colour());
    return v;
}
std::vector<int> bounds(const TScreenParSelDlg& d) {
    std::vector<int> v;
    for (const QSlider* s : d.tb) v.push_back(s->value());
    return v;
}
std::vector<QString> boundLabels(const TScreenParSelDlg& d) {
    std::vector<QString> v;
    for (const QLabel* l : d.tbLabel) v.push_back(l->text());
    return v;
}
void setBounds(TScreenParSelDlg& d, const std::vector<int>& b) {
    for (size_t k = 0; k < 4; ++k) d.tb[k]->setValue(b[k]);
}

const std::vector<QColor> kDefaultColours = {QColor(0, 200, 0), QColor(200, 0, 0), QColor(0, 0, 255),
                                             QColor(225, 250, 255)};
const std::vector<int> kDefaultBounds = {100, 150, 160, 250};

// The library with known display parameters and the settings file above;
// the choosers are fakes that record their presets.
class ScreenParDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(QApplication::instance(), nullptr);
        zvktest::clearSettingsAndData();
        writeSettingsBytes(joined(fileWith(kCol2)));
        SCR_SETSCREENPARAM(6, 7, 9, 11);
        SCR_SETFONTPARAM("Courier", 18, 1);
        setColourChooser([this](const QColor& preset, QWidget*) {
            colourPresets.push_back(preset);
            return nextColour.isValid() ? nextColour : preset;
        });
        setFontChooser([this](const QFont& preset, QWidget*) {
            fontPresets.push_back(preset);
            return nextFont;
        });
    }
    void TearDown() override {
        setColourChooser({});
        setFontChooser({});
    }

    // Shows the dialog through its launcher with this record.
    int32_t show(ScreenPar_t& par, const std::function<void(TScreenParSelDlg&)>& script) {
        return whileOpen<TScreenParSelDlg>([&] { return ShowScreenParDlg(nullptr, par); }, script);
    }

    std::vector<QColor> colourPresets;
    QColor nextColour;
    std::vector<QFont> fontPresets;
    QFont nextFont;
};

TEST_F(ScreenParDlgTest, ComesUpWithTheLibraryValuesAndThePaletteLinesAndAbbrechenChangesNothing) {
    ScreenPar_t par;
    par.FontName = "Times";
    par.GripSize = 99;
    const std::string fileBefore = settingsBytes();
    clearPalette();

    const int32_t result = show(par, [](TScreenParSelDlg& d) {
        EXPECT_EQ(d.windowTitle(), "Darstellungs-Parameter");
        EXPECT_EQ(d.Button1->text(), "OK");
        EXPECT_EQ(d.Button4->text(), "übernehmen");
        EXPECT_EQ(d.Button2->text(), "abbrechen");
        EXPECT_EQ(d.Button3->text(), "...");
        EXPECT_EQ(d.Button5->text(), "default");
        ASSERT_EQ(d.PageControl1->count(), 3);
        EXPECT_EQ(d.PageControl1->tabText(0), "Schrift");
        EXPECT_EQ(d.PageControl1->tabText(1), "Farbpalette");
        EXPECT_EQ(d.PageControl1->tabText(2), "Darstellung");
        EXPECT_EQ(d.cbtextart->text(), "überdeckend");
        EXPECT_EQ(d.cbkmt->text(), "Fadenkreuz beschriften");
        EXPECT_EQ(d.cbobot->text(), "Fadenkreuz über Objekte zeichnen");
        EXPECT_EQ(d.fontbsp->text(), "0,123456789");

        // Font, label background, sizes and switches.
        EXPECT_EQ(d.fnam->text(), "Courier 18");
        EXPECT_EQ(d.fnam->font().family(), "Courier");
        EXPECT_EQ(d.fnam->font().pointSize(), 18);
        EXPECT_EQ(d.fontbsp->font().pointSize(), 14);
        EXPECT_EQ(d.fd().family(), "Courier");
        EXPECT_FALSE(d.cbtextart->isChecked());
        EXPECT_EQ((std::vector<int>{d.ez->value(), d.ef->value(), d.ews->value(), d.ewp->value()}),
                  (std::vector<int>{6, 7, 9, 11}));
        EXPECT_TRUE(d.cbkmt->isChecked());
        EXPECT_FALSE(d.cbobot->isChecked());

        // The four lines after "[COL2]": colours and high bounds.
        EXPECT_EQ(swatchColours(d), (std::vector<QColor>{QColor(10, 20, 30), QColor(40, 50, 60),
                                                         QColor(70, 80, 90), QColor(100, 110, 120)}));
        EXPECT_EQ(bounds(d), (std::vector<int>{90, 140, 170, 240}));
        EXPECT_EQ(boundLabels(d), (std::vector<QString>{"90", "140", "170", "240"}));

        // Changes that are not applied go nowhere.
        d.ez->setValue(30);
        d.tb[0]->setValue(20);
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });

    EXPECT_EQ(result, 1);
    // The record handed back holds the library's values.
    EXPECT_EQ(par.FontName, "Courier");
    EXPECT_EQ((std::vector<int32_t>{par.FontSize, par.TextMode, par.GripSize, par.Size2, par.Size3, par.Size4,
                                    par.KMT, par.OBOT}),
              (std::vector<int32_t>{18, 1, 6, 7, 9, 11, 1, 0}));
    EXPECT_EQ(libraryScreenParams(), (ScreenParams{6, 7, 9, 11}));
    EXPECT_EQ(settingsBytes(), fileBefore);
    EXPECT_EQ(paletteEntry(100), QColor(0, 0, 0)) << "no palette was loaded";
}

// Sizes, switches and bounds go to the library and the file at once; the
// rest of the file stays byte for byte, CRLF line ends included; the
// palette is loaded again; "abbrechen" afterwards undoes nothing.
TEST_F(ScreenParDlgTest, UebernehmenAppliesAtOnceAndRewritesOnlyItsLines) {
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
        writeSettingsBytes(joined(fileWith(kCol2), eol));
        SCR_SETSCREENPARAM(6, 7, 9, 11);
        clearPalette();
        ScreenPar_t par;
        show(par, [&](TScreenParSelDlg& d) {
            d.ez->setValue(9);
            d.ef->setValue(3);
            d.ews->setValue(15);
            d.ewp->setValue(5);
            d.cbkmt->setChecked(false);
            d.cbobot->setChecked(true);
            setBounds(d, {80, 130, 175, 230});
            QTest::mouseClick(d.Button4, Qt::LeftButton);

            EXPECT_TRUE(d.isVisible()) << "\"übernehmen\" keeps the dialog open";
            EXPECT_EQ(libraryScreenParams(), (ScreenParams{10, 3, 15, 5})) << "the grip size is rounded up to even";
            const FontParams f = libraryFont();
            EXPECT_EQ(f.name, "Courier");
            EXPECT_EQ(f.height, 18);
            EXPECT_EQ(f.mode, 1);
            std::vector<std::string> expected = fileWith(
                {"[COL2]", "0 80 10 20 30", "80 130 40 50 60", "130 175 70 80 90", "175 230 100 110 120",
                 "240 255 255 255 255"});
            expected[2] = "KMT=0";
            expected[3] = "OBOT=1";
            EXPECT_EQ(settingsBytes(), joined(expected, eol));
            // Each line's colour starts its range: the bounds are where the colours sit.
            EXPECT_EQ(paletteEntry(80), QColor(40, 50, 60));
            EXPECT_EQ(paletteEntry(130), QColor(70, 80, 90));
            EXPECT_EQ(paletteEntry(175), QColor(100, 110, 120));
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        EXPECT_EQ(libraryScreenParams(), (ScreenParams{10, 3, 15, 5}));
        EXPECT_EQ(plat::profileInt("SYSTEM", "KMT", -1), 0);
        EXPECT_EQ(plat::profileInt("SYSTEM", "OBOT", -1), 1);
        EXPECT_EQ(par.GripSize, 9) << "the record holds what was entered";
    }
}

// Another program writes the settings file while the palette is rewritten
// again and again: each rewrite reads, changes and replaces the file under
// the settings lock, so none of the other writer's keys is lost.
TEST_F(ScreenParDlgTest, PaletteRewriteKeepsWhatAnotherWriterChangedMeanwhile) {
    writeSettingsBytes(joined(fileWith(kCol2), "\n"));
    constexpr int kKeys = 120;
    ScreenPar_t par;
    show(par, [&](TScreenParSelDlg& d) {
        setBounds(d, {80, 130, 175, 230});
        std::thread other([] {
            for (int n = 0; n < kKeys; ++n) plat::profileWrite("OTHER", "K" + std::to_string(n), std::to_string(n));
        });
        for (int round = 0; round < kKeys; ++round) d.Apply();
        other.join();
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    int lost = 0;
    for (int n = 0; n < kKeys; ++n) lost += plat::profileInt("OTHER", "K" + std::to_string(n), -1) == n ? 0 : 1;
    EXPECT_EQ(lost, 0);
    const std::vector<std::string> lines = plat::profileLines("ZVK_KX.ini");
    const size_t header = *FindPaletteHeader(lines, "[COL2]");
    EXPECT_EQ(lines[header + 1], "0 80 10 20 30");
}

TEST_F(ScreenParDlgTest, OkAppliesThenCloses) {
    ScreenPar_t par;
    show(par, [](TScreenParSelDlg& d) {
        d.ez->setValue(12);
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_EQ(libraryScreenParams().grip, 12);
    EXPECT_EQ(par.GripSize, 12);
}

// The bounds are put in order one comparison after the other, each kept
// within 0..255; the four lines then begin with the ordered bounds.
TEST_F(ScreenParDlgTest, ApplyPutsTheBoundsInOrder) {
    struct Case {
        std::vector<int> set, ordered;
    };
    const Case cases[] = {
        {{2, 2, 2, 2}, {1, 2, 3, 4}},           // tb1 first raised to 3, then set below tb2
        {{100, 150, 160, 250}, {100, 150, 160, 250}},
        {{0, 0, 0, 0}, {0, 1, 2, 3}},
        {{255, 255, 255, 255}, {254, 255, 255, 255}},
        {{200, 100, 50, 20}, {99, 100, 101, 102}},
    };
    TScreenParSelDlg d;
    d.FormActivate();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.set));
        setBounds(d, c.set);
        d.Apply();
        EXPECT_EQ(bounds(d), c.ordered);
        const std::vector<std::string> lines = plat::profileLines("ZVK_KX.ini");
        const auto header = FindPaletteHeader(lines, "[COL2]");
        ASSERT_TRUE(header);
        int low = 0;
        for (int k = 0; k < 4; ++k) {
            const auto line = ParsePaletteLine(lines[*header + 1 + static_cast<size_t>(k)]);
            ASSERT_TRUE(line);
            EXPECT_EQ(line->low, low);
            EXPECT_EQ(line->high, c.ordered[static_cast<size_t>(k)]);
            low = line->high;
        }
    }
}

// The label background: mode 2 opens checked, 1 unchecked, any other value
// leaves the box unchecked; an apply without a change writes 2 or 1.
TEST_F(ScreenParDlgTest, TextModeFollowsTheBox) {
    struct Case {
        int32_t mode;
        bool checked;
        int32_t applied;
    };
    for (const Case& c : {Case{1, false, 1}, Case{2, true, 2}, Case{0, false, 1}}) {
        SCOPED_TRACE(c.mode);
        SCR_SETFONTPARAM("Courier", 18, c.mode);
        TScreenParSelDlg d;
        d.FormActivate();
        EXPECT_EQ(d.cbtextart->isChecked(), c.checked);
        d.Apply();
        EXPECT_EQ(libraryFont().mode, c.applied);
    }
}

TEST_F(ScreenParDlgTest, SwatchClickChoosesAColourAndAppliesAtOnce) {
    ScreenPar_t par;
    show(par, [&](TScreenParSelDlg& d) {
        d.ez->setValue(20);
        d.PageControl1->setCurrentIndex(1);
        nextColour = QColor(1, 2, 3);
        QTest::mouseClick(d.c[2], Qt::LeftButton);
        ASSERT_EQ(colourPresets.size(), 1u);
        EXPECT_EQ(colourPresets[0], QColor(70, 80, 90)) << "preset with the swatch's colour";
        EXPECT_EQ(d.c[2]->colour(), QColor(1, 2, 3));
        EXPECT_EQ(libraryScreenParams().grip, 20) << "the whole apply ran";
        EXPECT_EQ(plat::profileLines("ZVK_KX.ini")[12], "140 170 1 2 3");
        EXPECT_EQ(paletteEntry(140), QColor(1, 2, 3));

        // A chooser left without a colour keeps the swatch, and the apply still runs.
        nextColour = QColor();
        d.ez->setValue(22);
        QTest::mouseClick(d.c[0], Qt::LeftButton);
        EXPECT_EQ(d.c[0]->colour(), QColor(10, 20, 30));
        EXPECT_EQ(libraryScreenParams().grip, 22);
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
}

// "..." takes the chooser's font name and size (its preset when cancelled);
// the apply then hands the name to the library with the record's size.
TEST_F(ScreenParDlgTest, FontButtonTakesTheChosenFont) {
    ScreenPar_t par;
    show(par, [&](TScreenParSelDlg& d) {
        QFont chosen(QStringLiteral("Helvetica"));
        chosen.setPointSize(30);
        nextFont = chosen;
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        ASSERT_EQ(fontPresets.size(), 1u);
        EXPECT_EQ(fontPresets[0].family(), "Courier");
        EXPECT_EQ(fontPresets[0].pointSize(), 18);
        EXPECT_EQ(d.fnam->text(), "Helvetica 30");
        EXPECT_EQ(d.fontbsp->font().family(), "Helvetica");
        EXPECT_EQ(d.fontbsp->font().pointSize(), 26);
        EXPECT_EQ(libraryFont().name, "Courier") << "nothing applied yet";
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    const FontParams f = libraryFont();
    EXPECT_EQ(f.name, "Helvetica");
    EXPECT_EQ(f.height, 30);
    EXPECT_EQ(par.FontName, "Helvetica");
    EXPECT_EQ(par.FontSize, 30);
}

TEST_F(ScreenParDlgTest, DefaultSetsThePaletteAndAppliesNothing) {
    const std::string fileBefore = settingsBytes();
    clearPalette();
    TScreenParSelDlg d;
    d.FormActivate();
    d.Button5->click();
    EXPECT_EQ(swatchColours(d), kDefaultColours);
    EXPECT_EQ(bounds(d), kDefaultBounds);
    EXPECT_EQ(boundLabels(d), (std::vector<QString>{"100", "150", "160", "250"}));
    EXPECT_EQ(settingsBytes(), fileBefore);
    EXPECT_EQ(paletteEntry(150), QColor(0, 0, 0));
    // The next apply writes them.
    d.Apply();
    const std::vector<std::string> lines = plat::profileLines("ZVK_KX.ini");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 10, lines.begin() + 14),
              (std::vector<std::string>{"0 100 0 200 0", "100 150 200 0 0", "150 160 0 0 255",
                                        "160 250 225 250 255"}));
}

// A missing, short or malformed palette section: the lines that hold five
// numbers are shown, the rest keep the default palette; an apply rewrites
// the four lines only when they are there and none of them is the next
// section's header, and writes SYSTEM "KMT"/"OBOT" in any case.
TEST_F(ScreenParDlgTest, ShortOrMalformedPaletteSectionsNeitherCrashNorDamageTheFile) {
    std::vector<std::string> farDown(1001, "; filler");
    farDown.insert(farDown.end(), kCol2.begin(), kCol2.end());
    struct Case {
        const char* name;
        std::vector<std::string> file;  // empty: no settings file
        std::vector<QColor> colours;
        std::vector<int> bounds;
        bool paletteWritten;
    };
    const QColor d0 = kDefaultColours[0], d1 = kDefaultColours[1], d2 = kDefaultColours[2],
                 d3 = kDefaultColours[3];
    const Case cases[] = {
        {"no settings file", {}, kDefaultColours, kDefaultBounds, false},
        {"no section", {"[SYSTEM]", "kmt=1"}, kDefaultColours, kDefaultBounds, false},
        {"header beyond line 1001", farDown, kDefaultColours, kDefaultBounds, false},
        {"two lines at the end", {"[SYSTEM]", "[COL2]", "0 50 1 1 1", "50 60 2 2 2"},
         {QColor(1, 1, 1), QColor(2, 2, 2), d2, d3}, {50, 60, 160, 250}, false},
        {"two lines before the next section", {"[COL2]", "0 50 1 1 1", "50 60 2 2 2", "[CON]", "Os=38"},
         {QColor(1, 1, 1), QColor(2, 2, 2), d2, d3}, {50, 60, 160, 250}, false},
        {"malformed lines",
         {"[COL2]", "abc", "1 2 3", "0 70 4 5 6 tail", "x 80 7 8 9", "250 255 255 255 255"},
         {d0, d1, QColor(4, 5, 6), d3}, {100, 150, 70, 250}, true},
        {"numbers out of range", {"[COL2]", "0 300 -5 256 999", "", "", ""},
         {QColor(0, 255, 255), d1, d2, d3}, {255, 150, 160, 250}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvktest::clearSettingsAndData();
        if (!c.file.empty()) writeSettingsBytes(joined(c.file));
        TScreenParSelDlg d;
        d.FormActivate();
        EXPECT_EQ(swatchColours(d), c.colours);
        EXPECT_EQ(bounds(d), c.bounds);

        setBounds(d, {100, 150, 160, 250});
        d.ez->setValue(14);
        d.Apply();
        EXPECT_EQ(libraryScreenParams().grip, 14) << "the rest of the apply ran";
        EXPECT_EQ(plat::profileInt("SYSTEM", "KMT", -1), d.cbkmt->isChecked() ? 1 : 0);

        std::vector<std::string> after = plat::profileLines("ZVK_KX.ini");
        // Take the written switches out: what is left is the palette and the rest.
        std::vector<std::string> before = c.file;
        for (auto* lines : {&before, &after})
            std::erase_if(*lines, [](const std::string& l) {
                return l.rfind("KMT=", 0) == 0 || l.rfind("OBOT=", 0) == 0 || l.rfind("kmt=", 0) == 0 ||
                       l == "[SYSTEM]" || l.empty();
            });
        if (!c.paletteWritten) {
            EXPECT_EQ(after, before);
        } else {
            const size_t header = *FindPaletteHeader(after, "[COL2]");
            ASSERT_GE(after.size(), header + 5);
            EXPECT_EQ(after[header + 1], "0 100 " + std::to_string(c.colours[0].red()) + " " +
                                             std::to_string(c.colours[0].green()) + " " +
                                             std::to_string(c.colours[0].blue()));
        }
    }
}

// ---- CON-record dialog ---------------------------------------------------------------

TConRecord storedCon() {
    TConRecord con{};
    ZVK_INITYP_GETCON(&con);
    return con;
}

bool sameRecord(const TConRecord& a, const TConRecord& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

uint32_t cameraGain() { return fgsim::parameter(FGPAR_GAIN); }

// A station on the simulated camera with a known CON record.
class KXParDlgTest : public zvktest::StationTest {
protected:
    void SetUp() override {
        zvktest::StationTest::SetUp();
        const TConRecord con{110, 95, 7.5f, 8.25f, 4, 38, 2.84f, 4.5f};
        ZVK_INITYP_PUTCON(&con);
        KXB_INITISOURCE(38, 0);
        original = storedCon();
        gain38 = cameraGain();
        // The operator's answer to a message box, noting what it said.
        plat::setMessageBoxHook([this](const std::string& text, const std::string& caption, int) {
            messages.push_back(caption + ": " + text);
            return int{plat::kIdOk};
        });
    }

    void TearDown() override {
        plat::setMessageBoxHook({});
        zvktest::StationTest::TearDown();
    }

    int32_t show(KXParRecord& record, const std::function<void(TKXParDLGF&)>& script) {
        return whileOpen<TKXParDLGF>([&] { return ShowKXParDlg(nullptr, record); }, script);
    }

    TConRecord original{};
    uint32_t gain38 = 0;
    std::vector<std::string> messages;  // message boxes shown, "caption: text"
};

TEST_F(KXParDlgTest, VorschauWritesAndSetsTheCameraAndAbbrechenRestoresBoth) {
    KXParRecord record{1, 2, 3, 4, 5};
    const int32_t result = show(record, [&](TKXParDLGF& d) {
        EXPECT_EQ(d.windowTitle(), "Einstellungen");
        EXPECT_TRUE(d.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(d.Button1->text(), "OK");
        EXPECT_EQ(d.Button3->text(), "Vorschau");
        EXPECT_EQ(d.Button2->text(), "abbrechen");
        ASSERT_EQ(d.PageControl1->count(), 2);
        EXPECT_EQ(d.PageControl1->tabText(0), "Parameter");
        EXPECT_EQ(d.PageControl1->tabText(1), "Verstärkung");
        EXPECT_EQ(d.egk->text(), "110");
        const QString point = QLocale().decimalPoint();
        EXPECT_EQ(d.emx->text(), "7" + point + "5");
        EXPECT_EQ(d.emy->text(), "8" + point + "25");
        EXPECT_EQ(d.tbus->value(), 4);
        EXPECT_EQ(d.tbos->value(), 38);
        EXPECT_EQ((std::pair{d.tbus->minimum(), d.tbus->maximum()}), (std::pair{0, 63}));
        EXPECT_EQ((std::pair{d.tbos->minimum(), d.tbos->maximum()}), (std::pair{1, 63}));

        d.tbos->setValue(50);
        d.tbus->setValue(7);
        d.egk->setText("120");
        d.emx->setText("7,25");  // either separator
        d.emy->setText(" 9.5 ");
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        const TConRecord preview = storedCon();
        EXPECT_TRUE(sameRecord(preview, TConRecord{120, 95, 7.25f, 9.5f, 7, 50, 2.84f, 4.5f}))
            << "the other fields are written back unchanged";
        EXPECT_NE(cameraGain(), gain38);

        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(sameRecord(storedCon(), original));
    EXPECT_EQ(plat::profileInt("CON", "OS", -1), 38);
    EXPECT_EQ(cameraGain(), gain38);
    EXPECT_EQ(record, (KXParRecord{1, 2, 3, 4, 5}));
}

TEST_F(KXParDlgTest, OkWritesTheRecordAndTextThatIsNoNumberWritesNothing) {
    KXParRecord record{};
    show(record, [&](TKXParDLGF& d) {
        const std::string before = settingsBytes();
        for (QLineEdit* e : {d.egk, d.emx, d.emy}) {
            const QString was = e->text();
            e->setText("12x");
            d.tbos->setValue(20);
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible()) << e->objectName().toStdString();
            EXPECT_EQ(settingsBytes(), before) << e->objectName().toStdString();
            EXPECT_EQ(cameraGain(), gain38);
            EXPECT_EQ(messages.size(), 1u) << e->objectName().toStdString();
            EXPECT_EQ(e->text(), "12x") << "the field is kept";
            messages.clear();
            e->setText(was);
        }
        d.egk->setText("100");
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(sameRecord(storedCon(), TConRecord{100, 95, 7.5f, 8.25f, 4, 20, 2.84f, 4.5f}));
    EXPECT_NE(cameraGain(), gain38);
}

// A pixel size that is not a finite number above 0 would break every result
// in millimetres: OK and "Vorschau" show a message, keep the field and write
// nothing. A decimal comma and a decimal point both read.
TEST_F(KXParDlgTest, PixelSizesThatAreNotFiniteAndAboveZeroAreRefused) {
    KXParRecord record{};
    show(record, [&](TKXParDLGF& d) {
        const std::string before = settingsBytes();
        for (QLineEdit* e : {d.emx, d.emy}) {
            for (const char* text : {"0", "0,0", "-0.0", "-2,5", "inf", "-inf", "nan", "1e40"}) {
                SCOPED_TRACE(e->objectName().toStdString() + " " + text);
                const QString was = e->text();
                e->setText(QString::fromLatin1(text));
                for (QPushButton* b : {d.Button3, d.Button1}) {
                    messages.clear();
                    QTest::mouseClick(b, Qt::LeftButton);
                    EXPECT_TRUE(d.isVisible());
                    EXPECT_EQ(settingsBytes(), before);
                    ASSERT_EQ(messages.size(), 1u);
                    EXPECT_EQ(messages[0].rfind("Einstellungen: ", 0), 0u) << messages[0];
                    EXPECT_EQ(e->text(), QString::fromLatin1(text)) << "the field is kept";
                }
                e->setText(was);
            }
        }
        messages.clear();
        d.emx->setText("0,5");
        d.emy->setText("12.75");
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(messages.empty());
    });
    EXPECT_FLOAT_EQ(storedCon().uProPiX, 0.5f);
    EXPECT_FLOAT_EQ(storedCon().uProPiY, 12.75f);
}

// Escape after a preview is "abbrechen": the record and the gain go back.
TEST_F(KXParDlgTest, EscapeRestoresLikeAbbrechen) {
    KXParRecord record{};
    show(record, [&](TKXParDLGF& d) {
        d.tbos->setValue(50);
        d.egk->setText("77");
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_EQ(storedCon().GrauKanteX, 77);
        QTest::keyClick(&d, Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(sameRecord(storedCon(), original));
    EXPECT_EQ(cameraGain(), gain38);
}

// ---- The picture control's dialog methods --------------------------------------------

TEST_F(KXParDlgTest, PictureControlOpensBothDialogs) {
    TKamPic pic;
    ScreenPar_t mine;
    mine.FontName = "Times";
    mine.GripSize = 8;
    mine.KMT = 0;
    pic.setScreenpar(mine);

    const int32_t screen = whileOpen<TScreenParSelDlg>([&] { return pic.ScreenParamDlg(); },
                                                       [](TScreenParSelDlg& d) {
                                                           EXPECT_EQ(d.ez->value(), 8);
                                                           d.ez->setValue(16);
                                                           QTest::mouseClick(d.Button1, Qt::LeftButton);
                                                       });
    EXPECT_EQ(screen, 1);
    EXPECT_EQ(libraryScreenParams().grip, 16) << "the dialog applied to the library";
    EXPECT_EQ(pic.Screenpar().GripSize, 8) << "the control keeps its record";
    EXPECT_EQ(pic.Screenpar().FontName, "Times");

    const int32_t con = whileOpen<TKXParDLGF>([&] { return pic.KXParamDlg(); }, [](TKXParDLGF& d) {
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    EXPECT_EQ(con, 0);
    EXPECT_TRUE(sameRecord(storedCon(), original));
    // Each showing frees its dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<TScreenParSelDlg*>(w), nullptr);
        EXPECT_EQ(qobject_cast<TKXParDLGF*>(w), nullptr);
    }
}

}  // namespace

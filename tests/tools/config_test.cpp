// Guards the configuration tool: the lens shown for a stored pixel size, the
// settings derived from lens and camera model (one table row per model of
// each lens), what OK writes to "zvk_kx.ini" and "Wollab.ini" and what it
// keeps, "abbrechen" writing nothing, the "-e" switch and the font button.
// The dialog runs under the offscreen Qt platform on the simulated camera
// (model "AVT - Marlin F145B2"). A new derivation case is a row of
// kDerivations; a new way through the dialog a row of its test's table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QApplication>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZVK_FGd.h"
#include "ZVK_KXBd.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/window.h"
#include "tests/support/child_process.h"
#include "tests/support/qt_test_env.h"
#include "tests/support/read_only_settings.h"
#include "tests/support/test_env.h"
#include "tools/config/config_form.h"
#include "tools/config/config_logic.h"

namespace {

namespace fs = std::filesystem;
using config::TWollabSetup;

constexpr const char* kMissing = "<missing>";
constexpr const char* kUnknownModel = "DLL: FG_FireWire WDM Version 2.4.1 AVT - Pike F032B";

std::string systemKey(const char* key) { return plat::profileString("SYSTEM", key, kMissing, "ZVK_KX.ini"); }
std::string conKey(const char* key) { return plat::profileString("CON", key, kMissing, "ZVK_KX.ini"); }
std::string labelKey(const char* section, const char* key) {
    return plat::profileString(section, key, kMissing, "Wollab.ini");
}

TConRecord storedCon() {
    TConRecord con{};
    EXPECT_EQ(ZVK_INITYP_GETCON(&con), 0);
    return con;
}

// A station calibrated earlier: thresholds, Us and everything in SYSTEM
// that the tool does not set must survive it.
std::vector<std::string> stationSettings(const std::string& uProPiX) {
    return {"[SYSTEM]",         "ECKE=7",          "AVMShutter=512", "AVMBright=3",
            "AVMDX=150",        "AVMDY=0",         "[CON]",          "GrauKanteX=97",
            "GrauKanteY=103",   "uProPiX=" + uProPiX, "uProPiY=34.250", "Us=6",
            "Os=11",            "GwXProMy=3.250",  "GwYProMy=4.750", "G=55",
            "K=66"};
}

// Every file of the settings directory with its contents.
std::map<std::string, std::string> settingsSnapshot() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(plat::settingsDir()))
        files[e.path().filename().string()] = zvktest::readFile(e.path().string());
    return files;
}

// ---- Lens shown for a stored pixel size ----------------------------------------

TEST(LensText, StoredPixelSizeBoundaries) {
    struct Case {
        float uProPiX;
        const char* lens;
    };
    const Case cases[] = {
        {0.0f, " 8 mm"},
        {10.0f, " 8 mm"},
        {std::nextafter(20.0f, 0.0f), " 8 mm"},
        {20.0f, "30 mm"},  // exactly 20 leaves the preset
        {std::nextafter(20.0f, 100.0f), "30 mm"},
        {std::nextafter(75.0f, 0.0f), "30 mm"},
        {75.0f, "30 mm"},  // exactly 75 leaves the preset
        {std::nextafter(75.0f, 100.0f), "45 mm"},
        {80.0f, "45 mm"},
        {std::nextafter(90.0f, 0.0f), "45 mm"},
        {90.0f, "45 mm"},  // what the 45 mm lens writes for the Guppy F146B
        {std::nextafter(90.0f, 100.0f), "30 mm"},  // above 90 leaves the preset
        {1000.0f, "30 mm"},
        {std::nanf(""), "30 mm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uProPiX);
        EXPECT_EQ(config::LensTextForPixelSize(c.uProPiX), c.lens);
    }
}

// ---- Settings derived from lens and model -----------------------------------------

struct Derivation {
    const char* lens;
    const char* model;
    float umPerPixel;
    const char* g;
    const char* k;
    const char* shutter;
    const char* ecke;  // null: not written
    float slope;
    const char* dx;
    const char* dy;
};

// The stored record the derivations start from.
constexpr TConRecord kStored = {97, 103, 33.5f, 34.25f, 6, 11, 3.25f, 4.75f};

const Derivation kDerivations[] = {
    // 8 mm, every model row and any other model
    {"  8 mm", kUnknownModel, 15, "100", "40", "40", "0", 5.0f, "133", "7"},
    {"  8 mm", "AVT - Guppy F146B", 18, "100", "40", "2400", "0", 5.0f, "170", "12"},
    {"  8 mm", "AVT - Guppy F046B", 15, "100", "50", "2500", "0", 5.0f, "130", "35"},
    {"  8 mm", "AVT - Marlin F145B2", 15, "100", "50", "2400", "0", 5.0f, "170", "2"},
    {"  8 mm", "AVT - Manta_G-046B", 18, "100", "40", "2400", "0", 5.0f, "130", "15"},
    // 30 mm
    {"30 mm", kUnknownModel, 60, "100", "40", "40", "0", 2.0f, "133", "7"},
    {"30 mm", "AVT - Guppy F146B", 70, "100", "40", "24", "0", 2.0f, "170", "12"},
    {"30 mm", "AVT - Guppy F046B", 60, "110", "40", "14", "0", 2.0f, "130", "35"},
    {"30 mm", "AVT - Manta_G-046B", 60, "110", "40", "14", "0", 2.0f, "130", "15"},
    {"30 mm", "AVT - Marlin F145B2", 60, "100", "40", "40", "0", 2.0f, "170", "2"},
    // 45 mm
    {"45 mm", kUnknownModel, 80, "100", "30", "40", "50", 2.0f, "133", "7"},
    {"45 mm", "AVT - Guppy F146B", 90, "100", "30", "24", "50", 2.0f, "170", "12"},
    {"45 mm", "AVT - Guppy F046B", 80, "100", "30", "14", "50", 2.0f, "130", "35"},
    {"45 mm", "AVT - Manta_G-046B", 80, "100", "30", "14", "50", 2.0f, "130", "15"},
    {"45 mm", "AVT - Marlin F145B2", 80, "100", "30", "40", "50", 2.0f, "170", "2"},
    // The text shown for a stored 8-mm size (one blank) counts as 8 mm.
    {" 8 mm", "AVT - Guppy F046B", 15, "100", "50", "2500", "0", 5.0f, "130", "35"},
    // No model at all.
    {"30 mm", "", 60, "100", "40", "40", "0", 2.0f, "133", "7"},
    // Several keys: the later block overwrites the earlier one, corner mask included.
    {"8/30 mm", "AVT - Guppy F046B", 60, "110", "40", "14", "0", 2.0f, "130", "35"},
    {"8-45 mm", "AVT - Marlin F145B2", 80, "100", "30", "40", "50", 2.0f, "170", "2"},
    {"45/8 mm", kUnknownModel, 80, "100", "30", "40", "50", 2.0f, "133", "7"},
    // Several models in one text: the last model tested wins.
    {"30 mm", "Guppy F146B Marlin F145B2", 60, "100", "40", "40", "0", 2.0f, "170", "2"},
    // No lens key: G and K empty, shutter from the window offsets, pixel
    // sizes and slopes as stored, the corner mask not written.
    {"12 mm", "AVT - Guppy F146B", 33.5f, "", "", "40", nullptr, 3.25f, "170", "12"},
    {"", kUnknownModel, 33.5f, "", "", "40", nullptr, 3.25f, "133", "7"},
};

TEST(Derive, LensAndModelRows) {
    for (const Derivation& row : kDerivations) {
        SCOPED_TRACE(std::string("lens \"") + row.lens + "\", model \"" + row.model + "\"");
        const config::DerivedSettings d = config::DeriveSettings(row.lens, row.model, kStored);
        EXPECT_EQ(d.conG, row.g);
        EXPECT_EQ(d.conK, row.k);
        EXPECT_EQ(d.avmShutter, row.shutter);
        EXPECT_EQ(d.avmDx, row.dx);
        EXPECT_EQ(d.avmDy, row.dy);
        if (row.ecke)
            EXPECT_EQ(d.ecke, std::optional<std::string>(row.ecke));
        else
            EXPECT_FALSE(d.ecke.has_value());
        EXPECT_FLOAT_EQ(d.con.uProPiX, row.umPerPixel);
        // Without a lens block the y size stays as stored, else it follows x.
        EXPECT_FLOAT_EQ(d.con.uProPiY, row.ecke ? row.umPerPixel : kStored.uProPiY);
        EXPECT_FLOAT_EQ(d.con.GwXProMy, row.slope);
        EXPECT_FLOAT_EQ(d.con.GwYProMy, row.ecke ? row.slope : kStored.GwYProMy);
        EXPECT_EQ(d.con.Os, 42);
        EXPECT_EQ(d.con.GrauKanteX, kStored.GrauKanteX);
        EXPECT_EQ(d.con.GrauKanteY, kStored.GrauKanteY);
        EXPECT_EQ(d.con.Us, kStored.Us);
    }
}

TEST(FontSize, OnlyIntegersAreSizes) {
    struct Case {
        const char* text;
        std::optional<int32_t> size;
    };
    const Case cases[] = {
        {"12", 12},         {" 12 ", 12},         {"-3", -3},          {"+7", 7},
        {"12a", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt}, {"1.5", std::nullopt},
        {"+-5", std::nullopt}, {"+", std::nullopt}, {"99999999999", std::nullopt}, {"1 2", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(config::ParseFontSize(c.text), c.size);
    }
}

// ---- Saving without the dialog ------------------------------------------------------

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { zvktest::clearSettingsAndData(); }
};

TEST_F(SettingsTest, NoLensKeyKeepsCalibrationAndEmptiesGreyTexts) {
    zvktest::writeSettings(stationSettings("33.500"));
    ASSERT_TRUE(config::SaveCameraSettings("12 mm", kUnknownModel));

    EXPECT_EQ(conKey("G"), "");
    EXPECT_EQ(conKey("K"), "");
    EXPECT_EQ(systemKey("AVMShutter"), "40");
    EXPECT_EQ(systemKey("AVMDX"), "133");
    EXPECT_EQ(systemKey("AVMDY"), "7");
    EXPECT_EQ(systemKey("ECKE"), "7");
    EXPECT_EQ(systemKey("AVMBright"), "3");
    const TConRecord con = storedCon();
    EXPECT_FLOAT_EQ(con.uProPiX, 33.5f);
    EXPECT_FLOAT_EQ(con.uProPiY, 34.25f);
    EXPECT_FLOAT_EQ(con.GwXProMy, 3.25f);
    EXPECT_FLOAT_EQ(con.GwYProMy, 4.75f);
    EXPECT_EQ(con.Os, 42);
    EXPECT_EQ(con.GrauKanteX, 97);
    EXPECT_EQ(con.GrauKanteY, 103);
    EXPECT_EQ(con.Us, 6);
}

TEST_F(SettingsTest, LabelSettingsRoundTripAndDefaults) {
    const config::LabelSettings defaults = config::LoadLabelSettings();
    EXPECT_EQ(defaults.fontName, "Arial");
    EXPECT_EQ(defaults.fontSize, "12");
    EXPECT_EQ(defaults.colour, "blau");

    ASSERT_TRUE(config::SaveLabelSettings({"Courier New", "14", "hellgrün"}));
    const config::LabelSettings back = config::LoadLabelSettings();
    EXPECT_EQ(back.fontName, "Courier New");
    EXPECT_EQ(back.fontSize, "14");
    EXPECT_EQ(back.colour, "hellgrün");

    // Named without regard to case: a file another program wrote in lower case is the same.
    fs::remove(plat::settingsDir() + "/Wollab.ini");
    zvktest::writeSettings({"[font]", "fontname=Liberation Sans", "fontsize=9", "[objcol]", "col=$FF8800"},
                           "wollab.ini");
    const config::LabelSettings lower = config::LoadLabelSettings();
    EXPECT_EQ(lower.fontName, "Liberation Sans");
    EXPECT_EQ(lower.fontSize, "9");
    EXPECT_EQ(lower.colour, "$FF8800");
}

// ---- The dialog ---------------------------------------------------------------------

class DialogTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        plat::setMessageBoxHook([this](const std::string& text, const std::string& caption, int flags) {
            messages_.push_back({text, caption, flags});
            return plat::defaultAnswer(flags);
        });
    }
    void TearDown() override { plat::setMessageBoxHook({}); }

    std::unique_ptr<TWollabSetup> open(bool edit) {
        QStringList args{QStringLiteral("config")};
        if (edit) args << QStringLiteral("-e");
        auto form = std::make_unique<TWollabSetup>(args);
        form->show();
        return form;
    }

    struct Message {
        std::string text, caption;
        int flags;
    };
    std::vector<Message> messages_;
};

// The camera of the test environment is the simulated default model.
TEST_F(DialogTest, ShowsTheDriversIdentification) {
    auto form = open(false);
    const std::string id = config::IdentificationText();
    EXPECT_EQ(form->Edit1->text().toStdString(), id);
    EXPECT_EQ(form->modelText(), id);
    EXPECT_EQ(id.rfind("DLL: ", 0), 0u) << id;
    EXPECT_NE(id.find("Marlin F145B2"), std::string::npos) << id;
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Einstellungen:"));
    form->grab().save(QString::fromStdString(zvktest::artifactDir() + "/config_dialog.png"));
}

// OK without "-e" rewrites the camera settings for the lens the stored pixel
// size shows, on the Marlin F145B2.
TEST_F(DialogTest, OkWritesSettingsForTheLensShown) {
    struct Case {
        const char* stored;
        const char* shown;
        float umPerPixel;
        const char* g;
        const char* k;
        const char* shutter;
        const char* ecke;
        float slope;
    };
    const Case cases[] = {
        {"20", "30 mm", 60, "100", "40", "40", "0", 2.0f},
        {"10", "  8 mm", 15, "100", "50", "2400", "0", 5.0f},
        {"80", "45 mm", 80, "100", "30", "40", "50", 2.0f},
        {"90", "45 mm", 80, "100", "30", "40", "50", 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stored pixel size ") + c.stored);
        zvktest::clearSettingsAndData();
        zvktest::writeSettings(stationSettings(c.stored));
        auto form = open(false);
        EXPECT_EQ(form->cbo->currentText().toStdString(), c.shown);

        QTest::mouseClick(form->Button2, Qt::LeftButton);
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_FALSE(form->isVisible());

        EXPECT_EQ(conKey("G"), c.g);
        EXPECT_EQ(conKey("K"), c.k);
        EXPECT_EQ(systemKey("AVMShutter"), c.shutter);
        EXPECT_EQ(systemKey("AVMDX"), "170");
        EXPECT_EQ(systemKey("AVMDY"), "2");
        EXPECT_EQ(systemKey("ECKE"), c.ecke);
        EXPECT_EQ(systemKey("AVMBright"), "3");
        const TConRecord con = storedCon();
        EXPECT_FLOAT_EQ(con.uProPiX, c.umPerPixel);
        EXPECT_FLOAT_EQ(con.uProPiY, c.umPerPixel);
        EXPECT_FLOAT_EQ(con.GwXProMy, c.slope);
        EXPECT_FLOAT_EQ(con.GwYProMy, c.slope);
        EXPECT_EQ(con.Os, 42);
        EXPECT_EQ(con.GrauKanteX, 97);
        EXPECT_EQ(con.GrauKanteY, 103);
        EXPECT_EQ(con.Us, 6);
        // The label settings as loaded (defaults) are written too.
        EXPECT_EQ(labelKey("FONT", "FONTNAME"), "Arial");
        EXPECT_EQ(labelKey("FONT", "FONTSIZE"), "12");
        EXPECT_EQ(labelKey("OBJCOL", "COL"), "blau");
    }
}

TEST_F(DialogTest, EditSwitchOnlyAsFirstArgument) {
    struct Case {
        QStringList args;
        bool edit;
    };
    const Case cases[] = {
        {{"config", "-e"}, true},
        {{"config"}, false},
        {{"config", "x", "-e"}, false},
        {{"config", "-E"}, false},
        {{"config", "-e1"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        TWollabSetup form(c.args);
        EXPECT_EQ(form.editEnabled(), c.edit);
        for (QWidget* w : std::initializer_list<QWidget*>{form.cbo, form.cbcol, form.efn, form.efs, form.btncol})
            EXPECT_EQ(w->isEnabled(), c.edit) << w->metaObject()->className();
        EXPECT_TRUE(form.Button2->isEnabled());
        EXPECT_TRUE(form.Button1->isEnabled());
    }
}

TEST_F(DialogTest, OperatorChoicesAreSavedAndShownAgain) {
    zvktest::writeSettings(stationSettings("20"));
    {
        auto form = open(true);
        EXPECT_EQ(form->efn->text(), QStringLiteral("Arial"));  // defaults of a missing "Wollab.ini"
        EXPECT_EQ(form->efs->text(), QStringLiteral("12"));
        EXPECT_EQ(form->cbcol->currentText(), QStringLiteral("blau"));

        form->cbo->setCurrentIndex(form->cbo->findText(QStringLiteral("45 mm")));
        form->cbcol->lineEdit()->clear();
        QTest::keyClicks(form->cbcol->lineEdit(), QStringLiteral("$00FF00"));  // typed, not an item
        form->efn->setText(QStringLiteral("Courier New"));
        form->efs->setText(QStringLiteral("14"));
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        EXPECT_EQ(form->result(), QDialog::Accepted);
    }
    EXPECT_EQ(labelKey("FONT", "FONTNAME"), "Courier New");
    EXPECT_EQ(labelKey("FONT", "FONTSIZE"), "14");
    EXPECT_EQ(labelKey("OBJCOL", "COL"), "$00FF00");
    EXPECT_FLOAT_EQ(storedCon().uProPiX, 80.0f);
    EXPECT_EQ(systemKey("ECKE"), "50");

    auto again = open(true);
    EXPECT_EQ(again->cbo->currentText(), QStringLiteral("45 mm"));
    // The lens is chosen, never typed: a text naming no lens would write the
    // edge thresholds empty. Typing only picks among the three items.
    EXPECT_FALSE(again->cbo->isEditable());
    EXPECT_EQ(again->cbo->lineEdit(), nullptr);
    EXPECT_EQ(again->cbo->count(), 3);
    again->cbo->setFocus();
    QTest::keyClicks(again->cbo, QStringLiteral("9 mm"));
    EXPECT_EQ(again->cbo->count(), 3);
    EXPECT_NE(again->cbo->findText(again->cbo->currentText()), -1);
    again->cbo->setCurrentIndex(again->cbo->findText(QStringLiteral("45 mm")));
    EXPECT_EQ(again->cbcol->currentText(), QStringLiteral("$00FF00"));
    EXPECT_EQ(again->efn->text(), QStringLiteral("Courier New"));
    EXPECT_EQ(again->efs->text(), QStringLiteral("14"));

    // German item texts go through the file unchanged.
    again->cbcol->setCurrentIndex(again->cbcol->findText(QStringLiteral("grün")));
    QTest::mouseClick(again->Button2, Qt::LeftButton);
    EXPECT_EQ(labelKey("OBJCOL", "COL"), "grün");
}

// OK by click or Return (the default button) saves; "abbrechen" and Escape
// close without writing a byte.
TEST_F(DialogTest, WaysOutOfTheDialog) {
    struct Case {
        const char* name;
        std::function<void(TWollabSetup&)> leave;
        bool saves;
    };
    const Case cases[] = {
        {"OK", [](TWollabSetup& f) { QTest::mouseClick(f.Button2, Qt::LeftButton); }, true},
        {"Return", [](TWollabSetup& f) { QTest::keyClick(f.efn, Qt::Key_Return); }, true},
        {"abbrechen", [](TWollabSetup& f) { QTest::mouseClick(f.Button1, Qt::LeftButton); }, false},
        {"Escape", [](TWollabSetup& f) { QTest::keyClick(f.efn, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvktest::clearSettingsAndData();
        zvktest::writeSettings(stationSettings("20"));
        auto form = open(true);
        form->cbo->setCurrentIndex(form->cbo->findText(QStringLiteral("  8 mm")));
        form->cbcol->setCurrentIndex(form->cbcol->findText(QStringLiteral("weiß")));
        form->activateWindow();
        form->efn->setFocus();
        const auto before = settingsSnapshot();

        c.leave(*form);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), c.saves ? QDialog::Accepted : QDialog::Rejected);
        if (c.saves) {
            EXPECT_FLOAT_EQ(storedCon().uProPiX, 15.0f);
            EXPECT_EQ(labelKey("OBJCOL", "COL"), "weiß");
        } else {
            EXPECT_EQ(settingsSnapshot(), before);
        }
    }
}

TEST_F(DialogTest, FontButton) {
    struct Case {
        const char* name;
        const char* size;
        std::optional<QFont> answer;  // what the font dialog answers
        bool dialogOpens;
        const char* nameAfter;
        const char* sizeAfter;
    };
    const Case cases[] = {
        {"confirmed", "14", QFont(QStringLiteral("DejaVu Serif"), 22), true, "DejaVu Serif", "22"},
        {"left", "14", std::nullopt, true, "Courier New", "14"},
        {"letters", "14a", std::nullopt, false, "Courier New", "14a"},
        {"real", "1.5", std::nullopt, false, "Courier New", "1.5"},
        {"empty", "", std::nullopt, false, "Courier New", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        auto form = open(true);
        std::vector<QFont> starts;
        form->setFontChooser([&](const QFont& start, QWidget*) {
            starts.push_back(start);
            return c.answer;
        });
        form->efn->setText(QStringLiteral("Courier New"));
        form->efs->setText(QString::fromUtf8(c.size));

        QTest::mouseClick(form->btncol, Qt::LeftButton);
        ASSERT_EQ(starts.size(), c.dialogOpens ? 1u : 0u);
        if (c.dialogOpens) {
            EXPECT_EQ(starts[0].family(), QStringLiteral("Courier New"));
            EXPECT_EQ(starts[0].pointSize(), 14);
            EXPECT_TRUE(messages_.empty());
        } else {
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_NE(messages_[0].text.find(std::string("\"") + c.size + "\""), std::string::npos)
                << messages_[0].text;
            EXPECT_EQ(messages_[0].flags & 0xF0, plat::kMbIconError);
        }
        EXPECT_EQ(form->efn->text().toStdString(), c.nameAfter);
        EXPECT_EQ(form->efs->text().toStdString(), c.sizeAfter);
        EXPECT_TRUE(form->isVisible());  // the font button never closes the dialog
    }
}

// OK with a label size that is not a whole number above 0 shows one message,
// keeps the dialog open and writes nothing to either file, also after the
// font button has refused the same text; the sizes taken are saved.
TEST_F(DialogTest, OkRefusesALabelSizeThatIsNoWholeNumberAboveZero) {
    struct Case {
        const char* size;
        bool saved;
    };
    const Case cases[] = {
        {"abc", false}, {"", false},   {"  ", false},  {"0", false},   {"-3", false},
        {"1.5", false}, {"1,5", false}, {"12a", false}, {"+-5", false}, {"99999999999", false},
        {"12", true},   {" 14 ", true}, {"+7", true},   {"2147483647", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.size + "\"");
        zvktest::clearSettingsAndData();
        zvktest::writeSettings(stationSettings("20"));
        messages_.clear();
        auto form = open(true);
        form->setFontChooser([](const QFont&, QWidget*) { return std::nullopt; });
        form->efs->setText(QString::fromUtf8(c.size));
        QTest::mouseClick(form->btncol, Qt::LeftButton);
        messages_.clear();
        const auto before = settingsSnapshot();

        QTest::mouseClick(form->Button2, Qt::LeftButton);
        if (c.saved) {
            EXPECT_TRUE(messages_.empty());
            EXPECT_EQ(form->result(), QDialog::Accepted);
            EXPECT_FALSE(form->isVisible());
            EXPECT_EQ(config::ParseFontSize(labelKey("FONT", "FONTSIZE")), config::ParseFontSize(c.size));
            EXPECT_FLOAT_EQ(storedCon().uProPiX, 60.0f);
        } else {
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_NE(messages_[0].text.find(std::string("\"") + c.size + "\""), std::string::npos)
                << messages_[0].text;
            EXPECT_EQ(messages_[0].flags & 0xF0, plat::kMbIconError);
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(settingsSnapshot(), before);
            EXPECT_EQ(labelKey("FONT", "FONTSIZE"), kMissing);
        }
    }
}

// The stored label size counts only where the operator can change it: a
// stored "12.5" never blocks OK without "-e", which saves the derived
// settings and hands the size back as it stands; with "-e" the same size is
// refused until the operator types one. A size typed with blanks around it
// is stored without them.
TEST_F(DialogTest, StoredLabelSizeBlocksOkOnlyWhereTheOperatorCanChangeIt) {
    struct Case {
        bool edit;
        const char* stored;
        const char* typed;  // null: the field as loaded
        bool saved;
        const char* sizeAfter;  // FONT "FONTSIZE" afterwards
    };
    const Case cases[] = {
        {false, "12.5", nullptr, true, "12.5"},
        {false, "abc", nullptr, true, "abc"},
        {false, "0", nullptr, true, "0"},
        {true, "12.5", nullptr, false, "12.5"},
        {true, "12.5", " 14 ", true, "14"},
        {true, "12", "  9", true, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.edit ? "-e, " : "") + "stored \"" + c.stored + "\", typed \"" +
                     (c.typed ? c.typed : "-") + "\"");
        zvktest::clearSettingsAndData();
        zvktest::writeSettings(stationSettings("80"));
        zvktest::writeSettings({"[FONT]", "FONTNAME=Arial", std::string("FONTSIZE=") + c.stored, "[OBJCOL]",
                                "COL=blau"},
                               "Wollab.ini");
        messages_.clear();
        auto form = open(c.edit);
        EXPECT_EQ(form->efs->text().toStdString(), c.stored);
        if (c.typed) form->efs->setText(QString::fromUtf8(c.typed));

        QTest::mouseClick(form->Button2, Qt::LeftButton);
        EXPECT_EQ(form->isVisible(), !c.saved);
        EXPECT_EQ(labelKey("FONT", "FONTSIZE"), c.sizeAfter);
        if (c.saved) {
            EXPECT_TRUE(messages_.empty());
            EXPECT_EQ(form->result(), QDialog::Accepted);
            // The 45-mm lens the stored 80 stands for, on the Marlin F145B2.
            EXPECT_FLOAT_EQ(storedCon().uProPiX, 80.0f);
            EXPECT_EQ(storedCon().Os, 42);
            EXPECT_EQ(systemKey("ECKE"), "50");
            EXPECT_EQ(systemKey("AVMDX"), "170");
        } else {
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_NE(messages_[0].text.find("\"12.5\""), std::string::npos) << messages_[0].text;
            EXPECT_EQ(storedCon().Os, 11) << "nothing written";
        }
    }
}

// A settings folder that cannot be written: OK says so, in one message that
// names the folder, keeps the dialog open and leaves every file as it was;
// once the folder can be written again the same OK saves and closes.
TEST_F(DialogTest, OkIntoAFolderThatCannotBeWrittenSaysSoAndKeepsTheDialog) {
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "-e" : "without -e");
        zvktest::clearSettingsAndData();
        zvktest::writeSettings(stationSettings("20"));
        messages_.clear();
        auto form = open(edit);
        const auto before = settingsSnapshot();
        {
            const zvktest::ReadOnlySettingsDir readOnly;
            if (!readOnly.ok()) GTEST_SKIP() << "this process writes whatever a folder's mode says";
            QTest::mouseClick(form->Button2, Qt::LeftButton);
        }
        EXPECT_TRUE(form->isVisible());
        EXPECT_NE(form->result(), QDialog::Accepted);
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_NE(messages_[0].text.find(plat::settingsDir()), std::string::npos) << messages_[0].text;
        EXPECT_EQ(messages_[0].flags & 0xF0, plat::kMbIconError);
        EXPECT_EQ(settingsSnapshot(), before);

        messages_.clear();
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        EXPECT_TRUE(messages_.empty());
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_EQ(storedCon().Os, 42);
        EXPECT_EQ(labelKey("FONT", "FONTSIZE"), "12");
    }
}

// ---- After a calibration that did not finish ----------------------------------------

namespace calibration {

constexpr const char* kMark = "ZVK_CONFIG_CALIBRATION_MARK";
constexpr int32_t kCalibrationThreshold = 128;  // what a calibration stores first

// The calibrating process: this program started again. Its host's pump,
// first called in the calibration's gain search, finds the thresholds the
// calibration stored, says so in the mark file and waits to be killed.
TEST(ConfigCalibrationProcess, StoresItsThresholdsAndWaits) {
    const char* mark = std::getenv(kMark);
    if (!mark) GTEST_SKIP() << "runs only as a calibrating process";
    static std::string markPath;
    markPath = mark;
    const int32_t window = plat::registerWindow(512, 512);
    ASSERT_EQ(KXB_FGINI(), 0);
    FG_SETWNDHANDLES(window, 0, 0, 0, window, 0, 0, 0, 0);
    IO_SETMESSAGEHANDLER([] {
        TConRecord con{};
        ZVK_INITYP_GETCON(&con);
        if (con.GrauKanteX != kCalibrationThreshold) return;
        std::ofstream(markPath + ".part") << "stored";
        std::rename((markPath + ".part").c_str(), markPath.c_str());
        for (;;) plat::sleepMs(1000);
    });
    int32_t progress = 0;
    KX_CALIBRATE2(2.0f, 2.0f, &progress, "");
}

// Runs the calibrating process until it has stored its thresholds, and kills it.
void killedCalibration() {
    const std::string mark = plat::dataDir() + "/calibration-mark";
    fs::remove(mark);
    const pid_t child =
        zvktest::startTestProgramAgain("ConfigCalibrationProcess.StoresItsThresholdsAndWaits", "calibration",
                                       {{kMark, mark}});
    ASSERT_GT(child, 0);
    const double deadline = plat::nowMs() + 120000;
    while (!fs::exists(mark) && plat::nowMs() < deadline && ::waitpid(child, nullptr, WNOHANG) == 0)
        plat::sleepMs(10);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(fs::exists(mark)) << "the thresholds were never stored";
    ASSERT_EQ(storedCon().GrauKanteX, kCalibrationThreshold);
}

}  // namespace calibration

// config honours what a killed calibration kept as the library start does,
// before the lens is shown: what the calibration wrote (its thresholds) goes
// back to the record it began from, and what somebody wrote after it (a
// host's pixel size) stands. OK then writes the station the dialog showed.
TEST_F(DialogTest, AfterAKilledCalibrationTheStationsOwnRecordOrALaterOneIsShown) {
    struct Case {
        const char* name;
        float later;  // a host's pixel size written after the kill, 0: none
        const char* shown;
        int32_t threshold;
        float afterOk;
    };
    const Case cases[] = {
        {"nothing written after it: put back", 0.0f, "45 mm", 97, 80.0f},
        {"a host's record after it (with the calibration's thresholds): its pixel size stands, its thresholds "
         "go back",
         10.0f, "  8 mm", 97, 15.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zvktest::clearSettingsAndData();
        zvktest::installDefaultSettings();  // the library start needs its palettes
        for (const char* key : {"uProPiX", "uProPiY"}) ASSERT_TRUE(plat::profileWrite("CON", key, "85.000"));
        ASSERT_TRUE(plat::profileWrite("CON", "GrauKanteX", "97"));
        calibration::killedCalibration();
        if (HasFatalFailure()) return;
        if (c.later > 0.0f) {
            TConRecord con = storedCon();
            con.uProPiX = con.uProPiY = c.later;
            ASSERT_EQ(ZVK_INITYP_PUTCON(&con), 0);
        }
        auto form = open(false);
        EXPECT_EQ(form->cbo->currentText().toStdString(), c.shown);
        EXPECT_FLOAT_EQ(storedCon().uProPiX, c.later > 0.0f ? c.later : 85.0f);
        EXPECT_EQ(storedCon().GrauKanteX, c.threshold);
        EXPECT_FALSE(fs::exists(plat::settingsFilePath("ZVK_KX.ini.before-calibration")));
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        EXPECT_FLOAT_EQ(storedCon().uProPiX, c.afterOk);
        EXPECT_EQ(storedCon().GrauKanteX, c.threshold);
    }
}

// A kept record config cannot put back (one an earlier version of the
// library kept, without checks) is set aside as config starts; the operator
// is told once, in the calibration's message box, that the pixel size should
// be calibrated again. config opened again has nothing more to say.
TEST_F(DialogTest, AKeptRecordThatCannotBePutBackIsToldToTheOperatorOnce) {
    zvktest::clearSettingsAndData();
    zvktest::installDefaultSettings();
    const std::string kept = plat::settingsFilePath("ZVK_KX.ini.before-calibration");
    std::ofstream(kept, std::ios::binary) << "GrauKanteX=128\nGrauKanteY=128\nuProPiX=12\nuProPiY=12\n"
                                                    << std::string(256, ' ') << "\n";  // longer than a first line
    const auto told = [&] {
        size_t n = 0;
        for (const Message& m : messages_)
            n += m.caption == "calib" && m.text.find("Pixelgröße sollte neu kalibriert werden") != std::string::npos;
        return n;
    };
    open(false).reset();
    EXPECT_EQ(told(), 1u);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(kept + ".not-put-back.1"));
    open(false).reset();
    EXPECT_EQ(told(), 1u);
}

}  // namespace

// Guards the CON record: defaults, the written text form, reading back under
// a German numeric locale, fields whose text is no number, and the resident
// copies with the "CON changed" notice. Add a row to a table for a new
// form of value.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "picture/initype.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tests/support/test_env.h"

namespace {

class Con : public ::testing::Test {
protected:
    // Each test starts with no settings file and no data, which the first test needs for its
    // missing-file case.
    void SetUp() override { zvktest::clearSettingsAndData(); }

    // Reads the CON record into a zero-initialised record and fails the test unless the call
    // answers 0. The record is returned either way.
    static TConRecord get() {
        TConRecord c{};
        EXPECT_EQ(ZVK_INITYP_GETCON(&c), 0);
        return c;
    }
    // Gives the raw ZVK_KX.ini text, so tests can check the written form and not only the values
    // read back.
    static std::string settingsText() { return zvktest::readFile(plat::settingsFilePath("ZVK_KX.ini")); }
};

// Integers are compared exactly; reals use EXPECT_FLOAT_EQ, which allows a few units in the last
// place.
void expectRecord(const TConRecord& c, const TConRecord& e) {
    EXPECT_EQ(c.GrauKanteX, e.GrauKanteX);
    EXPECT_EQ(c.GrauKanteY, e.GrauKanteY);
    EXPECT_FLOAT_EQ(c.uProPiX, e.uProPiX);
    EXPECT_FLOAT_EQ(c.uProPiY, e.uProPiY);
    EXPECT_EQ(c.Us, e.Us);
    EXPECT_EQ(c.Os, e.Os);
    EXPECT_FLOAT_EQ(c.GwXProMy, e.GwXProMy);
    EXPECT_FLOAT_EQ(c.GwYProMy, e.GwYProMy);
}

const TConRecord kDefaults{110, 110, 15.0f, 15.0f, 4, 38, 2.84f, 4.5f};

// Three starting states must each read as kDefaults: no file, a file with an empty [CON] section,
// and the installed default settings.
TEST_F(Con, MissingFileAndShippedFileGiveTheDefaults) {
    expectRecord(get(), kDefaults);
    zvktest::writeSettings({"[CON]"});
    expectRecord(get(), kDefaults);
    zvktest::installDefaultSettings();
    expectRecord(get(), kDefaults);
}

TEST_F(Con, WrittenTextFormAndReadBack) {
    // 12.3456 shows the rounding to three decimals ("12.346"). 7.5 shows the reals padded to a
    // width of six (" 7.500").
    const TConRecord rec{120, 121, 7.5f, 15.0f, 5, 40, 2.84f, 12.3456f};
    ASSERT_EQ(ZVK_INITYP_PUTCON(&rec), 0);
    const std::string text = settingsText();
    // Each line is searched as a substring, so the order of keys in the file is not checked. US
    // and OS are written in upper case.
    for (const char* line : {"GrauKanteX=120", "GrauKanteY=121", "uProPiX= 7.500", "uProPiY=15.000", "US=5", "OS=40",
                             "GwXProMy= 2.840", "GwYProMy=12.346"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " missing in\n" << text;
    }
    TConRecord back = get();
    TConRecord expected = rec;
    expected.GwYProMy = 12.346f;  // three decimals are kept
    expectRecord(back, expected);
}

TEST_F(Con, NumbersDoNotFollowTheNumericLocale) {
    // The answer is copied into a std::string because the next setlocale call may overwrite the
    // buffer it points to.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    bool german = false;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de_DE@euro"})
        if (std::setlocale(LC_NUMERIC, name)) {
            german = true;
            break;
        }
    // Every setlocale call failed, so the numeric locale is still the one saved.
    if (!german) GTEST_SKIP() << "no German locale installed";
    const TConRecord rec{110, 110, 7.5f, 15.0f, 4, 38, 2.84f, 4.5f};
    ASSERT_EQ(ZVK_INITYP_PUTCON(&rec), 0);
    const TConRecord back = get();
    std::setlocale(LC_NUMERIC, saved.c_str());
    // The file must hold a dot, not a comma, even though it was written under the German locale.
    EXPECT_NE(settingsText().find("uProPiX= 7.500"), std::string::npos) << settingsText();
    expectRecord(back, rec);
}

TEST_F(Con, FieldsThatAreNoNumberTakeTheirDefault) {
    struct Row {
        const char* text;
        float expected;  // for uProPiX, default 15
    } rows[] = {
        {"abc", 15.0f}, {"7,5", 15.0f}, {"", 15.0f}, {"1e50", 15.0f}, {"nan", 15.0f}, {"inf", 15.0f},
        {" 12.25 ", 12.25f}, {"-3", -3.0f}, {"7.5x", 15.0f}, {"2.5e1", 25.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // GRAUKANTEX and Os differ in case from the written keys GrauKanteX and OS. GRAUKANTEX
        // still reads as 12, so keys match without regard to case. Rows that expect 15 show which
        // texts are refused: a decimal comma, out of range, nan, inf and trailing letters. Blanks
        // and an exponent are accepted.
        zvktest::writeSettings({"[CON]", std::string("uProPiX=") + r.text, "GRAUKANTEX=12abc", "Os=no"});
        const TConRecord c = get();
        EXPECT_FLOAT_EQ(c.uProPiX, r.expected);
        EXPECT_EQ(c.GrauKanteX, 12);  // integers take their leading digits
        EXPECT_EQ(c.Os, 38);
        // uProPiY is absent from the file and keeps its default.
        EXPECT_FLOAT_EQ(c.uProPiY, 15.0f);
    }
}

TEST_F(Con, NullRecordIsRefusedAndNothingIsWritten) {
    EXPECT_EQ(ZVK_INITYP_GETCON(nullptr), -1);
    EXPECT_EQ(ZVK_INITYP_PUTCON(nullptr), -1);
    // exists starts true, so only the call itself can make the check pass. A false answer shows
    // the refused PUTCON created no file.
    bool exists = true;
    plat::profileLines("ZVK_KX.ini", &exists);
    EXPECT_FALSE(exists);
}

TEST_F(Con, PutconRenewsTheOverlayCopyAndTellsListenersButNotTheDisplayCopy) {
    zvktest::writeSettings({"[CON]", "uProPiX=10", "uProPiY=11"});
    // Loads the display copy from the file, so it starts at 10 before PUTCON.
    initype::refreshDisplayCon();
    const float displayBefore = initype::displayCon().uProPiX;
    ASSERT_FLOAT_EQ(displayBefore, 10.0f);

    std::vector<TConRecord> seen;
    const int id = initype::addConChangedListener([&](const TConRecord& c) { seen.push_back(c); });
    // The generation must rise by exactly one for one successful PUTCON.
    const uint64_t generation = initype::conGeneration();
    TConRecord rec = kDefaults;
    rec.uProPiX = 7.5f;
    rec.uProPiY = 8.25f;
    ASSERT_EQ(ZVK_INITYP_PUTCON(&rec), 0);

    EXPECT_FLOAT_EQ(initype::overlayCon().uProPiX, 7.5f);
    EXPECT_FLOAT_EQ(initype::overlayCon().uProPiY, 8.25f);
    EXPECT_FLOAT_EQ(initype::displayCon().uProPiX, 10.0f) << "the scale keeps its pixel size until a refresh";
    EXPECT_EQ(initype::conGeneration(), generation + 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FLOAT_EQ(seen[0].uProPiY, 8.25f);

    initype::refreshDisplayCon();
    // Only a refresh brings the display copy up to the stored value.
    EXPECT_FLOAT_EQ(initype::displayCon().uProPiX, 7.5f);

    initype::removeConChangedListener(id);
    // With the listener removed, a further PUTCON no longer reaches seen.
    ASSERT_EQ(ZVK_INITYP_PUTCON(&rec), 0);
    EXPECT_EQ(seen.size(), 1u);
}

// A pixel size or grey slope that is no number above 0 would break every
// later measurement: such a record is refused whole, and a threshold below 0
// in a record that is otherwise usable is stored as it stands.
TEST_F(Con, UnusableRealsRefuseTheWholeRecord) {
    TConRecord rec = kDefaults;
    rec.GrauKanteY = -7;
    // A negative threshold in an otherwise usable record is stored. Its text is kept to compare
    // after the refused write.
    ASSERT_EQ(ZVK_INITYP_PUTCON(&rec), 0);
    const std::string text = settingsText();
    rec.uProPiX = std::nanf("");
    rec.GwXProMy = INFINITY;
    rec.GrauKanteY = 9;
    // NaN and infinity make the whole record refused. The file stays byte-identical, so GrauKanteY
    // 9 is not written either.
    EXPECT_EQ(ZVK_INITYP_PUTCON(&rec), -1);
    EXPECT_EQ(settingsText(), text);
    const TConRecord back = get();
    // uProPiX 15 and GwXProMy 2.84 come from the first write, not the refused one.
    EXPECT_FLOAT_EQ(back.uProPiX, 15.0f);
    EXPECT_FLOAT_EQ(back.GwXProMy, 2.84f);
    EXPECT_EQ(back.GrauKanteY, -7);
}

}  // namespace

// Guards palette loading: a three-line example on a displayed ramp, the
// section "[COL2]" stands for, and hostile sections with the entries each must
// leave. A new section is a row in kSections.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

#include "platform/exceptioninfo.h"
#include "tests/support/display_fixture.h"

namespace {

using namespace zvktest;

constexpr plat::ColourRef rgb(int r, int g, int b) { return plat::makeColourRef(r, g, b); }
// Entry expected where nothing else was loaded: the first eight are the fixed colours of
// fgio::kColorTable, every other index i is the grey (i, i, i).
plat::ColourRef grey(int i) { return i < 8 ? fgio::kColorTable[i] : rgb(i, i, i); }

// Both tables as COLORREFs; they must always agree.
std::array<plat::ColourRef, 256> loadedColours() {
    // One lock over all 256 reads; an entry where the bitmap description and the palette table
    // differ, or that lacks kPaletteNoCollapse, fails the caller's test, and the bitmap's colours
    // are returned.
    kxb::LibGuard guard;
    std::array<plat::ColourRef, 256> out{};
    for (int i = 0; i < 256; ++i) {
        const plat::RgbQuad q = fgio::bitmapDescription().colours[i];
        const fgio::PaletteEntry p = fgio::paletteTable().entries[i];
        EXPECT_EQ(rgb(p.red, p.green, p.blue), rgb(q.red, q.green, q.blue)) << "entry " << i;
        EXPECT_EQ(p.flags, fgio::kPaletteNoCollapse) << "entry " << i;
        out[i] = rgb(q.red, q.green, q.blue);
    }
    return out;
}

class Palettes : public DisplayTest {};

TEST_F(Palettes, ExampleSectionShowsOnADisplayedRamp) {
    writeSettings(withLines(baseDisplaySettings(),
                            {"[COL2]", "0 100 0 0 0", "100 200 255 0 0", "200 255 255 255 0"}));
    // [BW] first, so the entries above 200, which [COL2] does not reach, hold the grey ramp the
    // last branch expects.
    ASSERT_EQ(GR_LOADPALETTE("[BW]"), 0);
    ASSERT_EQ(GR_LOADPALETTE("[COL2]"), 0);
    // Pixel value is (x + 256) & 0xFF, so window columns i and 256 + i both show entry i: column
    // 300 is x = 44 and shows entry 44.
    fillBuffer(1, [](int x, int) { return uint8_t((x + 256) & 0xFF); });
    KXB_DISPLAY();
    const plat::Image image = mainImage();
    for (int i = 0; i < 256; ++i) {
        plat::ColourRef expected;
        if (i < 8)
            expected = fgio::kColorTable[i];
        else if (i <= 99)
            expected = rgb(2 * i, 0, 0);  // black to red, 2 a step
        else if (i <= 200)
            expected = rgb(255, 2 * (i - 100), 0);  // red to yellow
        else
            expected = grey(i);  // kept from "[BW]"
        EXPECT_EQ(image.colourAt(i, 100), expected) << "entry " << i;
        EXPECT_EQ(image.colourAt(256 + i, 400), expected) << "entry " << i;
    }
    kxb::LibGuard guard;
    EXPECT_EQ(fgio::paletteTable().version, 0x300);
    EXPECT_EQ(fgio::paletteTable().entryCount, 256);
}

TEST_F(Palettes, Col2ReadsTheSectionThatColpalNames) {
    std::vector<std::string> settings = baseDisplaySettings();
    // Base settings map COL2 to COL2; pointing it at ALT makes a load of "[COL2]" read [ALT], so
    // the red lines under [COL2] must not show and entries 8..255 become the green ramp rgb(0, i,
    // 0).
    std::replace(settings.begin(), settings.end(), std::string("COL2=COL2"), std::string("COL2=ALT"));
    writeSettings(withLines(settings, {"[COL2]", "0 255 255 0 0", "255 255 255 0 0", "[ALT]", "0 255 0 0 0",
                                       "255 255 0 255 0"}));
    ASSERT_EQ(GR_LOADPALETTE("[COL2]"), 0);
    const auto colours = loadedColours();
    for (int i = 8; i < 256; ++i) ASSERT_EQ(colours[i], rgb(0, i, 0)) << i;
}

// One row per section: result is what GR_LOADPALETTE answers, entry the colour each of entries
// 8..255 must hold after a grey reset, logged whether the exception log names GR_LoadPalette.
struct SectionCase {
    const char* name;
    std::vector<std::string> lines;  // after the base settings
    int32_t result;
    std::function<plat::ColourRef(int)> entry;  // entries 8..255 afterwards
    bool logged;
};

std::vector<std::string> filler(int count) { return std::vector<std::string>(count, "; filler"); }

// 117 marks a header that is not found. In the wrap row, entry 250 gets (10 + 250) & 0xFF = 4 in
// each channel; in the row below 0, entry 30 gets 140 + 60 = 200.
const SectionCase kSections[] = {
    {"no such section", {}, 117, grey, false},
    {"header differs in case", {"[p]", "0 255 0 0 0", "255 255 9 9 9"}, 117, grey, false},
    {"text after the fifth number is ignored",
     {"[P]", "0 100 0 0 0 first", "100 255 0 0 200 ; end"}, 0,
     [](int i) { return i <= 100 ? rgb(0, 0, 2 * i) : grey(i); }, false},
    {"a number that is not one keeps what was written",
     {"[P]", "0 50 0 0 0", "50 100 200 0 0", "100 x 0 0 0", "200 255 0 0 0"}, 0,
     [](int i) { return i <= 50 ? rgb(4 * i, 0, 0) : grey(i); }, true},
    {"four numbers are not a line", {"[P]", "0 100 0 0", "100 255 0 0 0"}, 0, grey, true},
    {"no end line: the file's end ends the section",
     {"[P]", "0 50 0 0 0", "50 100 200 0 0"}, 0,
     [](int i) { return i <= 50 ? rgb(4 * i, 0, 0) : grey(i); }, true},
    {"a header without lines", {"[P]"}, 0, grey, true},
    {"entries above 255 are skipped and colours wrap",
     {"[P]", "0 300 10 10 10", "300 400 310 310 310"}, 0,
     [](int i) { return rgb((10 + i) & 0xFF, (10 + i) & 0xFF, (10 + i) & 0xFF); }, false},
    {"entries below 0 are skipped",
     {"[P]", "0 10 0 0 0", "-20 30 100 100 100", "30 255 200 200 200"}, 0,
     [](int i) { return i <= 30 ? rgb(140 + 2 * i, 140 + 2 * i, 140 + 2 * i) : grey(i); }, false},
    {"huge numbers saturate", {"[P]", "0 2147483647 0 0 0", "99999999999 99999999999 9 9 9"}, 0,
     [](int) { return rgb(0, 0, 0); }, false},
};

TEST_F(Palettes, HostileSectionsLeaveTheEntriesOfTheirRow) {
    for (const auto& c : kSections) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = baseDisplaySettings();
        // expt=1 goes in as the second line of the base settings; the log is removed before each
        // load so the logged check sees only this case.
        lines.insert(lines.begin() + 1, "expt=1");
        writeSettings(withLines(lines, c.lines));
        const std::string log = exinfo::GetTempDir() + "KXexcept.log";
        std::remove(log.c_str());
        resetToGreyPalette();
        EXPECT_EQ(GR_LOADPALETTE("[P]"), c.result);
        const auto colours = loadedColours();
        for (int i = 0; i < 8; ++i) EXPECT_EQ(colours[i], fgio::kColorTable[i]) << "fixed entry " << i;
        for (int i = 8; i < 256; ++i) {
            EXPECT_EQ(colours[i], c.entry(i)) << "entry " << i;
            // Stop at the first wrong entry so a failing case reports one entry, not up to 248.
            if (colours[i] != c.entry(i)) break;
        }
        EXPECT_EQ(readFile(log).find("GR_LoadPalette") != std::string::npos, c.logged);
    }
}

TEST_F(Palettes, HeaderIsSearchedAmongTheFirst1001Lines) {
    struct Case {
        int fillerLines;  // lines of the file before the header
        int32_t result;
    } cases[] = {{1000 - 15, 0}, {1001 - 15, 117}};  // the base settings have 15 lines
    ASSERT_EQ(baseDisplaySettings().size(), 15u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fillerLines);
        writeSettings(withLines(withLines(baseDisplaySettings(), filler(c.fillerLines)),
                                {"[P]", "0 255 0 0 0", "255 255 0 0 255"}));
        resetToGreyPalette();
        EXPECT_EQ(GR_LOADPALETTE("[P]"), c.result);
        // Entry 200 tells whether the section loaded: blue 200 from the ramp up to (0, 0, 255), or
        // still grey.
        EXPECT_EQ(loadedColours()[200], c.result == 0 ? rgb(0, 0, 200) : grey(200));
    }
}

// Without a settings file every load answers 117, a null header included, and so does
// KXB_CVCCOLPALINI(3); entry 100 stays grey.
TEST_F(Palettes, NoSettingsFileOrNoHeaderChangesNothing) {
    clearSettingsAndData();
    resetToGreyPalette();
    EXPECT_EQ(GR_LOADPALETTE("[BW]"), 117);
    EXPECT_EQ(GR_LOADPALETTE(nullptr), 117);
    EXPECT_EQ(KXB_CVCCOLPALINI(3), 117);
    EXPECT_EQ(loadedColours()[100], grey(100));
}

TEST_F(Palettes, PaletteSwitchesSetTheFullPictureFlag) {
    writeSettings(withLines(baseDisplaySettings(), {"[COL2]", "0 255 255 0 0", "255 255 255 0 0"}));
    // Type 2 selects grey and sets onlyFullPicture; type 3 loads the red [COL2] section and clears
    // it; types 5 and -2 answer 0 but change nothing; KXB_CVCLINCOLPAL returns to grey and sets
    // the flag again.
    auto flag = [] { return displayStateCopy().onlyFullPicture; };
    EXPECT_EQ(KXB_CVCCOLPALINI(2), 0);
    EXPECT_EQ(flag(), 1);
    EXPECT_EQ(loadedColours()[100], grey(100));
    EXPECT_EQ(KXB_CVCCOLPALINI(3), 0);
    EXPECT_EQ(flag(), 0);
    EXPECT_EQ(loadedColours()[100], rgb(255, 0, 0));
    EXPECT_EQ(KXB_CVCCOLPALINI(5), 0);
    EXPECT_EQ(KXB_CVCCOLPALINI(-2), 0);
    EXPECT_EQ(flag(), 0) << "other types change nothing";
    EXPECT_EQ(KXB_CVCLINCOLPAL(), 0);
    EXPECT_EQ(flag(), 1);
    EXPECT_EQ(loadedColours()[100], grey(100));
}

}  // namespace

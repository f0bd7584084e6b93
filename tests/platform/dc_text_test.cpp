// Guards text output: where a text lands for each font, background mode,
// alignment and escapement, judged by the box of the pixels it changed (the
// glyphs themselves depend on the font files). To add a case, add a row to
// a table with the font and where the changed pixels must lie.
#include <gtest/gtest.h>

#include "platform/dc.h"
#include "platform/fonts.h"
#include "platform/png.h"
#include "platform/window.h"
#include "tests/support/pixel_text.h"
#include "tests/support/test_env.h"

namespace {

using namespace plat;

constexpr ColourRef kBlack = 0x000000, kRed = 0x0000FF, kWhite = 0xFFFFFF;

class Text : public ::testing::Test {
protected:
    void SetUp() override { window_ = registerWindow(160, 120); }
    void TearDown() override { unregisterWindow(window_); }
    Image drawn(const Font& font, BackgroundMode mode, int align, int x, int y, const char* text, Size* extent = nullptr) {
        Dc dc = Dc::forWindow(window_);
        dc.setPen({kBlack, 1, PenStyle::Null});
        dc.setBrush({BrushStyle::Solid, kBlack});
        dc.rectangle(0, 0, 161, 121);
        dc.setFont(font);
        dc.setTextColour(kRed);
        dc.setBackgroundColour(kWhite);
        dc.setBackgroundMode(mode);
        dc.setTextAlign(align);
        if (extent) *extent = dc.textExtent(text);
        dc.textOut(x, y, text);
        return windowImage(window_);
    }
    int32_t window_ = 0;
};

// The cell's top-left is at the point. Opaque text fills exactly its cell
// (advance width x cell height) in the background colour; transparent text
// changes only glyph pixels, all inside the cell; antialiasing is off, so
// no colour but the text and background colours appears.
TEST_F(Text, CellTopLeftAtThePointInBothModesAndBothFaces) {
    struct Row {
        const char* family;
        BackgroundMode mode;
    } rows[] = {{"Arial", BackgroundMode::Transparent},
                {"Arial", BackgroundMode::Opaque},
                {"Courier New", BackgroundMode::Transparent},
                {"Courier New", BackgroundMode::Opaque}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.family << (r.mode == BackgroundMode::Opaque ? " opaque" : " transparent"));
        Size ext;
        const Image img = drawn({r.family, 20}, r.mode, kAlignLeft | kAlignTop, 10, 8, "Hg Wx", &ext);
        EXPECT_NEAR(ext.height, 20, 1);
        ASSERT_GT(ext.width, 20);
        const Rect cell{10, 8, 10 + ext.width, 8 + ext.height};
        const Rect box = zvktest::changedBox(img, kBlack);
        EXPECT_EQ(box.united(cell).intersected(Rect{9, 7, cell.right + 1, cell.bottom + 1}), box.united(cell))
            << "changed pixels reach beyond the cell";
        if (r.mode == BackgroundMode::Opaque) {
            EXPECT_EQ(box, cell);
            EXPECT_GT(zvktest::countColour(img, kWhite), 0);
        } else {
            EXPECT_EQ(zvktest::countColour(img, kWhite), 0);
            EXPECT_GT(box.top, cell.top);  // the cell's top holds the internal leading
        }
        EXPECT_GT(zvktest::countColour(img, kRed), 30);
        EXPECT_EQ(zvktest::countColour(img, kRed) + zvktest::countColour(img, kWhite) +
                      zvktest::countColour(img, kBlack),
                  img.width * img.height)
            << "antialiased pixels";
    }
}

// "Courier New" resolves to a fixed-pitch face and "Arial" to a proportional
// one; bold is heavier than normal.
TEST_F(Text, FamiliesResolveToFixedAndProportionalFaces) {
    Dc dc = Dc::forWindow(window_);
    dc.setFont({"Courier New", 16});
    EXPECT_EQ(dc.textExtent("iiii").width, dc.textExtent("WWWW").width);
    dc.setFont({"Arial", 16});
    EXPECT_LT(2 * dc.textExtent("iiii").width, dc.textExtent("WWWW").width);
    const int normal = zvktest::countColour(drawn({"Arial", 30, 400}, BackgroundMode::Transparent, 0, 5, 5, "Bold"), kRed);
    const int bold = zvktest::countColour(drawn({"Arial", 30, 700}, BackgroundMode::Transparent, 0, 5, 5, "Bold"), kRed);
    EXPECT_GT(bold, normal * 5 / 4);
}

// An escapement of 900 turns the text a quarter turn counter-clockwise about
// its reference point: it runs upwards from the point, its cell to the right.
TEST_F(Text, EscapementNineHundredTurnsTextUpwards) {
    Size ext;
    const Image img = drawn({"Arial", 20, 400, 900}, BackgroundMode::Opaque, kAlignLeft | kAlignTop, 60, 110,
                            "ABCDEFG", &ext);
    const Rect box = zvktest::changedBox(img, kBlack);
    EXPECT_NEAR(box.left, 60, 1);
    EXPECT_NEAR(box.right, 60 + ext.height, 1);
    EXPECT_NEAR(box.bottom, 110, 1);
    EXPECT_NEAR(box.top, 110 - ext.width, 1);
}

// Alignment flags move the reference point to the right edge, the centre,
// the baseline or the bottom of the cell.
TEST_F(Text, AlignmentFlagsMoveTheReferencePoint) {
    Size ext;
    Image img = drawn({"Arial", 20}, BackgroundMode::Opaque, kAlignRight | kAlignBottom, 100, 50, "ABC", &ext);
    EXPECT_EQ(zvktest::changedBox(img, kBlack), (Rect{100 - ext.width, 50 - ext.height, 100, 50}));
    img = drawn({"Arial", 20}, BackgroundMode::Transparent, kAlignCenter | kAlignBaseline, 80, 50, "HHH", &ext);
    const Rect box = zvktest::changedBox(img, kBlack);
    EXPECT_EQ(box.bottom, 50);  // "H" sits on the baseline
    EXPECT_NEAR((box.left + box.right) / 2.0, 80, 1.5);
}

// Bytes that are not UTF-8 are Latin-1 characters, as an 8-bit text would be.
TEST_F(Text, BytesThatAreNotUtf8AreReadAsLatin1) {
    const Image latin1 = drawn({"Arial", 24}, BackgroundMode::Transparent, 0, 5, 5, "\xC4\xD6");
    const Image utf8 = drawn({"Arial", 24}, BackgroundMode::Transparent, 0, 5, 5, "\xC3\x84\xC3\x96");
    EXPECT_EQ(latin1.pixels, utf8.pixels);
    EXPECT_GT(zvktest::countColour(latin1, kRed), 20);
}

// Fonts above the cached height are drawn from their outlines: clipped and
// inked alike.
TEST_F(Text, ClipKeepsTextInside) {
    for (const int height : {30, kLargestCachedFontHeight + 1, 400}) {
        SCOPED_TRACE(height);
        Dc dc = Dc::forWindow(window_);
        dc.setPen({kBlack, 1, PenStyle::Null});
        dc.setBrush({BrushStyle::Solid, kBlack});
        dc.rectangle(0, 0, 161, 121);
        dc.setFont({"Arial", height});
        dc.setTextColour(kRed);
        dc.setBackgroundMode(BackgroundMode::Transparent);
        dc.setClipRect({0, 0, 25, 120});
        dc.textOut(5, 5, "WWWWWW");
        const Rect box = zvktest::changedBox(windowImage(window_), kBlack);
        EXPECT_FALSE(box.empty());
        EXPECT_LE(box.right, 25);
        EXPECT_LE(box.bottom, 120);
    }
}

// A picture of what the drawing layer draws, for a person to look at.
TEST(Scene, WritesAPictureOfEveryPrimitive) {
    const int32_t w = registerWindow(256, 192);
    {
        Dc dc = Dc::forWindow(w);
        DrawScope scope(dc);
        dc.setPen({kBlack, 1, PenStyle::Null});
        dc.setBrush({BrushStyle::Solid, 0x404040});
        dc.rectangle(0, 0, 257, 193);
        ColourTable ramp = greyColourTable();
        std::vector<uint8_t> bits(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) bits[y * 64 + x] = static_cast<uint8_t>((x * 4) ^ (y * 4));
        dc.stretchPicture({8, 8, 72, 72}, DibView{bits.data(), 64, 64, 8, &ramp}, {0, 0, 64, 64});
        dc.setPen({0xFF0000, 8});
        dc.setBrush({BrushStyle::CrossHatch, 0xFF0000});
        dc.setBackgroundMode(BackgroundMode::Transparent);
        dc.rectangle(24, 24, 56, 56);
        dc.setPen({0x00FFFF, 1, PenStyle::DashDot});
        dc.setBrush({BrushStyle::Null});
        dc.ellipse(90, 10, 170, 70);
        dc.setPen({0x00FF00});
        dc.arc(180, 10, 240, 70, 240, 40, 210, 10);
        const Point star[] = {{128, 80}, {150, 140}, {96, 102}, {160, 102}, {106, 140}};
        dc.setBrush({BrushStyle::Solid, 0xFF00FF});
        dc.setFillMode(FillMode::Winding);
        dc.polygon(star);
        dc.setTextColour(0xFFFFFF);
        dc.setFont({"Arial", 20});
        dc.textOut(8, 150, "Arial 20");
        dc.setFont({"Courier New", 16, 400, 300});
        dc.textOut(120, 180, "Courier 30\xC2\xB0");
        dc.setFont({"Arial", 14, 700, 900});
        dc.textOut(236, 180, "upwards");
    }
    EXPECT_TRUE(writePng(zvktest::artifactDir() + "/platform_drawing_scene.png", windowImage(w)));
    unregisterWindow(w);
}

}  // namespace

// Guards the "%%" codes of DXF texts: what each code draws (a table of
// texts against the text drawn), that a drawing with codes shows the same
// pixels as one with the characters written directly (placed, aligned,
// turned and inserted alike), and that the model, its description, its
// DXF groups and the object file keep the text as read. Add a text to the
// table, or an alignment to the pixel table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "ZVK_KXBd.h"
#include "dxf/DXF_structs.h"
#include "platform/dc.h"
#include "platform/png.h"
#include "platform/window.h"
#include "tests/dxf/dxf_files.h"
#include "tests/support/overlay_fixture.h"
#include "tests/support/pixel_text.h"

namespace {

using dxf::Point3D;
using zvktest::DxfText;

constexpr Point3D kZ{0, 0, 1};
constexpr Point3D kOrigin{0, 0, 0};

// The sign of the code page byte 0xD8, as a file in Windows-1252 writes it.
const std::string kDiameterByte = "\xD8";

TEST(DxfTextCodes, EachCodeDrawsWhatTheDrawingMeans) {
    struct Row {
        std::string read;
        std::string drawn;  // UTF-8
    } rows[] = {
        {"%%c50", "Ø50"},
        {"%%C50", "Ø50"},
        {"45%%d", "45°"},
        {"45%%D", "45°"},
        {"%%p0.1", "±0.1"},
        {"%%P0.1", "±0.1"},
        {"100%%%", "100%"},
        {"24 x %%c9 EQ SP", "24 x Ø9 EQ SP"},
        {"%%c50 %%P0.02 30%%d 5%%%", "Ø50 ±0.02 30° 5%"},
        {"%%%c", "%c"},  // the per cent sign, then a letter
        {"R5%%", "R5%%"},  // two at the end stand for nothing
        {"5% off", "5% off"},
        {"%c", "%c"},
        {"%", "%"},
        {"%%x", "%%x"},  // no code
        {"%%%%c", "%%c"},  // codes are read once, left to right
        // Overline and underline switch on and off; the lines are not drawn.
        {"%%uM8%%u", "M8"},
        {"%%O%%oA%%U", "A"},
        // A character by its number in the code page.
        {"%%176", "°"},
        {"%%216", "Ø"},
        {"%%037", "%"},
        {"%%065B", "AB"},
        {"%%128", "€"},
        // Numbers the code page gives no character: as written.
        {"%%010", "%%010"},
        {"%%127", "%%127"},
        {"%%129", "%%129"},
        {"%%300", "%%300"},
        {"%%12", "%%12"},
        {"%%12a", "%%12a"},
        // Codes beside the code page's own bytes.
        {kDiameterByte + "%%c", "ØØ"},
        {std::string("%%c\0%%d", 7), "Ø"},  // a drawn string ends at NUL
        {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(dxf::TextToUtf8(dxf::drawnText(r.read)), r.drawn) << r.read;

    // The first 300 characters are drawn, counted as drawn.
    std::string codes;
    for (int k = 0; k < 400; ++k) codes += "%%c";
    EXPECT_EQ(dxf::drawnText(codes), std::string(300, '\xD8'));
    std::string toggles;
    for (int k = 0; k < 400; ++k) toggles += "%%u";
    EXPECT_EQ(dxf::drawnText(toggles + "x"), "x");
}

// A text of "%%c50" as the reader builds it: drawn as "Ø50", measured for
// culling as three characters, and kept, described and written as read.
TEST(DxfTextCodes, TheModelKeepsTheTextAsRead) {
    const dxftest::Loaded l = dxftest::loadBytes(dxftest::entitiesFile(
        dxftest::lines({"0", "TEXT", "8", "0", "10", "1", "20", "2", "40", "2.5", "1", "%%c50"})));
    ASSERT_EQ(l.count("Text_"), 1u);
    dxf::Text_* t = l.all<dxf::Text_>("Text_")[0];
    EXPECT_EQ(t->text(), "%%c50");
    EXPECT_EQ(t->Dump(), "Text_\r\nWCS\r\n(1.00, 2.00, 0.00)\r\nText \t%%c50\r\nTextHeight = 2.500");
    std::string groups;
    t->WriteDxf(groups, "0");
    EXPECT_NE(groups.find("\r\n1\r\n%%c50\r\n"), std::string::npos) << groups;
    const std::vector<std::string> ops = l.drawAll(10.0);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_NE(ops[0].find("'Ø50'"), std::string::npos) << ops[0];

    const dxf::Text_ direct(kZ, {1, 2, 0}, kOrigin, kDiameterByte + "50", 2.5, 1, 0, 0);
    EXPECT_EQ(t->Bounds(nullptr).pad, direct.Bounds(nullptr).pad);
    EXPECT_EQ(t->Bounds(nullptr).pixelPad, direct.Bounds(nullptr).pixelPad);

    // An attribute's value likewise.
    dxf::Attrib_ a(kZ, kOrigin, kOrigin, "D%%c", "%%c9 H7", 0, 0, 1.0, 1, 0.0);
    dxftest::Scene s;
    s.view.scale = 10.0;
    s.draw(a);
    ASSERT_EQ(s.canvas.ops.size(), 1u);
    EXPECT_NE(s.canvas.ops[0].find("'Ø9 H7'"), std::string::npos) << s.canvas.ops[0];
    EXPECT_EQ(a.Dump(),
              "Attrib_\r\nWCS\r\n(0.00, 0.00, 0.00)\r\nText \t%%c9 H7\r\nTextHeight = 1.000\r\nTag \tD%%c\r\nVisible");
    std::string attribGroups;
    a.WriteDxf(attribGroups, "0");
    EXPECT_NE(attribGroups.find("\r\n1\r\n%%c9 H7\r\n2\r\nD%%c\r\n"), std::string::npos) << attribGroups;
}

// A flange of 20 mm across with a bore and two bolt holes, and its labels:
// each text either as the file writes it or with its characters written
// directly; `place` adds alignment and rotation groups to each text. The
// last label stands in a block inserted turned.
std::string flangeDrawing(bool codes, const std::function<void(DxfText&, double, double)>& place) {
    const std::vector<std::pair<std::string, std::string>> labels = {
        {"%%c50", kDiameterByte + "50"},
        {"24 x %%C9 EQ SP", "24 x " + kDiameterByte + "9 EQ SP"},
        {"%%p0.02", "\xB1" "0.02"},
        {"%%u45%%d%%u", "45\xB0"},
    };
    DxfText entities = DxfText::circle(0, 0, 2.4).add(DxfText::circle(0, 0, 0.8));
    entities.add(DxfText::circle(1.6, 0, 0.2)).add(DxfText::circle(-1.6, 0, 0.2));
    for (size_t k = 0; k + 1 < labels.size(); ++k) {
        const double x = -1.2, y = 1.6 - 0.9 * static_cast<double>(k);
        DxfText t = DxfText::text(x, y, 0.25, codes ? labels[k].first : labels[k].second, 2);
        place(t, x, y);
        entities.add(t);
    }
    DxfText inBlock = DxfText::text(0.2, 0.1, 0.2, codes ? labels.back().first : labels.back().second, 3);
    place(inBlock, 0.2, 0.1);
    entities.add(DxfText::insert("ANGLE", -0.6, -1.9, 20.0));
    return DxfText::file(entities, -2.5, -2.5, 2.5, 2.5, DxfText::block("ANGLE", inBlock));
}

class DxfTextCodePixels : public zvktest::OverlayTest {
protected:
    // The picture drawing shown on a black 512 x 512 bitmap.
    static plat::Image display(const std::string& drawing) {
        EXPECT_EQ(loadPicture(drawing), 2001);
        const int32_t bitmap = plat::createBitmap(512, 512);
        const int32_t dc = plat::createBitmapDc(bitmap);
        HD_DDIAD(dc);
        plat::Image image = plat::bitmapImage(bitmap);
        plat::releaseDc(dc);
        plat::deleteBitmap(bitmap);
        return image;
    }
};

TEST_F(DxfTextCodePixels, ALabelWithCodesDrawsThePixelsOfItsCharacters) {
    struct Row {
        const char* name;
        int justification;  // group 72: 0 left, 1 centred, 2 right, 3 aligned, 5 fitted
        double rotation;    // degrees
    } rows[] = {
        {"left", 0, 0}, {"centred", 1, 0},       {"right", 2, 0},
        {"aligned", 3, 0}, {"fitted", 5, 0}, {"centred and turned", 1, 30},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto place = [&](DxfText& t, double x, double y) {
            if (r.justification != 0) t.g(72, std::to_string(r.justification)).pt(11, x, y);
            if (r.rotation != 0) t.r(50, r.rotation);
        };
        const plat::Image withCodes = display(flangeDrawing(true, place));
        const plat::Image direct = display(flangeDrawing(false, place));
        EXPECT_GT(zvktest::countColour(direct, 0x00FFFF), 200);  // the labels are there
        EXPECT_GT(zvktest::countColour(direct, 0x00FF00), 50);   // the inserted one too
        EXPECT_EQ(withCodes.pixels, direct.pixels);
        if (r.justification == 0 && r.rotation == 0) {
            EXPECT_TRUE(plat::writePng(zvktest::artifactDir() + "/dxf_text_codes_flange.png", withCodes));
        }
    }
}

// A centred "%%c50" spreads evenly about its alignment point, as wide as
// "Ø50": its extent is that of the three characters drawn, not of the five
// read.
TEST_F(DxfTextCodePixels, ACentredTextsExtentFollowsTheDrawnText) {
    auto centred = [](const std::string& s) {
        DxfText t = DxfText::text(0, 0, 0.5, s, 2).g(72, "1").pt(11, 0.0, 0.0);
        return DxfText::file(t, -1, -1, 1, 1);
    };
    const plat::Rect drawn = zvktest::changedBox(display(centred("%%c50")), 0);
    const plat::Rect direct = zvktest::changedBox(display(centred(kDiameterByte + "50")), 0);
    EXPECT_EQ(drawn, direct);
    // The alignment point is pixel column 256.
    EXPECT_LE(std::abs((drawn.left + drawn.right) - 2 * 256), 4) << drawn.left << ".." << drawn.right;
}

// The object file holds the drawing's texts as the file has them.
TEST_F(DxfTextCodePixels, TheObjectFileKeepsTheTextAsRead) {
    ASSERT_EQ(loadPicture(flangeDrawing(true, [](DxfText&, double, double) {})), 2001);
    const std::string path = plat::dataDir() + "/objects.dxf";
    HD_SOIDF(path.c_str());
    std::ifstream in(path, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_NE(written.str().find("\r\n%%c50\r\n"), std::string::npos);
    EXPECT_NE(written.str().find("\r\n24 x %%C9 EQ SP\r\n"), std::string::npos);
    EXPECT_EQ(written.str().find(kDiameterByte), std::string::npos);
}

}  // namespace

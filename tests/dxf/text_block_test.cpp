// Guards texts, attributes, blocks and inserts: text height and alignment,
// the 8-bit text conversion, visibility, the insert matrix (scale, then
// rotation, then insertion point), texts that follow their insert while
// attributes stay put, block binding with self-insertion refused, and the
// bounded drawing depth. Add a row to a table for a new case.
#include <gtest/gtest.h>

#include "dxf/DXF_structs.h"
#include "tests/dxf/dxf_test_support.h"

namespace {

using dxf::Point3D;
using dxftest::Scene;
using Ops = std::vector<std::string>;

// Extrusion along +z, the plain drawing plane used by most entities here.
constexpr Point3D kZ{0, 0, 1};
constexpr Point3D kOrigin{0, 0, 0};

// Flags 1 makes the attribute invisible, as the Attrib test shows; its height of 1 appears in Dump
// as "TextHeight = 1.000".
std::unique_ptr<dxf::Attrib_> attrib(const std::string& value, int flags = 0, Point3D at = {0, 0, 0}) {
    return std::make_unique<dxf::Attrib_>(kZ, at, kOrigin, "TAG", value, flags, 0, 1.0, 1, 0.0);
}

TEST(DxfText, DrawsAtItsAlignmentPointWithItsPixelHeight) {
    struct Row {
        const char* name;
        double height;
        int justification;
        double rotation;
        float centreAngle;
        const char* op;  // empty: nothing drawn
    } rows[] = {
        {"left", 2.0, 0, 0, 0, "text (140,80) 'Nut' h=22 esc=0 left"},
        {"right on the alignment point", 2.0, 2, 0, 0, "text (160,70) 'Nut' h=22 esc=0 right"},
        {"centred", 2.0, 1, 0, 0, "text (160,70) 'Nut' h=22 esc=0 centre"},
        {"turned by its angle and the overlay's", 2.0, 0, 30, 15, "text (133,70) 'Nut' h=22 esc=450 left"},
        {"height below a pixel", 0.04, 0, 0, 0, ""},
        {"negative height", -2.0, 0, 0, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s;
        s.view = {10, 100, 100};
        // Justified rows get the alignment point (6, 3); left ones have an alignment point of the
        // origin.
        dxf::Text_ t(kZ, {4, 2, 0}, r.justification ? Point3D{6, 3, 0} : kOrigin, "Nut", r.height, 5,
                     r.justification, r.rotation);
        s.draw(t, nullptr, {r.centreAngle, 0.0f});
        // A height of 0.04 is 0.4 pixels at scale 10 and is not drawn; a negative height is not
        // drawn either.
        if (*r.op == '\0') {
            EXPECT_TRUE(s.canvas.ops.empty());
            continue;
        }
        ASSERT_EQ(s.canvas.ops, Ops{r.op});
        // Colour number 5 becomes the text colour 0xFF0000, with blue in the highest byte.
        EXPECT_EQ(s.canvas.states[0].textColour, 0xFF0000u);
        EXPECT_TRUE(s.canvas.states[0].transparent);
        EXPECT_EQ(s.canvas.states[0].font.face, "Courier New");
    }
}

TEST(DxfText, EightBitTextsAreConvertedOnlyToDrawThem) {
    struct Row {
        std::string bytes;
        std::string utf8;
    } rows[] = {
        {"plain", "plain"},
        {"\xD8 12 H7", "\xC3\x98 12 H7"},            // diameter sign
        {"Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"},  // umlaut, sharp s
        {"10\x80", "10\xE2\x82\xAC"},                 // euro sign of the code page
        {std::string("ab\0cd", 5), "ab"},             // a drawn string ends at NUL
    };
    // Each byte above 0x7F becomes a UTF-8 sequence of two or three bytes, and a NUL ends the
    // converted string.
    for (const auto& r : rows) EXPECT_EQ(dxf::TextToUtf8(r.bytes), r.utf8);

    Scene s;
    dxf::Text_ t(kZ, kOrigin, kOrigin, "\xD8" "5", 20, 1, 0, 0);
    EXPECT_EQ(t.text(), "\xD8" "5");  // the model keeps the file's bytes
    s.draw(t);
    ASSERT_EQ(s.canvas.ops.size(), 1u);
    EXPECT_NE(s.canvas.ops[0].find("'\xC3\x98" "5'"), std::string::npos);

    // Only the first 300 characters are drawn.
    dxf::Text_ longText(kZ, kOrigin, kOrigin, std::string(400, 'x'), 20, 1, 0, 0);
    s.canvas.clear();
    s.draw(longText);
    EXPECT_NE(s.canvas.ops[0].find("'" + std::string(300, 'x') + "'"), std::string::npos);
    EXPECT_EQ(s.canvas.ops[0].find(std::string(301, 'x')), std::string::npos);
}

// WriteDxf emits CR LF separated groups with three decimals. A left aligned text writes no
// alignment point (11/21/31) and no justification (72); a right aligned one writes both.
TEST(DxfText, WritesAlignmentOnlyWhenJustified) {
    dxf::Text_ left(kZ, {1, 2, 0}, kOrigin, "A", 2.5, 7, 0, 45);
    std::string out;
    left.WriteDxf(out, "0");
    EXPECT_EQ(out.find("\r\n11\r\n"), std::string::npos);
    EXPECT_EQ(out.find("\r\n72\r\n"), std::string::npos);
    EXPECT_NE(out.find("40\r\n2.500\r\n1\r\nA\r\n"), std::string::npos);
    dxf::Text_ right(kZ, {1, 2, 0}, {5, 2, 0}, "A", 2.5, 7, 2, 0);
    out.clear();
    right.WriteDxf(out, "0");
    EXPECT_NE(out.find("11\r\n5.000\r\n21\r\n2.000\r\n31\r\n0.000\r\n72\r\n2\r\n"), std::string::npos);
    EXPECT_EQ(left.Dump(), "Text_\r\nWCS\r\n(1.00, 2.00, 0.00)\r\nText \tA\r\nTextHeight = 2.500");
}

// Flag 1 hides the attribute from drawing, yet WriteDxf still writes it with group 70 set to 1,
// and Dump ends in "Invisible". An ATTDEF is never drawn but is written with its prompt in group
// 3.
TEST(DxfAttrib, AnInvisibleAttributeIsWrittenButNotDrawn) {
    Scene s;
    auto hidden = attrib("M4", 1);
    auto shown = attrib("M5", 0);
    s.draw(*hidden);
    EXPECT_TRUE(s.canvas.ops.empty());
    s.draw(*shown);
    EXPECT_EQ(s.canvas.ops.size(), 1u);
    std::string out;
    hidden->WriteDxf(out, "0");
    EXPECT_NE(out.find("1\r\nM4\r\n2\r\nTAG\r\n70\r\n1\r\n"), std::string::npos);
    EXPECT_EQ(hidden->Dump(), "Attrib_\r\nWCS\r\n(0.00, 0.00, 0.00)\r\nText \tM4\r\nTextHeight = 1.000\r\nTag \tTAG\r\nInvisible");
    dxf::Attdef_ def(kZ, kOrigin, kOrigin, "TAG", "M4", "Size?", 0, 0, 1.0, 1, 0.0);
    s.canvas.clear();
    s.draw(def);
    EXPECT_TRUE(s.canvas.ops.empty());
    out.clear();
    def.WriteDxf(out, "0");
    EXPECT_NE(out.find("0\r\nATTDEF\r\n"), std::string::npos);
    EXPECT_NE(out.find("3\r\nSize?\r\n"), std::string::npos);
}

// A block list holding one block of the given name and base point.
struct Blocks {
    // The list owns the blocks; add returns a raw pointer that stays valid as long as the list.
    dxf::Entity_List list{"Block_"};
    dxf::Block_* add(const std::string& name, Point3D base = kOrigin) {
        auto b = std::make_unique<dxf::Block_>(name, base);
        dxf::Block_* p = b.get();
        list.Add(std::move(b));
        return p;
    }
};

// The block holds a line of zero length at base + (1, 0), and the default view negates y, so
// moveTo shows the placed point. Base (5, 5) is subtracted first, so (6, 5) lands on (11, 20). For
// the extruded row, extrusion (0, 0, -1) turns the insert's x axis to -x, so (11, 20) comes out as
// (-11, 20).
TEST(DxfInsert, PlacesBlockPointsScaledThenTurnedThenMoved) {
    struct Row {
        const char* name;
        Point3D base, scale;
        double rotation;
        Point3D insertion;
        const char* op;
    } rows[] = {
        {"plain", kOrigin, {1, 1, 1}, 0, {10, 20, 0}, "moveTo (11,-20)"},
        {"base point lands on the insertion point", {5, 5, 0}, {1, 1, 1}, 0, {10, 20, 0}, "moveTo (11,-20)"},
        // (1, 0) scaled by (2, 1) is (2, 0), turned a quarter (0, 2): scaling
        // comes first, so unequal scales stay along the block's own axes.
        {"scale before rotation", kOrigin, {2, 1, 1}, 90, {10, 20, 0}, "moveTo (10,-22)"},
        {"mirrored by a negative scale", kOrigin, {-1, 1, 1}, 0, {10, 20, 0}, "moveTo (9,-20)"},
        {"mirrored by its extrusion", kOrigin, {1, 1, 1}, 0, {10, 20, 0}, "moveTo (-11,-20)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Blocks blocks;
        dxf::Block_* b = blocks.add("B", r.base);
        b->Add(std::make_unique<dxf::Line_>(AddPoints(r.base, {1, 0, 0}), AddPoints(r.base, {1, 0, 0}), 1));
        const Point3D extrusion = std::string(r.name) == "mirrored by its extrusion" ? Point3D{0, 0, -1} : kZ;
        dxf::Insert_ ins(extrusion, r.insertion, r.scale, r.rotation, 1, {}, "B");
        ins.SetBlockList(&blocks.list);
        Scene s;
        s.draw(ins);
        // A single line draws as a moveTo plus one more operation.
        ASSERT_EQ(s.canvas.ops.size(), 2u);
        EXPECT_EQ(s.canvas.ops[0], r.op);
    }
}

// The text at (1, 0) is scaled to (2, 0), turned to (0, 2), moved to (10, 2) and drawn at scale 10
// as (100, -20). The attribute is drawn first, at its own (3, 3) with height 1, untouched by the
// insert's scale and turn.
TEST(DxfInsert, TextsFollowTheirInsertAttributesStayWhereTheyAre) {
    Blocks blocks;
    dxf::Block_* b = blocks.add("B");
    b->Add(std::make_unique<dxf::Text_>(kZ, Point3D{1, 0, 0}, kOrigin, "T", 1.0, 1, 0, 0.0));
    std::vector<std::unique_ptr<dxf::Attrib_>> attributes;
    attributes.push_back(attrib("A", 0, {3, 3, 0}));
    dxf::Insert_ ins(kZ, {10, 0, 0}, {2, 2, 2}, 90, 1, std::move(attributes), "B");
    ins.SetBlockList(&blocks.list);
    Scene s;
    s.view = {10, 0, 0};
    s.draw(ins);
    // The attribute at its own (3, 3), height 1; the text at (10, 2) turned
    // a quarter and twice as high.
    EXPECT_EQ(s.canvas.ops, (Ops{"text (30,-30) 'A' h=12 esc=0 left", "text (100,-20) 'T' h=22 esc=900 left"}));
}

// Scales of 1 and a rotation of 0 are left out, and without attributes group 66 is 0 and no SEQEND
// follows. With attributes, 66 is 1, the ATTRIB entries follow directly, and SEQEND closes them.
TEST(DxfInsert, WritesScaleRotationAndAttributesOnlyWhenThere) {
    Blocks blocks;
    blocks.add("B");
    dxf::Insert_ plain(kZ, {1, 2, 0}, {1, 1, 1}, 0, 1, {}, "B");
    std::string out;
    plain.WriteDxf(out, "0");
    for (const char* code : {"\r\n41\r\n", "\r\n42\r\n", "\r\n43\r\n", "\r\n50\r\n", "SEQEND"})
        EXPECT_EQ(out.find(code), std::string::npos) << code;
    EXPECT_NE(out.find("2\r\nB\r\n"), std::string::npos);
    EXPECT_NE(out.find("66\r\n0\r\n"), std::string::npos);

    std::vector<std::unique_ptr<dxf::Attrib_>> attributes;
    attributes.push_back(attrib("V"));
    dxf::Insert_ full(kZ, {1, 2, 0}, {2, 1, 1}, 30, 1, std::move(attributes), "B");
    out.clear();
    full.WriteDxf(out, "0");
    EXPECT_NE(out.find("41\r\n2.000\r\n42\r\n1.000\r\n43\r\n1.000\r\n50\r\n30.000\r\n66\r\n1\r\n0\r\nATTRIB"),
              std::string::npos);
    EXPECT_NE(out.find("0\r\nSEQEND\r\n"), std::string::npos);
}

// The limit is checked in the Insert_ constructor, which throws for the seventeenth attribute.
TEST(DxfInsert, KeepsSixteenAttributesAndRefusesMore) {
    for (int count : {16, 17}) {
        std::vector<std::unique_ptr<dxf::Attrib_>> attributes;
        for (int i = 0; i < count; ++i) attributes.push_back(attrib("v"));
        // The lambda moves the vector away, so each count builds its own vector first.
        auto make = [&] { dxf::Insert_ ins(kZ, kOrigin, {1, 1, 1}, 0, 1, std::move(attributes), ""); };
        if (count == 16) {
            EXPECT_NO_THROW(make());
        } else {
            try {
                make();
                ADD_FAILURE() << "17 attributes accepted";
            } catch (const dxf::DXF_exception& e) {
                EXPECT_STREQ(e.what(), "This version only handles 16 ATTRIBs");
            }
        }
    }
}

// An unknown name throws at SetBlockList, not at construction.
TEST(DxfInsert, AnUnknownBlockFailsWhenBoundAndNamesTheBlock) {
    Blocks blocks;
    blocks.add("A");
    dxf::Insert_ ins(kZ, kOrigin, {1, 1, 1}, 0, 1, {}, "Missing");
    try {
        ins.SetBlockList(&blocks.list);
        ADD_FAILURE() << "bound to a block that is not there";
    } catch (const dxf::DXF_exception& e) {
        EXPECT_STREQ(e.what(), "Block reference Missing not found");
    }
    // Names are compared with their letter case.
    dxf::Insert_ lower(kZ, kOrigin, {1, 1, 1}, 0, 1, {}, "a");
    // Names are compared case-sensitively: "a" does not find block "A".
    EXPECT_THROW(lower.SetBlockList(&blocks.list), dxf::DXF_exception);
}

TEST(DxfInsert, ABlockThatInsertsItselfIsRefusedAndDrawingStaysBounded) {
    Blocks blocks;
    dxf::Block_* a = blocks.add("A");
    dxf::Block_* b = blocks.add("B");
    // A holds an insert of B, B one of A: bound one by one, each finds its block.
    auto toB = std::make_unique<dxf::Insert_>(kZ, Point3D{1, 0, 0}, Point3D{1, 1, 1}, 0, 1,
                                              std::vector<std::unique_ptr<dxf::Attrib_>>{}, "B");
    auto toA = std::make_unique<dxf::Insert_>(kZ, Point3D{1, 0, 0}, Point3D{1, 1, 1}, 0, 1,
                                              std::vector<std::unique_ptr<dxf::Attrib_>>{}, "A");
    // Both inserts are bound before the blocks hold them, so no loop exists yet and each binding
    // succeeds.
    toB->SetBlockList(&blocks.list);
    toA->SetBlockList(&blocks.list);
    a->Add(std::move(toB));
    b->Add(std::move(toA));
    a->Add(std::make_unique<dxf::Point_>(kZ, kOrigin, 1));

    // Only binding an insert to A, once A and B insert each other, finds the loop.
    dxf::Insert_ outer(kZ, kOrigin, {1, 1, 1}, 0, 1, {}, "A");
    try {
        outer.SetBlockList(&blocks.list);
        ADD_FAILURE() << "a loop of blocks was bound";
    } catch (const dxf::DXF_exception& e) {
        EXPECT_NE(std::string(e.what()).find("inserts itself"), std::string::npos) << e.what();
    }
    // Drawn anyway, the loop ends at the depth bound: the point of A shows
    // once for every second level.
    Scene s;
    s.draw(outer);
    // The expected count says each appearance of A's point gives four canvas operations.
    EXPECT_EQ(s.canvas.ops.size(), 4u * (dxf::kMaxInsertDepth / 2));
}

TEST(DxfBlock, HighlightsItsEntitiesAndDescribesItself) {
    Blocks blocks;
    dxf::Block_* b = blocks.add("B", {5, 5, 0});
    b->Add(std::make_unique<dxf::Point_>(kZ, Point3D{5, 5, 0}, 1));
    // SetTempColour recolours every entity inside the block, and RestoreColour gives back each
    // one's own colour, here 0x0000FF for colour 1.
    b->SetTempColour(0x00FF00);
    EXPECT_EQ(b->entities()[0]->colour(), 0x00FF00u);
    b->RestoreColour();
    EXPECT_EQ(b->entities()[0]->colour(), 0x0000FFu);
    dxf::Insert_ ins(kZ, {1, 1, 0}, {1, 1, 1}, 0, 1, {}, "B");
    ins.SetBlockList(&blocks.list);
    EXPECT_EQ(ins.Dump(),
              "Insert_\r\nOCS Axis (0.00, 0.00, 1.00)\r\n(1.00, 1.00, 0.00)\r\nBlock \tB\r\nScaling\t(1.00, 1.00, 1.00)"
              "\r\nRotation\t0.000\r\nAttribs \t0\r\n\r\n----BLOCK-----\r\nName :\tB\r\nBase :\t(5.00, 5.00, 0.00)"
              "\r\n\r\nPoint_\r\nWCS\r\n(5.00, 5.00, 0.00)\r\n---ENDBLOCK---");
    std::string out;
    b->WriteDxf(out, "0");
    // The block header carries layer 0, the name, flags 70 = 0 and the base point before its
    // entities; ENDBLK closes the block.
    EXPECT_EQ(out.rfind("0\r\nBLOCK\r\n8\r\n0\r\n2\r\nB\r\n70\r\n0\r\n10\r\n5.000", 0), 0u);
    EXPECT_NE(out.find("0\r\nENDBLK\r\n"), std::string::npos);
    // The block answers 1e9 even though its point at (5, 5) is about 7.07 from the origin.
    EXPECT_EQ(b->DistanceTo({0, 0, 0}), 1e9);
}

}  // namespace

// Guards the reader's sections and tables, its messages (scripted message
// boxes) and the fixture files, among them files in the style of common CAD
// exports. A new fixture gets a row in FixturesReadAsExported.
#include <gtest/gtest.h>

#include <algorithm>

#include "dxf/DXF_read.h"
#include "picture/liblock.h"
#include "tests/dxf/dxf_files.h"

namespace {

using dxftest::entitiesFile;
using dxftest::lines;
using dxftest::loadBytes;
using dxftest::loadFile;
using dxftest::MessageScript;

// The closing error text the reader shows when it got no usable ENTITIES section; the missing
// file, the bad code line and the truncated polyline all end with it.
const char* const kNoEntities = "No Entities or invalid Entities section in DXF file";

// Six groups: a LINE on the given layer from (x, 0) to (x, 1). std::to_string writes six decimals,
// so x = 1 puts "1.000000" on both x lines.
std::string lineEntity(const std::string& layer, double x) {
    const std::string v = std::to_string(x);
    return lines({"0", "LINE", "8", layer, "10", v, "20", "0", "11", v, "21", "1"});
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A file that cannot be opened still yields a drawing: one warning box with an OK button, outcome
// Failed, no layers, and the file name reduced to its last path part.
TEST(DxfReader, AMissingFileEndsWithoutEntities) {
    MessageScript boxes;
    auto l = loadFile("/nonexistent/folder/part.dxf");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "DXF Read Error");
    EXPECT_EQ(boxes.shown[0].text, kNoEntities);
    EXPECT_EQ(boxes.shown[0].flags, plat::kMbOk | plat::kMbIconWarning);
    EXPECT_EQ(l.report.outcome, dxf::ReadOutcome::Failed);
    EXPECT_EQ(l.drawing->layerCount(), 0u);
    EXPECT_EQ(l.drawing->fileName(), "part.dxf");
}

// Each row gives the expected count per entity class name and the captions of every box shown, in
// order; an empty list means the read ran without a single box.
TEST(DxfReader, FixturesReadAsExported) {
    struct Row {
        const char* file;
        std::vector<std::pair<const char*, size_t>> counts;
        std::vector<std::string> captions;  // message boxes shown
    } rows[] = {
        {"r12_all_entities.dxf",
         {{"Line_", 2}, {"Circle_", 2}, {"Arc_", 4}, {"Point_", 1}, {"Text_", 2}, {"Solid_", 1}, {"Face3D_", 1},
          {"Polyline_", 3}, {"Polygon_mesh_", 1}, {"Polyface_mesh_", 1}, {"Insert_", 2}, {"Block_", 3}},
         {}},
        {"r12_cad_export_crlf.dxf",
         {{"Line_", 3}, {"Arc_", 3}, {"Circle_", 1}, {"Polyline_", 1}, {"Text_", 1}, {"Block_", 2}},
         {}},
        {"r12_entities_only.dxf", {{"Line_", 1}, {"Circle_", 1}}, {}},
        // A later version carries a CLASSES section, which hides every section after it.
        {"r2000_with_classes.dxf", {{"Line_", 0}, {"Block_", 0}}, {"DXF Read Error"}},
    };
    // A fresh MessageScript per row, so the captions compared belong to this file only.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        MessageScript boxes;
        auto l = loadFile(dxftest::fixturePath(r.file));
        for (const auto& [cls, n] : r.counts) EXPECT_EQ(l.count(cls), n) << cls;
        EXPECT_EQ(boxes.captions(), r.captions);
        EXPECT_EQ(l.drawing->fileName(), r.file);
        // Every entity that was read is drawn once, so a broken model fails here even when the
        // counts match.
        l.drawAll(10.0);
    }
}

// The same fixture read through the file source and as one string must agree on drawn output,
// skipped names, line count and number of messages.
TEST(DxfReader, FilesReadAsTheirBytesInMemory) {
    // The file source reads ahead; what it delivers equals the bytes, also
    // after the section searches went back.
    for (const char* name : {"r12_all_entities.dxf", "r12_cad_export_crlf.dxf", "r12_entities_only.dxf",
                             "r2000_with_classes.dxf"}) {
        SCOPED_TRACE(name);
        MessageScript boxes;
        auto fromFile = loadFile(dxftest::fixturePath(name));
        // zvktest::readFile gives the whole file as bytes, which loadBytes then reads from memory.
        auto fromMemory = loadBytes(zvktest::readFile(dxftest::fixturePath(name)));
        EXPECT_EQ(fromFile.drawAll(7.0), fromMemory.drawAll(7.0));
        EXPECT_EQ(fromFile.skipped, fromMemory.skipped);
        EXPECT_EQ(fromFile.report.lines, fromMemory.report.lines);
        EXPECT_EQ(fromFile.report.messages.size(), fromMemory.report.messages.size());
    }
}

TEST(DxfReader, CadExportKeepsLayersColoursTextsAndExtents) {
    MessageScript boxes;
    auto l = loadFile(dxftest::fixturePath("r12_cad_export_crlf.dxf"));
    // The expected extents come from the file's own header values.
    EXPECT_TRUE(dxf::PointsEqual(l.drawing->GetExtMin(), {-5, -12.5, 0}));
    EXPECT_TRUE(dxf::PointsEqual(l.drawing->GetExtMax(), {105, 62.5, 0}));
    auto linesRead = l.all<dxf::Line_>("Line_");
    ASSERT_EQ(linesRead.size(), 3u);
    // Colour values hold red in the lowest byte: 0x0000FF is red and 0x00FF00 is green.
    EXPECT_EQ(linesRead[0]->colour(), 0x0000FFu);  // layer KONTUR is red
    auto texts = l.all<dxf::Text_>("Text_");
    ASSERT_EQ(texts.size(), 1u);
    // The text keeps the file's 8-bit bytes unchanged; conversion happens only when it is drawn.
    EXPECT_EQ(texts[0]->text(), "\xD8 12 H7 Gr\xFC\xDF" "e");  // the file's own bytes
    EXPECT_EQ(texts[0]->colour(), 0x00FF00u);                   // layer MASSE is green
    // An ELLIPSE lands in the skipped list without any box, and the read still counts as Complete.
    EXPECT_TRUE(contains(l.skipped, "ELLIPSE"));
    EXPECT_EQ(l.report.outcome, dxf::ReadOutcome::Complete);
}

TEST(DxfReader, AllEntitiesFixtureKeepsBlocksAttributesAndTheMirroredArc) {
    MessageScript boxes;
    auto l = loadFile(dxftest::fixturePath("r12_all_entities.dxf"));
    // This writer puts a handle before each layer's name: such entries make
    // no layer, so entities on them keep the colour of a new layer (0).
    auto points = l.all<dxf::Point_>("Point_");
    ASSERT_EQ(points.size(), 1u);
    // An entity on such a layer gets colour 0x000000.
    EXPECT_EQ(points[0]->colour(), 0x000000u);
    bool mirroredArcFound = false;
    // Picks the one arc centred at x = 10 with radius 4.
    for (auto* a : l.all<dxf::Arc_>("Arc_"))
        if (a->point().x == 10.0 && a->radius() == 4.0) {
            mirroredArcFound = true;
            // Angles are held in radians; converted to degrees they must read 90 to 150, and the
            // arc must hold no OCS matrix.
            EXPECT_NEAR(a->startAngle() * 180 / 3.14159265358979, 90.0, 1e-9);
            EXPECT_NEAR(a->endAngle() * 180 / 3.14159265358979, 150.0, 1e-9);
            EXPECT_EQ(a->ocsMatrix(), nullptr);
        }
    EXPECT_TRUE(mirroredArcFound);
    dxf::Block_* screw = l.block("SCREW");
    ASSERT_NE(screw, nullptr);
    auto inserts = l.all<dxf::Insert_>("Insert_");
    ASSERT_EQ(inserts.size(), 2u);
    // Both the lookup by name and the insert's binding must give the very same Block_ object.
    EXPECT_EQ(inserts[0]->block(), screw);
    EXPECT_EQ(inserts[0]->attributes().size(), 1u);
    EXPECT_EQ(inserts[0]->attributes()[0]->value(), "M4x10");
}

TEST(DxfReader, SectionsBeforeEntitiesAreOptional) {
    MessageScript boxes;
    // The file opens directly with a BLOCKS section, with no HEADER or TABLES before it;
    // entitiesFile adds the ENTITIES section after it.
    const std::string bytes = lines({"0", "SECTION", "2", "BLOCKS", "0", "BLOCK", "8", "0", "2", "B", "10", "0", "20",
                                     "0", "0", "CIRCLE", "8", "0", "10", "0", "20", "0", "40", "1", "0", "ENDBLK", "0",
                                     "ENDSEC"}) +
                              entitiesFile(lines({"0", "INSERT", "8", "L", "2", "B", "10", "5", "20", "5"}));
    auto l = loadBytes(bytes);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(l.count("Block_"), 1u);
    ASSERT_EQ(l.count("Insert_"), 1u);
    EXPECT_EQ(l.all<dxf::Insert_>("Insert_")[0]->block(), l.block("B"));
}

// Worked numbers for the missing case: the line spans (1, 1) to (4, 5) and the circle at (-2, -3)
// with radius 1.5 reaches -3.5 and -4.5, so min (-3.5, -4.5) and max (4, 5). An EXTMIN of exactly
// (0, 0) counts as missing, so its given EXTMAX of (2, 2) is widened too. Values both given stand,
// even though the entities reach beyond them.
TEST(DxfReader, MissingExtentsAreWidenedOverTheEntitiesAndTheOrigin) {
    struct Row {
        const char* name;
        std::string header;
        dxf::Point3D min, max;
    } rows[] = {
        {"no header", "", {-3.5, -4.5, 0}, {4, 5, 0}},
        {"EXTMIN exactly zero",
         lines({"0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", "0", "20", "0", "9", "$EXTMAX", "10", "2", "20",
                "2", "0", "ENDSEC"}),
         {-3.5, -4.5, 0}, {4, 5, 0}},
        {"both given",
         lines({"0", "SECTION", "2", "HEADER", "9", "$EXTMIN", "10", "-1", "20", "-1", "30", "9", "9", "$EXTMAX", "10",
                "1", "20", "1", "0", "ENDSEC"}),
         {-1, -1, 0}, {1, 1, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        auto l = loadBytes(r.header + entitiesFile(lines({"0", "LINE", "8", "0", "10", "1", "20", "1", "11", "4",
                                                          "21", "5", "0", "CIRCLE", "8", "0", "10", "-2", "20", "-3",
                                                          "40", "1.5"})));
        EXPECT_TRUE(dxf::PointsEqual(l.drawing->GetExtMin(), r.min));
        EXPECT_TRUE(dxf::PointsEqual(l.drawing->GetExtMax(), r.max));
    }
}

// A code line "10 " fails as a code, which ends the section instead of only the entity.
TEST(DxfReader, ACodeLineWithATrailingBlankEndsTheSection) {
    MessageScript boxes;
    auto l = loadBytes(entitiesFile(lineEntity("0", 1) + lines({"0", "LINE", "8", "0", "10 ", "1.5", "20", "0"}) +
                                    lineEntity("0", 3)));
    EXPECT_EQ(boxes.captions(), (std::vector<std::string>{"DXF read error warning", "DXF Read Error"}));
    EXPECT_EQ(boxes.shown[0].text, dxftest::atLine("Error reading LINE entity", 21));
    EXPECT_EQ(boxes.shown[1].text, kNoEntities);
    // The third LINE, after the bad one, is lost.
    EXPECT_EQ(l.count("Line_"), 1u);  // what was read before stays
}

TEST(DxfReader, ABadNumberIsAWarningAndOkGoesOn) {
    const std::string bytes = entitiesFile(lineEntity("0", 1) +
                                           lines({"0", "LINE", "8", "0", "10", "1,5", "20", "0"}) + lineEntity("0", 3));
    {
        MessageScript boxes;
        auto l = loadBytes(bytes);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, "DXF read error warning");
        EXPECT_EQ(boxes.shown[0].flags, plat::kMbOkCancel);
        EXPECT_EQ(boxes.shown[0].text, dxftest::atLine("Invalid Floating point conversion", 22));
        EXPECT_EQ(l.count("Line_"), 2u);
        EXPECT_EQ(l.report.outcome, dxf::ReadOutcome::Complete);
        ASSERT_EQ(l.report.messages.size(), 1u);
        // The report keeps the button that answered each message.
        EXPECT_EQ(l.report.messages[0].answer, plat::kIdOk);
    }
    {
        MessageScript boxes;
        boxes.answers = {plat::kIdCancel};
        auto l = loadBytes(bytes);
        EXPECT_EQ(boxes.captions(), (std::vector<std::string>{"DXF read error warning", "DXF Read Error"}));
        EXPECT_EQ(boxes.shown[1].text, "User aborted");
        EXPECT_EQ(l.count("Line_"), 1u);
        EXPECT_EQ(l.report.outcome, dxf::ReadOutcome::Aborted);
    }
}

// Only the LAYER table turns into data. Viewport entries are skipped by name until an *ACTIVE
// entry, after which the rest of the table is passed over unnamed; a line type table is skipped by
// its table name.
TEST(DxfReader, TablesGiveLayerColoursAndPassOverTheRest) {
    MessageScript boxes;
    const std::string tables =
        lines({"0", "SECTION", "2", "TABLES",
               // A viewport table without *ACTIVE ends at its ENDTAB.
               "0", "TABLE", "2", "VPORT", "0", "VPORT", "2", "MYVIEW", "0", "ENDTAB",
               // One with *ACTIVE passes over the rest of its entries.
               "0", "TABLE", "2", "VPORT", "0", "VPORT", "2", "*ACTIVE", "0", "VPORT", "2", "AFTER", "0", "ENDTAB",
               "0", "TABLE", "2", "LTYPE", "0", "LTYPE", "2", "DASHED", "0", "ENDTAB",
               "0", "TABLE", "2", "LAYER", "0", "LAYER", "2", "RED", "62", "1", "0", "LAYER", "70", "0", "62", "3",
               "0", "ENDTAB", "0", "ENDSEC"});
    auto l = loadBytes(tables + entitiesFile(lineEntity("RED", 1)));
    EXPECT_TRUE(boxes.shown.empty());
    // The entry without a name made no layer; its colour went to RED.
    ASSERT_EQ(l.drawing->layerCount(), 1u);
    // The second LAYER entry has no name group, so its 62 colour 3 overwrote RED's 1; colour
    // number 3 draws as 0x00FF00.
    EXPECT_EQ(l.drawing->layer(0)->colourNumber(), 3);
    EXPECT_EQ(l.all<dxf::Line_>("Line_")[0]->colour(), 0x00FF00u);
    EXPECT_TRUE(contains(l.skipped, "MYVIEW"));
    EXPECT_FALSE(contains(l.skipped, "AFTER"));
    EXPECT_TRUE(contains(l.skipped, "LTYPE"));
}

TEST(DxfReader, AnUndefinedBlockIsAWarningAndOkGoesOn) {
    MessageScript boxes;
    auto l = loadBytes(entitiesFile(lines({"0", "INSERT", "8", "0", "2", "NOPE", "10", "1", "20", "1"}) +
                                    lineEntity("0", 3)));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              dxftest::atLine("Cannot reference an undefined BLOCK\r\n\r\n(File may not have been saved with BLOCKs)\r\n",
                              16));
    // The failing insert is dropped, and the LINE after it is still read.
    EXPECT_EQ(l.count("Insert_"), 0u);
    EXPECT_EQ(l.count("Line_"), 1u);
}

TEST(DxfReader, OtherEntitiesAreSkippedByName) {
    MessageScript boxes;
    auto l = loadBytes(entitiesFile(lines({"0", "LWPOLYLINE", "8", "0", "90", "2", "10", "0", "20", "0", "10", "1",
                                           "20", "1", "0", "ELLIPSE", "8", "0", "10", "0", "20", "0"}) +
                                    lineEntity("0", 3)));
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(contains(l.skipped, "LWPOLYLINE"));
    EXPECT_TRUE(contains(l.skipped, "ELLIPSE"));
    EXPECT_EQ(l.count("Line_"), 1u);
}

// The file stops in the middle of the second VERTEX, with no SEQEND, ENDSEC or EOF after it.
TEST(DxfReader, ATruncatedPolylineEndsTheReadAndKeepsWhatCameBefore) {
    MessageScript boxes;
    const std::string bytes = lines({"0", "SECTION", "2", "ENTITIES"}) + lineEntity("0", 1) +
                              lines({"0", "POLYLINE", "8", "0", "66", "1", "0", "VERTEX", "8", "0", "10", "1", "20",
                                     "1", "0", "VERTEX", "8", "0", "10", "2"});
    auto l = loadBytes(bytes);
    EXPECT_EQ(boxes.captions(), (std::vector<std::string>{"DXF read error warning", "DXF Read Error"}));
    // Only the start of the text is checked, since the line number that follows depends on where
    // the input ran out.
    EXPECT_EQ(boxes.shown[0].text.rfind("Error reading POLYLINE entity", 0), 0u);
    EXPECT_EQ(boxes.shown[1].text, kNoEntities);
    EXPECT_EQ(l.count("Line_"), 1u);
    EXPECT_EQ(l.count("Polyline_"), 0u);
}

TEST(DxfReader, EveryCutOfAnExportKeepsWhatCameBefore) {
    // Cut the CAD export anywhere: no crash, never more than the whole file
    // gives, and a read that ends early always says so.
    const std::string whole = zvktest::readFile(dxftest::fixturePath("r12_cad_export_crlf.dxf"));
    MessageScript boxes;
    // The last ENDSEC closes the ENTITIES section; any cut before it leaves that section
    // unfinished.
    const size_t entitiesEnd = whole.rfind("ENDSEC");
    // Steps of 37 bytes land cuts inside values, codes and CR LF pairs alike.
    for (size_t cut = 0; cut < whole.size(); cut += 37) {
        SCOPED_TRACE(cut);
        // One script serves every cut; its record of boxes is cleared before each read.
        boxes.shown.clear();
        auto l = loadBytes(whole.substr(0, cut));
        // A cut file may lose entities but must never add any: the whole file holds 3 lines and 3
        // arcs.
        EXPECT_LE(l.count("Line_"), 3u);
        EXPECT_LE(l.count("Arc_"), 3u);
        if (cut < entitiesEnd) {
            EXPECT_EQ(l.report.outcome, dxf::ReadOutcome::Failed);
        }
        l.drawAll();
    }
}

// The hook records whether this thread held the library lock while each box was up. It is taken
// twice through nested guards, and both levels must be released for the box and taken again
// afterwards.
TEST(DxfReader, MessageBoxesRunWithTheLibraryLockReleased) {
    MessageScript boxes;
    std::vector<bool> heldDuringBox;
    plat::setMessageBoxHook([&](const std::string&, const std::string&, int) {
        heldDuringBox.push_back(kxb::libraryLock().heldByThisThread());
        return static_cast<int>(plat::kIdOk);
    });
    {
        kxb::LibGuard outer;
        kxb::LibGuard nested;
        // The value "x" fails and the input ends right after it, so two boxes come up: the
        // warning, then the read error.
        loadBytes(lines({"0", "SECTION", "2", "ENTITIES", "0", "LINE", "8", "0", "10", "x"}));
        EXPECT_TRUE(kxb::libraryLock().heldByThisThread());
    }
    EXPECT_EQ(heldDuringBox, (std::vector<bool>{false, false}));
    EXPECT_FALSE(kxb::libraryLock().heldByThisThread());
}

}  // namespace

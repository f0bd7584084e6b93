// Guards the exchange of screen objects with DXF files: the text written
// (groups, number format, colour numbers, the drawing's content before it)
// and the objects made when reading it back. Add a round-trip object to
// RoundTripKeepsPlacesAndColours, a reading case as a small DXF text below.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ZVK_KXBd.h"
#include "dxf/DXF_read.h"
#include "station/hd_dxf_objects.h"
#include "tests/dxf/dxf_test_support.h"
#include "tests/support/overlay_fixture.h"

namespace zvktest {
namespace {

constexpr int32_t kRed = 0x0000FF, kYellow = 0x00FFFF, kGreen = 0x00FF00, kBlue = 0xFF0000, kMagenta = 0xFF00FF;

// Lines joined with LF, as another program may write them.
std::string dxfLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

std::string crlf(const std::string& lf) {
    std::string s;
    for (char c : lf) {
        if (c == '\n') s += '\r';
        s += c;
    }
    return s;
}

struct RealWorld {
    int32_t colour = 0;
    float angle = 0, radius = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

class ObjectsDxfTest : public OverlayTest {
protected:
    static std::string path(const std::string& name) { return plat::dataDir() + "/" + name; }

    static std::vector<int32_t> slotsOfKind(int32_t kind) {
        kxb::LibGuard guard;
        std::vector<int32_t> found;
        for (int32_t n = 1; n <= scro::kLastSlot; ++n)
            if (scro::Slot(n)->inUse && scro::Slot(n)->kind == kind) found.push_back(n);
        return found;
    }
    static RealWorld realWorld(int32_t nr) {
        RealWorld r;
        EXPECT_EQ(SCR_GETOBJECTPARAMSREALWORLD(nr, &r.colour, &r.angle, &r.radius, &r.x1, &r.y1, &r.x2, &r.y2), 0);
        return r;
    }
    static int32_t goniometer(int32_t colour, float x1, float y1, float x2, float y2, float angle) {
        float x = 0, y = 0;
        const int32_t nr = SCR_DEFINEGONIOMETER(0, 0, 1, &x, &y);
        SCR_SETOBJECTPARAMSREALWORLD(nr, colour, angle, 0, x1, y1, x2, y2);
        return nr;
    }
    static int32_t radiusMeter(int32_t colour, float x, float y, float radius) {
        float mx = 0, my = 0;
        const int32_t nr = SCR_DEFINERADIUSMETER(0, 0, 1, &mx, &my);
        SCR_SETOBJECTPARAMSREALWORLD(nr, colour, 0, radius, x, y, 0, 0);
        return nr;
    }
    static void setChain(const std::vector<scro::ChainPoint>& points, int32_t colour = kRed) {
        kxb::LibGuard guard;
        scro::ScreenObjectStore& st = scro::Store();
        std::copy(points.begin(), points.end(), st.chainPoints.begin());
        st.chainCount = static_cast<int32_t>(points.size());
        st.chainColour = colour;
    }
    static std::vector<scro::ChainPoint> chain() {
        kxb::LibGuard guard;
        const scro::ScreenObjectStore& st = scro::Store();
        return {st.chainPoints.begin(), st.chainPoints.begin() + st.chainCount};
    }
    static void clearStore() {
        scro::ResetObjectStore();
        setChain({});
    }
    // An empty store, then a green radius meter and a magenta window: what
    // the object file of the tables below holds.
    static void placeMeterAndWindow() {
        clearStore();
        radiusMeter(kGreen, 1.5f, -2.25f, 0.5f);
        int32_t windowNr = 0;
        SCR_DEFINEWINDOWATXY(100, 100, 200, 150, kMagenta, &windowNr);
    }
};

bool sameChain(const std::vector<scro::ChainPoint>& a, const std::vector<scro::ChainPoint>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

TEST_F(ObjectsDxfTest, ColourNumbersFollowTheTwoMaps) {
    const struct {
        int32_t colour, number;
    } written[] = {{kRed, 1}, {kYellow, 2}, {kGreen, 8}, {0xFFFF00, 4}, {kBlue, 5}, {kMagenta, 6}, {0, 7},
                   {0x123456, 7}};
    for (const auto& c : written) EXPECT_EQ(hd::DxfColourNumber(c.colour), c.number) << c.colour;
    const struct {
        int32_t number, colour;
    } read[] = {{1, kRed}, {2, kYellow}, {3, kGreen}, {8, kGreen}, {4, 0xFFFF00}, {5, kBlue}, {6, kMagenta},
                {7, 0}, {0, kRed}, {256, kRed}, {-1, kRed}};
    for (const auto& c : read) EXPECT_EQ(hd::ObjectColourOfNumber(c.number), c.colour) << c.number;
    EXPECT_EQ(hd::FormatObjectNumber(1.5), "   1.50000");
    EXPECT_EQ(hd::FormatObjectNumber(-123456.25), "-123456.25000");
}

TEST_F(ObjectsDxfTest, WrittenFileHoldsTheGroupsInMillimetres) {
    int32_t windowNr = 0;
    SCR_DEFINEWINDOWATXY(100, 100, 200, 150, kMagenta, &windowNr);
    radiusMeter(kGreen, 1.5f, -2.25f, 0.5f);
    setChain({{256, 256}, {356, 156}});
    // A comma locale must not change the numbers.
    const bool comma = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    HD_SOIDF(path("objects.dxf").c_str());
    std::setlocale(LC_ALL, "C");
    const std::string expected = crlf(dxfLines({
        "0", "SECTION", "  2", "ENTITIES",
        // window (100, 100)-(200, 150): x -1.56..-0.56 mm, y 1.56..1.06 mm
        "  0", "POLYLINE", "  8", "LAYER01", "  6", "CONTINUOUS", " 62", "     6", " 66", "     1", " 70", "     1",
        "  0", "VERTEX", "  8", "LAYER01", " 10", "  -1.56000", " 20", "   1.56000",
        "  0", "VERTEX", "  8", "LAYER01", " 10", "  -1.56000", " 20", "   1.06000",
        "  0", "VERTEX", "  8", "LAYER01", " 10", "  -0.56000", " 20", "   1.06000",
        "  0", "VERTEX", "  8", "LAYER01", " 10", "  -0.56000", " 20", "   1.56000",
        "  0", "SEQEND", "  8", "LAYER01",
        "  0", "CIRCLE", "  8", "LAYER01", "  6", "CONTINUOUS", " 62", "     8",
        " 10", "   1.50000", " 20", "  -2.25000", " 40", "   0.50000",
        "  0", "POLYLINE", "  8", "LAYER01", "  6", "CONTINUOUS", " 62", "     1", " 66", "     1", " 70", "     0",
        "  0", "VERTEX", "  8", "LAYER01", " 10", "   0.00000", " 20", "   0.00000",
        "  0", "VERTEX", "  8", "LAYER01", " 10", "   1.00000", " 20", "   1.00000",
        "  0", "SEQEND", "  8", "LAYER01",
        "  0", "ENDSEC", "  0"})) + "EOF";
    EXPECT_EQ(readFile(path("objects.dxf")), expected) << (comma ? "with a comma locale" : "C locale only");
}

TEST_F(ObjectsDxfTest, RoundTripKeepsPlacesAndColours) {
    int32_t windowNr = 0;
    SCR_DEFINEWINDOWATXY(100, 100, 200, 150, kYellow, &windowNr);
    const RealWorld gonio = realWorld(goniometer(kBlue, -0.5f, 0.25f, 0.7f, 1.45f, 45.0f));
    const RealWorld radius = realWorld(radiusMeter(kGreen, 0.12345f, -0.6789f, 0.35f));
    std::vector<scro::ChainPoint> points;
    for (int i = 0; i < 25; ++i) points.push_back({100.0f + 3 * i, 200.0f - 2 * i});
    setChain(points);
    HD_SOIDF(path("round.dxf").c_str());

    clearStore();
    HD_DFISO(path("round.dxf").c_str());

    const std::vector<int32_t> windows = slotsOfKind(scro::kMeasuringWindow);
    ASSERT_EQ(windows.size(), 1u);
    {
        kxb::LibGuard guard;
        const scro::ScreenObjectSlot& w = *scro::Slot(windows[0]);
        EXPECT_EQ(w.x1, 100);
        EXPECT_EQ(w.y1, 100);
        EXPECT_EQ(w.x2, 200);
        EXPECT_EQ(w.y2, 150);
        EXPECT_EQ(w.colour, 1);  // windows read back get the colour value 1
    }
    const std::vector<int32_t> gonios = slotsOfKind(scro::kGoniometer);
    const std::vector<int32_t> radii = slotsOfKind(scro::kRadiusMeter);
    ASSERT_EQ(gonios.size(), 1u);
    ASSERT_EQ(radii.size(), 1u);
    const RealWorld g = realWorld(gonios[0]);
    const RealWorld r = realWorld(radii[0]);
    constexpr float kFiveDecimals = 2e-5f;
    EXPECT_EQ(g.colour, kBlue);
    EXPECT_NEAR(g.x1, gonio.x1, kFiveDecimals);
    EXPECT_NEAR(g.y1, gonio.y1, kFiveDecimals);
    EXPECT_NEAR(g.x2, gonio.x2, kFiveDecimals);
    EXPECT_NEAR(g.y2, gonio.y2, kFiveDecimals);
    EXPECT_NEAR(g.angle, gonio.angle, 1e-3f);
    EXPECT_EQ(r.colour, kGreen);
    EXPECT_NEAR(r.x1, radius.x1, kFiveDecimals);
    EXPECT_NEAR(r.y1, radius.y1, kFiveDecimals);
    EXPECT_NEAR(r.radius, 0.35f, kFiveDecimals);
    EXPECT_TRUE(sameChain(chain(), points));
}

// The sections of a DXF text read as groups, as the drawing's reader takes
// them: every SECTION closed by its ENDSEC, none inside another, the names
// in order; and where the first entity of the drawing (layer "0") and the
// first object (layer "LAYER01") stand, each with the section it stands in.
struct Structure {
    bool wellFormed = true;  // no SECTION inside another, no ENDSEC outside one, none left open
    std::vector<std::string> sections;
    size_t drawingEntity = std::string::npos, firstObject = std::string::npos;  // group numbers
    std::string drawingEntityIn, firstObjectIn;
    bool endsWithEof = false;

    explicit Structure(const std::string& text) {
        std::vector<std::pair<int, std::string>> groups;
        const std::string lines = text + "\n";  // the file ends in "EOF" without a line feed
        dxf::GroupReader reader(dxf::MemorySource(lines));
        for (int code = reader.ReadGroup(); code >= 0; code = reader.ReadGroup())
            groups.emplace_back(code, std::string(reader.line()));
        bool open = false;
        std::string current;
        for (size_t i = 0; i < groups.size(); ++i) {
            const auto& [code, value] = groups[i];
            if (code == 0 && value == "SECTION") {
                wellFormed = wellFormed && !open;
                open = true;
                current = i + 1 < groups.size() && groups[i + 1].first == 2 ? groups[i + 1].second : "";
                sections.push_back(current);
            } else if (code == 0 && value == "ENDSEC") {
                wellFormed = wellFormed && open;
                open = false;
                current.clear();
            } else if (code == 8 && value == "0" && drawingEntity == std::string::npos) {
                drawingEntity = i;
                drawingEntityIn = current;
            } else if (code == 8 && value == "LAYER01" && firstObject == std::string::npos) {
                firstObject = i;
                firstObjectIn = current;
            }
        }
        wellFormed = wellFormed && !open;
        endsWithEof = !groups.empty() && groups.back() == std::pair<int, std::string>{0, "EOF"};
    }
};

size_t countOf(const dxf::DXF_Object& drawing, const char* className) {
    size_t n = 0;
    for (size_t i = 0; i < drawing.layerCount(); ++i)
        if (const dxf::Entity_List* l = drawing.layer(i)->FindList(className)) n += l->size();
    return n;
}

TEST_F(ObjectsDxfTest, WrittenFileIsOneDrawingWithEverySectionClosed) {
    const DxfText drawingLine = DxfText::line(0, 0, 1, 1);
    DxfText header, blocks, objects;
    header.g(0, "SECTION").g(2, "HEADER").g(9, "$ACADVER").g(1, "AC1009").g(0, "ENDSEC");
    blocks.g(0, "SECTION").g(2, "BLOCKS").add(DxfText::block("B", drawingLine)).g(0, "ENDSEC");
    objects.g(0, "SECTION").g(2, "OBJECTS").g(0, "DICTIONARY").g(5, "C").g(0, "ENDSEC");
    DxfText entities;
    entities.g(0, "SECTION").g(2, "ENTITIES").add(drawingLine).g(0, "ENDSEC");
    const std::string eof = "0\nEOF\n";
    const std::string endsec = "0\nENDSEC\n";
    const std::string openBlocks = blocks.str().substr(0, blocks.str().size() - endsec.size());
    const std::string whole = DxfText::file(drawingLine);
    struct Row {
        const char* name;
        std::optional<std::string> drawing;  // none: no drawing shown
        std::string kept;                    // what the written file starts with (LF line ends)
        std::vector<std::string> sections;   // of the written file
        size_t lines, blocks;                // read back: the drawing's own
    } rows[] = {
        // Blank lines after EOF do not move where the objects go.
        {"a drawing ending with its ENTITIES", whole + "\n\n", whole.substr(0, whole.size() - (endsec + eof).size()),
         {"HEADER", "ENTITIES"}, 1, 0},
        {"a drawing with a section after its ENTITIES", header.str() + entities.str() + objects.str() + eof,
         header.str() + "0\nSECTION\n2\nENTITIES\n" + drawingLine.str(), {"HEADER", "ENTITIES", "OBJECTS"}, 1, 0},
        // Without an ENTITIES section the reader refuses the drawing: the
        // objects are written alone.
        {"a drawing ending with its BLOCKS", header.str() + blocks.str() + eof, "0\nSECTION\n  2\nENTITIES\n",
         {"ENTITIES"}, 0, 0},
        {"a drawing whose last section is not closed", header.str() + openBlocks + eof,
         "0\nSECTION\n  2\nENTITIES\n", {"ENTITIES"}, 0, 0},
        {"no drawing", std::nullopt, "0\nSECTION\n  2\nENTITIES\n", {"ENTITIES"}, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        placeMeterAndWindow();
        if (r.drawing) {
            ASSERT_EQ(loadPicture(*r.drawing), 2001);
            ASSERT_TRUE(shown());
        } else {
            HD_H();
        }
        HD_SOIDF(path("objects.dxf").c_str());
        const std::string written = readFile(path("objects.dxf"));

        const Structure st(written);
        EXPECT_TRUE(st.wellFormed) << written;
        EXPECT_EQ(st.sections, r.sections) << written;
        EXPECT_TRUE(st.endsWithEof);
        EXPECT_EQ(st.firstObjectIn, "ENTITIES");
        if (r.lines > 0) {
            // The objects follow the drawing's entities, in the same section.
            EXPECT_EQ(st.drawingEntityIn, "ENTITIES");
            EXPECT_LT(st.drawingEntity, st.firstObject);
        }
        // The drawing's own text comes first, unchanged but for its line ends.
        EXPECT_EQ(written.substr(0, crlf(r.kept).size()), crlf(r.kept));

        // The project's reader takes in the drawing and the objects, without a warning.
        dxftest::MessageScript boxes;
        dxf::ReadReport report;
        const auto back = dxf::DXF_Object::ReadBuffer(written, "objects.dxf", nullptr, &report);
        EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
        EXPECT_EQ(report.outcome, dxf::ReadOutcome::Complete);
        EXPECT_EQ(countOf(*back, "Line_"), r.lines);
        EXPECT_EQ(countOf(*back, "Block_"), r.blocks);
        EXPECT_EQ(countOf(*back, "Circle_"), 1u);
        EXPECT_EQ(countOf(*back, "Polyline_"), 1u);
    }
}

// A drawing of two lines, a text and an insert of a block holding a line,
// with LF line ends and bare codes.
std::string smallDrawing() {
    DxfText entities;
    entities.add(DxfText::line(0, 0, 1, 1)).add(DxfText::text(0.5, 0.5, 0.2, "drawing"));
    entities.add(DxfText::insert("B", 1, 0, 0)).add(DxfText::line(1, 1, 2, 0));
    return DxfText::file(entities, -1, -1, 3, 3, DxfText::block("B", DxfText::line(0, 0, 0.5, 0)));
}

// Each code line of an LF text (the first line and every second after it)
// rewritten by `code`; the value lines kept.
std::string withCodes(const std::string& lf, const std::function<std::string(const std::string&)>& code) {
    std::string out;
    bool isCode = true;
    for (size_t from = 0; from < lf.size();) {
        const size_t end = lf.find('\n', from);
        const std::string l = lf.substr(from, end - from);
        out += (isCode ? code(l) : l) + "\n";
        isCode = !isCode;
        from = end + 1;
    }
    return out;
}

std::string lineEnds(const std::string& lf, const std::string& end) {
    std::string out;
    for (char c : lf) out += c == '\n' ? end : std::string(1, c);
    return out;
}

// A drawing the reader reads the same whatever its line ends and however
// its codes are written: the written file holds it, with the objects in its
// ENTITIES section, and the reader takes both back.
TEST_F(ObjectsDxfTest, TheDrawingIsWrittenAsTheReaderReadsItWhateverItsLineFormat) {
    const std::string lf = smallDrawing();
    auto zeros = [](const std::string& c) { return std::string(4 - std::min<size_t>(c.size(), 4), '0') + c; };
    auto blanks = [](const std::string& c) { return std::string(3 - std::min<size_t>(c.size(), 3), ' ') + c; };
    const std::string bom = "\xEF\xBB\xBF";
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"LF", lf},
        {"CR LF", lineEnds(lf, "\r\n")},
        {"LF CR CR", lineEnds(lf, "\n\r\r")},
        {"codes with leading zeros", withCodes(lf, zeros)},
        {"codes with leading blanks", withCodes(lf, blanks)},
        {"codes with leading blanks and zeros", withCodes(lf, [&](const std::string& c) { return "  " + zeros(c); })},
        {"a byte-order mark", bom + lf},
        {"all at once", bom + lineEnds(withCodes(lf, [&](const std::string& c) { return "  " + zeros(c); }), "\n\r\r")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dxftest::MessageScript boxes;
        placeMeterAndWindow();
        ASSERT_EQ(loadPicture(r.bytes), 2001);
        ASSERT_EQ(hd::WorkingCopy(), r.bytes);
        HD_SOIDF(path("objects.dxf").c_str());
        const std::string written = readFile(path("objects.dxf"));

        const Structure st(written);
        EXPECT_TRUE(st.wellFormed);
        EXPECT_EQ(st.sections, (std::vector<std::string>{"HEADER", "BLOCKS", "ENTITIES"}));
        EXPECT_TRUE(st.endsWithEof);
        EXPECT_EQ(st.firstObjectIn, "ENTITIES");

        dxf::ReadReport report;
        const auto back = dxf::DXF_Object::ReadBuffer(written, "objects.dxf", nullptr, &report);
        EXPECT_TRUE(boxes.shown.empty()) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
        EXPECT_EQ(report.outcome, dxf::ReadOutcome::Complete);
        EXPECT_EQ(countOf(*back, "Line_"), 2u);
        EXPECT_EQ(countOf(*back, "Text_"), 1u);
        EXPECT_EQ(countOf(*back, "Insert_"), 1u);
        EXPECT_EQ(countOf(*back, "Block_"), 1u);
        EXPECT_EQ(countOf(*back, "Circle_"), 1u);
        EXPECT_EQ(countOf(*back, "Polyline_"), 1u);
    }
}

// After a load the reader refused or the user cancelled, what is shown is
// not the file: the written file holds the objects only, whatever drawing
// was loaded before.
TEST_F(ObjectsDxfTest, AfterARefusedLoadOnlyTheObjectsAreWritten) {
    const std::string good = smallDrawing();
    std::string classes = "0\nSECTION\n2\nCLASSES\n0\nCLASS\n1\nACDBDICTIONARYWDFLT\n0\nENDSEC\n";
    classes += DxfText::file(DxfText::line(0, 0, 1, 1, 1, "REFUSED"));
    const std::string loop =
        DxfText::file(DxfText::insert("A", 0, 0, 0).add(DxfText::line(0, 0, 1, 1, 1, "REFUSED")), 0, 0, 0, 0,
                      DxfText::block("A", DxfText::insert("A", 1, 1, 0)));
    const std::string refusedEntities =
        DxfText::file(DxfText::line(0, 0, 1, 1, 1, "REFUSED").add(DxfText::line(2, 2, 3, 3, 1, "REFUSED")));
    struct Row {
        const char* name;
        std::string bytes;
        int answer;  // to every box
    } rows[] = {
        {"a section the reader does not know first", classes, plat::kIdOk},
        {"a file cut short in its entities", refusedEntities.substr(0, refusedEntities.size() - 40), plat::kIdOk},
        {"a loop of blocks, the warning cancelled", loop, plat::kIdCancel},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        dxftest::MessageScript boxes;
        placeMeterAndWindow();
        ASSERT_EQ(loadPicture(good), 2001);
        boxes.answers.assign(4, r.answer);
        ASSERT_EQ(loadPicture(r.bytes, "refused.dxf"), 2001);
        EXPECT_FALSE(boxes.shown.empty());
        ASSERT_TRUE(shown());
        HD_SOIDF(path("objects.dxf").c_str());
        const std::string written = readFile(path("objects.dxf"));
        EXPECT_EQ(written.find("REFUSED"), std::string::npos) << written;
        EXPECT_EQ(written.find("$EXTMIN"), std::string::npos) << written;

        const Structure st(written);
        EXPECT_TRUE(st.wellFormed);
        EXPECT_EQ(st.sections, (std::vector<std::string>{"ENTITIES"}));
        EXPECT_TRUE(st.endsWithEof);
        boxes.shown.clear();
        dxf::ReadReport report;
        const auto back = dxf::DXF_Object::ReadBuffer(written, "objects.dxf", nullptr, &report);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(report.outcome, dxf::ReadOutcome::Complete);
        EXPECT_EQ(countOf(*back, "Line_"), 0u);
        EXPECT_EQ(countOf(*back, "Circle_"), 1u);
        EXPECT_EQ(countOf(*back, "Polyline_"), 1u);
    }
}

TEST_F(ObjectsDxfTest, FourVerticesMakeAWindowAndLeaveTheChain) {
    const std::vector<scro::ChainPoint> before = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}};
    setChain(before);
    // LWPOLYLINE vertices (mm) end at the next "  0".
    writeDataFile("lw.dxf", dxfLines({"  0", "SECTION", "  2", "ENTITIES", "  0", "LWPOLYLINE", "  8", "L", " 62",
                                      "     5", " 90", "     4", " 10", "-1.0", " 20", "1.0", " 10", "-1.0", " 20",
                                      "0.5", " 10", "0.0", " 20", "0.5", " 10", "0.0", " 20", "1.0", "  0", "ENDSEC",
                                      "  0", "EOF"}));
    HD_DFISO(path("lw.dxf").c_str());
    const std::vector<int32_t> windows = slotsOfKind(scro::kMeasuringWindow);
    ASSERT_EQ(windows.size(), 1u);
    kxb::LibGuard guard;
    const scro::ScreenObjectSlot& w = *scro::Slot(windows[0]);
    EXPECT_EQ(w.x1, 156);
    EXPECT_EQ(w.y1, 156);
    EXPECT_EQ(w.x2, 256);
    EXPECT_EQ(w.y2, 206);
    EXPECT_TRUE(sameChain(chain(), before));
}

TEST_F(ObjectsDxfTest, LongPolylineStopsAtTheChainCapacity) {
    std::vector<std::string> lines = {"0", "SECTION", "  2", "ENTITIES", "  0", "POLYLINE", " 62", "     1"};
    for (int i = 0; i < 2100; ++i) {
        const std::vector<std::string> v = {"  0", "VERTEX", " 10", plat::formatFixed(i * 0.01, 5), " 20", "0.5"};
        lines.insert(lines.end(), v.begin(), v.end());
    }
    lines.insert(lines.end(), {"  0", "SEQEND", "  0", "ENDSEC", "  0", "EOF"});
    writeDataFile("long.dxf", crlf(dxfLines(lines)));
    HD_DFISO(path("long.dxf").c_str());
    const std::vector<scro::ChainPoint> c = chain();
    ASSERT_EQ(c.size(), 2001u);
    EXPECT_EQ(c[0].x, 256);
    EXPECT_EQ(c[0].y, 206);
    EXPECT_EQ(c[2000].x, 256 + 2000);
}

TEST_F(ObjectsDxfTest, BrokenFilesMakeWhatTheyCanAndStop) {
    // A value that is not a number reads as 0 and reading goes on; colour 3 is green.
    writeDataFile("values.dxf", dxfLines({"ENTITIES", "  0", "LINE", " 62", "3", " 10", "1,5", " 20", "0.0", " 11",
                                          "1.0", " 21", "0.0", "  0", "CIRCLE", " 62", "2", " 10", "0.5", " 20",
                                          "0.5", " 40", "0.25", "  0", "EOF"}));
    HD_DFISO(path("values.dxf").c_str());
    const std::vector<int32_t> gonios = slotsOfKind(scro::kGoniometer);
    ASSERT_EQ(gonios.size(), 1u);
    const RealWorld g = realWorld(gonios[0]);
    EXPECT_EQ(g.colour, kGreen);
    EXPECT_NEAR(g.x1, 0.0f, 1e-5f);
    EXPECT_NEAR(g.y1, 0.0f, 1e-5f);
    EXPECT_NEAR(g.angle, 0.0f, 1e-3f);  // from (0, 0) towards (1, 0)
    ASSERT_EQ(slotsOfKind(scro::kRadiusMeter).size(), 1u);
    EXPECT_EQ(realWorld(slotsOfKind(scro::kRadiusMeter)[0]).colour, kYellow);

    // A polyline without its colour group takes a later entity's colour line
    // and its vertices search runs into the end of the file: nothing more is made.
    clearStore();
    writeDataFile("nocolour.dxf", dxfLines({"ENTITIES", "  0", "LWPOLYLINE", " 10", "0.0", " 20", "0.0", "  0",
                                            "CIRCLE", " 62", "1", " 10", "0.5", " 20", "0.5", " 40", "0.25"}));
    HD_DFISO(path("nocolour.dxf").c_str());
    EXPECT_TRUE(slotsOfKind(scro::kRadiusMeter).empty());
    EXPECT_TRUE(slotsOfKind(scro::kMeasuringWindow).empty());
    EXPECT_TRUE(chain().empty());

    // No ENTITIES line, a missing file, an empty path: nothing.
    writeDataFile("none.dxf", dxfLines({"  0", "CIRCLE", " 62", "1", " 10", "0.5", " 20", "0.5", " 40", "1"}));
    HD_DFISO(path("none.dxf").c_str());
    HD_DFISO(path("missing.dxf").c_str());
    HD_DFISO("");
    EXPECT_TRUE(slotsOfKind(scro::kRadiusMeter).empty());
}

TEST_F(ObjectsDxfTest, UnusablePathsWriteNothing) {
    radiusMeter(kGreen, 0, 0, 1);
    HD_SOIDF("");
    HD_SOIDF(nullptr);
    const std::string longName = path(std::string(hd::kMaxPathBytes, 'a'));
    HD_SOIDF(longName.c_str());
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(longName, ec));
    // The path is taken whole: a name that only differs after many characters is its own file.
    const std::string deep = path(std::string(200, 'b') + ".dxf");
    HD_SOIDF(deep.c_str());
    EXPECT_TRUE(std::filesystem::exists(deep));
}

}  // namespace
}  // namespace zvktest

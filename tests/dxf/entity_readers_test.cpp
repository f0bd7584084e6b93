// Guards the readers of single entities: bulge arcs, pen-up runs, meshes,
// polyface faces, attributes and inserts, the mirroring of object
// coordinates that look down the z axis, and the bounds on everything a file
// counts (inputs over a bound are generated here). The named table of tiny
// hostile inputs at the end takes a new row for every input that once broke
// a reader.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include "dxf/DXF_read.h"
#include "platform/numeric.h"
#include "tests/dxf/dxf_drawings.h"
#include "tests/dxf/dxf_files.h"

namespace {

using dxf::Point3D;
using dxftest::entitiesFile;
using dxftest::lines;
using dxftest::loadBytes;
using dxftest::MessageScript;

// Degrees per radian; rows are written in degrees and converted with this.
constexpr double kDeg = 180.0 / std::numbers::pi;

// DXF groups, written one after the other; counts the lines it holds.
struct G {
    // The file text, with "\n" line ends only.
    std::string s;
    // Each group adds two lines, a code and a value. The tests add this count to known offsets to
    // predict the line number a reader message names.
    int64_t lineCount = 0;
    G& g(int code, const std::string& v) {
        s += std::to_string(code) + "\n" + v + "\n";
        lineCount += 2;
        return *this;
    }
    // Reals are written in their shortest form, so the text stays compact for the large generated
    // files.
    G& r(int code, double v) { return g(code, plat::formatShortest(v)); }
    G& i(int code, int64_t v) { return g(code, std::to_string(v)); }
    // Writes x under the code and y under code + 10, as in 10/20 or 11/21; no z is written.
    G& pt(int code, double x, double y) { return r(code, x).r(code + 10, y); }
    G& add(const G& o) {
        s += o.s;
        lineCount += o.lineCount;
        return *this;
    }
};

// Without a bulge or flags a vertex is four groups, eight lines, which the vertex-limit test
// relies on. Group 42 is written only for a non-zero bulge and group 70 only for flags of 0 or
// more.
G vertex(double x, double y, double bulge = 0.0, int flags = -1) {
    G v;
    v.g(0, "VERTEX").g(8, "0").pt(10, x, y);
    if (bulge != 0.0) v.r(42, bulge);
    if (flags >= 0) v.i(70, flags);
    return v;
}

// The header is POLYLINE, layer 0, 66 = 1 and 70 = flags, followed by any extra groups, the
// vertices and a SEQEND with its layer.
G polyline(int flags, const std::vector<G>& vertices, const G& extra = {}) {
    G p;
    p.g(0, "POLYLINE").g(8, "0").i(66, 1).i(70, flags).add(extra);
    for (const auto& v : vertices) p.add(v);
    return p.g(0, "SEQEND").g(8, "0");
}

// SECTION and ENTITIES take the first four lines of the file; this is the "4 +" in the line
// numbers computed below.
G entities(const G& body) {
    G f;
    f.g(0, "SECTION").g(2, "ENTITIES").add(body).g(0, "ENDSEC").g(0, "EOF");
    return f;
}

// The header (BLOCK, layer, name, base x and y) is five groups, ten lines: the "10" in the line
// numbers of blocks.
G block(const std::string& name, const G& body) {
    G b;
    return b.g(0, "BLOCK").g(8, "0").g(2, name).pt(10, 0, 0).add(body).g(0, "ENDBLK");
}

G blocksSection(const G& blocks) {
    G f;
    return f.g(0, "SECTION").g(2, "BLOCKS").add(blocks).g(0, "ENDSEC");
}

// A unit line from (x,0) to (x,1): six groups, twelve lines.
G aLine(double x = 0) {
    G l;
    return l.g(0, "LINE").g(8, "0").pt(10, x, 0).pt(11, x, 1);
}

// The line number a message names for an entity whose groups end after
// `linesBefore` lines: the reader has read the next group too.
int64_t lineAfter(int64_t linesBefore) { return linesBefore + 2; }

// Centre and radius are compared within 1e-9 and the angles, in degrees, within 1e-6.
void expectArc(const dxf::DXF_Reader::BulgeArc& a, Point3D centre, double radius, double start, double end) {
    EXPECT_NEAR(a.centre.x, centre.x, 1e-9);
    EXPECT_NEAR(a.centre.y, centre.y, 1e-9);
    EXPECT_NEAR(a.radius, radius, 1e-9);
    EXPECT_NEAR(a.startAngle, start, 1e-6);
    EXPECT_NEAR(a.endAngle, end, 1e-6);
}

// The bulge is the tangent of a quarter of the included angle, and the arc always sweeps
// counter-clockwise from startAngle. A negative bulge therefore gives the arc from b to a. For
// bulge 2 over the chord (0,0)-(2,0), the sweep is 4·atan 2, about 253.7 degrees, and the radius
// is 1 / sin(126.87°) = 1.25. The centre sits 0.75 below the chord, at (1,-0.75). A zero-length
// segment gives radius 0 at the point, still with sweep 4·atan(bulge).
TEST(DxfBulge, SegmentsBecomeCounterClockwiseArcs) {
    const double r350 = 350 / kDeg, r80 = 80 / kDeg;
    struct Row {
        const char* name;
        Point3D a, b;
        double bulge;
        Point3D centre;
        double radius, start, end;
    } rows[] = {
        {"half circle to the left", {0, 0, 0}, {10, 0, 0}, 1, {5, 0, 0}, 5, 180, 360},
        {"half circle clockwise", {0, 0, 0}, {10, 0, 0}, -1, {5, 0, 0}, 5, 0, 180},
        {"quarter past 360 is not reduced", {std::cos(r350), std::sin(r350), 0}, {std::cos(r80), std::sin(r80), 0},
         std::tan(22.5 / kDeg), {0, 0, 0}, 1, 350, 440},
        {"more than half a circle: centre on the right", {0, 0, 0}, {2, 0, 0}, 2, {1, -0.75, 0}, 1.25,
         std::atan2(0.75, -1) * kDeg, std::atan2(0.75, -1) * kDeg + 4 * std::atan(2.0) * kDeg},
        {"a segment of no length", {3, 3, 0}, {3, 3, 0}, 0.5, {3, 3, 0}, 0, 0, 4 * std::atan(0.5) * kDeg},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        expectArc(dxf::DXF_Reader::BulgeToArc(r.a, r.b, r.bulge), r.centre, r.radius, r.start, r.end);
    }
}

// Flag 1 closes the polyline. Each of the four bulged vertices yields one Arc_ beside the single
// Polyline_, so four vertices make four arcs.
TEST(DxfPolylineReader, AClosedPolylineWithBulgesEverywhereIsAllArcs) {
    MessageScript boxes;
    auto l = loadBytes(entities(polyline(1, {vertex(0, 0, 0.5), vertex(10, 0, 0.5), vertex(10, 10, 0.5),
                                             vertex(0, 10, 0.5)}))
                           .s);
    EXPECT_TRUE(boxes.shown.empty());
    ASSERT_EQ(l.count("Polyline_"), 1u);
    auto arcs = l.all<dxf::Arc_>("Arc_");
    ASSERT_EQ(arcs.size(), 4u);
    // The last arc closes from the last vertex to the first.
    const auto closing = dxf::DXF_Reader::BulgeToArc({0, 10, 0}, {0, 0, 0}, 0.5);
    EXPECT_NEAR(arcs[3]->point().x, closing.centre.x, 1e-12);
    EXPECT_NEAR(arcs[3]->point().y, closing.centre.y, 1e-12);
    // Every vertex starts an arc, so no straight segment is drawn.
    for (const auto& op : l.drawAll(10)) EXPECT_EQ(op.rfind("arc ", 0), 0u) << op;
}

// Bulge 1 on the vertex at (10,0) turns the segment to (20,0) into a half circle of radius 5 about
// (15,0). Its box is [10,-5,21,6]. The chain is split around it into (0,0)-(10,0) and
// (20,0)-(30,0).
TEST(DxfPolylineReader, PenUpRunsLeaveOutTheBulgedSegments) {
    MessageScript boxes;
    auto l = loadBytes(entities(polyline(0, {vertex(0, 0), vertex(10, 0, 1), vertex(20, 0), vertex(30, 0)})).s);
    auto ops = l.drawAll();
    // The arc's list came first on the layer.
    EXPECT_EQ(ops, (std::vector<std::string>{"arc [10,-5,21,6] (10,0) (20,0)", "polyline (0,0) (10,0)",
                                             "polyline (20,0) (30,0)"}));
}

// A bulge that bends its edge by less than its arc's centre, millions of
// lengths away, could be placed reads as no bulge: the edge stays in the
// chain. One a little larger is an arc, the chain lifting the pen over it.
TEST(DxfPolylineReader, ABulgeTooFlatForItsArcLeavesTheEdgeStraight) {
    // Bulges up to 9e-8 on a ten-unit edge stay straight and give one three-point run. At 1e-6, of
    // either sign, an Arc_ appears and the run ends at the arc's start (10,0).
    struct Row {
        double bulge;
        size_t arcs;
    } rows[] = {{1e-300, 0}, {1e-12, 0}, {-1e-8, 0}, {9e-8, 0}, {1e-6, 1}, {-1e-6, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.bulge);
        MessageScript boxes;
        auto l = loadBytes(entities(polyline(0, {vertex(0, 0), vertex(10, 0, r.bulge), vertex(20, 0)})).s);
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(l.count("Arc_"), r.arcs);
        const std::vector<std::string> ops = l.drawAll();
        if (r.arcs == 0) {
            EXPECT_EQ(ops, (std::vector<std::string>{"polyline (0,0) (10,0) (20,0)"}));
        } else {
            EXPECT_EQ(ops.back(), "polyline (0,0) (10,0)");
        }
    }
}

// The bulge arc goes into block B's entity list ahead of the polyline, not onto a layer, so only
// an insert draws it. The insert at (100,0) shifts it to [100,-5,111,6].
TEST(DxfPolylineReader, BulgeArcsOfABlockBelongToTheBlock) {
    MessageScript boxes;
    G blocks = block("B", polyline(0, {vertex(0, 0, 1), vertex(10, 0)}));
    G body;
    body.g(0, "INSERT").g(8, "0").g(2, "B").pt(10, 100, 0);
    auto l = loadBytes(blocksSection(blocks).s + entities(body).s);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(l.count("Arc_"), 0u);  // not on a layer
    dxf::Block_* b = l.block("B");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->entities().size(), 2u);
    EXPECT_STREQ(b->entities()[0]->ClassName(), "Arc_");
    // The arc moves with the insert.
    EXPECT_EQ(l.drawAll().back(), "arc [100,-5,111,6] (100,0) (110,0)");
}

// The vertex y values are k % 7, so they are not all on one line. The polyline header written here
// has no 70 group: three groups, six lines.
TEST(DxfPolylineReader, KeepsAtMost8191Vertices) {
    for (int n : {8191, 8192}) {
        SCOPED_TRACE(n);
        MessageScript boxes;
        G body;
        body.g(0, "POLYLINE").g(8, "0").i(66, 1);
        for (int k = 0; k < n; ++k) body.add(vertex(k, k % 7));
        body.g(0, "SEQEND").g(8, "0").add(aLine(5));
        // Four section lines, six header lines and eight per vertex. lineAfter adds two, which
        // puts the message on the SEQEND line.
        const int64_t linesBefore = 4 + 6 + 8LL * n;  // section, header, vertices
        auto l = loadBytes(entities(body).s);
        // The line after the polyline is read either way; only the overlong polyline is dropped.
        EXPECT_EQ(l.count("Line_"), 1u);
        if (n == 8191) {
            EXPECT_TRUE(boxes.shown.empty());
            ASSERT_EQ(l.count("Polyline_"), 1u);
            EXPECT_EQ(l.all<dxf::Polyline_>("Polyline_")[0]->PointCount(), 8191);
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text,
                      dxftest::atLine("Polyline contained more than 8192 vertices", lineAfter(linesBefore)));
            EXPECT_EQ(l.count("Polyline_"), 0u);
        }
    }
}

TEST(DxfMeshReader, PolygonMeshNeedsSizesThatCoverItsVertices) {
    // Flag 16 makes a polygon mesh of m × n (groups 71 and 72), and flags 64 mark each vertex as a
    // mesh vertex. A line follows the mesh, so each row also shows that the reader goes on after a
    // rejected mesh.
    auto mesh = [](int64_t m, int64_t n, int vertices, int flags = 64) {
        G extra;
        extra.i(71, m).i(72, n);
        std::vector<G> v;
        for (int k = 0; k < vertices; ++k) v.push_back(vertex(k, 0, 0, flags));
        return entities(polyline(16, v, extra).add(aLine())).s;
    };
    struct Row {
        const char* name;
        int64_t m, n;
        int vertices;
        std::string message;  // what the warning says is wrong; none for a mesh that fits
    } rows[] = {
        {"2 x 2", 2, 2, 4, ""},
        {"sizes larger than the vertices", 3, 4, 11, "POLYLINE mesh of 3 x 4 has 11 vertices"},
        {"sizes smaller than the vertices", 1, 2, 3, "POLYLINE mesh of 1 x 2 has 3 vertices"},
        {"product beyond 32 bits", 65536, 65536, 1, "POLYLINE mesh of 65536 x 65536 has 1 vertices"},
        {"negative sizes", -1, -1, 1, "POLYLINE mesh of -1 x -1 has 1 vertices"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        const std::string bytes = mesh(r.m, r.n, r.vertices);
        auto l = loadBytes(bytes);
        EXPECT_EQ(l.count("Line_"), 1u);
        if (r.message.empty()) {
            EXPECT_EQ(l.count("Polygon_mesh_"), 1u);
            EXPECT_TRUE(boxes.shown.empty());
            continue;
        }
        // A mismatch makes no mesh and says what is wrong, beside the line where the mesh ended.
        EXPECT_EQ(l.count("Polygon_mesh_"), 0u);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, "DXF read error warning");
        // find lands on the newline that ends the "0" line before SEQEND. Counting the newlines
        // before it gives the lines above that "0", so +2 is the SEQEND line.
        const size_t seqEnd = bytes.find("\nSEQEND\n");
        const int64_t seqEndLine = std::count(bytes.begin(), bytes.begin() + seqEnd, '\n') + 2;
        EXPECT_EQ(boxes.shown[0].text, dxftest::atLine(r.message, seqEndLine));
    }
    MessageScript boxes;
    // A vertex without flag 64 inside a mesh is an error of the POLYLINE entity as a whole, not a
    // size mismatch.
    auto l = loadBytes(mesh(2, 2, 4, 0));  // a vertex without the mesh flag
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.rfind("Error reading POLYLINE entity", 0), 0u);
}

TEST(DxfMeshReader, PolyfaceFacesMustStayInsideTheVertexList) {
    // Flag 64 makes a polyface. The four vertices carry flags 192 and give positions; each face
    // record has flag 128 and corner indices in groups 71 to 74. faceLine, when given, receives
    // the line two past the first face record.
    auto polyface = [](std::vector<std::array<int, 4>> faces, int64_t* faceLine = nullptr) {
        G body;
        body.g(0, "POLYLINE").g(8, "0").i(66, 1).i(70, 64);
        for (int k = 0; k < 4; ++k) body.add(vertex(k, k * k, 0, 192));
        for (const auto& f : faces) {
            G face;
            face.g(0, "VERTEX").g(8, "0").i(70, 128).i(71, f[0]).i(72, f[1]).i(73, f[2]).i(74, f[3]);
            if (faceLine && !*faceLine) *faceLine = lineAfter(4 + body.lineCount + face.lineCount);
            body.add(face);
        }
        return entities(body.g(0, "SEQEND").g(8, "0").add(aLine())).s;
    };
    {
        MessageScript boxes;
        auto l = loadBytes(polyface({{1, 2, -3, 0}}));
        EXPECT_TRUE(boxes.shown.empty());
        auto meshes = l.all<dxf::Polyface_mesh_>("Polyface_mesh_");
        ASSERT_EQ(meshes.size(), 1u);
        // File indices count from 1 and Face counts from 0. The negative −3 keeps only its size
        // and becomes 2, and the zero fourth index becomes −1.
        EXPECT_EQ(meshes[0]->faces()[0], (dxf::Polyface_mesh_::Face{0, 1, 2, -1}));
    }
    {
        MessageScript boxes;
        int64_t faceLine = 0;
        auto l = loadBytes(polyface({{1, 2, 3, 0}, {1, 5, 2, 0}}, &faceLine));
        // Seven groups make fourteen lines, so the message names the line just after the second
        // face, the one that refers to vertex 5.
        faceLine += 14;  // the second face: one face (7 groups) later
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text,
                  dxftest::atLine("Polyface mesh face refers to vertex 5, but the mesh has 4 vertices", faceLine));
        EXPECT_EQ(l.count("Polyface_mesh_"), 0u);
        EXPECT_EQ(l.count("Line_"), 1u);
    }
    {
        MessageScript boxes;
        // One face past kMaxPolyfaceFaces is enough to drop the mesh. The line after it is still
        // read.
        auto l = loadBytes(polyface(std::vector<std::array<int, 4>>(dxf::kMaxPolyfaceFaces + 1, {1, 2, 3, 0})));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text.rfind("Polyface mesh contained more than 4096 faces\r\n", 0), 0u);
        EXPECT_EQ(l.count("Polyface_mesh_"), 0u);
        EXPECT_EQ(l.count("Line_"), 1u);
    }
}

// Each attribute has a point, height 1, value "v<k>" and tag T. overLimitLine gets the line two
// past the attribute at index kMaxReadAttributes, the first one over the bound.
G insertWithAttributes(int count, int64_t* overLimitLine = nullptr) {
    G body;
    body.g(0, "INSERT").g(8, "0").i(66, 1).g(2, "B").pt(10, 1, 1);
    for (int k = 0; k < count; ++k) {
        G a;
        a.g(0, "ATTRIB").g(8, "0").pt(10, k, 0).r(40, 1).g(1, "v" + std::to_string(k)).g(2, "T");
        if (overLimitLine && k == dxf::kMaxReadAttributes) *overLimitLine = lineAfter(4 + body.lineCount + a.lineCount);
        body.add(a);
    }
    return body.g(0, "SEQEND").g(8, "0");
}

// Sixteen attributes are kept. Seventeen and 257 each drop the insert with one warning, and the
// two counts get different messages.
TEST(DxfInsertReader, AttributesAreBounded) {
    const G blocks = blocksSection(block("B", aLine()));
    const size_t blockLines = static_cast<size_t>(blocks.lineCount);
    struct Row {
        int count;
        const char* message;  // prefix of the one box, or none
    } rows[] = {
        {16, nullptr},
        {17, "This version only handles 16 ATTRIBs\r\nError occured at or near line number "},
        {257, "INSERT contained more than 256 ATTRIBs"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.count);
        MessageScript boxes;
        int64_t overLimitLine = 0;
        auto l = loadBytes(blocks.s + entities(insertWithAttributes(r.count, &overLimitLine).add(aLine(7))).s);
        EXPECT_EQ(l.count("Line_"), 1u);
        EXPECT_EQ(l.count("Attrib_"), 0u);  // the attributes never stand alone
        if (!r.message) {
            EXPECT_TRUE(boxes.shown.empty());
            ASSERT_EQ(l.count("Insert_"), 1u);
            EXPECT_EQ(l.all<dxf::Insert_>("Insert_")[0]->attributes().size(), 16u);
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, "DXF read error warning");
        EXPECT_EQ(boxes.shown[0].text.rfind(r.message, 0), 0u) << boxes.shown[0].text;
        // The BLOCKS section comes before ENTITIES, so its lines are added to the line computed
        // inside the insert.
        if (r.count == 257) {
            EXPECT_EQ(boxes.shown[0].text,
                      dxftest::atLine(r.message, static_cast<int64_t>(blockLines) + overLimitLine));
        }
        EXPECT_EQ(l.count("Insert_"), 0u);
    }
}

// The first insert writes no scale groups. The second sets x to 0 and y to 2: a zero or missing
// scale reads as 1 and the 2 is kept.
TEST(DxfInsertReader, MissingOrZeroScalesAreOne) {
    MessageScript boxes;
    G body;
    body.g(0, "INSERT").g(8, "0").g(2, "B").pt(10, 0, 0);
    body.g(0, "INSERT").g(8, "0").g(2, "B").pt(10, 0, 0).r(41, 0).r(42, 2);
    auto l = loadBytes(blocksSection(block("B", aLine())).s + entities(body).s);
    auto inserts = l.all<dxf::Insert_>("Insert_");
    ASSERT_EQ(inserts.size(), 2u);
    EXPECT_TRUE(dxf::PointsEqual(inserts[0]->scale(), {1, 1, 1}));
    EXPECT_TRUE(dxf::PointsEqual(inserts[1]->scale(), {1, 2, 1}));
}

// A face whose fourth corner repeats the third is stored as a closed three-point face; four
// distinct corners stay four points.
TEST(DxfFaceReader, EqualThirdAndFourthCornersMakeATriangle) {
    MessageScript boxes;
    G body;
    body.g(0, "3DFACE").g(8, "0").pt(10, 0, 0).pt(11, 1, 0).pt(12, 1, 1).pt(13, 1, 1);
    body.g(0, "3DFACE").g(8, "0").pt(10, 0, 0).pt(11, 1, 0).pt(12, 1, 1).pt(13, 0, 1);
    auto l = loadBytes(entities(body).s);
    auto faces = l.all<dxf::Face3D_>("Face3D_");
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0]->PointCount(), 3);
    EXPECT_TRUE(faces[0]->IsClosed());
    EXPECT_EQ(faces[1]->PointCount(), 4);
}

// down appends extrusion (0,0,-1) after the entity's groups. Arcs, circles, text, solids and 2D
// polylines are brought into world coordinates by negating x, and are left with no matrix. Lines,
// points, 3D faces and 3D polylines keep their coordinates. The arc 30–90 becomes 90–150: each
// angle goes to 180 minus itself, and the ends swap so the sweep stays counter-clockwise.
TEST(DxfMirroring, ObjectCoordinatesLookingDownAreBroughtIntoTheWorld) {
    auto down = [](G g) { return g.r(210, 0).r(220, 0).r(230, -1); };
    struct Row {
        const char* name;
        G entity;
        std::function<void(const dxftest::Loaded&)> check;
    };
    std::vector<Row> rows;
    rows.push_back({"arc: centre and angles", down(G().g(0, "ARC").g(8, "0").pt(10, 5, 2).r(40, 1).r(50, 30).r(51, 90)),
                    [](const dxftest::Loaded& l) {
                        auto* a = l.all<dxf::Arc_>("Arc_").at(0);
                        EXPECT_EQ(a->point().x, -5);
                        EXPECT_NEAR(a->startAngle() * kDeg, 90, 1e-9);
                        EXPECT_NEAR(a->endAngle() * kDeg, 150, 1e-9);
                        EXPECT_EQ(a->ocsMatrix(), nullptr);
                    }});
    rows.push_back({"circle", down(G().g(0, "CIRCLE").g(8, "0").pt(10, 5, 2).r(40, 1)), [](const dxftest::Loaded& l) {
                        EXPECT_EQ(l.all<dxf::Circle_>("Circle_").at(0)->point().x, -5);
                    }});
    rows.push_back({"line stays in world coordinates", down(aLine(5)), [](const dxftest::Loaded& l) {
                        EXPECT_EQ(l.all<dxf::Line_>("Line_").at(0)->point().x, 5);
                    }});
    rows.push_back({"point stays", down(G().g(0, "POINT").g(8, "0").pt(10, 5, 2)), [](const dxftest::Loaded& l) {
                        auto* p = l.all<dxf::Point_>("Point_").at(0);
                        EXPECT_EQ(p->point().x, 5);
                        EXPECT_EQ(p->ocsMatrix(), nullptr);
                    }});
    rows.push_back({"3D face stays",
                    down(G().g(0, "3DFACE").g(8, "0").pt(10, 5, 0).pt(11, 6, 0).pt(12, 6, 1).pt(13, 5, 1)),
                    [](const dxftest::Loaded& l) {
                        EXPECT_EQ(l.all<dxf::Face3D_>("Face3D_").at(0)->vertices()[0].x, 5);
                    }});
    // x and the alignment x are negated and the rotation 30 is read back as 330. With no 72 group
    // in the file, the horizontal justification comes back as 2.
    rows.push_back({"text reads forward over the same place",
                    down(G().g(0, "TEXT").g(8, "0").pt(10, 5, 2).pt(11, 7, 2).r(40, 1).g(1, "T").r(50, 30)),
                    [](const dxftest::Loaded& l) {
                        auto* t = l.all<dxf::Text_>("Text_").at(0);
                        EXPECT_EQ(t->point().x, -5);
                        EXPECT_EQ(t->alignPoint().x, -7);
                        EXPECT_EQ(t->horizontalJustification(), 2);
                        EXPECT_DOUBLE_EQ(t->rotation(), 330);
                    }});
    rows.push_back({"solid corners",
                    down(G().g(0, "SOLID").g(8, "0").pt(10, 1, 0).pt(11, 2, 0).pt(12, 1, 1).pt(13, 2, 1)),
                    [](const dxftest::Loaded& l) {
                        auto* s = l.all<dxf::Solid_>("Solid_").at(0);
                        EXPECT_EQ(s->vertices()[0].x, -1);
                        EXPECT_EQ(s->vertices()[3].x, -2);
                        EXPECT_EQ(s->ocsMatrix(), nullptr);
                    }});
    // The vertices are negated. The bulge arc from (1,0) to (3,0), which runs 180 to 360 about
    // (2,0) before mirroring, ends up centred at (−2,0) and running 180 to 0.
    rows.push_back({"2D polyline: vertices and bulges", polyline(0, {vertex(1, 0, 1), vertex(3, 0)}, down(G())),
                    [](const dxftest::Loaded& l) {
                        auto* p = l.all<dxf::Polyline_>("Polyline_").at(0);
                        EXPECT_EQ(p->vertices()[0].x, -1);
                        EXPECT_EQ(p->vertices()[1].x, -3);
                        EXPECT_EQ(p->ocsMatrix(), nullptr);
                        auto* a = l.all<dxf::Arc_>("Arc_").at(0);
                        EXPECT_NEAR(a->point().x, -2, 1e-12);
                        EXPECT_NEAR(a->startAngle() * kDeg, 180, 1e-9);  // still the lower half
                        EXPECT_NEAR(a->endAngle() * kDeg, 0, 1e-9);
                    }});
    rows.push_back({"3D polyline stays", polyline(8, {vertex(1, 0), vertex(3, 0)}, down(G())),
                    [](const dxftest::Loaded& l) {
                        auto* p = l.all<dxf::Polyline_>("Polyline_").at(0);
                        EXPECT_EQ(p->vertices()[0].x, 1);
                        EXPECT_EQ(p->ocsMatrix(), nullptr);
                    }});
    // Block B holds the unit line at x = 5. The insert at (10,0) keeps the block in its own
    // coordinates and mirrors it through its matrix, so the line is drawn at x = −(10 + 5) = −15
    // with drawAll's default one pixel per unit.
    rows.push_back({"insert mirrors its block through its matrix",
                    down(G().g(0, "INSERT").g(8, "0").g(2, "B").pt(10, 10, 0)), [](const dxftest::Loaded& l) {
                        // The block itself first (drawn where it is defined), then the insert.
                        EXPECT_EQ(l.drawAll(), (std::vector<std::string>{"moveTo (5,0)", "lineTo (5,-1)",
                                                                         "moveTo (-15,0)", "lineTo (-15,-1)"}));
                    }});
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        // Every row loads block B first, so the insert row has a block to draw.
        auto l = loadBytes(blocksSection(block("B", aLine(5))).s + entities(r.entity).s);
        EXPECT_TRUE(boxes.shown.empty());
        r.check(l);
    }
}

// An extrusion of (0,0,0) drops the circle with a message naming the line after its groups; the
// following line is still read.
TEST(DxfMirroring, AnExtrusionWithoutLengthIsRefusedWithItsLine) {
    MessageScript boxes;
    G body;
    body.g(0, "CIRCLE").g(8, "0").pt(10, 1, 1).r(40, 1).r(210, 0).r(220, 0).r(230, 0);
    const int64_t line = lineAfter(4 + body.lineCount);
    auto l = loadBytes(entities(body.add(aLine())).s);
    ASSERT_EQ(boxes.shown.size(), 1u);
    const std::string& text = boxes.shown[0].text;
    EXPECT_NE(text.find("cannot be normalised"), std::string::npos) << text;
    EXPECT_NE(text.find("line number " + std::to_string(line)), std::string::npos) << text;
    EXPECT_EQ(l.count("Circle_"), 0u);
    EXPECT_EQ(l.count("Line_"), 1u);
}

TEST(DxfBlockReader, AnInsertThatClosesALoopOfBlocksIsDroppedWithItsLine) {
    // A inserts itself; C inserts D, which inserts C again.
    G insertA, insertC, insertD;
    // A holds a line and then an insert of itself. C and D each insert the other.
    insertA.add(aLine()).g(0, "INSERT").g(8, "0").g(2, "A").pt(10, 1, 0);
    insertC.g(0, "INSERT").g(8, "0").g(2, "D").pt(10, 1, 0);
    insertD.g(0, "INSERT").g(8, "0").g(2, "C").pt(10, 1, 0);
    // Section (4), A's header (10) and A's body come before the closing insert's end, so the
    // message names the ENDBLK line after it.
    const int64_t aLineNo = lineAfter(4 + 10 + insertA.lineCount);
    struct Row {
        const char* name;
        G blocks;
        std::string message;
    } rows[] = {
        // One message for the read: the first loop, and how many there were.
        {"two loops", block("A", insertA).add(block("C", insertC)).add(block("D", insertD)),
         dxftest::atLine("Block A inserts itself (the first of 2 loops of blocks, each cut at the insert that "
                         "closes it)",
                         aLineNo)},
        {"one loop", block("A", insertA), dxftest::atLine("Block A inserts itself", aLineNo)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        auto l = loadBytes(blocksSection(r.blocks).s + entities(aLine()).s);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, "DXF read error warning");
        EXPECT_EQ(boxes.shown[0].text, r.message);
        EXPECT_EQ(l.report.outcome, dxf::ReadOutcome::Complete);
        // The rest of the file is read; each loop lost the insert that closed it.
        EXPECT_EQ(l.count("Line_"), 1u);
        EXPECT_EQ(l.block("A")->entities().size(), 1u);
        // In the C–D loop, C was read first, so D's insert of C closes the loop and is the one
        // cut; C keeps its insert of D.
        if (l.block("C")) {
            EXPECT_EQ(l.block("C")->entities().size(), 1u);
            EXPECT_TRUE(l.block("D")->entities().empty());
        }
    }
    // Cancel at the message ends the read before the ENTITIES section.
    MessageScript boxes;
    // Cancel on the warning shows a second box, "User aborted", and nothing of ENTITIES is read.
    // count only looks at layers, so block A's line does not show there.
    boxes.answers = {plat::kIdCancel};
    auto l = loadBytes(blocksSection(block("A", insertA)).s + entities(aLine()).s);
    EXPECT_EQ(boxes.captions(), (std::vector<std::string>{"DXF read error warning", "DXF Read Error"}));
    EXPECT_EQ(boxes.shown[1].text, "User aborted");
    EXPECT_EQ(l.report.outcome, dxf::ReadOutcome::Aborted);
    EXPECT_EQ(l.count("Line_"), 0u);
}

TEST(DxfBlockReader, ManyLoopsOfBlocksMakeOneMessage) {
    // 16,000 blocks that each insert themselves, then 1,000 pairs of blocks
    // inserting each other.
    constexpr int kSelf = 16000, kPairs = 1000;
    G blocks;
    for (int k = 0; k < kSelf; ++k) {
        G body;
        body.g(0, "INSERT").g(8, "0").g(2, "S" + std::to_string(k)).pt(10, 1, 0);
        blocks.add(block("S" + std::to_string(k), body));
    }
    for (int k = 0; k < kPairs; ++k) {
        G toQ, toP;
        toQ.g(0, "INSERT").g(8, "0").g(2, "Q" + std::to_string(k)).pt(10, 1, 0);
        toP.g(0, "INSERT").g(8, "0").g(2, "P" + std::to_string(k)).pt(10, 1, 0);
        blocks.add(block("P" + std::to_string(k), toQ)).add(block("Q" + std::to_string(k), toP));
    }
    // S0's insert follows the four section lines and the ten header lines and is itself ten lines.
    const int64_t firstInsert = lineAfter(4 + 10 + 10);
    MessageScript boxes;
    auto l = loadBytes(blocksSection(blocks).s + entities(aLine()).s);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              dxftest::atLine("Block S0 inserts itself (the first of 17000 loops of blocks, each cut at the insert "
                              "that closes it)",
                              firstInsert));
    EXPECT_EQ(l.count("Line_"), 1u);
    // Every self-inserting block loses its only entity. In each pair, P is read first, so Q's
    // insert of P closes the loop: Q is emptied and P keeps its insert.
    for (const char* name : {"S0", "S15999", "Q0", "Q999"}) EXPECT_TRUE(l.block(name)->entities().empty()) << name;
    for (const char* name : {"P0", "P999"}) EXPECT_EQ(l.block(name)->entities().size(), 1u) << name;
}

TEST(DxfBlockReader, FanningOutBlocksAreReadWhole) {
    // Ten blocks, each inserting the next ten times: 10^9 lines from a file
    // of a few kilobytes. The reader keeps every block and insert; how long
    // drawing them takes is not its matter.
    G blocks;
    // fanningOutBlocks writes the blocks; B0 to B8 are checked to hold ten entities each, the last
    // one an insert of the next block.
    blocks.s = dxfdraw::fanningOutBlocks(9, 1.0);
    G top;
    top.g(0, "INSERT").g(8, "0").g(2, "B0").pt(10, 0, 0);
    MessageScript boxes;
    auto l = loadBytes(blocksSection(blocks).s + entities(aLine().add(top)).s);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(l.report.outcome, dxf::ReadOutcome::Complete);
    EXPECT_EQ(l.count("Line_"), 1u);
    const auto inserts = l.all<dxf::Insert_>("Insert_");
    ASSERT_EQ(inserts.size(), 1u);
    EXPECT_EQ(inserts[0]->block(), l.block("B0"));
    for (int k = 0; k <= 8; ++k) {
        const dxf::Block_* b = l.block("B" + std::to_string(k));
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b->entities().size(), 10u);
        EXPECT_EQ(static_cast<const dxf::Insert_*>(b->entities().back().get())->block(),
                  l.block("B" + std::to_string(k + 1)));
    }
}

TEST(DxfBlockReader, ChainsDeeperThanTheDrawingDepthLoseTheInsertThatPassesIt) {
    // B0 holds a line; each Bk inserts B(k-1). B17's insert would make a
    // chain of 17 inserts.
    G blocks = block("B0", aLine());
    // before tracks the lines read so far: the section and B0 first, then each block as it is
    // added. b17Insert gets the line after B17's insert, the first insert of the chain that passes
    // the depth.
    int64_t before = 4 + blocks.lineCount;
    int64_t b17Insert = 0;
    for (int k = 1; k <= 30; ++k) {
        G body;
        body.g(0, "INSERT").g(8, "0").g(2, "B" + std::to_string(k - 1)).pt(10, 0, 0);
        if (k == dxf::kMaxInsertDepth + 1) b17Insert = lineAfter(before + 10 + body.lineCount);
        const G b = block("B" + std::to_string(k), body);
        before += b.lineCount;
        blocks.add(b);
    }
    const std::string tooDeep = "INSERT of block B16 nests inserts deeper than 16";
    G insertB16;
    insertB16.g(0, "INSERT").g(8, "0").g(2, "B16").pt(10, 0, 0);
    G manyTooDeep;
    for (int k = 0; k < 940; ++k) manyTooDeep.add(insertB16);
    struct Row {
        const char* name;
        std::string top;
        size_t inserts;       // of the ENTITIES section, kept
        std::string message;  // the one warning
    } rows[] = {
        {"an insert of a chain that fits", G().g(0, "INSERT").g(8, "0").g(2, "B30").pt(10, 0, 0).s, 1,
         dxftest::atLine(tooDeep, b17Insert)},
        // B16 is 16 inserts deep: one more on top passes the depth.
        {"an insert of a chain of the whole depth", insertB16.s, 0,
         dxftest::atLine(tooDeep + " (the first of 2 inserts cut at that depth)", b17Insert)},
        {"940 of them", manyTooDeep.s, 0,
         dxftest::atLine(tooDeep + " (the first of 941 inserts cut at that depth)", b17Insert)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        G top;
        top.s = r.top;
        auto l = loadBytes(blocksSection(blocks).s + entities(top.add(aLine())).s);
        // Reported when the read ends, once, with an OK button: the read goes on in any case.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, "DXF read error warning");
        EXPECT_EQ(boxes.shown[0].flags, plat::kMbOk);
        EXPECT_EQ(boxes.shown[0].text, r.message);
        // B17's insert of B16 is the cut one, so B17 ends empty while B16 keeps its insert of B15.
        EXPECT_TRUE(l.block("B17")->entities().empty());
        EXPECT_EQ(l.block("B16")->entities().size(), 1u);
        EXPECT_EQ(l.count("Insert_"), r.inserts);
        EXPECT_EQ(l.count("Line_"), 1u);  // the entity after the cut inserts
        EXPECT_EQ(l.report.outcome, dxf::ReadOutcome::Complete);
    }
}

TEST(DxfBlockReader, AReadShowsOneMessageForLoopsAndOneForTheDepth) {
    // Blocks L0..L2 insert themselves; B0..B17 form a chain one insert too
    // deep, and the ENTITIES section inserts B16 and B17 three times each.
    G blocks;
    for (int k = 0; k < 3; ++k) {
        G body;
        body.g(0, "INSERT").g(8, "0").g(2, "L" + std::to_string(k)).pt(10, 1, 0);
        blocks.add(block("L" + std::to_string(k), body));
    }
    blocks.add(block("B0", aLine()));
    for (int k = 1; k <= dxf::kMaxInsertDepth + 1; ++k) {
        G body;
        body.g(0, "INSERT").g(8, "0").g(2, "B" + std::to_string(k - 1)).pt(10, 0, 0);
        blocks.add(block("B" + std::to_string(k), body));
    }
    G top;
    for (int k = 0; k < 3; ++k)
        top.g(0, "INSERT").g(8, "0").g(2, "B16").pt(10, 0, 0).g(0, "INSERT").g(8, "0").g(2, "B17").pt(10, 0, 0);
    MessageScript boxes;
    auto l = loadBytes(blocksSection(blocks).s + entities(top.add(aLine())).s);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text.rfind("Block L0 inserts itself (the first of 3 loops of blocks", 0), 0u)
        << boxes.shown[0].text;
    // B17's own insert, and the three inserts of B16 (B17 lost its insert and is drawn).
    EXPECT_EQ(boxes.shown[1].text.rfind("INSERT of block B16 nests inserts deeper than 16 (the first of 4 inserts", 0),
              0u)
        << boxes.shown[1].text;
    EXPECT_EQ(l.count("Insert_"), 3u);
    EXPECT_EQ(l.count("Line_"), 1u);
}

TEST(DxfHostileInputs, NeverCrashAndDrawWithinBounds) {
    // The string holds an embedded NUL, so it is turned into bytes with sizeof − 1. That keeps
    // every byte up to the terminator, where a plain C-string conversion would stop at the NUL.
    static const char kControlBytes[] = "0\nTEXT\n8\n\x01\x02\n10\n0\n20\n0\n40\n5\n1\nA\0B\x7f\n";
    struct Row {
        const char* name;
        std::string bytes;
    };
    std::vector<Row> rows = {
        {"empty", ""},
        {"a lone code", "0\n"},
        {"odd line count", "0\nSECTION\n2\n"},
        {"no final newline", entitiesFile(lines({"0", "LINE", "8", "0", "10", "1"})).substr(0, 60)},
        {"carriage returns only", "0\rSECTION\r2\rENTITIES\r0\rLINE\r"},
        {"a point without its y", lines({"0", "SECTION", "2", "HEADER", "9", "$EXTMAX", "10", "5"})},
        {"mesh counting far more than it has",
         entities(polyline(16, {vertex(0, 0, 0, 64), vertex(1, 0, 0, 64)}, G().i(71, 1000000).i(72, 1000000))).s},
        {"huge numbers",
         entities(G().add(aLine(1e308))
                      .g(0, "CIRCLE").g(8, "0").pt(10, -1e308, 1e308).r(40, 1e308)
                      .g(0, "ARC").g(8, "0").pt(10, 0, 0).r(40, 1e308).r(50, -1e308).r(51, 1e308)
                      .g(0, "TEXT").g(8, "0").pt(10, 0, 0).r(40, 1e308).g(1, "big").r(50, 1e308)
                      .add(polyline(0, {vertex(0, 0, 1e300), vertex(1e-300, 0, -1e300), vertex(1e308, 1e308)})))
             .s},
        {"colour numbers at the ends of int32",
         entities(G().g(0, "LINE").g(8, "0").i(62, -2147483647 - 1).pt(10, 0, 0).pt(11, 1, 1)
                      .g(0, "LINE").g(8, "0").i(62, 2147483647).pt(10, 0, 0).pt(11, 1, 1))
             .s},
        {"face numbers at the ends of int32",
         entities(polyline(64, {vertex(0, 0, 0, 192),
                                G().g(0, "VERTEX").g(8, "0").i(70, 128).i(71, -2147483647 - 1).i(72, 2147483647)}))
             .s},
        {"NUL and control bytes", entitiesFile(std::string(kControlBytes, sizeof kControlBytes - 1))},
        {"an insert of no block", entities(G().g(0, "INSERT").g(8, "0").pt(10, 1, 1)).s},
        {"attributes without SEQEND",
         entities(G().g(0, "INSERT").g(8, "0").i(66, 1).g(0, "ATTRIB").g(8, "0").g(0, "ATTRIB")).s},
        {"section names out of order",
         lines({"0", "SECTION", "2", "ENTITIES"}) + aLine().s + lines({"0", "ENDSEC", "0", "SECTION", "2", "HEADER",
                                                                        "0", "ENDSEC", "0", "EOF"})},
        {"a polyline of one vertex", entities(polyline(1, {vertex(3, 3)})).s},
        {"an empty polyface", entities(polyline(64, {G().g(0, "VERTEX").g(8, "0").i(70, 128)})).s},
    };
    // Built in a loop rather than written as a row: one point on each of 20,000 distinct layers.
    G manyLayers;
    for (int k = 0; k < 20000; ++k) manyLayers.g(0, "POINT").g(8, "L" + std::to_string(k)).pt(10, k, 0);
    rows.push_back({"twenty thousand layers", entities(manyLayers).s});

    // There are no expectations on the messages. Each input must load, draw at a million and at a
    // millionth of a pixel per unit, and merge into a fresh drawing without failing.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        MessageScript boxes;
        auto l = loadBytes(r.bytes);
        l.drawAll(1e6);
        l.drawAll(1e-6);
        dxf::DXF_Object target("merge.dxf");
        target.Merge(*l.drawing);
    }
}

}  // namespace

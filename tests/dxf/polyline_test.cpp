// Guards polylines, faces and meshes: pen-up runs, closing, the equal-ends
// rule, the SOLID corner order, polygon and polyface meshes, the point-in
// polygon test and the limits a mesh or polyline must keep. Add a row to a
// table for a new case.
#include <gtest/gtest.h>

#include "dxf/DXF_structs.h"
#include "tests/dxf/dxf_test_support.h"

namespace {

using dxf::Point3D;
using dxftest::Scene;
using Ops = std::vector<std::string>;

constexpr Point3D kZ{0, 0, 1};
constexpr Point3D A{0, 0, 0}, B{10, 0, 0}, C{10, 10, 0}, D{0, 10, 0};
constexpr Point3D M{5, 5, dxf::kPenUpZ};  // pen-up marker vertex

// The unrounded map of a plain view (x right, y down, one pixel a unit),
// where x = 999 lands nowhere (an overflowing chain).
void farPlace(void*, const Point3D& p, const dxf::Matrix4* m, const dxf::OverlayAngles&, dxf::PixelPoint& out) {
    const Point3D q = m ? dxf::TransformPoint(*m, p) : p;
    out = q.x == 999 ? dxf::PixelPoint{NAN, NAN} : dxf::PixelPoint{q.x, -q.y};
}
void farPixel(void* user, const Point3D& p, const dxf::Matrix4* m, const dxf::OverlayAngles& a, dxf::Pixel& out) {
    dxf::PixelPoint q;
    farPlace(user, p, m, a, q);
    out = {plat::roundToInt(q.x), plat::roundToInt(q.y)};
}
dxf::DrawContext farContext(Scene& s) {
    return dxf::DrawContext{s.canvas, &farPixel, nullptr, {}, s.state, 0, &farPlace};
}
constexpr Point3D Nowhere{999, 0, 0};

TEST(DxfPolyline, DrawsRunsSplitAtPenUpMarkersAndEdgesLandingNowhere) {
    struct Row {
        const char* name;
        std::vector<Point3D> vertices;
        bool closed;
        Ops ops;
        bool placedOnly = false;
    } rows[] = {
        {"open chain", {A, B, C}, false, {"polyline (0,0) (10,0) (10,-10)"}},
        {"closed chain", {A, B, C}, true, {"polyline (0,0) (10,0) (10,-10) (0,0)"}},
        {"equal ends close the chain", {A, B, C, A}, false, {"polyline (0,0) (10,0) (10,-10) (0,0)"}},
        {"marker ends a run", {A, B, M, C, D}, false, {"polyline (0,0) (10,0) (5,-5)", "polyline (10,-10) (0,-10)"}},
        {"closing joins the last run to the first vertex", {A, B, M, C}, true,
         {"polyline (0,0) (10,0) (5,-5)", "polyline (10,-10) (0,0)"}},
        {"a leading marker is skipped", {M, A, B}, false, {"polyline (0,0) (10,0)"}},
        {"marker close to the value", {A, {5, 5, dxf::kPenUpZ + 0.009}, B}, false, {"polyline (0,0) (5,-5)"}},
        {"a single vertex draws nothing", {A}, false, {}},
        // Through the unrounded map only: pieces beyond the canvas's range
        // are cut where they leave the region of 1048576 pixels.
        {"an edge landing nowhere ends the run", {A, B, Nowhere, {20, 0, 0}, {30, 0, 0}}, false,
         {"polyline (0,0) (10,0)", "polyline (20,0) (30,0)"}, true},
        {"a closing edge landing nowhere", {A, B, Nowhere}, true, {"polyline (0,0) (10,0)"}, true},
        {"an edge beyond the canvas is cut where it leaves the region", {A, {2e12, -1e12, 0}, {20, -10, 0}}, false,
         {"polyline (0,0) (1048576,524288)", "polyline (1048576,524288) (20,10)"}, true},
        {"a cut piece goes on into the closing edge", {A, {0, -1e12, 0}, B}, true,
         {"polyline (0,0) (0,1048576)", "polyline (10,1048576) (10,0) (0,0)"}, true},
        {"an edge wholly outside the region", {A, {2e12, 0, 0}, {2e12, -5, 0}, B}, false,
         {"polyline (0,0) (1048576,0)", "polyline (1048576,0) (10,0)"}, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        dxf::Polyline_ p(kZ, r.vertices, 1, r.closed);
        if (!r.placedOnly) {
            Scene s;
            s.draw(p);
            EXPECT_EQ(s.canvas.ops, r.ops);
        }
        Scene placed;
        p.Draw(farContext(placed), nullptr);
        EXPECT_EQ(placed.canvas.ops, r.ops);
        EXPECT_EQ(placed.canvas.depth, 0);
    }
}

TEST(DxfPolyline, EqualEndsRuleDropsTheLastVertex) {
    dxf::Polyline_ p(kZ, {A, B, C, A}, 1, false);
    EXPECT_TRUE(p.IsClosed());
    EXPECT_FALSE(p.IsOpen());
    EXPECT_EQ(p.PointCount(), 3);
    EXPECT_EQ(p.EdgeCount(), 3);
    // A closed chain keeps an equal last vertex.
    EXPECT_EQ(dxf::Polyline_(kZ, {A, B, C, A}, 1, true).PointCount(), 4);
}

TEST(DxfPolyline, InsideTestCountsCrossingsOfAClosedChain) {
    dxf::Polyline_ square(kZ, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1, true);
    dxf::Polyline_ open(kZ, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 1, false);
    struct Row {
        Point3D p;
        bool inside;
    } rows[] = {
        {{0.5, 0.5, 0}, true}, {{0.5, 0, 0}, true},  // on the lower edge: inside
        {{0.5, 1, 0}, false},  {{1.5, 0.5, 0}, false}, {{-0.5, 0.5, 0}, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(square.IsInside(r.p), r.inside) << r.p.x << "," << r.p.y;
        EXPECT_FALSE(open.IsInside(r.p));
    }
}

TEST(DxfPolyline, QueriesAndEdits) {
    dxf::Polyline_ p(kZ, {A, B, C}, 1, false);
    EXPECT_DOUBLE_EQ(p.DistanceTo({10, 1, 0}), 1.0);
    Point3D nearest{-1, -1, -1};
    p.NearestPoint({5, 0, 0}, nearest);  // A and B as near: the first wins
    EXPECT_TRUE(dxf::PointsEqual(nearest, A));
    dxf::Polyline_ far(kZ, {{1e6, 0, 0}}, 1, true);
    nearest = {7, 7, 7};
    far.NearestPoint({0, 0, 0}, nearest);  // nothing nearer than 1e10: untouched
    EXPECT_TRUE(dxf::PointsEqual(nearest, {7, 7, 7}));
    EXPECT_TRUE(p.ReplacePoint(B, {20, 0, 0}));
    EXPECT_FALSE(p.ReplacePoint(B, {20, 0, 0}));
    p.Translate({1, 1, 0});
    EXPECT_TRUE(dxf::PointsEqual(p.vertices()[1], {21, 1, 0}));
    std::string out;
    p.WriteDxf(out, "L");
    EXPECT_NE(out.find("70\r\n8\r\n0\r\nVERTEX\r\n70\r\n32\r\n10\r\n1.000"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 11), "0\r\nSEQEND\r\n");
}

TEST(DxfPolyline, RefusesMoreVerticesThanOneDrawingHolds) {
    std::vector<Point3D> many(dxf::kMaxPolylineVertices, A);
    EXPECT_NO_THROW(dxf::Polyline_(kZ, many, 1, true));
    many.push_back(A);
    EXPECT_THROW(dxf::Polyline_(kZ, many, 1, true), dxf::DXF_exception);
}

TEST(DxfFaces, ThreeAndFourCorners) {
    Scene s;
    dxf::Face3D_ triangle({A, B, C}, 1, true);
    s.draw(triangle);
    EXPECT_EQ(s.canvas.ops, Ops{"polyline (0,0) (10,0) (10,-10) (0,0)"});
    std::string out;
    triangle.WriteDxf(out, "0");
    EXPECT_EQ(out,
              "0\r\n3DFACE\r\n8\r\n0\r\n62\r\n1\r\n"
              "10\r\n0.000\r\n20\r\n0.000\r\n30\r\n0.000\r\n11\r\n10.000\r\n21\r\n0.000\r\n31\r\n0.000\r\n"
              "12\r\n10.000\r\n22\r\n10.000\r\n32\r\n0.000\r\n13\r\n10.000\r\n23\r\n10.000\r\n33\r\n0.000\r\n");

    // A solid's corners 1-2-3-4 outline the quadrilateral 1-2-4-3; written
    // back as they came.
    dxf::Solid_ solid(kZ, {A, B, D, C}, 1, 2.5);
    s.canvas.clear();
    s.draw(solid);
    EXPECT_EQ(s.canvas.ops, Ops{"polyline (0,0) (10,0) (10,-10) (0,-10) (0,0)"});
    out.clear();
    solid.WriteDxf(out, "0");
    EXPECT_NE(out.find("12\r\n0.000\r\n22\r\n10.000"), std::string::npos);
    EXPECT_NE(out.find("13\r\n10.000\r\n23\r\n10.000"), std::string::npos);
    EXPECT_NE(out.find("39\r\n 2.50000000000000E+0000\r\n"), std::string::npos);
    EXPECT_EQ(solid.DxfName(), "SOLID");
    EXPECT_EQ(triangle.DxfName(), "3DFACE");
}

TEST(DxfMesh, PolygonMeshDrawsRowsAndColumns) {
    // 2 x 3 vertices, closed in N: two closed triangles, three column lines.
    std::vector<Point3D> v = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
    dxf::Polygon_mesh_ mesh(v, 2, 3, 32, 1);
    Scene s;
    s.view.scale = 10;
    s.draw(mesh);
    EXPECT_EQ(s.canvas.ops, (Ops{"polygon (0,0) (10,0) (20,0)", "polygon (0,-10) (10,-10) (20,-10)", "moveTo (0,0)",
                                 "lineTo (0,-10)", "moveTo (10,0)", "lineTo (10,-10)", "moveTo (20,0)",
                                 "lineTo (20,-10)"}));
    // Closed in M as well: each column returns to its first row.
    dxf::Polygon_mesh_ tube(v, 2, 3, 1, 1);
    s.canvas.clear();
    s.draw(tube);
    EXPECT_EQ(s.canvas.ops[0], "polyline (0,0) (10,0) (20,0)");
    EXPECT_EQ(s.canvas.ops[4], "lineTo (0,0)");
    // A mesh keeps equal first and last vertices: M x N still covers them.
    std::vector<Point3D> ring = {A, B, C, A};
    EXPECT_EQ(dxf::Polygon_mesh_(ring, 2, 2, 0, 1).PointCount(), 4);
    std::string out;
    tube.WriteDxf(out, "0");
    EXPECT_NE(out.find("66\r\n1\r\n70\r\n17\r\n71\r\n2\r\n72\r\n3\r\n0\r\nVERTEX\r\n70\r\n64\r\n"), std::string::npos);
    EXPECT_EQ(tube.Dump(), "Polyline_ (polygon mesh)\r\nWCS\r\nVertices\t6\r\nM\t2\r\nN\t3\r\nClosed M\tTRUE\r\nClosed N\tFALSE");
}

TEST(DxfMesh, MeshesLandingNowhereOrBeyondTheCanvasDrawWhatTheCanvasCan) {
    Scene s;
    // A vertex landing nowhere takes its row's and column's edges with it.
    dxf::Polygon_mesh_ mesh({A, B, Nowhere, C}, 2, 2, 0, 1);
    mesh.Draw(farContext(s), nullptr);
    EXPECT_EQ(s.canvas.ops, (Ops{"polyline (0,0) (10,0)", "polyline (10,0) (10,-10)"}));
    // A corner beyond the canvas: the face cut where it leaves the region.
    dxf::Polyface_mesh_ far({A, B, {0, -1e12, 0}, Nowhere}, {{0, 1, 2, -1}, {0, 1, 3, -1}}, 1);
    s.canvas.clear();
    far.Draw(farContext(s), nullptr);
    EXPECT_EQ(s.canvas.ops, (Ops{"polygon (0,0) (10,0) (10,1048576) (0,1048576)"}));
    EXPECT_EQ(s.canvas.depth, 0);
}

TEST(DxfMesh, SizesMustCoverTheVertices) {
    std::vector<Point3D> v(6, A);
    struct Row {
        int32_t m, n;
    } bad[] = {{2, 2}, {3, 3}, {0, 6}, {-2, -3}, {65536, 65536}, {6, 0}};
    for (const auto& r : bad) EXPECT_THROW(dxf::Polygon_mesh_(v, r.m, r.n, 0, 1), dxf::DXF_exception) << r.m << "x" << r.n;
}

TEST(DxfMesh, PolyfaceDrawsEachFaceAsAPolygon) {
    std::vector<Point3D> v = {A, B, C, D};
    dxf::Polyface_mesh_ mesh(v, {{0, 1, 2, -1}, {0, 2, 3, 1}, {-1, 0, 1, 2}}, 3);
    Scene s;
    s.draw(mesh);
    EXPECT_EQ(s.canvas.ops, (Ops{"polygon (0,0) (10,0) (10,-10)", "polygon (0,0) (10,-10) (0,-10) (10,0)"}));
    std::string out;
    mesh.WriteDxf(out, "0");
    EXPECT_NE(out.find("70\r\n128\r\n71\r\n1\r\n72\r\n2\r\n73\r\n3\r\n74\r\n0\r\n"), std::string::npos);
    EXPECT_EQ(mesh.Dump(), "Polyline_ (polyface mesh)\r\nWCS\r\nVertices\t4\r\nFaces\t3");

    EXPECT_THROW(dxf::Polyface_mesh_(v, {{0, 1, 4, -1}}, 1), dxf::DXF_exception);
    std::vector<dxf::Polyface_mesh_::Face> tooMany(dxf::kMaxPolyfaceFaces + 1, {0, 1, 2, -1});
    EXPECT_THROW(dxf::Polyface_mesh_(v, tooMany, 1), dxf::DXF_exception);
}

}  // namespace

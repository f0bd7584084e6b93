// Polylines (with pen-up runs), 3-D faces, solids, polygon meshes and
// polyface meshes.
#include <algorithm>
#include <span>
#include <vector>

#include "dxf/DXF_structs.h"
#include "dxf/DXF_structs_internal.h"

namespace dxf {

using detail::appendGroup;
using detail::appendReal;

namespace {

// Throws before the vertices are kept, so every Polyline_ and each class built on it holds at most
// kMaxPolylineVertices vertices; Polygon_mesh_::Draw relies on that bound when it fills its fixed
// buffer.
void refuseOverLimit(size_t vertices) {
    if (vertices > static_cast<size_t>(kMaxPolylineVertices))
        throw DXF_exception("Polyline contained more than " + std::to_string(kDrawBufferSize) + " vertices");
}

// A pen-up vertex carries the marker in place of its z; it stands in the
// plane z = 0, so the marker does not move it under a tilted coordinate system.
Point3D drawnVertex(const Point3D& v) { return IsPenUpMarker(v) ? Point3D{v.x, v.y, 0.0} : v; }

// Collects pixels for one drawing step in a fixed buffer (no heap on the
// drawing path). The model never hands it more than fits; should a caller
// do so anyway, the full buffer is drawn and the chain goes on from its last
// point.
class PixelRun {
public:
    // The canvas is held by reference, so a PixelRun must not outlive it; a run starts with no
    // pixels.
    explicit PixelRun(Canvas& canvas) : canvas_(canvas) {}
    // When the buffer is full, its points are drawn as one polyline and the last point is kept as
    // the first of the next, so the chain shows no gap. With a buffer of 4, appending p1 to p6
    // draws p1-p4 at once, then p4-p6 on flush.
    void append(Pixel p) {
        if (n_ == kDrawBufferSize) {
            canvas_.polyline({buf_, n_});
            buf_[0] = buf_[n_ - 1];
            n_ = 1;
        }
        buf_[n_++] = p;
    }
    // Draws the run as an open chain (fewer than two points draw nothing).
    void flush() {
        // A single buffered point is dropped, since a lone point has no edge to show; either way
        // the run is left empty.
        if (n_ >= 2) canvas_.polyline({buf_, n_});
        n_ = 0;
    }
    // Carries the run on by the edge from a to b: as it is where both ends
    // lie within the canvas's range; cut to what the canvas can draw where
    // one does not (a new run starts where the cut piece starts, and ends
    // where it is cut); ended by an edge that lands nowhere.
    void edge(const detail::PlacedPoint& a, const detail::PlacedPoint& b) {
        const detail::DrawnSegment s = detail::segmentToDraw(a, b);
        // An edge with nothing to draw breaks the chain, so the next drawn edge starts a new run
        // instead of joining across the gap.
        if (!s.drawn) {
            flush();
            return;
        }
        // An edge continues the run only where its start pixel equals the last buffered one; at
        // the first edge, or after a cut, the old run is drawn and a new one begins at the drawn
        // start.
        if (n_ == 0 || !(buf_[n_ - 1] == s.from)) {
            flush();
            append(s.from);
        }
        append(s.to);
        // An end that was cut leaves the canvas's range, so the run is drawn there and the next
        // edge cannot join it.
        if (s.endCut) flush();
    }

private:
    Canvas& canvas_;
    // Fixed storage keeps the drawing path free of allocation; n_ counts the pixels held, from 0
    // up to kDrawBufferSize.
    Pixel buf_[kDrawBufferSize];
    size_t n_ = 0;
};

// The chain through count placed points (closed when told) as runs.
template <typename PointAt>
void drawChainThrough(PixelRun& run, PointAt at, size_t count, bool closed) {
    // Edges run from point i-1 to point i for i from 1, so a count of 0 or 1 draws nothing.
    for (size_t i = 1; i < count; ++i) run.edge(at(i - 1), at(i));
    // The closing edge goes from the last point back to the first, and only when there are at
    // least two points.
    if (closed && count > 1) run.edge(at(count - 1), at(0));
    // Ends the last run, which leaves the shared run empty for the next chain.
    run.flush();
}

// A closed figure through placed corners: as it is within the canvas's
// range, cut to what it can draw beyond it, nowhere when a corner lands nowhere.
void drawPolygon(Canvas& canvas, std::span<const detail::PlacedPoint> corners, std::span<Pixel> pixels) {
    // Pixels are copied into the caller's storage first, so `pixels` must hold at least
    // corners.size() entries.
    bool plain = true;
    for (size_t i = 0; i < corners.size(); ++i) {
        pixels[i] = corners[i].pixel;
        plain = plain && corners[i].inRange;
    }
    // With every corner in range, the polygon is drawn straight from their pixels without
    // clipping.
    if (plain) {
        canvas.polygon(pixels.first(corners.size()));
        return;
    }
    std::vector<Pixel> cut;
    detail::clipPolygon(corners, cut);
    // A clipped result of fewer than two pixels draws nothing.
    if (cut.size() >= 2) canvas.polygon(cut);
}

}  // namespace

// ---- Polyline_ ------------------------------------------------------------------

Polyline_::Polyline_(const Point3D& extrusion, std::vector<Point3D> vertices, int32_t colourNumber, bool closed)
    : Polyline_(KeepVertices{}, extrusion, std::move(vertices), colourNumber, closed) {
    // Equal ends mean a closed figure: A, B, C, A given open is kept as A, B, C and closed, so the
    // closing edge is drawn once. Only this constructor applies the rule; the KeepVertices one
    // keeps vertices as given.
    if (!closed_ && !vertices_.empty() && PointsEqual(vertices_.front(), vertices_.back())) {
        closed_ = true;
        vertices_.pop_back();
    }
}

// An over-long vertex list throws here, before the colour and the extrusion are set.
Polyline_::Polyline_(KeepVertices, const Point3D& extrusion, std::vector<Point3D> vertices, int32_t colourNumber,
                     bool closed)
    : closed_(closed), vertices_(std::move(vertices)) {
    refuseOverLimit(vertices_.size());
    SetColourIndex(colourNumber);
    DXF_Entity::SetExtrusion(extrusion);
}

// When given, `order` maps step i to a vertex index, so a caller can draw corners in another
// order. Pen-up markers split the chain: for A, B, P, C, D closed, with P a marker, the runs are
// A-B-P (P at z = 0) and C-D-A.
void Polyline_::DrawChain(const DrawContext& dc, const Matrix4* m, const int* order, size_t count) const {
    auto vertexAt = [&](size_t i) -> const Point3D& { return vertices_[order ? static_cast<size_t>(order[i]) : i]; };
    CanvasScope keep(dc.canvas);
    dc.canvas.setPen(colour_, 1);
    PixelRun run(dc.canvas);
    detail::PlacedPoint last;
    bool running = false;  // `last` starts the next edge
    auto to = [&](const Point3D& v) {
        const detail::PlacedPoint p = detail::placePoint(dc, v, m);
        if (running) run.edge(last, p);
        last = p;
        running = true;
    };
    for (size_t i = 0; i < count; ++i) {
        const Point3D& v = vertexAt(i);
        // A pen-up marker met with no run under way (at the start, or just after another marker)
        // is skipped entirely.
        if (!IsPenUpMarker(v)) {
            to(v);
        } else if (running) {
            // The pen-up vertex is the last point of the run it ends.
            to(drawnVertex(v));
            // Ending the run here means the next ordinary vertex starts afresh, so no edge joins
            // across the pen-up.
            run.flush();
            running = false;
        }
    }
    // The closing point joins the last run to the first vertex.
    if (closed_ && running) to(drawnVertex(vertexAt(0)));
    // A closed chain whose last vertex is a pen-up marker has no run left at the end, so it gets
    // no closing edge.
    run.flush();
}

// Draws the whole chain in stored order, through the entity's own matrix combined with the
// inherited one.
void Polyline_::Draw(const DrawContext& dc, const Matrix4* inherited) {
    Matrix4 product;
    DrawChain(dc, CombineMatrices(ocs_.get(), inherited, product), nullptr, vertices_.size());
}

void Polyline_::DrawMarkers(const DrawContext& dc, const Matrix4* inherited) {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    CanvasScope keep(dc.canvas);
    dc.canvas.setPen(colour_, 1);
    // Every vertex gets a cross, pen-up ones included, at z = 0.
    for (const Point3D& v : vertices_) DrawCrossMarker(dc.canvas, dc.pixel(drawnVertex(v), m));
}

DrawBounds Polyline_::Bounds(const Matrix4* inherited) const {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    DrawBounds b;
    for (const Point3D& v : vertices_) {
        // Pen-up vertices count at z = 0, where they are drawn, not at their marker z; with no
        // matrix, the points are taken as they are.
        const Point3D p = drawnVertex(v);
        b.box.widen(m ? TransformPoint(*m, p) : p);
    }
    b.check();
    return b;
}

void Polyline_::Translate(const Point3D& offset) {
    for (Point3D& v : vertices_) v = AddPoints(v, offset);
}

void Polyline_::SnapToGrid(uint8_t axes, double divisions) {
    for (Point3D& v : vertices_) detail::snapPoint(v, axes, divisions);
}

void Polyline_::WriteDxf(std::string& out, const std::string& layer) const {
    WriteCommonGroups(out, layer);
    // Group 70 flag 8 marks a 3-D polyline, plus 1 when it is closed; each vertex is then written
    // with flag 32, a 3-D polyline vertex.
    appendGroup(out, 70, closed_ ? 9 : 8);
    for (const Point3D& v : vertices_) {
        appendGroup(out, 0, "VERTEX");
        appendGroup(out, 70, 32);
        WritePoint(out, 10, v);
    }
    appendGroup(out, 0, "SEQEND");
}

void Polyline_::DumpVertices(std::string& out) const {
    // Each vertex goes on its own line, after a CR LF.
    for (const Point3D& v : vertices_) out += "\r\n" + PointToText(v);
}

void Polyline_::DumpTo(std::string& out, int) const {
    out += ClassName();
    out += "\r\n" + CoordinateSystemText();
    out += closed_ ? "\r\nClosed" : "\r\nOpen";
    DumpVertices(out);
}

void Polyline_::WidenExtents(Point3D& extMax, Point3D& extMin) const {
    for (const Point3D& v : vertices_) {
        WidenMax(extMax, v);
        WidenMin(extMin, v);
    }
}

// Returns the smallest squared 2-D distance from p to any vertex, not to the edges, or 1e10 when
// there are no vertices.
double Polyline_::DistanceTo(const Point3D& p) const {
    double best = 1e10;
    for (const Point3D& v : vertices_) best = MinOf(best, Distance2DSquared(p, v));
    return best;
}

// Leaves `out` untouched when there are no vertices or none is nearer than the squared distance
// 1e10; on ties the first vertex wins.
void Polyline_::NearestPoint(const Point3D& p, Point3D& out) const {
    double best = 1e10;
    for (const Point3D& v : vertices_) {
        const double d = Distance2DSquared(p, v);
        if (d < best) {
            best = d;
            out = v;
        }
    }
}

// Even-odd crossing test in the XY plane: each edge that straddles p's y and crosses to the right
// of p flips `inside`. An open polyline contains nothing.
bool Polyline_::IsInside(const Point3D& p) const {
    if (!closed_ || vertices_.empty()) return false;
    bool inside = false;
    const Point3D* a = &vertices_.back();  // the closing edge comes first
    for (const Point3D& b : vertices_) {
        // A horizontal edge never passes the half-open y test, so the division below never divides
        // by zero; the half-open test also counts a vertex lying at p's y once, not twice.
        if (((b.y <= p.y && p.y < a->y) || (a->y <= p.y && p.y < b.y)) &&
            b.x + (a->x - b.x) * (p.y - b.y) / (a->y - b.y) > p.x)
            inside = !inside;
        a = &b;
    }
    return inside;
}

// Only the first vertex equal to oldPoint is moved; the result tells whether one was found.
bool Polyline_::ReplacePoint(const Point3D& oldPoint, const Point3D& newPoint) {
    for (Point3D& v : vertices_)
        if (PointsEqual(v, oldPoint)) {
            v = newPoint;
            return true;
        }
    return false;
}

// ---- Face3D_, Solid_ --------------------------------------------------------------

Face3D_::Face3D_(std::vector<Point3D> corners, int32_t colourNumber, bool closed)
    : Face3D_(WorldZAxis, std::move(corners), colourNumber, closed) {}

// Goes through the chain constructor, so corners whose last equals the first lose that last corner
// and the face is closed.
Face3D_::Face3D_(const Point3D& extrusion, std::vector<Point3D> corners, int32_t colourNumber, bool closed)
    : Polyline_(extrusion, std::move(corners), colourNumber, closed) {}

void Face3D_::WriteCorners(std::string& out, const std::string& layer) const {
    appendGroup(out, 0, DxfName());
    appendGroup(out, 8, layer);
    appendGroup(out, 62, colourNumber_);
    // Corners go to groups 10 to 13, at most four of them.
    for (size_t i = 0; i < 4 && i < vertices_.size(); ++i) WritePoint(out, 10 + static_cast<int>(i), vertices_[i]);
    // A three-corner face repeats its third corner as the fourth, in group 13.
    if (vertices_.size() == 3) WritePoint(out, 13, vertices_[2]);
}

void Face3D_::WriteDxf(std::string& out, const std::string& layer) const { WriteCorners(out, layer); }

// A solid is always closed: true is passed to the face constructor.
Solid_::Solid_(const Point3D& extrusion, std::vector<Point3D> corners, int32_t colourNumber, double thickness)
    : Face3D_(extrusion, std::move(corners), colourNumber, true), thickness_(thickness) {}

void Solid_::Draw(const DrawContext& dc, const Matrix4* inherited) {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    // A four-corner solid is the quadrilateral 1-2-4-3 of its corners.
    static constexpr int kSolidOrder[4] = {0, 1, 3, 2};
    // Any count other than four is drawn in stored order; because the solid is closed, the last
    // corner joins the first.
    DrawChain(dc, m, vertices_.size() == 4 ? kSolidOrder : nullptr, vertices_.size());
}

void Solid_::WriteDxf(std::string& out, const std::string& layer) const {
    WriteCorners(out, layer);
    // The thickness goes in group 39, after the corners.
    appendGroup(out, 39, RealToDefaultText(thickness_));
}

void Solid_::DumpTo(std::string& out, int depth) const {
    Polyline_::DumpTo(out, depth);
    out += "\r\nThickness\t" + DoubleToText(thickness_);
}

// ---- Polygon_mesh_ ----------------------------------------------------------------

Polygon_mesh_::Polygon_mesh_(std::vector<Point3D> vertices, int32_t m, int32_t n, int32_t flags, int32_t colourNumber)
    : Polyline_(KeepVertices{}, WorldZAxis, std::move(vertices), colourNumber, false),
      m_(m),
      n_(n),
      closedM_((flags & 1) != 0),
      closedN_((flags & 32) != 0) {
    // A mesh is not a chain: its vertices stay as given (no equal-ends rule),
    // so M x N always covers them.
    if (m <= 0 || n <= 0 || static_cast<int64_t>(m) * n != static_cast<int64_t>(vertices_.size()))
        throw DXF_exception("POLYLINE mesh of " + std::to_string(m) + " x " + std::to_string(n) + " has " +
                            std::to_string(vertices_.size()) + " vertices");
}

// Each row of n vertices is a chain (closed when closedN_), and each column of m vertices is
// another (closed when closedM_); vertex (i, j) sits at index i * n + j. For m = 2 and n = 3, the
// rows are 0-1-2 and 3-4-5, and the columns 0-3, 1-4 and 2-5.
void Polygon_mesh_::Draw(const DrawContext& dc, const Matrix4* inherited) {
    Matrix4 product;
    const Matrix4* mat = CombineMatrices(ocs_.get(), inherited, product);
    Pixel buf[kDrawBufferSize];
    const size_t count = vertices_.size();  // at most kMaxPolylineVertices
    bool plain = true;  // every vertex lands within the canvas's range
    for (size_t i = 0; i < count; ++i) {
        const detail::PlacedPoint p = detail::placePoint(dc, vertices_[i], mat);
        buf[i] = p.pixel;
        plain = plain && p.inRange;
    }
    CanvasScope keep(dc.canvas);
    dc.canvas.setPen(colour_, 1);
    // One vertex out of range sends the whole mesh down the clipping path, which places every
    // vertex again.
    if (!plain) {
        DrawBeyondRange(dc, mat);
        return;
    }
    const auto m = static_cast<size_t>(m_);
    const auto n = static_cast<size_t>(n_);
    for (size_t i = 0; i < m; ++i) {
        std::span<const Pixel> row(buf + i * n, n);
        if (closedN_) dc.canvas.polygon(row);
        else if (n >= 2) dc.canvas.polyline(row);
    }
    // A single open row has no columns to draw, since each would be a single point.
    if (m < 2 && !closedM_) return;
    for (size_t j = 0; j < n; ++j) {
        dc.canvas.moveTo(buf[j]);
        for (size_t i = 1; i < m; ++i) dc.canvas.lineTo(buf[j + i * n]);
        if (closedM_) dc.canvas.lineTo(buf[j]);
    }
}

// One PixelRun serves every open row and column, and drawChainThrough ends each chain's runs, so
// chains never join one another. `pixels` is scratch that drawPolygon fills for each closed row.
void Polygon_mesh_::DrawBeyondRange(const DrawContext& dc, const Matrix4* mat) const {
    std::vector<detail::PlacedPoint> placed;
    placed.reserve(vertices_.size());
    for (const Point3D& v : vertices_) placed.push_back(detail::placePoint(dc, v, mat));
    const auto m = static_cast<size_t>(m_);
    const auto n = static_cast<size_t>(n_);
    PixelRun run(dc.canvas);
    std::vector<Pixel> pixels(n);
    for (size_t i = 0; i < m; ++i) {
        const std::span<const detail::PlacedPoint> row(placed.data() + i * n, n);
        if (closedN_) drawPolygon(dc.canvas, row, pixels);
        else drawChainThrough(run, [&](size_t j) -> const detail::PlacedPoint& { return row[j]; }, n, false);
    }
    if (m < 2 && !closedM_) return;
    for (size_t j = 0; j < n; ++j)
        drawChainThrough(run, [&](size_t i) -> const detail::PlacedPoint& { return placed[j + i * n]; }, m, closedM_);
}

void Polygon_mesh_::WriteDxf(std::string& out, const std::string& layer) const {
    appendGroup(out, 0, "POLYLINE");
    appendGroup(out, 8, layer);
    appendGroup(out, 62, colourNumber_);
    appendGroup(out, 66, 1);
    // Flag 16 marks a polygon mesh, plus 1 when it is closed in M and 32 when it is closed in N,
    // the same bits the constructor reads; groups 71 and 72 give M and N.
    appendGroup(out, 70, 16 + (closedM_ ? 1 : 0) + (closedN_ ? 32 : 0));
    appendGroup(out, 71, m_);
    appendGroup(out, 72, n_);
    for (const Point3D& v : vertices_) {
        appendGroup(out, 0, "VERTEX");
        // Flag 64 marks each vertex as a mesh vertex.
        appendGroup(out, 70, 64);
        WritePoint(out, 10, v);
    }
    appendGroup(out, 0, "SEQEND");
}

void Polygon_mesh_::DumpTo(std::string& out, int) const {
    out += "Polyline_ (polygon mesh)\r\n" + CoordinateSystemText();
    out += "\r\nVertices\t" + std::to_string(vertices_.size());
    out += "\r\nM\t" + std::to_string(m_);
    out += "\r\nN\t" + std::to_string(n_);
    out += "\r\nClosed M\t" + BoolToText(closedM_);
    out += "\r\nClosed N\t" + BoolToText(closedN_);
}

// ---- Polyface_mesh_ ---------------------------------------------------------------

Polyface_mesh_::Polyface_mesh_(std::vector<Point3D> vertices, std::vector<Face> faces, int32_t colourNumber)
    : Polyline_(KeepVertices{}, WorldZAxis, std::move(vertices), colourNumber, false), faces_(std::move(faces)) {
    if (faces_.size() > static_cast<size_t>(kMaxPolyfaceFaces))
        throw DXF_exception("Polyface mesh contained more than " + std::to_string(kMaxPolyfaceFaces) + " faces");
    // Negative indices are allowed because they end a face early; every non-negative index must
    // name a stored vertex and is reported 1-based. This check lets Draw index vertices_ without a
    // bound test.
    for (const Face& f : faces_)
        for (int32_t index : f)
            if (index >= 0 && static_cast<size_t>(index) >= vertices_.size())
                throw DXF_exception("Polyface mesh face refers to vertex " + std::to_string(index + 1) + " of " +
                                    std::to_string(vertices_.size()));
}

void Polyface_mesh_::Draw(const DrawContext& dc, const Matrix4* inherited) {
    Matrix4 product;
    const Matrix4* m = CombineMatrices(ocs_.get(), inherited, product);
    CanvasScope keep(dc.canvas);
    dc.canvas.setPen(colour_, 1);
    for (const Face& f : faces_) {
        detail::PlacedPoint corners[4];
        Pixel pixels[4];
        size_t n = 0;
        for (int32_t index : f) {
            if (index < 0) break;  // the face ends early
            corners[n++] = detail::placePoint(dc, vertices_[static_cast<size_t>(index)], m);
        }
        // A face with fewer than two corners before its first negative index draws nothing; the
        // others are drawn as closed figures, clipped where a corner leaves the canvas's range.
        if (n >= 2) drawPolygon(dc.canvas, {corners, n}, pixels);
    }
}

void Polyface_mesh_::WriteDxf(std::string& out, const std::string& layer) const {
    appendGroup(out, 0, "POLYLINE");
    appendGroup(out, 8, layer);
    appendGroup(out, 62, colourNumber_);
    appendGroup(out, 66, 1);
    // Flag 64 marks a polyface mesh; groups 71 and 72 carry the vertex count and the face count.
    appendGroup(out, 70, 64);
    appendGroup(out, 71, static_cast<int64_t>(vertices_.size()));
    appendGroup(out, 72, static_cast<int64_t>(faces_.size()));
    for (const Point3D& v : vertices_) {
        appendGroup(out, 0, "VERTEX");
        // Vertices flagged 192 hold the coordinates; the face records after them are flagged 128
        // and carry only corner indices.
        appendGroup(out, 70, 192);
        WritePoint(out, 10, v);
    }
    for (const Face& f : faces_) {
        appendGroup(out, 0, "VERTEX");
        appendGroup(out, 70, 128);
        // Indices are written 1-based, so a stored -1, which ends a face early, comes out as 0.
        for (int i = 0; i < 4; ++i) appendGroup(out, 71 + i, static_cast<int64_t>(f[static_cast<size_t>(i)]) + 1);
    }
    appendGroup(out, 0, "SEQEND");
}

void Polyface_mesh_::DumpTo(std::string& out, int) const {
    out += "Polyline_ (polyface mesh)\r\n" + CoordinateSystemText();
    out += "\r\nVertices\t" + std::to_string(vertices_.size());
    out += "\r\nFaces\t" + std::to_string(faces_.size());
}

}  // namespace dxf

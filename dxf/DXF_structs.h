// The object model of a loaded DXF drawing: entities (points, lines,
// circles, arcs, texts, attributes, blocks, inserts, polylines, faces,
// meshes), the entity lists of a layer, the layers and the drawing object.
//
// Every entity transforms and draws itself through a DrawContext: the canvas,
// the caller's point transformation with its user data, the overlay angles
// (inputs, never changed by a drawing) and the snap state that the caller
// keeps from one drawing to the next. Matrices combine in the order the steps
// act: the entity's own coordinate system, then what enclosing inserts hand
// down, then (inside the transformation) the overlay's view.
//
// Files: DXF_structs.cpp (base class, colours, simple entities),
// DXF_structs_text.cpp (texts, attributes, blocks, inserts),
// DXF_structs_polyline.cpp (polylines, faces, meshes),
// DXF_structs_lists.cpp (entity lists, layers, the drawing object).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <span>
#include <unordered_map>
#include <vector>

#include "dxf/DXF_Canvas.h"
#include "dxf/DXF_Utils.h"
#include "platform/numeric.h"

namespace dxf {

// ---- Colours ----------------------------------------------------------------

// Colour number modulo 13 -> COLORREF.
extern const std::array<Colour, 13> AciColourTable;

// Table index of a colour number. A negative number (the DXF form of a layer
// that is switched off) stands for the colour of its magnitude.
int AciIndex(int32_t colourNumber);

// ---- Limits -----------------------------------------------------------------

// Pixels one drawing step maps at most: a run of a polyline with its closing
// point, or the whole vertex set of a polygon mesh.
inline constexpr int kDrawBufferSize = 8192;
// Vertices of one polyline or mesh: with its closing point a closed polyline
// fills the drawing buffer exactly.
inline constexpr int kMaxPolylineVertices = kDrawBufferSize - 1;
// Attributes an insert keeps.
inline constexpr int kMaxInsertAttributes = 16;
// Faces of one polyface mesh.
inline constexpr int kMaxPolyfaceFaces = 4096;
// Inserts a drawing follows into one another. Real drawings nest a few
// levels; the bound keeps a hostile file from recursing without end.
inline constexpr int kMaxInsertDepth = 16;
// Characters of a text that are drawn.
inline constexpr size_t kTextBufferLength = 300;

// A vertex whose z lies within 0.01 of this value ends a run of a polyline.
inline constexpr double kPenUpZ = 12345.67891;
bool IsPenUpMarker(const Point3D& p);

// ---- Drawing ----------------------------------------------------------------

// What one drawing leaves for the next: the pixel where the last point,
// line, circle or arc ended; the next line or arc snaps to it within two
// pixels. The caller keeps it across drawings.
struct DrawState {
    Pixel lastDrawnPoint;
};

struct DrawContext {
    Canvas& canvas;
    PointTransformProc transform;
    void* userData;
    OverlayAngles angles;
    DrawState& state;
    int insertDepth = 0;  // inserts being followed
    // The same map as `transform` before its rounding; without it the
    // rounded pixels stand in (always finite).
    PointPlaceProc place = nullptr;

    // Pixel of p (through m when given) with the overlay angles in force.
    Pixel pixel(const Point3D& p, const Matrix4* m) const {
        Pixel out;
        transform(userData, p, m, angles, out);
        return out;
    }
    // Pixel of p as if both overlay angles were zero.
    Pixel pixelUnrotated(const Point3D& p, const Matrix4* m) const {
        Pixel out;
        transform(userData, p, m, OverlayAngles{}, out);
        return out;
    }
    // The unrounded position of p, with the angles given.
    PixelPoint placed(const Point3D& p, const Matrix4* m, const OverlayAngles& with) const {
        PixelPoint out;
        if (place) {
            place(userData, p, m, with, out);
        } else {
            Pixel q;
            transform(userData, p, m, with, q);
            out = {static_cast<double>(q.x), static_cast<double>(q.y)};
        }
        return out;
    }
    // The pixel of p as `pixel` gives it (`transform` rounds what `place`
    // gives), or false when p lands on no pixel: the chain overflowed.
    bool landsOn(const Point3D& p, const Matrix4* m, Pixel& out) const {
        if (!place) {
            out = pixel(p, m);
            return true;
        }
        const PixelPoint q = placed(p, m, angles);
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
        out = {plat::roundToInt(q.x), plat::roundToInt(q.y)};
        return true;
    }
};

class Entity_List;
class DXF_Layer;
class Block_;

// ---- Where an entity draws, and how it leaves the snap point ----------------

// An axis-parallel box; empty while min > max.
struct Box3D {
    Point3D min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                std::numeric_limits<double>::infinity()};
    Point3D max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                -std::numeric_limits<double>::infinity()};
    bool empty() const { return !(min.x <= max.x); }
    void widen(const Point3D& p);
    void widen(const Box3D& b);
};

// Where drawing an entity may put pixels. `box` holds every point the
// entity maps, in the coordinates of the matrix it was handed (a block's in
// block coordinates until an insert carries them on); `pad` (those same
// units, any direction) is what circles and texts reach beyond their points.
// Attributes stand at their own place whatever insert holds them: theirs is
// `fixedBox` / `fixedPad`, in drawing coordinates, never carried on. Texts
// also reach `pixelPad` device pixels further at any scale. A bound that is
// not finite is `unbounded`: such an entity is always drawn.
struct DrawBounds {
    Box3D box;
    double pad = 0.0;
    Box3D fixedBox;
    double fixedPad = 0.0;
    double pixelPad = 0.0;
    bool unbounded = false;

    void widen(const DrawBounds& b);
    // The bounds carried through a matrix: the box's corners transformed,
    // the pad stretched by the most the matrix stretches.
    DrawBounds through(const Matrix4& m) const;
    // Unbounded when anything is not finite.
    void check();
};

// How drawing an entity leaves the snap point (DrawState) for the next:
// not at all; set regardless of what it was; or by what it was and by the
// view (a circle too small to draw leaves it, an arc's end snaps to it).
enum class SnapUse { None, Sets, Follows };

// What drawing one entity does to the snap point at one view, apart from
// what the point was: leaves it; sets it to `at`; snaps: sets it to `at`
// unless it lies within two pixels of `at` already; or depends on more
// (blocks and inserts: FollowSnap tells).
struct SnapStep {
    enum class Kind : uint8_t { Leaves, Sets, Snaps, Depends };
    Kind kind = Kind::Leaves;
    Pixel at;
};
void ApplySnapStep(const SnapStep& step, DrawState& state);


// ---- Base class -------------------------------------------------------------

// The class of an entity: one value for each class below.
enum class EntityClass : uint8_t {
    Point,
    Line,
    Circle,
    Arc,
    Text,
    Attrib,
    Attdef,
    Block,
    Insert,
    Polyline,
    Face3D,
    Solid,
    PolygonMesh,
    PolyfaceMesh,
};

class DXF_Entity {
public:
    virtual ~DXF_Entity();
    DXF_Entity(const DXF_Entity&) = delete;
    DXF_Entity& operator=(const DXF_Entity&) = delete;

    // The class name ("Line_", "Polyline_"): the name of the entity list that
    // holds entities of this class.
    virtual const char* ClassName() const = 0;
    // The same as a value, for telling entities apart without casts.
    virtual EntityClass entityClass() const = 0;
    // The entity as a block, or none.
    virtual Block_* AsBlock() { return nullptr; }

    // Stores the extrusion direction and builds the object coordinate system
    // (none for (0, 0, 1)); a zero direction is a DXF_exception.
    virtual void SetExtrusion(const Point3D& n);
    // Binds inserts to the list of blocks (blocks and inserts only).
    virtual void SetBlockList(Entity_List* blocks);
    // Highlight: the first temporary colour puts the real one aside; a second
    // one before RestoreColour keeps it aside, so the highlight never sticks.
    virtual void SetTempColour(Colour c);
    virtual void RestoreColour();
    virtual void Draw(const DrawContext& dc, const Matrix4* inherited) = 0;
    virtual void DrawMarkers(const DrawContext& dc, const Matrix4* inherited) = 0;
    // Where Draw with this matrix may put pixels.
    virtual DrawBounds Bounds(const Matrix4* inherited) const = 0;
    // How Draw leaves the snap point, and the same change without drawing:
    // the state after FollowSnap is the state after Draw.
    virtual SnapUse Snap() const { return SnapUse::None; }
    virtual SnapStep SnapStepAt(const DrawContext& dc, const Matrix4* inherited) const { return {}; }
    virtual void FollowSnap(const DrawContext& dc, const Matrix4* inherited) const {
        ApplySnapStep(SnapStepAt(dc, inherited), dc.state);
    }
    // For a step that depends: true when Draw with this view would set the
    // snap point whatever it was.
    virtual bool SetsSnapAt(const DrawContext& dc, const Matrix4* inherited) const { return false; }
    void SetColourIndex(int32_t n);
    // The colour itself; the colour number becomes the last table index with
    // that colour, 0 when none has it.
    void SetColourRGB(Colour c);
    virtual void Translate(const Point3D& offset);
    // Rounds the flagged coordinates (1 = x, 2 = y, 4 = z) of every stored
    // point to multiples of 1 / divisions, halves to even.
    virtual void SnapToGrid(uint8_t axes, double divisions);
    virtual int32_t PointCount() const { return 1; }
    virtual int32_t EdgeCount() const { return 0; }
    virtual bool IsOpen() const { return false; }
    virtual bool IsClosed() const { return false; }
    // The DXF entity name: the class name upper-cased without its last character.
    virtual std::string DxfName() const;
    // Groups n, n + 10, n + 20 of a point.
    void WritePoint(std::string& out, int code, const Point3D& p) const;
    // Appends the entity's groups (each "code\r\nvalue\r\n").
    virtual void WriteDxf(std::string& out, const std::string& layer) const;
    // A description, lines separated by CR LF.
    std::string Dump() const;
    virtual void DumpTo(std::string& out, int insertDepth) const = 0;
    virtual void WidenExtents(Point3D& extMax, Point3D& extMin) const = 0;
    // Squared planar distance to p.
    virtual double DistanceTo(const Point3D& p) const = 0;
    virtual void NearestPoint(const Point3D& p, Point3D& out) const = 0;
    virtual bool IsInside(const Point3D& p) const { return false; }
    virtual bool ReplacePoint(const Point3D& oldPoint, const Point3D& newPoint) { return false; }

    Colour colour() const { return colour_; }
    int32_t colourNumber() const { return colourNumber_; }
    const Matrix4* ocsMatrix() const { return ocs_.get(); }
    // p := the last drawn point when it lies within two pixels of it.
    static bool SnapToLastPoint(const DrawState& state, Pixel& p);
    const Point3D& extrusion() const { return extrusion_; }

protected:
    DXF_Entity() = default;

    // The text line "OCS Axis (x, y, z)" or "WCS".
    std::string CoordinateSystemText() const;
    // Groups 0, 8, 6, 62 and, with an object coordinate system, 210.
    void WriteCommonGroups(std::string& out, const std::string& layer) const;

    static void DrawCrossMarker(Canvas& canvas, Pixel p);
    [[noreturn]] void Unsupported(const char* operation) const;

    Colour colour_ = 0;
    Colour savedColour_ = 0;
    bool tempColourActive_ = false;
    int32_t colourNumber_ = 0;
    std::unique_ptr<Matrix4> ocs_;
    Point3D extrusion_{};
};

// ---- Simple entities --------------------------------------------------------

class Point_ : public DXF_Entity {
public:
    Point_(const Point3D& extrusion, const Point3D& point, int32_t colourNumber);
    const char* ClassName() const override { return "Point_"; }
    EntityClass entityClass() const override { return EntityClass::Point; }
    void Draw(const DrawContext& dc, const Matrix4* inherited) override;
    void DrawMarkers(const DrawContext& dc, const Matrix4* inherited) override;
    DrawBounds Bounds(const Matrix4* inherited) const override;
    SnapUse Snap() const override { return SnapUse::Sets; }
    SnapStep SnapStepAt(const DrawContext& dc, const Matrix4* inherited) const override;
    void Translate(const Point3D& offset) override;
    void SnapToGrid(uint8_t axes, double divisions) override;
    void WriteDxf(std::string& out, const std::string& layer) const override;
    void DumpTo(std::string& out, int insertDepth) const override;
    void WidenExtents(Point3D& extMax, Point3D& extMin) const override;
    double DistanceTo(const Point3D& p) const override;
    void NearestPoint(const Point3D& p, Point3D& out) const override;
    bool ReplacePoint(const Point3D& oldPoint, const Point3D& newPoint) override;

    const Point3D& point() const { return point_; }

protected:
    Point3D point_;
};

class Line_ : public Point_ {
public:
    // Lines are in world coordinates: no extrusion.
    Line_(const Point3D& start, const Point3D& end, int32_t colourNumber);
    const char* ClassName() const override { return "Line_"; }
    EntityClass entityClass() const override { return EntityClass::Line; }
    void Draw(const DrawContext& dc, const Matrix4* inherited) override;
    void DrawMarkers(const DrawContext& dc, const Matrix4* inherited) override;
    DrawBounds Bounds(const Matrix4* inherited) const override;
    SnapStep SnapStepAt(const DrawContext& dc, const Matrix4* inherited) const override;
    void Translate(const Point3D& offset) override;
    void SnapToGrid(uint8_t axes, double divisions) override;
    int32_t PointCount() const override { return 2; }
    int32_t EdgeCount() const override { return 1; }
    void WriteDxf(std::string& out, const std::string& layer) const override;
    void DumpTo(std::string& out, int insertDepth) const override;
    void WidenExtents(Point3D& extMax, Point3D& extMin) const override;
    double DistanceTo(const Point3D& p) const override;
    void NearestPoint(const Point3D& p, Point3D& out) const override;
    bool ReplacePoint(const Point3D& oldPoint, const Point3D& newPoint) override;

    const Point3D& endPoint() const { return endPoint_; }

private:
    Point3D endPoint_;
};

class Circle_ : public Point_ {
public:
    Circle_(const Point3D& extrusion, const Point3D& centre, double radius, int32_t colourNumber);
    const char* ClassName() const override { return "Circle_"; }
    EntityClass entityClass() const override { return EntityClass::Circle; }
    void Draw(const DrawContext& dc, const Matrix4* inherited) override;
    DrawBounds Bounds(const Matrix4* inherited) const override;
    SnapUse Snap() const override { return SnapUse::Follows; }
    SnapStep SnapStepAt(const DrawContext& dc, const Matrix4* inherited) const override;
    void WriteDxf(std::string& out, const std::string& layer) const override;
    void DumpTo(std::string& out, int insertDepth) const override;
    void WidenExtents(Point3D& extMax, Point3D& extMin) const override;
    bool IsInside(const Point3D& p) const override;

    double radius() const { return radius_; }

protected:
    double radius_;
};

class Arc_ : public Circle_ {
public:

    // Angles in degrees, kept in radians.
    Arc_(const Point3D& extrusion, const Point3D& centre, double radius, double startDegrees, double endDegrees,
         int32_t colourNumber);
    const char* ClassName() const override { return "Arc_"; }
    EntityClass entityClass() const override { return EntityClass::Arc; }
    void Draw(const DrawContext& dc, const Matrix4* inherited) override;
    SnapStep SnapStepAt(const DrawContext& dc, const Matrix4* inherited) const override;
    void WriteDxf(std::string& out, const std::string& layer) const override;
    void DumpTo(std::string& out, int insertDepth) const override;
    void WidenExtents(Point3D& extMax, Point3D& extMin) const override;
    bool IsInside(const Point3D& p) const override { return false; }

    double startAngle() const { return startAngle_; }  // radians
    double endAngle() const { return endAngle_; }

private:
    struct Figure;
    // The arc's box and end points as Draw draws them, snapped to the last point.
    Figure Place(const DrawContext& dc, const Matrix4* inherited) const;
    // An arc too large for the canvas: its chords where it may be seen.
    void DrawAsChords(const DrawContext& dc, const Matrix4* inherited) const;

    double startAngle_;
    double endAngle_;
};

// ---- Texts, attributes, blocks, inserts --------------------------------------

class Text_ : public Point_ {
public:
    // The text keeps the file's 8-bit bytes, its "%%" codes included (a
    // description and a written file hold it as read); drawnText gives what
    // is drawn, converted only to draw it.
    Text_(const Point3D& extrusion, const Point3D& point, const Point3D& alignPoint, std::string text, double height,
          int32_t colourNumber, int32_t horizontalJustification, double rotationDegrees);
    const char* ClassName() const override { return "Text_"; }
    EntityClass entityClass() const override { return EntityClass::Text; }
    void Draw(const DrawContext& dc, const Matrix4* inherited) override;
    DrawBounds Bounds(const Matrix4* inherited) const override;
    // Drawing a text leaves the snap point as it was, also where a culled
    // insert's block is followed in its place.
    SnapUse Snap() const override { return SnapUse::None; }
    SnapStep SnapStepAt(const DrawContext&, const Matrix4*) const override { return {}; }
    void WriteDxf(std::string& out, const std::string& layer) const override;
    void DumpTo(std::string& out, int insertDepth) const override;
    void WidenExtents(Point3D& extMax, Point3D& extMin) const override;

    const std::string& text() const { return text_; }
    double height() const { return height_; }
    const Point3D& alignPoint() const { return alignPoint_; }
    int32_t horizontalJustification() const { return hJustify_; }
    double rotation() const { return rotation_; }  // degrees

protected:
    // Draws one string at the alignment point. A matrix handed down by an
    // insert places, turns and scales the text; without one the text stands
    // where its own coordinates say.
    void DrawText(const DrawContext& dc, const std::string& s, const Matrix4* inherited) const;
    // Where DrawText of s may put pixels: about the alignment point, the
    // text's height times its characters in every direction.
    DrawBounds TextBounds(const std::string& s, const Matrix4* inherited) const;
    void WriteTextGroups(std::string& out, const std::string& layer, const std::string& value) const;
    void DumpText(std::string& out, const std::string& value) const;

    double height_;
    std::string text_;
    Point3D alignPoint_;
    int32_t hJustify_;
    double rotation_;
};

class Attrib_ : public Text_ {
public:
    Attrib_(const Point3D& extrusion, const Point3D& point, const Point3D& alignPoint, std::string tag,
            std::string value, int32_t flags, int32_t horizontalJustification, double height, int32_t colourNumber,
            double rotationDegrees);
    const char* ClassName() const override { return "Attrib_"; }
    EntityClass entityClass() const override { return EntityClass::Attrib; }
    // An attribute stands at its own position, also when its insert moves.
    void Draw(const DrawContext& dc, const Matrix4* inherited) override;
    DrawBounds Bounds(const Matrix4* inherited) const override;
    void WriteDxf(std::string& out, const std::string& layer) const override;
    void DumpTo(std::string& out, int insertDepth) const override;

    const std::string& tag() const { return text_; }
    const std::string& value() const { return value_; }
    bool visible() const { return visible_; }

protected:
    void WriteAttribGroups(std::string& out, const std::string& layer) const;

    std::string value_;
    bool visible_;
};

class Attdef_ : public Attrib_ {
public:
    Attdef_(const Point3D& extrusion, const Point3D& point, const Point3D& alignPoint, std::string tag,
            std::string value, std::string prompt, int32_t flags, int32_t horizontalJustification, double height,
            int32_t colourNumber, double rotationDegrees);
    const char* ClassName() const override { return "Attdef_"; }
    EntityClass entityClass() const override { return EntityClass::Attdef; }
    void Draw(const DrawContext& dc, const Matrix4* inherited) override {}
    DrawBounds Bounds(const Matrix4*) const override { return {}; }
    void WriteDxf(std::string& out, const std::string& layer) const override;

    const std::string& prompt() const { return prompt_; }

private:
    std::string prompt_;
};

class Block_ : public DXF_Entity {
public:
    Block_(std::string name, const Point3D& basePoint);
    ~Block_() override;
    const char* ClassName() const override { return "Block_"; }
    EntityClass entityClass() const override { return EntityClass::Block; }
    Block_* AsBlock() override { return this; }
    void SetBlockList(Entity_List* blocks) override;
    void SetTempColour(Colour c) override;
    void RestoreColour() override;
    void Draw(const DrawContext& dc, const Matrix4* inherited) override;
    void DrawMarkers(const DrawContext& dc, const Matrix4* inherited) override;
    // The block's own bounds are worked out once and kept until an
    // entity is added or removed.
    DrawBounds Bounds(const Matrix4* inherited) const override;
    SnapUse Snap() const override;
    SnapStep SnapStepAt(const DrawContext&, const Matrix4*) const override;
    void FollowSnap(const DrawContext& dc, const Matrix4* inherited) const override;
    bool SetsSnapAt(const DrawContext& dc, const Matrix4* inherited) const override;
    void WriteDxf(std::string& out, const std::string& layer) const override;
    void DumpTo(std::string& out, int insertDepth) const override;
    void WidenExtents(Point3D&, Point3D&) const override {}
    double DistanceTo(const Point3D&) const override { return 1e9; }
    void NearestPoint(const Point3D&, Point3D& out) const override { out = {1e9, 1e9, 1e9}; }

    void Add(std::unique_ptr<DXF_Entity> e);
    // Removes and frees these entities of the block (`gone` sorted), in one pass.
    void Remove(std::span<const DXF_Entity* const> gone);
    const std::string& name() const { return name_; }
    const Point3D& basePoint() const { return basePoint_; }
    const std::vector<std::unique_ptr<DXF_Entity>>& entities() const { return entities_; }

private:
    friend class Insert_;
    // Binds the inserts of this block; `depth` counts the inserts above.
    void BindInserts(Entity_List* blocks, int depth);

    std::string name_;
    Point3D basePoint_;
    std::vector<std::unique_ptr<DXF_Entity>> entities_;
    Entity_List* boundList_ = nullptr;  // the list its inserts were last bound to
    bool binding_ = false;              // SetBlockList in progress: meeting it again is a cycle

    // Worked out on first use (a block met again while its own are worked
    // out inserts itself: unbounded).
    struct Kept {
        bool known = false;
        bool working = false;
        DrawBounds bounds;     // with the block's own matrix
        SnapUse snap = SnapUse::None;
        size_t followFrom = 0;  // the last entity that sets the snap point: FollowSnap starts there
    };
    const Kept& kept() const;
    void forget() { kept_ = Kept{}; }
    mutable Kept kept_;
};

class Insert_ : public Point_ {
public:
    // More than kMaxInsertAttributes attributes is a DXF_exception.
    Insert_(const Point3D& extrusion, const Point3D& point, const Point3D& scale, double rotationDegrees,
            int32_t colourNumber, std::vector<std::unique_ptr<Attrib_>> attributes, std::string blockName);
    ~Insert_() override;
    const char* ClassName() const override { return "Insert_"; }
    EntityClass entityClass() const override { return EntityClass::Insert; }
    // Rebuilds the insert matrix: scale, then rotation, then the insertion
    // point, then the axes of the extrusion.
    void SetExtrusion(const Point3D& n) override;
    void SetBlockList(Entity_List* blocks) override;
    void Draw(const DrawContext& dc, const Matrix4* inherited) override;
    DrawBounds Bounds(const Matrix4* inherited) const override;
    SnapUse Snap() const override;
    SnapStep SnapStepAt(const DrawContext&, const Matrix4*) const override;
    void FollowSnap(const DrawContext& dc, const Matrix4* inherited) const override;
    bool SetsSnapAt(const DrawContext& dc, const Matrix4* inherited) const override;
    void WriteDxf(std::string& out, const std::string& layer) const override;
    void DumpTo(std::string& out, int insertDepth) const override;
    void WidenExtents(Point3D& extMax, Point3D& extMin) const override;

    // The referenced block, looked up on first use and kept; a name that is
    // not in the block list is a DXF_exception.
    Block_* FindBlock();
    // Looks the block up in that list now, not following its inserts; a
    // name that is not there is a DXF_exception and leaves the insert unbound.
    void BindOnly(Entity_List* blocks);
    Block_* block() const { return block_; }
    const std::string& blockName() const { return blockName_; }
    const Point3D& scale() const { return scale_; }
    double rotation() const { return rotation_; }  // radians
    const std::vector<std::unique_ptr<Attrib_>>& attributes() const { return attributes_; }

private:
    friend class Block_;
    void BindTo(Entity_List* blocks, int depth);

    std::vector<std::unique_ptr<Attrib_>> attributes_;
    std::string blockName_;
    Point3D scale_;
    double rotation_;
    Block_* block_ = nullptr;           // owned by the block list
    Entity_List* blockList_ = nullptr;  // not owned
};

// ---- Polylines, faces, meshes -----------------------------------------------

class Polyline_ : public DXF_Entity {
public:
    // An open chain whose last vertex equals its first becomes closed and
    // drops that vertex. More than kMaxPolylineVertices is a DXF_exception.
    Polyline_(const Point3D& extrusion, std::vector<Point3D> vertices, int32_t colourNumber, bool closed);
    const char* ClassName() const override { return "Polyline_"; }
    EntityClass entityClass() const override { return EntityClass::Polyline; }
    void Draw(const DrawContext& dc, const Matrix4* inherited) override;
    void DrawMarkers(const DrawContext& dc, const Matrix4* inherited) override;
    DrawBounds Bounds(const Matrix4* inherited) const override;
    void Translate(const Point3D& offset) override;
    void SnapToGrid(uint8_t axes, double divisions) override;
    int32_t PointCount() const override { return static_cast<int32_t>(vertices_.size()); }
    int32_t EdgeCount() const override { return static_cast<int32_t>(vertices_.size()); }
    bool IsOpen() const override { return !closed_; }
    bool IsClosed() const override { return closed_; }
    void WriteDxf(std::string& out, const std::string& layer) const override;
    void DumpTo(std::string& out, int insertDepth) const override;
    void WidenExtents(Point3D& extMax, Point3D& extMin) const override;
    double DistanceTo(const Point3D& p) const override;
    void NearestPoint(const Point3D& p, Point3D& out) const override;
    bool IsInside(const Point3D& p) const override;
    bool ReplacePoint(const Point3D& oldPoint, const Point3D& newPoint) override;

    const std::vector<Point3D>& vertices() const { return vertices_; }

protected:
    struct KeepVertices {};
    // Stores the vertices as given (no equal-ends rule).
    Polyline_(KeepVertices, const Point3D& extrusion, std::vector<Point3D> vertices, int32_t colourNumber,
              bool closed);
    // Draws the vertices in the order given by `order` (indexes), as runs
    // split at pen-up markers, closed when the entity is closed.
    void DrawChain(const DrawContext& dc, const Matrix4* m, const int* order, size_t count) const;
    void DumpVertices(std::string& out) const;

    bool closed_ = false;
    std::vector<Point3D> vertices_;
};

class Face3D_ : public Polyline_ {
public:
    // Three or four corners, in world coordinates.
    Face3D_(std::vector<Point3D> corners, int32_t colourNumber, bool closed);
    const char* ClassName() const override { return "Face3D_"; }
    EntityClass entityClass() const override { return EntityClass::Face3D; }
    std::string DxfName() const override { return "3DFACE"; }
    void WriteDxf(std::string& out, const std::string& layer) const override;

protected:
    Face3D_(const Point3D& extrusion, std::vector<Point3D> corners, int32_t colourNumber, bool closed);
    void WriteCorners(std::string& out, const std::string& layer) const;
};

class Solid_ : public Face3D_ {
public:
    // Corners in the file's order; four corners are drawn 1-2-4-3 as the
    // format means them, and written back in the file's order.
    Solid_(const Point3D& extrusion, std::vector<Point3D> corners, int32_t colourNumber, double thickness);
    const char* ClassName() const override { return "Solid_"; }
    EntityClass entityClass() const override { return EntityClass::Solid; }
    std::string DxfName() const override { return "SOLID"; }
    void Draw(const DrawContext& dc, const Matrix4* inherited) override;
    void WriteDxf(std::string& out, const std::string& layer) const override;
    void DumpTo(std::string& out, int insertDepth) const override;

    double thickness() const { return thickness_; }

private:
    double thickness_;
};

class Polygon_mesh_ : public Polyline_ {
public:
    // M rows of N vertices; M and N positive and M * N equal to the vertex
    // count, else a DXF_exception. Flag 1: closed in M; flag 32: closed in N.
    Polygon_mesh_(std::vector<Point3D> vertices, int32_t m, int32_t n, int32_t flags, int32_t colourNumber);
    const char* ClassName() const override { return "Polygon_mesh_"; }
    EntityClass entityClass() const override { return EntityClass::PolygonMesh; }
    std::string DxfName() const override { return "POLYLINE"; }
    void Draw(const DrawContext& dc, const Matrix4* inherited) override;
    void WriteDxf(std::string& out, const std::string& layer) const override;
    void DumpTo(std::string& out, int insertDepth) const override;

    int32_t mCount() const { return m_; }
    int32_t nCount() const { return n_; }
    bool closedM() const { return closedM_; }
    bool closedN() const { return closedN_; }

private:
    // A mesh with a vertex beyond the canvas's range (or landing nowhere):
    // rows and columns cut to what the canvas can draw.
    void DrawBeyondRange(const DrawContext& dc, const Matrix4* mat) const;

    int32_t m_;
    int32_t n_;
    bool closedM_;
    bool closedN_;
};

class Polyface_mesh_ : public Polyline_ {
public:
    // Four zero-based vertex indexes a face; a negative one ends the face.
    using Face = std::array<int32_t, 4>;
    // More than kMaxPolyfaceFaces faces, or an index outside the vertex
    // list, is a DXF_exception.
    Polyface_mesh_(std::vector<Point3D> vertices, std::vector<Face> faces, int32_t colourNumber);
    const char* ClassName() const override { return "Polyface_mesh_"; }
    EntityClass entityClass() const override { return EntityClass::PolyfaceMesh; }
    std::string DxfName() const override { return "POLYLINE"; }
    void Draw(const DrawContext& dc, const Matrix4* inherited) override;
    void WriteDxf(std::string& out, const std::string& layer) const override;
    void DumpTo(std::string& out, int insertDepth) const override;

    const std::vector<Face>& faces() const { return faces_; }

private:
    std::vector<Face> faces_;
};

// ---- Containers -------------------------------------------------------------

// The entities of one class on one layer, in the order added.
class Entity_List {
public:
    explicit Entity_List(std::string name) : name_(std::move(name)) {}
    Entity_List(const Entity_List&) = delete;
    Entity_List& operator=(const Entity_List&) = delete;

    void Add(std::unique_ptr<DXF_Entity> e);
    // Removes the last entity and hands it over (empty when there is none).
    std::unique_ptr<DXF_Entity> TakeLast();
    void SetTempColour(Colour c);
    void RestoreColour();
    void Draw(const DrawContext& dc, const Matrix4* m);
    void WidenExtents(Point3D& extMax, Point3D& extMin) const;
    // The first Block_ of that name (exact), or none.
    Block_* FindBlockByName(const std::string& name) const;

    const std::string& name() const { return name_; }
    DXF_Layer* layer() const { return layer_; }
    size_t size() const { return entities_.size(); }
    DXF_Entity* entity(size_t i) const { return entities_[i].get(); }

private:
    friend class DXF_Layer;
    std::string name_;
    DXF_Layer* layer_ = nullptr;
    std::vector<std::unique_ptr<DXF_Entity>> entities_;
    // First block of each name; rebuilt after a removal.
    mutable std::unordered_map<std::string, Block_*> blockIndex_;
    mutable bool blockIndexValid_ = true;
};

class DXF_Layer {
public:
    explicit DXF_Layer(std::string name) : name_(std::move(name)) {}
    ~DXF_Layer();
    DXF_Layer(const DXF_Layer&) = delete;
    DXF_Layer& operator=(const DXF_Layer&) = delete;

    int ListCount() const { return static_cast<int>(lists_.size()); }
    // Appends the entity to the list of its class (made when missing); an
    // entity with colour number 0 (BYBLOCK) or 256 (BYLAYER) takes the
    // layer's colour number.
    bool AddEntity(std::unique_ptr<DXF_Entity> e);
    // The list of that class name (letter case ignored), made when missing.
    Entity_List* FindOrCreateList(std::string_view name);
    // The list of that class name, or none.
    Entity_List* FindList(std::string_view name) const;
    void WidenExtents(Point3D& extMax, Point3D& extMin) const;

    const std::string& name() const { return name_; }
    int32_t colourNumber() const { return colourNumber_; }
    void setColourNumber(int32_t n) { colourNumber_ = n; }
    Entity_List* list(int i) const { return lists_[static_cast<size_t>(i)].get(); }
    const std::string& listName(int i) const { return lists_[static_cast<size_t>(i)]->name(); }

private:
    std::string name_;
    int32_t colourNumber_ = 0;
    std::vector<std::unique_ptr<Entity_List>> lists_;
    // The list the last entity went to, by the address of its class name.
    const char* lastClass_ = nullptr;
    Entity_List* lastList_ = nullptr;
};

// One line of a drawing's tree listing with the object it stands for.
struct TreeLine {
    std::string text;
    DXF_Layer* layer = nullptr;
    Entity_List* list = nullptr;
};

struct ReadReport;

// A loaded drawing: its file name, layers and extents.
class DXF_Object {
public:
    // An empty drawing.
    explicit DXF_Object(std::string fileName);
    // A drawing made of what a reader produced.
    DXF_Object(std::string fileName, std::vector<std::unique_ptr<DXF_Layer>> layers, const Point3D& extMax,
               const Point3D& extMin);
    ~DXF_Object();
    DXF_Object(const DXF_Object&) = delete;
    DXF_Object& operator=(const DXF_Object&) = delete;

    // Reads a DXF file (untrusted). Problems are shown in the reader's
    // message boxes and listed in the report; the drawing keeps what was read
    // before them. skippedNames receives the names the reader passed over.
    static std::unique_ptr<DXF_Object> ReadFile(const std::string& path,
                                                std::vector<std::string>* skippedNames = nullptr,
                                                ReadReport* report = nullptr);
    // The same from bytes in memory; `name` stands for the file name.
    static std::unique_ptr<DXF_Object> ReadBuffer(std::string_view bytes, const std::string& name,
                                                  std::vector<std::string>* skippedNames = nullptr,
                                                  ReadReport* report = nullptr);

    // A new layer; an existing one of that exact name is returned when
    // allowed, otherwise it is a DXF_exception.
    DXF_Layer* CreateLayer(const std::string& name, bool existingAllowed);
    // The first layer of that exact name, made when missing.
    DXF_Layer* LayerByName(const std::string& name);
    // Moves the other drawing's entities into this one (each list's entities
    // arrive in reverse order); inserts are bound to this drawing's blocks.
    void Merge(DXF_Object& other);
    // Appends the file name, "  " + each layer name and "    " + each list name.
    void ListTree(std::vector<TreeLine>& lines) const;
    Point3D GetExtMax() const { return extMax_; }
    Point3D GetExtMin() const { return extMin_; }

    const std::string& fileName() const { return fileName_; }
    size_t layerCount() const { return layers_.size(); }
    DXF_Layer* layer(size_t i) const { return layers_[i].get(); }

private:
    std::string fileName_;
    std::vector<std::unique_ptr<DXF_Layer>> layers_;
    std::unordered_map<std::string, size_t> firstLayerByName_;
    Point3D extMax_{};
    Point3D extMin_{};
};

// A text as it is drawn, still in the file's 8-bit code page: its "%%"
// codes as the drawing means them ("%%c" the diameter sign, "%%d" the degree
// sign, "%%p" plus-minus, "%%%" per cent, "%%nnn" the character of that
// number where the code page has one; the overline and underline toggles
// "%%o" and "%%u" draw nothing), in letters of either case; other "%"
// characters as written. At most the first kTextBufferLength characters,
// up to a NUL.
std::string drawnText(std::string_view bytes);

// The bytes of a text (the file's 8-bit code page) as UTF-8 for drawing.
std::string TextToUtf8(std::string_view bytes);

}  // namespace dxf

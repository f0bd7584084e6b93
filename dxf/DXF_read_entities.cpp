// The readers of single entities: they collect one entity's groups
// (untrusted) in an abstract_entity, bring object coordinates that look
// down the z axis into world coordinates, and make the model's objects.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "dxf/DXF_read.h"
#include "dxf/DXF_structs_internal.h"

namespace dxf {

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// A bulge below this bends its edge by less than 5e-8 of its length. The
// arc's centre then lies millions of lengths off, and the rounding of its
// place and angles grows to a good part of the bend, or beyond it (a bulge
// of 1e-8 rounds about as much as it bends): such an edge is the straight
// edge it nearly is, off the true curve by less than a pixel while the edge
// is shorter than 2e7 pixels.
constexpr double kFlattestBulge = 1e-7;

// True when the bulge makes the edge an arc.
bool bendsEdge(double bulge) { return !(std::fabs(bulge) < kFlattestBulge); }

void resetEntity(DXF_Reader::abstract_entity& e) {
    // Field by field, so the texts keep their storage from one entity to the next.
    for (Point3D& p : e.points) p = Point3D{};
    e.radius = e.angle1 = e.angle2 = 0.0;
    e.scaleX = e.scaleY = e.scaleZ = 0.0;
    e.thickness = e.elevation = 0.0;
    e.colour = e.flags = e.entitiesFollow = 0;
    for (int32_t& i : e.ints) i = 0;
    e.name.clear();
    e.text.clear();
    e.prompt.clear();
    e.layer.clear();
    e.extrusion = WorldZAxis;
}

// Object coordinates whose z axis points down (extrusion (0, 0, -1)) are
// the world's mirrored in x. Entities in object coordinates are brought into
// world coordinates so that they draw with the world's orientation; entities
// in world coordinates (points, lines, 3-D faces) stay as they are.
bool looksDown(const DXF_Reader::abstract_entity& e) { return e.extrusion.z == -1.0; }

// The direction of angle a seen in the mirrored system: 180 - a, in 0..360.
double mirroredAngle(double a) {
    if (!(a >= 0.0 && a <= 360.0)) a = detail::normaliseDegrees(a);
    return a < 180.0 ? 180.0 - a : 540.0 - a;
}

void mirrorCircle(DXF_Reader::abstract_entity& e) {
    e.points[0].x = -e.points[0].x;
    e.extrusion = WorldZAxis;
}

// An arc keeps running counter-clockwise: its mirrored angles change places.
void mirrorArc(DXF_Reader::abstract_entity& e) {
    mirrorCircle(e);
    const double start = mirroredAngle(e.angle2);
    const double end = mirroredAngle(e.angle1);
    e.angle1 = start;
    e.angle2 = end;
}

// A mirrored text reads backwards from its point. It is drawn readable over
// the same place: its alignment flips between left and right, and it turns
// by the negative angle.
void mirrorText(DXF_Reader::abstract_entity& e) {
    e.points[0].x = -e.points[0].x;
    e.points[1].x = -e.points[1].x;
    e.angle1 = detail::normaliseDegrees(-e.angle1);
    int32_t& justification = e.ints[1];  // group 72
    if (justification == 0) justification = 2;
    else if (justification == 2) justification = 0;
    e.extrusion = WorldZAxis;
}

void mirrorCorners(DXF_Reader::abstract_entity& e) {
    for (Point3D& p : e.points) p.x = -p.x;
    e.extrusion = WorldZAxis;
}

// Three corners when the third and fourth are the same point.
std::vector<Point3D> corners(const DXF_Reader::abstract_entity& e) {
    const size_t n = PointsEqual(e.points[2], e.points[3]) ? 3 : 4;
    return std::vector<Point3D>(e.points, e.points + n);
}

// A polyface face's vertex number (1-based, negative for an invisible edge)
// as a zero-based index; 0 gives -1, which ends the face.
int32_t faceIndex(int32_t number) {
    const int64_t magnitude = number < 0 ? -static_cast<int64_t>(number) : number;
    return static_cast<int32_t>(magnitude - 1);
}

}  // namespace

bool DXF_Reader::ReadEntityHeader(abstract_entity& e, size_t& layer) {
    resetEntity(e);
    for (;;) {
        const int code = groups_.ReadGroup();
        if (code < 0) return false;
        if (code == 0) {
            groups_.PushBack(0);  // the next entity's name
            break;
        }
        switch (code) {
            case 10: e.points[0].x = groups_.ToReal(); break;
            case 20: e.points[0].y = groups_.ToReal(); break;
            case 30: e.points[0].z = groups_.ToReal(); break;
            case 11: e.points[1].x = groups_.ToReal(); break;
            case 21: e.points[1].y = groups_.ToReal(); break;
            case 31: e.points[1].z = groups_.ToReal(); break;
            case 12: e.points[2].x = groups_.ToReal(); break;
            case 22: e.points[2].y = groups_.ToReal(); break;
            case 32: e.points[2].z = groups_.ToReal(); break;
            case 13: e.points[3].x = groups_.ToReal(); break;
            case 23: e.points[3].y = groups_.ToReal(); break;
            case 33: e.points[3].z = groups_.ToReal(); break;
            case 38: e.elevation = groups_.ToReal(); break;
            case 39: e.thickness = groups_.ToReal(); break;
            case 40: e.radius = groups_.ToReal(); break;
            case 41: e.scaleX = groups_.ToReal(); break;
            case 42: e.scaleY = groups_.ToReal(); break;
            case 43: e.scaleZ = groups_.ToReal(); break;
            case 50: e.angle1 = groups_.ToReal(); break;
            case 51: e.angle2 = groups_.ToReal(); break;
            case 62: e.colour = groups_.ToInteger(); break;
            case 66: e.entitiesFollow = groups_.ToInteger(); break;
            case 70: e.flags = groups_.ToInteger(); break;
            case 71: case 72: case 73: case 74: e.ints[code - 71] = groups_.ToInteger(); break;
            case 1: e.text.assign(groups_.line()); break;
            case 2: e.name.assign(groups_.line()); break;
            case 3: e.prompt.assign(groups_.line()); break;
            case 8: e.layer.assign(groups_.line()); break;
            case 210: e.extrusion.x = groups_.ToReal(); break;
            case 220: e.extrusion.y = groups_.ToReal(); break;
            case 230: e.extrusion.z = groups_.ToReal(); break;
            default: break;  // groups the model does not keep
        }
    }
    if (!PointsEqual(e.extrusion, WorldZAxis)) {
        try {
            e.extrusion = Normalise(e.extrusion);
        } catch (const DXF_exception& ex) {
            throw DXF_read_exception(ex.what(), groups_.lineCounter());
        }
    }
    layer = LayerIndex(e.layer);
    return true;
}

std::unique_ptr<Attrib_> DXF_Reader::MakeAttrib(abstract_entity& e) {
    if (looksDown(e)) mirrorText(e);
    return std::make_unique<Attrib_>(e.extrusion, e.points[0], e.points[1], e.name, e.text, e.flags, e.ints[1],
                                     e.radius, e.colour, e.angle1);
}

DXF_Reader::Made DXF_Reader::MakeSimpleEntity(EntityKind kind) {
    Made made;
    abstract_entity& e = header_;
    if (!ReadEntityHeader(e, made.layer)) return made;
    std::unique_ptr<DXF_Entity> entity;
    switch (kind) {
        case EntityKind::Point:  // a position in world coordinates
            entity = std::make_unique<Point_>(WorldZAxis, e.points[0], e.colour);
            break;
        case EntityKind::Line: entity = std::make_unique<Line_>(e.points[0], e.points[1], e.colour); break;
        case EntityKind::Circle:
            if (looksDown(e)) mirrorCircle(e);
            entity = std::make_unique<Circle_>(e.extrusion, e.points[0], e.radius, e.colour);
            break;
        case EntityKind::Arc:
            if (looksDown(e)) mirrorArc(e);
            entity = std::make_unique<Arc_>(e.extrusion, e.points[0], e.radius, e.angle1, e.angle2, e.colour);
            break;
        case EntityKind::Text:
            if (looksDown(e)) mirrorText(e);
            entity = std::make_unique<Text_>(e.extrusion, e.points[0], e.points[1], e.text, e.radius, e.colour,
                                             e.ints[1], e.angle1);
            break;
        case EntityKind::Attdef:
            if (looksDown(e)) mirrorText(e);
            entity = std::make_unique<Attdef_>(e.extrusion, e.points[0], e.points[1], e.name, e.text, e.prompt,
                                               e.flags, e.ints[1], e.radius, e.colour, e.angle1);
            break;
        case EntityKind::Attrib: entity = MakeAttrib(e); break;
        case EntityKind::Face3D: entity = std::make_unique<Face3D_>(corners(e), e.colour, true); break;
        case EntityKind::Solid:
            if (looksDown(e)) mirrorCorners(e);
            entity = std::make_unique<Solid_>(e.extrusion, corners(e), e.colour, e.thickness);
            break;
        case EntityKind::Insert:
        case EntityKind::Polyline: return made;  // read by their own readers
    }
    made.entities.push_back(std::move(entity));
    made.ok = true;
    return made;
}

DXF_Reader::Made DXF_Reader::ReadInsert(bool inBlock) {
    Made made;
    if (!ReadEntityHeader(header_, made.layer)) return made;
    // An insert keeps its extrusion: the insert matrix carries a mirrored
    // coordinate system into its block.
    const Point3D extrusion = header_.extrusion;
    const Point3D point = header_.points[0];
    Point3D scale{header_.scaleX, header_.scaleY, header_.scaleZ};
    const double rotation = header_.angle1;
    const int32_t colour = header_.colour;
    const std::string blockName = header_.name;

    std::vector<std::unique_ptr<Attrib_>> attributes;
    bool attributesRead = true;
    int64_t overLimitLine = -1;
    if (header_.entitiesFollow == 1) {
        for (;;) {
            if (groups_.ReadGroup() != 0) {
                attributesRead = false;
                break;
            }
            if (groups_.line() == "ATTRIB") {
                size_t attribLayer = 0;
                if (!ReadEntityHeader(vertex_, attribLayer)) {
                    attributesRead = false;
                    break;
                }
                // Over the bound the sequence is still read to its end, so
                // its attributes do not turn up as entities of their own.
                if (attributes.size() < static_cast<size_t>(kMaxReadAttributes))
                    attributes.push_back(MakeAttrib(vertex_));
                else if (overLimitLine < 0)
                    overLimitLine = groups_.lineCounter();
            }
            if (groups_.line() == "SEQEND") break;
        }
        if (attributesRead) groups_.ReadGroup();  // the group after SEQEND is dropped
    }
    if (overLimitLine >= 0)
        throw DXF_read_exception("INSERT contained more than " + std::to_string(kMaxReadAttributes) + " ATTRIBs",
                                 overLimitLine);

    if (scale.x == 0.0) scale.x = 1.0;
    if (scale.y == 0.0) scale.y = 1.0;
    if (scale.z == 0.0) scale.z = 1.0;
    auto insert = std::make_unique<Insert_>(extrusion, point, scale, rotation, colour, std::move(attributes), blockName);

    made.ok = attributesRead;
    if (!inBlock) {
        // Blocks are all known by now: the insert is bound at once.
        Entity_List* blocks = BlockList();
        try {
            if (!blocks) throw DXF_exception("no blocks");
            insert->BindOnly(blocks);
        } catch (const DXF_exception&) {
            throw DXF_read_exception(kUndefinedBlockMessage, groups_.lineCounter());
        }
        // A chain of inserts deeper than the drawing follows would not be
        // drawn whole: the insert is left out, and reported with the others
        // when the read ends.
        if (Block_* b = insert->block()) {
            const auto depth = blockDepth_.find(b);
            if (made.ok && depth != blockDepth_.end() && depth->second + 1 > kMaxInsertDepth) {
                NoteCut(tooDeep_, TooDeepText(blockName), groups_.lineCounter());
                return made;
            }
        }
    }
    if (!made.ok) return made;
    made.entities.push_back(std::move(insert));
    return made;
}

DXF_Reader::Made DXF_Reader::ReadPolyline() {
    Made made;
    if (!ReadEntityHeader(header_, made.layer)) return made;
    enum class Variant { Chain, Mesh, Polyface };
    const int32_t flags = header_.flags;
    const Variant variant = (flags & 16) ? Variant::Mesh : (flags & 64) ? Variant::Polyface : Variant::Chain;
    // Only a 2-D polyline has its vertices in object coordinates; 3-D
    // polylines and meshes are in world coordinates.
    const bool planar = variant == Variant::Chain && (flags & 8) == 0;
    const bool mirrored = planar && looksDown(header_);
    const Point3D extrusion = planar && !mirrored ? header_.extrusion : WorldZAxis;
    const int32_t colour = header_.colour;
    const int32_t meshM = header_.ints[0];
    const int32_t meshN = header_.ints[1];

    vertices_.clear();
    std::vector<Polyface_mesh_::Face> faces;
    std::vector<int64_t> faceLines;
    // Bulge segments become arcs; the vertex that starts one ends a run of
    // the polyline (pen-up), so the straight segment is not drawn.
    bool bulgeOpen = false;
    Point3D bulgeStart{};
    double bulge = 0.0;
    Point3D first{};

    auto storeVertex = [&](const Point3D& p) {
        vertices_.push_back(p);
        if (vertices_.size() >= static_cast<size_t>(kDrawBufferSize))
            throw DXF_read_exception("Polyline contained more than " + std::to_string(kDrawBufferSize) + " vertices",
                                     groups_.lineCounter());
    };
    auto bulgeArc = [&](const Point3D& from, const Point3D& to, double b) {
        const BulgeArc a = BulgeToArc(from, to, b);
        made.entities.push_back(
            std::make_unique<Arc_>(extrusion, a.centre, a.radius, a.startAngle, a.endAngle, colour));
    };

    for (;;) {
        int code = groups_.ReadGroup();
        if (code < 0) {
            made.entities.clear();
            return made;  // the input ended before SEQEND
        }
        if (code == 0 && groups_.line() == "VERTEX") {
            size_t vertexLayer = 0;
            if (!ReadEntityHeader(vertex_, vertexLayer)) {
                made.entities.clear();
                return made;
            }
            switch (variant) {
                case Variant::Chain: {
                    Point3D p = vertex_.points[0];
                    double b = vertex_.scaleY;
                    if (mirrored) {
                        p.x = -p.x;
                        b = -b;
                    }
                    if (bulgeOpen) bulgeArc(bulgeStart, p, bulge);
                    bulgeOpen = bendsEdge(b);
                    if (vertices_.empty()) first = p;
                    if (bulgeOpen) {
                        bulgeStart = p;
                        bulge = b;
                        p.z = kPenUpZ;
                    }
                    storeVertex(p);
                    break;
                }
                case Variant::Mesh:
                    if ((vertex_.flags & 64) == 0) {
                        made.entities.clear();
                        return made;
                    }
                    storeVertex(vertex_.points[0]);
                    break;
                case Variant::Polyface:
                    if ((vertex_.flags & 128) == 0) {
                        made.entities.clear();
                        return made;
                    }
                    if (vertex_.flags & 64) {
                        storeVertex(vertex_.points[0]);
                    } else {
                        if (faces.size() >= static_cast<size_t>(kMaxPolyfaceFaces))
                            throw DXF_read_exception("Polyface mesh contained more than " +
                                                         std::to_string(kMaxPolyfaceFaces) + " faces",
                                                     groups_.lineCounter());
                        faces.push_back({faceIndex(vertex_.ints[0]), faceIndex(vertex_.ints[1]),
                                         faceIndex(vertex_.ints[2]), faceIndex(vertex_.ints[3])});
                        faceLines.push_back(groups_.lineCounter());
                    }
                    break;
            }
        }
        if (groups_.line() != "SEQEND") continue;

        code = groups_.ReadGroup();  // normally the SEQEND itself, pushed back
        if (code != 0) {
            made.entities.clear();
            return made;
        }
        made.ok = true;
        switch (variant) {
            case Variant::Chain: {
                const bool closed = (flags & 1) != 0;
                if (closed && bulgeOpen && !vertices_.empty()) bulgeArc(bulgeStart, first, bulge);
                if (!vertices_.empty())
                    made.entities.push_back(std::make_unique<Polyline_>(extrusion, vertices_, colour, closed));
                break;
            }
            case Variant::Mesh:
                // Sizes that do not match the vertices make no mesh: the model
                // refuses it, saying what is wrong.
                made.entities.push_back(std::make_unique<Polygon_mesh_>(vertices_, meshM, meshN, flags, colour));
                break;
            case Variant::Polyface:
                for (size_t i = 0; i < faces.size(); ++i)
                    for (int32_t index : faces[i])
                        if (index >= 0 && static_cast<size_t>(index) >= vertices_.size())
                            throw DXF_read_exception("Polyface mesh face refers to vertex " +
                                                         std::to_string(static_cast<int64_t>(index) + 1) +
                                                         ", but the mesh has " + std::to_string(vertices_.size()) +
                                                         " vertices",
                                                     faceLines[i]);
                made.entities.push_back(std::make_unique<Polyface_mesh_>(vertices_, std::move(faces), colour));
                break;
        }
        return made;
    }
}

DXF_Reader::BulgeArc DXF_Reader::BulgeToArc(const Point3D& a, const Point3D& b, double bulge) {
    const double theta = 4.0 * std::atan(bulge);  // included angle, radians
    const double chord = Distance2D(a, b);
    const double halfChord = chord / 2.0;
    BulgeArc arc{};
    arc.radius = std::fabs(halfChord / std::sin(theta / 2.0));
    if (chord > 0.0) {
        // The centre lies on the perpendicular bisector: left of a->b for a
        // counter-clockwise arc of at most a half circle, right for a larger
        // one, the other way round for clockwise arcs.
        const double offset = std::sqrt(std::max(0.0, arc.radius * arc.radius - halfChord * halfChord));
        const double ux = (b.x - a.x) / chord;
        const double uy = (b.y - a.y) / chord;
        const bool left = bulge > 0.0 ? bulge <= 1.0 : bulge < -1.0;
        const double side = left ? 1.0 : -1.0;
        arc.centre = {(a.x + b.x) / 2.0 - uy * offset * side, (a.y + b.y) / 2.0 + ux * offset * side, 0.0};
    } else {
        arc.centre = {a.x, a.y, 0.0};
    }
    double start = std::atan2(a.y - arc.centre.y, a.x - arc.centre.x) * kDegreesPerRadian;
    if (start < 0.0) start += 360.0;
    double end = start + theta * kDegreesPerRadian;
    if (end < 0.0) end += 360.0;
    if (bulge < 0.0) std::swap(start, end);
    arc.startAngle = start;
    arc.endAngle = end;
    return arc;
}

}  // namespace dxf

// Drawings as DXF text, written as CAD programs export them (right-aligned
// group codes, CRLF, six decimals), shared by the overlay tests and the DXF
// benchmarks:
//   - drawings of the kinds a station overlays: a turned shaft and a flange
//     with bolt holes, each with a title block inserted as a block scaled in
//     x and y (z left at 1); labels in five heights; a dial of turned
//     labels; a perforated plate; a gear of bulged polylines. Each fits
//     within +-12 mm of the origin (a picture of 50 um pixels shows
//     +-12.8 mm);
//   - drawings that take long to draw over one picture of 10 um pixels
//     (+-2.56 mm about the origin): long lines across it, big circles
//     through it, many large texts, texts each of its own height, heaps of
//     small entities on one spot, texts at as many angles as there are
//     texts, polyface faces filling it, inserts of a block of such faces
//     that take seconds drawn whole, and blocks that fan out to as many
//     lines as ten to the power of their levels;
//   - small arcs whose ends snap to one another in a cycle, beside turned
//     labels;
//   - a drawing of many texts and inserts, as large as a factory's layout.
// The pieces of files (entities, blocks) come as DXF groups too, to be put
// into files of the tests' own making. Header-only, without the test
// framework: the benchmarks include it too.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace dxfdraw {

// DXF groups, one after the other.
class Writer {
public:
    std::string text;
    void group(int code, const std::string& value) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%3d", code);
        text += buf;
        text += "\r\n";
        text += value;
        text += "\r\n";
    }
    void real(int code, double v) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.6f", v);
        group(code, buf);
    }
    void point(int code, double x, double y) {
        real(code, x);
        real(code + 10, y);
        real(code + 20, 0.0);
    }

    // ---- Sections --------------------------------------------------------------------
    void header(double minX, double minY, double maxX, double maxY) {
        group(0, "SECTION");
        group(2, "HEADER");
        group(9, "$ACADVER");
        group(1, "AC1009");
        group(9, "$EXTMIN");
        point(10, minX, minY);
        group(9, "$EXTMAX");
        point(10, maxX, maxY);
        group(0, "ENDSEC");
    }
    void section(const char* name) {
        group(0, "SECTION");
        group(2, name);
    }
    void endSection() { group(0, "ENDSEC"); }
    void end() { group(0, "EOF"); }
    void block(const std::string& name) {
        group(0, "BLOCK");
        group(8, "0");
        group(2, name);
        group(70, "     0");
        point(10, 0.0, 0.0);
    }
    void endBlock() {
        group(0, "ENDBLK");
        group(8, "0");
    }

    // ---- Entities (layer "0" unless named, colour 1 unless told) -----------------
    void entity(const char* kind, int colour = 1, const std::string& layer = "0") {
        group(0, kind);
        group(8, layer);
        group(62, std::to_string(colour));
    }
    void line(double x1, double y1, double x2, double y2, int colour = 1) {
        entity("LINE", colour);
        point(10, x1, y1);
        point(11, x2, y2);
    }
    void circle(double cx, double cy, double radius, int colour = 1) {
        entity("CIRCLE", colour);
        point(10, cx, cy);
        real(40, radius);
    }
    void textAt(double x, double y, double height, const std::string& s, double rotationDeg = 0.0, int colour = 1) {
        entity("TEXT", colour);
        point(10, x, y);
        real(40, height);
        group(1, s);
        if (rotationDeg != 0.0) real(50, rotationDeg);
    }
    // An insert scaled in x and y only: no group 43, so z stays 1.
    void insert(const std::string& block, double x, double y, double scaleX = 1.0, double scaleY = 1.0,
                double rotationDeg = 0.0, int colour = 1) {
        entity("INSERT", colour);
        group(2, block);
        point(10, x, y);
        if (scaleX != 1.0 || scaleY != 1.0) {
            real(41, scaleX);
            real(42, scaleY);
        }
        if (rotationDeg != 0.0) real(50, rotationDeg);
    }
    // A polyline through (x, y, bulge to the next vertex).
    struct Vertex {
        double x, y, bulge = 0.0;
    };
    void polyline(const std::vector<Vertex>& vertices, bool closed, int colour = 1) {
        entity("POLYLINE", colour);
        group(66, "     1");
        group(70, closed ? "     1" : "     0");
        for (const Vertex& v : vertices) {
            group(0, "VERTEX");
            group(8, "0");
            point(10, v.x, v.y);
            if (v.bulge != 0.0) real(42, v.bulge);
        }
        group(0, "SEQEND");
        group(8, "0");
    }
    // A polyface mesh of the vertices (x, y) and faces, each through four
    // of them (numbered from 0).
    void polyface(const std::vector<std::pair<double, double>>& vertices, const std::vector<std::array<int, 4>>& faces,
                  int colour = 1) {
        entity("POLYLINE", colour);
        group(66, "     1");
        group(70, "    64");
        group(71, std::to_string(vertices.size()));
        group(72, std::to_string(faces.size()));
        for (const auto& [x, y] : vertices) {
            group(0, "VERTEX");
            group(8, "0");
            point(10, x, y);
            group(70, "   192");
        }
        for (const auto& f : faces) {
            group(0, "VERTEX");
            group(8, "0");
            point(10, 0.0, 0.0);
            group(70, "   128");
            for (int k = 0; k < 4; ++k) group(71 + k, std::to_string(f[static_cast<size_t>(k)] + 1));
        }
        group(0, "SEQEND");
        group(8, "0");
    }
};

// A whole file: the header with the extents, the blocks (when given) and
// the entities.
inline std::string drawingFile(const std::function<void(Writer&)>& entities,
                               const std::function<void(Writer&)>& blocks = {}, double half = 12.0) {
    Writer w;
    w.header(-half, -half, half, half);
    if (blocks) {
        w.section("BLOCKS");
        blocks(w);
        w.endSection();
    }
    w.section("ENTITIES");
    entities(w);
    w.endSection();
    w.end();
    return std::move(w.text);
}

// ---- Drawings a station overlays ---------------------------------------------------------

// A title block of 201 entities, 180 x 56 units as drawn: its frame and
// rows (30 lines), 56 ticks, and 115 texts in three heights.
inline void titleBlock(Writer& w, const std::string& name = "SCHRIFTFELD") {
    w.block(name);
    w.line(0, 0, 180, 0, 4);
    w.line(180, 0, 180, 56, 4);
    w.line(180, 56, 0, 56, 4);
    w.line(0, 56, 0, 0, 4);
    for (int r = 1; r <= 16; ++r) w.line(r <= 8 ? 0 : 100, r * 56.0 / 17.0, 180, r * 56.0 / 17.0, 4);
    for (int c = 1; c <= 10; ++c) w.line(c * 18.0, 0, c * 18.0, 56.0 / 17.0 * 4, 4);
    for (int t = 0; t < 56; ++t) w.line(t * 3.2, 56, t * 3.2, 54.5, 4);
    const double heights[3] = {2.5, 3.5, 5.0};
    for (int k = 0; k < 115; ++k) {
        const double h = heights[k % 3];
        w.textAt(2.0 + (k % 10) * 17.8, 1.0 + (k / 10) * 4.6, h, "Feld " + std::to_string(k), 0.0, 4);
    }
    w.endBlock();
}

// The title block inserted under the part: 18 x 5.6 mm, from (-9, -12).
inline void titleBlockInsert(Writer& w) { w.insert("SCHRIFTFELD", -9.0, -12.0, 0.1, 0.1); }

// A turned shaft along x from -10 to 10 mm: three steps (diameters 6, 10
// and 8 mm) with chamfers, its axis, and the title block.
inline std::string turnedShaft() {
    return drawingFile(
        [](Writer& w) {
            w.polyline({{-10, 2.5}, {-9.5, 3}, {-4, 3}, {-4, 5}, {4, 5}, {4, 4}, {9.5, 4}, {10, 3.5}, {10, -3.5},
                        {9.5, -4}, {4, -4}, {4, -5}, {-4, -5}, {-4, -3}, {-9.5, -3}, {-10, -2.5}},
                       true);
            w.line(-11, 0, 11, 0, 3);
            w.line(-4, 3, -4, -3);
            w.line(4, 4, 4, -4);
            titleBlockInsert(w);
        },
        [](Writer& w) { titleBlock(w); });
}

// A flange of 20 mm across with a bore of 8 mm and `holes` bolt holes of
// 1.6 mm on a pitch circle of 14 mm (the first at angle 0), and the title
// block.
inline std::string flange(int holes) {
    return drawingFile(
        [holes](Writer& w) {
            w.circle(0, 0, 10);
            w.circle(0, 0, 4);
            for (int k = 0; k < holes; ++k) {
                const double a = 2.0 * std::numbers::pi * k / holes;
                w.circle(7.0 * std::cos(a), 7.0 * std::sin(a), 0.8);
            }
            titleBlockInsert(w);
        },
        [](Writer& w) { titleBlock(w); });
}

// The heights of labels.
inline constexpr double kLabelHeights[5] = {0.2, 0.3, 0.5, 0.7, 1.0};

// `count` labels "P1", "P2", ... on a grid of 50 columns 0.48 mm apart
// from (-12, -12) upwards, rows 0.6 mm apart, in five heights in turn.
inline std::string labels(int count) {
    return drawingFile([count](Writer& w) {
        for (int k = 0; k < count; ++k)
            w.textAt(-12.0 + (k % 50) * 0.48, -12.0 + (k / 50) * 0.6, kLabelHeights[k % 5], "P" + std::to_string(k + 1));
    });
}

// A dial: `count` labels 0.3 mm high, each turned to its own angle and
// standing outward from the circle of 10 mm, a tick below each on the
// circle of 9 to 9.5 mm.
inline std::string dial(int count) {
    return drawingFile([count](Writer& w) {
        for (int k = 0; k < count; ++k) {
            const double deg = 360.0 * k / count;
            const double a = deg * std::numbers::pi / 180.0;
            w.line(9.0 * std::cos(a), 9.0 * std::sin(a), 9.5 * std::cos(a), 9.5 * std::sin(a));
            w.textAt(10.0 * std::cos(a), 10.0 * std::sin(a), 0.3, std::to_string(k), deg);
        }
    });
}

// A perforated plate of `side` x `side` holes 0.3 mm across, 0.4 mm apart,
// centred on the origin, in a frame of 2 * (0.2 * side + 0.3) mm.
inline std::string perforatedPlate(int side) {
    return drawingFile([side](Writer& w) {
        const double half = 0.2 * side + 0.3;
        w.polyline({{-half, -half}, {half, -half}, {half, half}, {-half, half}}, true);
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) w.circle(-0.2 * (side - 1) + 0.4 * i, -0.2 * (side - 1) + 0.4 * j, 0.15);
    });
}

// The place of the hole (i, j) of perforatedPlate(side).
inline std::pair<double, double> plateHole(int side, int i, int j) {
    return {-0.2 * (side - 1) + 0.4 * i, -0.2 * (side - 1) + 0.4 * j};
}

// A gear of `teeth` teeth as one closed polyline: each tooth's tip an arc
// of the circle of 9.5 mm (bulged), 6 degrees wide and centred on its
// angle (the first at 0), its flanks straight down to the root circle of
// 8 mm, the roots arcs of that circle; and its bore, a polyline of two
// half circles of 3 mm.
inline std::string gear(int teeth) {
    return drawingFile([teeth](Writer& w) {
        std::vector<Writer::Vertex> v;
        const double step = 360.0 / teeth;
        auto at = [](double r, double deg, double bulge) {
            const double a = deg * std::numbers::pi / 180.0;
            return Writer::Vertex{r * std::cos(a), r * std::sin(a), bulge};
        };
        auto bulge = [](double deg) { return std::tan(deg * std::numbers::pi / 180.0 / 4.0); };
        for (int k = 0; k < teeth; ++k) {
            const double c = k * step;
            v.push_back(at(8.0, c - 5.0, 0.0));
            v.push_back(at(9.5, c - 3.0, bulge(6.0)));
            v.push_back(at(9.5, c + 3.0, 0.0));
            v.push_back(at(8.0, c + 5.0, bulge(step - 10.0)));
        }
        w.polyline(v, true);
        w.polyline({{-3, 0, 1.0}, {3, 0, 1.0}}, true);
    });
}

// ---- Drawings that take long to draw (one picture of 10 um pixels) -----------------

// Drawing units (mm) a pixel, and half the picture, at 10 um a pixel.
inline constexpr double kSlowUnitsPerPixel = 0.01;
inline constexpr double kSlowHalf = 256.0 * kSlowUnitsPerPixel;

// One entity of a family, the k-th, about (cx, cy).
using Entity = std::function<void(Writer&, int k, double cx, double cy)>;

// Lines 6 mm long across the picture.
inline void longLine(Writer& w, int k, double cx, double cy) {
    const double y = cy - kSlowHalf + (k % 509 + 1) * 2.0 * kSlowHalf / 511.0;
    w.line(cx - 3.0, y, cx + 3.0, y + 0.1);
}

// Circles of 40 mm, their tops crossing the picture.
inline void bigCircle(Writer& w, int k, double cx, double cy) {
    const double r = 40.0;
    w.circle(cx + (k % 7) * 0.1, cy - r + (k % 401 - 200) * kSlowHalf / 210.0, r);
}

// Texts 13 characters long, `height` mm high, over the picture.
inline void textOfHeight(Writer& w, int k, double cx, double cy, double height) {
    w.textAt(cx - kSlowHalf + (k % 5) * 0.2, cy - kSlowHalf + (k % 17) * 0.25, height,
             "Bohrung " + std::to_string(k % 100) + " H7");
}

inline void largeText(Writer& w, int k, double cx, double cy) { textOfHeight(w, k, cx, cy, 2.5); }

// Large texts, each of its own height.
inline void variedText(Writer& w, int k, double cx, double cy) { textOfHeight(w, k, cx, cy, 2.5 + 0.01 * k); }

// Texts 0.5 mm high, each turned to its own angle: 1000 of them turn by
// 0.36 degrees from one to the next.
inline void turnedText(Writer& w, int k, double cx, double cy) {
    w.textAt(cx - 1.5 + (k % 7) * 0.4, cy - 1.5 + (k % 11) * 0.25, 0.5, "Bohrung " + std::to_string(k % 100),
             0.36 * k);
}

// Small entities heaped on one spot: what each costs beyond its pixels.
inline void heapPoint(Writer& w, int k, double cx, double cy) {
    w.point(10, cx + (k % 7) * 0.001, cy + (k % 5) * 0.001);
}

inline void shortLine(Writer& w, int k, double cx, double cy) {
    const double y = cy + (k % 11) * 0.001;
    w.line(cx - 0.025, y, cx + 0.025, y + 0.001 * (k % 3));
}

inline void tinyPoint(Writer& w, int k, double cx, double cy) {
    w.entity("POINT");
    heapPoint(w, k, cx, cy);
}

// A file of n entities of the family about (cx, cy), ENTITIES alone.
inline std::string entitiesOf(const Entity& entity, int n, double cx = 0.0, double cy = 0.0) {
    Writer w;
    w.section("ENTITIES");
    for (int k = 0; k < n; ++k) entity(w, k, cx, cy);
    w.endSection();
    w.end();
    return std::move(w.text);
}

// `faces` quadrilaterals each filling the picture (corners at +-3 mm), as
// one polyface mesh: up to 2000 of them each turned a little against the
// last, the rest again through the same corners.
inline void faceFilling(Writer& w, int faces) {
    const int distinct = std::min(faces, 2000);
    std::vector<std::pair<double, double>> corners;
    for (int k = 0; k < distinct; ++k) {
        const double a = 0.01 * k;
        const double c = 3.0 * std::cos(a), s = 3.0 * std::sin(a);
        corners.insert(corners.end(), {{-c + s, -s - c}, {c + s, s - c}, {c - s, s + c}, {-c - s, -s + c}});
    }
    std::vector<std::array<int, 4>> quads;
    for (int k = 0; k < faces; ++k) {
        const int q = 4 * (k % distinct);
        quads.push_back({q, q + 1, q + 2, q + 3});
    }
    w.polyface(corners, quads);
}

// One polyface mesh of `faces` faces (at most 4096) filling the picture.
inline std::string filledPolyface(int faces) {
    Writer w;
    w.section("ENTITIES");
    faceFilling(w, faces);
    w.endSection();
    w.end();
    return std::move(w.text);
}

// `inserts` inserts at the origin of a block of one polyface mesh of
// `faces` faces, each filling the picture: 60 inserts of 4000 faces take
// seconds to draw whole.
inline std::string insertedPolyfaces(int inserts, int faces) {
    return drawingFile(
        [inserts](Writer& w) {
            for (int k = 0; k < inserts; ++k) w.insert("FLAECHEN", 0.0, 0.0);
        },
        [faces](Writer& w) {
            w.block("FLAECHEN");
            faceFilling(w, faces);
            w.endBlock();
        },
        5.0);
}

// `faces` faces of one polyface mesh, each the square of half-width `half`
// about the origin, in the colour: as DXF groups.
inline std::string squareFaces(int faces, double half, int colour = 1) {
    Writer w;
    w.polyface({{-half, -half}, {half, -half}, {half, half}, {-half, half}},
               std::vector<std::array<int, 4>>(static_cast<size_t>(faces), std::array{0, 1, 2, 3}), colour);
    return std::move(w.text);
}

// Blocks B0 .. B`levels`: each inserts the next ten times, `spread` / 100 mm
// apart, and the last holds a line of `spread` / 10 mm: one insert of B0
// draws 10^levels lines within about `spread` mm. As DXF groups.
inline std::string fanningOutBlocks(int levels, double spread) {
    Writer w;
    w.block("B" + std::to_string(levels));
    w.line(0, 0, spread / 10, spread / 10);
    w.endBlock();
    for (int k = levels - 1; k >= 0; --k) {
        w.block("B" + std::to_string(k));
        for (int n = 0; n < 10; ++n) w.insert("B" + std::to_string(k + 1), n * spread / 100, 0.0);
        w.endBlock();
    }
    return std::move(w.text);
}

// Five arcs of 0.05 mm whose ends lie a pixel or two apart at 10 um pixels
// (at true scale, the picture's middle at the origin): drawn from one
// point, their ends snap to it and to one another so that the last leaves
// the point (-1.54, 1.51) mm, and drawn from there they leave (-1.55,
// 1.53) mm, and back: the point a drawing leaves alternates from one
// drawing to the next. Beside them `labels` turned labels (turnedText about
// (0.5, 0)).
inline std::string snapCycle(int labels) {
    return drawingFile([labels](Writer& w) {
        // The arcs' ends in pixels: (103, 106), (105, 104), (103, 102),
        // (101, 103), (102, 105); pixel (x, y) is ((x - 256) / 100,
        // (256 - y) / 100) mm. Each runs from 90 to 0 degrees about its
        // centre 0.05 mm left of its end.
        constexpr int kEnds[5][2] = {{103, 106}, {105, 104}, {103, 102}, {101, 103}, {102, 105}};
        for (const auto& e : kEnds) {
            w.entity("ARC");
            w.point(10, (e[0] - 256) / 100.0 - 0.05, (256 - e[1]) / 100.0);
            w.real(40, 0.05);
            w.real(50, 90.0);
            w.real(51, 0.0);
        }
        for (int k = 0; k < labels; ++k) turnedText(w, k, 0.5, 0.0);
    });
}

// ---- A layout of many texts and inserts ----------------------------------------------------

// `texts` texts and `inserts` inserts of a small block (a circle and a
// line, as a screw is drawn) spread over +-500 mm, with a line for every
// ten inserts: a factory's layout of parts and their labels.
inline std::string textsAndInserts(int texts, int inserts) {
    return drawingFile(
        [texts, inserts](Writer& w) {
            uint32_t seed = 20240611u;
            auto next = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                return (seed >> 8) / 16777216.0;  // 0 <= x < 1
            };
            for (int k = 0; k < texts; ++k)
                w.textAt(-500.0 + 1000.0 * next(), -500.0 + 1000.0 * next(), 2.5,
                         "Pos " + std::to_string(k) + " M" + std::to_string(3 + k % 10));
            for (int k = 0; k < inserts; ++k) {
                const double x = -500.0 + 1000.0 * next(), y = -500.0 + 1000.0 * next();
                w.insert("SCHRAUBE", x, y, 1.0, 1.0, 15.0 * (k % 24));
                if (k % 10 == 0) w.line(x, y, x + 20.0 * next(), y + 20.0 * next());
            }
        },
        [](Writer& w) {
            w.block("SCHRAUBE");
            w.circle(0, 0, 3);
            w.line(-3, 0, 3, 0);
            w.endBlock();
        },
        550.0);
}

}  // namespace dxfdraw

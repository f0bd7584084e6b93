// The drawing the DXF benchmarks share: a seeded R12 drawing of about
// 50 MB in the style of a CAD export (CRLF, right-aligned group codes, six
// decimals): lines, circles, arcs, texts, polylines with bulges and inserts
// of a small block on a few layers: features of up to 50 mm spread over
// +-500 mm about the origin.
// Generated once per process, written to a temporary file; beside it a
// layout of many texts and inserts (tests/dxf/dxf_drawings.h).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>

#include "platform/hooks.h"
#include "tests/dxf/dxf_drawings.h"

namespace dxfbench {

constexpr size_t kTargetBytes = 50u << 20;

using dxfdraw::Writer;

inline std::string makeDrawing() {
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> coord(-500.0, 500.0);
    std::uniform_real_distribution<double> size(0.5, 50.0);
    // Every entity is a feature of its own place: its points lie within
    // 25 mm of an anchor spread over the whole part.
    std::uniform_real_distribution<double> near(-25.0, 25.0);
    Writer w;
    w.group(0, "SECTION");
    w.group(2, "HEADER");
    w.group(9, "$ACADVER");
    w.group(1, "AC1009");
    w.group(9, "$EXTMIN");
    w.point(10, -550, -550);
    w.group(9, "$EXTMAX");
    w.point(10, 550, 550);
    w.group(0, "ENDSEC");
    w.group(0, "SECTION");
    w.group(2, "TABLES");
    w.group(0, "TABLE");
    w.group(2, "LAYER");
    const char* layers[] = {"0", "KONTUR", "BOHRUNG", "MASSE", "HILFSLINIEN"};
    for (int i = 0; i < 5; ++i) {
        w.group(0, "LAYER");
        w.group(2, layers[i]);
        w.group(70, "     0");
        w.group(62, "     " + std::to_string(i + 1));
        w.group(6, "CONTINUOUS");
    }
    w.group(0, "ENDTAB");
    w.group(0, "ENDSEC");
    w.group(0, "SECTION");
    w.group(2, "BLOCKS");
    w.group(0, "BLOCK");
    w.group(8, "0");
    w.group(2, "SCHRAUBE");
    w.point(10, 0, 0);
    w.group(0, "CIRCLE");
    w.group(8, "0");
    w.point(10, 0, 0);
    w.real(40, 3);
    w.group(0, "LINE");
    w.group(8, "0");
    w.point(10, -3, 0);
    w.point(11, 3, 0);
    w.group(0, "ENDBLK");
    w.group(0, "ENDSEC");
    w.group(0, "SECTION");
    w.group(2, "ENTITIES");
    while (w.text.size() < kTargetBytes) {
        const unsigned kind = rng() % 20;
        const char* layer = layers[rng() % 5];
        const double ax = coord(rng);
        const double ay = coord(rng);
        if (kind < 10) {
            w.group(0, "LINE");
            w.group(8, layer);
            w.point(10, ax + near(rng), ay + near(rng));
            w.point(11, ax + near(rng), ay + near(rng));
        } else if (kind < 12) {
            w.group(0, "CIRCLE");
            w.group(8, layer);
            w.point(10, ax, ay);
            w.real(40, size(rng));
        } else if (kind < 14) {
            w.group(0, "ARC");
            w.group(8, layer);
            w.point(10, ax, ay);
            w.real(40, size(rng));
            w.real(50, rng() % 360);
            w.real(51, rng() % 360);
        } else if (kind < 15) {
            w.group(0, "TEXT");
            w.group(8, layer);
            w.point(10, ax, ay);
            w.real(40, 2.5);
            w.group(1, "Bohrung " + std::to_string(rng() % 100) + " H7");
        } else if (kind < 19) {
            w.group(0, "POLYLINE");
            w.group(8, layer);
            w.group(66, "     1");
            w.group(70, rng() % 2 ? "     1" : "     0");
            const int n = 4 + static_cast<int>(rng() % 40);
            for (int k = 0; k < n; ++k) {
                w.group(0, "VERTEX");
                w.group(8, layer);
                w.point(10, ax + near(rng), ay + near(rng));
                if (rng() % 8 == 0) w.real(42, 0.41421356);
            }
            w.group(0, "SEQEND");
            w.group(8, layer);
        } else {
            w.group(0, "INSERT");
            w.group(8, layer);
            w.group(2, "SCHRAUBE");
            w.point(10, ax, ay);
            w.real(50, rng() % 360);
        }
    }
    w.group(0, "ENDSEC");
    w.group(0, "EOF");
    return std::move(w.text);
}

// A drawing written to a temporary file of its own, removed with it.
struct BenchFile {
    std::string path;
    std::string bytes;
    BenchFile(std::string content, const std::string& name) : bytes(std::move(content)) {
        plat::setMessageBoxHook([](const std::string&, const std::string&, int) { return int{plat::kIdOk}; });
        path = (std::filesystem::temp_directory_path() /
                ("zvk_dxf_bench_" + name + "_" + std::to_string(::getpid()) + ".dxf"))
                   .string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~BenchFile() { std::filesystem::remove(path); }
    BenchFile(const BenchFile&) = delete;
    BenchFile& operator=(const BenchFile&) = delete;
};

// The drawing of about 50 MB.
inline BenchFile& benchFile() {
    static BenchFile f(makeDrawing(), "50mb");
    return f;
}

// A layout of 30,000 texts and 40,000 inserts (dxfdraw::textsAndInserts).
inline BenchFile& textsAndInsertsFile() {
    static BenchFile f(dxfdraw::textsAndInserts(30000, 40000), "texts_inserts");
    return f;
}

}  // namespace dxfbench

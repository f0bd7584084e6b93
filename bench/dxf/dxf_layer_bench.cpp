// What the DXF overlay adds to a live pass (one display of the object pass
// into a 512 x 512 picture at true scale with 10 um pixels), side by side:
// without a drawing, with the shared 50 MB drawing (bench_drawing.h), with
// 1,000 texts each turned its own way, and with a polyface mesh whose 4,000
// faces are filled over the whole picture. "Unchanged": the view stays, as
// between two changes of a live picture; "ViewChange": the drawing turns a
// little before every pass, so each pass draws the view anew.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ZVK_KXBd.h"
#include "bench/dxf/bench_drawing.h"
#include "bench/dxf/bench_station.h"
#include "dxf/hd_dxf.h"
#include "station/scr_compose.h"

namespace {

using dxfbench::Picture;

enum Kind : int { kNone, kLarge, kTurnedTexts, kFilledFaces };

void group(std::string& out, int code, const std::string& value) {
    out += std::to_string(code) + "\n" + value + "\n";
}

std::string fileOf(const std::string& entities) {
    std::string f;
    group(f, 0, "SECTION");
    group(f, 2, "ENTITIES");
    f += entities;
    group(f, 0, "ENDSEC");
    group(f, 0, "EOF");
    return f;
}

// 1,000 labels over the picture, each at its own angle (its own font).
std::string turnedTexts() {
    std::string e;
    for (int i = 0; i < 1000; ++i) {
        group(e, 0, "TEXT");
        group(e, 8, "0");
        group(e, 62, "2");
        group(e, 10, std::to_string(-2.4 + 4.8 * (i % 40) / 40.0));
        group(e, 20, std::to_string(-2.4 + 4.8 * (i / 40) / 25.0));
        group(e, 30, "0");
        group(e, 40, "0.12");
        group(e, 50, std::to_string(i * 0.36));
        group(e, 1, "Bohrung " + std::to_string(i));
    }
    return fileOf(e);
}

// One polyface mesh of 4,000 faces, each a square over the whole picture.
std::string filledFaces() {
    std::string e;
    group(e, 0, "POLYLINE");
    group(e, 8, "0");
    group(e, 62, "5");
    group(e, 66, "1");
    group(e, 70, "64");
    group(e, 71, "4");
    group(e, 72, "4000");
    const double corners[4][2] = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}};
    for (const auto& c : corners) {
        group(e, 0, "VERTEX");
        group(e, 8, "0");
        group(e, 70, "192");
        group(e, 10, std::to_string(c[0]));
        group(e, 20, std::to_string(c[1]));
        group(e, 30, "0");
    }
    for (int i = 0; i < 4000; ++i) {
        group(e, 0, "VERTEX");
        group(e, 8, "0");
        group(e, 70, "128");
        group(e, 10, "0");
        group(e, 20, "0");
        group(e, 30, "0");
        for (int k = 0; k < 4; ++k) group(e, 71 + k, std::to_string(k + 1));
    }
    group(e, 0, "SEQEND");
    group(e, 8, "0");
    return fileOf(e);
}

std::string writeTemp(const std::string& name, const std::string& bytes) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("zvk_dxf_layer_" + std::to_string(::getpid()) + "_" + name))
                                 .string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Loads the drawing of the kind into the picture (once while it stays the
// same kind); false when it was not kept.
bool show(Kind kind) {
    static int loaded = -1;
    dxfbench::station();
    if (loaded == kind) return true;
    loaded = kind;
    hd::ReturnToLoadStateForTest();
    switch (kind) {
        case kNone: return true;
        case kLarge: HD_RASDIA(dxfbench::benchFile().path.c_str()); break;
        case kTurnedTexts: {
            static const std::string path = writeTemp("texts.dxf", turnedTexts());
            HD_RASDIA(path.c_str());
            break;
        }
        case kFilledFaces: {
            static const std::string path = writeTemp("faces.dxf", filledFaces());
            HD_RASDIA(path.c_str());
            break;
        }
    }
    return dxfbench::drawingKept(true);
}

const char* nameOf(int kind) {
    static const char* names[] = {"none", "50MB", "1000 turned texts", "filled polyface"};
    return names[kind];
}

// A live pass: the picture cleared (as a frame paints it), then the object
// pass with the drawing.
void BM_LivePassUnchanged(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    state.SetLabel(nameOf(kind));
    if (!show(kind)) state.SkipWithError("the drawing was not kept");
    HD_NPACA(0.0f);
    Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    scr::DrawAllObjects(picture.bitmap);  // the view's first pass draws it
    for (auto _ : state) {
        dxfbench::clear(dc);
        scr::DrawAllObjects(picture.bitmap);
    }
}
BENCHMARK(BM_LivePassUnchanged)->DenseRange(kNone, kFilledFaces)->Unit(benchmark::kMillisecond);

void BM_LivePassViewChange(benchmark::State& state) {
    const auto kind = static_cast<Kind>(state.range(0));
    state.SetLabel(nameOf(kind));
    if (!show(kind)) state.SkipWithError("the drawing was not kept");
    Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    int pass = 0;
    for (auto _ : state) {
        HD_NPACA(++pass % 2 ? 0.5f : 0.0f);
        dxfbench::clear(dc);
        scr::DrawAllObjects(picture.bitmap);
    }
    HD_NPACA(0.0f);
}
BENCHMARK(BM_LivePassViewChange)->DenseRange(kNone, kFilledFaces)->Unit(benchmark::kMillisecond);

}  // namespace

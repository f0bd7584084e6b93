// The display bound against what a display really costs: for drawings that
// are each as costly as the load lets one display be (the overlay's
// estimate over every zoom just below dxf::kMaxDisplayCost, or the most
// this bench builds), the estimate of the displays at the zoom shown, in
// milliseconds ("estimate_ms"), beside the measured time of one display
// into a 512 x 512 picture at 10 um a pixel. Long lines across the picture,
// big circles crossing it and many large texts on it, each placed at the
// origin and in the middle of one of the cells the estimate sums over,
// brought onto the picture by the centre offset; heaps of small entities
// of each kind on one spot (what an entity costs beyond its pixels); large
// texts each of its own height (a font size per text); and the heaps and
// texts displayed zoomed about the picture's centre.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "bench/dxf/bench_drawing.h"
#include "bench/dxf/bench_station.h"
#include "dxf/DXF_read.h"
#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_place.h"
#include "picture/fgio.h"

namespace {

using dxfbench::Writer;

constexpr double kUnitsPerPixel = dxfbench::kMicrometresPerPixel / 1000.0;  // mm
// The picture shows +-2.56 mm about the origin.
constexpr double kHalf = 256.0 * kUnitsPerPixel;
// The estimate's cells are twice as wide as the picture's diagonal.
const double kMidCell = 512.0 * std::hypot(kUnitsPerPixel, kUnitsPerPixel);

// One entity of a family, the k-th, about (cx, cy).
using Entity = std::function<void(Writer&, int k, double cx, double cy)>;

// An entity's start: its kind, layer 0, colour 1.
void begin(Writer& w, const char* kind) {
    w.group(0, kind);
    w.group(8, "0");
    w.group(62, "1");
}

void longLine(Writer& w, int k, double cx, double cy) {
    const double y = cy - kHalf + (k % 509 + 1) * 2.0 * kHalf / 511.0;
    begin(w, "LINE");
    w.point(10, cx - 3.0, y);
    w.point(11, cx + 3.0, y + 0.1);
}

void bigCircle(Writer& w, int k, double cx, double cy) {
    // A radius of 40 mm, its top crossing the picture.
    const double r = 40.0;
    begin(w, "CIRCLE");
    w.point(10, cx + (k % 7) * 0.1, cy - r + (k % 401 - 200) * kHalf / 210.0);
    w.real(40, r);
}

// Texts 13 characters long, height mm high, over the picture.
void textOfHeight(Writer& w, int k, double cx, double cy, double height) {
    begin(w, "TEXT");
    w.point(10, cx - kHalf + (k % 5) * 0.2, cy - kHalf + (k % 17) * 0.25);
    w.real(40, height);
    w.group(1, "Bohrung " + std::to_string(k % 100) + " H7");
}

void largeText(Writer& w, int k, double cx, double cy) { textOfHeight(w, k, cx, cy, 2.5); }

// Small entities heaped on one spot: what each costs beyond its pixels.
void heapPoint(Writer& w, int k, double cx, double cy) { w.point(10, cx + (k % 7) * 0.001, cy + (k % 5) * 0.001); }

void smallCircle(Writer& w, int k, double cx, double cy) {
    begin(w, "CIRCLE");
    heapPoint(w, k, cx, cy);
    w.real(40, 0.02);
}

void smallArc(Writer& w, int k, double cx, double cy) {
    begin(w, "ARC");
    heapPoint(w, k, cx, cy);
    w.real(40, 0.02);
    w.real(50, k % 360);
    w.real(51, (k * 7 + 90) % 360);
}

void shortLine(Writer& w, int k, double cx, double cy) {
    const double y = cy + (k % 11) * 0.001;
    begin(w, "LINE");
    w.point(10, cx - 0.025, y);
    w.point(11, cx + 0.025, y + 0.001 * (k % 3));
}

void tinyPoint(Writer& w, int k, double cx, double cy) {
    begin(w, "POINT");
    heapPoint(w, k, cx, cy);
}

void smallPolyline(Writer& w, int k, double cx, double cy) {
    begin(w, "POLYLINE");
    w.group(66, "1");
    w.group(70, "1");
    for (int v = 0; v < 8; ++v) {
        w.group(0, "VERTEX");
        w.group(8, "0");
        w.point(10, cx + 0.02 * std::cos(v * 0.785 + k), cy + 0.02 * std::sin(v * 0.785 + k));
    }
    w.group(0, "SEQEND");
    w.group(8, "0");
}

void smallText(Writer& w, int k, double cx, double cy) {
    begin(w, "TEXT");
    heapPoint(w, k, cx, cy);
    w.real(40, 0.1);
    w.group(1, "B" + std::to_string(k % 10));
}

// Large texts as largeText, each of its own height.
void variedText(Writer& w, int k, double cx, double cy) { textOfHeight(w, k, cx, cy, 2.5 + 0.01 * k); }

std::string drawingOf(const Entity& entity, int n, double cx, double cy) {
    Writer w;
    w.group(0, "SECTION");
    w.group(2, "ENTITIES");
    for (int k = 0; k < n; ++k) entity(w, k, cx, cy);
    w.group(0, "ENDSEC");
    w.group(0, "EOF");
    return std::move(w.text);
}

// The estimate of the load: the worst display at any zoom, above the bound
// exactly when some display passes it.
uint64_t estimateOf(const std::string& bytes) {
    const auto drawing = dxf::DXF_Object::ReadBuffer(bytes, "cost.dxf");
    return hd::WorstDisplayCost(hd::DrawnEntitiesOf(*drawing), 512.0 * std::hypot(kUnitsPerPixel, kUnitsPerPixel),
                                kUnitsPerPixel, 1.0, dxf::kMaxDisplayCost);
}

// The estimate of the displays at one zoom alone.
uint64_t estimateAtZoom(const std::string& bytes, int zoom) {
    const auto drawing = dxf::DXF_Object::ReadBuffer(bytes, "cost.dxf");
    return hd::WorstDisplayCost(hd::DrawnEntitiesOf(*drawing),
                                512.0 * std::hypot(kUnitsPerPixel, kUnitsPerPixel) / zoom, kUnitsPerPixel / zoom,
                                1.0, UINT64_MAX, 1);
}

// The most entities whose estimate stays within the bound, at most `most`.
int entitiesAtTheBound(const Entity& entity, int most) {
    constexpr int kProbe = 64;
    const uint64_t probe = estimateOf(drawingOf(entity, kProbe, 0.0, 0.0));
    const double each = static_cast<double>(probe) / kProbe;
    int n = std::clamp(static_cast<int>(static_cast<double>(dxf::kMaxDisplayCost) / each), 1, most);
    while (n > 1 && estimateOf(drawingOf(entity, n, 0.0, 0.0)) > dxf::kMaxDisplayCost) n = n * 15 / 16;
    return n;
}

void displayAtTheBound(benchmark::State& state, const Entity& entity, int most, bool midCell, int zoom = 1) {
    dxfbench::station();
    const int n = entitiesAtTheBound(entity, most);
    const double at = midCell ? kMidCell / 2.0 : 0.0;
    const std::string bytes = drawingOf(entity, n, at, at);
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zvk_dxf_cost_" + std::to_string(::getpid()) + ".dxf")).string();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    hd::ReturnToLoadStateForTest();
    const bool loaded = hd::LoadPicture(path) == 2001;
    std::filesystem::remove(path);
    {
        kxb::LibGuard guard;
        if (!loaded || !hd::PictureDrawing() || hd::PictureDrawing()->layerCount() == 0) {
            state.SkipWithError("the drawing was refused");
            return;
        }
    }
    hd::SetCentreOffsetMm(static_cast<float>(-at), static_cast<float>(-at));
    if (zoom > 1) {
        kxb::LibGuard guard;
        fgio::displayState().previousZoomFactor = 1;
        fgio::displayState().zoomFactor = zoom;
        hd::FollowDisplayZoom();
    }
    dxfbench::Picture picture;
    plat::Dc dc = plat::Dc::forBitmap(picture.bitmap);
    for (auto _ : state) {
        dxfbench::clear(dc);
        hd::drawOverlay(dc);
    }
    const plat::Image image = plat::bitmapImage(picture.bitmap);
    int lit = 0;
    for (int y = 0; y < dxfbench::kSide; ++y)
        for (int x = 0; x < dxfbench::kSide; ++x) lit += (image.colourAt(x, y) & 0xFFFFFF) != 0;
    state.counters["entities"] = n;
    state.counters["estimate_ms"] = static_cast<double>(estimateAtZoom(bytes, zoom)) / 1e6;
    state.counters["lit_pixels"] = lit;
    hd::ReturnToLoadStateForTest();
    if (zoom > 1) {
        kxb::LibGuard guard;
        fgio::displayState().zoomFactor = 1;
    }
}

constexpr int kMostLines = 200000;
constexpr int kMostCircles = 100000;
constexpr int kMostTexts = 20000;

void BM_Bound_LongLines_Origin(benchmark::State& s) { displayAtTheBound(s, longLine, kMostLines, false); }
void BM_Bound_LongLines_MidCell(benchmark::State& s) { displayAtTheBound(s, longLine, kMostLines, true); }
void BM_Bound_BigCircles_Origin(benchmark::State& s) { displayAtTheBound(s, bigCircle, kMostCircles, false); }
void BM_Bound_BigCircles_MidCell(benchmark::State& s) { displayAtTheBound(s, bigCircle, kMostCircles, true); }
void BM_Bound_ManyTexts_Origin(benchmark::State& s) { displayAtTheBound(s, largeText, kMostTexts, false); }
void BM_Bound_ManyTexts_MidCell(benchmark::State& s) { displayAtTheBound(s, largeText, kMostTexts, true); }
BENCHMARK(BM_Bound_LongLines_Origin)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bound_LongLines_MidCell)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bound_BigCircles_Origin)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bound_BigCircles_MidCell)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bound_ManyTexts_Origin)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bound_ManyTexts_MidCell)->Unit(benchmark::kMillisecond)->Iterations(3);
// Heaps of small entities: what each kind costs beyond its pixels.
void BM_Bound_Small(benchmark::State& s, const Entity& entity) { displayAtTheBound(s, entity, kMostLines, false); }
BENCHMARK_CAPTURE(BM_Bound_Small, Lines, shortLine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Bound_Small, Points, tinyPoint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Bound_Small, Circles, smallCircle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Bound_Small, Arcs, smallArc)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Bound_Small, Polylines, smallPolyline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Bound_Small, Texts, smallText)->Unit(benchmark::kMillisecond)->Iterations(3);
// Large texts each of its own height.
void BM_Bound_VariedTexts(benchmark::State& s) { displayAtTheBound(s, variedText, kMostTexts, false); }
BENCHMARK(BM_Bound_VariedTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

// The files at the bound, displayed zoomed about the picture's centre:
// the estimate of that zoom's displays beside the measured one.
void BM_Zoomed(benchmark::State& s, const Entity& entity, int most) {
    displayAtTheBound(s, entity, most, false, static_cast<int>(s.range(0)));
}
BENCHMARK_CAPTURE(BM_Zoomed, SmallCircles, smallCircle, kMostCircles)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1)->Arg(4)->Arg(16)->Arg(128);
BENCHMARK_CAPTURE(BM_Zoomed, ShortLines, shortLine, kMostLines)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1)->Arg(4)->Arg(16)->Arg(128);
BENCHMARK_CAPTURE(BM_Zoomed, ManyTexts, largeText, kMostTexts)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1)->Arg(4)->Arg(16)->Arg(128);
BENCHMARK_CAPTURE(BM_Zoomed, VariedTexts, variedText, kMostTexts)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->Arg(1)->Arg(4)->Arg(16)->Arg(128);

}  // namespace

// libFuzzer target for the DXF reader: any bytes are read from memory into a
// drawing, which is then drawn (with the overlay turned), merged into a
// second drawing and written back as DXF groups; then the same bytes go
// through the overlay as a host sends them: loaded from a file into the
// picture (HD_RASDIA) and drawn into a picture, at rest and turned
// (HD_DDIAD). Seeds: fuzz/seeds/dxf_reader.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ZVK_KXBd.h"
#include "dxf/DXF_read.h"
#include "dxf/DXF_structs.h"
#include "measure/scro.h"
#include "picture/liblock.h"
#include "platform/dc.h"
#include "platform/hooks.h"
#include "platform/numeric.h"
#include "platform/window.h"

namespace {

// Takes every drawing call and keeps nothing but a count; after a million
// calls it takes no more, as the overlay's time limit ends a display, so
// blocks that fan out to billions of entities end their walk.
class CountingCanvas : public dxf::Canvas {
public:
    static constexpr size_t kMostCalls = 1'000'000;
    size_t calls = 0;
    bool stopped() override { return calls > kMostCalls; }
    void save() override { ++calls; }
    void restore() override { ++calls; }
    void setPen(dxf::Colour, int) override { ++calls; }
    void setHollowBrush() override { ++calls; }
    void setFont(const dxf::FontSpec&) override { ++calls; }
    void setTextColour(dxf::Colour) override { ++calls; }
    void setTextAlign(dxf::TextAlign) override { ++calls; }
    void setTransparentBackground() override { ++calls; }
    void moveTo(dxf::Pixel) override { ++calls; }
    void lineTo(dxf::Pixel) override { ++calls; }
    void polyline(std::span<const dxf::Pixel> p) override { calls += p.size(); }
    void polygon(std::span<const dxf::Pixel> p) override { calls += p.size(); }
    void ellipse(int32_t, int32_t, int32_t, int32_t) override { ++calls; }
    void arc(int32_t, int32_t, int32_t, int32_t, dxf::Pixel, dxf::Pixel) override { ++calls; }
    void text(dxf::Pixel, std::string_view s) override { calls += s.size(); }
};

// A view of 100 pixels per drawing unit, y downwards, turned by the angles.
void toPixel(void*, const dxf::Point3D& point, const dxf::Matrix4* m, const dxf::OverlayAngles& angles,
             dxf::Pixel& out) {
    dxf::Point3D p = m ? dxf::TransformPoint(*m, point) : point;
    if (angles.centre != 0.0f) {
        const double a = angles.centre * 3.14159265358979323846 / 180.0;
        p = {p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z};
    }
    out = {plat::roundToInt(256.0 + p.x * 100.0), plat::roundToInt(256.0 - p.y * 100.0)};
}

void drawAll(const dxf::DXF_Object& drawing, dxf::OverlayAngles angles) {
    CountingCanvas canvas;
    dxf::DrawState state;
    const dxf::DrawContext context{canvas, &toPixel, nullptr, angles, state};
    std::vector<dxf::TreeLine> tree;
    drawing.ListTree(tree);
    for (const auto& line : tree) {
        if (!line.list) continue;
        try {
            line.list->Draw(context, nullptr);
        } catch (const dxf::DXF_exception&) {
            // an insert whose block is missing: the overlay logs and goes on
        }
    }
}

// A station with 10 um pixels whose settings, data and temporary files live
// in a folder of this run's own below the temporary directory (removed when
// the run ends), a picture to draw into and the file the overlay loads.
// Without its own folder the run leaves the overlay out.
struct Station {
    std::string folder;
    std::string file;
    int32_t bitmap = 0;
    int32_t dc = 0;
    Station() {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "zvk-fuzz-XXXXXX").string();
        if (error || !::mkdtemp(pattern.data())) return;
        folder = pattern;
        ::setenv("ZVK_SETTINGS_DIR", (folder + "/settings").c_str(), 1);
        ::setenv("ZVK_DATA_DIR", (folder + "/data").c_str(), 1);
        ::setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
        std::filesystem::create_directory(folder + "/tmp", error);
        file = folder + "/drawing.dxf";
        {
            kxb::LibGuard guard;
            scro::SetPixelSizes(10.0, 10.0);
        }
        bitmap = plat::createBitmap(512, 512);
        dc = plat::createBitmapDc(bitmap);
    }
    ~Station() {
        std::error_code error;
        if (!folder.empty()) std::filesystem::remove_all(folder, error);
    }
};

void throughTheOverlay(const uint8_t* data, size_t size) {
    static Station station;
    if (station.folder.empty()) return;
    std::ofstream(station.file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (HD_RASDIA(station.file.c_str()) != 2001) return;
    HD_DDIAD(station.dc);
    HD_NPACA(30.0f);
    HD_NPABA(0.5f, -0.5f, -15.0f);
    HD_DDIAD(station.dc);
    HD_RAAMV();
}

}  // namespace

// Font lookups through cairo leave fontconfig patterns in process-wide
// caches that are never freed: not a leak of this system.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        plat::setMessageBoxHook([](const std::string&, const std::string&, int) { return int{plat::kIdOk}; });
        return true;
    }();
    (void)quiet;
    std::vector<std::string> skipped;
    dxf::ReadReport report;
    auto drawing = dxf::DXF_Object::ReadBuffer(std::string_view(reinterpret_cast<const char*>(data), size),
                                               "fuzz.dxf", &skipped, &report);
    drawAll(*drawing, {});
    drawAll(*drawing, {30.0f, -15.0f});

    std::string written;
    for (size_t i = 0; i < drawing->layerCount(); ++i) {
        const dxf::DXF_Layer* layer = drawing->layer(i);
        for (int k = 0; k < layer->ListCount(); ++k) {
            const dxf::Entity_List* list = layer->list(k);
            for (size_t e = 0; e < list->size(); ++e) list->entity(e)->WriteDxf(written, layer->name());
        }
    }
    dxf::DXF_Object target("target.dxf");
    target.Merge(*drawing);
    drawing.reset();
    drawAll(target, {});
    throughTheOverlay(data, size);
    return 0;
}

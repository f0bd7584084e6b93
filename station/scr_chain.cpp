// The SCR_ exports that move point data between hosts and the library: the
// edge pixels of a workpiece as a contour block, the recall of a contour
// block as the point chain (object 2000), the radius point lists and their
// circle fit, and the requests that send the next shown picture to a file,
// the clipboard or the printer.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "ZVK_KXBd.h"
#include "measure/engine_source.h"
#include "measure/mov_edges.h"
#include "measure/mov_engine.h"
#include "measure/scro.h"
#include "measure/scro_coords.h"
#include "picture/fgio.h"
#include "platform/files.h"
#include "platform/numeric.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "station/kxb_output.h"
#include "station/scr_common.h"

namespace scr {

namespace {

// ---- Contour block -------------------------------------------------------------

// One point of a contour block: centred picture coordinates (y upwards) and
// four bytes without data.
struct ContourBlockPoint {
    float x;
    float y;
    uint32_t unused;
};
// The block a host hands over: count, then room for 2001 points.
struct ContourBlock {
    int32_t count;
    ContourBlockPoint points[scro::kMaxPoints];
};
static_assert(sizeof(ContourBlockPoint) == 12, "contour block points are 12 bytes");
static_assert(sizeof(ContourBlock) == 24016, "contour block layout");
static_assert(offsetof(ContourBlock, points) == 4, "contour block points follow the count");

constexpr size_t kBlockBytes = sizeof(ContourBlock);
constexpr size_t kBlockTrailerBytes = 100;  // written after the points: count and 96 bytes without data

constexpr int32_t kEdgeThreshold = 128;
constexpr int32_t kNoWorkpiece = 128;
constexpr int32_t kNoReference = 2;

// Bytes of a contour block with n points as SCR_GETKNTPIX writes it.
size_t writtenBytes(int32_t n) { return static_cast<size_t>(n) * sizeof(ContourBlockPoint) + kBlockTrailerBytes; }

// ---- Radius point lists ------------------------------------------------------------

constexpr int32_t kListEntries = 1001;  // indices 0..1000
std::array<float, kListEntries> radiusListX{};
std::array<float, kListEntries> radiusListY{};

// SCR_GETKNTPIX's core; library lock held.
int32_t GetContourPixels(int32_t x1, int32_t y1, int32_t x2, int32_t y2, std::byte* buffer, size_t len) {
    // Two work blocks, released on every path by their owners.
    auto pixels = std::make_unique<EdgePointList>();
    auto block = std::make_unique<ContourBlock>();
    pixels->count = 0;
    std::memset(block.get(), 0, sizeof(ContourBlock));

    const int32_t debugLevel = plat::profileInt("SYSTEM", "KD11", 0);
    mov::StoreInput source(debugLevel);
    const mov::MeasureInput& in = source.input();
    if (!in.referenceCaptured) return kNoReference;

    const mov::Window w{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    if (!mov::withinLimit(w)) return kNoWorkpiece;
    // From the top left corner to the bottom right one.
    const mov::BorderWalk walk = mov::walkBorder(in, w.x1, w.y2, w.x2, w.y1, kEdgeThreshold);
    if (walk.direction == -1) return kNoWorkpiece;

    (void)mov::followChain(in, w, walk.p1x, walk.p1y, kEdgeThreshold, kEdgeThreshold, *pixels);
    const int32_t count = pixels->count;
    // 2000 records: the edge ran out of room.
    if (count <= 0 || count >= mov::kListCapacity - 1) return kFailed;
    if (len < writtenBytes(count)) return kFailed;

    mov::EngineLog& log = mov::engineState().log;
    for (int32_t i = 0; i < count; ++i) {
        const EdgePoint& e = pixels->points[i];
        SubpixelPoint p{static_cast<float>(e.x), static_cast<float>(e.y)};
        if (fgio::insidePicture(e.x, e.y)) p = mov::subpixelEdge(in, log, e.x, e.y, kEdgeThreshold, kEdgeThreshold);
        block->points[i].x = p.x;
        block->points[i].y = p.y;
    }
    block->count = count;

    // The chain gets the edge pixels in store coordinates; its colour stays.
    const scro::ZoomOrigin zoom = scro::GetZoomOrigin();
    scro::ScreenObjectStore& st = scro::Store();
    for (int32_t i = 0; i < count; ++i) {
        const EdgePoint& e = pixels->points[i];
        st.chainPoints[i] = scro::ChainPoint{static_cast<float>(static_cast<double>(e.x) + 256.0 - zoom.x),
                                             static_cast<float>(256.0 - e.y - zoom.y)};
    }
    st.chainCount = count;

    // The block ends before the written length of a long contour: the rest
    // carries no data and is written as zeros.
    const size_t n = writtenBytes(count);
    const size_t fromBlock = std::min(n, kBlockBytes);
    std::memcpy(buffer, block.get(), fromBlock);
    if (n > fromBlock) std::memset(buffer + fromBlock, 0, n - fromBlock);
    return kOk;
}

// SCR_CALCRADIUS's point file: one line per point, x and y in width 6 with
// three decimals, two blanks apart.
void WriteRadiusPointFile(int32_t n) {
    const std::string path = plat::fixedPath("c:\\kreis2.log");
    std::FILE* f = plat::openStreamForWriting(path, plat::WriteMode::Truncate, plat::FilePlace::Fixed);
    if (f == nullptr) return;
    const auto field = [](float v) {
        std::string s = plat::formatFixed(v, 3);
        if (s.size() < 6) s.insert(0, 6 - s.size(), ' ');
        return s;
    };
    const int32_t lines = std::clamp(n, 0, kListEntries);
    for (int32_t i = 0; i < lines; ++i) {
        const std::string line = field(radiusListX[i]) + "  " + field(radiusListY[i]) + "\n";
        std::fputs(line.c_str(), f);
    }
    std::fclose(f);
}

}  // namespace

}  // namespace scr

extern "C" {

// ---- Point chain ------------------------------------------------------------------

ZVK_KXBD_API int32_t SCR_GETKNTPIX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, void* buffer, int32_t len) {
    return scr::lockedExport("SCR_GetKntPix", scr::kFailed, [&]() -> int32_t {
        scro::EnsureStarted();
        if (buffer == nullptr || len < 0) return scr::kFailed;
        return scr::GetContourPixels(x1, y1, x2, y2, static_cast<std::byte*>(buffer), static_cast<size_t>(len));
    });
}

ZVK_KXBD_API int32_t SCR_RECALL(const void* buffer, int32_t len, int32_t col) {
    return scr::lockedExport("SCR_Recall", scr::kFailed, [&]() -> int32_t {
        if (buffer == nullptr || len < static_cast<int32_t>(sizeof(int32_t))) return scr::kFailed;
        int32_t count = 0;
        std::memcpy(&count, buffer, sizeof count);
        if (count == 0) return scr::kOk;  // nothing to recall, the chain stays
        // RecallPointChain refuses a negative or too large count and a block
        // shorter than its count says.
        const std::span<const std::byte> record(static_cast<const std::byte*>(buffer), static_cast<size_t>(len));
        return scro::RecallPointChain(record, col) == 0 ? scr::kOk : scr::kFailed;
    });
}

// ---- Radius points --------------------------------------------------------------------

ZVK_KXBD_API int32_t SCR_SETLISTPOINT(int32_t index, float x, float y) {
    return scr::lockedExport("SCR_SetListPoint", scr::kFailed, [&]() -> int32_t {
        if (index < 0 || index >= scr::kListEntries) return scr::kFailed;
        scr::radiusListX[index] = x;
        scr::radiusListY[index] = y;
        return scr::kOk;
    });
}

ZVK_KXBD_API int32_t SCR_CALCRADIUS(int32_t n, int32_t flag, float* radius, float* centreX, float* centreY,
                                    float* limit) {
    return scr::lockedExport("SCR_CalcRadius", scr::kFailed, [&]() -> int32_t {
        if (flag != 0) scr::WriteRadiusPointFile(n);
        return MOV_CALCRADIUS(scr::radiusListX.data(), scr::kListEntries - 1, scr::radiusListY.data(),
                              scr::kListEntries - 1, n, flag, radius, centreX, centreY, limit);
    });
}

ZVK_KXBD_API int32_t SCR_GETRADIUSDATA(intptr_t* xs, intptr_t* ys, intptr_t* deviations, int32_t* count) {
    return scr::lockedExport("SCR_GetRadiusData", scr::kFailed,
                             [&]() -> int32_t { return MOV_GETRADIUSDATA(xs, ys, deviations, count); });
}

// ---- Picture output requests ----------------------------------------------------------

ZVK_KXBD_API int32_t SCR_COPYPICTTOFILE(const char* name) {
    return scr::lockedExport("SCR_CopyPictToFile", scr::kFailed, [&]() -> int32_t {
        if (name == nullptr) return scr::kFailed;
        // The name is stored before the request is raised.
        if (!kxb::requestPictureFile(name)) return scr::kFailed;
        scr::RedisplayUnlessLive();
        return scr::kOk;
    });
}

ZVK_KXBD_API void SCR_COPYPICTTOCLIPBOARD(void) {
    scr::lockedExportVoid("SCR_CopyPictToClipboard", [] {
        kxb::requestClipboard();
        scr::RedisplayUnlessLive();
    });
}

ZVK_KXBD_API int32_t SCR_PRINT(float leftBorder, float rightBorder, float topBorder, float bottomBorder,
                               int32_t squarePicture) {
    return scr::lockedExport("SCR_Print", scr::kFailed, [&]() -> int32_t {
        if (!kxb::requestPrint(leftBorder, rightBorder, topBorder, bottomBorder, squarePicture != 0))
            return scr::kFailed;
        scr::RedisplayUnlessLive();
        return scr::kOk;
    });
}

}  // extern "C"

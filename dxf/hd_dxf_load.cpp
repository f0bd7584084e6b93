// Loading drawings into the two holders. A file is read outside the library
// lock (the reader's message boxes are modal, and a large drawing takes a
// while); what was read is swapped in under the lock in one step, and the
// drawing it replaces is freed after the lock is released.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "dxf/DXF_read.h"
#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_internal.h"
#include "dxf/hd_dxf_place.h"
#include "measure/scro.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/hooks.h"
#include "platform/files.h"

namespace hd {

namespace {

using detail::overlay;

constexpr int32_t kLoadedArea = 512;

bool isExistingFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// Memory is handed out in pages of this size where the system allows it:
// a large copy then costs a few page faults rather than one per 4 KiB.
constexpr size_t kLargePage = size_t{2} << 20;

// The whole file, or nullopt when it is larger than the bound or cannot be
// read. The bytes go straight into the text that keeps them.
std::optional<std::string> readWholeFile(const std::string& path, uint64_t bound) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > bound) return std::nullopt;
    const auto size = static_cast<size_t>(st.st_size);
    std::string bytes;
    bytes.reserve(size);
    if (size >= 2 * kLargePage) {
        // Only the whole large pages inside the buffer.
        const auto start = reinterpret_cast<uintptr_t>(bytes.data());
        const uintptr_t first = (start + kLargePage - 1) / kLargePage * kLargePage;
        const uintptr_t last = (start + size) / kLargePage * kLargePage;
        if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
    bytes.resize(size);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got != size) return std::nullopt;
    return bytes;
}

struct ReadDrawing {
    std::unique_ptr<dxf::DXF_Object> drawing;
    std::vector<std::string> skipped;
    std::optional<std::string> bytes;  // the working copy, when kept
    DrawingListing listing;            // what a display draws of it
};

// Picture pixels a display shows across.
constexpr double kPicturePixels = 512.0;

// True if drawing the entities that one picture at true scale (um per pixel)
// may show would cost more than one display may.
bool tooCostlyForOnePicture(const std::vector<DrawnEntity>& drawn, double umPerPixelX, double umPerPixelY) {
    // As FitTrueScale: unusable sizes give one pixel per drawing unit.
    const double unitsX = detail::usableSize(umPerPixelX) ? umPerPixelX / 1000.0 : 1.0;
    const double unitsY = detail::usableSize(umPerPixelY) ? umPerPixelY / 1000.0 : 1.0;
    const double window = kPicturePixels * std::hypot(unitsX, unitsY);
    return WorstDisplayCost(drawn, window, std::max(unitsX, unitsY),
                            std::max(unitsX, unitsY) / std::min(unitsX, unitsY),
                            dxf::kMaxDisplayCost) > dxf::kMaxDisplayCost;
}

// Reads the file with the library lock released. The picture load reads the
// bytes once and keeps them as the working copy, so the copy is exactly what
// was drawn; a file above the copy's bound is read in blocks instead. A
// drawing too costly for one picture of these pixel sizes is refused:
// nothing of it is kept.
ReadDrawing readOutsideLock(const std::string& path, bool keepBytes, double umPerPixelX, double umPerPixelY) {
    kxb::ReleaseAllGuard unlocked;
    ReadDrawing r;
    if (keepBytes) r.bytes = readWholeFile(path, kMaxWorkingCopyBytes);
    if (r.bytes)
        r.drawing = dxf::DXF_Object::ReadBuffer(*r.bytes, path, &r.skipped);
    else
        r.drawing = dxf::DXF_Object::ReadFile(path, &r.skipped);
    r.listing = ListingOf(*r.drawing);
    if (tooCostlyForOnePicture(r.listing.drawn, umPerPixelX, umPerPixelY)) {
        plat::messageBox(dxf::DrawingTooCostly().what(), "DXF Read Error", plat::kMbOk | plat::kMbIconWarning);
        r.drawing = std::make_unique<dxf::DXF_Object>(r.drawing->fileName());
        r.skipped.clear();
        r.bytes.reset();
        r.listing = ListingOf(*r.drawing);
    }
    return r;
}

// Drops every entity of the drawing, keeping its layers.
void emptyLayers(dxf::DXF_Object& drawing) {
    for (size_t i = 0; i < drawing.layerCount(); ++i) {
        dxf::DXF_Layer* layer = drawing.layer(i);
        for (int k = 0; k < layer->ListCount(); ++k)
            while (layer->list(k)->TakeLast()) {
            }
    }
}

}  // namespace

std::string PathArgument(const char* path) {
    if (!path) return {};
    const size_t length = ::strnlen(path, kMaxPathBytes + 1);
    return length > kMaxPathBytes ? std::string() : std::string(path, length);
}

int32_t LoadPicture(const std::string& path) {
    {
        kxb::LibGuard guard;
        scro::Store().dxfShown = false;
    }
    if (!isExistingFile(path)) return -1;
    double umPerPixelX, umPerPixelY;
    {
        kxb::LibGuard guard;
        umPerPixelX = scro::Store().pixelSizeX;
        umPerPixelY = scro::Store().pixelSizeY;
    }
    ReadDrawing read = readOutsideLock(path, /*keepBytes=*/true, umPerPixelX, umPerPixelY);

    std::unique_ptr<dxf::DXF_Object> retired;  // freed after the lock is released
    {
        kxb::LibGuard guard;
        detail::Overlay& o = overlay();
        ResetMoveAndAngles();
        o.workingCopy = std::move(read.bytes);
        scro::Store().dxfShown = true;
        o.state.drawingLoaded = true;
        o.state.areaWidth = o.state.areaHeight = kLoadedArea;

        KX_DXF_Object& h = o.picture;
        h.drawList.clear();
        h.skippedNames = std::move(read.skipped);
        h.snap = {};
        retired = std::move(o.pictureDrawing);
        o.pictureDrawing = std::move(read.drawing);
        h.extMax = o.pictureDrawing->GetExtMax();
        h.extMin = o.pictureDrawing->GetExtMin();

        const scro::ScreenObjectStore& store = scro::Store();
        FitTrueScale(h, store.pixelSizeX, store.pixelSizeY);
        h.savedView = h.currentView;
        ListDrawing(h, std::move(read.listing));
        FollowDisplayZoom();
    }
    return scro::DxfPictureIndex;
}

int32_t LoadPreview(const std::string& path) {
    if (!isExistingFile(path)) return -1;
    const TConRecord con = initype::overlayCon();
    ReadDrawing read = readOutsideLock(path, /*keepBytes=*/false, con.uProPiX, con.uProPiY);

    std::unique_ptr<dxf::DXF_Object> retired;
    {
        kxb::LibGuard guard;
        detail::Overlay& o = overlay();
        ResetMoveAndAngles();
        o.state.areaWidth = o.state.areaHeight = kLoadedArea;

        KX_DXF_Object& h = o.preview;
        h.drawList.clear();
        h.skippedNames = std::move(read.skipped);
        h.snap = {};
        h.extMax = read.drawing->GetExtMax();
        h.extMin = read.drawing->GetExtMin();
        const bool fresh = !o.previewDrawing;
        if (fresh) {
            o.previewDrawing = std::move(read.drawing);
        } else {
            // The preview drawing lives on and takes the new content.
            emptyLayers(*o.previewDrawing);
            o.previewDrawing->Merge(*read.drawing);
            retired = std::move(read.drawing);
        }

        FitTrueScale(h, con.uProPiX, con.uProPiY);
        h.savedView = h.currentView;
        // Lists emptied for the merge are no longer part of the drawing.
        if (fresh) ListDrawing(h, std::move(read.listing));
        else ListDrawing(h, *o.previewDrawing);
    }
    return scro::DxfPictureIndex;
}

std::optional<std::string> WorkingCopy() {
    kxb::LibGuard guard;
    return overlay().workingCopy;
}

}  // namespace hd

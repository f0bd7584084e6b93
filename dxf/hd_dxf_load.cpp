// Loading drawings into the two holders. A file is read outside the library
// lock (the reader's message boxes are modal, and a large drawing takes a
// while); what was read is swapped in under the lock in one step, and the
// drawing it replaces is freed after the lock is released.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <cstdint>

#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_internal.h"
#include "dxf/hd_dxf_place.h"
#include "measure/scro.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/files.h"

namespace hd {

namespace {

using detail::overlay;

constexpr int32_t kLoadedArea = 512;

bool isExistingFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The whole file, or nullopt when it is larger than the bound or cannot be read.
std::optional<std::string> readWholeFile(const std::string& path, uint64_t bound) {
    const auto bytes = plat::readFileBytes(path, static_cast<size_t>(std::min<uint64_t>(bound, SIZE_MAX)));
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

struct ReadDrawing {
    std::unique_ptr<dxf::DXF_Object> drawing;
    std::vector<std::string> skipped;
    std::optional<std::string> bytes;  // the working copy, when kept
};

// Reads the file with the library lock released. The picture load reads the
// bytes once and keeps them as the working copy, so the copy is exactly what
// was drawn; a file above the copy's bound is read in blocks instead.
ReadDrawing readOutsideLock(const std::string& path, bool keepBytes) {
    kxb::ReleaseAllGuard unlocked;
    ReadDrawing r;
    if (keepBytes) r.bytes = readWholeFile(path, kMaxWorkingCopyBytes);
    if (r.bytes)
        r.drawing = dxf::DXF_Object::ReadBuffer(*r.bytes, path, &r.skipped);
    else
        r.drawing = dxf::DXF_Object::ReadFile(path, &r.skipped);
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
    EnsureStarted();
    {
        kxb::LibGuard guard;
        scro::Store().dxfShown = false;
    }
    if (!isExistingFile(path)) return -1;
    ReadDrawing read = readOutsideLock(path, /*keepBytes=*/true);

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
        ListDrawing(h, *o.pictureDrawing);
        FollowDisplayZoom();
    }
    return scro::DxfPictureIndex;
}

int32_t LoadPreview(const std::string& path) {
    EnsureStarted();
    if (!isExistingFile(path)) return -1;
    ReadDrawing read = readOutsideLock(path, /*keepBytes=*/false);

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
        if (!o.previewDrawing) {
            o.previewDrawing = std::move(read.drawing);
        } else {
            // The preview drawing lives on and takes the new content.
            emptyLayers(*o.previewDrawing);
            o.previewDrawing->Merge(*read.drawing);
            retired = std::move(read.drawing);
        }

        const TConRecord con = initype::overlayCon();
        FitTrueScale(h, con.uProPiX, con.uProPiY);
        h.savedView = h.currentView;
        // Lists emptied for the merge are no longer part of the drawing.
        ListDrawing(h, *o.previewDrawing);
    }
    return scro::DxfPictureIndex;
}

std::optional<std::string> WorkingCopy() {
    kxb::LibGuard guard;
    return overlay().workingCopy;
}

}  // namespace hd

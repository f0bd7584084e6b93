// Loading drawings into the two holders. A file is read outside the library
// lock (the reader's message boxes are modal, and a large drawing takes a
// while); what was read is swapped in under the lock in one step, and the
// drawing it replaces is freed after the lock is released.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <utility>
#include <new>

#include "dxf/DXF_read.h"
#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_internal.h"
#include "dxf/hd_dxf_place.h"
#include "measure/scro.h"
#include "picture/initype.h"
#include "picture/liblock.h"
#include "platform/hooks.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace hd {

namespace detail {

CopyBytes::CopyBytes() {
    const std::string folder = plat::privateTempDir();
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

CopyBytes::~CopyBytes() { close(); }

CopyBytes::CopyBytes(CopyBytes&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), memory_(std::move(other.memory_)), size_(std::exchange(other.size_, 0)) {}

CopyBytes& CopyBytes::operator=(CopyBytes&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        memory_ = std::move(other.memory_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void CopyBytes::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void CopyBytes::append(const char* data, size_t n) {
    if (fd_ >= 0 && !plat::writeAllBytes(fd_, data, n)) toMemory();  // a full folder: on in memory
    if (fd_ < 0) memory_.append(data, n);
    size_ += n;
}

// What the file holds so far goes into memory, and the file is let go.
void CopyBytes::toMemory() {
    std::string bytes(size_, '\0');
    bytes.resize(plat::readBytesAt(fd_, bytes.data(), size_, 0));
    memory_ = std::move(bytes);
    size_ = memory_.size();
    close();
}

size_t CopyBytes::read(uint64_t position, uint8_t* buffer, size_t n) const {
    if (position >= size_) return 0;
    n = std::min<uint64_t>(n, size_ - position);
    if (fd_ < 0) {
        std::memcpy(buffer, memory_.data() + position, n);
        return n;
    }
    return plat::readBytesAt(fd_, buffer, n, position);
}

std::optional<std::string> CopyBytes::all() const {
    if (fd_ < 0) return memory_;
    std::string bytes(size_, '\0');
    if (read(0, reinterpret_cast<uint8_t*>(bytes.data()), size_) != size_) return std::nullopt;
    return bytes;
}

}  // namespace detail

namespace {

using detail::overlay;

constexpr int32_t kLoadedArea = 512;

bool isExistingFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

// The copy grows by pieces of this size, each read while the reader takes it.
constexpr size_t kCopyPiece = size_t{64} << 10;

// A file read once into the copy that keeps it, the reader taking each piece
// as it arrives (and what it goes back to from the copy): the copy is
// exactly what was read, and nothing of the file is read twice.
class CopyingRead {
public:
    // Opens the file; opened() is false when it cannot be opened or is
    // larger than the bound.
    CopyingRead(const std::string& path, uint64_t bound) : fd_(plat::openForReading(path)) {
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > bound) {
            close();
            return;
        }
        size_ = static_cast<size_t>(st.st_size);
        piece_.reserve(kCopyPiece);
    }
    ~CopyingRead() { close(); }
    CopyingRead(const CopyingRead&) = delete;
    CopyingRead& operator=(const CopyingRead&) = delete;

    bool opened() const { return fd_ >= 0; }

    // The reader's source: the bytes of the copy, read on as it asks for more.
    std::unique_ptr<dxf::ByteSource> source() { return std::make_unique<Source>(*this); }

    // The whole file once the reader is done (the rest of it read on), or
    // nullopt when it could not be read whole: it failed or ended short of
    // the size it had when it was opened.
    std::optional<detail::CopyBytes> finish() {
        int ioState = 0;
        while (copy_.size() < size_ && readPiece(ioState)) {
        }
        close();
        if (failed_ || copy_.size() != size_) return std::nullopt;
        return std::move(copy_);
    }

private:
    class Source : public dxf::ByteSource {
    public:
        explicit Source(CopyingRead& file) : file_(file) {}
        size_t Read(uint8_t* buffer, size_t n, int& ioState) override {
            ioState = 0;
            while (position_ >= file_.copy_.size())
                if (!file_.readPiece(ioState)) return 0;
            size_t take;
            if (position_ >= file_.pieceStart_) {
                // In the last piece read, as nearly always.
                const size_t at = static_cast<size_t>(position_ - file_.pieceStart_);
                take = std::min(n, file_.piece_.size() - at);
                std::memcpy(buffer, file_.piece_.data() + at, take);
            } else {
                take = file_.copy_.read(position_, buffer, std::min<uint64_t>(n, file_.pieceStart_ - position_));
                if (take == 0) ioState = EIO;
            }
            position_ += take;
            return take;
        }
        void Seek(uint64_t position) override { position_ = position; }

    private:
        CopyingRead& file_;
        uint64_t position_ = 0;
    };

    // Reads the next piece of the file and adds it to the copy (never beyond
    // the size the file had when it was opened). False at the end or when
    // the read fails (ioState: the error number).
    bool readPiece(int& ioState) {
        if (fd_ < 0 || failed_ || copy_.size() >= size_) return false;
        const size_t want = std::min(kCopyPiece, size_ - copy_.size());
        piece_.resize(want);
        ssize_t n;
        do {
            n = ::read(fd_, piece_.data(), want);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            ioState = errno;
            failed_ = true;
        }
        if (n <= 0) return false;
        piece_.resize(static_cast<size_t>(n));
        pieceStart_ = copy_.size();
        copy_.append(piece_.data(), piece_.size());
        return true;
    }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_;
    size_t size_ = 0;
    detail::CopyBytes copy_;
    std::string piece_;        // the last piece read,
    uint64_t pieceStart_ = 0;  // from this place of the file on
    bool failed_ = false;
};

struct ReadDrawing {
    std::unique_ptr<dxf::DXF_Object> drawing;
    std::vector<std::string> skipped;
    std::optional<detail::CopyBytes> bytes;  // the working copy, when kept
    DrawingListing listing;            // what a display draws of it
};

// What the "DXF Read Error" box says when the memory cannot hold a drawing.
constexpr char kNoMemoryText[] = "There is not enough memory to load this drawing; it is not loaded";

// Says that the memory could not hold a drawing (library lock released).
void refuseForMemory() {
    plat::messageBox(kNoMemoryText, "DXF Read Error", plat::kMbOk | plat::kMbIconWarning);
}

// Reads the file with the library lock released. The picture load reads the
// bytes once and keeps them as the working copy, so the copy is exactly what
// was drawn (none when the file could not be read whole, or the reader did
// not read it to the end of its entities); a file above the copy's bound is
// read in blocks instead. A drawing the memory cannot hold (or cannot list
// for the display) is refused: everything read of it is freed, and an empty
// drawing of its name stands in its place.
ReadDrawing readOutsideLock(const std::string& path, bool keepBytes) {
    kxb::ReleaseAllGuard unlocked;
    ReadDrawing r;
    try {
        if (keepBytes) {
            CopyingRead file(path, kMaxWorkingCopyBytes);
            if (file.opened()) {
                dxf::ReadReport report;
                r.drawing = dxf::ReadDrawingFrom(file.source(), path, &r.skipped, &report);
                r.bytes = file.finish();
                // A read the reader refused or the user cancelled shows less
                // than the file holds: the copy would not be the drawing shown.
                if (report.outcome != dxf::ReadOutcome::Complete) r.bytes.reset();
            }
        }
        if (!r.drawing) r.drawing = dxf::DXF_Object::ReadFile(path, &r.skipped);
        r.listing = ListingOf(*r.drawing);
        return r;
    } catch (const std::bad_alloc&) {
        r = ReadDrawing{};
    }
    refuseForMemory();
    r.drawing = std::make_unique<dxf::DXF_Object>(dxf::baseName(path));
    r.listing = ListingOf(*r.drawing);
    return r;
}

// Lists the holder's drawing for the display (library lock held). Where the
// memory cannot hold that, the holder takes an empty drawing of the same
// name instead and the drawing is handed back, to be freed once the lock
// is released.
template <typename List>
std::unique_ptr<dxf::DXF_Object> listOrEmpty(KX_DXF_Object& h, std::unique_ptr<dxf::DXF_Object>& drawing, List list) {
    try {
        list();
        return nullptr;
    } catch (const std::bad_alloc&) {
        std::unique_ptr<dxf::DXF_Object> refused = std::move(drawing);
        drawing = std::make_unique<dxf::DXF_Object>(refused->fileName());
        h.skippedNames.clear();
        h.extMax = h.extMin = dxf::Point3D{};
        ListDrawing(h, *drawing);
        return refused;
    }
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
    ReadDrawing read = readOutsideLock(path, /*keepBytes=*/true);

    std::unique_ptr<dxf::DXF_Object> retired;  // freed after the lock is released
    std::unique_ptr<dxf::DXF_Object> refused;
    {
        kxb::LibGuard guard;
        detail::Overlay& o = overlay();
        detail::ContentChange change(o.pictureDrawer);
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
        refused = listOrEmpty(h, o.pictureDrawing, [&] { ListDrawing(h, std::move(read.listing)); });
        if (refused) o.workingCopy.reset();
        FollowDisplayZoom();
    }
    if (refused) refuseForMemory();
    return scro::DxfPictureIndex;
}

int32_t LoadPreview(const std::string& path) {
    if (!isExistingFile(path)) return -1;
    const TConRecord con = initype::overlayCon();
    ReadDrawing read = readOutsideLock(path, /*keepBytes=*/false);

    std::unique_ptr<dxf::DXF_Object> retired;
    std::unique_ptr<dxf::DXF_Object> refused;
    {
        kxb::LibGuard guard;
        detail::Overlay& o = overlay();
        detail::ContentChange change(o.previewDrawer);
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
        refused = listOrEmpty(h, o.previewDrawing, [&] {
            if (fresh) ListDrawing(h, std::move(read.listing));
            else ListDrawing(h, *o.previewDrawing);
        });
    }
    if (refused) refuseForMemory();
    return scro::DxfPictureIndex;
}

std::optional<std::string> WorkingCopy() {
    kxb::LibGuard guard;
    const std::optional<detail::CopyBytes>& copy = overlay().workingCopy;
    return copy ? copy->all() : std::nullopt;
}

}  // namespace hd

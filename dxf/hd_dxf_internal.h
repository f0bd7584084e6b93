// What the files of the overlay unit share beyond dxf/hd_dxf.h: the one
// record that holds the holders, the drawings, their drawers and the
// working copy; a view of a holder taken for drawing, and its drawing.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "dxf/DXF_DcCanvas.h"
#include "dxf/hd_dxf.h"
#include "dxf/hd_dxf_place.h"
#include "platform/dc.h"

namespace hd::detail {

// The bytes of a working copy: in an unnamed file of the private temporary
// folder, so that the copy of a large drawing takes no room in the process
// (the system's file cache holds what it keeps of it), or in memory where
// no such file can be made or written.
class CopyBytes {
public:
    CopyBytes();
    ~CopyBytes();
    CopyBytes(CopyBytes&& other) noexcept;
    CopyBytes& operator=(CopyBytes&& other) noexcept;
    CopyBytes(const CopyBytes&) = delete;
    CopyBytes& operator=(const CopyBytes&) = delete;

    size_t size() const { return size_; }
    // Adds the bytes at the end.
    void append(const char* data, size_t n);
    // Up to n bytes from position on into buffer; how many.
    size_t read(uint64_t position, uint8_t* buffer, size_t n) const;
    // The whole copy, or nullopt when the file cannot be read back.
    std::optional<std::string> all() const;

private:
    void toMemory();
    void close();

    int fd_ = -1;
    std::string memory_;
    size_t size_ = 0;
};

// Who draws a holder: whoever holds `mutex` owns what a drawing of the
// holder touches besides the view it was handed (the drawing's entities and
// their colours, the holder's listing and the scratch of its drawings).
// Lock order: the library lock, then a drawer's mutex, then the display
// layer's mutex; nothing that holds a drawer's mutex takes the library lock.
struct Drawer {
    std::mutex mutex;
    // Moved on by every change of the holder's content (a load, a
    // highlight, the colours given back): a view taken before draws
    // nothing, and a drawing under way ends within one entity.
    std::atomic<uint64_t> content{0};
    // Moved on as well by a change of the content and by the library's end:
    // a drawing of the drawing thread under way ends at its next check.
    std::atomic<uint64_t> claims{0};
    // Calls that draw the holder in the call and wait for the mutex or hold
    // it: the drawing thread lets them have it first.
    std::atomic<int> callers{0};
};

// A call that draws the holder in the call holds its drawer for a scope
// (the library lock held or not: it comes first). A drawing under way is
// left to complete.
class Claim {
public:
    explicit Claim(Drawer& drawer) : drawer_(drawer) {
        drawer_.callers.fetch_add(1);
        lock_ = std::unique_lock(drawer_.mutex);
    }
    ~Claim() {
        lock_.unlock();
        drawer_.callers.fetch_sub(1);
    }
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;

private:
    Drawer& drawer_;
    std::unique_lock<std::mutex> lock_;
};

// Takes a holder's drawing over for a change of its content, for a scope
// (library lock held): a drawing under way ends and lets go.
class ContentChange {
public:
    explicit ContentChange(Drawer& drawer) {
        drawer.content.fetch_add(1);
        drawer.claims.fetch_add(1);
        lock_ = std::unique_lock(drawer.mutex);
    }

private:
    std::unique_lock<std::mutex> lock_;
};

struct Overlay {
    OverlayState state;
    KX_DXF_Object picture;
    KX_DXF_Object preview;
    Drawer pictureDrawer;
    Drawer previewDrawer;
    std::unique_ptr<dxf::DXF_Object> pictureDrawing;
    std::unique_ptr<dxf::DXF_Object> previewDrawing;
    std::optional<CopyBytes> workingCopy;
};

// The library's overlay (library lock held). Never destroyed: at process
// exit the live thread may still draw it.
Overlay& overlay();

// ---- Drawing a view ------------------------------------------------------------------------

// What a target's drawing state gives faces (the only figures the entities
// fill with what the target holds): the brush and, for a hatch drawn with
// opaque gaps, the background colour; the polygon fill mode. The entities
// set everything else they draw with themselves.
struct TargetFill {
    plat::BrushStyle brush = plat::BrushStyle::Solid;
    plat::ColourRef brushColour = 0;  // 0 for no brush
    bool gapsFilled = false;
    plat::ColourRef gaps = 0;  // 0 unless gapsFilled
    plat::FillMode fillMode = plat::FillMode::Alternate;
    friend bool operator==(const TargetFill&, const TargetFill&) = default;
};
TargetFill FillOf(const plat::Dc& dc);
// Gives dc that fill (and no clip).
void TakeFill(plat::Dc& dc, const TargetFill& fill);

// One view of a holder's drawing for a target, taken with the library lock
// held: all that drawing it reads besides what its drawer guards.
struct ViewJob {
    KX_DXF_Object* holder = nullptr;
    const dxf::DXF_Object* drawing = nullptr;  // null: nothing to draw
    Drawer* drawer = nullptr;
    uint64_t content = 0;  // the drawer's content number when taken
    bool picture = true;   // the picture holder, else the preview's
    PixelMap map;
    dxf::OverlayAngles angles;
    plat::Size size;
    TargetFill fill;
    dxf::Pixel from;  // the snap point the drawing starts from
};
// The holder's view for a target of that size and fill (library lock held).
ViewJob TakeView(KX_DXF_Object& holder, plat::Size size, const TargetFill& fill);

// The numbers of a view that its pixels depend on, to compare.
std::array<double, 16> ViewNumbers(const PixelMap& map, const dxf::OverlayAngles& angles);

// What drawing a view did.
struct ViewDrawn {
    dxf::Pixel to;           // the snap point it left
    bool drawn = false;      // it was drawn (to its end or to its stop)
    bool stopped = false;    // its processor time ran out
    bool picture = true;     // of the picture holder, else the preview's
    uint64_t loaded = 0;     // of that load of the holder
    std::string fileName;    // the drawing's, when it stopped
};

// Draws the job's view into dc until the deadline (the job's drawer held,
// the library lock not needed). Nothing when the holder's content changed
// since the job was taken, or the deadline says abandoned.
ViewDrawn DrawView(const ViewJob& job, plat::Dc& dc, dxf::DrawDeadline& deadline);

// Draws the job's view straight into dc in the call (library lock held on
// entry and on return): the lock is let go while it draws unless keepLock,
// after a drawing of the drawing thread under way, and the holder's snap
// point becomes what the drawing left, unless its content changed meanwhile.
ViewDrawn DrawStraight(const ViewJob& job, plat::Dc& dc, dxf::DrawDeadline& deadline, bool keepLock = false);

// After a drawing that stopped: says so in a message box, once for each
// drawing loaded into that holder (raised once this thread holds the library
// lock no more; to be called with no other lock of the overlay held).
void TellStopped(const ViewDrawn& drawn);

// Pixel sizes usable as divisors: finite and above 0.
bool usableSize(double v);

// Asks for large pages behind the bytes (the whole ones inside them), before
// they are first written: a large buffer then costs a few page faults
// rather than one per 4 KiB.
void adviseLargePages(const void* data, size_t bytes);

}  // namespace hd::detail

// The DXF drawing overlay (exports in include/zvk_kxbd/dxf.h): a drawing
// laid over the camera picture at true scale, so that one millimetre of the
// drawing covers as many picture pixels as one millimetre of the workpiece.
//
// Two holders: the picture (object 2001 of the screen-object store, drawn at
// every display) and the preview of the file chooser (fitted into a window).
// Each holder keeps the extents of its drawing, the names the reader passed
// over, the draw list (the drawing's tree listing: every entry with an entity
// list is drawn and highlighted) and three views: fitted, current, saved.
// The placement (drag, centre offset, the two rotations) and the map from
// drawing coordinates to device pixels are in dxf/hd_dxf_place.h.
//
// Files: hd_dxf.cpp (state, views, fitting, zoom, object 2001),
// hd_dxf_load.cpp (loading, working copy), hd_dxf_draw.cpp (drawing a view,
// bitmaps, the preview), hd_dxf_layer.cpp (the layers of the display and the
// host targets, and the library's overlay threads), hd_dxf_place.cpp (placement and transformation),
// station/hd_dxf_exports.cpp (HD_);
// hd_dxf_internal.h holds what these files share.
//
// Threads: the state here is guarded by the library lock
// (kxb::libraryLock()). The live thread shows the picture drawing inside the
// display while the host's thread loads, moves and turns it; each function
// below takes the lock itself. A new drawing is read outside the lock (the
// reader's message boxes are modal) and swapped in under it, so a display
// never sees a drawing that is being replaced. Accessors that hand out
// references are for callers that hold the lock while they use them.
//
// Drawing a view does not hold the library lock for its length: a view is
// taken under the lock (the drawing, its listing, the map to pixels, the
// angles, the target's size and fill), then drawn holding only the
// holder's drawing mutex (hd_dxf_internal.h), which owns the drawing's
// entities and the holder's scratch while it draws. A change of the
// content (a load, a highlight, the colours given back) ends a drawing
// under way within one entity and takes the mutex over. The display's
// drawings are made by a drawing thread of the library (made at first need,
// ended by the library's end), so the live picture goes on while a view is
// drawn.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dxf/DXF_structs.h"
#include "platform/image.h"

namespace plat {
class Dc;
}

namespace hd {

// ---- Holders ---------------------------------------------------------------------

// A view of a drawing: device pixels per drawing unit and the part of the
// drawing (drawing units) that the area shows.
struct ViewBlock {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double xMin = 0.0;
    double xMax = 0.0;
    double yMin = 0.0;
    double yMax = 0.0;
    double centreX = 0.0;
    double centreY = 0.0;
    friend bool operator==(const ViewBlock&, const ViewBlock&) = default;
};

// One entity the drawing of a holder draws, with where it may put pixels:
// a box in drawing coordinates (worked out at load, through every matrix of
// the inserts it stands in), widened by `pad` drawing units and `pixelPad`
// device pixels in every direction. An entity whose widened box lies
// outside the picture is not drawn; what drawing it would have done to the
// snap point is done instead, so the picture is the same to the pixel.
struct DrawnEntity {
    dxf::DXF_Entity* entity = nullptr;
    double xMin = 0.0;
    double yMin = 0.0;
    double xMax = 0.0;
    double yMax = 0.0;
    double pad = 0.0;
    double pixelPad = 0.0;
    dxf::SnapUse snap = dxf::SnapUse::None;
    bool always = false;  // bounds not finite: always drawn
    // A circle or arc in drawing coordinates: its outline, nothing inside
    // it. A picture that lies wholly inside the outline shows none of it.
    bool ring = false;
    double ringX = 0.0;
    double ringY = 0.0;
    double ringRadius = 0.0;
};

// Where to find the entities a holder draws by place: a grid of square
// cells, `cell` drawing units wide, each listing the entities (indexes into
// the holder's `drawn`, ascending) whose widened box reaches it; entities
// over many cells stand in `wide`. Only cells that list entities are kept:
// `cells` numbers them by their key (x and y of the cell, 32 bits each),
// and the entities of the cell numbered k are `entries` from `starts[k]`
// up to `starts[k + 1]`. The boxes are widened as a view of
// `unitsPerPixel` and `padFactor` widens them (the view of the load; a
// view zoomed in needs less). `snapping` lists the entities whose drawing
// touches the snap point.
struct DrawIndex {
    double cell = 0.0;  // 0: no grid, every entity is looked at
    double unitsPerPixel = 0.0;
    double padFactor = 0.0;
    std::unordered_map<uint64_t, size_t> cells;
    std::vector<size_t> starts;
    std::vector<uint32_t> entries;
    std::vector<uint32_t> wide;
    std::vector<uint32_t> snapping;
};

class KX_DXF_Object {
public:
    dxf::Point3D extMax{};  // EXTMAX and EXTMIN of the loaded drawing
    dxf::Point3D extMin{};
    std::vector<std::string> skippedNames;  // what the reader passed over at the last load
    std::vector<dxf::TreeLine> drawList;    // the drawing's tree listing
    // Blocks that an insert of the drawing places. They are drawn where their
    // inserts put them, not a second time where their definition stands;
    // blocks no insert refers to (dimension graphics, for instance) are
    // drawn where they stand.
    std::unordered_set<const dxf::Block_*> insertedBlocks;
    // What drawing the holder draws, in order (from the draw list, without
    // the blocks inserts place).
    std::vector<DrawnEntity> drawn;
    DrawIndex index;
    std::vector<uint32_t> candidates;  // kept between drawings only for its storage
    // What the entities of `index.snapping` do to the snap point, each
    // worked out at the view numbered `view` (snapView: the view of the
    // last drawing, whose map and angles snapViewKey holds).
    struct CachedStep {
        uint64_t view = 0;
        dxf::SnapStep step;
    };
    std::vector<CachedStep> snapSteps;
    uint64_t snapView = 1;
    std::array<double, 16> snapViewKey{};
    ViewBlock fittedView;
    ViewBlock currentView;
    ViewBlock savedView;
    // Set while drawn into the picture display: the map adds the display's
    // zoom shift and a fit fills width and height separately.
    bool displayMode = false;
    // What one drawing leaves for the next (entity snapping).
    dxf::DrawState snap;
    // Names what the holder draws, its entities and their colours: a
    // number no holder had before, given anew whenever any of them changes
    // (a load, a highlight, its colours given back).
    uint64_t content = 0;
    // The content number of the holder's last load: names the drawing
    // loaded, whatever highlights followed.
    uint64_t loaded = 0;
    // The drawing has figures that the target's brush fills (3-D faces,
    // solids, meshes), known at load.
    bool fillsFaces = false;
};

// A number no holder's content had before (see KX_DXF_Object::content).
uint64_t NewContent();

// ---- Library-wide overlay state ----------------------------------------------------------

struct PlanePoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct OverlayState {
    bool drawingLoaded = false;  // a picture drawing was loaded (HD_S shows only then)
    bool fitted = false;         // a fit has been made (zooming acts only then)
    int32_t areaWidth = 512;     // device pixels the next fit fills
    int32_t areaHeight = 512;
    float moveX = 0.0f;          // drag offset, display pixels
    float moveY = 0.0f;
    int32_t dragAnchorX = 0;     // grab point of a drag less the drag offset
    int32_t dragAnchorY = 0;
    bool dragActive = false;
    // Shift of the picture drawing in millimetres, y downwards (a shift of
    // +1 mm upwards is -1 here).
    float centreOffsetX = 0.0f;
    float centreOffsetY = 0.0f;
    // Degrees about the rotation centre; a positive angle turns the drawing
    // clockwise on the screen.
    float OverlayCentreAngle = 0.0f;
    PlanePoint OverlayRotationCentre;  // drawing units; always (0, 0), the picture centre
    // Degrees about the border pivot; a positive angle turns the drawing
    // counter-clockwise on the screen.
    float OverlayBorderAngle = 0.0f;
    PlanePoint OverlayBorderPivot;     // drawing units
    bool angleDiffMode = false;        // rotation calls add to the angle
    bool positionDiffMode = false;     // pivot and centre-offset calls add
    bool previewBusy = false;          // the preview is being drawn into a window
};

// ---- Access (library lock held by the caller while it uses the result) ------------------

OverlayState& State();
KX_DXF_Object& PictureHolder();
KX_DXF_Object& PreviewHolder();
dxf::DXF_Object* PictureDrawing();  // null before the first picture load
dxf::DXF_Object* PreviewDrawing();  // null before the first preview load

// ---- Fitting and zooming -------------------------------------------------------------------

// Fits the range x min..x max, y min..y max (drawing units) into the area
// (areaWidth x areaHeight) less the margins; both scales become the smaller
// one unless independent. The window uses the whole area around the range's
// centre. A range that is empty or not finite, or a fit that would give no
// usable scale, takes 1 pixel per unit. Fitted and current view := the fit;
// fitted := true.
void FitDxfToArea(KX_DXF_Object& holder, int32_t marginX, int32_t marginY, double xMin, double xMax, double yMin,
                  double yMax, bool independent);
// True scale: the area shows +-256 picture pixels of px x py micrometres
// about the drawing's origin, which lands at the area's centre. A pixel size
// that is not finite or not above 0 gives an empty range (1 pixel per unit).
void FitTrueScale(KX_DXF_Object& holder, double umPerPixelX, double umPerPixelY);
// Only while fitted: saved view := current view, then the scales are divided
// by f about the current window's centre, its size in pixels kept.
void ZoomView(KX_DXF_Object& holder, double f);
void RestoreView(KX_DXF_Object& holder);
// HD_SZF: the picture holder and the drag offset follow the display's zoom factor.
void FollowDisplayZoom();

// Fills the holder's draw list from the drawing's tree listing (leaving out
// entity lists without entities), finds the blocks its inserts place and
// works out where each entity it draws may put pixels.
void ListDrawing(KX_DXF_Object& holder, const dxf::DXF_Object& drawing);
// What ListDrawing works out of a drawing before it fills the holder: its
// listing, the blocks its inserts place and what a display draws of it.
// The drawing must outlive it unchanged.
struct DrawingListing {
    std::vector<dxf::TreeLine> lines;
    std::unordered_set<const dxf::Block_*> inserted;
    std::vector<DrawnEntity> drawn;
    bool fillsFaces = false;
};
DrawingListing ListingOf(const dxf::DXF_Object& drawing);
// The same with the listing of the holder's drawing worked out already.
void ListDrawing(KX_DXF_Object& holder, DrawingListing listing);

// ---- Path arguments ------------------------------------------------------------------------

// A host's path of more bytes than this (terminating zero not counted) is
// refused: it acts like a file that does not exist.
inline constexpr size_t kMaxPathBytes = 4095;
// The path a host handed over: "" for null or for a text that does not end
// within kMaxPathBytes + 1 bytes.
std::string PathArgument(const char* path);

// ---- Loading -------------------------------------------------------------------------------

// HD_RASDIA: hides the picture, then loads the file into the picture holder
// at true scale (the store's pixel sizes) and shows it. 2001, or -1 when the
// file does not exist (the picture stays hidden). Problems inside the file
// are the reader's message boxes; the load keeps what was read. A drawing
// the memory cannot hold is refused with a "DXF Read Error" box: nothing
// of it is kept (the holder gets an empty drawing).
int32_t LoadPicture(const std::string& path);
// HD_RD: loads the file into the preview holder at true scale (the overlay
// CON copy's pixel sizes); a later preview load merges into the preview
// drawing. 2001, or -1 when the file does not exist. Resets the placement.
int32_t LoadPreview(const std::string& path);
// The bytes of the file the picture drawing was last loaded from (the
// working copy that screen objects are written after), or nullopt when the
// last picture load kept none (none yet, a file larger than the copy's
// bound, or a read that was refused or cancelled: the drawing shown is then
// not what the file holds).
std::optional<std::string> WorkingCopy();
// Files above this size are loaded but keep no working copy.
inline constexpr uint64_t kMaxWorkingCopyBytes = uint64_t{64} << 20;

// ---- Drawing -------------------------------------------------------------------------------

// The picture drawing is drawn once for each view into a layer of the
// display's size, and every display lays that layer over the picture: the
// same pixels as drawing it there, at the cost of a copy. The layer is drawn
// again only when something its pixels depend on changes: the drawing and
// its colours, the view and the placement, the display's zoom and shift,
// the pixel sizes, the target's size, the brush, background and fill mode
// faces are filled with (for a drawing that has faces to fill: 3-D faces,
// solids, meshes), and the arcs' debug switch. Nothing else of the
// target (pen, font, current position, clip: the layer is laid over within
// the clip) draws it again.
//
// Entities snap to the point where the drawing before them ended, and that
// point is carried from one drawing to the next. A view is drawn once, from
// the point the display before it left, and its layer serves every display
// until the view changes; each display hands on the point that layer's
// drawing left. (A point carried in that differs from the one the layer
// started from does not draw the view again: it could move the first
// snapped line or arc start of the view by up to two pixels.)
//
// Drawing one view stops after kMaxDrawProcessorMs of the processor time of
// the thread that draws it (so a view that a busy machine keeps waiting is
// not cut short); the rest of that view is left out, and the view stays so
// until it changes. A message box ("DXF Display") names the drawing and
// says that it is only partly shown and what to do, once for each drawing
// loaded: for the picture (the display, HD_DDIAD and HD_DD alike) and for
// the chooser's preview, each in its own words. It is raised with the
// library lock let go and is not waited for off the host's thread.
inline constexpr double kMaxDrawProcessorMs = 1000.0;
inline constexpr const char* kPartlyShownCaption = "DXF Display";

// The display's object pass: lays the picture drawing's layer for the view
// over the display's device context (library lock held). The display keeps
// a layer of its own, which no host call evicts, replaces or abandons. A
// view not drawn yet is drawn by the drawing thread; the pass waits for it
// kMostDisplayWaitMs of wall time at most, whatever the load of the machine,
// and not while that thread still completes an older view (every drawing of
// the kinds a station overlays is done by then on a machine at rest, and
// shows in this pass). A view that takes longer is
// shown by a later display: until then the pass lays the last layer drawn
// of the same drawing and target size, and once the view's layer is
// complete the redisplay thread calls `redisplay` (which displays the view
// again unless a live picture does it anyway).
void displayOverlay(plat::Dc& dc, void (*redisplay)());
inline constexpr double kMostDisplayWaitMs = 40.0;
// HD_DDIAD: the same for a host's device context, in the call: a layer of
// the view kept for any target is laid over; a view not drawn yet is drawn
// on the caller's thread into a layer of the host's own (the last
// kHostLayers host targets keep theirs), with the library lock let go
// while it draws and after a drawing of the display's under way, which it
// leaves to complete; the stop counts the whole call. Takes the library
// lock.
void drawOverlay(plat::Dc& dc);
// Waits (library lock not held) until the layer of the view a display last
// asked for is complete, at most timeoutMs of wall time: true once it is
// (or no display asked for one), false at the time-out. What a host that
// must have the whole overlay (before printing or saving a picture with it)
// waits for, and tests before they compare a display.
bool WaitForDisplayLayer(double timeoutMs);
// How many times a layer has been drawn since the library was loaded
// (drawings begun: once for each view a target showed; and those that
// became a layer kept), and the snap point the drawing of the layer
// completed last started from and left.
struct LayerRecord {
    uint64_t drawings = 0;
    uint64_t completed = 0;
    uint64_t displayDrawings = 0;  // of those begun, the display's
    dxf::Pixel from;
    dxf::Pixel to;
    bool stopped = false;  // that drawing stopped at its time
};
LayerRecord DisplayLayerRecord();
uint64_t LayerDrawings();
// Bytes the layers kept hold now (the display's and the host targets').
size_t LayerBytes();
// Ends the drawing thread and the redisplay thread (FG_DEINIBS, and the
// process's exit before anything they use is destroyed): a drawing under
// way stops at its next check, a redisplay under way completes, none begins
// after. Takes the library lock and lets it go while it waits. The next
// display makes them again. A forked child starts without them.
void EndOverlayThreads();
// Threads of the overlay that run now.
int OverlayThreadsRunning();
// HD_DD: refits the picture holder at true scale (overlay CON copy) to the
// bitmap's size and draws the picture drawing into it. 0 does nothing.
// HD_DDIW: fits the preview drawing into the window (client size less 5,
// 2-pixel margins, one scale) and draws it. Not re-entered.
// HD_DDID: fits the preview drawing into width x height and draws it into dc.
// Each draws in the call, with the library lock let go while it draws; the
// stop counts the whole call.
void DrawPictureIntoBitmap(int32_t bitmap);
void DrawPreviewIntoWindow(int32_t window);
void DrawPreviewIntoDc(plat::Dc& dc, int32_t width, int32_t height);

// HD_H, HD_S: dxfShown of the store := false / := drawingLoaded.
void Hide();
void Show();

// ---- Object 2001 in the screen-object store ------------------------------------------------

// The corners (min x, min y), (max x, min y), (max x, max y), (min x, max y)
// of the picture holder's extents in device pixels, as drawn now; nullopt
// while there is no picture drawing.
std::optional<std::array<plat::Point, 4>> ExtentCorners();
// Every entity list of the picture's draw list takes the colour for a while
// / gets its own colours back.
void Highlight(int32_t colour);
void RestoreColours();

// ---- Test seam -----------------------------------------------------------------------------

// Back to the state at library load: no drawings, empty holders, placement
// reset, not fitted, not loaded, no working copy.
void ReturnToLoadStateForTest();
// Draws the picture drawing as drawOverlay does, but straight into the
// target without the layer (the layer is left as it is), from the snap
// point the picture holder holds: what the display's pixels are compared
// with.
void DrawPictureDirectlyForTest(plat::Dc& dc);

}  // namespace hd

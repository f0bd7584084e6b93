// The frame-buffer store of the core library (exports in
// include/zvk_kxbd/fg.h): four frame buffers, the three display bitmaps, the
// bitmap description and palette table, the library-wide DisplayState, the
// shown and the active calculation buffer, and the driver start.
//
// Everything below that reads or changes the store is called with the
// library lock held (kxb::LibGuard; the lock is re-entrant). Code that
// releases the lock (kxb::ReleaseAllGuard) looks at storeBuilt() and
// storeGeneration() again afterwards: the store may have been taken down or
// rebuilt meanwhile, and buffer addresses taken before are then stale.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "ZVK_FGd.h"
#include "platform/image.h"
#include "zvk_kxbd/fg.h"

namespace fgio {

// ---- Picture geometry ------------------------------------------------------

constexpr int32_t kSide = 512;                       // pixels a row, rows a picture
constexpr int32_t kPictureBytes = kSide * kSide;     // 262144
// Each buffer block is larger than its picture; the byte right after the
// picture (offset 262144) travels with whole-picture copies (262145 bytes).
constexpr int32_t kBlockBytes = 0x50000;
constexpr int32_t kColourPictureBytes = 4 * kPictureBytes;
constexpr int32_t kBufferCount = 4;
constexpr int32_t kMinCoord = -256;                  // centred coordinates, both axes
constexpr int32_t kMaxCoord = 255;

// Buffer roles.
constexpr int32_t kLiveBuffer = 1;       // live picture; the enlarged region while zoomed
constexpr int32_t kOperandBuffer = 2;    // operand and summation picture
constexpr int32_t kSpareBuffer = 3;
constexpr int32_t kFullPictureBuffer = 4;  // full picture while zoomed (overview)

constexpr bool insidePicture(int32_t x, int32_t y) {
    return x >= kMinCoord && x <= kMaxCoord && y >= kMinCoord && y <= kMaxCoord;
}
// Linear address of centred pixel (x, y): row y + 256 counted from the bottom.
constexpr int32_t pixelAddress(int32_t x, int32_t y) { return (y + 256) * kSide + (x + 256); }

// ---- Colours -----------------------------------------------------------------

// ColorTable: the nine fixed drawing colours, 0x00BBGGRR. Entries 0..7 of every
// palette and of the bitmap description's colour table are the first eight.
constexpr std::array<uint32_t, 9> kColorTable = {
    0x000000,  // black
    0x0000FF,  // red
    0x00FF00,  // green
    0xFF0000,  // blue
    0x00FFFF,  // yellow
    0xFFFF00,  // cyan
    0xFF00FF,  // magenta
    0xFFFFFF,  // white
    0xC0C0C0,  // silver
};
constexpr int kFixedColours = 8;

// The device-independent bitmap header the display describes its pictures with.
struct BitmapInfoHeader {
    uint32_t size;
    int32_t width;
    int32_t height;  // positive: rows bottom-up, as in the buffers
    uint16_t planes;
    uint16_t bitCount;  // 8, or 32 with a colour camera
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t clrUsed;
    uint32_t clrImportant;
};
static_assert(sizeof(BitmapInfoHeader) == 40, "bitmap-info header layout");

// Colour-table entries (blue, green, red, 0), laid out as the platform's
// device-independent pictures read them, so the table goes to a blit as it is.
using RgbQuad = plat::RgbQuad;

struct BitmapDescription {
    BitmapInfoHeader header;
    plat::ColourTable colours;  // the loaded palette of grey-mode displays
};

// The false-colour palette: 256 entries of (red, green, blue, flags).
struct PaletteEntry {
    uint8_t red, green, blue, flags;
};
constexpr uint8_t kPaletteNoCollapse = 4;  // the flag every entry carries
struct PaletteTable {
    uint16_t version = 0;     // 0x300 once a palette is loaded
    uint16_t entryCount = 0;  // 256 once a palette is loaded
    std::array<PaletteEntry, 256> entries{};
};

// ---- Display state -----------------------------------------------------------

// The library-wide display record. Window fields hold window ids of the
// platform's registry (0: none; an unknown id acts like 0). Parts of the
// library that need further display fields add them here.
struct DisplayState {
    int32_t mainWindow = 0;
    int32_t scrollX = 0;  // added to every blit into the main window
    int32_t scrollY = 0;
    int32_t mainScaleCode = 0;
    int32_t mainDisplaySize = 0;  // screen pixels of the square the picture is shown in
    int32_t mainLineWidth = 0;    // pen width of the coordinate scale
    int32_t debugWindow = 0;
    int32_t spare1 = 0;  // stored and handed back only
    int32_t spare2 = 0;
    int32_t overviewWindow = 0;
    int32_t overviewScaleCode = 0;
    int32_t overviewSize = 0;
    int32_t zoomFactor = 1;  // 1: not zoomed
    int32_t zoomCentreX = 0;  // centred coordinates of the enlarged region's centre
    int32_t zoomCentreY = 0;
    int32_t requestedZoomCentreX = 0;  // taken over at the next read
    int32_t requestedZoomCentreY = 0;
    int32_t previousZoomCentreX = 0;
    int32_t previousZoomCentreY = 0;
    int32_t debugMode = 0;  // SYSTEM "DBMODE", read by FG_INIBS
    uint8_t onlyFullPicture = 0;  // passed to every driver read

    // ---- Screen objects (measure/scro*): overlay zoom, coordinate centre ------
    int32_t previousZoomFactor = 1;    // the zoom factor before the last zoom change
    double coordinateCentreX = 256.0;  // origin of the millimetre system, overlay space
    double coordinateCentreY = 256.0;
    double coordinateShiftX = 0.0;     // 256 - coordinate centre at the last object shift
    double coordinateShiftY = 0.0;
    int32_t zoomOriginX = 0;           // the pair scro::GetZoomOrigin last computed
    int32_t zoomOriginY = 0;
    // ---- end of the screen-object block ----------------------------------------
    // ---- The view (KXB_DISPLAY and the drawing primitives) ----
    // Above 0: the coordinate scale is drawn before the screen objects, 0:
    // after them, below 0: not at all. SYSTEM "obot" at load.
    int32_t gridOrder = 0;
    // While zoomed, frame buffer 4 goes into the overview bitmap and the
    // overview is blitted. SYSTEM "ZOOMDRAW" (default -1) is not 0, at load.
    bool overviewDrawing = true;
    int32_t displacementSumX = 0;  // accumulated by KXB_MOVEFRAMEBUFFER
    int32_t displacementSumY = 0;
    int32_t displacementX = 0;  // sums / 10, rounded; taken off by the drawing primitives
    int32_t displacementY = 0;
    int32_t pictureSize = 512;  // SYSTEM "PicSize" as the last blit at a display size read it
    std::string firstPartTimeText;   // debug timings of the last view
    std::string secondPartTimeText;
    std::string blackPixelText;      // "BLP: " and the black-pixel count

    // ---- Values other units set and the view reads (start values until then) ----
    // (the coordinate centre of the screen objects is in the screen-object block)
    std::string readTimeText;   // acquisition: "BE: " and the last read's duration
    std::string frameRateText;  // acquisition: "FPS: " and the frame rate
    double frameRate = 0.0;     // acquisition: frames a second of the last completed interval
    std::string frameTimeText;  // acquisition: "GES: " and the last live pass's duration
    int32_t blackPixelCount = 0;  // acquisition: dark pixels the driver counted in the last read
    // Acquisition: passed to every summation read; set with the picture source.
    int32_t summationThreshold = 128;
    // Text commands: the operand operation ("=+", "=-", ...; empty: none). While
    // one is set, a colour display shows frame buffer 1 grey.
    std::string operandOperation;
};

// ---- The store (library lock held) ------------------------------------------

bool storeBuilt();
// Changes whenever the store is built or taken down.
uint64_t storeGeneration();

// Address of frame buffer 1..4 (kBlockBytes long); null for another number
// or while the store is not built.
uint8_t* bufferAddress(int32_t number);

// The buffer that pixel access and measurements use (1..4, 1 at start).
int32_t activeBufferNumber();
void setActiveBufferNumber(int32_t number);  // other numbers than 1..4 are ignored
uint8_t* activeBuffer();                     // null while not built

// The buffer the display shows (1..4, 1 at start).
int32_t shownBufferNumber();
void setShownBufferNumber(int32_t number);  // other numbers than 1..4 are ignored
uint8_t* shownBuffer();

DisplayState& displayState();

// SYSTEM "colcam" (read once, at first use): 32-bit display bitmaps.
bool colourCamera();
// The colour picture the display shows (512 x 512 pixels of blue, green,
// red, 0): the library's copy of the driver's, taken after each read; null
// while not built or when the driver hands out none. And the driver's
// transfer picture.
uint8_t* colourPicture();
// Copies the driver's colour picture into colourPicture(). Call it while the
// driver's reads are held off (picture reads are serialised), lock held.
void takeDriverColourPicture();
const uint8_t* transferPicture();
// The byte of the transfer picture read for a point inside the picture
// (centred coordinates): two bytes a pixel, two picture rows to a line of
// 1024 pixels, in the layout drivers used to hand out.
int32_t transferByteIndex(int32_t x, int32_t y);

BitmapDescription& bitmapDescription();
PaletteTable& paletteTable();

// The three display bitmaps: 512 x 512 32-bit bitmaps of the platform's
// registry (platform/window.h), made with the store and deleted with it.
// Their ids are 0 while the store is not built. They belong to the store:
// nothing else deletes them.
enum class DisplayBitmap { Main = 0, Overview = 1, Spare = 2 };
constexpr int32_t kDisplayBitmapSide = 512;
int32_t displayBitmapId(DisplayBitmap which);
bool isDisplayBitmap(int32_t bitmap);  // one of the three, while built

// Reads the settings of library load (SYSTEM "colcam", "obot", "ZOOMDRAW")
// again at the next use, as a fresh load of the library would. Only with the
// store taken down, and only for tests and benchmarks that need both display
// modes in one process.
void reloadAtNextUse();

// ---- Live pictures -------------------------------------------------------------

// The per-frame procedure (KXB_LIVE) opens one of these before anything else
// and keeps it for its whole pass, including the times it releases the
// library lock. FG_DEINIBS frees nothing while a pass is open. Inside the
// pass, with the lock held, the procedure checks storeBuilt() before it
// touches the store.
//
// A pass the driver's live thread began before live went off, but that had
// not counted itself yet when a host waited for the passes under way, must
// not read: liveWentOff() tells it so, and the procedure then does nothing.
class LiveCallbackScope {
public:
    LiveCallbackScope();
    ~LiveCallbackScope();
    LiveCallbackScope(const LiveCallbackScope&) = delete;
    LiveCallbackScope& operator=(const LiveCallbackScope&) = delete;
    bool liveWentOff() const { return liveWentOff_; }

private:
    bool liveWentOff_ = false;
};

// Returns, with the library lock held again at the caller's depth, once no
// live pass is open (other than the caller's own). Releases the lock
// completely while it waits.
void waitForLiveCallbackIdle();

// Registers the per-frame procedure with the driver (null deregisters; the
// driver calls it through a step of ours that marks the live thread's
// passes) and remembers it for FG_DEINIBS's last pass. FG_DEINIBS
// deregisters it before it frees the store, and FG_INIBS registers it again
// for the store it builds after that. The lock is released around the
// driver call.
void setLiveProcedure(TDisplayModuleProc proc);
TDisplayModuleProc liveProcedure();

// A step FG_DEINIBS takes first, library lock held: the floors above the
// store end the threads of their own there (null: none).
void setTakeDownStep(void (*step)());

// Live on or off in the driver (lock released around the driver call); the
// only-full-picture flag becomes 0 when on's low byte is non-zero, else 1.
// Returns the previous live state the driver reports.
uint8_t switchLive(int32_t on);

}  // namespace fgio

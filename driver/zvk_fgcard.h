// zvk_fgcard: the card unit of the driver. Connects and configures the one
// FireWire camera through ZVK_FW, and forms each delivered frame into a
// 512 x 512 eight-bit picture (and on a colour camera a 512 x 512 colour
// picture) through the input look-up table.
//
// Every function whose name ends in Locked expects the caller to hold the
// driver mutex (zvkfg::driverMutex); the frame delay is waited outside it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zvkfg::card {

constexpr int kPicture = 512;             // side of the finished pictures
constexpr int kSource = 1024;             // side of the source picture S
constexpr size_t kGreyBytes = 512 * 512;  // 0x40000
constexpr size_t kColourBytes = 512 * 512 * 4;

// The camera models the start-up and the frame forming know, by their exact
// model texts.
enum class Model { Unknown, GuppyF046B, MarlinF145B2, GuppyF146B };
Model modelOf(const std::string& modelText);

// GainTable: index 0..63 (the CON record's gain setting) to the camera
// gain plus 100; higher indices give lower gain.
extern const std::array<int32_t, 64> kGainTable;
// The GAIN value sent for a gain index; indices outside 0..63 are limited to it.
uint32_t gainForIndex(int32_t index);

// Mirroring of S by SYSTEM "SWAPH" and "SWAPV": only the pairs (1, 0),
// (0, 1) and (1, 1) mirror; every other pair leaves S as it is.
struct Mirror {
    bool columns = false;  // column c comes from 1023 - c
    bool rows = false;     // row r comes from 1023 - r
    static Mirror of(int32_t swapH, int32_t swapV);
};

// The source S of 1024 x 1024 bytes, rows top first, read through the mirror.
struct SourceView {
    const uint8_t* px = nullptr;
    Mirror mirror;
    const uint8_t* row(int r) const { return px + static_cast<size_t>(mirror.rows ? kSource - 1 - r : r) * kSource; }
    int column(int c) const { return mirror.columns ? kSource - 1 - c : c; }
    uint8_t at(int r, int c) const { return row(r)[column(c)]; }
};

using Lut = std::array<uint8_t, 256>;

// ---- Frame forming (pure; every buffer is owned by the caller) ------------

// Whether a table is the clamp lut[i] = min(max(i, lo), hi) (the identity
// and the core's linear table are), which rows can apply sixteen values at
// a time; any other table is applied value by value, with the same result.
struct LutForm {
    bool clamp = false;
    uint8_t lo = 0, hi = 255;
    static LutForm of(const Lut& lut);
};

// dst[k] := lut[first[k * step]] for k < n, or lut[first[-k * step]] when
// reversed; step is 1 or 2.
void mapRow(const uint8_t* first, int step, bool reversed, int n, const Lut& lut, const LutForm& form,
            uint8_t* dst);

// The 512 x 512 frame F of the model F046B doubled into S with its rows
// taken bottom first, then the in-place 3 x 3 mean over rows and columns
// 1..1022 (left and upper neighbours already smoothed, sum div 9).
void doubleAndSmooth(const uint8_t* frame512, uint8_t* source1024);

// In-place 3 x 3 mean over rows and columns 1..side-2, top to bottom and
// left to right, each value (sum div 9) raised to at least `floor`.
void smoothInPlace(uint8_t* picture, int side, int stride, uint8_t floor);

// Card picture[i][j] := LUT[S[1022 - 2i][2j]]: row 0 holds source row 1022.
void formGrey(const SourceView& s, const Lut& lut, uint8_t* card);

// From a frame of 1024 x 1024 pixels of four bytes (blue, green, red, -):
// colour[i][j] := LUT of the bytes of pixel (2i, 2j), fourth byte 0; card
// row 511 - i, column j := LUT[(77 red + 151 green + 28 blue) >> 8].
void formColour(const uint8_t* frame, const Lut& lut, uint8_t* colour, uint8_t* card);

// The zoom window: window[r - r0][c - c0] := LUT[S[r + 2][c + 2]] for r, c
// from r0, c0 to r0 + 2d, c0 + 2d, rows 512 bytes apart (only the first 512
// values of a row are kept). r0, c0 must keep r0 + 2d + 2 <= 1023.
void formZoomWindow(const SourceView& s, const Lut& lut, int r0, int c0, int d, uint8_t* window);

// The zoom factor the reads work with: limited to 2..128 and taken down to
// a power of two (the doublings and the colour zoom know no other factors).
int32_t zoomFactor(int32_t zoom);

// The window's top-left corner for a zoom factor and centre, limited to the
// frame: r0 = 2 (cy - d div 2 + 256), c0 = 2 (cx - d div 2 + 256), each
// kept within 0..1021 - 2d. d = 512 / zoom, rounded.
struct ZoomRegion {
    int d = 0, r0 = 0, c0 = 0;
    static ZoomRegion of(int32_t zoom, int32_t cx, int32_t cy);
};

// ---- The card ----------------------------------------------------------

// Working memory and state of the card unit, made when the library starts.
struct CardState {
    bool connected = false;
    int32_t colourCamera = 0;
    std::string modelText;
    Model model = Model::Unknown;  // as the last connect found it
    int32_t bufferCount = 8;
    Lut lut{};                     // all 0 until a table is loaded
    Mirror mirror;
    std::vector<uint8_t> doubling;          // S of the model F046B
    std::vector<uint8_t> colourPicture;     // colour result of the last normal read
    std::vector<uint8_t> handOutColour;     // the copy whose address is handed out
    std::vector<uint8_t> colourZoomSource;  // copy of the colour picture for the colour zoom
    std::vector<uint8_t> zoomWindow;        // 1024 rows of 512 bytes
};

// The card's state; only touched under the driver mutex.
CardState& state();

// Unit start and end.
void startUnitLocked();  // working memory, ZVK_FGInitModule(null), not connected
void endUnitLocked();    // StopDevice, CloseCapture, FGExitModule (the caller pauses and frees)
void freeMemoryLocked();

// ZVK_FGCARD_INITIALIZE: camera start-up; result 0.
int32_t initializeLocked();
// ZVK_FGCARD_INITISOURCE.
void initISourceLocked(int32_t value, int32_t channel);
// ZVK_FGCARD_SETINPUTLUT: -1 for a null table or a count below 255.
int32_t setInputLutLocked(const int32_t* table, int32_t count);

// Frame delay: SYSTEM "sleep" read again (normal reads) or as last read (zoom).
void waitFrameDelay();
void waitLastFrameDelay();

// One normal read into a 512 x 512 card picture: 0 formed, -1 no camera, no
// frame or a frame that does not fit the model (the picture keeps its content).
int32_t readLocked(uint8_t* card);

// CardZoomRead: like a normal read without the shutter, with a 100 ms
// time-out; forms the card picture and the zoom window. `window` is set to
// the zoom window, or null when none was formed (colour camera, no frame).
int32_t zoomReadLocked(uint8_t* card, int32_t zoom, int32_t cx, int32_t cy, const uint8_t** window);

// IdentificationText, bounded to 1000 characters and the terminator.
constexpr size_t kIdentificationMax = 1000;
std::string identificationLocked();

}  // namespace zvkfg::card

// Picture acquisition and the live callback (exports in
// include/zvk_kxbd/kxb_live.h): the library start for hosts, the per-frame
// procedure, single, summed and zoomed reads, gain and offset, and the input
// tables.
//
// A read holds the library lock except while it waits for its frame: the
// driver forms the picture into a staging picture of the reading thread,
// then, with the lock held again, the read copies it into the frame buffers
// (and applies the operand operation), so nobody under the lock ever sees
// half a frame. A store taken down or rebuilt while the lock was released is
// noticed and the frame dropped.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "zvk_kxbd/kxb_live.h"

namespace kxb {

// ---- Reads (library lock held; released while waiting for the frame) ---------

// ReadPict: one picture into frame buffer `target` (1..4): a normal read, or
// while zoomed the enlarged region into `target` and the full picture into
// frame buffer 4; then the operand operation. 0, or -1 for a failed read
// (the black-pixel count is then the largest int32).
int32_t readPicture(int32_t target);

// KXB_STOREME and KXB_SUMMPICT behind the exports.
void storeMe();
void summationPicture(int32_t threshold);

// Whether KXB_FGINI has finished and a store is built (reads and displays
// happen only then): while the store is taken down nothing is read, and a
// store built again by FG_INIBS reads as the one before.
bool acquisitionStarted();

// The frame rate of the last completed interval (frames per second, a whole
// number; 0 before the first). Library lock held.
double frameRate();

// ---- Frame rate ------------------------------------------------------------------

// Counts the calls of the per-frame procedure and makes a figure every 22nd
// call: 21 frames over the time from the start of the first call to the end
// of the 22nd, rounded to a whole number. An interval of no measurable length
// keeps the previous figure.
class FrameRateCounter {
public:
    static constexpr int32_t kFramesPerFigure = 21;  // a figure once the counter is above 20

    void frameStarts(double nowMs);
    // Returns whether a new figure was made.
    bool frameEnds(double nowMs);
    int32_t counter() const { return counter_; }
    double rate() const { return rate_; }

private:
    int32_t counter_ = -1;  // -1: the next frame starts a new interval
    double intervalStartMs_ = 0.0;
    double rate_ = 0.0;
};

// Milliseconds as the acquisition's texts show them: two decimals, right-
// aligned in six characters.
std::string millisecondsText(double ms);
// "FPS: " and the rate with two decimals.
std::string frameRateText(double rate);

// ---- Input tables and gain ----------------------------------------------------------

using AdcLut = std::array<int32_t, 256>;

// 0..8 -> 8, 9..246 unchanged, 247..255 -> 247.
AdcLut linearInputTable();
// t = (grauKanteX + grauKanteY) / 2 (truncated): 0..t -> 0, above t -> 255.
AdcLut twoLevelInputTable(int32_t grauKanteX, int32_t grauKanteY);
// The gain index for the brightest sampled pixel: brightest / 4 rounded
// (halves to even), at most 63 and at least 0.
int32_t gainIndexForBrightest(int32_t brightest);

// How the automatic source setting waits while the camera's queue runs empty:
// quiet (KXB_JUSTISOURCE: 40 ms pauses and nothing else), or hearing the host
// (the gain search: its messages handled in the pauses, the wait ended by an
// exit or a close asked for meanwhile).
enum class SourceWait { quiet, hearingHost };

// The automatic source setting of KXB_JUSTISOURCE: null outputs give -1.
int32_t justISource(int32_t* outOffset, int32_t* outGain, int32_t gain, int32_t offset, SourceWait wait);

// ---- Test seams ---------------------------------------------------------------------

// The driver reads behind readPicture (the driver's exports unless a test
// puts its own in, to make reads fail). Set with the library lock held.
struct PictureReads {
    int32_t (*read)(uint8_t* destination, int32_t onlyFullPicture) = nullptr;
    int32_t (*zoom)(uint8_t* zoomed, int32_t onlyFullPicture, int32_t zoom, int32_t cx, int32_t cy,
                    uint8_t* full) = nullptr;
};
// Null restores the driver's reads.
void setPictureReadsForTest(const PictureReads* reads);

// Calls of the per-frame procedure that ran to their end (those that found
// another running are not counted).
uint64_t completedLivePasses();
// The frame counter (-1 between intervals). Library lock held.
int32_t frameCounter();

// Back to the state of a freshly loaded library: not started, no frame
// counted, texts empty, the operand operation and its settings as at load.
// Only while nothing is live.
void returnAcquisitionToLoadStateForTest();

}  // namespace kxb

// zvk_fg: the frame-grabber unit of the driver. Library start and end, the
// driver object with its active and summation flags, the live thread that
// calls the core's per-frame procedure, and the finished pictures (rows in
// the frame buffers' order, dark-pixel count, summation, zoom).
//
// Locks: the life mutex (start and end of the library) before the live
// switch mutex before the driver mutex. The driver mutex serialises every
// camera call and guards the card's and the grabber's pictures; it is never
// held while the per-frame procedure runs, and the driver never calls back
// into the core while it holds it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "ZVK_FGd.h"
#include "platform/gate.h"

namespace zvkfg {

std::mutex& driverMutex();

// Runs the library start once (the work of loading the library): card unit
// start, mirror flags, working memory, camera start-up, active := 1. Returns
// whether the driver object is active. Never throws.
bool ensureStarted();
// Whether the driver object is active; under the driver mutex.
bool activeLocked();

// Ends the library as unloading it would: stops and joins the live thread,
// stops the camera, leaves the camera module and frees the pictures. The
// next export starts the library again. Runs by itself at process exit.
void shutdownLibrary();

// ---- Pictures --------------------------------------------------------------

// Working pictures of the grabber; only touched under the driver mutex.
struct GrabberPictures {
    std::vector<uint8_t> card;          // destination of the card reads
    std::vector<uint8_t> summationRead; // a summation's fresh picture
    std::vector<uint8_t> zoomScratch;
    std::vector<uint8_t> colourZoomScratch;
};
GrabberPictures& pictures();

// BlackPixelCount of the picture most recently read.
extern std::atomic<int32_t> g_blackPixelCount;

// Dark-pixel count on a 512 x 512 picture: every ninth row and column from
// ECKE - 246 while below 246 - ECKE, pixels below 70; with KD11 set the
// counted pixels are painted 0. ECKE is limited to -10..501 so the grid stays
// inside the picture.
int32_t countDarkPixels(uint8_t* picture);
// The same with ECKE and KD11 given (ECKE still limited).
int32_t countDarkPixels(uint8_t* picture, int32_t ecke, bool markCounted);

// destination row r := card row 511 - r.
void copyRowsReversed(const uint8_t* card, uint8_t* destination);

// Running minimum (zvk_fgsumm): stored := fresh where fresh < threshold and
// fresh < stored, for all 262144 pixels.
void runningMinimum(const uint8_t* fresh, uint8_t* stored, int32_t threshold);

// Enlargement of the zoom read: the window's first 512 rows (when there is
// a window), then z div 2 halvings of k, each a doubling of the top-left
// quarter and an in-place smoothing raised to 8.
void enlargeGrey(uint8_t* zoomed, const uint8_t* window, int32_t zoom, uint8_t* scratch);
// Colour enlargement into the hand-out colour picture.
void enlargeColour(uint8_t* handOut, const uint8_t* source, int32_t zoom, int32_t cx, int32_t cy,
                   uint8_t* scratch);

// ---- Live thread -----------------------------------------------------------

// The camera's frames as the reads take them (whichever thread reads): a
// count, and the time between two frames as it has been lately. A read calls
// noteFrameTaken for every frame the camera handed out.
void noteFrameTaken();
uint64_t framesTaken();

// Windows-like priority level 0 (idle) .. 6 (time-critical) of SYSTEM
// "PRIORITY": negative counts as 0, above 6 as 6. The thread's niceness
// follows it as far as the process may.
int livePriorityLevel(int32_t setting);
int niceForLevel(int level);

class LiveThread {
public:
    explicit LiveThread(int priorityLevel);
    ~LiveThread();
    LiveThread(const LiveThread&) = delete;
    LiveThread& operator=(const LiveThread&) = delete;

    uint8_t flag() const { return flag_.load(); }
    // Live on: the flag and a resume; live off: the flag and a suspend.
    // Callers serialise these (the live switch mutex).
    void setFlag(uint8_t on);
    void resume() { gate_.resume(); }
    void suspend() { gate_.suspend(); }

    // A null procedure returns only when no call of the previous one is
    // running (unless called from inside it).
    void setProcedure(TDisplayModuleProc proc);

    // Tells the thread to end and waits up to the time-out; true when it
    // ended and was joined. A thread that does not end is detached.
    bool stop(std::chrono::milliseconds timeout);
    bool isLiveThread() const { return std::this_thread::get_id() == id_.load(); }

    int priorityLevel() const { return level_; }
    int niceness() const { return nice_.load(); }
    // What the thread did, for tests.
    uint64_t calls() const { return calls_.load(); }
    uint64_t swallowed() const { return swallowed_.load(); }

private:
    void run();
    // After a call of the procedure that took no frame (a pass that could
    // not run): waits until a read takes the camera's next frame, at most
    // about one frame time, or until live goes off or the thread is to end.
    void waitForNextFrame(uint64_t framesBefore);

    const int level_;
    std::atomic<int> nice_{0};
    std::atomic<uint8_t> flag_{0};
    std::atomic<bool> exit_{false};
    plat::SuspendGate gate_;
    std::mutex procMutex_;
    std::condition_variable procChanged_;  // procedure, flag or exit changed; the thread ended
    std::condition_variable idle_;         // a call of the procedure returned
    TDisplayModuleProc proc_ = nullptr;
    bool running_ = false;
    bool finished_ = false;
    std::atomic<uint64_t> calls_{0}, swallowed_{0};
    std::atomic<std::thread::id> id_{};
    std::thread thread_;
};

// The live thread once ZVK_FG_INITIALIZE made it, else null. For tests.
LiveThread* liveThread();

}  // namespace zvkfg

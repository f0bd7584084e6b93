// The simulated FireWire camera: one node on a simulated bus, its
// parameters, a capture queue of FRAMEBUFFERCOUNT frames filled by a frame
// clock, and the ledger of every camera call. One per process.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/backend.h"
#include "camera/fgsim.h"
#include "camera/scene.h"

namespace fgsim {

// The node identifier of the simulated camera.
constexpr UINT32HL kNodeId = {0x5A564B01u, 0x00000001u};

// Largest frame side and queue length the simulated camera accepts.
constexpr uint32_t kMaxSide = 2048;
constexpr uint32_t kMaxBuffers = 32;

class Device final : public fgcam::Backend {
public:
    static Device& instance();

    // Module and bus.
    uint32_t initModule() override;
    void exitModule() override;
    uint32_t nodeList(NodeListEntry* list, uint32_t maxEntries, uint32_t* count) override;

    // Camera calls; `cam` is the calling camera object.
    uint32_t connect(const CFGCamera* cam, const UINT32HL* nodeId) override;
    uint32_t disconnect(const CFGCamera* cam) override;
    uint32_t deviceName(const CFGCamera* cam, char* name, uint32_t length) override;
    uint32_t setParameter(const CFGCamera* cam, uint16_t id, uint32_t value) override;
    uint32_t getParameter(const CFGCamera* cam, uint16_t id, uint32_t* value) override;
    uint32_t parameterInfo(const CFGCamera* cam, uint16_t id, FGPINFO* info) override;
    uint32_t openCapture(const CFGCamera* cam) override;
    uint32_t closeCapture(const CFGCamera* cam) override;
    uint32_t startDevice(const CFGCamera* cam) override;
    uint32_t stopDevice(const CFGCamera* cam) override;
    uint32_t getFrame(const CFGCamera* cam, FGFRAME* frame, uint32_t timeoutMs) override;
    uint32_t putFrame(const CFGCamera* cam, FGFRAME* frame) override;
    uint32_t discardFrames(const CFGCamera* cam) override;
    uint32_t readRegister(const CFGCamera* cam, uint32_t address, uint32_t* value) override;
    uint32_t writeRegister(const CFGCamera* cam, uint32_t address, uint32_t value) override;
    // A camera object going away drops its connection.
    void forget(const CFGCamera* cam) override;

    // Ledger: a call begins (overlap check) and ends (entry written).
    void beginCall();
    uint32_t endCall(Op op, uint16_t parameter, uint32_t value, uint32_t result);

    // Control for tests and the bench.
    void configure(const CameraSettings& s);
    CameraSettings settings();
    void setScene(const Scene& s, bool replaceQueued);
    Scene scene();
    std::vector<Call> ledger();
    void clearLedger();
    Counters counters();
    uint32_t parameter(uint16_t id);
    void useManualClock(bool manual);
    void advanceClock(double ms);

private:
    enum class SlotState { Free, Queued, Held };
    struct Slot {
        SlotState state = SlotState::Free;
        std::shared_ptr<const Radiance> radiance;
        Exposure exposure;
        double noise = 0.0;
        uint32_t seed = 0;
        uint32_t id = 0;
        uint32_t flags = 0;
        bool rendered = false;
        std::vector<uint8_t> data;
        // What `data` holds now: a frame taken again from the same scene
        // under the same exposure and without noise is not drawn again.
        std::shared_ptr<const Radiance> drawnRadiance;
        Exposure drawnExposure;
    };
    using Lock = std::unique_lock<std::mutex>;
    using Clock = std::chrono::steady_clock;

    Device();
    void ensureConfigured();  // the first use reads the configuration file
    void resetParameters();
    bool connectedBy(const CFGCamera* cam) const { return cam && owner_ == cam; }
    double now() const;
    void waitUntil(Lock& lock, double ms);
    std::shared_ptr<const Radiance> radiance();
    void capture(size_t slot);
    void fillFreeSlots();
    void catchUp();
    void close();

    std::mutex m_;
    std::condition_variable changed_;
    bool configured_ = false;
    CameraSettings cfg_;
    Scene scene_;
    uint64_t sceneVersion_ = 0;
    std::shared_ptr<const Radiance> cache_;
    uint64_t cacheVersion_ = ~0ull;

    bool moduleOpen_ = false;
    const CFGCamera* owner_ = nullptr;
    std::array<uint32_t, FGPAR_LAST> params_{};
    std::map<uint32_t, uint32_t> registers_;

    bool open_ = false, started_ = false;
    uint32_t width_ = 0, height_ = 0;
    bool colour_ = false;
    std::vector<Slot> slots_;
    std::deque<size_t> queue_;
    // Capture numbers start close to their wrap, so a reader that assumes
    // they only grow fails early.
    uint32_t nextId_ = 0xFFFFFFF0u;
    bool droppedSinceCapture_ = false;
    double nextCaptureMs_ = 0.0;
    uint64_t getFrameCalls_ = 0;

    const Clock::time_point epoch_ = Clock::now();
    bool manualClock_ = false;
    double manualNowMs_ = 0.0;

    Counters counters_;
    std::atomic<int> callsRunning_{0};
    std::atomic<uint64_t> overlaps_{0};
    std::vector<Call> ledger_;
};

}  // namespace fgsim

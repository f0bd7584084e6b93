/*
 * Simulates one FireWire camera behind the Backend calls; one mutex guards all state and each call
 * takes it. A capture buffer goes from Free to Queued by capture, to Held by getFrame and back to
 * Free by putFrame. With a positive frame rate, catchUp works out at each call how many frames
 * fell due and fills free buffers, counting the rest as dropped; otherwise free buffers refill at
 * once. Pixels are drawn only in getFrame, from a radiance image cached per scene, size and
 * colour. The configuration file is read on first use, and a manual clock lets tests step time.
 */
#include "camera/device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fgsim {

namespace {

// A ledger long enough for minutes of live pictures; beyond it calls are
// still counted but no longer listed.
constexpr size_t kLedgerLimit = size_t{1} << 20;

// min and max are inclusive; setParameter rejects values outside them.
struct ParameterRange {
    uint32_t min, max;
    bool simulated;  // changes what the camera delivers
};

ParameterRange rangeOf(uint16_t id) {
    switch (id) {
        case FGPAR_IMAGEFORMAT: return {0, 0xFFFFFF, false};
        case FGPAR_BRIGHTNESS: return {0, 1023, true};
        case FGPAR_AUTOEXPOSURE: return {0, 255, false};
        case FGPAR_SHUTTER: return {1, 4095, true};
        case FGPAR_GAIN: return {0, 680, true};
        case FGPAR_XSIZE:
        case FGPAR_YSIZE: return {1, kMaxSide, true};
        case FGPAR_XPOSITION:
        case FGPAR_YPOSITION: return {0, kMaxSide - 1, false};
        case FGPAR_PACKETSIZE: return {4, 8192, false};
        case FGPAR_DMAMODE: return {0, 2, false};
        case FGPAR_FRAMEBUFFERCOUNT: return {1, kMaxBuffers, true};
        // Any other identifier below FGPAR_LAST accepts every 32-bit value.
        default: return {0, 0xFFFFFFFFu, false};
    }
}

}  // namespace

Device& Device::instance() {
    // Never destroyed: camera objects and the driver may still call in while
    // the process ends.
    static Device* device = new Device;
    return *device;
}

// Until ensureConfigured runs, parameters follow default settings and the standard scene.
Device::Device() : scene_(Scene::standardScene()) { resetParameters(); }

void Device::ensureConfigured() {
    if (configured_) return;
    // Set first, so the file is read only once; configure sets it too, so its settings are never
    // replaced by the file.
    configured_ = true;
    cfg_ = readSettings();
    scene_ = readScene();
    // A new scene version makes radiance() compose again.
    ++sceneVersion_;
    resetParameters();
}

void Device::resetParameters() {
    // Parameters not set below, such as gain and brightness, start at zero.
    params_.fill(0);
    params_[FGPAR_IMAGEFORMAT] = FG_IMAGEFORMAT(7, 0, 0);
    params_[FGPAR_SHUTTER] = 512;
    params_[FGPAR_XSIZE] = static_cast<uint32_t>(std::clamp<int32_t>(cfg_.width, 1, kMaxSide));
    params_[FGPAR_YSIZE] = static_cast<uint32_t>(std::clamp<int32_t>(cfg_.height, 1, kMaxSide));
    params_[FGPAR_PACKETSIZE] = 4096;
    params_[FGPAR_FRAMEBUFFERCOUNT] = 8;
    registers_.clear();
}

double Device::now() const {
    if (manualClock_) return manualNowMs_;
    return std::chrono::duration<double, std::milli>(Clock::now() - epoch_).count();
}

void Device::waitUntil(Lock& lock, double ms) {
    if (manualClock_) {
        // With the manual clock a wait never blocks: time jumps to the wait's end, never back.
        manualNowMs_ = std::max(manualNowMs_, ms);
        return;
    }
    const auto at = epoch_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
    // Wakes at the deadline or on any notify of changed_, with the lock released meanwhile;
    // callers re-check their state in a loop.
    changed_.wait_until(lock, at);
}

std::shared_ptr<const Radiance> Device::radiance() {
    // Slots keep the shared pointer, so a frame captured earlier still draws its own scene after a
    // recompose.
    if (!cache_ || cacheVersion_ != sceneVersion_ || cache_->width != static_cast<int32_t>(width_) ||
        cache_->height != static_cast<int32_t>(height_) || cache_->colour != colour_) {
        cache_ = compose(scene_, static_cast<int32_t>(width_), static_cast<int32_t>(height_), colour_);
        cacheVersion_ = sceneVersion_;
    }
    return cache_;
}

void Device::capture(size_t index) {
    Slot& s = slots_[index];
    s.radiance = radiance();
    // Exposure is taken from the parameters now, so a later setParameter leaves queued frames as
    // they were.
    s.exposure = {params_[FGPAR_SHUTTER], params_[FGPAR_GAIN], params_[FGPAR_BRIGHTNESS]};
    s.noise = cfg_.noise;
    s.seed = cfg_.seed;
    s.id = nextId_++;
    s.flags = droppedSinceCapture_ ? FGF_DROPPEDBEFORE : 0u;
    droppedSinceCapture_ = false;
    s.rendered = false;
    // A slot captured again while queued keeps its queue place instead of joining twice.
    if (s.state != SlotState::Queued) {
        s.state = SlotState::Queued;
        queue_.push_back(index);
    }
    ++counters_.captured;
}

void Device::fillFreeSlots() {
    if (!started_ || cfg_.frameRate > 0.0) return;
    // Free running: the camera streams without pause, so every free buffer
    // fills at once and later frames find the queue full.
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].state == SlotState::Free) capture(i);
}

void Device::catchUp() {
    if (!open_ || !started_ || !(cfg_.frameRate > 0.0)) return;
    // Example: at 25 frames per second the period is 40 ms; with nextCaptureMs_ = 100 and t = 185,
    // floor(85 / 40) + 1 = 3 frames fell due, at 100, 140 and 180.
    const double period = 1000.0 / cfg_.frameRate;
    const double t = now();
    if (nextCaptureMs_ > t) return;
    const uint64_t due = static_cast<uint64_t>(std::floor((t - nextCaptureMs_) / period)) + 1;
    size_t free = 0;
    for (const Slot& s : slots_) free += s.state == SlotState::Free;
    // With only 2 free slots, 2 of those 3 are captured in slot order and 1 is lost.
    const uint64_t taken = std::min<uint64_t>(free, due);
    for (size_t i = 0, left = taken; i < slots_.size() && left > 0; ++i)
        if (slots_[i].state == SlotState::Free) {
            capture(i);
            --left;
        }
    const uint64_t lost = due - taken;
    if (lost > 0) {
        counters_.dropped += lost;
        // Lost frames still use capture numbers, so delivered Ids show the gap, and the next
        // capture carries FGF_DROPPEDBEFORE.
        nextId_ += static_cast<uint32_t>(lost);
        droppedSinceCapture_ = true;
    }
    // The schedule moves by whole periods, 100 + 3 * 40 = 220 in the example, so it does not drift
    // with call timing.
    nextCaptureMs_ += static_cast<double>(due) * period;
}

void Device::close() {
    started_ = false;
    // Queued frames count as discarded; held buffers go with the slots, so a later putFrame of
    // them returns FGR_NOTHELD.
    counters_.discarded += queue_.size();
    queue_.clear();
    slots_.clear();
    open_ = false;
    // A getFrame waiting in another thread wakes and returns FGR_NOTOPEN.
    changed_.notify_all();
}

// ---- Module and bus ------------------------------------------------------

uint32_t Device::initModule() {
    Lock lock(m_);
    ensureConfigured();
    moduleOpen_ = true;
    return FGR_OK;
}

void Device::exitModule() {
    Lock lock(m_);
    if (open_) close();
    owner_ = nullptr;
    moduleOpen_ = false;
}

uint32_t Device::nodeList(NodeListEntry* list, uint32_t maxEntries, uint32_t* count) {
    Lock lock(m_);
    // A null list is allowed only with maxEntries 0, which lists no node.
    if (!count || (!list && maxEntries > 0)) return FGR_NULLPOINTER;
    if (!moduleOpen_) return FGR_NOTINITIALISED;
    *count = 0;
    if (cfg_.present && maxEntries >= 1) {
        std::memset(&list[0], 0, sizeof(NodeListEntry));
        list[0].NodeId = kNodeId;
        // Busy when any camera object holds the connection or the settings say so.
        list[0].Busy = (owner_ != nullptr || cfg_.busy) ? 1 : 0;
        *count = 1;
    }
    return FGR_OK;
}

// ---- Camera --------------------------------------------------------------

uint32_t Device::connect(const CFGCamera* cam, const UINT32HL* nodeId) {
    Lock lock(m_);
    if (!nodeId) return FGR_NULLPOINTER;
    if (!moduleOpen_) return FGR_NOTINITIALISED;
    if (!cfg_.present || nodeId->Low != kNodeId.Low || nodeId->High != kNodeId.High) return FGR_NOCAMERA;
    // Checked before busy, so the holder is told FGR_ALREADY rather than FGR_BUSY.
    if (owner_ == cam) return FGR_ALREADY;
    if (owner_ || cfg_.busy) return FGR_BUSY;
    owner_ = cam;
    return FGR_OK;
}

uint32_t Device::disconnect(const CFGCamera* cam) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (open_) close();
    owner_ = nullptr;
    return FGR_OK;
}

void Device::forget(const CFGCamera* cam) {
    Lock lock(m_);
    if (!connectedBy(cam)) return;
    if (open_) close();
    owner_ = nullptr;
}

uint32_t Device::deviceName(const CFGCamera* cam, char* name, uint32_t length) {
    Lock lock(m_);
    if (!name) return FGR_NULLPOINTER;
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (length == 0) return FGR_BADVALUE;
    // The model is cut to length - 1 bytes and terminated: "ABC" with length 3 gives "AB".
    const size_t n = std::min<size_t>(cfg_.model.size(), length - 1);
    std::memcpy(name, cfg_.model.data(), n);
    name[n] = '\0';
    return FGR_OK;
}

uint32_t Device::setParameter(const CFGCamera* cam, uint16_t id, uint32_t value) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (id >= FGPAR_LAST) return FGR_BADPARAMETER;
    const ParameterRange r = rangeOf(id);
    // Example: FGPAR_GAIN accepts 0..680, so 681 returns FGR_BADVALUE and nothing changes.
    if (value < r.min || value > r.max) return FGR_BADVALUE;
    catchUp();  // frames due before the change keep the old value
    params_[id] = value;
    return FGR_OK;
}

uint32_t Device::getParameter(const CFGCamera* cam, uint16_t id, uint32_t* value) {
    Lock lock(m_);
    if (!value) return FGR_NULLPOINTER;
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (id >= FGPAR_LAST) return FGR_BADPARAMETER;
    *value = params_[id];
    return FGR_OK;
}

uint32_t Device::parameterInfo(const CFGCamera* cam, uint16_t id, FGPINFO* info) {
    Lock lock(m_);
    if (!info) return FGR_NULLPOINTER;
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (id >= FGPAR_LAST) return FGR_BADPARAMETER;
    const ParameterRange r = rangeOf(id);
    *info = {params_[id], r.min, r.max, FGPF_WRITABLE | (r.simulated ? FGPF_SIMULATED : 0u)};
    return FGR_OK;
}

uint32_t Device::openCapture(const CFGCamera* cam) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (open_) return FGR_ALREADY;
    // Size, colour and buffer count are fixed here; later changes take effect at the next
    // openCapture.
    width_ = params_[FGPAR_XSIZE];
    height_ = params_[FGPAR_YSIZE];
    colour_ = cfg_.colour;
    // Every buffer starts Free; nothing is captured until startDevice.
    slots_.assign(params_[FGPAR_FRAMEBUFFERCOUNT], Slot{});
    queue_.clear();
    open_ = true;
    return FGR_OK;
}

uint32_t Device::closeCapture(const CFGCamera* cam) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (!open_) return FGR_NOTOPEN;
    close();
    return FGR_OK;
}

uint32_t Device::startDevice(const CFGCamera* cam) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (!open_) return FGR_NOTOPEN;
    if (started_) return FGR_ALREADY;
    started_ = true;
    // The first frame is due at once: the next catchUp finds nextCaptureMs_ <= now.
    nextCaptureMs_ = now();
    fillFreeSlots();
    changed_.notify_all();
    return FGR_OK;
}

uint32_t Device::stopDevice(const CFGCamera* cam) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (!started_) return FGR_NOTSTARTED;
    catchUp();
    started_ = false;
    changed_.notify_all();
    return FGR_OK;
}

uint32_t Device::getFrame(const CFGCamera* cam, FGFRAME* frame, uint32_t timeoutMs) {
    Lock lock(m_);
    if (!frame) return FGR_NULLPOINTER;
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (!open_) return FGR_NOTOPEN;
    // With timeoutMs 0 an empty queue times out on the first pass.
    const double deadline = now() + timeoutMs;
    ++getFrameCalls_;
    // Every timeoutEvery-th call that passed the checks above waits out its whole timeout and
    // fails even with frames queued; with 3, calls 3, 6, 9 time out.
    if (cfg_.timeoutEvery > 0 && getFrameCalls_ % static_cast<uint64_t>(cfg_.timeoutEvery) == 0) {
        while (now() < deadline) waitUntil(lock, deadline);
        ++counters_.timeouts;
        return FGR_TIMEOUT;
    }
    for (;;) {
        // The wait releases the lock, so another thread may have disconnected or closed capture
        // meanwhile.
        if (!connectedBy(cam)) return FGR_NOTCONNECTED;
        if (!open_) return FGR_NOTOPEN;
        catchUp();
        if (!queue_.empty()) break;
        // Frames queued before stopDevice are still delivered; only an empty queue reports
        // FGR_NOTSTARTED.
        if (!started_) return FGR_NOTSTARTED;
        const double t = now();
        if (t >= deadline) {
            ++counters_.timeouts;
            return FGR_TIMEOUT;
        }
        // With a frame clock the wait ends by the next capture time, so catchUp can queue that
        // frame.
        waitUntil(lock, cfg_.frameRate > 0.0 ? std::min(deadline, nextCaptureMs_) : deadline);
    }
    const size_t index = queue_.front();
    queue_.pop_front();
    Slot& s = slots_[index];
    // Four bytes per pixel in colour, one otherwise: 640 x 480 in colour is 1,228,800.
    const size_t bytes = static_cast<size_t>(width_) * height_ * (colour_ ? 4u : 1u);
    if (!s.rendered) {
        // Drawing is skipped when the buffer already holds this radiance under this exposure at
        // this size and no noise is set.
        const bool same = s.noise <= 0.0 && s.drawnRadiance == s.radiance && s.data.size() == bytes &&
                          s.drawnExposure.shutter == s.exposure.shutter && s.drawnExposure.gain == s.exposure.gain &&
                          s.drawnExposure.brightness == s.exposure.brightness;
        if (!same) {
            s.data.resize(bytes);
            // Cleared first, so a buffer left undrawn is never later taken as already drawn.
            s.drawnRadiance.reset();
            if (s.radiance && s.radiance->width == static_cast<int32_t>(width_) &&
                s.radiance->height == static_cast<int32_t>(height_) && s.radiance->colour == colour_) {
                expose(*s.radiance, s.exposure, s.noise, s.seed, s.id, s.data.data());
                s.drawnRadiance = s.radiance;
                s.drawnExposure = s.exposure;
            }
        }
        s.rendered = true;
    }
    s.state = SlotState::Held;
    frame->Id = s.id;
    frame->Flags = s.flags;
    // wrongFrameSize reports half the length while pData still points at the whole buffer.
    frame->Length = static_cast<uint32_t>(cfg_.wrongFrameSize ? bytes / 2 : bytes);
    frame->pData = s.data.data();
    // Context holds slot index + 1, so 0 never names a slot.
    frame->Context = reinterpret_cast<void*>(index + 1);
    ++counters_.delivered;
    return FGR_OK;
}

uint32_t Device::putFrame(const CFGCamera* cam, FGFRAME* frame) {
    Lock lock(m_);
    if (!frame) return FGR_NULLPOINTER;
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    const uintptr_t tag = reinterpret_cast<uintptr_t>(frame->Context);
    // Tags of 0 or past the open slots, e.g. after closeCapture cleared them, are rejected.
    if (tag == 0 || tag > slots_.size()) return FGR_NOTHELD;
    Slot& s = slots_[tag - 1];
    if (s.state != SlotState::Held || frame->pData != s.data.data()) return FGR_NOTHELD;
    catchUp();  // frames due while this buffer was held found it taken
    s.state = SlotState::Free;
    ++counters_.returned;
    // Free running: the returned buffer is captured again at once and joins the end of the queue.
    if (started_ && !(cfg_.frameRate > 0.0)) capture(tag - 1);
    changed_.notify_all();
    return FGR_OK;
}

uint32_t Device::discardFrames(const CFGCamera* cam) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (!open_) return FGR_NOTOPEN;
    catchUp();
    // Only queued frames are discarded; held frames stay with their holder.
    for (size_t index : queue_) slots_[index].state = SlotState::Free;
    counters_.discarded += queue_.size();
    queue_.clear();
    fillFreeSlots();
    return FGR_OK;
}

uint32_t Device::readRegister(const CFGCamera* cam, uint32_t address, uint32_t* value) {
    Lock lock(m_);
    if (!value) return FGR_NULLPOINTER;
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    auto it = registers_.find(address);
    *value = it == registers_.end() ? 0u : it->second;
    return FGR_OK;
}

uint32_t Device::writeRegister(const CFGCamera* cam, uint32_t address, uint32_t value) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    registers_[address] = value;
    return FGR_OK;
}

// ---- Ledger --------------------------------------------------------------

void Device::beginCall() {
    // Runs without the mutex: a call beginning while another is still running adds one overlap.
    if (callsRunning_.fetch_add(1) > 0) overlaps_.fetch_add(1);
}

uint32_t Device::endCall(Op op, uint16_t parameter, uint32_t value, uint32_t result) {
    {
        Lock lock(m_);
        ++counters_.calls;
        if (ledger_.size() < kLedgerLimit) ledger_.push_back({op, parameter, value, result});
    }
    callsRunning_.fetch_sub(1);
    // The result passes through, so a call can end with return endCall(...).
    return result;
}

// ---- Control -------------------------------------------------------------

void Device::configure(const CameraSettings& s) {
    Lock lock(m_);
    configured_ = true;
    // New settings end capture and the connection, so camera objects must connect again.
    if (open_) close();
    owner_ = nullptr;
    cfg_ = s;
    cfg_.width = std::clamp<int32_t>(cfg_.width, 1, kMaxSide);
    cfg_.height = std::clamp<int32_t>(cfg_.height, 1, kMaxSide);
    // The timeoutEvery count starts over.
    getFrameCalls_ = 0;
    resetParameters();
    cache_.reset();
    changed_.notify_all();
}

CameraSettings Device::settings() {
    Lock lock(m_);
    ensureConfigured();
    return cfg_;
}

void Device::setScene(const Scene& s, bool replaceQueued) {
    Lock lock(m_);
    ensureConfigured();
    scene_ = s;
    ++sceneVersion_;
    // Held frames keep the old scene; queued ones take the new scene and the current exposure.
    if (replaceQueued) {
        // Taken again in queue order, so their capture numbers still grow.
        const std::deque<size_t> queued = queue_;
        for (size_t index : queued) capture(index);
    }
    changed_.notify_all();
}

Scene Device::scene() {
    Lock lock(m_);
    ensureConfigured();
    return scene_;
}

std::vector<Call> Device::ledger() {
    Lock lock(m_);
    // A copy, so the caller reads it without the mutex.
    return ledger_;
}

void Device::clearLedger() {
    Lock lock(m_);
    ledger_.clear();
}

Counters Device::counters() {
    Lock lock(m_);
    // overlaps and running come from the atomics; queued and held are counted now.
    Counters c = counters_;
    c.overlaps = overlaps_.load();
    c.running = callsRunning_.load();
    c.queued = static_cast<int32_t>(queue_.size());
    c.held = 0;
    for (const Slot& s : slots_) c.held += s.state == SlotState::Held;
    return c;
}

uint32_t Device::parameter(uint16_t id) {
    Lock lock(m_);
    // Identifiers from FGPAR_LAST up read 0.
    return id < FGPAR_LAST ? params_[id] : 0u;
}

void Device::useManualClock(bool manual) {
    Lock lock(m_);
    if (manual == manualClock_) return;
    const double t = now();
    manualClock_ = manual;
    // Turning the manual clock on freezes time where the real clock stood.
    if (manual) manualNowMs_ = t;
    else nextCaptureMs_ += now() - t;  // the frame clock goes on where it stood
    changed_.notify_all();
}

void Device::advanceClock(double ms) {
    Lock lock(m_);
    // Ignored with the real clock and for steps not positive and finite; waiters are woken either
    // way.
    if (manualClock_ && ms > 0.0 && std::isfinite(ms)) manualNowMs_ += ms;
    changed_.notify_all();
}

}  // namespace fgsim

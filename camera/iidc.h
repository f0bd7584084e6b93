// The IIDC camera behind FGCamera. One connection per process, by GUID;
// the device name is vendor + " - " + model as the camera reports them.
//
// Parameters: IMAGEFORMAT must name the scalable mode (Format 7 mode 0);
// XSIZE, YSIZE, XPOSITION, YPOSITION and PACKETSIZE must be in the units
// the camera reports and fit its largest frame, or they are refused with
// FGR_BADVALUE; they, the colour format and FRAMEBUFFERCOUNT (the capture
// ring) take effect at the next OpenCapture. The single-value features
// (brightness, shutter, gain, auto exposure and the like) go to the camera
// at once in its raw units and within its range, switched to manual.
// A grey camera delivers MONO8; a colour camera (Format 7 offers a colour
// coding) delivers pixels of four bytes, blue, green, red, 0.
//
// A camera whose capture fails (unplugged) is lost: its calls answer
// FGR_NOTCONNECTED, the node list shows it free, and its resources go as
// soon as no frame of it is handed out; Connect takes it again.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "camera/backend.h"
#include "camera/fgiidc.h"

namespace fgiidc {

class IidcCamera final : public fgcam::Backend {
public:
    static IidcCamera& instance();

    // For the automatic choice: starts the module and looks for a camera;
    // true and the first one's GUID when there is one, else the module is
    // left again.
    bool probe(uint64_t* firstGuid);
    void useTable(const Dc1394Table* table);

    uint32_t initModule() override;
    void exitModule() override;
    uint32_t nodeList(NodeListEntry* list, uint32_t maxEntries, uint32_t* count) override;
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
    void forget(const CFGCamera* cam) override;

private:
    struct Feature {
        bool available = false;
        bool manual = false;        // in manual mode now
        bool manualCapable = false;
        uint32_t min = 0, max = 0, value = 0;
    };
    struct Held {
        dc1394video_frame_t* frame;
        const uint8_t* data;
    };
    using Lock = std::unique_lock<std::mutex>;

    IidcCamera() = default;
    bool connectedBy(const CFGCamera* cam) const { return cam && owner_ == cam && camera_ && !lost_; }
    bool isColourCamera() const;
    bool codingFor(uint32_t imageFormat, dc1394color_coding_t* coding) const;
    uint32_t checkRegion(uint16_t id, uint32_t value) const;
    uint32_t deliver(dc1394video_frame_t* f, FGFRAME* frame);
    void markLost();
    void stopCapture();  // transmission off (unless lost) and the capture ring gone
    void release();      // lets the camera go: capture and handle
    void releaseIfLostAndIdle();

    std::mutex m_;
    const Dc1394Table* table_ = &realDc1394();
    bool moduleOpen_ = false;
    dc1394_t* context_ = nullptr;

    const CFGCamera* owner_ = nullptr;
    dc1394camera_t* camera_ = nullptr;
    uint64_t guid_ = 0;
    bool lost_ = false;
    std::string name_;
    bool format7_ = false;
    dc1394format7mode_t mode_{};
    std::array<uint32_t, FGPAR_LAST> params_{};
    std::array<Feature, FGPAR_LAST> features_{};
    dc1394color_coding_t coding_ = DC1394_COLOR_CODING_MONO8;
    bool codingValid_ = false;

    bool open_ = false, started_ = false;
    int fd_ = -1;
    std::map<const dc1394video_frame_t*, std::vector<uint8_t>> buffers_;
    std::vector<Held> held_;
    uint32_t nextId_ = 0;
    bool droppedSinceDelivery_ = false;
};

}  // namespace fgiidc

/*
 * Backs the FGCamera calls with one IIDC camera reached through libdc1394, every library call
 * going through table_ so that a test table can stand in for the real one. One instance, guarded
 * by mutex m_, holds the library context, the single connected camera with its owning CFGCamera,
 * the capture ring state and the parameter values. Connect reads Format7 mode 0 and the feature
 * set, and later parameter values are checked against them. Features go to the camera at once,
 * while region, colour format, packet size and buffer count are only stored and sent at
 * OpenCapture; StartDevice then switches transmission on. GetFrame takes frames from the ring,
 * converts them where needed and keeps them in held_ until PutFrame gives them back. A failing bus
 * or library call marks the camera lost, and it is released once no frame is held.
 */
#include "camera/iidc.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "camera/iidcconvert.h"

namespace fgiidc {

namespace {

// Format7 mode 0 is the only video mode this backend sets, at OpenCapture.
constexpr dc1394video_mode_t kScalableMode = DC1394_VIDEO_MODE_FORMAT7_0;
// codingFor accepts an IMAGEFORMAT only when the value shifted right by 16 equals this number.
constexpr uint32_t kScalable = 7;  // video mode number of IMAGEFORMAT
// Upper bound for FGPAR_FRAMEBUFFERCOUNT; kDefaultBuffers is what Connect sets.
constexpr uint32_t kMaxBuffers = 32;
constexpr uint32_t kDefaultBuffers = 8;

// The parameters that are single-value camera features.
struct FeatureOf {
    uint16_t id;
    dc1394feature_t feature;
};
// Parameters listed here are passed to the camera as features. Every other parameter id is handled
// by setParameter's own branches or refused.
constexpr FeatureOf kFeatures[] = {
    {FGPAR_BRIGHTNESS, DC1394_FEATURE_BRIGHTNESS},   {FGPAR_AUTOEXPOSURE, DC1394_FEATURE_EXPOSURE},
    {FGPAR_SHARPNESS, DC1394_FEATURE_SHARPNESS},     {FGPAR_HUE, DC1394_FEATURE_HUE},
    {FGPAR_SATURATION, DC1394_FEATURE_SATURATION},   {FGPAR_GAMMA, DC1394_FEATURE_GAMMA},
    {FGPAR_SHUTTER, DC1394_FEATURE_SHUTTER},         {FGPAR_GAIN, DC1394_FEATURE_GAIN},
    {FGPAR_IRIS, DC1394_FEATURE_IRIS},               {FGPAR_FOCUS, DC1394_FEATURE_FOCUS},
    {FGPAR_TRIGGERDLY, DC1394_FEATURE_TRIGGER_DELAY}, {FGPAR_ZOOM, DC1394_FEATURE_ZOOM},
    {FGPAR_PAN, DC1394_FEATURE_PAN},                 {FGPAR_TILT, DC1394_FEATURE_TILT},
    {FGPAR_OPTICALFILTER, DC1394_FEATURE_OPTICAL_FILTER}, {FGPAR_CAPTURESIZE, DC1394_FEATURE_CAPTURE_SIZE},
    {FGPAR_CAPTUREQUALITY, DC1394_FEATURE_CAPTURE_QUALITY},
};

// Linear search of kFeatures; nullopt means the id is not a feature.
std::optional<dc1394feature_t> featureOf(uint16_t id) {
    for (const FeatureOf& f : kFeatures)
        if (f.id == id) return f.feature;
    return std::nullopt;
}

// Colour format numbers of IMAGEFORMAT (bits 8..15) that FGCamera delivers.
std::optional<dc1394color_coding_t> codingOfFormat(uint32_t colourFormat) {
    // Colour format numbers 5 and 6, and any above 7, give nullopt, so codingFor refuses them.
    switch (colourFormat) {
        case 0: return DC1394_COLOR_CODING_MONO8;
        case 1: return DC1394_COLOR_CODING_YUV411;
        case 2: return DC1394_COLOR_CODING_YUV422;
        case 3: return DC1394_COLOR_CODING_YUV444;
        case 4: return DC1394_COLOR_CODING_RGB8;
        case 7: return DC1394_COLOR_CODING_RAW8;
        default: return std::nullopt;
    }
}

// High takes the upper 32 bits: for example, High 0x1 and Low 0x2 give 0x0000000100000002.
uint64_t guidOf(const UINT32HL& id) { return static_cast<uint64_t>(id.High) << 32 | id.Low; }

// Fills the first member of UINT32HL with the low 32 bits and the second with the high 32 bits.
UINT32HL nodeOf(uint64_t guid) { return {static_cast<uint32_t>(guid), static_cast<uint32_t>(guid >> 32)}; }

// A unit the camera reports as 0 counts as 1, so the modulo checks never divide by zero.
uint32_t unitOr1(uint32_t unit) { return unit ? unit : 1u; }

// These four are checked by checkRegion and only stored until OpenCapture.
bool isRegion(uint16_t id) {
    return id == FGPAR_XSIZE || id == FGPAR_YSIZE || id == FGPAR_XPOSITION || id == FGPAR_YPOSITION;
}

}  // namespace

IidcCamera& IidcCamera::instance() {
    // Never destroyed: camera objects may still call in while the process ends.
    static IidcCamera* camera = new IidcCamera;
    return *camera;
}

// ---- Module and bus ------------------------------------------------------

uint32_t IidcCamera::initModule() {
    // The module counts as open even when no context could be made. Node lists then come back
    // empty and Connect gives FGR_NOCAMERA. An existing context is kept across repeated starts.
    Lock lock(m_);
    moduleOpen_ = true;
    if (!context_) {
        context_ = table_->create();
        if (!context_) std::fprintf(stderr, "FGCamera: libdc1394 did not start; no IIDC camera can be reached\n");
    }
    return FGR_OK;
}

void IidcCamera::exitModule() {
    Lock lock(m_);
    // The camera and its capture are released through the context they came from, before that
    // context is destroyed.
    release();
    owner_ = nullptr;
    if (context_) table_->destroy(context_);
    context_ = nullptr;
    moduleOpen_ = false;
}

// Starts the module and reports the first camera's GUID. When the bus shows no camera, the module
// is shut again so a failed probe leaves nothing open; on success it stays open.
bool IidcCamera::probe(uint64_t* firstGuid) {
    initModule();
    {
        Lock lock(m_);
        dc1394camera_list_t* list = nullptr;
        if (context_ && table_->enumerate(context_, &list) == DC1394_SUCCESS && list) {
            const bool found = list->num > 0;
            if (found) *firstGuid = list->ids[0].guid;
            table_->freeList(list);
            if (found) return true;
        }
    }
    exitModule();
    return false;
}

// Everything made through the old table is freed through it before table_ changes; null restores
// the real table. The module must be started again afterwards.
void IidcCamera::useTable(const Dc1394Table* table) {
    Lock lock(m_);
    release();
    owner_ = nullptr;
    if (context_) table_->destroy(context_);
    context_ = nullptr;
    moduleOpen_ = false;
    table_ = table ? table : &realDc1394();
}

uint32_t IidcCamera::nodeList(NodeListEntry* list, uint32_t maxEntries, uint32_t* count) {
    Lock lock(m_);
    // list may be null only when maxEntries is 0.
    if (!count || (!list && maxEntries > 0)) return FGR_NULLPOINTER;
    if (!moduleOpen_) return FGR_NOTINITIALISED;
    *count = 0;
    dc1394camera_list_t* cameras = nullptr;
    // A missing context or a failed enumeration is not an error: the list is simply empty.
    if (!context_ || table_->enumerate(context_, &cameras) != DC1394_SUCCESS || !cameras) return FGR_OK;
    bool ownSeen = false;
    for (uint32_t i = 0; i < cameras->num; ++i) {
        const uint64_t guid = cameras->ids[i].guid;
        // The camera this instance holds is reported busy.
        const bool own = camera_ && !lost_ && guid == guid_;
        ownSeen = ownSeen || own;
        // Cameras past maxEntries are not written but are still checked for our own GUID.
        if (i >= maxEntries) continue;
        std::memset(&list[i], 0, sizeof(NodeListEntry));
        list[i].NodeId = nodeOf(guid);
        list[i].Busy = own ? 1 : 0;
        *count = i + 1;
    }
    table_->freeList(cameras);
    // Our camera absent from the enumeration is treated as gone from the bus.
    if (camera_ && !lost_ && !ownSeen) markLost();  // gone from the bus
    return FGR_OK;
}

// ---- Connection ----------------------------------------------------------

uint32_t IidcCamera::connect(const CFGCamera* cam, const UINT32HL* nodeId) {
    Lock lock(m_);
    if (!nodeId) return FGR_NULLPOINTER;
    if (!moduleOpen_) return FGR_NOTINITIALISED;
    // A live connection refuses every other caller with FGR_BUSY; a lost one may be taken over by
    // anyone.
    if (owner_ && !lost_) return owner_ == cam ? FGR_ALREADY : FGR_BUSY;
    release();  // what is left of a lost camera
    owner_ = nullptr;
    lost_ = false;
    if (!context_) return FGR_NOCAMERA;
    const uint64_t guid = guidOf(*nodeId);
    dc1394camera_t* c = table_->cameraNew(context_, guid);
    if (!c) return FGR_NOCAMERA;

    owner_ = cam;
    camera_ = c;
    guid_ = guid;
    // Gives "vendor - model", with an empty string for a part the library left null.
    name_ = std::string(c->vendor ? c->vendor : "") + " - " + (c->model ? c->model : "");
    mode_ = {};
    // Without Format7 mode 0, region, colour format, packet size and OpenCapture are all refused
    // with FGR_BADVALUE.
    format7_ = table_->format7ModeInfo(c, kScalableMode, &mode_) == DC1394_SUCCESS && mode_.present;

    // Cleared first so that feature data from a previously connected camera never survives.
    features_.fill({});
    dc1394featureset_t all{};
    if (table_->featuresGet(c, &all) == DC1394_SUCCESS) {
        for (const FeatureOf& f : kFeatures) {
            // libdc1394's feature array starts at DC1394_FEATURE_MIN, hence the offset.
            const dc1394feature_info_t& info = all.feature[f.feature - DC1394_FEATURE_MIN];
            Feature& mine = features_[f.id];
            mine.available = info.available == DC1394_TRUE;
            mine.manual = info.current_mode == DC1394_FEATURE_MODE_MANUAL;
            for (uint32_t k = 0; k < info.modes.num && k < DC1394_FEATURE_MODE_NUM; ++k)
                mine.manualCapable = mine.manualCapable || info.modes.modes[k] == DC1394_FEATURE_MODE_MANUAL;
            mine.min = info.min;
            mine.max = info.max;
            mine.value = info.value;
        }
    }

    // Defaults: mode 7 with colour format 0 (8-bit grey). codingValid_ may be false when the
    // camera offers no deliverable coding; OpenCapture then refuses until a valid IMAGEFORMAT is
    // set.
    params_.fill(0);
    params_[FGPAR_IMAGEFORMAT] = FG_IMAGEFORMAT(kScalable, 0, 0);
    codingValid_ = codingFor(params_[FGPAR_IMAGEFORMAT], &coding_);
    // The mode's current size, or its maximum when the camera reports none.
    params_[FGPAR_XSIZE] = mode_.size_x ? mode_.size_x : mode_.max_size_x;
    params_[FGPAR_YSIZE] = mode_.size_y ? mode_.size_y : mode_.max_size_y;
    params_[FGPAR_XPOSITION] = mode_.pos_x;
    params_[FGPAR_YPOSITION] = mode_.pos_y;
    params_[FGPAR_PACKETSIZE] = mode_.packet_size;
    params_[FGPAR_FRAMEBUFFERCOUNT] = kDefaultBuffers;
    // Frame ids start again from 0 with each connection.
    open_ = started_ = false;
    nextId_ = 0;
    droppedSinceDelivery_ = false;
    return FGR_OK;
}

uint32_t IidcCamera::disconnect(const CFGCamera* cam) {
    Lock lock(m_);
    if (!cam || owner_ != cam) return FGR_NOTCONNECTED;
    // A lost camera is still freed here, but the call reports FGR_NOTCONNECTED.
    const bool wasLost = lost_;
    release();
    owner_ = nullptr;
    lost_ = false;
    return wasLost ? FGR_NOTCONNECTED : FGR_OK;
}

// Like disconnect but silent: it does nothing for an object that is not the owner.
void IidcCamera::forget(const CFGCamera* cam) {
    Lock lock(m_);
    if (!cam || owner_ != cam) return;
    release();
    owner_ = nullptr;
    lost_ = false;
}

// Expects m_ held. Transmission is switched off only on a started camera that is not lost, but an
// open ring is always stopped. Clearing held_ makes later PutFrame calls for frames handed out
// earlier give FGR_NOTHELD.
void IidcCamera::stopCapture() {
    if (camera_ && started_ && !lost_) table_->videoSetTransmission(camera_, DC1394_OFF);
    if (camera_ && open_) table_->captureStop(camera_);
    open_ = started_ = false;
    fd_ = -1;
    held_.clear();
    buffers_.clear();
}

void IidcCamera::release() {
    stopCapture();
    if (camera_) table_->cameraFree(camera_);
    camera_ = nullptr;
}

// Release waits while frames are held, so their pData stays readable; the last PutFrame then
// releases.
void IidcCamera::markLost() {
    lost_ = true;
    releaseIfLostAndIdle();
}

void IidcCamera::releaseIfLostAndIdle() {
    if (lost_ && held_.empty()) release();
}

uint32_t IidcCamera::deviceName(const CFGCamera* cam, char* name, uint32_t length) {
    Lock lock(m_);
    if (!name) return FGR_NULLPOINTER;
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    // The name is cut to length - 1 bytes and always ends with a NUL. For example, "A - B" with
    // length 4 gives "A -".
    if (length == 0) return FGR_BADVALUE;
    const size_t n = std::min<size_t>(name_.size(), length - 1);
    std::memcpy(name, name_.data(), n);
    name[n] = '\0';
    return FGR_OK;
}

// ---- Parameters ----------------------------------------------------------

bool IidcCamera::isColourCamera() const {
    // True when the mode offers at least one colour coding that can also be delivered with the
    // camera's colour filter.
    for (uint32_t k = 0; k < mode_.color_codings.num && k < DC1394_COLOR_CODING_NUM; ++k) {
        const dc1394color_coding_t c = mode_.color_codings.codings[k];
        if (isColourCoding(c) && deliverable(c, mode_.color_filter)) return true;
    }
    return false;
}

bool IidcCamera::codingFor(uint32_t imageFormat, dc1394color_coding_t* coding) const {
    // Values above 0xFFFFFF are refused. Bits 16 and up give the mode and bits 8 to 15 give the
    // colour: for example, 0x070400 is mode 7, colour 4, RGB8.
    if (!format7_ || imageFormat > 0xFFFFFFu || (imageFormat >> 16) != kScalable) return false;
    const auto asked = codingOfFormat((imageFormat >> 8) & 0xFFu);
    if (!asked) return false;
    // A coding counts only when the mode lists it and it is deliverable with the camera's filter.
    auto offered = [&](dc1394color_coding_t c) {
        for (uint32_t k = 0; k < mode_.color_codings.num && k < DC1394_COLOR_CODING_NUM; ++k)
            if (mode_.color_codings.codings[k] == c) return deliverable(c, mode_.color_filter);
        return false;
    };
    // 8-bit grey on a colour camera: the camera's colour, as four bytes a
    // pixel, like every frame of a colour camera.
    if (*asked == DC1394_COLOR_CODING_MONO8 && isColourCamera()) {
        // Tried in this order; the first one offered is used.
        for (dc1394color_coding_t c : {DC1394_COLOR_CODING_YUV422, DC1394_COLOR_CODING_RGB8, DC1394_COLOR_CODING_YUV444,
                                       DC1394_COLOR_CODING_YUV411, DC1394_COLOR_CODING_RAW8})
            if (offered(c)) {
                *coding = c;
                return true;
            }
        return false;
    }
    if (!offered(*asked)) return false;
    *coding = *asked;
    return true;
}

// A size must be non-zero and a multiple of its unit, and a position a multiple of its own unit.
// Size plus the partner value must not pass the maximum. For example, with maximum 1024, unit 4
// and XPOSITION 200: XSIZE 824 passes, 828 is too large and 826 is off-unit. To enlarge a region,
// shrink the position first.
uint32_t IidcCamera::checkRegion(uint16_t id, uint32_t v) const {
    const bool x = id == FGPAR_XSIZE || id == FGPAR_XPOSITION;
    const bool size = id == FGPAR_XSIZE || id == FGPAR_YSIZE;
    const uint64_t max = x ? mode_.max_size_x : mode_.max_size_y;
    const uint32_t sizeUnit = unitOr1(x ? mode_.unit_size_x : mode_.unit_size_y);
    // A position unit of 0 means the size unit.
    const uint32_t posUnit = unitOr1(x ? (mode_.unit_pos_x ? mode_.unit_pos_x : mode_.unit_size_x)
                                       : (mode_.unit_pos_y ? mode_.unit_pos_y : mode_.unit_size_y));
    const uint64_t partner = params_[size ? (x ? FGPAR_XPOSITION : FGPAR_YPOSITION) : (x ? FGPAR_XSIZE : FGPAR_YSIZE)];
    if (!format7_) return FGR_BADVALUE;
    if (size && (v == 0 || v % sizeUnit != 0)) return FGR_BADVALUE;
    if (!size && v % posUnit != 0) return FGR_BADVALUE;
    if (uint64_t{v} + partner > max) return FGR_BADVALUE;
    return FGR_OK;
}

// Feature values go to the camera at once; the other parameters are only checked and stored.
uint32_t IidcCamera::setParameter(const CFGCamera* cam, uint16_t id, uint32_t value) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (id >= FGPAR_LAST) return FGR_BADPARAMETER;
    if (const auto feature = featureOf(id)) {
        Feature& f = features_[id];
        if (!f.available) return FGR_BADPARAMETER;
        // The limits are those read at Connect.
        if (value < f.min || value > f.max) return FGR_BADVALUE;
        // A feature in automatic mode is first switched to manual; one that cannot be manual
        // refuses any value.
        if (!f.manual) {
            if (!f.manualCapable) return FGR_BADVALUE;
            if (table_->featureSetMode(camera_, *feature, DC1394_FEATURE_MODE_MANUAL) != DC1394_SUCCESS)
                return FGR_NOCAMERA;
            f.manual = true;
        }
        // Set again for every frame by some callers: only a change goes to the bus.
        if (value == f.value) return FGR_OK;
        if (table_->featureSetValue(camera_, *feature, value) != DC1394_SUCCESS) return FGR_NOCAMERA;
        f.value = value;
        return FGR_OK;
    }
    if (isRegion(id)) {
        if (const uint32_t r = checkRegion(id, value); r != FGR_OK) return r;
    } else if (id == FGPAR_IMAGEFORMAT) {
        dc1394color_coding_t coding;
        if (!codingFor(value, &coding)) return FGR_BADVALUE;
        coding_ = coding;
        codingValid_ = true;
    } else if (id == FGPAR_PACKETSIZE) {
        const uint32_t unit = unitOr1(mode_.unit_packet_size);
        if (!format7_ || value < unit || value > mode_.max_packet_size || value % unit != 0) return FGR_BADVALUE;
    } else if (id == FGPAR_FRAMEBUFFERCOUNT) {
        if (value < 1 || value > kMaxBuffers) return FGR_BADVALUE;
    } else if (id == FGPAR_DMAMODE) {
        if (value > 2) return FGR_BADVALUE;  // kept; libdc1394 always captures by DMA
    } else {
        return FGR_BADPARAMETER;
    }
    // Stored for OpenCapture; nothing reaches the camera here.
    params_[id] = value;
    return FGR_OK;
}

uint32_t IidcCamera::getParameter(const CFGCamera* cam, uint16_t id, uint32_t* value) {
    Lock lock(m_);
    if (!value) return FGR_NULLPOINTER;
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (id >= FGPAR_LAST) return FGR_BADPARAMETER;
    // Features report the value last set or read at Connect, not a fresh reading.
    if (featureOf(id)) {
        if (!features_[id].available) return FGR_BADPARAMETER;
        *value = features_[id].value;
        return FGR_OK;
    }
    if (!isRegion(id) && id != FGPAR_IMAGEFORMAT && id != FGPAR_PACKETSIZE && id != FGPAR_FRAMEBUFFERCOUNT &&
        id != FGPAR_DMAMODE)
        return FGR_BADPARAMETER;
    *value = params_[id];
    return FGR_OK;
}

uint32_t IidcCamera::parameterInfo(const CFGCamera* cam, uint16_t id, FGPINFO* info) {
    uint32_t value = 0;
    if (!info) return FGR_NULLPOINTER;
    // getParameter locks m_ itself, so the lock here is taken only after it returns.
    if (const uint32_t r = getParameter(cam, id, &value); r != FGR_OK) return r;
    Lock lock(m_);
    uint32_t lo = 0, hi = 0xFFFFFFFFu;
    if (featureOf(id)) {
        lo = features_[id].min;
        hi = features_[id].max;
    } else if (id == FGPAR_XSIZE || id == FGPAR_YSIZE) {
        lo = unitOr1(id == FGPAR_XSIZE ? mode_.unit_size_x : mode_.unit_size_y);
        hi = id == FGPAR_XSIZE ? mode_.max_size_x : mode_.max_size_y;
    } else if (id == FGPAR_XPOSITION || id == FGPAR_YPOSITION) {
        const uint32_t max = id == FGPAR_XPOSITION ? mode_.max_size_x : mode_.max_size_y;
        const uint32_t size = params_[id == FGPAR_XPOSITION ? FGPAR_XSIZE : FGPAR_YSIZE];
        // Room left beside the current size, for example maximum 1024 and size 824 give 200; it is
        // 0 when the size already fills the maximum.
        hi = max > size ? max - size : 0;
    } else if (id == FGPAR_PACKETSIZE) {
        lo = unitOr1(mode_.unit_packet_size);
        hi = mode_.max_packet_size;
    } else if (id == FGPAR_FRAMEBUFFERCOUNT) {
        lo = 1;
        hi = kMaxBuffers;
    } else if (id == FGPAR_DMAMODE) {
        hi = 2;
    } else if (id == FGPAR_IMAGEFORMAT) {
        hi = 0xFFFFFF;
    }
    *info = {value, lo, hi, FGPF_WRITABLE};
    return FGR_OK;
}

// ---- Capture -------------------------------------------------------------

uint32_t IidcCamera::openCapture(const CFGCamera* cam) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (open_) return FGR_ALREADY;
    if (!format7_ || !codingValid_) return FGR_BADVALUE;
    const uint32_t packet = params_[FGPAR_PACKETSIZE];
    // A packet size of 0 asks libdc1394 for its recommended size.
    if (table_->videoSetMode(camera_, kScalableMode) != DC1394_SUCCESS ||
        table_->format7SetRoi(camera_, kScalableMode, coding_, packet ? static_cast<int32_t>(packet) : DC1394_USE_RECOMMENDED,
                              static_cast<int32_t>(params_[FGPAR_XPOSITION]),
                              static_cast<int32_t>(params_[FGPAR_YPOSITION]), static_cast<int32_t>(params_[FGPAR_XSIZE]),
                              static_cast<int32_t>(params_[FGPAR_YSIZE])) != DC1394_SUCCESS)
        return FGR_BADVALUE;
    // Channel and bandwidth are taken on the bus; another user of them makes
    // the camera busy.
    if (table_->captureSetup(camera_, params_[FGPAR_FRAMEBUFFERCOUNT], DC1394_CAPTURE_FLAGS_DEFAULT) != DC1394_SUCCESS)
        return FGR_BUSY;
    // getFrame polls this descriptor while waiting for a frame.
    fd_ = table_->captureFileno(camera_);
    open_ = true;
    return FGR_OK;
}

uint32_t IidcCamera::closeCapture(const CFGCamera* cam) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (!open_) return FGR_NOTOPEN;
    stopCapture();
    return FGR_OK;
}

uint32_t IidcCamera::startDevice(const CFGCamera* cam) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (!open_) return FGR_NOTOPEN;
    if (started_) return FGR_ALREADY;
    // A failure leaves started_ false, so StartDevice may be tried again.
    if (table_->videoSetTransmission(camera_, DC1394_ON) != DC1394_SUCCESS) return FGR_NOCAMERA;
    started_ = true;
    return FGR_OK;
}

uint32_t IidcCamera::stopDevice(const CFGCamera* cam) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (!started_) return FGR_NOTSTARTED;
    // Cleared before the bus call, so a failing call still leaves the device stopped.
    started_ = false;
    if (table_->videoSetTransmission(camera_, DC1394_OFF) != DC1394_SUCCESS) return FGR_NOCAMERA;
    return FGR_OK;
}

uint32_t IidcCamera::getFrame(const CFGCamera* cam, FGFRAME* frame, uint32_t timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // m_ stays held through the whole wait, so every other call on this camera waits until
    // GetFrame returns.
    Lock lock(m_);
    if (!frame) return FGR_NULLPOINTER;
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (!open_) return FGR_NOTOPEN;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int64_t waitMs = timeoutMs;
    for (;;) {
        dc1394video_frame_t* f = nullptr;
        // The poll policy never blocks: f stays null when the ring has nothing ready.
        if (table_->captureDequeue(camera_, DC1394_CAPTURE_POLICY_POLL, &f) != DC1394_SUCCESS) {
            markLost();
            return FGR_NOTCONNECTED;
        }
        if (f) {
            const uint32_t r = deliver(f, frame);
            // deliver gives FGR_TIMEOUT for an unusable frame; the loop then tries the next one
            // until the deadline.
            if (r == FGR_OK || lost_) return r;
            // A frame that cannot be used went back; wait for the next.
            if (Clock::now() >= deadline) return FGR_TIMEOUT;
            continue;
        }
        // Frames already in the ring are still handed out after StopDevice; only an empty ring
        // reports FGR_NOTSTARTED.
        if (!started_) return FGR_NOTSTARTED;
        // With a time-out of 0, a frame is returned when one is ready, otherwise FGR_TIMEOUT at
        // once.
        if (waitMs <= 0) return FGR_TIMEOUT;
        pollfd p{fd_, POLLIN, 0};
        const int n = table_->poll(&p, 1, static_cast<int>(std::min<int64_t>(waitMs, INT32_MAX)));
        // An interrupted poll loops, and the remaining time is worked out again.
        if (n < 0 && errno != EINTR) {
            markLost();
            return FGR_NOTCONNECTED;
        }
        if (n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            markLost();
            return FGR_NOTCONNECTED;
        }
        if (n == 0) return FGR_TIMEOUT;
        // Rounded up, so 0.4 ms left becomes a 1 ms wait rather than an early time-out. Past the
        // deadline the value is at most 0, and the next empty pass times out.
        waitMs = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    }
}

// Called with m_ held.
uint32_t IidcCamera::deliver(dc1394video_frame_t* f, FGFRAME* frame) {
    SourceFrame s;
    s.image = f->image;
    s.width = f->size[0];
    s.height = f->size[1];
    s.coding = f->color_coding;
    s.filter = f->color_filter;
    s.yuvOrder = f->yuv_byte_order;
    const size_t rowBytes = packedRowBytes(s.coding, s.width);
    s.stride = f->stride ? f->stride : static_cast<uint32_t>(rowBytes);
    // The frame must hold its last row in full: stride × (height − 1) + row bytes. For example,
    // 640 × 480 MONO8 with stride 640 needs 307200 bytes.
    const uint64_t present = f->image_bytes ? f->image_bytes : f->total_bytes;
    const bool usable = s.image && s.width > 0 && s.height > 0 && rowBytes > 0 && s.stride >= rowBytes &&
                        uint64_t{s.stride} * (s.height - 1) + rowBytes <= present &&
                        deliverable(s.coding, s.filter);
    if (!usable) {
        // The next frame delivered carries FGF_DROPPEDBEFORE.
        droppedSinceDelivery_ = true;
        if (table_->captureEnqueue(camera_, f) != DC1394_SUCCESS) markLost();
        return lost_ ? FGR_NOTCONNECTED : FGR_TIMEOUT;
    }
    const bool colour = isColourCoding(s.coding);
    const size_t pixels = static_cast<size_t>(s.width) * s.height;
    const uint8_t* data = s.image;
    // Grey frames without row padding are handed out straight from the ring buffer. Colour frames
    // become 4 bytes a pixel, and padded grey rows are packed.
    if (colour || s.stride != s.width) {
        // Buffers are kept per ring slot, so a running capture allocates nothing.
        std::vector<uint8_t>& out = buffers_[f];
        out.resize(pixels * (colour ? 4 : 1));
        if (colour) toBgr0(s, out.data());
        else copyGrey(s, out.data());
        data = out.data();
    }
    // PutFrame must match both the ring frame and the data pointer.
    held_.push_back({f, data});
    frame->Id = nextId_++;
    frame->Flags = droppedSinceDelivery_ ? FGF_DROPPEDBEFORE : 0u;
    droppedSinceDelivery_ = false;
    frame->Length = static_cast<uint32_t>(pixels * (colour ? 4 : 1));
    frame->pData = const_cast<uint8_t*>(data);
    // Context carries the ring frame, which PutFrame uses to find it again.
    frame->Context = f;
    return FGR_OK;
}

uint32_t IidcCamera::putFrame(const CFGCamera* cam, FGFRAME* frame) {
    Lock lock(m_);
    if (!frame) return FGR_NULLPOINTER;
    // connectedBy is not asked, so frames can still be handed back to a lost camera until it is
    // released.
    if (!cam || owner_ != cam || !camera_) return FGR_NOTCONNECTED;
    const auto it = std::find_if(held_.begin(), held_.end(), [&](const Held& h) {
        return h.frame == frame->Context && h.data == frame->pData;
    });
    // A frame never handed out, or one handed back twice, matches no entry.
    if (it == held_.end()) return FGR_NOTHELD;
    dc1394video_frame_t* f = it->frame;
    held_.erase(it);
    // Handed back even to a lost camera, so the ring is whole when it goes.
    if (table_->captureEnqueue(camera_, f) != DC1394_SUCCESS) lost_ = true;
    // Releases a lost camera when this was its last held frame.
    releaseIfLostAndIdle();
    return FGR_OK;
}

uint32_t IidcCamera::discardFrames(const CFGCamera* cam) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    if (!open_) return FGR_NOTOPEN;
    // At most one ring's worth: a streaming camera fills buffers as they go back.
    for (uint32_t k = 0; k < params_[FGPAR_FRAMEBUFFERCOUNT]; ++k) {
        dc1394video_frame_t* f = nullptr;
        if (table_->captureDequeue(camera_, DC1394_CAPTURE_POLICY_POLL, &f) != DC1394_SUCCESS ||
            (f && table_->captureEnqueue(camera_, f) != DC1394_SUCCESS)) {
            markLost();
            return FGR_NOTCONNECTED;
        }
        if (!f) break;
    }
    return FGR_OK;
}

uint32_t IidcCamera::readRegister(const CFGCamera* cam, uint32_t address, uint32_t* value) {
    Lock lock(m_);
    if (!value) return FGR_NULLPOINTER;
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    // The 32-bit address is passed as a 64-bit offset for one quadlet. A failure gives
    // FGR_NOCAMERA without marking the camera lost.
    return table_->getRegisters(camera_, address, value, 1) == DC1394_SUCCESS ? FGR_OK : FGR_NOCAMERA;
}

uint32_t IidcCamera::writeRegister(const CFGCamera* cam, uint32_t address, uint32_t value) {
    Lock lock(m_);
    if (!connectedBy(cam)) return FGR_NOTCONNECTED;
    return table_->setRegisters(camera_, address, &value, 1) == DC1394_SUCCESS ? FGR_OK : FGR_NOCAMERA;
}

// ---- The table -------------------------------------------------------------

void useDc1394(const Dc1394Table* table) { IidcCamera::instance().useTable(table); }

}  // namespace fgiidc

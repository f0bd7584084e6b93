// A fake IIDC bus for FGCamera's libdc1394 table: cameras with Format 7
// mode 0 and features as a test describes them, a capture ring that streams
// freely while transmission is on, and a record of every call. Cameras can
// be unplugged and plugged again; waits on the capture's descriptor never
// sleep (a frame is there, arrives during the wait, or the time-out passes).
// Thread-safe: one mutex guards the bus.
#pragma once

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camera/fgiidc.h"

namespace fakedc {

// Limits and starting value of one camera feature; setting a value outside min..max, both ends
// included, fails, so with min 50 and max 205 the value 206 is refused.
struct FeatureSpec {
    dc1394feature_t id;
    uint32_t min, max, value;
    bool automatic = false;  // in auto mode at first
};

struct CameraSpec {
    uint64_t guid = 0;
    std::string vendor, model;
    uint32_t maxWidth = 0, maxHeight = 0;
    // Sizes and offsets set for a region must be multiples of these units; a position unit of 0
    // falls back to the size unit of the same axis.
    uint32_t unitWidth = 4, unitHeight = 2, unitLeft = 0, unitTop = 0;  // position units 0: the size units
    // The first coding is the one a camera starts in after reset.
    std::vector<dc1394color_coding_t> codings = {DC1394_COLOR_CODING_MONO8};
    dc1394color_filter_t filter = static_cast<dc1394color_filter_t>(0);
    uint32_t packetUnit = 4, packetMax = 4096, packetNow = 2048;
    // Added to each row's byte count to give the stride, so a producer must write rows at stride
    // and not at width.
    uint32_t rowPadding = 0;  // bytes after each row of a captured frame
    std::vector<FeatureSpec> features;
};

// A camera of the AVT kind the station is set up for.
inline CameraSpec marlinF145B2(uint64_t guid = 0x000A470100C0FFEEull) {
    CameraSpec s;
    s.guid = guid;
    s.vendor = "AVT";
    s.model = "Marlin F145B2";
    s.maxWidth = 1392;
    s.maxHeight = 1040;
    s.unitWidth = 2;
    s.unitHeight = 1;
    s.features = {{DC1394_FEATURE_BRIGHTNESS, 0, 1023, 16},
                  {DC1394_FEATURE_EXPOSURE, 50, 205, 80, true},
                  {DC1394_FEATURE_SHUTTER, 1, 4095, 300, true},
                  {DC1394_FEATURE_GAIN, 0, 680, 10}};
    return s;
}

inline CameraSpec guppyF046B(uint64_t guid = 0x000A470100D0F046ull) {
    CameraSpec s = marlinF145B2(guid);
    s.model = "Guppy F046B";
    s.maxWidth = 780;
    s.maxHeight = 582;
    return s;
}

// One recorded call: the name given to record() and its integer arguments, compared member by
// member.
struct Call {
    std::string name;
    std::vector<int64_t> args;
    bool operator==(const Call&) const = default;
};

// What a captured frame holds: the bytes of frame number `seq` in the
// coding, `stride` bytes a row.
using Producer = std::function<void(uint32_t seq, dc1394color_coding_t coding, uint32_t width, uint32_t height,
                                    uint32_t stride, uint8_t* image)>;

class Fake {
public:
    static Fake& get() {
        // Allocated once and never deleted, so the bus is not destroyed at program exit and every
        // static table function reaches the same instance.
        static Fake* fake = new Fake;
        return *fake;
    }

    // A fresh bus with these cameras plugged in.
    void reset(std::vector<CameraSpec> cameras) {
        // Dropping the old cameras also drops their handles, rings and registers; calls, the
        // producer, the stall flags and every counter go back to their start.
        std::lock_guard lock(m_);
        cams_.clear();
        for (auto& desc : cameras) {
            auto c = std::make_unique<Cam>();
            c->desc = desc;
            c->roiWidth = desc.maxWidth;
            c->roiHeight = desc.maxHeight;
            c->packet = desc.packetNow;
            c->coding = desc.codings.front();
            // A feature that starts in auto mode is stored with manual false, and the reverse.
            for (const auto& f : desc.features) c->features[f.id] = {f, !f.automatic};
            cams_.push_back(std::move(c));
        }
        calls_.clear();
        producer_ = pattern;
        stalled_ = arriveDuringWait_ = false;
        stats_ = {};
    }

    void unplug(uint64_t guid) { setPlugged(guid, false); }
    void plug(uint64_t guid) { setPlugged(guid, true); }
    // No frame is captured while stalled; with arriveDuringWait one arrives
    // during each wait on the descriptor.
    void stall(bool on, bool arriveDuringWait = false) {
        std::lock_guard lock(m_);
        stalled_ = on;
        arriveDuringWait_ = arriveDuringWait;
        // Turning the stall off refills every free buffer of a streaming camera at once, as if the
        // frames had queued up.
        for (auto& c : cams_) fill(*c);
    }
    void produce(Producer p) {
        std::lock_guard lock(m_);
        producer_ = std::move(p);
    }

    struct Stats {
        int contexts = 0;            // made and not freed
        int handles = 0;             // cameras made and not freed
        int lists = 0;               // lists made and not freed
        int rings = 0;               // captures set up and not stopped
        uint64_t dequeued = 0, enqueued = 0;
        uint64_t badEnqueues = 0;    // a frame that was not handed out
        uint64_t heldAtStop = 0;     // frames still out when a capture stopped
        uint32_t lastSeq = 0;        // frame number of the last frame dequeued
        std::vector<int> pollTimeouts;
    };
    Stats stats() {
        std::lock_guard lock(m_);
        return stats_;
    }
    std::vector<Call> calls() {
        std::lock_guard lock(m_);
        return calls_;
    }
    std::vector<Call> callsNamed(const std::string& name) {
        std::vector<Call> out;
        // Filters a copy taken under the lock, so this loop itself runs unlocked.
        for (auto& c : calls())
            if (c.name == name) out.push_back(c);
        return out;
    }
    void clearCalls() {
        std::lock_guard lock(m_);
        calls_.clear();
        // Only the call log and the poll time-outs are cleared; the other counters keep counting.
        stats_.pollTimeouts.clear();
    }
    // The raw bytes of frame `seq` as the default producer makes them: four
    // pictures in turn, so that a frame taken out of order shows.
    static uint8_t patternByte(uint32_t seq, uint32_t row, uint32_t col) {
        // Example: seq 5, row 16, col 1 gives 112 + 3 + 11 + 61 = 187; only the seq % 4 term
        // depends on the frame, so frames 1 and 5 are identical.
        return static_cast<uint8_t>((row * 7 + col * 3 + (row >> 4) * 11 + (seq % 4) * 61) & 0xFF);
    }
    // The current region of interest of a camera (width, height, left, top).
    std::vector<uint32_t> roi(uint64_t guid) {
        std::lock_guard lock(m_);
        for (auto& c : cams_)
            if (c->desc.guid == guid) return {c->roiWidth, c->roiHeight, c->left, c->top};
        // An unknown guid gives an empty vector rather than four zeros.
        return {};
    }
    uint32_t lastSeq() {
        std::lock_guard lock(m_);
        return stats_.lastSeq;
    }
    uint32_t featureValue(uint64_t guid, dc1394feature_t id) {
        std::lock_guard lock(m_);
        for (auto& c : cams_)
            if (c->desc.guid == guid) return c->features[id].desc.value;
        return 0;
    }

    const fgiidc::Dc1394Table& table() {
        // Positional aggregate initialisation, so this order follows the fields of
        // fgiidc::Dc1394Table.
        static const fgiidc::Dc1394Table t = {
            &create, &destroy, &enumerate, &freeList, &cameraNew, &cameraFree, &modeInfo, &featuresGet,
            &featureSetMode, &featureSetValue, &videoSetMode, &setRoi, &captureSetup, &captureStop, &captureFileno,
            &dequeue, &enqueue, &transmission, &getRegisters, &setRegisters, &pollFd,
        };
        return t;
    }

private:
    // A feature's current state; desc.value changes when a value is set, and manual follows the
    // last mode set.
    struct Feature {
        FeatureSpec desc;
        bool manual = false;
    };
    struct Slot {
        dc1394video_frame_t frame{};
        std::vector<uint8_t> image;
        // A buffer goes Free, then Ready once captured, then Out once dequeued, then Free again on
        // enqueue; capture stop drops every slot whatever its state.
        enum { Free, Ready, Out } state = Free;
    };
    struct Cam {
        CameraSpec desc;
        bool plugged = true;
        uint32_t roiWidth = 0, roiHeight = 0, left = 0, top = 0, packet = 0;
        dc1394color_coding_t coding = DC1394_COLOR_CODING_MONO8;
        // Keyed by feature id, so a spec listing one id twice keeps only the later entry.
        std::map<dc1394feature_t, Feature> features;
        // Control registers by byte offset; the map is empty until written.
        std::map<uint64_t, uint32_t> registers;
        // Every camera_new call adds its own handle here, so one camera can have several handles
        // at a time.
        std::vector<std::unique_ptr<dc1394camera_t>> handles;
        std::vector<std::unique_ptr<Slot>> ring;
        // Ready slots in the order they were captured, oldest at the front; dequeue takes from the
        // front.
        std::deque<Slot*> ready;
        bool transmitting = false;
        // Counts frames since reset and is not restarted by capture stop, so frame numbers keep
        // rising across captures.
        uint32_t nextSeq = 0;
    };
    using Lock = std::lock_guard<std::mutex>;

    static size_t rowBytes(dc1394color_coding_t coding, uint32_t width) {
        switch (coding) {
            // Bytes per row for the coding, e.g. YUV411 at 1392 pixels gives 2088 and YUV422 gives
            // 2784; any coding not listed counts one byte a pixel.
            case DC1394_COLOR_CODING_YUV411: return width * 3u / 2u;
            case DC1394_COLOR_CODING_YUV422: return width * 2u;
            case DC1394_COLOR_CODING_YUV444:
            case DC1394_COLOR_CODING_RGB8: return width * 3u;
            default: return width;
        }
    }
    static void pattern(uint32_t seq, dc1394color_coding_t coding, uint32_t width, uint32_t height, uint32_t stride,
                        uint8_t* image) {
        const size_t row = rowBytes(coding, width);
        // Writes only the row's pixel bytes; padding bytes past them stay as they were.
        for (uint32_t r = 0; r < height; ++r)
            for (uint32_t c = 0; c < row; ++c) image[static_cast<size_t>(r) * stride + c] = patternByte(seq, r, c);
    }

    void record(std::string name, std::vector<int64_t> args) { calls_.push_back({std::move(name), std::move(args)}); }

    Cam* byHandle(dc1394camera_t* h) {
        // Searches every camera, unplugged ones included, so callers check plugged themselves.
        for (auto& c : cams_)
            for (auto& own : c->handles)
                if (own.get() == h) return c.get();
        return nullptr;
    }

    // A feature of a camera on the bus, or null.
    Feature* featureOf(dc1394camera_t* h, dc1394feature_t id) {
        Cam* c = byHandle(h);
        // Null also for an unplugged camera, so feature calls fail while it is off the bus.
        if (!c || !c->plugged) return nullptr;
        const auto it = c->features.find(id);
        return it == c->features.end() ? nullptr : &it->second;
    }

    void setPlugged(uint64_t guid, bool on) {
        Lock lock(m_);
        for (auto& c : cams_)
            if (c->desc.guid == guid) {
                c->plugged = on;
                // Unplugging stops the stream, so plugging back in does not restart it until
                // transmission is switched on again; the ring and any frames already queued stay.
                if (!on) c->transmitting = false;
            }
    }

    void capture(Cam& c, Slot& s) {
        const uint32_t seq = c.nextSeq++;
        producer_(seq, c.coding, c.roiWidth, c.roiHeight, s.frame.stride, s.image.data());
        // The timestamp field carries the frame number, which dequeue copies into lastSeq.
        s.frame.timestamp = seq;  // kept to tell the frame number at dequeue
        s.state = Slot::Ready;
        c.ready.push_back(&s);
    }

    // A streaming camera fills every free buffer at once.
    void fill(Cam& c) {
        // A ring of 4 with transmission on is filled with frames 0 to 3 at once; each later
        // enqueue refills its slot with the next number.
        if (!c.transmitting || !c.plugged || stalled_) return;
        for (auto& s : c.ring)
            if (s->state == Slot::Free) capture(c, *s);
    }

    // ---- The table ----------------------------------------------------------
    static char contextToken;

    static dc1394_t* create() {
        Fake& f = get();
        Lock lock(f.m_);
        f.record("new", {});
        ++f.stats_.contexts;
        // Every context is the address of one shared token; destroy ignores its argument and only
        // counts.
        return reinterpret_cast<dc1394_t*>(&contextToken);
    }
    static void destroy(dc1394_t*) {
        Fake& f = get();
        Lock lock(f.m_);
        f.record("free", {});
        --f.stats_.contexts;
    }
    static dc1394error_t enumerate(dc1394_t*, dc1394camera_list_t** list) {
        Fake& f = get();
        Lock lock(f.m_);
        f.record("camera_enumerate", {});
        auto* l = new dc1394camera_list_t{0, nullptr};
        std::vector<uint64_t> guids;
        for (auto& c : f.cams_)
            if (c->plugged) guids.push_back(c->desc.guid);
        l->num = static_cast<uint32_t>(guids.size());
        // One extra entry so the array is never of size zero when no camera is plugged.
        l->ids = new dc1394camera_id_t[guids.size() + 1];
        for (size_t i = 0; i < guids.size(); ++i) l->ids[i] = {0, guids[i]};
        ++f.stats_.lists;
        *list = l;
        return DC1394_SUCCESS;
    }
    static void freeList(dc1394camera_list_t* l) {
        Fake& f = get();
        Lock lock(f.m_);
        // Freeing a list is counted but not recorded as a call.
        --f.stats_.lists;
        delete[] l->ids;
        delete l;
    }
    static dc1394camera_t* cameraNew(dc1394_t*, uint64_t guid) {
        Fake& f = get();
        Lock lock(f.m_);
        f.record("camera_new", {static_cast<int64_t>(guid)});
        for (auto& c : f.cams_)
            if (c->desc.guid == guid && c->plugged) {
                auto h = std::make_unique<dc1394camera_t>();
                h->guid = guid;
                // Vendor and model point into the camera's own strings, so they stay valid only as
                // long as reset keeps this camera.
                h->vendor = c->desc.vendor.data();
                h->model = c->desc.model.data();
                c->handles.push_back(std::move(h));
                ++f.stats_.handles;
                return c->handles.back().get();
            }
        return nullptr;
    }
    static void cameraFree(dc1394camera_t* h) {
        Fake& f = get();
        Lock lock(f.m_);
        f.record("camera_free", {});
        // A handle not found anywhere is only recorded; the handle counter is left alone.
        for (auto& c : f.cams_) {
            auto it = std::find_if(c->handles.begin(), c->handles.end(), [&](auto& p) { return p.get() == h; });
            if (it != c->handles.end()) {
                c->handles.erase(it);
                --f.stats_.handles;
            }
        }
    }
    static dc1394error_t modeInfo(dc1394camera_t* h, dc1394video_mode_t mode, dc1394format7mode_t* m) {
        Fake& f = get();
        Lock lock(f.m_);
        Cam* c = f.byHandle(h);
        // Mode info is refused for an unknown handle or an unplugged camera.
        if (!c || !c->plugged) return DC1394_FAILURE;
        *m = {};
        // Only Format 7 mode 0 is marked present, but the fields below are filled for any mode
        // asked.
        m->present = mode == DC1394_VIDEO_MODE_FORMAT7_0 ? DC1394_TRUE : DC1394_FALSE;
        m->size_x = c->roiWidth;
        m->size_y = c->roiHeight;
        m->pos_x = c->left;
        m->pos_y = c->top;
        m->max_size_x = c->desc.maxWidth;
        m->max_size_y = c->desc.maxHeight;
        m->unit_size_x = c->desc.unitWidth;
        m->unit_size_y = c->desc.unitHeight;
        m->unit_pos_x = c->desc.unitLeft;
        m->unit_pos_y = c->desc.unitTop;
        m->color_codings.num = static_cast<uint32_t>(c->desc.codings.size());
        for (size_t k = 0; k < c->desc.codings.size(); ++k) m->color_codings.codings[k] = c->desc.codings[k];
        m->color_coding = c->coding;
        m->packet_size = c->packet;
        m->unit_packet_size = c->desc.packetUnit;
        m->max_packet_size = c->desc.packetMax;
        m->color_filter = c->desc.filter;
        return DC1394_SUCCESS;
    }
    static dc1394error_t featuresGet(dc1394camera_t* h, dc1394featureset_t* all) {
        Fake& f = get();
        Lock lock(f.m_);
        Cam* c = f.byHandle(h);
        if (!c || !c->plugged) return DC1394_FAILURE;
        *all = {};
        // Every slot gets its id, but only features the camera has are marked available; the rest
        // stay zero.
        for (int k = 0; k < DC1394_FEATURE_NUM; ++k) all->feature[k].id = static_cast<dc1394feature_t>(DC1394_FEATURE_MIN + k);
        for (auto& [id, feat] : c->features) {
            // The set is indexed from the first feature id, so id DC1394_FEATURE_MIN sits at index
            // 0.
            dc1394feature_info_t& i = all->feature[id - DC1394_FEATURE_MIN];
            i.available = DC1394_TRUE;
            i.min = feat.desc.min;
            i.max = feat.desc.max;
            i.value = feat.desc.value;
            i.current_mode = feat.manual ? DC1394_FEATURE_MODE_MANUAL : DC1394_FEATURE_MODE_AUTO;
            i.modes.num = 2;
            i.modes.modes[0] = DC1394_FEATURE_MODE_MANUAL;
            i.modes.modes[1] = DC1394_FEATURE_MODE_AUTO;
        }
        return DC1394_SUCCESS;
    }
    static dc1394error_t featureSetMode(dc1394camera_t* h, dc1394feature_t id, dc1394feature_mode_t mode) {
        Fake& f = get();
        Lock lock(f.m_);
        f.record("feature_set_mode", {id, mode});
        Feature* feat = f.featureOf(h, id);
        if (!feat) return DC1394_FAILURE;
        // Any mode other than manual, one-push included, is stored as auto.
        feat->manual = mode == DC1394_FEATURE_MODE_MANUAL;
        return DC1394_SUCCESS;
    }
    static dc1394error_t featureSetValue(dc1394camera_t* h, dc1394feature_t id, uint32_t v) {
        Fake& f = get();
        Lock lock(f.m_);
        f.record("feature_set_value", {id, v});
        Feature* feat = f.featureOf(h, id);
        // The value is checked against the feature's limits but not against its mode, so it can be
        // set while the feature is in auto.
        if (!feat || v < feat->desc.min || v > feat->desc.max) return DC1394_FAILURE;
        feat->desc.value = v;
        return DC1394_SUCCESS;
    }
    static dc1394error_t videoSetMode(dc1394camera_t* h, dc1394video_mode_t mode) {
        Fake& f = get();
        Lock lock(f.m_);
        f.record("video_set_mode", {mode});
        Cam* c = f.byHandle(h);
        // Only checks the mode; nothing about the camera changes.
        return c && c->plugged && mode == DC1394_VIDEO_MODE_FORMAT7_0 ? DC1394_SUCCESS : DC1394_FAILURE;
    }
    static dc1394error_t setRoi(dc1394camera_t* h, dc1394video_mode_t mode, dc1394color_coding_t coding, int32_t packet,
                                int32_t left, int32_t top, int32_t width, int32_t height) {
        Fake& f = get();
        Lock lock(f.m_);
        f.record("format7_set_roi", {mode, coding, packet, left, top, width, height});
        Cam* c = f.byHandle(h);
        // The region can't change while a capture is set up, since the ring's buffers were sized
        // for the old one.
        if (!c || !c->plugged || c->ring.size()) return DC1394_FAILURE;
        const CameraSpec& s = c->desc;
        // With the default spec's units, left must be a multiple of 4 and top of 2, or of 2 and 1
        // for the preset cameras.
        const uint32_t ul = s.unitLeft ? s.unitLeft : s.unitWidth, ut = s.unitTop ? s.unitTop : s.unitHeight;
        // Example for the 1392 by 1040 preset: width 1392 at left 0 fits; left 1 fails the unit
        // test; left 2 with width 1392 ends at 1394, past the maximum, and fails.
        const bool fits = width > 0 && height > 0 && left >= 0 && top >= 0 && width % s.unitWidth == 0 &&
                          height % s.unitHeight == 0 && left % ul == 0 && top % ut == 0 &&
                          uint32_t(left + width) <= s.maxWidth && uint32_t(top + height) <= s.maxHeight &&
                          std::count(s.codings.begin(), s.codings.end(), coding) == 1;
        if (!fits) return DC1394_FAILURE;
        c->roiWidth = width;
        c->roiHeight = height;
        c->left = left;
        c->top = top;
        c->coding = coding;
        // A packet size of zero or less keeps the one in use.
        if (packet > 0) c->packet = packet;
        return DC1394_SUCCESS;
    }
    static dc1394error_t captureSetup(dc1394camera_t* h, uint32_t buffers, uint32_t flags) {
        Fake& f = get();
        Lock lock(f.m_);
        f.record("capture_setup", {buffers, flags});
        Cam* c = f.byHandle(h);
        // Fails on zero buffers or when a ring already exists, so a second setup needs a stop
        // first.
        if (!c || !c->plugged || c->ring.size() || buffers == 0) return DC1394_FAILURE;
        const uint32_t stride =
            static_cast<uint32_t>(rowBytes(c->coding, c->roiWidth)) + c->desc.rowPadding;
        for (uint32_t k = 0; k < buffers; ++k) {
            auto s = std::make_unique<Slot>();
            s->image.assign(static_cast<size_t>(stride) * c->roiHeight, 0);
            dc1394video_frame_t& fr = s->frame;
            // The frame points into the slot's own vector, which is sized once here and not
            // resized, so the pointer stays valid until capture stop.
            fr.image = s->image.data();
            fr.size[0] = c->roiWidth;
            fr.size[1] = c->roiHeight;
            fr.position[0] = c->left;
            fr.position[1] = c->top;
            fr.color_coding = c->coding;
            fr.color_filter = c->desc.filter;
            fr.yuv_byte_order = DC1394_BYTE_ORDER_UYVY;
            fr.data_depth = 8;
            fr.stride = stride;
            fr.video_mode = DC1394_VIDEO_MODE_FORMAT7_0;
            fr.image_bytes = static_cast<uint32_t>(s->image.size());
            fr.total_bytes = s->image.size();
            fr.camera = h;
            // The id is the buffer's index in the ring, 0 up to buffers minus 1.
            fr.id = k;
            c->ring.push_back(std::move(s));
        }
        ++f.stats_.rings;
        return DC1394_SUCCESS;
    }
    static dc1394error_t captureStop(dc1394camera_t* h) {
        Fake& f = get();
        Lock lock(f.m_);
        f.record("capture_stop", {});
        Cam* c = f.byHandle(h);
        // No plugged check, so a capture can be stopped on an unplugged camera.
        if (!c || c->ring.empty()) return DC1394_FAILURE;
        // Frames a caller still holds are counted before the ring, and with it their memory, is
        // dropped.
        for (auto& s : c->ring) f.stats_.heldAtStop += s->state == Slot::Out;
        c->ring.clear();
        c->ready.clear();
        c->transmitting = false;
        --f.stats_.rings;
        return DC1394_SUCCESS;
    }
    static int captureFileno(dc1394camera_t*) { return 1000; }
    static dc1394error_t dequeue(dc1394camera_t* h, dc1394capture_policy_t policy, dc1394video_frame_t** out) {
        Fake& f = get();
        Lock lock(f.m_);
        *out = nullptr;
        Cam* c = f.byHandle(h);
        // Only the poll policy is served; any other policy fails.
        if (!c || !c->plugged || c->ring.empty() || policy != DC1394_CAPTURE_POLICY_POLL) return DC1394_FAILURE;
        // No frame ready is a success with a null frame, not an error.
        if (c->ready.empty()) return DC1394_SUCCESS;
        Slot* s = c->ready.front();
        c->ready.pop_front();
        s->state = Slot::Out;
        // With four frames ready, taking the first reports 3 behind.
        s->frame.frames_behind = static_cast<uint32_t>(c->ready.size());
        ++f.stats_.dequeued;
        f.stats_.lastSeq = static_cast<uint32_t>(s->frame.timestamp);
        *out = &s->frame;
        return DC1394_SUCCESS;
    }
    static dc1394error_t enqueue(dc1394camera_t* h, dc1394video_frame_t* frame) {
        Fake& f = get();
        Lock lock(f.m_);
        // Every enqueue is counted, failed ones too.
        ++f.stats_.enqueued;
        Cam* c = f.byHandle(h);
        if (!c) return DC1394_FAILURE;
        for (auto& s : c->ring)
            if (&s->frame == frame && s->state == Slot::Out) {
                s->state = Slot::Free;
                // On an unplugged camera the slot still goes back to Free, but the call fails and
                // nothing is refilled.
                if (!c->plugged) return DC1394_FAILURE;
                f.fill(*c);
                return DC1394_SUCCESS;
            }
        // Reached for a frame not from this ring or one not currently Out, e.g. the same frame
        // enqueued twice.
        ++f.stats_.badEnqueues;
        return DC1394_FAILURE;
    }
    static dc1394error_t transmission(dc1394camera_t* h, dc1394switch_t on) {
        Fake& f = get();
        Lock lock(f.m_);
        f.record("video_set_transmission", {on});
        Cam* c = f.byHandle(h);
        if (!c || !c->plugged) return DC1394_FAILURE;
        // Switching off stops new captures but leaves frames already ready in the queue.
        c->transmitting = on == DC1394_ON;
        f.fill(*c);
        return DC1394_SUCCESS;
    }
    static dc1394error_t getRegisters(dc1394camera_t* h, uint64_t offset, uint32_t* values, uint32_t n) {
        Fake& f = get();
        Lock lock(f.m_);
        Cam* c = f.byHandle(h);
        if (!c || !c->plugged) return DC1394_FAILURE;
        // Registers lie 4 bytes apart; one never written reads as 0 and is added to the map by the
        // read.
        for (uint32_t k = 0; k < n; ++k) values[k] = c->registers[offset + 4 * k];
        return DC1394_SUCCESS;
    }
    static dc1394error_t setRegisters(dc1394camera_t* h, uint64_t offset, const uint32_t* values, uint32_t n) {
        Fake& f = get();
        Lock lock(f.m_);
        // Records the offset and only the first value written, or 0 when n is 0.
        f.record("set_control_registers", {static_cast<int64_t>(offset), n ? values[0] : 0});
        Cam* c = f.byHandle(h);
        if (!c || !c->plugged) return DC1394_FAILURE;
        for (uint32_t k = 0; k < n; ++k) c->registers[offset + 4 * k] = values[k];
        return DC1394_SUCCESS;
    }
    // Never sleeps: the time-out is only recorded, and the result is decided from the bus state at
    // the moment of the call.
    static int pollFd(struct pollfd* fds, nfds_t n, int timeoutMs) {
        Fake& f = get();
        Lock lock(f.m_);
        f.stats_.pollTimeouts.push_back(timeoutMs);
        // Only the first descriptor's events are written, whatever n is.
        fds[0].revents = 0;
        for (auto& c : f.cams_) {
            // Cameras without a capture are skipped; the first camera with a ring that is
            // unplugged or has a frame decides the result.
            if (c->ring.empty()) continue;
            // An unplugged camera with a capture shows up as an error and hang-up on the
            // descriptor.
            if (!c->plugged) {
                fds[0].revents = POLLERR | POLLHUP;
                return 1;
            }
            // Brings in at most one frame per camera per wait, only when none is waiting; stalled_
            // is not checked here, so a stalled bus with arriveDuringWait still delivers one frame
            // each wait.
            if (c->ready.empty() && f.arriveDuringWait_ && c->transmitting)
                for (auto& s : c->ring)
                    if (s->state == Slot::Free) {
                        f.capture(*c, *s);
                        break;
                    }
            if (!c->ready.empty()) {
                fds[0].revents = POLLIN;
                return 1;
            }
        }
        return 0;  // the time-out passed
    }

    std::mutex m_;
    std::vector<std::unique_ptr<Cam>> cams_;
    std::vector<Call> calls_;
    // Fills each captured frame; reset puts back pattern.
    Producer producer_ = pattern;
    // stalled_ blocks fill; arriveDuringWait_ lets a wait capture one frame all the same.
    bool stalled_ = false, arriveDuringWait_ = false;
    Stats stats_;
};

// Only the token's address is used, as the context pointer create returns.
inline char Fake::contextToken = 0;

}  // namespace fakedc

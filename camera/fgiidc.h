// The IIDC camera behind FGCamera: real FireWire and USB cameras reached
// through libdc1394. Every libdc1394 call (and the wait on the capture's file
// descriptor) goes through one table of functions; the library fills it with
// the real ones, and a test may put a table of its own in their place.
#pragma once

#include <poll.h>

#include <cstdint>

#include <dc1394/dc1394.h>

#include "FGCamera.h"

namespace fgiidc {

struct Dc1394Table {
    dc1394_t* (*create)();
    void (*destroy)(dc1394_t*);
    dc1394error_t (*enumerate)(dc1394_t*, dc1394camera_list_t**);
    void (*freeList)(dc1394camera_list_t*);
    dc1394camera_t* (*cameraNew)(dc1394_t*, uint64_t guid);
    void (*cameraFree)(dc1394camera_t*);
    dc1394error_t (*format7ModeInfo)(dc1394camera_t*, dc1394video_mode_t, dc1394format7mode_t*);
    dc1394error_t (*featuresGet)(dc1394camera_t*, dc1394featureset_t*);
    dc1394error_t (*featureSetMode)(dc1394camera_t*, dc1394feature_t, dc1394feature_mode_t);
    dc1394error_t (*featureSetValue)(dc1394camera_t*, dc1394feature_t, uint32_t);
    dc1394error_t (*videoSetMode)(dc1394camera_t*, dc1394video_mode_t);
    dc1394error_t (*format7SetRoi)(dc1394camera_t*, dc1394video_mode_t, dc1394color_coding_t, int32_t packetSize,
                                   int32_t left, int32_t top, int32_t width, int32_t height);
    dc1394error_t (*captureSetup)(dc1394camera_t*, uint32_t buffers, uint32_t flags);
    dc1394error_t (*captureStop)(dc1394camera_t*);
    int (*captureFileno)(dc1394camera_t*);
    dc1394error_t (*captureDequeue)(dc1394camera_t*, dc1394capture_policy_t, dc1394video_frame_t**);
    dc1394error_t (*captureEnqueue)(dc1394camera_t*, dc1394video_frame_t*);
    dc1394error_t (*videoSetTransmission)(dc1394camera_t*, dc1394switch_t);
    dc1394error_t (*getRegisters)(dc1394camera_t*, uint64_t offset, uint32_t* values, uint32_t count);
    dc1394error_t (*setRegisters)(dc1394camera_t*, uint64_t offset, const uint32_t* values, uint32_t count);
    int (*poll)(struct pollfd*, nfds_t, int timeoutMs);
};

// The table filled with libdc1394's functions and poll(2).
FGCAMERA_API const Dc1394Table& realDc1394();

// Puts a table in place of the one in use (null: the real one again). A
// camera connected through the old table is let go through it first, and
// the next module start makes its context through the new one.
FGCAMERA_API void useDc1394(const Dc1394Table* table);

}  // namespace fgiidc

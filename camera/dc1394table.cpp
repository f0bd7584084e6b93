// The libdc1394 functions the IIDC camera calls, in one table.
#include "camera/fgiidc.h"

namespace fgiidc {

// A function-local static, built once on the first call; its entries fill Dc1394Table's fields in
// declaration order, so this list must keep that order.
const Dc1394Table& realDc1394() {
    static const Dc1394Table table = {
        dc1394_new,
        dc1394_free,
        dc1394_camera_enumerate,
        dc1394_camera_free_list,
        dc1394_camera_new,
        dc1394_camera_free,
        dc1394_format7_get_mode_info,
        dc1394_feature_get_all,
        dc1394_feature_set_mode,
        dc1394_feature_set_value,
        dc1394_video_set_mode,
        dc1394_format7_set_roi,
        dc1394_capture_setup,
        dc1394_capture_stop,
        dc1394_capture_get_fileno,
        dc1394_capture_dequeue,
        dc1394_capture_enqueue,
        dc1394_video_set_transmission,
        dc1394_get_control_registers,
        dc1394_set_control_registers,
        ::poll,
    };
    // Every call returns the same table, which lives until the process ends.
    return table;
}

}  // namespace fgiidc

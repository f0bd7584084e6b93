// SCR_SETWINDOWTASK: gives a window its task, runs it and hands the results
// back in millimetres and degrees; task -1 repeats the last call.
#include <cmath>
#include <optional>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "measure/tasks.h"
#include "platform/profile.h"
#include "station/scr_common.h"

namespace scr {

namespace {

constexpr int32_t kRepeatLastCall = -1;

// LastWindowTaskCall: kept by every call, also by the ones that are refused.
struct LastWindowTaskCall {
    int32_t nr = 0;
    int32_t task = 0;
    int32_t snl = 0;
    double kx = 0.0;
    double ky = 0.0;
};
LastWindowTaskCall g_last;  // library lock

struct TaskOutputs {
    float* r;
    float* mpx;
    float* mpy;
    float* kx;
    float* ky;
    float* wi1;
    float* wi2;
    void zeroAll() const {
        for (float* out : {r, mpx, mpy, kx, ky, wi1, wi2}) put(out, 0.0f);
    }
    void zeroAllButReference() const {
        for (float* out : {r, mpx, mpy, wi1, wi2}) put(out, 0.0f);
    }
};

bool isDistanceTask(int32_t task) {
    return task == tasks::kx_xAbs || task == tasks::kx_yAbs || task == tasks::kx_XMittelPixel ||
           task == tasks::kx_YMittelPixel;
}

void putOutputs(const tasks::TaskOutputs& task, const TaskOutputs& out) {
    const auto putIf = [](float* to, const std::optional<float>& v) {
        if (v) put(to, *v);
    };
    putIf(out.r, task.radius);
    putIf(out.mpx, task.centreX);
    putIf(out.mpy, task.centreY);
    putIf(out.kx, task.x);
    putIf(out.ky, task.y);
    putIf(out.wi1, task.angle1);
    putIf(out.wi2, task.angle2);
}

int32_t SetWindowTask(int32_t nr, int32_t task, int32_t snl, const TaskOutputs& out) {
    kxb::LibGuard guard;
    // The task and the view after it read the settings file once.
    plat::ProfileReadScope settingsRead;
    if (task == kRepeatLastCall) {
        nr = g_last.nr;
        task = g_last.task;
        snl = g_last.snl;
        put(out.kx, g_last.kx);
        put(out.ky, g_last.ky);
    } else {
        g_last = {nr, task, snl, out.kx ? *out.kx : 0.0, out.ky ? *out.ky : 0.0};
    }
    scro::ScreenObjectSlot* w = scro::Slot(nr);
    if (!w) return kBadNumber;
    if (!w->inUse || w->kind != scro::kMeasuringWindow) return kNotAWindow;

    tasks::ReferencePoint ref;
    if (isDistanceTask(task)) {
        // The reference point is the caller's kx, ky (centred display pixels).
        // The window's measured point holds it from now on, so a later task
        // with the flag bit hands it back, divided by 1000 like a point.
        ref.x = out.kx ? *out.kx : static_cast<float>(g_last.kx);
        ref.y = out.ky ? *out.ky : static_cast<float>(g_last.ky);
        if (!finite(ref.x) || !finite(ref.y)) return kFailed;
        out.zeroAllButReference();
        w->edgeX = ref.x;
        w->edgeY = ref.y;
    } else {
        out.zeroAll();
    }
    w->task = task;
    w->taskParam = snl;
    tasks::TaskOutputs results;
    const int32_t result = tasks::RunWindowTask(nr, &results, ref);
    if (result == kOk) putOutputs(results, out);
    RedisplayUnlessLive();
    return result;
}

}  // namespace

}  // namespace scr

extern "C" {

ZVK_KXBD_API int32_t SCR_SETWINDOWTASK(int32_t nr, int32_t task, int32_t snl, float* r, float* mpx, float* mpy,
                                       float* kx, float* ky, float* wi1, float* wi2) {
    const scr::TaskOutputs out{r, mpx, mpy, kx, ky, wi1, wi2};
    try {
        return scr::SetWindowTask(nr, task, snl, out);
    } catch (...) {
        out.zeroAll();
        exinfo::LogException("SCR_SetWindowTask");
        return scr::kTaskException;
    }
}

}  // extern "C"

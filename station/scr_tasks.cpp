// SCR_SETWINDOWTASK: gives a window its task, runs it and hands the results
// back in millimetres and degrees; task -1 repeats the last call.
#include <cmath>

#include "ZVK_KXBd.h"
#include "measure/scro.h"
#include "measure/tasks.h"
#include "station/scr_common.h"

namespace scr {

namespace {

// The task number without the flag bit 0x80 chooses which outputs a task fills.
constexpr int32_t kTaskNumberBits = 0x7F;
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

void putCircle(const TaskOutputs& out) {
    const tasks::CircleResult circle = tasks::GetCircleResult(scro::Store().currentCircle);
    put(out.r, circle.radius);
    put(out.mpx, circle.centreX);
    put(out.mpy, circle.centreY);
}

void putEdgePoint(const TaskOutputs& out, const scro::ScreenObjectSlot& w) {
    put(out.kx, w.edgeX / 1000.0);
    put(out.ky, w.edgeY / 1000.0);
}

// The outputs of a successful task, by its number without the flag bit.
void fillOutputs(int32_t task, const scro::ScreenObjectSlot& w, const TaskOutputs& out) {
    switch (task & kTaskNumberBits) {
        case tasks::kx_Winkel:
            put(out.wi1, w.angle1);
            put(out.wi2, w.angle2);
            break;
        case tasks::kx_Radien:
        case tasks::kx_RadienAlle:
            putCircle(out);
            break;
        case tasks::kx_Kanten:
        case tasks::kx_KugelH:
        case tasks::kx_KugelV:
            putEdgePoint(out, w);
            break;
        case tasks::kx_Schnittpunkt:
            put(out.wi1, w.angle1);
            put(out.wi2, w.angle2);
            putEdgePoint(out, w);
            break;
        case tasks::kx_W1X:
        case tasks::kx_W1Y:
            put(out.wi1, w.angle1);
            putEdgePoint(out, w);
            break;
        case tasks::kx_W2X:
        case tasks::kx_W2Y:
            put(out.wi2, w.angle2);
            putEdgePoint(out, w);
            break;
        case tasks::kx_xAbs:
            put(out.kx, w.distance);
            break;
        case tasks::kx_yAbs:
            put(out.ky, w.distance);
            break;
        case tasks::kx_RadiusTool:
            putCircle(out);
            putEdgePoint(out, w);
            break;
        case tasks::kx_1Winkel:
            put(out.wi1, w.angle1);
            put(out.wi2, 0.0f);
            break;
        default:  // 11, 12 and numbers above 16: the zeroed outputs stay
            break;
    }
}

int32_t SetWindowTask(int32_t nr, int32_t task, int32_t snl, const TaskOutputs& out) {
    kxb::LibGuard guard;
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

    if (isDistanceTask(task)) {
        // The reference point is the caller's kx, ky (centred display pixels).
        const double kx = out.kx ? *out.kx : static_cast<float>(g_last.kx);
        const double ky = out.ky ? *out.ky : static_cast<float>(g_last.ky);
        if (!finite(kx) || !finite(ky)) return kFailed;
        out.zeroAllButReference();
        w->edgeX = kx;
        w->edgeY = ky;
    } else {
        out.zeroAll();
    }
    w->task = task;
    w->taskParam = snl;
    const int32_t result = tasks::RunWindowTask(nr);
    if (result == kOk) fillOutputs(task, *scro::Slot(nr), out);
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

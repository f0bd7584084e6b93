// The picture control's two timers and the library procedures it starts.
//
// The measure timer ticks every 100 ms; while the auto-measure is on, each
// tick runs the six edge and distance tasks on one large measuring window,
// keeps the task whose result point lies nearest the origin of the
// millimetre system, runs it again so that its result objects stay on the
// window and reports it to the host. The LED timer repeats the check of the
// reference picture until it succeeds, then slows down to every 10 s.
// LightTest runs the interactive lighting adjustment and CalibrateHole the
// pixel-size calibration; both pump the host's messages while they run, so
// the host's handlers (and with them the control's destruction) can run
// inside them. While either runs, Escape ends it wherever the keyboard focus
// is in the host's window; the window closing ends the calibration through
// the library's exit request and the lighting adjustment through the
// program's close request. No exception leaves a tick or a procedure: each
// is logged.
#include <QByteArray>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <cmath>

#include "ZVK_KXBd.h"
#include "components/campic.h"
#include "components/host_window_watch.h"
#include "platform/exceptioninfo.h"
#include "platform/hooks.h"

namespace kxocx {

namespace {

constexpr int32_t kLiveSource = 1;
constexpr int32_t kMeasuringWindowCorner1 = 10;   // display points
constexpr int32_t kMeasuringWindowCorner2 = 500;
constexpr int32_t kMeasuringWindowColour = 0x00FF00;  // green
constexpr float kNotMeasuredYet = 10000.0f;  // task results after switching on
constexpr float kFailedResult = 99999.0f;    // task results of a failed task
constexpr double kNoMinimum = 99999.0;
constexpr int32_t kNoUsableEdge = 406;
constexpr int32_t kTaskCodeTwo = 2;  // ends the tick like a missing edge
constexpr int32_t kMaxDarkPixels = 32;     // more: the lighting is off, no LED test
constexpr int kLedIntervalAfterSuccess = 10000;  // ms
constexpr size_t kLightTextSize = 255;

// The six tasks of the auto-measure tick, in the order they run.
constexpr Txask_t kMeasureTasks[] = {kx_Kanten, kx_Schnittpunkt, kx_W1X, kx_W2X, kx_W1Y, kx_W2Y};

// Watches the whole application while a procedure of the control runs: the
// Escape key wherever the keyboard focus is in the host's window feeds the
// Escape state the procedure watches (and goes no further), and the host's
// window closing or being destroyed raises the library request given (the
// exit request for the calibration, the program's close request for the
// lighting adjustment). A minimized (hidden) window leaves the procedure
// running.
class ProcedureWatch : public HostWindowWatch {
public:
    ProcedureWatch(QWidget* control, int32_t (*whenWindowGoes)()) :
        HostWindowWatch(control, WindowGone::closed), whenWindowGoes_(whenWindowGoes) {}
    ~ProcedureWatch() override {
        // A press whose release the procedure's end kept from us: the key
        // is not left down for the next procedure.
        if (pressed_) plat::setEscapeDown(false);
    }

protected:
    bool escapeKey(const QKeyEvent& key) override {
        if (!key.isAutoRepeat()) {
            pressed_ = key.type() == QEvent::KeyPress;
            plat::setEscapeDown(pressed_);
        }
        return true;
    }
    void windowGone() override { whenWindowGoes_(); }

private:
    int32_t (*whenWindowGoes_)();
    bool pressed_ = false;
};

}  // namespace

TKamPic::PumpingScope::PumpingScope(TKamPic* control) : control_(control) { ++control->pumping_; }

TKamPic::PumpingScope::~PumpingScope() {
    if (control_) --control_->pumping_;
}

void TKamPic::setAutoMeassure(int32_t value) {
    try {
        if (value != 0) {
            {
                const PumpingScope pumping(this);
                SCR_SELECTSOURCE(kLiveSource);
            }
            AutoMeassure_ = -1;
            autoMeasureWindow_ = ScreenObject{};
            autoMeasureWindow_.Typ = kx_Window;
            autoMeasureWindow_.xs = kMeasuringWindowCorner1;
            autoMeasureWindow_.ys = kMeasuringWindowCorner1;
            autoMeasureWindow_.xe = kMeasuringWindowCorner2;
            autoMeasureWindow_.ye = kMeasuringWindowCorner2;
            autoMeasureWindow_.newrgb = kMeasuringWindowColour;
            CreateObject(autoMeasureWindow_);
            measuringWindow_ = autoMeasureWindow_.nr;
            taskKx_.fill(kNotMeasuredYet);
            taskKy_.fill(kNotMeasuredYet);
            measureTimer_->start();
        } else {
            measureTimer_->stop();
            AutoMeassure_ = 0;
            SCR_INITIALIZE();  // deletes every object, the measuring window included
        }
    } catch (...) {
        exinfo::LogException("setAutomeassure");
    }
}

void TKamPic::measureTick() {
    try {
        if (AutoMeassure_ != -1 || pumping_ > 0) return;
        const PumpingScope pumping(this);
        // The window's result objects are not drawn while the tasks run.
        SCR_HIDERESULTS();
        Txask_t best = kMeasureTasks[0];
        for (const Txask_t t : kMeasureTasks) {
            best = t;
            const int32_t code = SCR_SETWINDOWTASK(measuringWindow_, t, -1, &taskR_, &taskMpx_, &taskMpy_,
                                                   &taskKx_[t], &taskKy_[t], &taskWi1_, &taskWi2_);
            if (code == 0) continue;
            taskKx_[t] = kFailedResult;
            taskKy_[t] = kFailedResult;
            // No usable edge: nothing is shown or reported; a later tick shows the results.
            if (code == kNoUsableEdge || code == kTaskCodeTwo) return;
            break;  // the later tasks keep their results from earlier ticks
        }

        // The task nearest the origin; the first of equal distances wins and a
        // failed task (99999 in both results) is never chosen.
        double minimum = kNoMinimum;
        bool chosen = false;
        for (const Txask_t t : kMeasureTasks) {
            const long double x = taskKx_[t], y = taskKy_[t];
            const double d = static_cast<double>(std::sqrt(x * x + y * y));
            if (d < minimum) {
                best = t;
                minimum = d;
                chosen = true;
            }
        }
        SCR_SHOWRESULTS();
        // Every task has failed since switching on: there is nothing to run
        // again or to report.
        if (!chosen) return;

        int32_t state = SCR_SETWINDOWTASK(measuringWindow_, best, -1, &taskR_, &taskMpx_, &taskMpy_, &finalKx_,
                                          &finalKy_, &taskWi1_, &taskWi2_);
        SCR_SHOWRESULTS();
        int32_t dummy = 0;
        int32_t typ = best;
        float xr = finalKx_, yr = finalKy_;
        Q_EMIT OnMeassureResult(dummy, typ, state, xr, yr);
    } catch (...) {
        exinfo::LogException("CTimerEvent");
    }
}

bool TKamPic::TestLED() {
    try {
        if (ready_ == 0) return false;
        int32_t dark = KXB_GETBLACKPIXELS();
        if (dark > kMaxDarkPixels) {
            int32_t state = -1;
            Q_EMIT OnLEDTestResult(dark, state);
            return false;
        }
        // The lighting is on: take the reference picture.
        int32_t state = 0;
        {
            const PumpingScope pumping(this);
            state = KX_LEDTEST();
        }
        const bool ok = state == 0;
        if (ok) LEDTested_ = true;
        Q_EMIT OnLEDTestResult(dark, state);
        return ok;
    } catch (...) {
        exinfo::LogException("TestLED");
        return false;
    }
}

void TKamPic::setAutoLEDTest(bool value) {
    AutoLEDTest_ = value;
    if (value) {
        connect(ledTimer_, &QTimer::timeout, this, &TKamPic::ledTick, Qt::UniqueConnection);
        ledTimer_->start();
    } else {
        ledTimer_->stop();
    }
}

void TKamPic::ledTick() {
    try {
        if (pumping_ > 0) return;
        // The host's result handler may destroy the control.
        const QPointer<TKamPic> self(this);
        const bool ok = TestLED();
        if (self && ok) ledTimer_->setInterval(kLedIntervalAfterSuccess);
    } catch (...) {
        exinfo::LogException("TestLED");
    }
}

void TKamPic::setLightTest(bool value) {
    LightTest_ = value;
    if (ready_ == 0) return;
    try {
        if (value) {
            // True again while the adjustment runs (a host's click that arrived
            // while it pumped) starts no second adjustment inside the first,
            // and takes none of the requests meant for the running one.
            if (lightAdjusting_) return;
            // Requests made before the adjustment are not the operator's answer.
            IO_ISEXIT();
            IO_ISOK();
            int32_t status = 0;
            char text[kLightTextSize] = {};
            const QPointer<TKamPic> self(this);
            lightAdjusting_ = true;
            const PumpingScope pumping(this);
            // The host's window closing is the program closing: the
            // adjustment then ends at once on the close request, without the
            // automatic source setting that follows an OK.
            const ProcedureWatch watch(this, &IO_CLOSEPROC);
            // Returns only when the adjustment ends; it pumps the host's
            // messages meanwhile, so nothing of the control but the flags is
            // touched after it, and that only while the control lives.
            KX_LIGHTNINGADJUST(&status, text);
            if (!self) return;
            // Ended, however it ended (Escape, OK, the window closing): the
            // property says so, and the host's next True starts it again.
            lightAdjusting_ = false;
            LightTest_ = false;
        } else {
            IO_OKPROC();  // ends a running adjustment
        }
    } catch (...) {
        exinfo::LogException("setLightTest");
    }
}

int32_t TKamPic::CalibrateHole(float& cx, float& cy, int32_t& act, QString& actval) {
    try {
        const QByteArray text = actval.toUtf8();
        const PumpingScope pumping(this);
        const ProcedureWatch watch(this, &IO_EXITPROC);
        return KX_CALIBRATE2(cx, cy, &act, text.constData());
    } catch (...) {
        exinfo::LogException("CalibrateHole");
        return -2;
    }
}

}  // namespace kxocx

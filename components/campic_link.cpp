// How the picture control is found by its number (MyAddr) and how it works
// with a linked overview navigator.
#include <QMutex>
#include <QMutexLocker>

#include <limits>
#include <map>

#include "components/campic.h"
#include "components/overview.h"

namespace kxocx {

namespace {

// The live picture controls by number. Numbers count up from 1 and are never
// given twice while the process runs; once they are used up, a control gets
// 0, which links nothing.
struct LiveControls {
    QMutex mutex;
    std::map<intptr_t, TKamPic*> byNumber;
    intptr_t lastNumber = 0;
};

LiveControls& liveControls() {
    static LiveControls* controls = new LiveControls;  // outlives every control
    return *controls;
}

}  // namespace

void TKamPic::enrolLive() {
    LiveControls& live = liveControls();
    QMutexLocker lock(&live.mutex);
    if (live.lastNumber == std::numeric_limits<int32_t>::max()) {
        MyAddr_ = 0;
        return;
    }
    MyAddr_ = ++live.lastNumber;
    live.byNumber[MyAddr_] = this;
}

void TKamPic::withdrawLive() {
    LiveControls& live = liveControls();
    QMutexLocker lock(&live.mutex);
    live.byNumber.erase(MyAddr_);
}

TKamPic* TKamPic::liveControl(intptr_t number) {
    if (number == 0) return nullptr;
    LiveControls& live = liveControls();
    QMutexLocker lock(&live.mutex);
    const auto it = live.byNumber.find(number);
    return it == live.byNumber.end() ? nullptr : it->second;
}

TOverViewPic* TKamPic::overview() const { return overview_; }

int32_t TKamPic::overviewWindow() const {
    return overview_ ? static_cast<int32_t>(overview_->PicHandle()) : windowId();
}

void TKamPic::followMagnification() {
    if (!overview_ || !overview_->InvisibleOn1()) return;
    overview_->setVisible(scaleCode_ <= 0 && magnification_ > 1);
}

}  // namespace kxocx

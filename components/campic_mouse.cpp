// The mouse interaction of the picture control: the cursor cross follows the
// pointer, and a host's by-mouse method arms the control so that the
// operator's next press, drag, click and release create, select, move,
// resize or deselect a screen object through the object operations on the
// control's pending object. Every pointer movement and button change is also
// reported to the host. Everything runs on the host's thread; a by-mouse
// method waits in a nested message loop, and the mouse reactions run inside
// it.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>

#include <cmath>
#include <cstddef>

#include "ZVK_KXBd.h"
#include "components/campic.h"
#include "components/campic_record.h"
#include "components/host_window_watch.h"
#include "components/mousebuttons.h"
#include "platform/exceptioninfo.h"
#include "platform/hooks.h"

namespace kxocx {

namespace {

constexpr int32_t kIdle = -1;
constexpr int32_t kDraggingOut = -2;
constexpr int32_t kSelectArmed = -3;
constexpr int32_t kMoveArmed = -4;
constexpr int32_t kMoving = -41;
constexpr int32_t kSizeArmed = -5;
constexpr int32_t kSizing = -51;
constexpr int32_t kDeselectArmed = -6;

constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kBlue = 0xFF0000;
constexpr int32_t kCursorCross = 0;  // object 0
constexpr int32_t kPictureSide = 512;
constexpr unsigned long kWaitStepMs = 50;

bool crossKind(int32_t state) { return state >= kx_Cross && state <= kx_HFixedCross; }

int32_t shiftState(const QMouseEvent* event) { return (event->modifiers() & Qt::ShiftModifier) ? 1 : 0; }

// A window pixel as a picture pixel: rounded to the nearest, halves to even.
int32_t toPicture(int32_t windowPixel, int32_t pictureSize) {
    const int32_t side = pictureSize > 0 ? pictureSize : kPictureSide;
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(kPictureSide) / side * windowPixel));
}

// What ended a wait. Destroyed: the control is gone and must not be touched.
enum class WaitEnd { Finished, Escaped, Destroyed };

// Watches the whole application while a by-mouse method waits: an Escape
// press wherever the keyboard focus is in the host's window ends the wait
// (the press goes no further), and so does the host's window closing or
// going hidden.
class WaitWatch : public HostWindowWatch {
public:
    using HostWindowWatch::HostWindowWatch;

    bool ended() const { return escaped_ || windowGone_; }

protected:
    bool escapeKey(const QKeyEvent& key) override {
        if (key.type() != QEvent::KeyPress || key.isAutoRepeat()) return false;
        escaped_ = true;
        return true;
    }
    void windowGone() override { windowGone_ = true; }

private:
    bool escaped_ = false;
    bool windowGone_ = false;
};

}  // namespace

void TKamPic::initMouseInteraction() {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

// ---- Reactions ----

void TKamPic::movementReaction(int32_t X, int32_t Y) {
    int32_t px = toPicture(X, pictureSize_);
    int32_t py = toPicture(Y, pictureSize_);
    if (ready_ == 1 && CursorMode_ == kx_CurOn) {
        const int32_t art = CursorArt_;
        if (interactionState_ >= 0) {
            pending_.xs = px;
            pending_.ys = py;
            SCR_DRAWCROSSATXY(art, px, py, dragColour_, &cursorX_, &cursorY_);
        } else {
            switch (interactionState_) {
                case kIdle: SCR_DRAWCROSSATXY(art, px, py, kRed, &cursorX_, &cursorY_); break;
                case kDraggingOut:
                    pending_.xe = px;
                    pending_.ye = py;
                    if (mouseDown_ == 1) SizeObject(pending_);
                    break;
                case kSelectArmed:
                case kMoveArmed:
                case kSizeArmed:
                case kDeselectArmed:
                    pending_.xe = px;
                    pending_.ye = py;
                    SCR_DRAWCROSSATXY(art, px, py, dragColour_, &cursorX_, &cursorY_);
                    break;
                case kMoving:
                    pending_.xe = px;
                    pending_.ye = py;
                    MoveObject(pending_);
                    break;
                case kSizing:
                    pending_.xe = px;
                    pending_.ye = py;
                    SizeObject(pending_);
                    break;
                default: break;
            }
        }
    }
    SCR_WHEREIS(kCursorCross, &cursorX_, &cursorY_);
    int32_t dummy = px;
    float xr = cursorX_, yr = cursorY_;
    Q_EMIT OnMMove(dummy, px, xr, py, yr);
}

void TKamPic::pressReaction(int32_t btn, int32_t shift, int32_t X, int32_t Y) {
    int32_t dummy = btn;
    Q_EMIT OnMDown(dummy, btn, shift, X, Y);
    mouseDown_ = 1;
    moveCounter_ = 0;
    // Where the drag starts, for an Escape that puts the object back.
    dragStart_ = DragStart{};
    if (detail::twoPointKind(interactionState_)) {
        pending_.xe = pending_.xs;
        pending_.ye = pending_.ys;
        dragStart_.pressX = pending_.xs;
        dragStart_.pressY = pending_.ys;
        CreateObject(pending_);
        dragStart_.known = true;
        interactionState_ = kDraggingOut;
    } else if (interactionState_ == kMoveArmed || interactionState_ == kSizeArmed) {
        dragStart_.pressX = pending_.xe;
        dragStart_.pressY = pending_.ye;
        SelectObject(pending_);
        int32_t colour = 0;
        float angle = 0.0f, radius = 0.0f;
        dragStart_.known = SCR_GETOBJECTPARAMS(pending_.nr, &colour, &angle, &radius, &dragStart_.x1, &dragStart_.y1,
                                               &dragStart_.x2, &dragStart_.y2) == 0;
        interactionState_ = interactionState_ == kMoveArmed ? kMoving : kSizing;
    }
}

void TKamPic::clickReaction() {
    const QPointer<TKamPic> self(this);
    Q_EMIT OnClick();
    if (!self) return;
    try {
        if (crossKind(interactionState_)) {
            CreateObject(pending_);
            interactionState_ = kIdle;
        } else if (detail::twoPointKind(interactionState_)) {
            // Only when no press was seen in the armed state.
            pending_.xe = pending_.xs;
            pending_.ye = pending_.ys;
            CreateObject(pending_);
            interactionState_ = kDraggingOut;
        } else if (interactionState_ == kSelectArmed) {
            SelectObject(pending_);
            interactionFlag_ = 0;
        } else if (interactionState_ == kDeselectArmed) {
            DeselectObject(pending_);
            interactionFlag_ = 0;
        }
    } catch (...) {
        exinfo::LogException("click");
    }
}

void TKamPic::releaseReaction(int32_t btn, int32_t shift, int32_t X, int32_t Y) {
    int32_t dummy = shift;
    Q_EMIT OnMUp(dummy, btn, shift, X, Y);
    mouseDown_ = 0;
    interactionFlag_ = 0;  // ends every waiting by-mouse method
    int32_t i1 = 0, i2 = 0, i3 = 0, i4 = 0;  // scratch
    float f1 = 0.0f, f2 = 0.0f;
    switch (interactionState_) {
        case kDraggingOut:
            pending_.newrgb = pending_.oldrgb;
            SCR_STOPSIZEOBJECT(pending_.nr, pending_.newrgb, &i1, &i2, &i3, &i4, &f1, &f2);
            SCR_DESELECTOBJECT(pending_.nr);
            break;
        case kMoving:
            // The final corners: the second pair is written last.
            pending_.newrgb = pending_.oldrgb;
            SCR_STOPMOVEOBJECT(pending_.nr, pending_.newrgb, &pending_.xe, &pending_.ye, &pending_.xe, &pending_.ye);
            SCR_DESELECTOBJECT(pending_.nr);
            break;
        case kSizing:
            pending_.newrgb = pending_.oldrgb;
            SCR_STOPSIZEOBJECT(pending_.nr, pending_.newrgb, &pending_.xe, &pending_.ye, &pending_.xe, &pending_.ye,
                               &f1, &f2);
            SCR_DESELECTOBJECT(pending_.nr);
            break;
        default: break;
    }
    interactionState_ = kIdle;
}

// ---- Qt events ----

void TKamPic::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    try {
        const QPoint at = event->position().toPoint();
        movementReaction(at.x(), at.y());
    } catch (...) {
        exinfo::LogException("MouseMove");
    }
}

void TKamPic::mousePressEvent(QMouseEvent* event) {
    event->accept();
    const int32_t btn = buttonNumber(event->button());
    if (btn < 0) return;
    try {
        const QPoint at = event->position().toPoint();
        pressReaction(btn, shiftState(event), at.x(), at.y());
    } catch (...) {
        exinfo::LogException("MouseDown");
    }
}

void TKamPic::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const int32_t btn = buttonNumber(event->button());
    if (btn < 0) return;
    const QPoint at = event->position().toPoint();
    // A left release over the control is a click, reacted to first.
    if (btn == 0 && rect().contains(at)) {
        const QPointer<TKamPic> self(this);
        clickReaction();
        if (!self) return;  // the host closed its form in OnClick
    }
    try {
        releaseReaction(btn, shiftState(event), at.x(), at.y());
    } catch (...) {
        exinfo::LogException("MouseUp");
    }
}

// Escape also feeds the platform's Escape flag, which the library's
// procedures read; a by-mouse wait watches the key itself (WaitWatch).
void TKamPic::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        PlatformWindowView::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat()) plat::setEscapeDown(true);
}

void TKamPic::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        PlatformWindowView::keyReleaseEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat()) plat::setEscapeDown(false);
}

// ---- Waiting ----

// Processes the application's messages every 50 ms while the interaction
// flag is 1. One Escape press in the host's window, or the host's window
// closing or going hidden, ends the wait with -1; a drag under way then puts
// its object back where the drag started. A control destroyed during the
// messages is not touched again.
int32_t TKamPic::waitForInteraction(ScreenObject& obj) {
    const QPointer<TKamPic> self(this);
    const WaitWatch watch(this);
    // A hidden window takes no pointer: nothing could end the wait.
    WaitEnd end = window()->isVisible() ? WaitEnd::Finished : WaitEnd::Escaped;
    while (end == WaitEnd::Finished && interactionFlag_ == 1) {
        QCoreApplication::processEvents();
        if (!self) {
            end = WaitEnd::Destroyed;
            break;
        }
        if (watch.ended()) {
            end = WaitEnd::Escaped;
            break;
        }
        QThread::msleep(kWaitStepMs);
    }
    switch (end) {
        case WaitEnd::Destroyed: return -1;
        case WaitEnd::Escaped:
            abandonDrag();
            interactionFlag_ = 0;
            interactionState_ = kIdle;
            obj = pending_;
            return -1;
        case WaitEnd::Finished: break;
    }
    obj = pending_;
    return 0;
}

// Ends a drag under way with its object where the drag started: a moved
// object with its first point back (it follows the pointer), a dragged-out
// object back at zero size at the press, a resized object with the corner
// that moved back in place (a radius meter's radius back through the press).
// The button's release then does nothing more.
void TKamPic::abandonDrag() {
    if (mouseDown_ != 1) return;
    int32_t i1 = 0, i2 = 0, i3 = 0, i4 = 0;  // scratch
    float f1 = 0.0f, f2 = 0.0f;
    switch (interactionState_) {
        case kMoving:
            if (moveCounter_ > 0 && dragStart_.known)
                SCR_MOVEOBJECT(pending_.nr, dragStart_.x1, dragStart_.y1, dragColour_, &i1, &i2, &i3, &i4);
            pending_.newrgb = pending_.oldrgb;
            SCR_STOPMOVEOBJECT(pending_.nr, pending_.newrgb, &pending_.xe, &pending_.ye, &pending_.xe, &pending_.ye);
            SCR_DESELECTOBJECT(pending_.nr);
            break;
        case kDraggingOut:
        case kSizing:
            if (dragStart_.known) {
                int32_t colour = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                float angle = 0.0f, radius = 0.0f;
                SCR_GETOBJECTPARAMS(pending_.nr, &colour, &angle, &radius, &x1, &y1, &x2, &y2);
                if (interactionState_ == kDraggingOut || pending_.Typ == kx_Radiusmeter) {
                    pending_.xe = dragStart_.pressX;
                    pending_.ye = dragStart_.pressY;
                } else if (x1 != dragStart_.x1 || y1 != dragStart_.y1) {
                    pending_.xe = dragStart_.x1;
                    pending_.ye = dragStart_.y1;
                } else {
                    pending_.xe = dragStart_.x2;
                    pending_.ye = dragStart_.y2;
                }
                SizeObject(pending_);
            }
            pending_.newrgb = pending_.oldrgb;
            SCR_STOPSIZEOBJECT(pending_.nr, pending_.newrgb, &i1, &i2, &i3, &i4, &f1, &f2);
            SCR_DESELECTOBJECT(pending_.nr);
            break;
        default: break;
    }
}

// ---- By-mouse methods ----

int32_t TKamPic::CreateObjectByMouse(ScreenObject& obj) {
    try {
        dragColour_ = obj.newrgb;
        interactionState_ = obj.Typ;
        if (obj.newrgb == 0) obj.newrgb = kBlue;
        if (obj.oldrgb == 0) obj.oldrgb = kBlue;
        // Made in the host's oldrgb, dragged in its newrgb, finally shown in its newrgb.
        pending_.Typ = obj.Typ;
        pending_.oldrgb = obj.newrgb;
        pending_.newrgb = obj.oldrgb;
        interactionFlag_ = 1;
        return waitForInteraction(obj);
    } catch (...) {
        exinfo::LogException("ICreateObjectByMouse");
        return -2;
    }
}

int32_t TKamPic::byMouseWithMoveColour(ScreenObject& obj, int32_t state, Qt::CursorShape shape) {
    dragColour_ = static_cast<int32_t>(MoveColor_);
    interactionState_ = state;
    interactionFlag_ = 1;
    setCursor(shape);
    const QPointer<TKamPic> self(this);
    const int32_t result = waitForInteraction(obj);
    if (self) unsetCursor();
    return result;
}

// The move and size cursors are the standard arrow.
int32_t TKamPic::SelectObjectByMouse(ScreenObject& obj) {
    return byMouseWithMoveColour(obj, kSelectArmed, Qt::PointingHandCursor);
}

int32_t TKamPic::DeselectObjectByMouse(ScreenObject& obj) {
    return byMouseWithMoveColour(obj, kDeselectArmed, Qt::PointingHandCursor);
}

int32_t TKamPic::MoveObjectByMouse(ScreenObject& obj) {
    return byMouseWithMoveColour(obj, kMoveArmed, Qt::ArrowCursor);
}

int32_t TKamPic::SizeObjectByMouse(ScreenObject& obj) {
    return byMouseWithMoveColour(obj, kSizeArmed, Qt::ArrowCursor);
}

// ---- The twins with the fields by reference ----

int32_t TKamPic::ICreateObjectByMouse(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe,
                                      int32_t& ye, float& angle, float& radius, float& mpx, float& mpy,
                                      int32_t& oldrgb, int32_t& newrgb) {
    return exinfo::guardedExport("ICreateObjectByMouse", int32_t{-2}, [&] {
        return detail::throughRecord(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb,
                                     [this](ScreenObject& obj) { return CreateObjectByMouse(obj); });
    });
}

int32_t TKamPic::ISelectObjectByMouse(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe,
                                      int32_t& ye, float& angle, float& radius, float& mpx, float& mpy,
                                      int32_t& oldrgb, int32_t& newrgb) {
    return detail::throughRecord(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb,
                                 [this](ScreenObject& obj) { return SelectObjectByMouse(obj); });
}

int32_t TKamPic::IDeselectObjectByMouse(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe,
                                        int32_t& ye, float& angle, float& radius, float& mpx, float& mpy,
                                        int32_t& oldrgb, int32_t& newrgb) {
    return detail::throughRecord(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb,
                                 [this](ScreenObject& obj) { return DeselectObjectByMouse(obj); });
}

int32_t TKamPic::IMoveObjectByMouse(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe,
                                    int32_t& ye, float& angle, float& radius, float& mpx, float& mpy,
                                    int32_t& oldrgb, int32_t& newrgb) {
    return detail::throughRecord(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb,
                                 [this](ScreenObject& obj) { return MoveObjectByMouse(obj); });
}

int32_t TKamPic::ISizeObjectByMouse(TxObjectType& Typ, int32_t& nr, int32_t& xs, int32_t& ys, int32_t& xe,
                                    int32_t& ye, float& angle, float& radius, float& mpx, float& mpy,
                                    int32_t& oldrgb, int32_t& newrgb) {
    return detail::throughRecord(Typ, nr, xs, ys, xe, ye, angle, radius, mpx, mpy, oldrgb, newrgb,
                                 [this](ScreenObject& obj) { return SizeObjectByMouse(obj); });
}

}  // namespace kxocx

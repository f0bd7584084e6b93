/*
 * Puts a 128-pixel panel inside a 130-pixel navigator widget and passes the panel's pointer
 * events, each inside an exception guard, to the navigator's press, move and release reactions.
 * Every reaction and SetZoomCenter looks up the linked picture control again by its number and
 * does nothing once no live control has that number. The button, Shift state, last pointer
 * position and zoom centre of a drag are kept on that control, not on the navigator. Moves only
 * steer the zoom centre while the stored button is 0. A release turns the centre into millimetres
 * for OnMUp, and SetZoomCenter does the reverse conversion.
 */
#include "components/overview.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "ZVK_KXBd.h"
#include "components/campic.h"
#include "components/mousebuttons.h"
#include "platform/exceptioninfo.h"
#include "platform/numeric.h"

namespace kxocx {

namespace {

// Two pixels more than the panel, which sits at (1, 1), so one pixel of the navigator shows on
// every side.
constexpr int kNavigatorSide = 130;
constexpr int kPanelSide = 128;
// Half the 512-point picture, so a zoom centre of 256 means no offset in either axis.
constexpr double kPictureCentre = 256.0;
// Stored on the control by each release so that later moves stop steering until a new press
// records button 0.
constexpr uint8_t kNoButton = 2;

// Shift 1, Alt 2, Ctrl 4.
uint8_t shiftState(const QMouseEvent* event) {
    const Qt::KeyboardModifiers m = event->modifiers();
    return static_cast<uint8_t>(((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::AltModifier) ? 2 : 0) |
                                ((m & Qt::ControlModifier) ? 4 : 0));
}

// The Shift bit of shiftState; it selects the smaller scale factor in movementReaction.
constexpr uint8_t kShift = 1;

// Runs a pointer reaction of the navigator; no exception leaves the event
// loop: one is logged under `place`.
template <typename Reaction>
void guarded(const char* place, Reaction reaction) {
    try {
        reaction();
    } catch (...) {
        exinfo::LogException(place);
    }
}

// centre + offset as picture points; a pixel size of 0 gives no offset
// rather than an undefined one.
int32_t centrePlus(double offset) {
    // A pixel size of 0 turns the division in SetZoomCenter into an infinity or NaN; either one
    // lands on the centre, 256.
    if (!std::isfinite(offset)) offset = 0.0;
    return plat::saturateToInt32(static_cast<int64_t>(kPictureCentre) + plat::roundToInt64(offset));
}

}  // namespace

// ---- Panel ----

TOverViewPanel::TOverViewPanel(TOverViewPic* navigator) : PlatformWindowView(navigator), navigator_(navigator) {
    // Inset by one pixel so the navigator's own background frames the panel.
    setGeometry(1, 1, kPanelSide, kPanelSide);
    setMouseTracking(true);
    followChanges();
}

void TOverViewPanel::paintEvent(QPaintEvent* event) {
    // Once the library has drawn into the panel, the base view paints that image and the caption
    // is no longer shown.
    if (!shownImage().isNull()) {
        PlatformWindowView::paintEvent(event);
        return;
    }
    // Nothing drawn yet: the panel with its caption and single border.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("OverView"));
    painter.setPen(QColor(Qt::black));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TOverViewPanel::mousePressEvent(QMouseEvent* event) {
    // Accepted so the press is not passed on to the navigator or the widgets above it.
    event->accept();
    const int32_t btn = buttonNumber(event->button());
    const QPoint at = event->position().toPoint();
    // Buttons that buttonNumber answers with a negative number are dropped, so neither the signal
    // nor the stored button changes.
    if (btn >= 0)
        guarded("OverViewMouseDown", [&] { navigator_->pressReaction(btn, shiftState(event), at.x(), at.y()); });
}

void TOverViewPanel::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPoint at = event->position().toPoint();
    guarded("OverViewMouseMove", [&] { navigator_->movementReaction(at.x(), at.y()); });
}

void TOverViewPanel::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    const int32_t btn = buttonNumber(event->button());
    const QPoint at = event->position().toPoint();
    // The same filter as for presses, so each handled release has a matching numbered button.
    if (btn >= 0)
        guarded("OverViewMouseUp", [&] { navigator_->releaseReaction(btn, shiftState(event), at.x(), at.y()); });
}

// ---- Navigator ----

TOverViewPic::TOverViewPic(QWidget* parent) : QWidget(parent) {
    resize(kNavigatorSide, kNavigatorSide);
    // Starts hidden; the navigator is only shown when something makes it visible.
    setVisible(false);
    InvisibleOn1_ = true;
    panel_ = new TOverViewPanel(this);
    panel_->setVisible(true);
}

TOverViewPic::~TOverViewPic() {
    // The control draws its overview into its own window again.
    TKamPic* control = CamPic();
    // Cleared only while the control still points here, so a control since linked to another
    // navigator is left alone.
    if (control && control->overview_ == this) {
        control->overview_ = nullptr;
        control->SetHandles();
    }
}

// Looked up on every call rather than kept as a pointer, so a destroyed control gives null here
// instead of a dangling pointer.
TKamPic* TOverViewPic::CamPic() const { return TKamPic::liveControl(linkedNumber_); }

void TOverViewPic::link(TKamPic* control) {
    // A control linked before draws its overview into its own window again.
    TKamPic* before = CamPic();
    // The previous control is unlinked only when it is a different control that still names this
    // navigator; linking the same control twice leaves it linked.
    if (before && before != control && before->overview_ == this) {
        before->overview_ = nullptr;
        before->SetHandles();
    }
    // A null control stores 0, which CamPic then resolves to no control.
    linkedNumber_ = control ? control->MyAddr() : 0;
    if (!control) return;
    control->overview_ = this;
    control->SetHandles();
}

void TOverViewPic::setCamPic(TKamPic* control) {
    if (control) link(control);
}

void TOverViewPic::setPCamPic(intptr_t number) {
    if (number == 0) return;
    // Stored before the lookup, so PCamPic reports the number even when no live control has it and
    // nothing was linked.
    PCamPic_ = number;
    link(TKamPic::liveControl(number));
}

uint32_t TOverViewPic::PicHandle() const { return static_cast<uint32_t>(panel_->windowId()); }

void TOverViewPic::pressReaction(int32_t btn, uint8_t shift, int32_t X, int32_t Y) {
    // A slot connected to OnMouseDown may delete the navigator; the QPointer becomes null then,
    // and the control is not touched afterwards.
    const QPointer<TOverViewPic> self(this);
    Q_EMIT OnMouseDown(this, btn, shift, X, Y);
    if (!self) return;
    TKamPic* control = CamPic();
    if (!control) return;
    control->overviewButton_ = static_cast<uint8_t>(btn);
    control->overviewShift_ = shift;
}

void TOverViewPic::movementReaction(int32_t X, int32_t Y) {
    TKamPic* control = CamPic();
    if (!control) return;
    control->overviewLastX_ = X;
    control->overviewLastY_ = Y;
    // Only a left press (button 0) steers; right, middle and the value a release stores leave the
    // centre where it is.
    if (control->overviewButton_ != 0) return;
    // The panel pixel is scaled to picture points: without Shift 64 becomes 256, the picture
    // centre; with Shift 64 becomes 128, so the whole panel covers only half the range in each
    // axis.
    const int32_t f = (control->overviewShift_ & kShift) ? 2 : 4;
    control->overviewCentreX_ = X * f;
    control->overviewCentreY_ = Y * f;
    float scratchX = 0.0f, scratchY = 0.0f;
    // The two floats the library fills in are not used.
    SCR_DEFINEZOOMCENTER(X * f, Y * f, &scratchX, &scratchY);
}

void TOverViewPic::releaseReaction(int32_t btn, uint8_t shift, int32_t X, int32_t Y) {
    const QPointer<TOverViewPic> self(this);
    Q_EMIT OnMouseUp(this, btn, shift, X, Y);
    // A slot connected to OnMouseUp may delete the navigator, so the QPointer is checked before
    // the control is used.
    if (!self) return;
    TKamPic* control = CamPic();
    if (!control) return;
    control->overviewButton_ = kNoButton;
    control->overviewShift_ = shift;
    int32_t dummy = 0;
    int32_t x = control->overviewLastX_;
    int32_t y = control->overviewLastY_;
    // Offset from the picture centre times the control's per-pixel size, divided by 1000: a centre
    // X of 384 with a size of 10 gives 10 * 128 / 1000 = 1.28.
    float xr = static_cast<float>(control->KXMyProPixX() * (control->overviewCentreX_ - kPictureCentre) / 1000.0);
    // Reversed so that y grows upwards: a centre Y of 128 with a size of 10 gives +1.28.
    float yr = static_cast<float>(control->KXMyProPixY() * (kPictureCentre - control->overviewCentreY_) / 1000.0);
    Q_EMIT OnMUp(dummy, x, xr, y, yr);
}

int32_t TOverViewPic::SetZoomCenter(float x, float y) {
    TKamPic* control = CamPic();
    if (!control) return 0;
    // The inverse of the release formula: x = 1.28 with a size of 10 gives 1.28 * 1000 / 10 = 128,
    // so the centre is 384.
    const int32_t cx = centrePlus(static_cast<double>(x) * 1000.0 / control->KXMyProPixX());
    // Negated because y grows upwards: y = 1.28 gives an offset of -128, so the centre is 128.
    const int32_t cy = centrePlus(-(static_cast<double>(y) * 1000.0 / control->KXMyProPixY()));
    // The last position is set as well, so a following release without a move reports this centre.
    control->overviewLastX_ = cx;
    control->overviewLastY_ = cy;
    control->overviewCentreX_ = cx;
    control->overviewCentreY_ = cy;
    float scratchX = 0.0f, scratchY = 0.0f;
    SCR_DEFINEZOOMCENTER(cx, cy, &scratchX, &scratchY);
    return 0;
}

}  // namespace kxocx

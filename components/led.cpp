/*
 * Draws the lamp and keeps its colour in step with State: each write goes through colourUpdate,
 * which takes the colour from a table indexed by the state, and linking a control starts a timer
 * whose poll writes State from that control's LED test.
 */
#include "components/led.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>

#include "components/campic.h"
#include "platform/exceptioninfo.h"

namespace kxocx {

namespace {

constexpr int kSide = 26;
constexpr int kLampSide = 25;
constexpr int kPollInterval = 500;  // ms
constexpr uint32_t kConstructionColour = 0x8000FF;
// Indexed by LEDState, so the order must follow the enum's values 0 to 4; each entry is a
// COLORREF, with blue in the high byte.
constexpr uint32_t kStateColours[] = {
    0x00FF00,  // LEDOK: green
    0x0000FF,  // LEDNotOK: red
    0x00FFFF,  // LEDundefined: yellow
    0x00FF00,  // LEDON: green
    0x708F84,  // LEDOFF: grey-green
};

// Unpacks 0x00BBGGRR into red, green and blue: 0x0000FF gives red 255, green 0, blue 0.
QColor fromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

uint32_t TLED::colourOf(LEDState state) {
    return state <= LEDOFF ? kStateColours[state] : kConstructionColour;
}

TLED::TLED(QWidget* parent) : QWidget(parent), lampColour_(kConstructionColour) {
    resize(kSide, kSide);
    // Only State_ is set here, so the lamp keeps the construction colour until the first write
    // through setState.
    State_ = LEDundefined;
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(kPollInterval);
    connect(pollTimer_, &QTimer::timeout, this, &TLED::poll);
}

void TLED::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The lamp: a circle with a solid black pen of width 2.
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(fromColorRef(lampColour_));
    // The circle sits inset by one pixel inside the 25-pixel lamp, so the 2-pixel pen is not cut
    // off at the widget's edge.
    painter.drawEllipse(QRectF(1, 1, kLampSide - 2, kLampSide - 2));
    // The highlight: a white dot at (4, 4), 4 x 4.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(4, 4, 4, 4));
}

void TLED::colourUpdate() {
    if (State_ <= LEDOFF) {
        lampColour_ = kStateColours[State_];
        update();
    }
    // This runs for out-of-range states too, which leave the colour as it was.
    QCoreApplication::processEvents();
}

void TLED::setState(LEDState value) {
    State_ = value;
    colourUpdate();
}

TKamPic* TLED::CamPic() const { return TKamPic::liveControl(PCamPic_); }

void TLED::setCamPic(TKamPic* control) {
    // Only the control's number is kept; CamPic looks the control up again on every poll.
    PCamPic_ = control ? control->MyAddr() : 0;
    pollTimer_->start();
}

void TLED::setPCamPic(intptr_t number) {
    // The early return also leaves the poll timer off.
    if (number == 0) return;
    PCamPic_ = number;
    pollTimer_->start();
}

// A timer handler: no exception leaves it.
void TLED::poll() {
    try {
        const TKamPic* control = CamPic();
        // An unlinked or destroyed control leaves State as it was, and the timer keeps running.
        if (!control) return;
        setState(control->LEDTested() ? LEDOK : LEDNotOK);
    } catch (...) {
        exinfo::LogException("LEDPoll");
    }
}

}  // namespace kxocx

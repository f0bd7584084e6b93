// The status lamp "TLED": a circular lamp that shows a state in colour.
// Linked to a picture control (by object, or by the control's number
// MyAddr), it polls the control every 500 ms and shows green once the
// control's LED test has succeeded, red before. The lamp finds the control
// through the live controls on every poll, so a destroyed control leaves it
// unlinked: the poll then does nothing.
//
// Every change of the shown colour processes the application's pending
// messages, so host events may run inside a write of State and inside the
// poll.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <cstdint>

#include "components/ocx_api.h"

namespace kxocx {

class TKamPic;

enum LEDState : uint8_t { LEDOK = 0, LEDNotOK = 1, LEDundefined = 2, LEDON = 3, LEDOFF = 4 };

class ZVK_KX_OCX_API TLED : public QWidget {
    Q_OBJECT
public:
    // 26 x 26, LEDundefined (shown in the construction colour $8000FF until
    // the first change), no control linked, the poll timer off.
    explicit TLED(QWidget* parent = nullptr);

    LEDState State() const { return State_; }
    // Shows the state's colour (values outside 0..4 keep the colour) and
    // processes the pending messages.
    void setState(LEDState value);

    // The linked picture control (null when none is linked or it is gone).
    TKamPic* CamPic() const;
    // Links a control (null: none) and starts the poll.
    void setCamPic(TKamPic* control);
    // The linked control's number (MyAddr).
    intptr_t PCamPic() const { return PCamPic_; }
    // Links the live control with that number and starts the poll; 0 changes
    // nothing, a number of no live control links nothing.
    void setPCamPic(intptr_t number);

    // The lamp's colour as a COLORREF (0x00BBGGRR).
    uint32_t lampColour() const { return lampColour_; }
    QTimer* pollTimer() const { return pollTimer_; }

    // The COLORREF of a state; the construction colour for values outside 0..4.
    static uint32_t colourOf(LEDState state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void colourUpdate();
    void poll();

    LEDState State_ = LEDundefined;
    intptr_t PCamPic_ = 0;
    QTimer* pollTimer_ = nullptr;
    uint32_t lampColour_;
};

}  // namespace kxocx

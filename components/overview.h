// The overview navigator "TOverViewPic": a small window beside the picture
// control in which the library shows the whole picture and the zoom
// rectangle while the control is magnified. Dragging on its picture panel
// with the left button moves the zoom centre (the 128-pixel panel covers the
// 512-pixel picture; with Shift held at the press only its upper left
// quarter); releasing reports the centre in millimetres relative to the
// picture centre, y upwards (OnMUp).
//
// The navigator is linked to a picture control by object (setCamPic) or by
// the control's number (setPCamPic with its MyAddr). It finds the control
// through the live controls on every use, so a destroyed control leaves it
// unlinked: its pointer reactions and SetZoomCenter then do nothing. A
// navigator destroyed while linked gives the control back its own window as
// overview window.
#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "components/ocx_api.h"
#include "components/platformview.h"

namespace kxocx {

class TKamPic;
class TOverViewPic;

// The picture panel: the window the library draws the overview into, with a
// single border and the caption "OverView" until the library has drawn.
class ZVK_KX_OCX_API TOverViewPanel : public PlatformWindowView {
    Q_OBJECT
public:
    explicit TOverViewPanel(TOverViewPic* navigator);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TOverViewPic* navigator_;
};

class ZVK_KX_OCX_API TOverViewPic : public QWidget {
    Q_OBJECT
public:
    // 130 x 130, hidden, InvisibleOn1 set; the panel at (1, 1), 128 x 128.
    explicit TOverViewPic(QWidget* parent = nullptr);
    ~TOverViewPic() override;

    // The linked picture control (null when none is linked or it is gone).
    TKamPic* CamPic() const;
    // Links a control; null changes nothing.
    void setCamPic(TKamPic* control);
    // The number last written to PCamPic.
    intptr_t PCamPic() const { return PCamPic_; }
    // Links the live control with that number (MyAddr); 0 changes nothing, a
    // number of no live control links nothing.
    void setPCamPic(intptr_t number);

    // True: the linked control shows the navigator only while it is magnified.
    bool InvisibleOn1() const { return InvisibleOn1_; }
    void setInvisibleOn1(bool value) { InvisibleOn1_ = value; }

    // The picture panel's window.
    uint32_t PicHandle() const;
    TOverViewPanel* panel() const { return panel_; }

    // Requests the zoom centre (x, y) in millimetres from the picture centre,
    // y upwards. 0, whatever the library answers.
    int32_t SetZoomCenter(float x, float y);

    // The pointer reactions of the panel (X, Y in panel pixels; btn 0 left,
    // 1 right, 2 middle; shift: 1 Shift, 2 Alt, 4 Ctrl).
    void pressReaction(int32_t btn, uint8_t shift, int32_t X, int32_t Y);
    void movementReaction(int32_t X, int32_t Y);
    void releaseReaction(int32_t btn, uint8_t shift, int32_t X, int32_t Y);

Q_SIGNALS:
    // The navigator's own press and release on its panel (sender: the navigator).
    void OnMouseDown(TOverViewPic* sender, int32_t btn, int32_t shift, int32_t x, int32_t y);
    void OnMouseUp(TOverViewPic* sender, int32_t btn, int32_t shift, int32_t x, int32_t y);
    // After a release: the last pointer position on the panel and the zoom
    // centre in millimetres; dummy carries no meaning.
    void OnMUp(int32_t& dummy, int32_t& x, float& xr, int32_t& y, float& yr);

private:
    void link(TKamPic* control);

    intptr_t linkedNumber_ = 0;  // MyAddr of the linked control
    intptr_t PCamPic_ = 0;
    bool InvisibleOn1_ = true;
    TOverViewPanel* panel_ = nullptr;
};

}  // namespace kxocx

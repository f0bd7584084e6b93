// A widget that shows a platform window (platform/window.h): it registers a
// window of its own size, re-sized with it, that the core draws into, and
// its paint event only paints a copy of that window's back image.
//
// Copies are taken on the widget's thread: either when the owner asks
// (takeBackImage), or, once followChanges() is on, after every change the
// core reports, from whatever thread drew (the live thread included). Such a
// report only queues one copy on the widget's thread; the drawing thread
// never waits for the widget, and reports that arrive while a copy is queued
// are folded into it.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>

#include "components/ocx_api.h"

namespace kxocx {

class ZVK_KX_OCX_API PlatformWindowView : public QWidget {
    Q_OBJECT
public:
    explicit PlatformWindowView(QWidget* parent = nullptr);
    ~PlatformWindowView() override;

    // The platform window; 0 until the widget has a size.
    int32_t windowId() const { return window_; }
    // Copies the back image and schedules a repaint.
    void takeBackImage();
    // The copy the widget paints (null before the first copy).
    const QImage& shownImage() const { return shown_; }

protected:
    // Registers the window at the widget's current size when it has none yet.
    void ensureWindow();
    // From now on every change of the back image queues a copy.
    void followChanges();

    void paintEvent(QPaintEvent* event) override;
    // The window follows the widget's size.
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ChangeLink;
    void installChangeCallback();
    // The copy a change report queued.
    void takeQueuedCopy();
    int32_t window_ = 0;
    QImage shown_;
    std::shared_ptr<ChangeLink> link_;
};

}  // namespace kxocx

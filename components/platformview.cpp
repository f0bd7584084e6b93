#include "components/platformview.h"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>

#include <mutex>

#include "platform/window.h"

namespace kxocx {

// Shared by the widget and its change callback, which may outlive it on a
// drawing thread: the callback reaches the widget only through `view`,
// which the widget clears under the mutex before it goes.
struct PlatformWindowView::ChangeLink {
    std::mutex mutex;
    QPointer<PlatformWindowView> view;
    bool queued = false;  // a copy is waiting on the widget's thread
};

PlatformWindowView::PlatformWindowView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PlatformWindowView::~PlatformWindowView() {
    if (link_) {
        std::lock_guard<std::mutex> lock(link_->mutex);
        link_->view = nullptr;
    }
    if (window_) {
        plat::setWindowChangeCallback(window_, {});
        plat::unregisterWindow(window_);
    }
}

void PlatformWindowView::ensureWindow() {
    if (window_ != 0 || width() <= 0 || height() <= 0) return;
    window_ = plat::registerWindow(width(), height());
    installChangeCallback();
}

void PlatformWindowView::followChanges() {
    if (link_) return;
    link_ = std::make_shared<ChangeLink>();
    link_->view = this;
    if (window_ == 0)
        ensureWindow();
    else
        installChangeCallback();
}

void PlatformWindowView::installChangeCallback() {
    if (window_ == 0 || !link_) return;
    std::shared_ptr<ChangeLink> link = link_;
    plat::setWindowChangeCallback(window_, [link](int32_t, const plat::Rect&) {
        std::lock_guard<std::mutex> lock(link->mutex);
        if (!link->view || link->queued) return;
        link->queued = true;
        // The queued call carries no data of this thread: the widget reads
        // its own link under the mutex (what Qt's queue hands over between
        // the threads is out of the thread checker's sight).
        QMetaObject::invokeMethod(link->view.data(), &PlatformWindowView::takeQueuedCopy, Qt::QueuedConnection);
    });
}

void PlatformWindowView::takeQueuedCopy() {
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        link_->queued = false;
    }
    takeBackImage();
}

void PlatformWindowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (width() <= 0 || height() <= 0) return;
    if (window_ == 0)
        ensureWindow();
    else
        plat::resizeWindow(window_, width(), height());
}

void PlatformWindowView::takeBackImage() {
    plat::readWindowImage(window_, [this](const uint32_t* pixels, int w, int h, int strideBytes) {
        QImage copy(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            const uint32_t* from = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(pixels) +
                                                                     static_cast<ptrdiff_t>(y) * strideBytes);
            auto* to = reinterpret_cast<uint32_t*>(copy.scanLine(y));
            // The back image's high byte is undefined; Qt wants it opaque.
            for (int x = 0; x < w; ++x) to[x] = from[x] | 0xFF000000u;
        }
        shown_ = std::move(copy);
    });
    update();
}

void PlatformWindowView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!shown_.rect().contains(event->rect())) painter.fillRect(event->rect(), palette().color(QPalette::Button));
    if (!shown_.isNull()) painter.drawImage(event->rect().topLeft(), shown_, event->rect());
}

}  // namespace kxocx

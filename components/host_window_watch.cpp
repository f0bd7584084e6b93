#include "components/host_window_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace kxocx {

HostWindowWatch::HostWindowWatch(QWidget* control) : control_(control) {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

HostWindowWatch::~HostWindowWatch() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool HostWindowWatch::eventFilter(QObject* watched, QEvent* event) {
    if (!control_) return false;
    QWidget* hostWindow = control_->window();
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            const auto* widget = qobject_cast<QWidget*>(watched);
            if (key->key() == Qt::Key_Escape && widget != nullptr && widget->window() == hostWindow)
                return escapeKey(*key);
            break;
        }
        case QEvent::Close:
        case QEvent::Hide:
            if (watched == hostWindow) windowGone();
            break;
        default: break;
    }
    return false;
}

}  // namespace kxocx

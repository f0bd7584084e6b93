/*
 * One filter on the whole application: every event in the process passes through eventFilter,
 * which keeps only Escape keys aimed at any widget of the control's host window and that window
 * closing or hiding, and hands them to the subclass's escapeKey and windowGone.
 */
#include "components/host_window_watch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

namespace kxocx {

HostWindowWatch::HostWindowWatch(QWidget* control, WindowGone gone) : control_(control), gone_(gone) {
    // Without an application instance no filter is installed, and only the destroyed connection
    // below reports anything.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
    // A window deleted while it is shown sends no close event.
    if (control) QObject::connect(control->window(), &QObject::destroyed, this, [this] { windowGone(); });
}

HostWindowWatch::~HostWindowWatch() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool HostWindowWatch::eventFilter(QObject* watched, QEvent* event) {
    // control_ reads null once the control is destroyed; from then on every event passes on
    // untouched.
    if (!control_) return false;
    QWidget* hostWindow = control_->window();
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            const auto* widget = qobject_cast<QWidget*>(watched);
            // Comparing the widget's top-level window catches keys sent to any child of the host
            // window, wherever the focus is.
            if (key->key() == Qt::Key_Escape && widget != nullptr && widget->window() == hostWindow)
                return escapeKey(*key);
            break;
        }
        case QEvent::Close:
            if (watched == hostWindow) windowGone();
            break;
        case QEvent::Hide:
            // A close followed by a hide, or by destruction, reaches windowGone again: nothing
            // here keeps it from being called more than once.
            if (gone_ == WindowGone::closedOrHidden && watched == hostWindow) windowGone();
            break;
        default: break;
    }
    return false;
}

}  // namespace kxocx

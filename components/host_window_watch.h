// Watching a control's host window while a procedure runs, wherever the
// keyboard focus is in it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace kxocx {

// What of the host window counts as its going away: closing or going hidden
// (a minimize hides it), or only closing and being destroyed.
enum class WindowGone { closedOrHidden, closed };

// Filters the whole application's events while it lives: the Escape key
// pressed or released in the host window of the control (the window the
// control stands in), and that window going away as gone says. The host
// window being destroyed counts as its going away either way.
class HostWindowWatch : public QObject {
public:
    explicit HostWindowWatch(QWidget* control, WindowGone gone = WindowGone::closedOrHidden);
    ~HostWindowWatch() override;
    HostWindowWatch(const HostWindowWatch&) = delete;
    HostWindowWatch& operator=(const HostWindowWatch&) = delete;

protected:
    // An Escape press or release in the host window (auto-repeats
    // included); true when it is to go no further.
    virtual bool escapeKey(const QKeyEvent& key) = 0;
    // The host window is going away.
    virtual void windowGone() = 0;

private:
    bool eventFilter(QObject* watched, QEvent* event) final;

    QPointer<QWidget> control_;
    WindowGone gone_;
};

}  // namespace kxocx

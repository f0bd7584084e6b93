// Watching a control's host window while a procedure runs, wherever the
// keyboard focus is in it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace kxocx {

// Filters the whole application's events while it lives: the Escape key
// pressed or released in the host window of the control (the window the
// control stands in), and that window closing or going hidden.
class HostWindowWatch : public QObject {
public:
    explicit HostWindowWatch(QWidget* control);
    ~HostWindowWatch() override;
    HostWindowWatch(const HostWindowWatch&) = delete;
    HostWindowWatch& operator=(const HostWindowWatch&) = delete;

protected:
    // An Escape press or release in the host window (auto-repeats
    // included); true when it is to go no further.
    virtual bool escapeKey(const QKeyEvent& key) = 0;
    // The host window is closing or going hidden.
    virtual void windowGone() = 0;

private:
    bool eventFilter(QObject* watched, QEvent* event) final;

    QPointer<QWidget> control_;
};

}  // namespace kxocx

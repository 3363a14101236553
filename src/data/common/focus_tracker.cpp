#include "data/common/focus_tracker.h"

#include "data/common/error_box.h"

#include <QApplication>
#include <QWidget>

namespace orvela::detail {

namespace {
bool isWindowReason(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}
} // namespace

FocusTracker::FocusTracker(QWidget* control, Handlers handlers)
    : m_control(control)
    , m_handlers(std::move(handlers)) {}

void FocusTracker::focusIn(const QFocusEvent* event) {
    if (!isEntry(event))
        return;
    ModalGuard guard;
    m_handlers.entered();
}

void FocusTracker::focusOut(const QFocusEvent* event) {
    if (!isExit(event))
        return;
    if (m_handlers.leave && event->reason() != Qt::ActiveWindowFocusReason && !m_handlers.leave()) {
        // Back into the control without a new entry.
        m_hasFocus = true;
        m_silentIn = true;
        m_control->setFocus(Qt::OtherFocusReason);
        return;
    }
    ModalGuard guard;
    m_handlers.exited();
}

bool FocusTracker::isEntry(const QFocusEvent* event) {
    if (m_silentIn) {
        m_silentIn = false;
        m_hasFocus = true;
        return false;
    }
    // Focus coming back after a popup or an ignored modal box is not a new
    // entry; any other FocusIn is (an exit may have been missed meanwhile).
    if (m_hasFocus && isWindowReason(event->reason()))
        return false;
    m_hasFocus = true;
    return true;
}

bool FocusTracker::isExit(const QFocusEvent* event) {
    if (!m_hasFocus)
        return false;
    if (event->reason() == Qt::PopupFocusReason)
        return false;
    // The window losing the focus to one of ours (a dialog) is a focus loss,
    // unless a guarded handler opened it; to nothing (another program, the
    // window being closed) it is not.
    if (event->reason() == Qt::ActiveWindowFocusReason &&
        (ModalGuard::active() || !QApplication::activeWindow()))
        return false;
    m_hasFocus = false;
    m_silentIn = false;
    return true;
}

FocusScope::FocusScope(QWidget* root, std::function<void()> entered, std::function<void()> exited)
    : QObject(root)
    , m_root(root)
    , m_entered(std::move(entered))
    , m_exited(std::move(exited)) {
    connect(qApp, &QApplication::focusChanged, this, &FocusScope::onFocusChanged);
}

bool FocusScope::contains(const QWidget* widget) const {
    return widget && (widget == m_root || m_root->isAncestorOf(widget));
}

void FocusScope::onFocusChanged(QWidget*, QWidget* now) {
    const bool inside = contains(now);
    if (inside == m_hasFocus)
        return;
    if (!inside && (!now || (ModalGuard::active() && now->window() != m_root->window())))
        return;
    m_hasFocus = inside;
    ModalGuard guard;
    if (inside)
        m_entered();
    else
        m_exited();
}

} // namespace orvela::detail

#pragma once

#include <QFocusEvent>
#include <QObject>

#include <functional>

class QWidget;

namespace orvela::detail {

/// Turns a control's FocusIn/FocusOut events into one entered/exited pair per
/// real focus change: a popup (context menu, combo list) is not a focus loss,
/// and neither is a modal box opened while a ModalGuard is alive, nor the
/// application losing the focus to nothing (another program, the window
/// being closed). The handlers run under a ModalGuard.
class FocusTracker {
public:
    struct Handlers {
        std::function<void()> entered;
        std::function<void()> exited;
        /// Asked before a real exit, except to another window of the program
        /// (a dialog), which leaves what was typed pending. False keeps the
        /// focus in the control and emits nothing; none: always left.
        std::function<bool()> leave;
    };

    FocusTracker(QWidget* control, Handlers handlers);
    /// From the control's focusInEvent, after the base class's.
    void focusIn(const QFocusEvent* event);
    /// From the control's focusOutEvent, after the base class's.
    void focusOut(const QFocusEvent* event);
    bool hasFocus() const { return m_hasFocus; }

private:
    bool isEntry(const QFocusEvent* event);
    bool isExit(const QFocusEvent* event);

    QWidget* m_control;
    Handlers m_handlers;
    bool m_hasFocus = false;
    bool m_silentIn = false; ///< the control takes its focus back after a refused exit
};

/// Tracks the focus over a widget and all its children (a bar of buttons, a
/// grid with its cell editor): calls `entered` when the focus comes into the
/// subtree and `exited` when it goes elsewhere in the application. A modal
/// box opened while a ModalGuard is alive is not a focus change, and neither
/// is the application losing the focus.
class FocusScope : public QObject {
public:
    FocusScope(QWidget* root, std::function<void()> entered, std::function<void()> exited);
    bool hasFocus() const { return m_hasFocus; }
    bool contains(const QWidget* widget) const;

private:
    void onFocusChanged(QWidget* old, QWidget* now);

    QWidget* m_root;
    std::function<void()> m_entered;
    std::function<void()> m_exited;
    bool m_hasFocus = false;
};

} // namespace orvela::detail

#pragma once

#include <QFocusEvent>

namespace orvela::detail {

/// Turns a control's FocusIn/FocusOut events into one entered/exited pair per
/// real focus change: a popup (context menu, combo list) is not a focus loss,
/// and neither is a modal box opened while a ModalGuard is alive, nor the
/// application losing the focus to nothing (another program, the window
/// being closed).
class FocusTracker {
public:
    /// True when entered() should be emitted.
    bool focusIn(const QFocusEvent* event);
    /// True when exited() should be emitted.
    bool focusOut(const QFocusEvent* event);
    bool hasFocus() const { return m_hasFocus; }
    /// The next FocusIn (the control taking its focus back after a refused
    /// exit) emits nothing.
    void keepFocus() {
        m_hasFocus = true;
        m_silentIn = true;
    }

private:
    bool m_hasFocus = false;
    bool m_silentIn = false;
};

} // namespace orvela::detail

#include <QObject>
#include <functional>

class QWidget;

namespace orvela::detail {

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

#pragma once

#include "data/ui/data_source.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QWidget;

namespace orvela::detail {

/// Gives a box the look of a disabled one while its data set is closed,
/// restoring the palette it had afterwards.
class ClosedLook {
public:
    void apply(QWidget* widget, bool closed);

private:
    bool m_closed = false;
    bool m_ownPalette = false;
    QPalette m_saved;
};

/// The binding of one text control to one field of a data source: shows the
/// field, keeps what was typed as pending text, starts the edit on the first
/// change, hands the pending text over before a post (update-record handler)
/// and wraps the data-set calls in runGuarded(). Also holds the page's
/// read-only setting and gives the control the closed look.
class FieldLink : public QObject {
public:
    struct Hooks {
        std::function<QString()> text;            ///< the control's text
        std::function<void(const QString&)> show; ///< shows a text, marking nothing
        /// The control's own read-only switch: on while the page made it
        /// read-only or the data set is closed. None where the user cannot
        /// type (a list to choose from).
        std::function<void(bool)> setReadOnly;
        /// Throws an Error naming the box when `text` is not one the box may
        /// store; asked before a typed text is handed over. None: any text.
        std::function<void(const QString& text)> check;
    };

    FieldLink(QWidget* control, Hooks hooks);

    void setSource(DataSource* source);
    DataSource* source() const { return m_source; }
    void setField(const QString& name);
    const QString& fieldName() const { return m_field; }

    DataSet* dataSet() const;
    /// Whether a source and a field name are set.
    bool isBound() const { return m_source && !m_field.isEmpty(); }
    /// Index of the field in the open data set; -1 when closed or missing.
    int fieldIndex() const;
    bool isActive() const { return fieldIndex() >= 0; }
    /// Bound, but the data set is closed or has no such field.
    bool isClosed() const { return isBound() && !isActive(); }
    /// Text of the field in the current record; empty when not active.
    QString fieldText() const;
    bool canModify() const;
    bool isEditing() const;
    /// Read-only set by the page: the user cannot change the field.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    /// The user may change the text now: writable control and, when bound,
    /// a data set that takes changes.
    bool userCanWrite() const;

    /// Puts the record into edit state (or starts a new one on an empty
    /// result); a refusal is shown. True when the record is being edited.
    bool beginEdit();
    /// Before a key that changes the text: starts the edit; false when the
    /// key must be refused.
    bool beforeUserChange();
    /// After the text changed by the user (any way): marks it pending,
    /// starting the edit when that did not happen yet.
    void afterUserChange();
    /// A key pressed in the control, before the control acts on it: Escape
    /// drops what is pending unless a container asks first (kAsksOnEscape),
    /// and goes on to it; a key that changes the text
    /// (`changesText`) starts the edit or is refused. True when the key was taken here.
    bool filterKey(QKeyEvent* event, bool changesText);
    /// As if typed: starts the edit, shows the text and marks it pending.
    bool setTextAsTyped(const QString& text);
    /// Shows the field again, dropping what is pending.
    void reload();
    /// Writes the pending text now; false when it was refused (shown).
    bool commit();
    bool isPending() const { return m_pending; }
    bool isLoading() const { return m_loading; }

    /// Writes `value` into the field at once; false when refused (shown).
    bool writeNow(const QString& text);

private:
    void attach();
    void handOver();
    void showText(const QString& text);
    bool userWritable() const;
    void updateLook();

    QWidget* m_control;
    Hooks m_hooks;
    ClosedLook m_look;
    QPointer<DataSource> m_source;
    QString m_field;
    QList<QPointer<DataSet>> m_registered;
    bool m_pending = false;
    bool m_loading = false;
    bool m_readOnly = false;
};

/// A widget property: set on a container that answers Esc itself by asking
/// about the typed record, so its boxes keep their typed text on Esc.
inline constexpr char kAsksOnEscape[] = "asksOnEscape";

/// What the user reads as the box's name: the text of the label whose buddy
/// it is, else its accessible name; empty when it has neither.
QString boxCaption(const QWidget* control);

/// Whether the key changes the text of an edit box (typing, deleting,
/// pasting, undoing); `multiLine` adds Return/Enter.
bool isEditingKey(const QKeyEvent* event, bool multiLine = false);

} // namespace orvela::detail

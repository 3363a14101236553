#pragma once

#include "data/common/focus_tracker.h"
#include "data/ui/field_link.h"

#include <QLineEdit>

namespace orvela {

class DataSource;

/// A line edit bound to one field of a data source's current record.
///
/// - Shows the field's text; empty (and read-only looking) when the data set
///   is closed or the field is missing.
/// - Auto-edit: the first keystroke on a record in Browse state calls
///   DataSet::edit(); typing is refused when the data set cannot be edited.
/// - The typed text is written to the field when the record is posted
///   (update-record handler) and when the box loses focus while the record
///   is being edited; a conversion error is shown in a modal box and the
///   focus stays in the box.
/// - setText() never marks anything; setTextAsTyped() behaves as typing.
/// - The user cannot type into a read-only or disabled box, so it never
///   writes what is shown; setTextAsTyped() is the program's own request and
///   is handed over on post even there (a computed, read-only total box).
/// - setDataReadOnly is the page's setting; QLineEdit's read-only flag
///   follows it and is also on while the data set is closed.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    ~DBEdit() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    void setDataField(const QString& field);
    QString dataField() const;

    /// Whether the page lets the user change the field; the control itself
    /// is also read-only while its data set is closed.
    void setDataReadOnly(bool readOnly);
    bool isDataReadOnly() const { return m_link->isReadOnly(); }

    /// As if the user typed `text`: starts an edit and marks the box modified.
    /// Returns false when the edit could not start (the text is not taken).
    bool setTextAsTyped(const QString& text);
    /// Writes the pending text into the field now (when modified). Returns
    /// false when the conversion failed (the error was shown).
    bool updateRecord();
    /// Whether the box holds typed text not yet written to the field.
    bool isPending() const;

signals:
    /// Focus came in (Tab, click, the window getting the focus back).
    void entered();
    /// Focus went out: Tab, a click elsewhere, another window of the program
    /// (a dialog) taking it. Not for a context menu, a modal box opened by a
    /// handler of these signals or by the control itself, or the program
    /// losing the focus; once per focus change.
    void exited();
    /// Mouse press followed by a release on the box.
    void clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool leaveAllowed();

    detail::FieldLink* m_link;
    detail::FocusTracker m_focus;
    bool m_pressed = false;
};

} // namespace orvela

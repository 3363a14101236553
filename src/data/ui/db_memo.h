#pragma once

#include "data/common/focus_tracker.h"
#include "data/ui/field_link.h"

#include <QPlainTextEdit>

namespace orvela {

class DataSource;

/// A multi-line text box bound to a (memo) field. Same binding rules as
/// DBEdit: auto-edit on typing, the text is written on post and when the box
/// is left while the record is being edited. Only the user's changes mark the
/// box: setPlainText()/appendPlainText() mark nothing, so a program that adds
/// to the text for the record uses setTextAsTyped() or appendLineAsTyped().
/// Tab moves the focus; Return starts a new line.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    ~DBMemo() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    void setDataField(const QString& field);
    QString dataField() const;

    /// Whether the page lets the user change the field; the control itself
    /// is also read-only while its data set is closed.
    void setDataReadOnly(bool readOnly);
    bool isDataReadOnly() const { return m_link->isReadOnly(); }

    QString text() const { return toPlainText(); }
    /// Shows `text` without marking anything.
    void setText(const QString& text);
    /// As if the user typed `text` (replacing the whole text).
    bool setTextAsTyped(const QString& text);
    /// As if the user added `line` as a new last line.
    bool appendLineAsTyped(const QString& line);
    /// Writes the pending text now; false when refused (the error was shown).
    bool updateRecord();
    bool isPending() const;

signals:
    void entered();
    void exited();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void onTextChanged();

    detail::FieldLink* m_link;
    detail::FocusTracker m_focus;
    int m_userAction = 0; ///< > 0 while a change by the user is being made
};

} // namespace orvela

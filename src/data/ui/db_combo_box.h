#pragma once

#include "data/ui/field_link.h"
#include "data/ui/focus_tracker.h"

#include <QComboBox>

namespace orvela {

class DataSource;

/// An editable combo box bound to a field: the items are exact texts given by
/// the page, and free typing is allowed (no completion: a typed text stays as
/// typed). Same binding rules as DBEdit: auto-edit on typing or choosing an
/// item, the text is written on post and when the box is left while the
/// record is being edited; setText() marks nothing.
class DBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget* parent = nullptr);
    ~DBComboBox() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    void setDataField(const QString& field);
    QString dataField() const;

    /// Upper-cases what is typed or chosen.
    void setCharCaseUpper(bool upper);
    bool charCaseUpper() const { return m_upper; }

    /// Whether the page lets the user change the field; the control itself
    /// is also read-only while its data set is closed.
    void setDataReadOnly(bool readOnly);
    bool isDataReadOnly() const { return m_link->isReadOnly(); }

    /// The box's text.
    QString text() const { return currentText(); }
    /// Shows `text` without marking anything.
    void setText(const QString& text);
    /// As if the user typed `text`.
    bool setTextAsTyped(const QString& text);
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
    void wheelEvent(QWheelEvent* event) override;
    void showPopup() override;

private:
    void showText(const QString& text);
    void onTextEdited(const QString& text);
    void onActivated(int index);
    QString cased(const QString& text) const;

    detail::FieldLink* m_link;
    detail::FocusTracker m_focus;
    bool m_upper = false;
};

} // namespace orvela

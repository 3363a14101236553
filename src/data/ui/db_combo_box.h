#pragma once

#include "data/common/focus_tracker.h"
#include "data/ui/field_link.h"

#include <QComboBox>

namespace orvela {

class DataSource;

/// A combo box bound to a field: the items are exact texts given by the page.
/// By default free typing is allowed (no completion: a typed text stays as
/// typed); a list-only box (setListOnly) is not editable: typing picks the
/// item by its first letters, and it stores nothing but one of its items.
/// Same binding rules as DBEdit: auto-edit on typing or choosing an item, the
/// text is written on post and when the box is left while the record is being
/// edited; setText() marks nothing.
class DBComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBComboBox(QWidget* parent = nullptr);
    ~DBComboBox() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    void setDataField(const QString& field);
    QString dataField() const;

    /// Holds only one of its items: not editable, so typing picks an item by
    /// its first letters; a stored text that is none of them is still shown
    /// (checkValue tells a page's post check).
    void setListOnly(bool listOnly);
    bool isListOnly() const { return !isEditable(); }
    /// With setListOnly: checkValue refuses an empty text too.
    void setRequired(bool required) { m_required = required; }
    /// Throws an Error naming the box when a list-only box shows a text it
    /// may not store (none of its items; empty, when required).
    void checkValue() const { check(text()); }

    /// Upper-cases what is typed or chosen.
    void setCharCaseUpper(bool upper);
    bool charCaseUpper() const { return m_upper; }

    /// Whether the page lets the user change the field; the control itself
    /// is also read-only while its data set is closed.
    void setDataReadOnly(bool readOnly);
    bool isDataReadOnly() const { return m_link->isReadOnly(); }

    /// The box's text; for a list-only box also a stored text that is none
    /// of its items.
    QString text() const;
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
    void connectLineEdit();
    /// Refuses, naming the box, a text a list-only box may not store.
    void check(const QString& text) const;
    void onTextEdited(const QString& text);
    void onActivated(int index);
    QString cased(const QString& text) const;

    detail::FieldLink* m_link;
    detail::FocusTracker m_focus;
    bool m_upper = false;
    bool m_required = false;
    /// Shown by a list-only box whose field holds none of its items.
    QString m_offList;
};

} // namespace orvela

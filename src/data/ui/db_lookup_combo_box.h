#pragma once

#include "data/common/focus_tracker.h"
#include "data/ui/field_link.h"

#include <QComboBox>
#include <QPointer>

namespace orvela {

class DataSource;

/// A non-editable combo box bound to a field, whose items come from another
/// data source: the list field is shown, the key field is written. Choosing
/// an item starts an edit and writes the key into the field at once. A value
/// that is not in the list is shown as it stands (greyed placeholder). The
/// list is read again when the list source changes.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);
    ~DBLookupComboBox() override;

    void setDataSource(DataSource* source);
    DataSource* dataSource() const;
    void setDataField(const QString& field);
    QString dataField() const;

    void setListSource(DataSource* source);
    DataSource* listSource() const { return m_listSource; }
    void setListField(const QString& field);
    QString listField() const { return m_listField; }
    /// Defaults to the list field when not set.
    void setKeyField(const QString& field);
    QString keyField() const { return m_keyField; }

    /// Whether the page lets the user change the field; the control itself
    /// is also read-only while its data set is closed.
    void setDataReadOnly(bool readOnly);
    bool isDataReadOnly() const { return m_link->isReadOnly(); }

    /// The field's text in the current record.
    QString keyValue() const;
    /// Chooses the item with this key as the user would; false when refused.
    bool selectKey(const QString& key);
    /// Reads the list again from the list source.
    void reloadList();

signals:
    void entered();
    void exited();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showPopup() override;

private:
    void showKey(const QString& key);
    void onActivated(int index);
    void listChanged();
    void ensureList();

    detail::FieldLink* m_link;
    detail::FocusTracker m_focus;
    QPointer<DataSource> m_listSource;
    QString m_listField;
    QString m_keyField;
    bool m_listDirty = true;
};

} // namespace orvela

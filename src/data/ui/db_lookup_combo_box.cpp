#include "data/ui/db_lookup_combo_box.h"

#include "data/common/error_box.h"
#include "data/ui/data_source.h"

#include <QKeyEvent>

namespace orvela {

DBLookupComboBox::DBLookupComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_focus(this, {[this] { emit entered(); }, [this] { emit exited(); }, {}}) {
    setEditable(false);
    detail::FieldLink::Hooks hooks;
    hooks.text = [this] { return currentData().toString(); };
    hooks.show = [this](const QString& key) { showKey(key); };
    m_link = new detail::FieldLink(this, std::move(hooks));
    connect(this, &QComboBox::activated, this, &DBLookupComboBox::onActivated);
}

DBLookupComboBox::~DBLookupComboBox() {
    delete m_link;
}

void DBLookupComboBox::setDataSource(DataSource* source) {
    m_link->setSource(source);
}

DataSource* DBLookupComboBox::dataSource() const {
    return m_link->source();
}

void DBLookupComboBox::setDataField(const QString& field) {
    m_link->setField(field);
}

QString DBLookupComboBox::dataField() const {
    return m_link->fieldName();
}

void DBLookupComboBox::setListSource(DataSource* source) {
    if (!detail::repoint(m_listSource, source, this))
        return;
    if (source) {
        // A moving list cursor does not change the list; new, changed and
        // removed rows do.
        connect(source, &DataSource::rowsReset, this, &DBLookupComboBox::listChanged);
        connect(source, &DataSource::dataSetChanged, this, &DBLookupComboBox::listChanged);
        connect(source, &DataSource::stateChanged, this, [this](DataSet::State state) {
            if (state == DataSet::State::Browse)
                listChanged();
        });
    }
    listChanged();
}

void DBLookupComboBox::setListField(const QString& field) {
    m_listField = field;
    listChanged();
}

void DBLookupComboBox::setKeyField(const QString& field) {
    m_keyField = field;
    listChanged();
}

void DBLookupComboBox::setDataReadOnly(bool readOnly) {
    m_link->setReadOnly(readOnly);
}

QString DBLookupComboBox::keyValue() const {
    return m_link->fieldText();
}

void DBLookupComboBox::listChanged() {
    m_listDirty = true;
    showKey(m_link->fieldText());
}

void DBLookupComboBox::ensureList() {
    if (!m_listDirty)
        return;
    m_listDirty = false;
    const QSignalBlocker block(this);
    clear();
    DataSet* list = m_listSource ? m_listSource->dataSet() : nullptr;
    if (!list || !list->isOpen())
        return;
    const QString keyName = m_keyField.isEmpty() ? m_listField : m_keyField;
    const int keyIndex = list->fieldIndex(keyName);
    const int textIndex = list->fieldIndex(m_listField.isEmpty() ? keyName : m_listField);
    if (keyIndex < 0 || textIndex < 0)
        return;
    runGuarded(this, [&] {
        const qsizetype rows = list->recordCount();
        for (qsizetype row = 0; row < rows; ++row)
            addItem(list->textAt(row, textIndex), list->textAt(row, keyIndex));
    });
}

void DBLookupComboBox::showKey(const QString& key) {
    ensureList();
    const QSignalBlocker block(this);
    const int index = key.isEmpty() ? -1 : findData(key, Qt::UserRole, Qt::MatchExactly);
    setCurrentIndex(index);
    // A value missing from the list (a renamed or removed group) still shows.
    setPlaceholderText(index < 0 ? key : QString());
}

bool DBLookupComboBox::selectKey(const QString& key) {
    if (!m_link->userCanWrite())
        return false;
    return m_link->writeNow(key);
}

void DBLookupComboBox::onActivated(int index) {
    if (m_link->isLoading() || !m_link->isBound())
        return;
    const QString key = itemData(index).toString();
    if (!selectKey(key))
        m_link->reload();
}

void DBLookupComboBox::reloadList() {
    listChanged();
}

void DBLookupComboBox::keyPressEvent(QKeyEvent* event) {
    // Other keys that choose an item end in onActivated(), which refuses a
    // box that cannot change. Delete empties the field.
    if (m_link->isBound() &&
        (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        if (!selectKey(QString()))
            m_link->reload();
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

void DBLookupComboBox::wheelEvent(QWheelEvent* event) {
    if (m_link->isBound()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void DBLookupComboBox::showPopup() {
    if (m_link->isBound() && !m_link->userCanWrite())
        return;
    ensureList();
    QComboBox::showPopup();
}

void DBLookupComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    m_focus.focusIn(event);
}

void DBLookupComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    m_focus.focusOut(event);
}

} // namespace orvela

#include "data/ui/db_edit.h"

#include "data/common/error_box.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace orvela {

DBEdit::DBEdit(QWidget* parent)
    : QLineEdit(parent)
    , m_focus(this, {[this] { emit entered(); }, [this] { emit exited(); },
                     [this] { return leaveAllowed(); }}) {
    detail::FieldLink::Hooks hooks;
    hooks.text = [this] { return text(); };
    hooks.show = [this](const QString& text) {
        // The same text shown again (the edit starting on the first key of
        // a stored record) keeps the selection and the cursor, so that the
        // key replaces a selected text instead of landing after it.
        if (text != QLineEdit::text())
            QLineEdit::setText(text);
        setModified(false);
    };
    hooks.setReadOnly = [this](bool readOnly) { QLineEdit::setReadOnly(readOnly); };
    m_link = new detail::FieldLink(this, std::move(hooks));
    connect(this, &QLineEdit::textEdited, m_link, [this] { m_link->afterUserChange(); });
}

DBEdit::~DBEdit() {
    delete m_link;
}

void DBEdit::setDataSource(DataSource* source) {
    m_link->setSource(source);
}

DataSource* DBEdit::dataSource() const {
    return m_link->source();
}

void DBEdit::setDataField(const QString& field) {
    m_link->setField(field);
}

QString DBEdit::dataField() const {
    return m_link->fieldName();
}

void DBEdit::setDataReadOnly(bool readOnly) {
    m_link->setReadOnly(readOnly);
}

bool DBEdit::setTextAsTyped(const QString& text) {
    if (!m_link->setTextAsTyped(text))
        return false;
    setModified(true);
    return true;
}

bool DBEdit::updateRecord() {
    return m_link->commit();
}

bool DBEdit::isPending() const {
    return m_link->isPending();
}

void DBEdit::keyPressEvent(QKeyEvent* event) {
    if (!m_link->filterKey(event, detail::isEditingKey(event)))
        QLineEdit::keyPressEvent(event);
}

bool DBEdit::leaveAllowed() {
    if (m_link->commit())
        return true;
    selectAll();
    return false;
}

bool DBEdit::focusNextPrevChild(bool next) {
    // Tab with a text the field does not take: the focus stays.
    if (!leaveAllowed())
        return true;
    return QLineEdit::focusNextPrevChild(next);
}

void DBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    m_focus.focusIn(event);
    // A handler of the entry may have put a default in, which drops the
    // selection Tab made: what is typed next must replace the text, never
    // land after it.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        selectAll();
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    m_focus.focusOut(event);
}

void DBEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void DBEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (rect().contains(event->position().toPoint())) {
        ModalGuard guard;
        emit clicked();
    }
}

} // namespace orvela

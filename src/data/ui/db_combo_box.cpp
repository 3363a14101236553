#include "data/ui/db_combo_box.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace orvela {

DBComboBox::DBComboBox(QWidget* parent)
    : QComboBox(parent)
    , m_focus(this, {[this] { emit entered(); }, [this] { emit exited(); },
                     [this] { return m_link->commit(); }}) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    detail::FieldLink::Hooks hooks;
    hooks.text = [this] { return currentText(); };
    hooks.show = [this](const QString& text) { showText(text); };
    hooks.setReadOnly = [this](bool readOnly) { lineEdit()->setReadOnly(readOnly); };
    m_link = new detail::FieldLink(this, std::move(hooks));
    connect(lineEdit(), &QLineEdit::textEdited, this, &DBComboBox::onTextEdited);
    connect(this, &QComboBox::activated, this, &DBComboBox::onActivated);
}

DBComboBox::~DBComboBox() {
    delete m_link;
}

void DBComboBox::setDataSource(DataSource* source) {
    m_link->setSource(source);
}

DataSource* DBComboBox::dataSource() const {
    return m_link->source();
}

void DBComboBox::setDataField(const QString& field) {
    m_link->setField(field);
}

QString DBComboBox::dataField() const {
    return m_link->fieldName();
}

void DBComboBox::setCharCaseUpper(bool upper) {
    m_upper = upper;
}

QString DBComboBox::cased(const QString& text) const {
    return m_upper ? text.toUpper() : text;
}

void DBComboBox::setDataReadOnly(bool readOnly) {
    m_link->setReadOnly(readOnly);
}

void DBComboBox::showText(const QString& text) {
    const QSignalBlocker block(this);
    const int index = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // Showing what is already there keeps the selection (see DBEdit).
    if (index == currentIndex() && text == currentText())
        return;
    setCurrentIndex(index);
    setEditText(text);
}

void DBComboBox::setText(const QString& text) {
    showText(text);
}

bool DBComboBox::setTextAsTyped(const QString& text) {
    return m_link->setTextAsTyped(cased(text));
}

bool DBComboBox::updateRecord() {
    return m_link->commit();
}

bool DBComboBox::isPending() const {
    return m_link->isPending();
}

void DBComboBox::onTextEdited(const QString& text) {
    if (m_link->isLoading())
        return;
    const QString upper = cased(text);
    if (upper != text) {
        QLineEdit* edit = lineEdit();
        const int cursor = edit->cursorPosition();
        edit->setText(upper);
        edit->setCursorPosition(cursor);
    }
    m_link->afterUserChange();
}

void DBComboBox::onActivated(int index) {
    if (m_link->isLoading() || !m_link->isBound())
        return;
    const QString chosen = cased(itemText(index));
    if (!m_link->userCanWrite() || !m_link->setTextAsTyped(chosen))
        m_link->reload();
}

void DBComboBox::keyPressEvent(QKeyEvent* event) {
    // Browsing the items chooses one: a change like typing.
    const bool browsing = !(event->modifiers() & Qt::AltModifier) &&
                          (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down ||
                           event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown);
    if (!m_link->filterKey(event, browsing || detail::isEditingKey(event)))
        QComboBox::keyPressEvent(event);
}

void DBComboBox::wheelEvent(QWheelEvent* event) {
    // The wheel never changes a bound value by accident.
    if (m_link->isBound()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

void DBComboBox::showPopup() {
    if (m_link->isBound() && !m_link->userCanWrite())
        return;
    QComboBox::showPopup();
}

bool DBComboBox::focusNextPrevChild(bool next) {
    if (!m_link->commit())
        return true;
    return QComboBox::focusNextPrevChild(next);
}

void DBComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    m_focus.focusIn(event);
}

void DBComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    m_focus.focusOut(event);
}

} // namespace orvela

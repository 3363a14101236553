#include "data/ui/db_combo_box.h"

#include "data/core/errors.h"

#include <QAbstractItemView>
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
    hooks.text = [this] { return text(); };
    hooks.show = [this](const QString& text) { showText(text); };
    hooks.setReadOnly = [this](bool readOnly) {
        if (QLineEdit* edit = lineEdit())
            edit->setReadOnly(readOnly);
    };
    hooks.check = [this](const QString& text) { check(text); };
    m_link = new detail::FieldLink(this, std::move(hooks));
    connectLineEdit();
    connect(this, &QComboBox::activated, this, &DBComboBox::onActivated);
}

void DBComboBox::connectLineEdit() {
    if (QLineEdit* edit = lineEdit())
        connect(edit, &QLineEdit::textEdited, this, &DBComboBox::onTextEdited);
}

void DBComboBox::setListOnly(bool listOnly) {
    if (listOnly == isListOnly())
        return;
    const QString shown = m_link->isBound() ? QString() : text();
    setEditable(!listOnly);
    connectLineEdit();
    if (m_link->isBound())
        m_link->reload();
    else
        showText(shown);
}

QString DBComboBox::text() const {
    if (isEditable() || currentIndex() >= 0)
        return currentText();
    return m_offList;
}

void DBComboBox::check(const QString& text) const {
    if (!isListOnly() || (text.isEmpty() && !m_required))
        return;
    if (findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return;
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << u'"' + itemText(i) + u'"';
    QString choices = items.join(QStringLiteral(", "));
    if (items.size() > 1)
        choices = items.mid(0, items.size() - 1).join(QStringLiteral(", ")) +
                  QStringLiteral(" ou ") + items.last();
    QString caption = detail::boxCaption(this);
    if (caption.isEmpty())
        caption = m_link->fieldName();
    QString message = QStringLiteral("Escolha %1 em \"%2\".").arg(choices, caption);
    if (!text.isEmpty())
        message += QStringLiteral(" \"%1\" não está entre as opções.").arg(text);
    throw Error(message);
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
    if (isListOnly()) {
        // A stored text that is none of the items is still shown as it is,
        // so that the user sees what a post would refuse.
        m_offList = index < 0 ? text : QString();
        setPlaceholderText(m_offList);
        setCurrentIndex(index);
        return;
    }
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
    // The item already stored, chosen again, changes nothing.
    if (!m_link->isPending() && !m_link->isEditing() && chosen == m_link->fieldText())
        return;
    if (!m_link->userCanWrite() || !m_link->setTextAsTyped(chosen))
        m_link->reload();
}

void DBComboBox::keyPressEvent(QKeyEvent* event) {
    // A list searches its items with every key that has a text, Ctrl+S's
    // control character included: keys with Ctrl or Alt belong to the page.
    const bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (isListOnly() && ((event->modifiers() & Qt::ControlModifier) ||
                         ((event->modifiers() & Qt::AltModifier) && !arrow))) {
        event->ignore();
        return;
    }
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
    // A list's search by first letters starts afresh in each visit.
    if (isListOnly())
        view()->keyboardSearch(QString());
    // As in DBEdit: a default put in on entry must not drop Tab's selection.
    QLineEdit* edit = lineEdit();
    if (edit &&
        (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason))
        edit->selectAll();
}

void DBComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    m_focus.focusOut(event);
}

} // namespace orvela

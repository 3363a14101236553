#include "data/ui/db_memo.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace orvela {

namespace {
/// Marks the changes made while it lives as the user's.
class UserAction {
public:
    explicit UserAction(int& depth)
        : m_depth(depth) {
        ++m_depth;
    }
    ~UserAction() { --m_depth; }

private:
    int& m_depth;
};
} // namespace

DBMemo::DBMemo(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_focus(this, {[this] { emit entered(); }, [this] { emit exited(); },
                     [this] { return m_link->commit(); }}) {
    setTabChangesFocus(true);
    detail::FieldLink::Hooks hooks;
    hooks.text = [this] { return toPlainText(); };
    hooks.show = [this](const QString& text) {
        if (text != toPlainText())
            QPlainTextEdit::setPlainText(text);
    };
    hooks.setReadOnly = [this](bool readOnly) { QPlainTextEdit::setReadOnly(readOnly); };
    m_link = new detail::FieldLink(this, std::move(hooks));
    connect(this, &QPlainTextEdit::textChanged, this, &DBMemo::onTextChanged);
}

DBMemo::~DBMemo() {
    delete m_link;
}

void DBMemo::setDataSource(DataSource* source) {
    m_link->setSource(source);
}

DataSource* DBMemo::dataSource() const {
    return m_link->source();
}

void DBMemo::setDataField(const QString& field) {
    m_link->setField(field);
}

QString DBMemo::dataField() const {
    return m_link->fieldName();
}

void DBMemo::setDataReadOnly(bool readOnly) {
    m_link->setReadOnly(readOnly);
}

void DBMemo::setText(const QString& text) {
    setPlainText(text);
}

bool DBMemo::setTextAsTyped(const QString& text) {
    return m_link->setTextAsTyped(text);
}

bool DBMemo::appendLineAsTyped(const QString& line) {
    if (m_link->isBound() && !m_link->beginEdit())
        return false;
    const QString current = toPlainText();
    return m_link->setTextAsTyped(current.isEmpty() ? line : current + u'\n' + line);
}

bool DBMemo::updateRecord() {
    return m_link->commit();
}

bool DBMemo::isPending() const {
    return m_link->isPending();
}

void DBMemo::onTextChanged() {
    if (m_userAction > 0)
        m_link->afterUserChange();
}

void DBMemo::keyPressEvent(QKeyEvent* event) {
    if (m_link->filterKey(event, detail::isEditingKey(event, true)))
        return;
    UserAction user(m_userAction);
    QPlainTextEdit::keyPressEvent(event);
}

void DBMemo::inputMethodEvent(QInputMethodEvent* event) {
    if (m_link->isBound() && !event->commitString().isEmpty() && !m_link->beforeUserChange()) {
        event->accept();
        return;
    }
    UserAction user(m_userAction);
    QPlainTextEdit::inputMethodEvent(event);
}

void DBMemo::insertFromMimeData(const QMimeData* source) {
    if (m_link->isBound() && !m_link->beforeUserChange())
        return;
    UserAction user(m_userAction);
    QPlainTextEdit::insertFromMimeData(source);
}

void DBMemo::contextMenuEvent(QContextMenuEvent* event) {
    // Run the menu here so that its Cut, Delete, Undo... count as typing.
    QMenu* menu = createStandardContextMenu(event->pos());
    UserAction user(m_userAction);
    menu->exec(event->globalPos());
    delete menu;
}

bool DBMemo::focusNextPrevChild(bool next) {
    if (!m_link->commit())
        return true;
    return QPlainTextEdit::focusNextPrevChild(next);
}

void DBMemo::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    m_focus.focusIn(event);
}

void DBMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    m_focus.focusOut(event);
}

} // namespace orvela

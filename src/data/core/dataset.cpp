#include "data/core/dataset.h"

#include "data/core/cursors.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/value_text.h"

#include <cmath>

namespace orvela {

// ---- Field -----------------------------------------------------------------

QString Field::name() const {
    return m_owner->fieldDefs().at(m_index).name;
}
FieldType Field::type() const {
    return m_owner->fieldDefs().at(m_index).type;
}
bool Field::isNull() const {
    return m_owner->currentValue(m_index).isNull();
}
QVariant Field::value() const {
    return m_owner->currentValue(m_index);
}
void Field::setValue(const QVariant& value) {
    m_owner->setCurrentValue(m_index, value);
}

QString valueText(const QVariant& v, const Regional& regional) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Double:
        return formatNumber(v.toDouble(), regional);
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::QDate:
        return formatDate(v.toDate(), regional);
    default:
        return v.toString();
    }
}

namespace {

QVariant textToValue(const QString& text, FieldType type, const Regional& regional) {
    switch (type) {
    case FieldType::Text:
    case FieldType::Memo:
        return text.isEmpty() ? QVariant() : QVariant(text);
    case FieldType::Number:
        if (text.trimmed().isEmpty())
            return {};
        return parseNumber(text, regional);
    case FieldType::Integer: {
        if (text.trimmed().isEmpty())
            return {};
        const double d = parseNumber(text, regional);
        if (d != std::floor(d) || std::fabs(d) > 9.0e15)
            throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return qlonglong(d);
    }
    case FieldType::Date:
        if (text.trimmed().isEmpty())
            return {};
        return parseDate(text, regional);
    }
    return {};
}

} // namespace

QString Field::text() const {
    return valueText(value(), m_owner->database().regional());
}

void Field::setText(const QString& text) {
    setValue(textToValue(text, type(), m_owner->database().regional()));
}

double Field::asNumber() const {
    const QVariant v = value();
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return 0;
    case QMetaType::Double:
    case QMetaType::LongLong:
        return v.toDouble();
    default:
        return parseNumber(text(), m_owner->database().regional());
    }
}

// ---- DataSet ---------------------------------------------------------------

DataSet::DataSet(Database& db, QObject* parent)
    : QObject(parent)
    , m_db(&db) {
    m_db->whenRolledBack(this, [this] { afterRollback(); });
}

void DataSet::afterRollback() {
    if (!m_cursor)
        return;
    if (m_openedInTransaction && m_state == State::Browse) {
        // Read again what the file now holds.
        try {
            std::unique_ptr<detail::Cursor> fresh = openCursor();
            m_cursor = std::move(fresh);
            ++m_generation;
            m_openedInTransaction = m_db->inTransaction();
            if (!m_cursor->fetch(m_current))
                m_current = m_cursor->fetch(0) ? 0 : -1;
            emit rowsReset();
        } catch (...) {
            // The old rows stay; nothing better can be shown from here.
        }
    } else {
        // Views read the values again as they paint.
        m_cursor->forgetReadValues();
    }
    if (m_state == State::Browse && m_pendingCurrent.isNull()) {
        loadCurrent();
        emit recordChanged();
    }
}

DataSet::~DataSet() = default;

QString DataSet::objectLabel() const {
    return objectName().isEmpty() ? QStringLiteral("o objeto de dados") : objectName();
}

void DataSet::requireOpen() const {
    if (m_state == State::Inactive)
        throw Error(QStringLiteral("Operação não permitida: %1 está fechado.").arg(objectLabel()));
}

void DataSet::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void DataSet::open() {
    if (isOpen())
        return;
    m_cursor = openCursor();
    ++m_generation;
    m_openedInTransaction = m_db->inTransaction();
    m_pendingCurrent = {};
    forgetUnplacedCurrent();
    m_modified = false;
    m_current = m_cursor->fetch(0) ? 0 : -1;
    m_bof = true;
    m_eof = m_current < 0;
    loadCurrent();
    setState(State::Browse);
    emit rowsReset();
    emit recordChanged();
}

void DataSet::close() {
    if (!isOpen())
        return;
    m_cursor.reset();
    ++m_generation;
    m_pendingCurrent = {};
    forgetUnplacedCurrent();
    m_current = -1;
    m_eof = m_bof = true;
    m_modified = false;
    m_buffer.clear();
    setState(State::Inactive);
    emit rowsReset();
    emit recordChanged();
}

void DataSet::refresh() {
    requireOpen();
    checkBrowseMode();
    placeCurrent();
    const qsizetype at = m_current;
    // The new cursor opens before the old one goes: when opening fails, the
    // data set stays open on the rows it had.
    std::unique_ptr<detail::Cursor> fresh = openCursor();
    m_cursor = std::move(fresh);
    ++m_generation;
    m_openedInTransaction = m_db->inTransaction();
    m_current = -1;
    if (at >= 0 && m_cursor->fetch(at))
        m_current = at;
    else if (m_cursor->fetch(0))
        m_current = 0;
    m_bof = m_current <= 0;
    m_eof = m_current < 0;
    loadCurrent();
    emit rowsReset();
    emit recordChanged();
}

void DataSet::placeCurrent() {
    if (m_unplacedCurrent.isNull() || !m_cursor)
        return;
    const qsizetype i = m_cursor->indexOfKey(m_unplacedCurrent);
    m_current = i >= 0 ? i : m_cursor->count() - 1;
    forgetUnplacedCurrent();
}

void DataSet::loadCurrent() {
    if (!m_unplacedCurrent.isNull())
        m_buffer = m_unplacedValues;
    else if (m_cursor && m_current >= 0)
        m_buffer = m_cursor->row(m_current);
    else
        m_buffer = detail::Row(m_cursor ? m_cursor->fields().size() : 0);
}

void DataSet::checkBrowseMode() {
    requireOpen();
    if (!isEditing()) {
        forgetPendingCurrent();
        return;
    }
    updateRecord();
    if (m_modified)
        post();
    else
        cancel();
    forgetPendingCurrent();
}

void DataSet::first() {
    checkBrowseMode();
    forgetUnplacedCurrent();
    m_current = m_cursor->fetch(0) ? 0 : -1;
    m_bof = true;
    m_eof = m_current < 0;
    loadCurrent();
    emit recordChanged();
}

void DataSet::next() {
    checkBrowseMode();
    placeCurrent();
    if (m_current >= 0 && m_cursor->fetch(m_current + 1)) {
        ++m_current;
        m_eof = false;
        loadCurrent();
        emit recordChanged();
    } else {
        m_eof = true;
    }
    m_bof = false;
}

void DataSet::prior() {
    checkBrowseMode();
    placeCurrent();
    if (m_current > 0) {
        --m_current;
        m_bof = false;
        loadCurrent();
        emit recordChanged();
    } else {
        m_bof = true;
    }
    m_eof = m_current < 0;
}

void DataSet::last() {
    checkBrowseMode();
    forgetUnplacedCurrent();
    const qsizetype n = m_cursor->count();
    m_current = n - 1;
    m_eof = true;
    m_bof = n == 0;
    loadCurrent();
    emit recordChanged();
}

bool DataSet::moveTo(qsizetype index) {
    checkBrowseMode();
    if (index < 0 || !m_cursor->fetch(index))
        return false;
    forgetUnplacedCurrent();
    m_current = index;
    m_bof = m_eof = false;
    loadCurrent();
    emit recordChanged();
    return true;
}

bool DataSet::isEmpty() {
    if (!m_cursor)
        return true;
    return !m_cursor->fetch(0) && m_state != State::Insert;
}

qsizetype DataSet::recNo() const {
    return m_state == State::Insert || !m_pendingCurrent.isNull() || !m_unplacedCurrent.isNull()
               ? -1
               : m_current;
}

qsizetype DataSet::recordCount() {
    requireOpen();
    return m_cursor->count();
}

qsizetype DataSet::fetchedCount() const {
    return m_cursor ? m_cursor->knownCount() : 0;
}

bool DataSet::canFetchMore() const {
    return m_cursor && !m_cursor->complete();
}

void DataSet::fetchMore(qsizetype rows) {
    if (m_cursor)
        m_cursor->fetch(m_cursor->knownCount() + std::max<qsizetype>(rows, 1) - 1);
}

bool DataSet::canModify() const {
    return m_cursor && m_cursor->canWrite() && !readOnly();
}

void DataSet::insert() {
    checkBrowseMode();
    if (!canModify())
        throw Error(QStringLiteral("Os dados de %1 não podem ser alterados.").arg(objectLabel()));
    // New rows go last, where they will stand when the object is opened
    // again: placed there once written, without counting the rows now.
    m_buffer = detail::Row(m_cursor->fields().size());
    m_modified = false;
    setState(State::Insert);
    emit recordChanged();
}

void DataSet::edit() {
    requireOpen();
    if (isEditing())
        return;
    placeCurrent();
    if (m_current < 0) {
        // Editing an empty set starts its first record.
        insert();
        return;
    }
    if (!canModify())
        throw Error(QStringLiteral("Os dados de %1 não podem ser alterados.").arg(objectLabel()));
    loadCurrent();
    m_modified = false;
    setState(State::Edit);
}

void DataSet::addUpdateRecordHandler(QObject* owner, std::function<void()> handler) {
    m_updateHandlers.emplace_back(owner, std::move(handler));
}

void DataSet::updateRecord() {
    std::erase_if(m_updateHandlers, [](const auto& h) { return h.first.isNull(); });
    const auto handlers = m_updateHandlers; // a handler may add or remove others
    for (const auto& [owner, handler] : handlers)
        if (owner)
            handler();
}

void DataSet::addPostHook(QObject* owner, std::function<void()> hook, HookTime when) {
    if (hook)
        m_postHooks.push_back({owner, owner != nullptr, std::move(hook), when});
}

void DataSet::removePostHooks(QObject* owner) {
    std::erase_if(m_postHooks, [owner](const PostHook& h) { return h.owned && h.owner == owner; });
}

void DataSet::setPostHook(std::function<void()> hook) {
    std::erase_if(m_postHooks, [](const PostHook& h) { return !h.owned; });
    if (hook)
        m_postHooks.push_back({nullptr, false, std::move(hook)});
}

void DataSet::runPostHooks(HookTime when) {
    std::erase_if(m_postHooks, [](const PostHook& h) { return h.owned && h.owner.isNull(); });
    const auto hooks = m_postHooks; // a hook may add or remove others
    for (const PostHook& h : hooks)
        if (h.when == when && (!h.owned || h.owner))
            h.run();
}

void DataSet::whenStored(std::function<void()> place, std::function<void()> undo) {
    const quint64 generation = m_generation;
    m_db->whenCommitted(
        this,
        [this, generation, place = std::move(place)] {
            // A cursor opened after the write read it from the file already.
            if (m_cursor && m_generation == generation)
                place();
        },
        [this, generation, undo = std::move(undo)] {
            if (undo && m_cursor && m_generation == generation)
                undo();
        });
}

void DataSet::placeInsert(const detail::RowKey& key, const detail::Row& values) {
    // New rows go last. While rows are still unread (a large table or result
    // read as it is shown), the row waits after them instead of their being
    // read now only to count them.
    const bool known = m_cursor->complete();
    const qsizetype at = known ? m_cursor->count() : detail::kAfterUnread;
    m_cursor->placeInserted(at, key, values);
    // The posted record becomes current, as does the first row of a set that
    // had none.
    if ((m_pendingCurrent == key || m_current < 0) && m_state == State::Browse) {
        m_pendingCurrent = {};
        forgetUnplacedCurrent();
        if (known) {
            m_current = at;
        } else {
            m_unplacedCurrent = key;
            m_unplacedValues = values;
        }
        m_eof = m_bof = false;
        loadCurrent();
    }
    emit rowsReset();
    emit recordChanged();
}

qsizetype DataSet::rowOfKey(const detail::RowKey& key, qsizetype hint) const {
    // Mostly the row stands where it stood when it was written, unless rows
    // before it came or went since: no need to look through the rows.
    if (hint >= 0 && m_cursor->fetch(hint) && m_cursor->keyOf(hint) == key)
        return hint;
    return m_cursor->indexOfKey(key);
}

void DataSet::placeUpdate(const detail::RowKey& key, qsizetype hint, const detail::Row& values) {
    const qsizetype i = rowOfKey(key, hint);
    if (i < 0)
        return;
    m_cursor->placeUpdated(i, values);
    if (i == m_current && m_unplacedCurrent.isNull() && m_state == State::Browse) {
        loadCurrent();
        emit recordChanged();
    }
}

void DataSet::placeDelete(const detail::RowKey& key, qsizetype hint) {
    const qsizetype i = rowOfKey(key, hint);
    if (i < 0)
        return;
    m_cursor->placeDeleted(i);
    if (!m_unplacedCurrent.isNull()) {
        // The current record stands after the rows not read yet, still.
        emit rowsReset();
        return;
    }
    if (m_state != State::Browse) {
        if (m_current > i)
            --m_current;
        emit rowsReset();
        return;
    }
    if (m_current > i)
        --m_current;
    if (!m_cursor->fetch(m_current))
        m_current = m_cursor->fetch(m_current - 1) ? m_current - 1 : -1;
    m_eof = m_current < 0;
    m_bof = m_current <= 0;
    loadCurrent();
    emit rowsReset();
    emit recordChanged();
}

void DataSet::post() {
    requireOpen();
    if (!isEditing())
        return;
    updateRecord();
    if (!isEditing()) // a handler may have cancelled
        return;
    const bool inserting = m_state == State::Insert;
    const bool updating = !inserting && m_modified;
    const detail::Row values = m_buffer;
    detail::RowKey key;
    // A post with hooks reads and writes other rows (a counter, a balance)
    // on the strength of what it read: it needs the write lock.
    m_db->run(m_postHooks.empty() ? Lock::Rows : Lock::Write, [&] {
        runPostHooks(HookTime::BeforeWrite);
        if (inserting) {
            key = m_cursor->writeInsert(values);
        } else if (updating) {
            key = m_cursor->keyOf(m_current);
            m_cursor->writeUpdate(m_current, values);
        }
        runPostHooks(HookTime::AfterWrite);
    });
    m_modified = false;
    m_eof = m_bof = false;
    setState(State::Browse);
    // The rows in memory follow only once the record is in the file: at once,
    // or when an enclosing transaction commits. Until then the posted values
    // stay in the current record's buffer.
    const bool deferred = m_db->inTransaction();
    if (inserting) {
        m_pendingCurrent = key;
        whenStored([this, key, values] { placeInsert(key, values); },
                   [this, key] {
                       if (m_pendingCurrent != key)
                           return;
                       m_pendingCurrent = {};
                       if (m_state != State::Browse)
                           return;
                       loadCurrent();
                       emit recordChanged();
                   });
    } else if (updating) {
        whenStored([this, key, at = m_current, values] { placeUpdate(key, at, values); },
                   [this, key] {
                       if (m_state == State::Browse && m_current >= 0 &&
                           m_cursor->keyOf(m_current) == key) {
                           loadCurrent();
                           emit recordChanged();
                       }
                   });
    }
    if (!inserting && !updating)
        loadCurrent();
    if (deferred || (!inserting && !updating)) // placing told the views already
        emit recordChanged();
}

void DataSet::cancel() {
    if (!isEditing())
        return;
    m_modified = false;
    loadCurrent();
    setState(State::Browse);
    emit recordChanged();
}

void DataSet::remove() {
    requireOpen();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    placeCurrent();
    if (m_current < 0)
        throw Error(QStringLiteral("Não há registro para excluir."));
    if (!canModify())
        throw Error(QStringLiteral("Os dados de %1 não podem ser alterados.").arg(objectLabel()));
    const detail::RowKey key = m_cursor->keyOf(m_current);
    m_db->run(Lock::Rows, [&] { m_cursor->writeDelete(m_current); });
    m_modified = false;
    setState(State::Browse);
    whenStored([this, key, at = m_current] { placeDelete(key, at); }, {});
}

bool DataSet::locate(const QString& column, const QString& text) {
    checkBrowseMode();
    const int f = fieldIndex(column);
    if (f < 0)
        throw Error(QStringLiteral("%1: campo '%2' não encontrado.").arg(objectLabel(), column));
    const qsizetype found = m_cursor->findPrefix(f, text);
    if (found < 0)
        return false;
    forgetUnplacedCurrent();
    m_current = found;
    m_bof = m_eof = false;
    loadCurrent();
    emit recordChanged();
    return true;
}

const QList<FieldDef>& DataSet::fieldDefs() const {
    requireOpen();
    return m_cursor->fields();
}

int DataSet::fieldCount() const {
    return m_cursor ? int(m_cursor->fields().size()) : 0;
}

int DataSet::fieldIndex(const QString& name) const {
    if (!m_cursor)
        return -1;
    const auto& fields = m_cursor->fields();
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field DataSet::field(int index) {
    requireOpen();
    if (index < 0 || index >= fieldCount())
        throw Error(
            QStringLiteral("%1: não há campo na posição %2.").arg(objectLabel()).arg(index));
    return Field(*this, index);
}

Field DataSet::fieldByName(const QString& name) {
    requireOpen();
    const int i = fieldIndex(name);
    if (i < 0)
        throw Error(QStringLiteral("%1: campo '%2' não encontrado.").arg(objectLabel(), name));
    return Field(*this, i);
}

QVariant DataSet::currentValue(int field) const {
    requireOpen();
    return field >= 0 && field < m_buffer.size() ? m_buffer[field] : QVariant();
}

void DataSet::setCurrentValue(int field, const QVariant& value) {
    requireOpen();
    if (!isEditing())
        throw Error(QStringLiteral("%1 não está em inclusão ou edição.").arg(objectLabel()));
    if (field < 0 || field >= m_buffer.size())
        throw Error(
            QStringLiteral("%1: não há campo na posição %2.").arg(objectLabel()).arg(field));
    if (value.typeId() == QMetaType::Double && !std::isfinite(value.toDouble()))
        throw Error(QStringLiteral("%1: valor numérico inválido para o campo %2.")
                        .arg(objectLabel(), m_cursor->fields()[field].name));
    m_buffer[field] = value;
    m_modified = true;
    emit fieldChanged(field);
}

QVariant DataSet::valueAt(qsizetype row, int field) {
    if (!m_cursor || field < 0 || field >= fieldCount())
        return {};
    if (row == m_current && isEditing() && m_state == State::Edit)
        return m_buffer[field];
    if (!m_cursor->fetch(row))
        return {};
    return m_cursor->row(row).value(field);
}

QString DataSet::textAt(qsizetype row, int field) {
    return valueText(valueAt(row, field), m_db->regional());
}

} // namespace orvela

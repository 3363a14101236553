#include "data/core/row_store.h"
#include "data/core/sqlite_support.h"
#include "data/core/value_text.h"

#include <QCache>

#include <cstring>
#include <set>

namespace orvela::detail {

using namespace sqlite;

namespace {

/// A whole table in key order, read a chunk at a time: opening costs the
/// same for ten rows or a million. Rows added by others after opening stay
/// out (keys beyond the one seen at opening; SQLite numbers new rows upwards).
class TableCursor : public Cursor {
public:
    TableCursor(SqliteEngine& engine, const TableDef& def)
        : m_engine(engine)
        , m_def(def)
        , m_writer(engine, def.name, def.fields)
        , m_cols(columnList(def.fields))
        , m_key(dialect().rowKey(def.name))
        , m_cache(kRowCacheSize) {
        Statement st(engine, QStringLiteral("SELECT max(%1) FROM %2").arg(m_key, def.name));
        m_maxKey = st.step() ? sqlite3_column_int64(st.handle(), 0) : 0;
    }

    const QList<FieldDef>& fields() const override { return m_def.fields; }
    bool canWrite() const override { return true; }

    bool fetch(qsizetype i) override {
        while (i >= qsizetype(m_keys.size()) && !m_done)
            fetchChunk();
        return i >= 0 && i < qsizetype(m_keys.size());
    }

    qsizetype count() override {
        if (!m_done)
            fetchKeysUpTo(m_maxKey);
        return qsizetype(m_keys.size());
    }
    qsizetype knownCount() override { return qsizetype(m_keys.size()); }
    bool complete() override { return m_done; }

    Row row(qsizetype i) override {
        const qint64 key = m_keys.at(i);
        if (const Row* cached = m_cache.object(key))
            return *cached;
        Statement st(
            m_engine,
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(m_cols, m_def.name, m_key, p(0)));
        st.bind(1, qlonglong(key));
        Row r(m_def.fields.size());
        if (st.step())
            r = readRow(st.handle(), 0);
        // A row deleted by another connection reads as empty.
        m_cache.insert(key, new Row(r));
        return r;
    }

    RowKey writeInsert(const Row& values) override { return qlonglong(m_writer.insert(values)); }
    void placeInserted(qsizetype at, const RowKey& key, const Row& values) override {
        at = std::clamp<qsizetype>(at, 0, qsizetype(m_keys.size()));
        m_keys.insert(m_keys.begin() + at, key.toLongLong());
        m_ownInserts.insert(key.toLongLong());
        m_cache.insert(key.toLongLong(), new Row(values));
    }
    void writeUpdate(qsizetype i, const Row& values) override {
        m_writer.update(m_keys.at(i), row(i), values);
    }
    void placeUpdated(qsizetype i, const Row& values) override {
        m_cache.insert(m_keys.at(i), new Row(values));
    }
    void writeDelete(qsizetype i) override { m_writer.remove(m_keys.at(i), row(i)); }
    void placeDeleted(qsizetype i) override {
        m_cache.remove(m_keys.at(i));
        m_ownInserts.erase(m_keys.at(i));
        m_keys.erase(m_keys.begin() + i);
    }

    qsizetype findPrefix(int field, const QString& text) override {
        const QString col = m_def.fields.at(field).name;
        const QString expr =
            m_def.fields.at(field).type == FieldType::Date ? dialect().dateAsText(col) : col;
        Statement st(m_engine, QStringLiteral("SELECT %1 FROM %2 WHERE %1 <= %3 AND %4 ORDER BY "
                                              "%1 LIMIT 1")
                                   .arg(m_key, m_def.name, p(0), dialect().startsWith(expr, p(1))));
        st.bind(1, qlonglong(m_maxKey));
        st.bind(2, text);
        std::optional<qint64> hit;
        if (st.step())
            hit = sqlite3_column_int64(st.handle(), 0);
        if (hit && !m_done)
            fetchKeysUpTo(*hit);
        qsizetype best = -1;
        for (qsizetype i = 0; i < qsizetype(m_keys.size()); ++i) {
            const qint64 k = m_keys[i];
            if ((hit && k == *hit) ||
                (m_ownInserts.count(k) && k > m_maxKey && startsWith(row(i), field, text))) {
                best = i;
                break;
            }
        }
        return best;
    }

    RowKey keyOf(qsizetype i) override { return qlonglong(m_keys.at(i)); }
    qsizetype indexOfKey(const RowKey& wanted) override {
        const qint64 key = wanted.toLongLong();
        auto it = std::find(m_keys.begin(), m_keys.end(), key);
        if (it == m_keys.end() && !m_done && key <= m_maxKey) {
            // Keys come in order: read only as far as this one.
            fetchKeysUpTo(key);
            it = std::find(m_keys.begin(), m_keys.end(), key);
        }
        return it == m_keys.end() ? -1 : qsizetype(it - m_keys.begin());
    }
    void forgetReadValues() override { m_cache.clear(); }

private:
    bool startsWith(const Row& r, int field, const QString& text) const {
        const QVariant v = r.value(field);
        return !v.isNull() && v.toString().startsWith(text, Qt::CaseInsensitive);
    }

    Row readRow(sqlite3_stmt* s, int firstCol) const {
        Row r(m_def.fields.size());
        for (int c = 0; c < m_def.fields.size(); ++c)
            r[c] = readValue(s, firstCol + c, m_def.fields[c].type);
        return r;
    }

    void fetchChunk() {
        Statement st(m_engine, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %1 > %4 AND %1 <= %5 "
                                              "ORDER BY %1 LIMIT %6")
                                   .arg(m_key, m_cols, m_def.name, p(0), p(1))
                                   .arg(kChunk));
        st.bind(1, qlonglong(m_lastFetched));
        st.bind(2, qlonglong(m_maxKey));
        qsizetype n = 0;
        while (st.step()) {
            const qint64 key = sqlite3_column_int64(st.handle(), 0);
            m_keys.push_back(key);
            m_cache.insert(key, new Row(readRow(st.handle(), 1)));
            m_lastFetched = key;
            ++n;
        }
        if (n < kChunk)
            m_done = true;
    }

    /// Keys only, for counting and positioning without reading the rows.
    void fetchKeysUpTo(qint64 bound) {
        Statement st(m_engine,
                     QStringLiteral("SELECT %1 FROM %2 WHERE %1 > %3 AND %1 <= %4 ORDER BY %1")
                         .arg(m_key, m_def.name, p(0), p(1)));
        st.bind(1, qlonglong(m_lastFetched));
        st.bind(2, qlonglong(std::min(bound, m_maxKey)));
        while (st.step()) {
            m_lastFetched = sqlite3_column_int64(st.handle(), 0);
            m_keys.push_back(m_lastFetched);
        }
        if (bound >= m_maxKey)
            m_done = true;
    }

    static QString p(int i) { return dialect().parameter(i); }

    SqliteEngine& m_engine;
    TableDef m_def;
    RowWriter m_writer;
    QString m_cols;
    QString m_key; ///< the key column, as statements name it
    std::vector<qint64> m_keys;
    std::set<qint64> m_ownInserts;
    qint64 m_maxKey = 0;
    qint64 m_lastFetched = 0;
    bool m_done = false;
    QCache<qint64, Row> m_cache;
};

/// A statement's whole result, read at opening (so no read stays open
/// between user actions) and packed tightly in memory (PackedRows): for statements whose
/// rows cannot be read back by key (grouping, aggregates, DISTINCT, ...) and
/// for queries opened inside a transaction, which see its writes as they were.
class QueryCursor : public Cursor {
public:
    QueryCursor(SqliteEngine& engine, const AdaptedStatement& adapted, bool readOnly,
                int maxRecords)
        : m_engine(engine) {
        const bool withKey = !readOnly && !adapted.sqlWithKey.isEmpty();
        Statement st(engine, withKey ? adapted.sqlWithKey : adapted.sql);
        bindAll(st, adapted.params);
        const int cols = st.columnCount();
        bool first = true;
        while ((maxRecords <= 0 || m_rows.size() < maxRecords) && st.step()) {
            if (first) {
                describe(st.handle(), cols, adapted, readOnly, true);
                first = false;
            }
            append(st.handle());
        }
        if (first) // no row: a finished statement has no values to look at
            describe(st.handle(), cols, adapted, readOnly, false);
    }

    const QList<FieldDef>& fields() const override { return m_fields; }
    bool canWrite() const override { return m_writer != nullptr; }
    bool fetch(qsizetype i) override { return i >= 0 && i < m_rows.size(); }
    qsizetype count() override { return m_rows.size(); }
    qsizetype knownCount() override { return count(); }
    bool complete() override { return true; }

    Row row(qsizetype i) override { return m_rows.row(i, m_fields.size()); }

    RowKey writeInsert(const Row& values) override {
        return qlonglong(m_writer->insert(writable(values)));
    }
    void placeInserted(qsizetype at, const RowKey& key, const Row& values) override {
        at = std::clamp<qsizetype>(at, 0, m_rows.size());
        m_rows.insert(at, values);
        m_keys.insert(m_keys.begin() + at, key.toLongLong());
    }
    void writeUpdate(qsizetype i, const Row& values) override {
        m_writer->update(m_keys.at(i), writable(row(i)), writable(values));
    }
    void placeUpdated(qsizetype i, const Row& values) override { m_rows.replace(i, values); }
    void writeDelete(qsizetype i) override { m_writer->remove(m_keys.at(i), writable(row(i))); }
    void placeDeleted(qsizetype i) override {
        m_rows.erase(i);
        m_keys.erase(m_keys.begin() + i);
    }

    qsizetype findPrefix(int field, const QString& text) override {
        for (qsizetype i = 0; i < count(); ++i) {
            const QVariant v = row(i).value(field);
            const QString s = v.typeId() == QMetaType::QDate
                                  ? formatDate(v.toDate(), m_engine.regional())
                                  : v.toString();
            if (!v.isNull() && s.startsWith(text, Qt::CaseInsensitive))
                return i;
        }
        return -1;
    }

    RowKey keyOf(qsizetype i) override { return qlonglong(m_keys.at(i)); }
    qsizetype indexOfKey(const RowKey& key) override {
        const auto it = std::find(m_keys.begin(), m_keys.end(), key.toLongLong());
        return it == m_keys.end() ? -1 : qsizetype(it - m_keys.begin());
    }
    void forgetReadValues() override {} // the result was read whole, at opening

private:
    void describe(sqlite3_stmt* s, int cols, const AdaptedStatement& adapted, bool readOnly,
                  bool hasRow) {
        QString table;
        bool sameTable = !adapted.singleTable.isEmpty();
        for (int c = 0; c < cols; ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(s, c));
            if (name == QLatin1String(kKeyColumn)) {
                m_keyColumn = c;
                continue;
            }
            const char* hiddenOrigin = sqlite3_column_origin_name(s, c);
            const char* hiddenOwner = sqlite3_column_table_name(s, c);
            if (hiddenOrigin && hiddenOwner &&
                isHiddenKey(QString::fromUtf8(hiddenOwner), QString::fromUtf8(hiddenOrigin))) {
                m_skipped.push_back(c);
                continue;
            }
            m_fields.append(
                {name, typeFromDecl(sqlite3_column_decltype(s, c), hasRow ? s : nullptr, c)});
            const char* origin = sqlite3_column_origin_name(s, c);
            const char* owner = sqlite3_column_table_name(s, c);
            m_origin.append(origin ? QString::fromUtf8(origin) : QString());
            if (owner) {
                if (table.isEmpty())
                    table = QString::fromUtf8(owner);
                else if (table.compare(QString::fromUtf8(owner), Qt::CaseInsensitive) != 0)
                    sameTable = false;
            }
        }
        if (!readOnly && sameTable && m_keyColumn >= 0 && !table.isEmpty()) {
            QList<FieldDef> writableFields;
            for (int c = 0; c < m_fields.size(); ++c)
                if (!m_origin[c].isEmpty())
                    writableFields.append({m_origin[c], m_fields[c].type});
            m_writer = std::make_unique<RowWriter>(m_engine, table, writableFields);
        }
    }

    /// The values of the columns that come straight from the table.
    Row writable(const Row& r) const {
        Row out;
        for (int c = 0; c < m_fields.size(); ++c)
            if (!m_origin[c].isEmpty())
                out.append(r.value(c));
        return out;
    }

    void append(sqlite3_stmt* s) {
        m_rows.startRow();
        int field = 0;
        const int columns = int(m_fields.size()) + (m_keyColumn >= 0 ? 1 : 0);
        for (int c = 0; c < columns + int(m_skipped.size()); ++c) {
            if (c == m_keyColumn) {
                m_keys.push_back(sqlite3_column_int64(s, c));
                continue;
            }
            if (std::find(m_skipped.begin(), m_skipped.end(), c) != m_skipped.end())
                continue;
            packColumn(s, c, m_fields[field].type);
            ++field;
        }
        if (m_keyColumn < 0)
            m_keys.push_back(0);
    }

    /// The common cases straight from SQLite's own buffers: a large result
    /// is read without building a QVariant and a QString for every value.
    void packColumn(sqlite3_stmt* s, int c, FieldType type) {
        const int kind = sqlite3_column_type(s, c);
        if (kind == SQLITE_NULL) {
            m_rows.putNull();
        } else if (kind == SQLITE_TEXT && (type == FieldType::Text || type == FieldType::Memo)) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            const int bytes = sqlite3_column_bytes(s, c);
            m_rows.putText(text, bytes);
        } else if (type == FieldType::Number && (kind == SQLITE_FLOAT || kind == SQLITE_INTEGER)) {
            m_rows.putNumber(sqlite3_column_double(s, c));
        } else if (type == FieldType::Integer && kind == SQLITE_INTEGER) {
            m_rows.putInteger(qlonglong(sqlite3_column_int64(s, c)));
        } else {
            m_rows.put(readValue(s, c, type));
        }
    }

    SqliteEngine& m_engine;
    QList<FieldDef> m_fields;
    QStringList m_origin; ///< table column of each field; empty for expressions
    int m_keyColumn = -1;
    std::vector<int> m_skipped; ///< hidden key columns of "select *"
    PackedRows m_rows;
    std::vector<qint64> m_keys;
    std::unique_ptr<RowWriter> m_writer;
};

/// The adapted statement stepped once, each value typed as QueryCursor
/// types it (the declared column type, else the first row's own value).
class StatementRows : public RowSource {
public:
    StatementRows(SqliteEngine& engine, const AdaptedStatement& adapted)
        : m_st(engine, adapted.sql) {
        bindAll(m_st, adapted.params);
    }

    bool step() override {
        if (!m_st.step())
            return false;
        if (!m_described)
            describe();
        return true;
    }
    int fieldCount() const override { return int(m_columns.size()); }
    QVariant value(int field) override {
        return readValue(m_st.handle(), m_columns.at(field), m_types.at(field));
    }

private:
    void describe() {
        sqlite3_stmt* s = m_st.handle();
        for (int c = 0; c < m_st.columnCount(); ++c) {
            const char* origin = sqlite3_column_origin_name(s, c);
            const char* owner = sqlite3_column_table_name(s, c);
            if (origin && owner && isHiddenKey(QString::fromUtf8(owner), QString::fromUtf8(origin)))
                continue;
            m_columns.push_back(c);
            m_types.push_back(typeFromDecl(sqlite3_column_decltype(s, c), s, c));
        }
        m_described = true;
    }

    Statement m_st;
    bool m_described = false;
    std::vector<int> m_columns; ///< statement column of each field
    std::vector<FieldType> m_types;
};

} // namespace

std::unique_ptr<RowSource> SqliteEngine::openRows(const QString& sql,
                                                  const QList<QVariant>& params) {
    return std::make_unique<StatementRows>(*this,
                                           adaptStatement(sql, params, m_regional, dialect()));
}

std::unique_ptr<Cursor> SqliteEngine::openTable(const TableDef& table) {
    return std::make_unique<TableCursor>(*this, table);
}

std::unique_ptr<Cursor> SqliteEngine::openQuery(const QString& sql, const QList<QVariant>& params,
                                                bool readOnly, int maxRecords) {
    const AdaptedStatement adapted = adaptStatement(sql, params, m_regional, dialect());
    if (adapted.keyable && adapted.orderResolved && !inTransaction()) {
        try {
            return openKeyedQuery(*this, adapted, readOnly, maxRecords);
        } catch (const Error& e) {
            // A statement the key list cannot be built from (an ORDER BY
            // that names a result column inside an expression, say) is read
            // whole instead; any other failure stands.
            if (e.kind() != ErrorKind::General)
                throw;
        }
    }
    return std::make_unique<QueryCursor>(*this, adapted, readOnly, maxRecords);
}

} // namespace orvela::detail

#include "data/core/sqlite_support.h"
#include "data/core/value_text.h"

#include <QCache>
#include <QFile>

namespace orvela::detail::sqlite {

namespace {

/// Closes a connection of its own, with its statements.
struct ReaderDeleter {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementDeleter {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

/// A statement's result as a list of keys, one per table of FROM for
/// each row, in result order; the rows themselves are read by key when they
/// are shown. The key list is read a chunk at a time through a connection of
/// its own that keeps the snapshot of the opening until the list is complete
/// (in WAL mode a reader makes nobody wait); inside a transaction, or with a
/// rollback journal, the whole list is read at opening instead. Rows written
/// through other objects after opening stay out; values are read when shown.
class KeyedQueryCursor : public Cursor {
public:
    KeyedQueryCursor(SqliteEngine& engine, const AdaptedStatement& a, bool readOnly, int maxRecords)
        : m_engine(engine)
        , m_width(int(a.tableRefs.size()))
        , m_params(a.params)
        , m_cache(kRowCacheSize) {
        QStringList keys, match;
        const int firstKey = int(a.params.size());
        for (int t = 0; t < m_width; ++t) {
            keys.append(dialect().rowKey(a.tableRefs[t]));
            match.append(keys.last() + QStringLiteral(" = ") + dialect().parameter(firstKey + t));
        }
        m_keySelect = QStringLiteral("SELECT %1 FROM %2").arg(keys.join(u','), a.fromList);
        m_condition = a.where.mid(5).trimmed(); // after WHERE
        if (!a.order.isEmpty())
            m_orderBy = QStringLiteral(" ORDER BY ") + a.order.join(QStringLiteral(", "));
        QString keySql = m_keySelect + u' ' + a.where + m_orderBy;
        if (maxRecords > 0)
            keySql += QStringLiteral(" LIMIT %1").arg(maxRecords);
        m_rowSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                       .arg(a.selectList, a.fromList, match.join(QStringLiteral(" AND ")));

        const bool readAll = engine.inTransaction() || !engine.isWal();
        {
            // No reader may stay open with a rollback journal: every key now.
            // Otherwise a small result is read whole here too, with no
            // connection of its own to open.
            Statement st(engine, keySql);
            bindAll(st, m_params);
            while ((readAll || rows() <= kChunk) && st.step())
                takeKeys(st.handle());
            m_done = readAll || rows() <= kChunk;
        }
        if (!m_done) {
            // A large one goes on through a reader that keeps one snapshot.
            m_keys.clear();
            openReader(keySql);
            readKeys(kChunk);
        }
        describe(a, readOnly);
        if (a.columns.size() == m_fields.size())
            m_columnExprs = a.columns;
    }

    const QList<FieldDef>& fields() const override { return m_fields; }
    bool canWrite() const override { return m_writer != nullptr; }

    bool fetch(qsizetype i) override {
        while (i >= rows() && !m_done)
            readKeys(std::max<qsizetype>(kChunk * 8, i + 1 - rows()));
        return i >= 0 && i < rows();
    }
    qsizetype count() override {
        while (!m_done)
            readKeys(qsizetype(1) << 20);
        return rows();
    }
    qsizetype knownCount() override { return rows(); }
    bool complete() override { return m_done; }

    Row row(qsizetype i) override {
        if (const Row* cached = m_cache.object(i))
            return *cached;
        // What a grid shows next comes with it.
        Statement st(m_engine, m_rowSql);
        bindAll(st, m_params);
        Row wanted(m_fields.size());
        const qsizetype end = std::min(rows(), i + kRowBatch);
        for (qsizetype r = i; r < end; ++r) {
            if (m_cache.contains(r))
                continue;
            sqlite3_reset(st.handle());
            for (int t = 0; t < m_width; ++t)
                st.bind(int(m_params.size()) + 1 + t, qlonglong(key(r, t)));
            // A row deleted by another connection reads as empty.
            Row values(m_fields.size());
            if (st.step())
                values = readRow(st.handle());
            if (r == i)
                wanted = values;
            m_cache.insert(r, new Row(std::move(values)));
        }
        return wanted;
    }

    RowKey writeInsert(const Row& values) override {
        return qlonglong(m_writer->insert(writable(values)));
    }
    void placeInserted(qsizetype at, const RowKey& k, const Row& values) override {
        count();
        at = std::clamp<qsizetype>(at, 0, rows());
        m_keys.insert(m_keys.begin() + at * m_width, k.toLongLong());
        m_cache.clear();
        m_cache.insert(at, new Row(values));
    }
    void writeUpdate(qsizetype i, const Row& values) override {
        m_writer->update(key(i, 0), writable(row(i)), writable(values));
    }
    void placeUpdated(qsizetype i, const Row& values) override {
        m_cache.insert(i, new Row(values));
    }
    void writeDelete(qsizetype i) override { m_writer->remove(key(i, 0), writable(row(i))); }
    void placeDeleted(qsizetype i) override {
        m_keys.erase(m_keys.begin() + i * m_width, m_keys.begin() + (i + 1) * m_width);
        m_cache.clear();
    }

    qsizetype findPrefix(int field, const QString& text) override {
        if (field >= 0 && field < m_columnExprs.size()) {
            // The database finds the first match in result order; its keys
            // give its place in the list.
            const QString expr = m_fields[field].type == FieldType::Date
                                     ? dialect().dateAsText(m_columnExprs[field])
                                     : m_columnExprs[field];
            QString sql = m_keySelect + QStringLiteral(" WHERE ");
            if (!m_condition.isEmpty())
                sql += u'(' + m_condition + QStringLiteral(") AND ");
            sql += dialect().startsWith(expr, dialect().parameter(int(m_params.size())));
            sql += m_orderBy + QStringLiteral(" LIMIT 1");
            Statement st(m_engine, sql);
            bindAll(st, m_params);
            st.bind(int(m_params.size()) + 1, text);
            if (!st.step())
                return -1;
            std::vector<qint64> wanted;
            for (int t = 0; t < m_width; ++t)
                wanted.push_back(sqlite3_column_int64(st.handle(), t));
            for (qsizetype i = 0; fetch(i); ++i)
                if (std::equal(wanted.begin(), wanted.end(), m_keys.begin() + i * m_width))
                    return i;
            // Written after opening: look through the rows as they are.
        }
        for (qsizetype i = 0; fetch(i); ++i) {
            const QVariant v = row(i).value(field);
            const QString s = v.typeId() == QMetaType::QDate
                                  ? formatDate(v.toDate(), m_engine.regional())
                                  : v.toString();
            if (!v.isNull() && s.startsWith(text, Qt::CaseInsensitive))
                return i;
        }
        return -1;
    }

    RowKey keyOf(qsizetype i) override { return qlonglong(key(i, 0)); }
    qsizetype indexOfKey(const RowKey& wanted) override {
        const qint64 k = wanted.toLongLong();
        for (qsizetype i = 0; fetch(i); ++i)
            if (key(i, 0) == k)
                return i;
        return -1;
    }
    void forgetReadValues() override { m_cache.clear(); }

private:
    static constexpr qsizetype kRowBatch = 64;

    qsizetype rows() const { return qsizetype(m_keys.size()) / m_width; }
    qint64 key(qsizetype i, int t) const { return m_keys.at(size_t(i * m_width + t)); }

    void takeKeys(sqlite3_stmt* st) {
        for (int t = 0; t < m_width; ++t)
            m_keys.push_back(sqlite3_column_int64(st, t));
    }

    void openReader(const QString& keySql) {
        sqlite3* db = nullptr;
        const QByteArray file = QFile::encodeName(m_engine.path());
        int rc = sqlite3_open_v2(
            file.constData(), &db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
        m_reader.reset(db);
        if (rc != SQLITE_OK)
            failReader(rc);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        registerFunctions(db, &m_engine.regional());
        const QByteArray text = keySql.toUtf8();
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr);
        m_keyStmt.reset(st);
        if (rc != SQLITE_OK)
            failReader(rc);
        const int expected = sqlite3_bind_parameter_count(st);
        for (int i = 0; i < expected && i < m_params.size(); ++i) {
            Statement::bindTo(st, i + 1, m_params[i]);
        }
    }

    /// Reads up to n more keys; at the end the snapshot is let go.
    void readKeys(qsizetype n) {
        if (m_done)
            return;
        for (qsizetype k = 0; k < n; ++k) {
            const int rc = sqlite3_step(m_keyStmt.get());
            if (rc == SQLITE_ROW) {
                takeKeys(m_keyStmt.get());
                continue;
            }
            if (rc != SQLITE_DONE)
                failReader(rc);
            m_done = true;
            m_keyStmt.reset();
            m_reader.reset();
            return;
        }
    }

    [[noreturn]] void failReader(int rc) {
        const int ext = m_reader ? sqlite3_extended_errcode(m_reader.get()) : rc;
        const QString why = m_reader ? QString::fromUtf8(sqlite3_errmsg(m_reader.get()))
                                     : QString::fromUtf8(sqlite3_errstr(rc));
        const ErrorKind kind = SqliteEngine::kindOf(ext);
        m_keyStmt.reset();
        m_reader.reset();
        m_done = true;
        throw Error::fromEngine(kind, m_engine.path(), why);
    }

    void describe(const AdaptedStatement& a, bool readOnly) {
        Statement st(m_engine, m_rowSql);
        bindAll(st, m_params);
        bool hasRow = false;
        if (rows() > 0) {
            for (int t = 0; t < m_width; ++t)
                st.bind(int(m_params.size()) + 1 + t, qlonglong(key(0, t)));
            hasRow = st.step();
        }
        sqlite3_stmt* s = st.handle();
        QString table;
        bool sameTable = m_width == 1;
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            const char* origin = sqlite3_column_origin_name(s, c);
            const char* owner = sqlite3_column_table_name(s, c);
            if (origin && owner && isHiddenKey(QString::fromUtf8(owner), QString::fromUtf8(origin)))
                continue;
            m_columns.push_back(c);
            m_fields.append({QString::fromUtf8(sqlite3_column_name(s, c)),
                             typeFromDecl(sqlite3_column_decltype(s, c), hasRow ? s : nullptr, c)});
            m_origin.append(origin ? QString::fromUtf8(origin) : QString());
            if (owner && table.isEmpty())
                table = QString::fromUtf8(owner);
        }
        if (!readOnly && sameTable && !a.singleTable.isEmpty() && !table.isEmpty()) {
            QList<FieldDef> writableFields;
            for (int c = 0; c < m_fields.size(); ++c)
                if (!m_origin[c].isEmpty())
                    writableFields.append({m_origin[c], m_fields[c].type});
            m_writer = std::make_unique<RowWriter>(m_engine, table, writableFields);
        }
        if (hasRow)
            m_cache.insert(0, new Row(readRow(s)));
    }

    Row readRow(sqlite3_stmt* s) const {
        Row r(m_fields.size());
        for (int f = 0; f < m_fields.size(); ++f)
            r[f] = readValue(s, m_columns[size_t(f)], m_fields[f].type);
        return r;
    }

    Row writable(const Row& r) const {
        Row out;
        for (int c = 0; c < m_fields.size(); ++c)
            if (!m_origin[c].isEmpty())
                out.append(r.value(c));
        return out;
    }

    SqliteEngine& m_engine;
    int m_width;
    QList<QVariant> m_params;
    QString m_rowSql;
    QString m_keySelect; ///< SELECT keys FROM tables
    QString m_condition; ///< the statement's WHERE condition; empty when none
    QString m_orderBy;   ///< " ORDER BY ..."; empty when unordered
    QStringList m_columnExprs;
    QList<FieldDef> m_fields;
    std::vector<int> m_columns; ///< result column of each field
    QStringList m_origin;
    std::vector<qint64> m_keys;
    bool m_done = false;
    std::unique_ptr<sqlite3, ReaderDeleter> m_reader;
    std::unique_ptr<sqlite3_stmt, StatementDeleter> m_keyStmt;
    QCache<qsizetype, Row> m_cache;
    std::unique_ptr<RowWriter> m_writer;
};

} // namespace

std::unique_ptr<Cursor> openKeyedQuery(SqliteEngine& engine, const AdaptedStatement& adapted,
                                       bool readOnly, int maxRecords) {
    return std::make_unique<KeyedQueryCursor>(engine, adapted, readOnly, maxRecords);
}

} // namespace orvela::detail::sqlite

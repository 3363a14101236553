#include "data/core/cursors.h"
#include "data/core/errors.h"
#include "data/core/row_writer.h"
#include "data/core/value_text.h"

#include <QCache>

namespace orvela::detail {

namespace {

/// A statement's result as a list of keys, one per table of FROM for each
/// row, in result order; the rows themselves are read by key when they are
/// shown. A long list is read a chunk at a time from the engine's snapshot
/// of the opening (openSnapshot), kept until the list is complete; inside a
/// transaction, or where the engine keeps no snapshot, the whole list is
/// read at opening instead. Rows written through other objects after
/// opening stay out; values are read when shown.
class KeyedQueryCursor : public Cursor {
public:
    KeyedQueryCursor(Engine& engine, const AdaptedStatement& a, bool readOnly, int maxRecords)
        : m_engine(engine)
        , m_width(int(a.tableRefs.size()))
        , m_params(a.params)
        , m_cache(kRowCacheSize) {
        const Dialect& d = engine.dialect();
        QStringList keys, match;
        const int firstKey = int(a.params.size());
        for (int t = 0; t < m_width; ++t) {
            keys.append(d.rowKey(a.tableRefs[t]));
            match.append(keys.last() + QStringLiteral(" = ") + d.parameter(firstKey + t));
        }
        m_keySelect = QStringLiteral("SELECT %1 FROM %2").arg(keys.join(u','), a.fromList);
        m_condition = a.where.mid(5).trimmed(); // after WHERE
        if (!a.order.isEmpty())
            m_orderBy = QStringLiteral(" ORDER BY ") + a.order.join(QStringLiteral(", "));
        const QString keySql = m_keySelect + u' ' + a.where + m_orderBy;
        const auto limited = [&](qsizetype n) {
            return keySql + QStringLiteral(" LIMIT %1").arg(n);
        };
        const QString wholeSql = maxRecords > 0 ? limited(maxRecords) : keySql;
        m_rowSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                       .arg(a.selectList, a.fromList, match.join(QStringLiteral(" AND ")));

        // A small result is read whole at once. Only the first chunk is
        // asked for, so that a server never sends a long list here; a long
        // one goes on from a snapshot, so nothing stays open on the
        // engine's own connection.
        const qsizetype first =
            maxRecords > 0 ? std::min<qsizetype>(maxRecords, kChunk + 1) : kChunk + 1;
        readAllNow(limited(first));
        m_done = rows() <= kChunk;
        if (!m_done) {
            m_keys.clear();
            // Inside a transaction the rows must show its own writes.
            if (engine.hasFeature(Feature::Snapshots) && !engine.inTransaction()) {
                m_reader = engine.openSnapshot(wholeSql);
                bindAll(*m_reader, m_params);
            } else {
                readAllNow(wholeSql);
            }
            m_done = !m_reader;
        }
        if (!m_done)
            readKeys(kChunk);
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
        Row wanted(m_fields.size());
        const qsizetype end = std::min(rows(), i + kRowBatch);
        for (qsizetype r = i; r < end; ++r) {
            if (m_cache.contains(r))
                continue;
            Row values = readByKey(r);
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
        if (at == kAfterUnread && !m_done) {
            m_tail.push_back({k.toLongLong(), values});
            return;
        }
        if (at != kAfterUnread)
            count();
        at = at == kAfterUnread ? rows() : std::clamp<qsizetype>(at, 0, rows());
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
            const Dialect& d = m_engine.dialect();
            const QString expr = m_fields[field].type == FieldType::Date
                                     ? d.dateAsText(m_columnExprs[field])
                                     : m_columnExprs[field];
            QString sql = m_keySelect + QStringLiteral(" WHERE ");
            if (!m_condition.isEmpty())
                sql += u'(' + m_condition + QStringLiteral(") AND ");
            sql += d.startsWith(expr, d.parameter(int(m_params.size())));
            sql += m_orderBy + QStringLiteral(" LIMIT 1");
            const auto st = m_engine.prepareNative(sql);
            bindAll(*st, m_params);
            st->bind(int(m_params.size()), text);
            std::vector<qint64> wanted;
            if (st->step())
                for (int t = 0; t < m_width; ++t)
                    wanted.push_back(st->key(t));
            st->reset();
            if (wanted.empty())
                return -1;
            for (qsizetype i = 0; fetch(i); ++i)
                if (std::equal(wanted.begin(), wanted.end(), m_keys.begin() + i * m_width))
                    return i;
            // Written after opening: look through the rows as they are.
        }
        return findPrefixInRows(*this, field, text, m_engine.regional());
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

    void takeKeys(Prepared& st) {
        for (int t = 0; t < m_width; ++t)
            m_keys.push_back(st.key(t));
    }

    void readAllNow(const QString& sql) {
        const auto st = m_engine.prepareNative(sql);
        bindAll(*st, m_params);
        while (st->step())
            takeKeys(*st);
        st->reset();
    }

    /// Row r's values; a row deleted by another connection reads as empty.
    Row readByKey(qsizetype r) {
        Prepared& st = rowStatement();
        for (int t = 0; t < m_width; ++t)
            st.bind(int(m_params.size()) + t, qlonglong(key(r, t)));
        Row values(m_fields.size());
        if (st.step())
            values = readRow(st);
        st.reset();
        return values;
    }

    Prepared& rowStatement() {
        if (!m_rowStmt) {
            m_rowStmt = m_engine.prepareNative(m_rowSql);
            bindAll(*m_rowStmt, m_params);
        }
        return *m_rowStmt;
    }

    /// Reads up to n more keys; at the end the snapshot is let go.
    void readKeys(qsizetype n) {
        if (m_done)
            return;
        try {
            for (qsizetype k = 0; k < n; ++k) {
                if (!m_reader->step()) {
                    finish();
                    return;
                }
                takeKeys(*m_reader);
            }
        } catch (...) {
            finish();
            throw;
        }
    }

    /// The list is read to its end: the rows posted here since opening,
    /// which the snapshot does not hold, follow it.
    void finish() {
        m_done = true;
        m_reader.reset();
        for (auto& [k, values] : m_tail) {
            m_keys.push_back(k);
            m_cache.insert(rows() - 1, new Row(std::move(values)));
        }
        m_tail.clear();
    }

    void describe(const AdaptedStatement& a, bool readOnly) {
        Prepared& st = rowStatement();
        bool hasRow = false;
        if (rows() > 0) {
            for (int t = 0; t < m_width; ++t)
                st.bind(int(m_params.size()) + t, qlonglong(key(0, t)));
            hasRow = st.step();
        }
        ResultFields result = describeResult(st);
        m_fields = result.fields;
        m_columns = result.columns;
        m_origin = result.origin;
        if (!readOnly && m_width == 1 && !a.singleTable.isEmpty() && !result.table.isEmpty()) {
            QList<FieldDef> writableFields;
            for (int c = 0; c < m_fields.size(); ++c)
                if (!m_origin[c].isEmpty())
                    writableFields.append({m_origin[c], m_fields[c].type});
            m_writer = std::make_unique<RowWriter>(m_engine, result.table, writableFields);
        }
        if (hasRow)
            m_cache.insert(0, new Row(readRow(st)));
        st.reset();
    }

    Row readRow(Prepared& st) const {
        Row r(m_fields.size());
        for (int f = 0; f < m_fields.size(); ++f)
            r[f] = st.value(m_columns[size_t(f)], m_fields[f].type);
        return r;
    }

    Row writable(const Row& r) const {
        Row out;
        for (int c = 0; c < m_fields.size(); ++c)
            if (!m_origin[c].isEmpty())
                out.append(r.value(c));
        return out;
    }

    Engine& m_engine;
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
    /// Rows posted here while the list was still being read, with their values.
    std::vector<std::pair<qint64, Row>> m_tail;
    bool m_done = false;
    std::unique_ptr<Prepared> m_reader; ///< the snapshot the key list is read from
    std::unique_ptr<Prepared> m_rowStmt;
    QCache<qsizetype, Row> m_cache;
    std::unique_ptr<RowWriter> m_writer;
};

} // namespace

std::unique_ptr<Cursor> openKeyedQuery(Engine& engine, const AdaptedStatement& adapted,
                                       bool readOnly, int maxRecords) {
    return std::make_unique<KeyedQueryCursor>(engine, adapted, readOnly, maxRecords);
}

} // namespace orvela::detail

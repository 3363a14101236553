#include "data/core/cursors.h"
#include "data/core/errors.h"
#include "data/core/row_store.h"
#include "data/core/row_writer.h"
#include "data/core/value_text.h"

namespace orvela::detail {

ResultFields describeResult(Prepared& st) {
    ResultFields out;
    bool sameTable = true;
    for (int c = 0; c < st.columnCount(); ++c) {
        const ResultColumn col = st.describe(c);
        if (col.name == QLatin1String(kKeyColumn)) {
            out.keyColumn = c;
            continue;
        }
        if (!col.column.isEmpty() && isHiddenKey(col.table, col.column))
            continue;
        out.fields.append({col.name, col.type});
        out.columns.push_back(c);
        out.origin.append(col.column);
        if (col.table.isEmpty())
            continue;
        if (out.table.isEmpty())
            out.table = col.table;
        else if (out.table.compare(col.table, Qt::CaseInsensitive) != 0)
            sameTable = false;
    }
    if (!sameTable)
        out.table.clear();
    return out;
}

qsizetype findPrefixInRows(Cursor& cursor, int field, const QString& text,
                           const Regional& regional) {
    for (qsizetype i = 0; cursor.fetch(i); ++i) {
        const QVariant v = cursor.row(i).value(field);
        const QString s =
            v.typeId() == QMetaType::QDate ? formatDate(v.toDate(), regional) : v.toString();
        if (!v.isNull() && s.startsWith(text, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

namespace {

/// A statement's whole result, read at opening (so no read stays open
/// between user actions) and packed tightly in memory (PackedRows): for
/// statements whose rows cannot be read back by key (grouping, aggregates,
/// DISTINCT, ...) and for queries opened inside a transaction, which see its
/// writes as they were.
class WholeQueryCursor : public Cursor {
public:
    WholeQueryCursor(Engine& engine, const AdaptedStatement& adapted, bool readOnly, int maxRecords)
        : m_engine(engine) {
        const bool withKey = !readOnly && !adapted.sqlWithKey.isEmpty();
        const auto st = engine.prepareNative(withKey ? adapted.sqlWithKey : adapted.sql);
        bindAll(*st, adapted.params);
        bool first = true;
        while ((maxRecords <= 0 || m_rows.size() < maxRecords) && st->step()) {
            if (first) {
                describe(*st, adapted, readOnly);
                first = false;
            }
            append(*st);
        }
        if (first) // no row: the columns as the statement declares them
            describe(*st, adapted, readOnly);
        st->reset();
    }

    const QList<FieldDef>& fields() const override { return m_result.fields; }
    bool canWrite() const override { return m_writer != nullptr; }
    bool fetch(qsizetype i) override { return i >= 0 && i < m_rows.size(); }
    qsizetype count() override { return m_rows.size(); }
    qsizetype knownCount() override { return count(); }
    bool complete() override { return true; }

    Row row(qsizetype i) override { return m_rows.row(i, m_result.fields.size()); }

    RowKey writeInsert(const Row& values) override {
        return qlonglong(m_writer->insert(writable(values)));
    }
    void placeInserted(qsizetype at, const RowKey& key, const Row& values) override {
        at = at == kAfterUnread ? m_rows.size() : std::clamp<qsizetype>(at, 0, m_rows.size());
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
        return findPrefixInRows(*this, field, text, m_engine.regional());
    }

    RowKey keyOf(qsizetype i) override { return qlonglong(m_keys.at(i)); }
    qsizetype indexOfKey(const RowKey& key) override {
        const auto it = std::find(m_keys.begin(), m_keys.end(), key.toLongLong());
        return it == m_keys.end() ? -1 : qsizetype(it - m_keys.begin());
    }
    void forgetReadValues() override {} // the result was read whole, at opening

private:
    void describe(Prepared& st, const AdaptedStatement& adapted, bool readOnly) {
        m_result = describeResult(st);
        if (!readOnly && !adapted.singleTable.isEmpty() && m_result.keyColumn >= 0 &&
            !m_result.table.isEmpty()) {
            QList<FieldDef> writableFields;
            for (int c = 0; c < m_result.fields.size(); ++c)
                if (!m_result.origin[c].isEmpty())
                    writableFields.append({m_result.origin[c], m_result.fields[c].type});
            m_writer = std::make_unique<RowWriter>(m_engine, m_result.table, writableFields);
        }
    }

    /// The values of the columns that come straight from the table.
    Row writable(const Row& r) const {
        Row out;
        for (int c = 0; c < m_result.fields.size(); ++c)
            if (!m_result.origin[c].isEmpty())
                out.append(r.value(c));
        return out;
    }

    void append(Prepared& st) {
        m_rows.startRow();
        for (int f = 0; f < m_result.fields.size(); ++f)
            st.pack(m_result.columns[size_t(f)], m_result.fields[f].type, m_rows);
        m_keys.push_back(m_result.keyColumn >= 0 ? st.key(m_result.keyColumn) : 0);
    }

    Engine& m_engine;
    ResultFields m_result;
    PackedRows m_rows;
    std::vector<qint64> m_keys;
    std::unique_ptr<RowWriter> m_writer;
};

/// The adapted statement stepped once, each value typed as the whole
/// cursor types it (the declared column type, else the first row's own value).
class StatementRows : public RowSource {
public:
    StatementRows(Engine& engine, const AdaptedStatement& adapted)
        : m_st(engine.prepareNative(adapted.sql)) {
        bindAll(*m_st, adapted.params);
    }
    ~StatementRows() override { m_st->reset(); }

    bool step() override {
        if (!m_st->step())
            return false;
        if (!m_described) {
            m_result = describeResult(*m_st);
            m_described = true;
        }
        return true;
    }
    int fieldCount() const override { return int(m_result.fields.size()); }
    QVariant value(int field) override {
        return m_st->value(m_result.columns.at(size_t(field)), m_result.fields.at(field).type);
    }

private:
    std::unique_ptr<Prepared> m_st;
    bool m_described = false;
    ResultFields m_result;
};

} // namespace

std::unique_ptr<Cursor> openWholeQuery(Engine& engine, const AdaptedStatement& adapted,
                                       bool readOnly, int maxRecords) {
    return std::make_unique<WholeQueryCursor>(engine, adapted, readOnly, maxRecords);
}

std::unique_ptr<Cursor> Engine::openQuery(const QString& sql, const QList<QVariant>& params,
                                          bool readOnly, int maxRecords) {
    const AdaptedStatement adapted = adaptStatement(sql, params, regional(), dialect());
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
    return openWholeQuery(*this, adapted, readOnly, maxRecords);
}

std::unique_ptr<RowSource> Engine::openRows(const QString& sql, const QList<QVariant>& params) {
    return std::make_unique<StatementRows>(*this,
                                           adaptStatement(sql, params, regional(), dialect()));
}

} // namespace orvela::detail

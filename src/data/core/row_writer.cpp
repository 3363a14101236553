#include "data/core/row_writer.h"

#include "data/core/code_length.h"
#include "data/core/errors.h"
#include "data/core/sql_adapt.h"
#include "data/core/value_match.h"

namespace orvela::detail {

void bindAll(Prepared& st, const QList<QVariant>& params, int first) {
    for (int i = 0; i < params.size(); ++i)
        st.bind(first + i, params[i]);
}

RowWriter::RowWriter(Engine& engine, QString table, QList<FieldDef> fields)
    : m_engine(engine)
    , m_table(std::move(table))
    , m_fields(std::move(fields)) {
    for (const FieldDef& f : m_fields)
        m_columns.append(f.name);
}

bool RowWriter::wrote(Prepared& st) {
    const bool row = st.step();
    st.reset();
    return row;
}

qint64 RowWriter::insert(const Row& values) {
    for (int i = 0; i < m_fields.size(); ++i)
        checkCodeLength(m_table, m_columns[i], values.value(i));
    const auto st = m_engine.prepareNative(m_engine.dialect().insertRow(m_table, m_columns));
    for (int i = 0; i < m_fields.size(); ++i)
        st->bind(i, values.value(i));
    if (!st->step())
        throw Error(QStringLiteral("O registro não foi gravado."));
    const qint64 key = st->key(0);
    st->reset();
    return key;
}

void RowWriter::update(qint64 key, const Row& old, const Row& values) {
    quint64 mask = 0;
    for (int i = 0; i < m_fields.size(); ++i)
        if (!sameValue(old.value(i), values.value(i)))
            mask |= quint64(1) << i;
    if (mask == 0)
        return;
    // A code stored before the limit stays as it is while other fields change.
    for (int i = 0; i < m_fields.size(); ++i)
        if (mask & (quint64(1) << i))
            checkCodeLength(m_table, m_columns[i], values.value(i));
    // One statement text per set of changed columns, built once.
    QString& sql = m_updateSql[mask];
    if (sql.isEmpty()) {
        QStringList set;
        for (int i = 0; i < m_fields.size(); ++i)
            if (mask & (quint64(1) << i))
                set.append(m_columns[i]);
        sql = m_engine.dialect().updateRow(m_table, set, m_columns);
    }
    const auto st = m_engine.prepareNative(sql);
    int n = 0;
    for (int i = 0; i < m_fields.size(); ++i)
        if (mask & (quint64(1) << i))
            st->bind(n++, values.value(i));
    bindOld(*st, n, key, old);
    if (!wrote(*st))
        throw RecordChangedError();
}

void RowWriter::remove(qint64 key, const Row& old) {
    const auto st = m_engine.prepareNative(m_engine.dialect().deleteRow(m_table, m_columns));
    bindOld(*st, 0, key, old);
    if (!wrote(*st))
        throw RecordChangedError();
}

void RowWriter::bindOld(Prepared& st, int n, qint64 key, const Row& old) {
    st.bind(n++, qlonglong(key));
    for (int i = 0; i < m_fields.size(); ++i)
        st.bind(n++, old.value(i));
}

} // namespace orvela::detail

#pragma once

// Writes rows of one table by their key, for any engine: the statements are
// the engine's dialect's, and each returns the key of the row it wrote.

#include "data/core/engine.h"

#include <QHash>
#include <QStringList>

namespace orvela::detail {

/// Binds `params` by position from 0 (a statement may leave some unused).
void bindAll(Prepared& st, const QList<QVariant>& params, int first = 0);

class RowWriter {
public:
    /// `fields` are the table's columns the rows hold, in their order.
    RowWriter(Engine& engine, QString table, QList<FieldDef> fields);

    /// Returns the new row's key.
    qint64 insert(const Row& values);
    /// Throws RecordChangedError when another connection changed or
    /// deleted the row since `old` was read from it.
    void update(qint64 key, const Row& old, const Row& values);
    void remove(qint64 key, const Row& old);

private:
    /// Runs a bound statement; whether it wrote a row.
    static bool wrote(Prepared& st);
    void bindOld(Prepared& st, int n, qint64 key, const Row& old);

    Engine& m_engine;
    QString m_table;
    QList<FieldDef> m_fields;
    QStringList m_columns;
    QHash<quint64, QString> m_updateSql; ///< by the set of changed columns
};

} // namespace orvela::detail

#pragma once

// What the SQLite engine's files share: reading values, the functions the
// statements call, the row writer. Nothing outside the SQLite engine's files
// includes this.

#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/sql_adapt.h"
#include "data/core/sqlite_engine.h"
#include "data/core/value_match.h"

#include <QDate>
#include <QHash>
#include <QStringList>
#include <sqlite3.h>

namespace orvela::detail::sqlite {

constexpr int kBusyTimeoutMs = 5000;
constexpr qsizetype kChunk = 512;
constexpr int kRowCacheSize = 20000;

QString fromUtf8(const unsigned char* text, int bytes);
QString columnText(sqlite3_stmt* s, int col);
/// 'yyyy-MM-dd' as stored; an invalid text gives a null date.
QDate isoDate(QStringView t);
QString isoText(const QDate& d);
/// A column's value as the program holds it, by the column's type.
QVariant readValue(sqlite3_stmt* s, int col, FieldType type);
/// Type of a result column: declared type where the column comes from a
/// table, else what the value itself is.
FieldType typeFromDecl(const char* decl, sqlite3_stmt* s, int col);
const char* declaredType(FieldType type);
/// How SQLite writes what the program's statements need.
const Dialect& dialect();
/// Binds every value the statement has a place for.
void bindAll(Statement& st, const QList<QVariant>& params);
/// The functions the adapted statements call, on any connection to the file.
void registerFunctions(sqlite3* db, const Regional* regional);
QString columnList(const QList<FieldDef>& fields);

/// Writes rows of one table by their key, refusing a row that another
/// connection changed or deleted since it was read. The statements are the
/// dialect's.
class RowWriter {
public:
    RowWriter(SqliteEngine& engine, QString table, QList<FieldDef> fields)
        : m_engine(engine)
        , m_table(std::move(table))
        , m_fields(std::move(fields)) {
        for (const FieldDef& f : m_fields)
            m_columns.append(f.name);
    }

    qint64 insert(const Row& values) {
        Statement st(m_engine, dialect().insertRow(m_table, m_columns));
        for (int i = 0; i < m_fields.size(); ++i)
            st.bind(i + 1, values.value(i));
        st.run();
        return sqlite3_last_insert_rowid(m_engine.db());
    }

    void update(qint64 key, const Row& old, const Row& values) {
        quint64 mask = 0;
        for (int i = 0; i < m_fields.size(); ++i)
            if (!sameValue(old.value(i), values.value(i)))
                mask |= quint64(1) << i;
        if (mask == 0)
            return;
        // One statement text per set of changed columns, built once.
        QString& sql = m_updateSql[mask];
        if (sql.isEmpty()) {
            QStringList set;
            for (int i = 0; i < m_fields.size(); ++i)
                if (mask & (quint64(1) << i))
                    set.append(m_columns[i]);
            sql = dialect().updateRow(m_table, set, m_columns);
        }
        Statement st(m_engine, sql);
        int n = 1;
        for (int i = 0; i < m_fields.size(); ++i)
            if (mask & (quint64(1) << i))
                st.bind(n++, values.value(i));
        bindOld(st, n, key, old);
        st.run();
        if (sqlite3_changes(m_engine.db()) == 0)
            throw RecordChangedError();
    }

    void remove(qint64 key, const Row& old) {
        Statement st(m_engine, dialect().deleteRow(m_table, m_columns));
        bindOld(st, 1, key, old);
        st.run();
        if (sqlite3_changes(m_engine.db()) == 0)
            throw RecordChangedError();
    }

private:
    void bindOld(Statement& st, int n, qint64 key, const Row& old) {
        st.bind(n++, qlonglong(key));
        for (int i = 0; i < m_fields.size(); ++i)
            st.bind(n++, old.value(i));
    }

    SqliteEngine& m_engine;
    QString m_table;
    QList<FieldDef> m_fields;
    QStringList m_columns;
    QHash<quint64, QString> m_updateSql;
};

std::unique_ptr<Cursor> openKeyedQuery(SqliteEngine& engine, const AdaptedStatement& adapted,
                                       bool readOnly, int maxRecords);

} // namespace orvela::detail::sqlite

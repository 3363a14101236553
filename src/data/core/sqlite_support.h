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

/// Writes rows of one table by rowid, refusing a row that another connection
/// changed or deleted since it was read.
class RowWriter {
public:
    RowWriter(SqliteEngine& engine, QString table, QList<FieldDef> fields)
        : m_engine(engine)
        , m_table(std::move(table))
        , m_fields(std::move(fields)) {}

    qint64 insert(const Row& values) {
        QStringList cols, marks;
        for (const FieldDef& f : m_fields) {
            cols.append(f.name);
            marks.append(QStringLiteral("?"));
        }
        Statement st(m_engine, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(m_table, cols.join(u','), marks.join(u',')));
        for (int i = 0; i < m_fields.size(); ++i)
            st.bind(i + 1, values.value(i));
        st.run();
        return sqlite3_last_insert_rowid(m_engine.db());
    }

    void update(qint64 rowid, const Row& old, const Row& values) {
        quint64 mask = 0;
        for (int i = 0; i < m_fields.size(); ++i)
            if (!sameValue(old.value(i), values.value(i)))
                mask |= quint64(1) << i;
        if (mask == 0)
            return;
        // One statement text per set of changed columns, built once.
        QString& sql = m_updateSql[mask];
        if (sql.isEmpty()) {
            QStringList sets;
            for (int i = 0; i < m_fields.size(); ++i)
                if (mask & (quint64(1) << i))
                    sets.append(m_fields[i].name + QStringLiteral(" = ?"));
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(m_table, sets.join(u','), unchangedSince());
        }
        Statement st(m_engine, sql);
        int n = 1;
        for (int i = 0; i < m_fields.size(); ++i)
            if (mask & (quint64(1) << i))
                st.bind(n++, values.value(i));
        bindOld(st, n, rowid, old);
        st.run();
        if (sqlite3_changes(m_engine.db()) == 0)
            throw RecordChangedError();
    }

    void remove(qint64 rowid, const Row& old) {
        Statement st(m_engine,
                     QStringLiteral("DELETE FROM %1 WHERE %2").arg(m_table, unchangedSince()));
        bindOld(st, 1, rowid, old);
        st.run();
        if (sqlite3_changes(m_engine.db()) == 0)
            throw RecordChangedError();
    }

private:
    QString unchangedSince() const {
        QString where = QStringLiteral("rowid = ?");
        for (const FieldDef& f : m_fields)
            where += QStringLiteral(" AND %1 IS ?").arg(f.name);
        return where;
    }
    void bindOld(Statement& st, int n, qint64 rowid, const Row& old) {
        st.bind(n++, qlonglong(rowid));
        for (int i = 0; i < m_fields.size(); ++i)
            st.bind(n++, old.value(i));
    }

    SqliteEngine& m_engine;
    QString m_table;
    QList<FieldDef> m_fields;
    QHash<quint64, QString> m_updateSql;
};

std::unique_ptr<Cursor> openKeyedQuery(SqliteEngine& engine, const AdaptedStatement& adapted,
                                       bool readOnly, int maxRecords);

} // namespace orvela::detail::sqlite

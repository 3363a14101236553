#pragma once

// A PostgreSQL server's side of the data layer. Only the server engine's own
// files include this (and through it libpq).

#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/sql_adapt.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <libpq-fe.h>

#include <memory>
#include <vector>

namespace orvela::detail::pg {

struct ConnClose {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultClear {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Conn = std::unique_ptr<PGconn, ConnClose>;
using Result = std::unique_ptr<PGresult, ResultClear>;

/// Values bound to a statement, as libpq takes them: texts in the server's
/// input syntax, null pointers for nulls.
struct Params {
    explicit Params(const std::vector<QVariant>& values);
    std::vector<QByteArray> text;
    std::vector<const char*> pointers;
    int count() const { return int(pointers.size()); }
};

constexpr Oid kTextOid = 25;
/// The number of the parameter the server could not type, from its
/// refusal of a statement; 0 when it refused for another reason.
int untypedParameter(const PGresult* r);

/// A table column as results name it: its table and its place there.
struct ColumnOrigin {
    const TableDef* table = nullptr;
    QString column; ///< as the program spells it
    FieldType type = FieldType::Text;
};

class PostgresDialect : public Dialect {
public:
    explicit PostgresDialect(const Regional& regional);
    QString parameter(int index) const override;
    QString dateAsText(const QString& column) const override;
    QString like(const QString& value, const QString& pattern, bool negated) const override;
    QString rowKey(const QString& ref) const override;
    QString startsWith(const QString& value, const QString& parameter) const override;
    QString columnType(FieldType type) const override;
    bool keyInTable() const override { return false; }
    QString indexTerm(const QString& column) const override;

private:
    QString m_dateFormat; ///< to_char's picture of the user's date format
};

class PostgresEngine : public Engine {
public:
    PostgresEngine(const QString& connection, const Regional& regional);
    ~PostgresEngine() override;

    const Dialect& dialect() const override { return m_dialect; }
    const Regional& regional() const override { return m_regional; }
    QString storeName() const override { return m_name; }
    std::unique_ptr<Prepared> prepareNative(const QString& sql) override;
    std::unique_ptr<Prepared> openSnapshot(const QString& sql) override;
    void appendRows(const TableDef& table, RowSource& rows) override;
    void begin(Lock lock) override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return m_depth > 0; }
    void backupTo(const QString& target) override;
    QString quickCheck() override;

    // What the statements of the engine's own files use.

    /// Runs the prepared `sql` with `values` on the main connection; inside
    /// a transaction in a savepoint of its own, so that a refused statement
    /// leaves the transaction usable, as the file engine's does.
    Result run(const QString& sql, const std::vector<QVariant>& values);
    /// The result's shape before the statement ran.
    Result describeStatement(const QString& sql, const std::vector<QVariant>& values);
    /// Where result column c comes from, nullptr for an expression.
    const ColumnOrigin* origin(const PGresult* r, int c) const;
    /// A new connection to the same database, set up as the main one.
    Conn connect() const;
    Conn takeIdle();
    void giveBack(Conn conn);
    /// The user-readable form of a failure on `conn`; marks the main
    /// connection lost when it was.
    Error errorOf(PGconn* conn, const PGresult* r, bool main);
    /// Throws when the result did not succeed.
    void check(PGconn* conn, const PGresult* r, bool main);

private:
    /// Makes the main connection usable: connects again after it was lost,
    /// unless a transaction begun before is still to be unwound.
    PGconn* live();
    /// A simple statement on the main connection; throws on failure.
    Result exec(const char* sql);
    QByteArray statementName(const QString& sql, const std::vector<QVariant>& values);
    void setUpSession(PGconn* conn) const;
    void ensureSchema();
    /// Empty when the database holds nothing; "ok" when it holds nothing but
    /// the program's tables, each with its columns (their names in `tables`);
    /// else why it is not ours.
    QString inspect(QStringList* tables = nullptr);
    /// The version the database records; 0 when it records none.
    int storedVersion();
    void createSchema();
    void loadOrigins();
    [[noreturn]] void lostInTransaction() const;

    QByteArray m_conninfo;
    QString m_name;
    Regional m_regional;
    PostgresDialect m_dialect;
    Conn m_conn;
    bool m_lost = false;
    int m_depth = 0;
    int m_writeLockedAt = 0;                 ///< the level that took the write lock; 0: none
    QHash<QString, QByteArray> m_statements; ///< prepared on this connection
    int m_nextStatement = 0;
    QHash<Oid, QHash<int, ColumnOrigin>> m_origins;
    std::vector<Conn> m_idle; ///< snapshot connections between reads
};

/// `sql` with every ORDER BY term sorting nulls as the file engine does:
/// before every value ascending, after them descending.
QString nullsFirst(const QString& sql);
/// Column c of row `row` as a field of `type` holds it.
QVariant readValue(const PGresult* r, int row, int c, FieldType type);
/// Column c as the server types it, as the file engine would hold it.
QVariant rawValue(const PGresult* r, int row, int c);
void packValue(const PGresult* r, int row, int c, FieldType type, PackedRows& into);
/// Each word of `sql` by its lower-case form, as the statement spells it
/// (an alias after AS first): the server gives names folded.
QHash<QString, QString> spellingsOf(const QString& sql);
/// How many parameters `sql` ($1, $2, ...) takes.
int parameterCount(const QString& sql);
/// Column c of `r` as the program names and types it.
ResultColumn describeColumn(const PostgresEngine& engine, const PGresult* r, int c,
                            const QHash<QString, QString>& spellings);

} // namespace orvela::detail::pg

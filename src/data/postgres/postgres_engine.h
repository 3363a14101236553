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

#include <functional>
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

/// The parameters ($1, $2, ...) that `sql` uses, by number.
QList<int> parametersUsed(const QString& sql);
/// Oids for `count` parameters: text for every one `sql` does not use (the
/// server cannot type those), left to the server for the others.
std::vector<Oid> parameterTypes(const QString& sql, size_t count);

/// Drops `conn` as a pulled cable would: nothing more is read from it, not
/// even an answer already on its way.
void sever(PGconn* conn);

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
    bool hasFeature(Feature feature) const override;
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
    Conn connect();
    /// Sends a call on `conn` with `send`, waits for its answer within the
    /// session's bound (telling the window's ServerWait after a second, when
    /// `tell`), and returns its last result. Throws ErrorKind::Disconnected
    /// when the server does not answer in time or a cancel is not heard.
    Result call(PGconn* conn, bool main, const std::function<int(PGconn*)>& send, bool tell = true);
    /// Test hook: asked before COMMIT is sent (`sent` false) and after; true
    /// cuts the connection there, as a dropped network would.
    using CommitProbe = std::function<bool(int backendPid, qint64 xid, bool sent)>;
    static CommitProbe commitProbe;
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
    void setUpSession(PGconn* conn);
    void await(PGconn* conn, bool main, bool tell);
    /// Drops `conn` at once, as a pulled cable would, and throws.
    [[noreturn]] void cut(PGconn* conn, bool main, const QString& why);
    /// What the server says of transaction `xid` once connected again.
    CommitOutcome outcomeOf(qint64 xid);
    /// The workstations holding what backend `pid` waits for, or the
    /// program's write lock; empty when none can be named.
    QString holdersOf(int pid, bool mayConnect);
    void ensureSchema();
    /// Empty when the database holds nothing; "ok" when it holds the eight
    /// tables (others beside them are left alone), each of the program's
    /// tables with its columns (their names in `tables`); else why it is not ours.
    QString inspect(QStringList* tables = nullptr);
    /// The version the database records; 0 when it records none.
    int storedVersion();
    void createSchema();
    void loadOrigins();
    [[noreturn]] void lostInTransaction() const;

    QByteArray m_conninfo;
    QByteArray m_userOptions; ///< the connection's own server settings
    qint64 m_boundMs = 0;     ///< how long a call may wait for an answer; 0: no bound
    bool m_cancelled = false; ///< the user cancelled the call under way
    QString m_holder;         ///< who the last long wait was for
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

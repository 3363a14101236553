#include "data/core/row_store.h"
#include "data/sqlite/sqlite_support.h"

#include <QFile>

namespace orvela::detail {

using namespace sqlite;

namespace {

/// What every SQLite statement handed to the data layer answers, on
/// whatever connection it was prepared.
class SqliteStatementBase : public Prepared {
public:
    void bind(int index, const QVariant& value) override {
        // A parameter number the statement does not use is no error.
        if (index < sqlite3_bind_parameter_count(handle()))
            check(Statement::bindTo(handle(), index + 1, value));
    }
    QVariant column(int c) override {
        sqlite3_stmt* s = handle();
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
            return qlonglong(sqlite3_column_int64(s, c));
        case SQLITE_FLOAT:
            return sqlite3_column_double(s, c);
        default:
            return columnText(s, c);
        }
    }
    int columnCount() override { return sqlite3_column_count(handle()); }
    ResultColumn describe(int c) override {
        sqlite3_stmt* s = handle();
        const char* origin = sqlite3_column_origin_name(s, c);
        const char* owner = sqlite3_column_table_name(s, c);
        // An expression has no declared type: the current row's value says.
        const bool hasRow = sqlite3_data_count(s) > 0;
        return {QString::fromUtf8(sqlite3_column_name(s, c)),
                typeFromDecl(sqlite3_column_decltype(s, c), hasRow ? s : nullptr, c),
                owner ? QString::fromUtf8(owner) : QString(),
                origin ? QString::fromUtf8(origin) : QString()};
    }
    QVariant value(int c, FieldType type) override { return readValue(handle(), c, type); }
    qint64 key(int c) override { return sqlite3_column_int64(handle(), c); }

    /// The common cases straight from SQLite's own buffers: a large result
    /// is read without building a QVariant and a QString for every value.
    void pack(int c, FieldType type, PackedRows& into) override {
        sqlite3_stmt* s = handle();
        const int kind = sqlite3_column_type(s, c);
        if (kind == SQLITE_NULL) {
            into.putNull();
        } else if (kind == SQLITE_TEXT && (type == FieldType::Text || type == FieldType::Memo)) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            into.putText(text, sqlite3_column_bytes(s, c));
        } else if (type == FieldType::Number && (kind == SQLITE_FLOAT || kind == SQLITE_INTEGER)) {
            into.putNumber(sqlite3_column_double(s, c));
        } else if (type == FieldType::Integer && kind == SQLITE_INTEGER) {
            into.putInteger(qlonglong(sqlite3_column_int64(s, c)));
        } else {
            into.put(readValue(s, c, type));
        }
    }

protected:
    virtual sqlite3_stmt* handle() const = 0;
    virtual void check(int rc) = 0;
};

/// A statement borrowed from the engine's cache for as long as it lives;
/// SQLite takes :name parameters as they are.
class SqlitePrepared : public SqliteStatementBase {
public:
    SqlitePrepared(SqliteEngine& engine, const QString& sql)
        : m_engine(engine)
        , m_st(engine, sql) {}
    bool step() override { return m_st.step(); }
    void reset() override { sqlite3_reset(m_st.handle()); }

protected:
    sqlite3_stmt* handle() const override { return m_st.handle(); }
    void check(int rc) override {
        if (rc != SQLITE_OK)
            m_engine.fail(rc);
    }

private:
    SqliteEngine& m_engine;
    Statement m_st;
};

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};

/// A statement on a connection of its own, whose read transaction keeps the
/// snapshot of its first step until it is read to the end (then both are let
/// go). In WAL mode a reader makes no writer wait.
class SnapshotStatement : public SqliteStatementBase {
public:
    SnapshotStatement(SqliteEngine& engine, const QString& sql)
        : m_engine(engine) {
        sqlite3* db = nullptr;
        const QByteArray file = QFile::encodeName(engine.path());
        int rc = sqlite3_open_v2(
            file.constData(), &db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
        m_db.reset(db);
        check(rc);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        registerFunctions(db, &engine.regional());
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr);
        m_st.reset(st);
        check(rc);
    }

    bool step() override {
        if (!m_st)
            return false;
        const int rc = sqlite3_step(m_st.get());
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            check(rc);
        m_st.reset();
        m_db.reset();
        return false;
    }
    void reset() override {
        if (m_st)
            sqlite3_reset(m_st.get());
    }

protected:
    sqlite3_stmt* handle() const override { return m_st.get(); }
    void check(int rc) override {
        if (rc == SQLITE_OK)
            return;
        const int ext = m_db ? sqlite3_extended_errcode(m_db.get()) : rc;
        const QString why = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db.get()))
                                 : QString::fromUtf8(sqlite3_errstr(rc));
        m_st.reset();
        m_db.reset();
        throw Error::fromEngine(SqliteEngine::kindOf(ext), m_engine.path(), why);
    }

private:
    SqliteEngine& m_engine;
    std::unique_ptr<sqlite3, ConnectionCloser> m_db;
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> m_st;
};

} // namespace

std::unique_ptr<Prepared> SqliteEngine::prepare(const QString& sql) {
    return std::make_unique<SqlitePrepared>(*this, sql);
}

std::unique_ptr<Prepared> SqliteEngine::prepareNative(const QString& sql) {
    return std::make_unique<SqlitePrepared>(*this, sql);
}

std::unique_ptr<Prepared> SqliteEngine::openSnapshot(const QString& sql) {
    return std::make_unique<SnapshotStatement>(*this, sql);
}

} // namespace orvela::detail

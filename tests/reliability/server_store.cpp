// The test server's side of the stores: a database of its own per test,
// read back with libpq alone.

#include "harness.h"

#include "data/core/schema.h"
#include "support/scratch_server.h"

#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/postgres/postgres_factory.h"

#include <libpq-fe.h>
#include <stdexcept>

namespace orvela::reliability {

namespace {

struct ConnectionCloser {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct ResultClearer {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultClearer>;

class ServerConnection {
public:
    explicit ServerConnection(const QString& connection)
        : m_conn(PQconnectdb(connection.toUtf8().constData())) {
        if (PQstatus(m_conn.get()) != CONNECTION_OK)
            throw std::runtime_error(std::string("no test server: ") +
                                     PQerrorMessage(m_conn.get()));
    }

    /// Runs `sql` with text parameters ($1, $2, ...); throws on failure.
    Result run(const QString& sql, const QStringList& params = {}) {
        std::vector<QByteArray> texts;
        std::vector<const char*> values;
        for (const QString& p : params) {
            texts.push_back(p.toUtf8());
            values.push_back(p.isNull() ? nullptr : texts.back().constData());
        }
        Result r(PQexecParams(m_conn.get(), sql.toUtf8().constData(), int(values.size()), nullptr,
                              values.data(), nullptr, nullptr, 0));
        const auto status = PQresultStatus(r.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(sql.toStdString() + ": " + PQerrorMessage(m_conn.get()));
        return r;
    }

private:
    std::unique_ptr<PGconn, ConnectionCloser> m_conn;
};

/// SQLite's ? parameters as the server numbers them.
QString numbered(const char* sql) {
    QString out;
    int n = 0;
    for (const QChar c : QString::fromUtf8(sql))
        out += c == u'?' ? QStringLiteral("$%1").arg(++n) : QString(c);
    return out;
}

std::optional<double> number(PGresult* r, int row, int col) {
    if (PQgetisnull(r, row, col))
        return std::nullopt;
    return QByteArray(PQgetvalue(r, row, col)).toDouble();
}

QString text(PGresult* r, int row, int col) {
    return QString::fromUtf8(PQgetvalue(r, row, col));
}

class ServerStore : public Store {
public:
    ServerStore()
        : m_database(QStringLiteral("desks"))
        , m_connection(m_database.connection()) {
        // The test server trades durability for speed; the desks' database
        // keeps every acknowledged commit across an immediate restart.
        testserver::runOn(
            testserver::adminConnection(),
            QStringLiteral("ALTER DATABASE %1 SET synchronous_commit = on").arg(m_database.name()));
    }

    std::unique_ptr<AppData> open() const override {
        const Regional regional = Regional::brazilian();
        return std::make_unique<AppData>(std::make_unique<Database>(
            detail::createPostgresEngine(m_connection, regional), m_database.name(), regional));
    }

    Snapshot inspect() const override {
        Snapshot s;
        ServerConnection c(m_connection);
        s.integrity = QStringLiteral("ok"); // the server keeps its own structure sound
        Result tables =
            c.run(QStringLiteral("SELECT upper(table_name) FROM information_schema.tables "
                                 "WHERE table_schema = 'public' ORDER BY 1"));
        // The server's version row is bookkeeping, as the file's
        // user_version is: the data's tables are the rest.
        for (int i = 0; i < PQntuples(tables.get()); ++i)
            if (const QString name = text(tables.get(), i, 0); name != versionTableDef().name)
                s.tables.append(name);
        if (!s.tables.contains(QStringLiteral("EST250")))
            return s;
        Result counters = c.run(QStringLiteral("SELECT CODPRO, ULTSEQ FROM EST200"));
        for (int i = 0; i < PQntuples(counters.get()); ++i)
            s.counter[text(counters.get(), i, 0)] =
                QByteArray(PQgetvalue(counters.get(), i, 1)).toLongLong();
        Result products = c.run(QStringLiteral("SELECT CODPRO, ESTATU FROM PRO075"));
        for (int i = 0; i < PQntuples(products.get()); ++i)
            s.productBalance[text(products.get(), i, 0)] = number(products.get(), i, 1);
        Result moves = c.run(QStringLiteral(
            "SELECT CODPRO, SEQMOV, ESTATU, PREMED, ENTSAI, QTDMOV, VLRMOV FROM EST250 "
            "ORDER BY CODPRO, SEQMOV"));
        PGresult* r = moves.get();
        for (int i = 0; i < PQntuples(r); ++i) {
            StoredMovement m;
            m.code = text(r, i, 0);
            m.sequence = PQgetisnull(r, i, 1) ? -1 : QByteArray(PQgetvalue(r, i, 1)).toLongLong();
            m.balance = number(r, i, 2);
            m.average = number(r, i, 3);
            m.direction = text(r, i, 4);
            m.quantity = number(r, i, 5);
            m.value = number(r, i, 6);
            s.movements[m.code].push_back(m);
        }
        return s;
    }

    QStringList rowsOf(const char* sql, const QString& param) const override {
        ServerConnection c(m_connection);
        Result r = c.run(numbered(sql), param.isNull() ? QStringList() : QStringList{param});
        QStringList rows;
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            QStringList cols;
            for (int col = 0; col < PQnfields(r.get()); ++col)
                cols << text(r.get(), i, col);
            rows << cols.join(u';');
        }
        return rows;
    }

    void runInTransaction(const std::vector<Statement>& statements) const override {
        ServerConnection c(m_connection);
        c.run(QStringLiteral("BEGIN"));
        for (const Statement& st : statements)
            c.run(numbered(st.sql), st.params);
        c.run(QStringLiteral("COMMIT"));
    }

private:
    testserver::ScratchDatabase m_database;
    QString m_connection;
};

} // namespace

std::unique_ptr<Store> serverStore() {
    return std::make_unique<ServerStore>();
}

} // namespace orvela::reliability

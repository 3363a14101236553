#include "test_store.h"

#include "data/core/engine.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <stdexcept>

namespace orvela::teststore {

namespace {

QByteArray adminConnection() {
    const QByteArray c = qgetenv("ORVELA_TEST_POSTGRES");
    if (c.isEmpty()) {
        ADD_FAILURE() << "ORVELA_TEST_POSTGRES is not set: these tests need a PostgreSQL server "
                         "(./test.sh starts one for the run)";
        throw std::runtime_error("no test server");
    }
    return c;
}

void admin(const QByteArray& sql) {
    PGconn* c = PQconnectdb(adminConnection().constData());
    PGresult* r = PQexec(c, sql.constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const QByteArray why = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok) {
        ADD_FAILURE() << sql.constData() << ": " << why.constData();
        throw std::runtime_error("test server refused");
    }
}

/// The databases this program made, dropped when it ends.
struct Made {
    QHash<QString, QByteArray> byFolder;
    ~Made() {
        for (const QByteArray& name : std::as_const(byFolder)) {
            PGconn* c = PQconnectdb(qgetenv("ORVELA_TEST_POSTGRES").constData());
            PQclear(PQexec(c, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)"));
            PQfinish(c);
        }
    }
};

Made& made() {
    static Made m;
    return m;
}

} // namespace

bool onServer() {
    return qgetenv("ORVELA_TEST_ENGINE") == "postgresql";
}

QString serverDatabase(const QString& folder) {
    QByteArray& name = made().byFolder[folder];
    if (name.isEmpty()) {
        name = "orvela_t_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        admin("CREATE DATABASE " + name);
    }
    // The admin connection with the database replaced.
    return QString::fromUtf8(adminConnection()) + QStringLiteral(" dbname=") +
           QString::fromLatin1(name);
}

std::unique_ptr<Database> openServerStore(const QString& folder, const Regional& regional) {
    const QString connection = serverDatabase(folder);
    return std::make_unique<Database>(detail::createPostgresEngine(connection, regional),
                                      folder + QStringLiteral("/ORVELA.mdb"), regional);
}

std::unique_ptr<Database> openStore(const QString& folder, const Regional& regional) {
    if (onServer())
        return openServerStore(folder, regional);
    return std::make_unique<Database>(folder + QStringLiteral("/ORVELA.mdb"), regional);
}

} // namespace orvela::teststore

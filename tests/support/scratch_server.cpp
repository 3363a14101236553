#include "scratch_server.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <stdexcept>

namespace orvela::testserver {

QString adminConnection() {
    const QString admin = qEnvironmentVariable("ORVELA_TEST_POSTGRES");
    if (admin.isEmpty()) {
        ADD_FAILURE() << "ORVELA_TEST_POSTGRES is not set: these tests need a PostgreSQL server "
                         "(./test.sh starts one for the run)";
        throw std::runtime_error("no test server");
    }
    return admin;
}

void runOn(const QString& connection, const QString& sql) {
    const std::unique_ptr<PGconn, void (*)(PGconn*)> conn(
        PQconnectdb(connection.toUtf8().constData()), PQfinish);
    const std::unique_ptr<PGresult, void (*)(PGresult*)> result(
        PQexec(conn.get(), sql.toUtf8().constData()), PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK &&
        PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        throw std::runtime_error(sql.toStdString() + ": " + PQerrorMessage(conn.get()));
}

ScratchDatabase::ScratchDatabase(const QString& tag)
    : m_admin(adminConnection())
    , m_name(QStringLiteral("orvela_%1_%2_%3")
                 .arg(tag)
                 .arg(QCoreApplication::applicationPid())
                 .arg(QRandomGenerator::global()->generate64(), 0, 36)) {
    runOn(m_admin, QStringLiteral("CREATE DATABASE ") + m_name);
}

ScratchDatabase::~ScratchDatabase() {
    try {
        runOn(m_admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    } catch (const std::exception&) {
        // A server already gone drops its databases with it.
    }
}

QString ScratchDatabase::connection() const {
    // libpq takes the last value given for a keyword.
    return m_admin + QStringLiteral(" dbname=") + m_name;
}

} // namespace orvela::testserver

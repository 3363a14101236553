#pragma once

// A database of its own on the test server, made for one test and dropped
// after it. The server is the one ORVELA_TEST_POSTGRES names (a connection
// on which databases may be created and dropped).

#include <QCoreApplication>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace orvela::server {

inline QString testServer() {
    return qEnvironmentVariable("ORVELA_TEST_POSTGRES");
}

/// `connection` (libpq keywords) pointed at database `name`: the last one
/// given counts.
inline QString onDatabase(const QString& connection, const QString& name) {
    return connection + QStringLiteral(" dbname=") + name;
}

/// Runs `sql` with psql on `connection`; psql's own account when it fails.
inline QString psql(const QString& connection, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("psql"), {QStringLiteral("--no-psqlrc"), QStringLiteral("-q"),
                                     QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-d"), connection, QStringLiteral("-c"), sql});
    if (!p.waitForFinished(60000))
        return QStringLiteral("psql: ") + p.errorString();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAllStandardError());
    return {};
}

class ScratchDatabase {
public:
    explicit ScratchDatabase(const QString& tag) {
        static int made = 0;
        m_name = QStringLiteral("orvela_%1_%2_%3")
                     .arg(tag)
                     .arg(QCoreApplication::applicationPid())
                     .arg(++made);
        const QString said = psql(testServer(), QStringLiteral("CREATE DATABASE %1").arg(m_name));
        m_ok = said.isEmpty();
        EXPECT_TRUE(m_ok) << said.toStdString();
    }
    ~ScratchDatabase() {
        if (m_ok)
            psql(testServer(), QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(m_name));
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    bool ok() const { return m_ok; }
    QString connection() const { return onDatabase(testServer(), m_name); }

private:
    QString m_name;
    bool m_ok = false;
};

/// Fails the test (never skips it) when no server was given.
#define ORVELA_NEEDS_SERVER()                                                                      \
    do {                                                                                           \
        if (::orvela::server::testServer().isEmpty())                                              \
            FAIL() << "ORVELA_TEST_POSTGRES is not set: the server tests need a live server "      \
                      "(./test.sh starts one)";                                                    \
    } while (false)

} // namespace orvela::server

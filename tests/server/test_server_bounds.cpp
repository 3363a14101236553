// Several desks on one server: a commit whose answer is lost, a desk that
// stops inside a transaction, a server that does not answer, and what the
// server refuses or alters, each said plainly.

#include "backup/core/migration.h"
#include "data/core/app_data.h"
#include "data/core/command.h"
#include "data/core/connection_setting.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/server_wait.h"
#include "data/postgres/postgres_engine.h"
#include "data/postgres/postgres_factory.h"
#include "support/scratch_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <thread>

using namespace orvela;
using namespace Qt::StringLiterals;
using detail::pg::PostgresEngine;

namespace {

/// One value from `sql` on `connection`, as text.
QString ask(const QString& connection, const QString& sql) {
    PGconn* c = PQconnectdb(connection.toUtf8().constData());
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const QString out = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0
                            ? QString::fromUtf8(PQgetvalue(r, 0, 0))
                            : QString::fromUtf8(PQerrorMessage(c));
    PQclear(r);
    PQfinish(c);
    return out;
}

class ServerDeskFaults : public ::testing::Test {
protected:
    std::unique_ptr<Database> desk(const QString& extra = {}) {
        const QString connection = scratch.connection() + u' ' + extra;
        return std::make_unique<Database>(
            detail::createPostgresEngine(connection, Regional::brazilian()), connection,
            Regional::brazilian());
    }
    static void addGroup(Database& db, const QString& name) {
        Command(db, u"insert into GRU075 (GRUEST) values (:g)"_s).bind(0, name).run();
    }
    static QString first(Database& db, const QString& sql) {
        Command c(db, sql);
        return c.next() ? c.value(0).toString() : QString();
    }
    int groups() { return ask(scratch.connection(), u"SELECT count(*) FROM gru075"_s).toInt(); }
    void TearDown() override { PostgresEngine::commitProbe = {}; }

    testserver::ScratchDatabase scratch{u"desks"_s};
};

// The answer to COMMIT lost with the connection: the desk asks the server
// what became of the transaction and says so truthfully; only a server that
// cannot tell makes it say "pode ter sido gravado", never "não gravado".
TEST_F(ServerDeskFaults, ACommitWhoseAnswerIsLostIsAskedAboutAndSaidTruthfully) {
    struct Case {
        const char* name;
        bool cutAfterSending;
        bool refuseReconnecting;
        int stored;
        const char* said; // empty: the post is acknowledged
    };
    const Case cases[] = {
        {"cut before COMMIT left", false, false, 0, "não foi gravado"},
        {"cut once the server committed", true, false, 1, ""},
        {"cut and the server out of reach", true, true, 1, "pode ter sido gravado"},
    };
    const QString admin = testserver::adminConnection();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto db = desk();
        const int before = groups();
        int cutPid = 0;
        PostgresEngine::commitProbe = [&](int pid, qint64 xid, bool sent) {
            if (sent != c.cutAfterSending)
                return false;
            cutPid = pid;
            if (sent) {
                const QString status = u"SELECT txid_status(%1)"_s.arg(xid);
                for (int i = 0; i < 100 && ask(admin, status) != u"committed"_s; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (c.refuseReconnecting)
                testserver::runOn(
                    admin, u"ALTER DATABASE %1 ALLOW_CONNECTIONS false"_s.arg(scratch.name()));
            return true;
        };
        QString said;
        try {
            db->run(Lock::Write, [&] { addGroup(*db, QString::fromLatin1(c.name)); });
        } catch (const Error& e) {
            said = e.message();
            EXPECT_EQ(e.kind(), ErrorKind::InDoubt) << said.toStdString();
        }
        PostgresEngine::commitProbe = {};
        testserver::runOn(admin, u"ALTER DATABASE %1 ALLOW_CONNECTIONS true"_s.arg(scratch.name()));
        EXPECT_EQ(groups() - before, c.stored);
        if (*c.said)
            EXPECT_TRUE(said.contains(QString::fromUtf8(c.said))) << said.toStdString();
        else
            EXPECT_TRUE(said.isEmpty()) << said.toStdString();
        // The desk goes on on a new connection.
        EXPECT_NO_THROW(addGroup(*db, QString::fromLatin1(c.name) + u" depois"_s));
        EXPECT_NE(first(*db, u"select pg_backend_pid()"_s).toInt(), cutPid);
    }
}

// A desk that stops inside its transaction loses it after the session's idle
// bound, so its lock goes too; meanwhile the waiting desk is told who holds it.
TEST_F(ServerDeskFaults, AFrozenDeskHoldsOthersOnlyForTheIdleBoundAndIsNamed) {
    const auto fresh = desk();
    EXPECT_EQ(first(*fresh, u"select current_setting('idle_in_transaction_session_timeout')"_s),
              u"1min"_s);
    EXPECT_EQ(first(*fresh, u"select current_setting('lock_timeout')"_s), u"20s"_s);
    EXPECT_EQ(first(*fresh, u"select current_setting('statement_timeout')"_s), u"25s"_s);

    const auto frozen =
        desk(u"application_name=caixa-1 options='-c idle_in_transaction_session_timeout=1500'"_s);
    const auto waiting = desk(u"options='-c lock_timeout=300'"_s);
    auto held = std::make_unique<Database::Transaction>(*frozen, Lock::Write);
    addGroup(*frozen, u"preso"_s);
    try {
        waiting->run(Lock::Write, [&] { addGroup(*waiting, u"esperando"_s); });
        ADD_FAILURE() << "the lock was not held";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Busy);
        EXPECT_TRUE(e.message().contains(u"estação \"caixa-1\""_s)) << e.message().toStdString();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    EXPECT_NO_THROW(waiting->run(Lock::Write, [&] { addGroup(*waiting, u"esperando"_s); }));
    EXPECT_THROW(held->commit(), Error);
    held.reset();
    EXPECT_EQ(ask(scratch.connection(), u"SELECT string_agg(gruest, ',') FROM gru075"_s),
              u"esperando"_s);
}

/// Cancels every wait it is told of, and counts them.
struct CancellingWait : ServerWait {
    bool stillWaiting(const QString&, std::chrono::milliseconds waited, const QString&) override {
        firstAfter = firstAfter.count() ? firstAfter : waited;
        return true;
    }
    void finished() override { ++ended; }
    std::chrono::milliseconds firstAfter{0};
    int ended = 0;
};

// Every call has a bound: a statement the server runs too long and the
// user's Cancel each end in a message (a server that stops answering:
// ServerDesks.APausedServerIsAnsweredWithinThirtySeconds).
TEST_F(ServerDeskFaults, EveryCallIsBoundedAndCanBeCancelled) {
    const auto slow = desk(u"options='-c statement_timeout=500'"_s);
    QElapsedTimer clock;
    clock.start();
    try {
        first(*slow, u"select pg_sleep(3)"_s);
        ADD_FAILURE() << "no bound";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(u"tempo limite"_s)) << e.message().toStdString();
    }
    EXPECT_LT(clock.elapsed(), 2500);

    CancellingWait wait;
    setServerWait(&wait);
    const auto db = desk();
    clock.restart();
    try {
        first(*db, u"select pg_sleep(20)"_s);
        ADD_FAILURE() << "not cancelled";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(u"cancelada"_s)) << e.message().toStdString();
    }
    setServerWait(nullptr);
    EXPECT_GE(wait.firstAfter.count(), 1000);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_EQ(wait.ended, 1);
}

// What the server cannot hold is refused in Portuguese, and what it has
// beside the program's tables is left alone.
TEST_F(ServerDeskFaults, WhatTheServerCannotHoldIsSaidPlainly) {
    const auto db = desk();
    const auto refusal = [&](const QString& value) {
        try {
            addGroup(*db, value);
        } catch (const Error& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_TRUE(refusal(u"A"_s + QChar(0) + u"B"_s).contains(u"caractere nulo"_s));
    // Letters that do not compress, as a real code's would not.
    QString code;
    for (int i = 0; i < 6000; ++i)
        code += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    const QString tooLong = refusal(code);
    EXPECT_TRUE(tooLong.contains(u"longo demais"_s) && tooLong.contains(u"GRU075"_s))
        << tooLong.toStdString();
    EXPECT_EQ(groups(), 0);

    testserver::runOn(scratch.connection(), u"CREATE TABLE relatorio_da_loja (x int)"_s);
    EXPECT_NO_THROW(desk());

    testserver::ScratchDatabase latin(u"latin"_s);
    testserver::runOn(testserver::adminConnection(),
                      u"ALTER DATABASE %1 RENAME TO %1_l"_s.arg(latin.name()));
    testserver::runOn(testserver::adminConnection(),
                      u"CREATE DATABASE %1 ENCODING 'LATIN1' LC_COLLATE 'C' LC_CTYPE 'C' "
                      "TEMPLATE template0"_s.arg(latin.name()));
    testserver::runOn(testserver::adminConnection(), u"DROP DATABASE %1_l"_s.arg(latin.name()));
    try {
        detail::createPostgresEngine(latin.connection(), Regional::brazilian());
        ADD_FAILURE() << "a LATIN1 database was taken";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(u"LATIN1"_s) && e.message().contains(u"UTF8"_s))
            << e.message().toStdString();
    }
}

// A text the server would refuse or alter is named by table, row and field,
// and nothing is migrated; a database migrated has its statistics at once.
TEST_F(ServerDeskFaults, MigrationNamesEveryValueItCannotCarryAndGathersStatistics) {
    QTemporaryDir dir;
    const QString file = dir.filePath(u"ORVELA.mdb"_s);
    Database(file, Regional::brazilian()); // the tables
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "INSERT INTO GRU075 (GRUEST) VALUES ('BOM'); "
                           "INSERT INTO GRU075 (GRUEST) VALUES ('COM' || char(0) || 'NULO'); "
                           "INSERT INTO GRU075 (GRUEST) VALUES (CAST(x'41ff42' AS TEXT))",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);

    Database source(file, Regional::brazilian());
    const auto target = desk();
    try {
        migrateDatabase(source, *target);
        ADD_FAILURE() << "migrated";
    } catch (const Error& e) {
        const QString m = e.message();
        EXPECT_TRUE(
            m.contains(u"tabela GRU075, registro NUMREG = 2, campo GRUEST: caractere nulo"_s))
            << m.toStdString();
        EXPECT_TRUE(m.contains(u"registro NUMREG = 3, campo GRUEST: bytes que não são UTF-8"_s))
            << m.toStdString();
    }
    EXPECT_EQ(groups(), 0);

    Command(source, u"delete from GRU075 where GRUEST <> 'BOM'"_s).run();
    migrateDatabase(source, *target);
    EXPECT_EQ(ask(scratch.connection(),
                  u"SELECT count(*) FROM pg_stat_user_tables WHERE last_analyze IS NOT NULL"_s),
              QString::number(storeTableDefs().size() + 1)); // and the version table
}

// A desk's start and first post leave no error in the server's log.
TEST_F(ServerDeskFaults, AStartLogsNoErrorOnTheServer) {
    const QString host = testserver::adminConnection().section(u"host="_s, 1).section(u' ', 0, 0);
    QFile log(QDir(host).filePath(u"server.log"_s));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly))
        << "the test server's log is not at " << host.toStdString();
    log.seek(log.size());
    {
        AppData data(desk());
        addGroup(data.db(), u"G"_s);
    }
    const QByteArray added = log.readAll();
    EXPECT_FALSE(added.contains("could not determine data type")) << added.toStdString();
}

TEST(ServerSecrets, APasswordInTheSettingsFileIsWarnedAbout) {
    QTemporaryDir dir;
    const auto settingWith = [&](const QByteArray& connection) {
        QFile ini(QDir(dir.path()).filePath(u"ORVELA.ini"_s));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Banco]\nConexao=" + connection + "\n");
        ini.close();
        return settingWarning(resolveDatabaseSetting(dir.path(), {}));
    };
    EXPECT_TRUE(settingWith("host=loja dbname=loja password=segredo").contains(u".pgpass"_s));
    EXPECT_TRUE(settingWith("postgresql://caixa:segredo@loja/loja").contains(u".pgpass"_s));
    EXPECT_TRUE(settingWith("host=loja dbname=loja").isEmpty());
}

} // namespace

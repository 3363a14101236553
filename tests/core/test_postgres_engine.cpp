// The server engine's own primitives against a live server: statements and
// their values, errors, savepoints, the write lock across desks, a lost
// connection, snapshots, appending whole tables, and what it refuses.

#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/sql_adapt.h"
#include "data/postgres/postgres_engine.h"
#include "data/postgres/postgres_factory.h"
#include "test_store.h"

#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace orvela;
using namespace orvela::detail;
using namespace Qt::StringLiterals;

namespace {

class PostgresEngineTest : public ::testing::Test {
protected:
    std::unique_ptr<Engine> connect(const Regional& regional = Regional::brazilian()) {
        return createPostgresEngine(teststore::serverDatabase(dir.path()), regional);
    }
    /// Runs `sql` with `params` to the end; the rows' first columns.
    static QList<QVariant> rows(Engine& e, const QString& sql, const QList<QVariant>& params = {}) {
        auto st = e.prepareNative(sql);
        for (int i = 0; i < params.size(); ++i)
            st->bind(i, params[i]);
        QList<QVariant> out;
        while (st->step())
            out.append(st->column(0));
        return out;
    }
    static void insertGroup(Engine& e, const QString& name) {
        auto st = e.prepareNative(u"INSERT INTO GRU075 (GRUEST) VALUES ($1)"_s);
        st->bind(0, name);
        st->step();
    }
    static qsizetype groups(Engine& e) { return rows(e, u"SELECT GRUEST FROM GRU075"_s).size(); }
    /// Another server session ends `e`'s main connection, as a restart would.
    static void dropConnection(Engine& e, const QString& connection) {
        const qlonglong pid = rows(e, u"SELECT pg_backend_pid()"_s).value(0).toLongLong();
        PGconn* c = PQconnectdb(connection.toUtf8().constData());
        PQclear(PQexec(c, QByteArray("SELECT pg_terminate_backend(" + QByteArray::number(pid) + ")")
                              .constData()));
        PQfinish(c);
    }

    QTemporaryDir dir;
};

TEST_F(PostgresEngineTest, ValuesComeBackExactlyAsWrittenAndNamedAsTheProgramSpellsThem) {
    auto e = connect();
    auto ins = e->prepareNative(u"INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, QTDMOV, VLRMOV, "
                                "DOCORI) VALUES ($1, $2, $3, $4, $5, $6) RETURNING NUMREG"_s);
    const double third = 0.1 + 0.2; // needs all 17 digits
    ins->bind(0, u"Ação \\ 日本 '%_"_s);
    ins->bind(1, qlonglong(9007199254740993LL));
    ins->bind(2, QDate(2016, 2, 29));
    ins->bind(3, third);
    ins->bind(4, 1e-300);
    ins->bind(5, QString(""));
    ASSERT_TRUE(ins->step());
    EXPECT_GT(ins->key(0), 0);

    auto st = e->prepareNative(
        u"SELECT CODPRO, SEQMOV, DATMOV, QTDMOV, VLRMOV, DOCORI, SEQDOC, QTDMOV * 2 AS Dobro "
        "FROM EST250"_s);
    ASSERT_TRUE(st->step());
    ASSERT_EQ(st->columnCount(), 8);
    EXPECT_EQ(st->value(0, FieldType::Text).toString(), u"Ação \\ 日本 '%_"_s);
    EXPECT_EQ(st->value(1, FieldType::Integer).toLongLong(), 9007199254740993LL);
    EXPECT_EQ(st->value(2, FieldType::Date).toDate(), QDate(2016, 2, 29));
    EXPECT_EQ(st->value(3, FieldType::Number).toDouble(), third);
    EXPECT_EQ(st->value(4, FieldType::Number).toDouble(), 1e-300);
    EXPECT_TRUE(st->value(5, FieldType::Text).isValid());
    EXPECT_EQ(st->value(5, FieldType::Text).toString(), QString());
    EXPECT_FALSE(st->value(6, FieldType::Number).isValid());
    EXPECT_EQ(st->value(7, FieldType::Number).toDouble(), third * 2);

    const ResultColumn seq = st->describe(1);
    EXPECT_EQ(seq.name, u"SEQMOV"_s);
    EXPECT_EQ(seq.table, u"EST250"_s);
    EXPECT_EQ(seq.column, u"SEQMOV"_s);
    EXPECT_EQ(seq.type, FieldType::Integer);
    EXPECT_EQ(st->describe(2).type, FieldType::Date);
    const ResultColumn alias = st->describe(7);
    EXPECT_EQ(alias.name, u"Dobro"_s);
    EXPECT_TRUE(alias.table.isEmpty());
    EXPECT_EQ(alias.type, FieldType::Number);
    EXPECT_FALSE(st->step());
}

TEST_F(PostgresEngineTest, AStatementIsDescribedBeforeItRunsAndRunsAgainWithNewValues) {
    auto e = connect();
    insertGroup(*e, u"A"_s);
    insertGroup(*e, u"B"_s);
    auto st = e->prepareNative(u"SELECT GRUEST AS G FROM GRU075 WHERE GRUEST = $1"_s);
    st->bind(0, u"A"_s);
    EXPECT_EQ(st->columnCount(), 1);
    EXPECT_EQ(st->describe(0).name, u"G"_s);
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->column(0).toString(), u"A"_s);
    st->reset();
    st->bind(0, u"B"_s);
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->column(0).toString(), u"B"_s);
}

TEST_F(PostgresEngineTest, NullsSortFirstAscendingAndLastDescendingAsInTheFile) {
    auto e = connect();
    for (const QVariant& d : {QVariant(u"b"_s), QVariant(), QVariant(u"a"_s)}) {
        auto st = e->prepareNative(u"INSERT INTO PRO075 (CODPRO, DESPRO) VALUES ($1, $2)"_s);
        st->bind(0, d.isNull() ? u"n"_s : d.toString());
        st->bind(1, d);
        st->step();
    }
    EXPECT_EQ(rows(*e, u"SELECT CODPRO FROM PRO075 ORDER BY DESPRO, CODPRO"_s),
              (QList<QVariant>{u"n"_s, u"a"_s, u"b"_s}));
    EXPECT_EQ(rows(*e, u"SELECT CODPRO FROM PRO075 ORDER BY (DESPRO) desc LIMIT 5"_s),
              (QList<QVariant>{u"b"_s, u"a"_s, u"n"_s}));
    EXPECT_EQ(rows(*e, u"SELECT CODPRO FROM (SELECT * FROM PRO075 ORDER BY 2 NULLS LAST) x "
                       "ORDER BY lower(DESPRO) DESC NULLS FIRST"_s),
              (QList<QVariant>{u"n"_s, u"b"_s, u"a"_s}));
}

TEST_F(PostgresEngineTest, OrderedReadsWalkAnIndexWhereTheFileWouldToo) {
    const QString connection = teststore::serverDatabase(dir.path());
    auto e = createPostgresEngine(connection, Regional::brazilian());
    PGconn* c = PQconnectdb(connection.toUtf8().constData());
    PQclear(PQexec(c, "SET enable_sort = off"));
    const auto sorts = [&](const QString& sql) {
        const QByteArray explain = "EXPLAIN " + pg::nullsFirst(sql).toUtf8();
        PGresult* r = PQexec(c, explain.constData());
        QByteArray plan;
        for (int i = 0; i < PQntuples(r); ++i)
            plan += QByteArray(PQgetvalue(r, i, 0)) + '\n';
        PQclear(r);
        return plan.contains("Sort") || plan.isEmpty();
    };
    EXPECT_FALSE(sorts(u"SELECT * FROM EST250 WHERE EST250.NUMREG > 5 ORDER BY EST250.NUMREG "
                       "LIMIT 512"_s));
    EXPECT_FALSE(sorts(u"SELECT NUMREG FROM EST250 ORDER BY DATMOV DESC"_s));
    EXPECT_FALSE(sorts(u"SELECT * FROM EST250 WHERE CODPRO = 'A' ORDER BY CODPRO, SEQMOV DESC "
                       "LIMIT 1"_s));
    EXPECT_FALSE(sorts(u"SELECT * FROM PRO075 ORDER BY CODPRO"_s));
    EXPECT_TRUE(sorts(u"SELECT * FROM PRO075 ORDER BY DESPRO"_s));
    PQfinish(c);
}

TEST_F(PostgresEngineTest, RefusedStatementsAreWordedAndLeaveTheTransactionUsable) {
    auto e = connect();
    insertGroup(*e, u"A"_s);
    e->begin(Lock::Rows);
    try {
        insertGroup(*e, u"A"_s);
        FAIL() << "a key used twice was accepted";
    } catch (const Error& err) {
        EXPECT_EQ(err.kind(), ErrorKind::Constraint);
        EXPECT_TRUE(err.message().contains(u"GRU075.GRUEST"_s)) << err.message().toStdString();
    }
    try {
        auto st = e->prepareNative(u"INSERT INTO PRO075 (DESPRO) VALUES ($1)"_s);
        st->bind(0, u"x"_s);
        st->step();
        FAIL() << "a product without code was accepted";
    } catch (const Error& err) {
        EXPECT_EQ(err.kind(), ErrorKind::Constraint);
        EXPECT_EQ(err.message(), u"O campo CODPRO precisa ser preenchido."_s);
    }
    EXPECT_THROW(rows(*e, u"SELECT nothing FROM GRU075"_s), Error);
    insertGroup(*e, u"B"_s);
    e->commit();
    EXPECT_EQ(groups(*e), 2);
}

TEST_F(PostgresEngineTest, SavepointsUndoOnlyTheirOwnWork) {
    auto e = connect();
    e->begin(Lock::Rows);
    insertGroup(*e, u"A"_s);
    e->begin(Lock::Write);
    insertGroup(*e, u"B"_s);
    e->rollback();
    e->begin(Lock::Rows);
    insertGroup(*e, u"C"_s);
    e->commit();
    EXPECT_TRUE(e->inTransaction());
    e->commit();
    EXPECT_FALSE(e->inTransaction());
    EXPECT_EQ(rows(*e, u"SELECT GRUEST FROM GRU075 ORDER BY NUMREG"_s),
              (QList<QVariant>{u"A"_s, u"C"_s}));
}

TEST_F(PostgresEngineTest, TheWriteLockMakesAnotherDeskWaitUntilTheCommit) {
    auto first = connect();
    auto second = connect();
    first->begin(Lock::Write);
    std::atomic<bool> entered = false;
    std::thread desk([&] {
        second->begin(Lock::Write);
        entered = true;
        second->commit();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(entered);
    // A desk that only writes rows it read does not wait.
    auto third = connect();
    third->begin(Lock::Rows);
    insertGroup(*third, u"R"_s);
    third->commit();
    first->commit();
    desk.join();
    EXPECT_TRUE(entered);
}

TEST_F(PostgresEngineTest, ALostConnectionIsWordedAndTheNextActionConnectsAgain) {
    const QString connection = teststore::serverDatabase(dir.path());
    auto e = createPostgresEngine(connection, Regional::brazilian());
    insertGroup(*e, u"A"_s);

    // Outside a transaction: the action that meets it fails, the next works.
    dropConnection(*e, connection);
    try {
        groups(*e);
        FAIL() << "no error";
    } catch (const Error& err) {
        EXPECT_EQ(err.kind(), ErrorKind::Disconnected);
        EXPECT_TRUE(err.message().startsWith(u"A conexão com o servidor \""_s))
            << err.message().toStdString();
    }
    EXPECT_EQ(groups(*e), 1); // prepared again on the new connection

    // Inside one: nothing of it is stored, and the commit says so.
    e->begin(Lock::Write);
    insertGroup(*e, u"B"_s);
    dropConnection(*e, connection);
    EXPECT_THROW(insertGroup(*e, u"C"_s), Error);
    try {
        e->commit();
        FAIL() << "a lost transaction was reported committed";
    } catch (const Error& err) {
        EXPECT_EQ(err.kind(), ErrorKind::Disconnected);
    }
    EXPECT_FALSE(e->inTransaction());
    EXPECT_EQ(groups(*e), 1);
    e->begin(Lock::Write);
    insertGroup(*e, u"D"_s);
    e->commit();
    EXPECT_EQ(groups(*e), 2);
}

TEST_F(PostgresEngineTest, ASnapshotKeepsTheRowsOfItsFirstStep) {
    auto e = connect();
    e->begin(Lock::Rows);
    for (int i = 0; i < 5000; ++i)
        insertGroup(*e, QString::number(i));
    e->commit();
    EXPECT_TRUE(e->hasFeature(Feature::Snapshots));
    EXPECT_FALSE(e->hasFeature(Feature::FileBackup));

    auto snap = e->openSnapshot(u"SELECT GRUEST, NUMREG FROM GRU075 WHERE GRUEST <> $1 "
                                "ORDER BY NUMREG"_s);
    ASSERT_NE(snap, nullptr);
    snap->bind(0, u"0"_s);
    ASSERT_TRUE(snap->step());
    EXPECT_EQ(snap->describe(0).name, u"GRUEST"_s);
    insertGroup(*e, u"depois"_s);
    int n = 1;
    qint64 lastKey = snap->key(1);
    while (snap->step()) {
        ++n;
        EXPECT_GT(snap->key(1), lastKey);
        lastKey = snap->key(1);
    }
    EXPECT_EQ(n, 4999);
    // Writes go on meanwhile, and the snapshot's connection is reused.
    snap->reset();
    snap->bind(0, u"1"_s);
    n = 0;
    while (snap->step())
        ++n;
    EXPECT_EQ(n, 5000);
}

class Rows : public RowSource {
public:
    explicit Rows(QList<QList<QVariant>> rows)
        : m_rows(std::move(rows)) {}
    bool step() override { return ++m_at < m_rows.size(); }
    int fieldCount() const override { return int(m_rows.value(0).size()); }
    QVariant value(int field) override { return m_rows[m_at].value(field); }

private:
    QList<QList<QVariant>> m_rows;
    qsizetype m_at = -1;
};

TEST_F(PostgresEngineTest, AppendedRowsKeepTheirKeysAndLaterRowsComeAfter) {
    auto e = connect();
    const TableDef& products = *findTableDef(u"PRO075"_s);
    QList<QVariant> first(11), second(11);
    first[0] = u"1"_s;
    first[1] = u"tab\there\nnew line \\ back"_s;
    first[4] = 0.1 + 0.2;
    first[10] = qlonglong(7);
    second[0] = u"2"_s;
    second[10] = qlonglong(40);
    Rows source({first, second});
    e->begin(Lock::Write);
    e->appendRows(products, source);
    e->commit();
    auto ins = e->prepareNative(u"INSERT INTO PRO075 (CODPRO) VALUES ($1) RETURNING NUMREG"_s);
    ins->bind(0, u"3"_s);
    ASSERT_TRUE(ins->step());
    EXPECT_EQ(ins->key(0), 41);
    auto st = e->prepareNative(u"SELECT DESPRO, PRECUS, NUMREG FROM PRO075 ORDER BY NUMREG"_s);
    ASSERT_TRUE(st->step());
    EXPECT_EQ(st->value(0, FieldType::Text).toString(), first[1].toString());
    EXPECT_EQ(st->value(1, FieldType::Number).toDouble(), 0.1 + 0.2);
    EXPECT_EQ(st->key(2), 7);
}

TEST_F(PostgresEngineTest, TwoDesksStartingOnAnEmptyDatabaseBothFindTheTables) {
    const QString connection = teststore::serverDatabase(dir.path());
    std::unique_ptr<Engine> engines[2];
    std::thread desks[2];
    std::atomic<int> failures = 0;
    for (int i = 0; i < 2; ++i)
        desks[i] = std::thread([&, i] {
            try {
                engines[i] = createPostgresEngine(connection, Regional::brazilian());
            } catch (const Error&) {
                ++failures;
            }
        });
    for (auto& d : desks)
        d.join();
    ASSERT_EQ(failures, 0);
    EXPECT_EQ(engines[0]->quickCheck(), u"ok"_s);
    insertGroup(*engines[0], u"A"_s);
    EXPECT_EQ(groups(*engines[1]), 1);
}

TEST_F(PostgresEngineTest, ADatabaseOfAnotherProgramIsRefusedUntouched) {
    const QString connection = teststore::serverDatabase(dir.path());
    PGconn* c = PQconnectdb(connection.toUtf8().constData());
    PQclear(PQexec(c, "CREATE TABLE clientes (id int)"));
    try {
        createPostgresEngine(connection + u" password=segredo123"_s, Regional::brazilian());
        FAIL() << "accepted";
    } catch (const Error& err) {
        EXPECT_EQ(err.kind(), ErrorKind::NotOurs);
        EXPECT_FALSE(err.message().contains(u"segredo123"_s));
    }
    PGresult* r = PQexec(c, "SELECT count(*) FROM pg_class WHERE relname = 'pro075'");
    EXPECT_EQ(QByteArray(PQgetvalue(r, 0, 0)), "0");
    PQclear(r);
    PQfinish(c);
    try {
        createPostgresEngine(u"postgresql://orvela:segredo123@nenhum.invalid/loja"_s,
                             Regional::brazilian());
        FAIL() << "connected";
    } catch (const Error& err) {
        EXPECT_FALSE(err.message().contains(u"segredo123"_s)) << err.message().toStdString();
        EXPECT_TRUE(err.message().contains(u"nenhum.invalid/loja"_s));
    }
}

TEST_F(PostgresEngineTest, LikeAndDatesFollowTheUsersFormatAndIgnoreCaseOnly) {
    Regional us;
    us.shortDateFormat = u"M/d/yyyy"_s;
    auto e = connect(us);
    auto ins = e->prepareNative(u"INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV) VALUES "
                                "($1, $2, $3)"_s);
    ins->bind(0, u"ÉLAN\\X"_s);
    ins->bind(1, 1);
    ins->bind(2, QDate(2016, 3, 5));
    ins->step();
    const auto count = [&](const QString& sql, const QString& pattern) {
        const AdaptedStatement a = adaptStatement(sql, {pattern}, us, e->dialect());
        return rows(*e, a.sql, a.params).size();
    };
    const QString byDate = u"SELECT CODPRO FROM EST250 WHERE DATMOV LIKE :p"_s;
    EXPECT_EQ(count(byDate, u"3/5/2016"_s), 1);
    EXPECT_EQ(count(byDate, u"03/05/2016"_s), 0);
    const QString byCode = u"SELECT CODPRO FROM EST250 WHERE CODPRO LIKE :p"_s;
    EXPECT_EQ(count(byCode, u"élan\\x"_s), 1); // the backslash is a plain character
    EXPECT_EQ(count(byCode, u"elan%"_s), 0);   // an accent is not ignored
    EXPECT_EQ(count(byCode, u"%\\"_s), 0);
}

} // namespace

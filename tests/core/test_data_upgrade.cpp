// Files written before every table had a key column of its own: six of the
// eight tables relied on SQLite's implicit rowid. Such a file opens, gains the
// column in place, and shows the same rows in the same order.

#include "backup/core/migration.h"
#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/schema.h"
#include "data/core/table.h"
#include "store_samples.h"
#include "test_store.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <libpq-fe.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <latch>
#include <thread>
#include <unistd.h>

using namespace orvela;

namespace {

/// The tables exactly as the earlier program created them.
const char* const kOldSchema = R"(
CREATE TABLE EMP001 (CNPCPF VARCHAR(255), NOMEMP VARCHAR(255), ENDEMP VARCHAR(255), NUMEND VARCHAR(255), BAIEND VARCHAR(255), CEPLOC VARCHAR(255), CIDEND VARCHAR(255), SIGUFS VARCHAR(255), EMAEMP VARCHAR(255), FONEMP VARCHAR(255), USUSIS VARCHAR(255), SENUSU VARCHAR(255), NUMREG INTEGER PRIMARY KEY);
CREATE TABLE GRU075 (GRUEST VARCHAR(255) NOT NULL, UNIQUE (GRUEST));
CREATE TABLE PRO075 (CODPRO VARCHAR(255) NOT NULL, DESPRO VARCHAR(255), GRUEST VARCHAR(255), LOCEST VARCHAR(255), PRECUS DOUBLE, PREVEN DOUBLE, ESTMIN DOUBLE, ESTMAX DOUBLE, ESTATU DOUBLE, UNIPRO VARCHAR(255), UNIQUE (CODPRO));
CREATE TABLE EST200 (CODPRO VARCHAR(255) NOT NULL, ULTSEQ INTEGER, UNIQUE (CODPRO));
CREATE TABLE EST250 (CODPRO VARCHAR(255) NOT NULL, SEQMOV INTEGER NOT NULL, DATMOV DATE, ENTSAI VARCHAR(255), TIPMOV VARCHAR(255), QTDMOV DOUBLE, VLRMOV DOUBLE, PREMED DOUBLE, ESTATU DOUBLE, DOCORI VARCHAR(255), SEQDOC DOUBLE, UNIQUE (CODPRO,SEQMOV));
CREATE TABLE EST260 (CODINV VARCHAR(255) NOT NULL, DATENT DATE, OBSINV LONGTEXT, SITINV VARCHAR(255), UNIQUE (CODINV));
CREATE TABLE EST262 (CODINV VARCHAR(255) NOT NULL, CODPRO VARCHAR(255) NOT NULL, ESTATU DOUBLE, QTDCON DOUBLE, DIFCON DOUBLE, SEQMOV INTEGER, DATMOV DATE, UNIQUE (CODINV,CODPRO));
CREATE TABLE EST265 (CODPRO VARCHAR(255), QTDCON DOUBLE, CODINV VARCHAR(255), NUMREG INTEGER PRIMARY KEY);
CREATE INDEX EST265_CODPRO ON EST265 (CODPRO);
CREATE INDEX EST265_CODINV ON EST265 (CODINV);
CREATE INDEX EST250_DATMOV ON EST250 (DATMOV);
PRAGMA journal_mode=WAL;
-- Rows whose table order (rowid) is not the order they were written in, with gaps.
INSERT INTO GRU075 (rowid, GRUEST) VALUES (7, 'Tintas'), (2, 'Ferragens'), (40, 'Elétrica');
INSERT INTO PRO075 (rowid, CODPRO, DESPRO, PRECUS) VALUES (3, '10', 'Martelo', 12.5), (1, '9', 'Prego', '0,35');
INSERT INTO EST250 (rowid, CODPRO, SEQMOV, DATMOV, QTDMOV) VALUES (12, '10', 2, '2016-03-02', 5), (11, '10', 1, '2016-03-01', 10);
INSERT INTO EST265 (CODPRO, QTDCON, CODINV) VALUES ('10', 3, '1');
)";

QString run(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    const QString out = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    return out;
}

QString single(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

QStringList column(DataSet& set, int field) {
    QStringList out;
    for (set.first(); !set.eof(); set.next())
        out << set.field(field).text();
    return out;
}

class DataUpgrade : public ::testing::Test {
protected:
    void SetUp() override {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().toUtf8().constData(), &db), SQLITE_OK);
        const QString error = run(db, QString::fromUtf8(kOldSchema));
        sqlite3_close(db);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }
    QString file() const { return dir.filePath(QStringLiteral("ORVELA.mdb")); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(DataUpgrade, AnEarlierFileGainsItsKeysInPlaceWithTheSameRowsInTheSameOrder) {
    {
        Database db(file(), Regional::brazilian());
        Table groups(db, QStringLiteral("GRU075"));
        groups.open();
        EXPECT_EQ(groups.fieldCount(), 1); // the key stays hidden
        EXPECT_EQ(column(groups, 0),
                  (QStringList{"Ferragens", "Tintas", QString::fromUtf8("Elétrica")}));
        Table products(db, QStringLiteral("PRO075"));
        products.open();
        EXPECT_EQ(column(products, 0), (QStringList{"9", "10"}));
        EXPECT_EQ(products.fieldCount(), 10);
        products.first();
        EXPECT_EQ(products.fieldByName("PRECUS").text(), QStringLiteral("0,35"));
        Query moves(db);
        moves.setSql({QStringLiteral("select * from EST250")});
        moves.open();
        EXPECT_EQ(moves.fieldCount(), 11);
        EXPECT_EQ(column(moves, 1), (QStringList{"1", "2"}));

        // Written after the upgrade: last in table order, and editable.
        groups.insert();
        groups.field(0).setText(QStringLiteral("Zinco"));
        groups.post();
        groups.first();
        groups.edit();
        groups.field(0).setText(QStringLiteral("Ferragens e Pregos"));
        groups.post();
    }
    EXPECT_EQ(single(file(), "PRAGMA integrity_check"), QStringLiteral("ok"));
    // The old keys are the new ones: nothing was renumbered.
    EXPECT_EQ(single(file(), "SELECT group_concat(NUMREG) FROM GRU075"),
              QStringLiteral("2,7,40,41"));
    EXPECT_EQ(single(file(), "SELECT group_concat(NUMREG) FROM EST250"), QStringLiteral("11,12"));

    Database again(file(), Regional::brazilian());
    Table groups(again, QStringLiteral("GRU075"));
    groups.open();
    EXPECT_EQ(column(groups, 0), (QStringList{"Ferragens e Pregos", "Tintas",
                                              QString::fromUtf8("Elétrica"), "Zinco"}));
}

TEST_F(DataUpgrade, EveryTableEndsWithItsKeyAfterTheColumnsInTheirPositions) {
    { Database db(file(), Regional::brazilian()); }
    for (const TableDef& t : tableDefs()) {
        const QByteArray sql =
            QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('%1')")
                .arg(t.name)
                .toUtf8();
        QStringList names;
        for (const FieldDef& f : t.fields)
            names << f.name;
        names << QLatin1String(kHiddenKeyColumn);
        EXPECT_EQ(single(file(), sql.constData()), names.join(u',')) << t.name.toStdString();
    }
    // A fresh file is made the same way.
    QTemporaryDir other;
    const QString fresh = other.filePath(QStringLiteral("ORVELA.mdb"));
    { Database db(fresh, Regional::brazilian()); }
    EXPECT_EQ(single(fresh, "SELECT sql FROM sqlite_master WHERE name = 'GRU075'"),
              single(file(), "SELECT sql FROM sqlite_master WHERE name = 'GRU075'"));
}

// ---- Versions and additions -------------------------------------------------

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

/// Each table's rows as SQLite holds them, in table order.
QStringList rowsOf(const QString& path) {
    QStringList out;
    for (const TableDef& t : tableDefs())
        out << single(path, QStringLiteral("SELECT group_concat(quote(r), '|') FROM (SELECT "
                                           "*, rowid AS r FROM %1 ORDER BY rowid)")
                                .arg(t.name)
                                .toUtf8()
                                .constData());
    return out;
}

} // namespace

TEST_F(DataUpgrade, TheEightTablesAloneAreUpgradedInPlaceAndASecondStartChangesNothing) {
    const QStringList before = rowsOf(file());
    { Database db(file(), Regional::brazilian()); }
    EXPECT_EQ(single(file(), "PRAGMA user_version"), QString::number(kStoreVersion));
    EXPECT_EQ(rowsOf(file()), before);
    for (const TableDef& t : additionDefs())
        EXPECT_EQ(
            single(file(),
                   QStringLiteral("SELECT count(*) FROM %1").arg(t.name).toUtf8().constData()),
            QStringLiteral("0"));
    // The indexes an older program did not make, the alert's among them.
    EXPECT_EQ(single(file(), "SELECT count(*) FROM sqlite_master WHERE name = 'PRO075_ALERTA'"),
              QStringLiteral("1"));
    const QByteArray upgraded = bytesOf(file());
    { Database again(file(), Regional::brazilian()); }
    EXPECT_EQ(bytesOf(file()), upgraded);
}

TEST_F(DataUpgrade, AFileWhoseAdditionHasOtherColumnsIsRefusedUntouched) {
    sqlite3* db = nullptr;
    sqlite3_open(file().toUtf8().constData(), &db);
    run(db, QStringLiteral("CREATE TABLE PRO076 (CODPRO TEXT, OUTRA TEXT)"));
    sqlite3_close(db);
    const QByteArray before = bytesOf(file());
    try {
        Database refused(file(), Regional::brazilian());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NotOurs);
        EXPECT_TRUE(e.message().contains(QStringLiteral("PRO076"))) << e.message().toStdString();
    }
    EXPECT_EQ(bytesOf(file()), before);
}

TEST_F(DataUpgrade, AKillDuringTheUpgradeLeavesTheFileAsItWasOrUpgraded) {
    // Enough movements, and no index yet, for the upgrade to take a while.
    sqlite3* db = nullptr;
    sqlite3_open(file().toUtf8().constData(), &db);
    run(db, QStringLiteral("DROP INDEX EST250_DATMOV; DROP INDEX EST265_CODPRO; BEGIN; WITH "
                           "RECURSIVE n(i) AS (SELECT 3 UNION ALL SELECT i + 1 FROM n WHERE i < "
                           "200000) INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, QTDMOV) SELECT "
                           "'P' || (i % 5000), i, date('2016-01-01', '+' || (i % 2000) || ' "
                           "days'), i FROM n; COMMIT"));
    sqlite3_close(db);
    const QString earlier = dir.filePath(QStringLiteral("anterior.mdb"));
    ASSERT_TRUE(QFile::copy(file(), earlier));
    const auto movements = [](const QString& path) {
        return single(path, "SELECT count(*) || ';' || total(rowid * QTDMOV) || ';' || "
                            "max(DATMOV) FROM EST250");
    };
    const QString before = movements(earlier);
    QSet<QString> seen;
    for (int round = 0; round < 6; ++round) {
        for (const char* tail : {"", "-wal", "-shm", "-journal"})
            QFile::remove(file() + QLatin1String(tail));
        ASSERT_TRUE(QFile::copy(earlier, file()));
        const pid_t child = fork();
        if (child == 0) {
            try {
                Database upgrading(file(), Regional::brazilian());
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 80));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // Whatever moment it died at: the file reads whole, at one version or the other.
        const QString version = single(file(), "PRAGMA user_version");
        seen.insert(version);
        EXPECT_EQ(single(file(), "PRAGMA integrity_check"), QStringLiteral("ok"));
        EXPECT_EQ(single(file(), "SELECT count(*) FROM sqlite_master WHERE name = 'PRO076'"),
                  version == QLatin1String("0") ? QStringLiteral("0") : QStringLiteral("1"));
        EXPECT_EQ(movements(file()), before) << "round " << round;
        Database after(file(), Regional::brazilian());
        Table products(after, QStringLiteral("PRO076"));
        EXPECT_NO_THROW(products.open());
    }
    EXPECT_TRUE(seen.contains(QStringLiteral("0"))) << "no kill landed before the commit";
}

TEST_F(DataUpgrade, TheDailyCopyCarriesTheVersionAndTheAdditions) {
    const QString copy = dir.filePath(QStringLiteral("copia.mdb"));
    {
        Database db(file(), Regional::brazilian());
        Database::Transaction tx(db, Lock::Write);
        Command(db, QStringLiteral("insert into PRO076 (CODPRO, TIPITE) values ('10', '07')"))
            .run();
        tx.commit();
        db.engine().backupTo(copy);
    }
    EXPECT_EQ(single(copy, "PRAGMA user_version"), QString::number(kStoreVersion));
    EXPECT_EQ(single(copy, "SELECT TIPITE FROM PRO076"), QStringLiteral("07"));
}

// ---- On either engine -------------------------------------------------------

namespace {

class StoreVersions : public ::testing::TestWithParam<const char*> {
protected:
    bool server() const { return QByteArray(GetParam()) == "PostgreSQL"; }
    std::unique_ptr<Database> open() {
        return server() ? teststore::openServerStore(dir.path())
                        : std::make_unique<Database>(dir.filePath(QStringLiteral("ORVELA.mdb")),
                                                     Regional::brazilian());
    }
    static void exec(Database& db, const QString& sql) {
        const auto st = db.engine().prepareNative(sql);
        while (st->step()) {
        }
    }
    static int versionOf(Database& db) {
        const auto st = db.engine().prepareNative(db.engine().dialect().versionInTable()
                                                      ? QStringLiteral("SELECT VERBAN FROM VER001")
                                                      : QStringLiteral("PRAGMA user_version"));
        return st->step() ? st->column(0).toInt() : -1;
    }
    static QList<QByteArray> checksums(Database& db) {
        QList<QByteArray> out;
        for (const TableDef& t : tableDefs())
            out << tableChecksum(db, t);
        return out;
    }
    /// The store with rows everywhere, as a program before the additions
    /// left it; the checksums of its tables.
    QList<QByteArray> makeEarlierStore() {
        auto db = open();
        samples::fillEveryTable(*db, 50);
        for (const TableDef& t : additionDefs())
            exec(*db, QStringLiteral("DROP TABLE ") + t.name);
        if (db->engine().dialect().versionInTable())
            exec(*db, QStringLiteral("DROP TABLE ") + versionTableDef().name);
        else
            exec(*db, QStringLiteral("PRAGMA user_version = 0"));
        return checksums(*db);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_P(StoreVersions, AnEarlierStoreIsUpgradedWithItsRowsUnchangedAndOnlyOnce) {
    const QList<QByteArray> before = makeEarlierStore();
    for (int start = 0; start < 2; ++start) {
        auto db = open();
        EXPECT_EQ(versionOf(*db), kStoreVersion);
        EXPECT_EQ(checksums(*db), before);
        EXPECT_EQ(tableRowCount(*db, *findTableDef(QStringLiteral("PRO076"))), 0);
    }
}

TEST_P(StoreVersions, TwoDesksStartingOnAnEarlierStoreAtOnceBothGoOn) {
    makeEarlierStore();
    std::latch start(2);
    std::atomic<int> failures{0};
    const auto desk = [&] {
        start.arrive_and_wait();
        try {
            auto db = open();
            Command(*db, QStringLiteral("select count(*) from EMP002")).run();
        } catch (const Error& e) {
            ++failures;
            ADD_FAILURE() << e.message().toStdString();
        }
    };
    std::thread a(desk), b(desk);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(versionOf(*open()), kStoreVersion);
}

TEST_P(StoreVersions, ANewerStoreIsRefusedNamingBothVersionsAndLeftUntouched) {
    {
        auto db = open();
        exec(*db, QStringLiteral("DROP TABLE PRO076"));
        for (const QString& st : db->engine().dialect().recordVersion(kStoreVersion + 1))
            exec(*db, st);
    }
    const QByteArray file = bytesOf(dir.filePath(QStringLiteral("ORVELA.mdb")));
    try {
        open();
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("este programa é a versão %1; o banco é da "
                                                        "versão %2: atualize o programa")
                                             .arg(kStoreVersion)
                                             .arg(kStoreVersion + 1)))
            << e.message().toStdString();
    }
    if (!server()) {
        EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("ORVELA.mdb"))), file);
        return;
    }
    // Nothing was made on the server either: the dropped table is still gone.
    const QByteArray conninfo = teststore::serverDatabase(dir.path()).toUtf8();
    PGconn* raw = PQconnectdb(conninfo.constData());
    const std::unique_ptr<PGresult, void (*)(PGresult*)> r(
        PQexec(raw, "SELECT to_regclass('pro076') IS NULL, (SELECT VERBAN FROM VER001)"), PQclear);
    ASSERT_EQ(PQntuples(r.get()), 1) << PQerrorMessage(raw);
    EXPECT_EQ(QByteArray(PQgetvalue(r.get(), 0, 0)), "t");
    EXPECT_EQ(QByteArray(PQgetvalue(r.get(), 0, 1)).toInt(), kStoreVersion + 1);
    PQfinish(raw);
}

TEST_P(StoreVersions, AStoreOfVersion1GainsTheInvoiceTablesKeepingItsFiscalData) {
    QList<QByteArray> before;
    {
        auto db = open();
        samples::fillEveryTable(*db, 20);
        for (const char* table : {"NFE100", "NFE110"})
            exec(*db, QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
        for (const QString& st : db->engine().dialect().recordVersion(1))
            exec(*db, st);
        before = checksums(*db) << tableChecksum(*db, *findTableDef(QStringLiteral("PRO076")));
    }
    auto db = open();
    EXPECT_EQ(versionOf(*db), 2);
    EXPECT_EQ(checksums(*db) << tableChecksum(*db, *findTableDef(QStringLiteral("PRO076"))),
              before);
    EXPECT_EQ(tableRowCount(*db, *findTableDef(QStringLiteral("NFE100"))), 0);
    EXPECT_EQ(tableRowCount(*db, *findTableDef(QStringLiteral("NFE110"))), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreVersions, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

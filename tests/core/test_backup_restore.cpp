#include "backup/core/daily_backup.h"
#include "backup/core/restore_backup.h"
#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/schema_check.h"
#include "data/core/table.h"

#include "data/sqlite/sqlite_factory.h"
#include "sqlite_connection.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>

using namespace orvela;

namespace {

using Connection = test::SqliteConnection;

Connection connect(const QString& path) {
    return test::openSqlite(path, SQLITE_OPEN_CREATE);
}

void rawExec(sqlite3* db, const QString& sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
        << error;
}

void rawExec(const QString& path, const QString& sql) {
    rawExec(connect(path).get(), sql);
}

qint64 count(const QString& path, const char* table) {
    Connection db = connect(path);
    sqlite3_stmt* s = nullptr;
    const QByteArray sql = QByteArray("SELECT count(*) FROM ") + table;
    sqlite3_prepare_v2(db.get(), sql.constData(), -1, &s, nullptr);
    const qint64 n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    return n;
}

QByteArray sha(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

void zeroFirstPage(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write(QByteArray(4096, '\0'));
}

void spoilPage(const QString& path, qint64 page) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((page - 1) * 4096));
    f.write(QByteArray(4096, '\x33'));
}

/// Posts `rows` movements and leaves them in the -wal only, as a poster
/// killed before any checkpoint does.
void postAndDie(const QString& path, int rows) {
    Connection db = connect(path);
    int persist = 1;
    sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    rawExec(db.get(), "PRAGMA wal_autocheckpoint=0");
    rawExec(db.get(), "BEGIN");
    for (int i = 0; i < rows; ++i)
        rawExec(db.get(), QStringLiteral("INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, DOCORI) "
                                         "VALUES ('P', %1, '2026-12-07', '%2')")
                              .arg(i + 1000)
                              .arg(QString(200, u'x')));
    rawExec(db.get(), "COMMIT");
}

class DamagedFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_db = m_dir.filePath("ORVELA.mdb");
        { Database create(m_db, Regional::brazilian()); }
        QStringList rows;
        for (int i = 0; i < 300; ++i)
            rows << QStringLiteral("('P', %1, '2026-12-06')").arg(i + 1);
        rawExec(m_db, "INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV) VALUES " + rows.join(u','));
        const BackupResult made = runDailyBackup(m_db, QDate(2026, 12, 6));
        ASSERT_EQ(made.outcome, BackupResult::Outcome::Made) << made.error.toStdString();
        m_backup = made.path;
    }

    QTemporaryDir m_dir;
    QString m_db;
    QString m_backup;
};

} // namespace

TEST_F(DamagedFile, RestorePutsTheCopyInPlaceAndSetsTheDamagedFilesAside) {
    postAndDie(m_db, 500);
    ASSERT_TRUE(QFileInfo::exists(m_db + "-wal"));
    zeroFirstPage(m_db);
    const QByteArray damaged = sha(m_db), wal = sha(m_db + "-wal");
    ASSERT_TRUE(databaseIsDamaged(m_db)) << "a lost first page beside copies is damage";
    EXPECT_EQ(newestBackup(m_db), m_backup);

    const RestoreResult done = restoreBackup(m_db, m_backup, QDateTime({2026, 12, 7}, {10, 5}));
    EXPECT_EQ(QFileInfo(done.setAside).fileName(), "danificado-2026-12-07-100500");
    EXPECT_EQ(sha(QDir(done.setAside).filePath("ORVELA.mdb")), damaged);
    EXPECT_EQ(sha(QDir(done.setAside).filePath("ORVELA.mdb-wal")), wal) << "last posts kept";
    EXPECT_FALSE(QFileInfo::exists(m_db + "-wal")) << "never replayed onto the copy";

    // The restored file opens as the program opens it, sound, with the
    // copy's rows exactly.
    { Database reopened(m_db, Regional::brazilian()); }
    EXPECT_EQ(count(m_db, "EST250"), 300);
    EXPECT_EQ(detail::openSqliteEngineReadOnly(m_db, Regional::brazilian())->quickCheck(), "ok");
    EXPECT_EQ(listBackups(m_db).size(), 1) << "the set-aside folder is no copy";
}

TEST_F(DamagedFile, AnUnsoundCopyIsNotRestoredAndNothingMoves) {
    zeroFirstPage(m_db);
    const QByteArray damaged = sha(m_db);
    {
        QFile copy(m_backup);
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        copy.resize(copy.size() / 2);
    }
    EXPECT_THROW(restoreBackup(m_db, m_backup), Error);
    EXPECT_EQ(sha(m_db), damaged);
    EXPECT_EQ(QDir(backupFolder(m_db)).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(QFileInfo::exists(m_db + ".restaurando"));
}

TEST_F(DamagedFile, ACopyOfANewerVersionIsNotRestoredAndNothingMoves) {
    rawExec(m_backup, QStringLiteral("PRAGMA user_version = %1").arg(kStoreVersion + 1));
    zeroFirstPage(m_db);
    const QByteArray damaged = sha(m_db);
    try {
        restoreBackup(m_db, m_backup);
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("atualize o programa")) << e.message().toStdString();
    }
    EXPECT_EQ(sha(m_db), damaged);
    EXPECT_FALSE(QFileInfo::exists(m_db + ".restaurando"));
}

TEST_F(DamagedFile, IsNeitherCheckpointedIntoNorStrippedOfItsWal) {
    // Damage in a table's pages that the start's read-only look does not
    // reach, with the last posts still in the -wal.
    qint64 root = 0;
    {
        Connection db = connect(m_db);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db.get(), "SELECT rootpage FROM sqlite_master WHERE name = 'EST250'", -1,
                           &s, nullptr);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        root = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    {
        QFile f(m_db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek((root - 1) * 4096));
        f.write(QByteArray(4096, '\x5a'));
    }
    rawExec(m_db, "PRAGMA journal_mode=WAL");
    {
        Connection db = connect(m_db);
        int persist = 1;
        sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        rawExec(db.get(), "INSERT INTO GRU075 (GRUEST) VALUES ('Ferragens')");
    }
    const QByteArray file = sha(m_db), wal = sha(m_db + "-wal");
    ASSERT_NE(wal, "missing");
    try {
        Database db(m_db, Regional::brazilian());
        Table movements(db, "EST250");
        movements.open();
        movements.last();
        FAIL() << "the damage must be reported";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Damaged) << e.message().toStdString();
    }
    EXPECT_EQ(sha(m_db), file) << "closing must not checkpoint into a damaged file";
    EXPECT_EQ(sha(m_db + "-wal"), wal) << "the -wal may hold the last posts";
    EXPECT_TRUE(databaseIsDamaged(m_db));
    EXPECT_EQ(sha(m_db), file);
}

TEST(FileCheck, OnlyAnEmptyFileIsNewAndOnlyOurTablesAreOurs) {
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.mdb");
    { Database create(ours, Regional::brazilian()); }
    const auto variant = [&](const QString& name, const QString& sql) {
        const QString path = dir.filePath(name);
        QFile::copy(ours, path);
        rawExec(path, sql);
        return path;
    };
    const QString view = dir.filePath("view.mdb");
    rawExec(view, "CREATE VIEW v AS SELECT 1 AS x; PRAGMA user_version=42");
    const QString version = dir.filePath("version.mdb");
    rawExec(version, "PRAGMA user_version=42");
    const QString names = dir.filePath("names.mdb");
    for (const char* t :
         {"EMP001", "GRU075", "PRO075", "EST200", "EST250", "EST260", "EST262", "EST265"})
        rawExec(names, QStringLiteral("CREATE TABLE %1 (X TEXT)").arg(t));
    const QStringList refused = {
        view,
        version,
        names,
        // A column moved out of its place, one gone, one added.
        variant("swapped.mdb", "DROP TABLE PRO075; CREATE TABLE PRO075 (DESPRO TEXT, CODPRO "
                               "TEXT, GRUEST TEXT, LOCEST TEXT, PRECUS DOUBLE, PREVEN DOUBLE, "
                               "ESTMIN DOUBLE, ESTMAX DOUBLE, ESTATU DOUBLE, UNIPRO TEXT)"),
        variant("missing.mdb", "ALTER TABLE EST250 DROP COLUMN SEQDOC"),
        variant("added.mdb", "ALTER TABLE EST250 ADD COLUMN EXTRA TEXT"),
    };
    for (const QString& path : refused) {
        const QByteArray before = sha(path);
        try {
            Database db(path, Regional::brazilian());
            ADD_FAILURE() << path.toStdString() << " taken as ours";
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::NotOurs) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path)));
        }
        EXPECT_EQ(sha(path), before)
            << path.toStdString() << ": nothing written, WAL switch included";
        EXPECT_EQ(QFileInfo(path + "-wal").size(), 0) << "no write waiting in a -wal either";
    }

    // The inventory header's first three in any order, and a row key after
    // the specified columns, are ours.
    const QString reordered = variant(
        "reordered.mdb", "DROP TABLE EST260; CREATE TABLE EST260 (DATENT DATE, CODINV TEXT, "
                         "OBSINV LONGTEXT, SITINV TEXT); DROP TABLE GRU075; CREATE TABLE "
                         "GRU075 (GRUEST TEXT, NUMREG INTEGER PRIMARY KEY)");
    EXPECT_NO_THROW(Database(reordered, Regional::brazilian()));
    // A key of another name is not ours: a second key would spoil the file.
    const QString otherKey = variant("otherkey.mdb", "DROP TABLE GRU075; CREATE TABLE GRU075 "
                                                     "(GRUEST TEXT, CHAVE INTEGER PRIMARY KEY)");
    const QByteArray otherBefore = sha(otherKey);
    EXPECT_THROW(Database(otherKey, Regional::brazilian()), Error);
    EXPECT_EQ(sha(otherKey), otherBefore);

    const TableDef& products = *findTableDef("PRO075");
    QStringList columns;
    for (const FieldDef& f : products.fields)
        columns << f.name;
    EXPECT_EQ(tableLayoutProblem(products, columns, {}), "");
    EXPECT_EQ(tableLayoutProblem(products, columns + QStringList{"NUMREG"}, "NUMREG"), "");
    EXPECT_NE(tableLayoutProblem(products, columns + QStringList{"ID"}, "ID"), "");
    EXPECT_NE(tableLayoutProblem(products, columns + QStringList{"NUMREG", "X"}, "X"), "");
    EXPECT_NE(tableLayoutProblem(products, columns + QStringList{"X"}, {}), "");
    columns.swapItemsAt(4, 5);
    EXPECT_EQ(tableLayoutProblem(products, columns, {}),
              "a coluna PRECUS da tabela PRO075 está na posição 6, e não na 5");
}

TEST_F(DamagedFile, TheNewestSoundCopyByItsOwnDayIsNamedWhateverDatesItHolds) {
    rawExec(m_db, "UPDATE EST250 SET DATMOV = '2062-01-01' WHERE SEQMOV = 1"); // typed years ahead
    const QString newest = runDailyBackup(m_db, QDate(2026, 12, 7)).path;
    const QDateTime now({2026, 12, 8}, {9, 0});
    EXPECT_EQ(newestBackup(m_db, now), newest);
    spoilPage(newest, 2);
    QStringList unsound;
    EXPECT_EQ(newestSoundBackup(m_db, &unsound, now).path, m_backup);
    EXPECT_EQ(unsound, QStringList{newest});
    zeroFirstPage(m_db);
    const QString said = damagedDatabaseMessage(m_db, "x");
    EXPECT_TRUE(said.contains("ORVELA-2026-12-06.mdb\", de 06/12/2026")) << said.toStdString();
}

TEST_F(DamagedFile, TheDaysCopyCallsTheFileDamagedAndTheWindowStopsWriting) {
    spoilPage(m_db, QFileInfo(m_db).size() / 4096);
    for (const QDate& day : {QDate(2026, 12, 7), QDate(2026, 12, 6)}) // due, then made already
        EXPECT_EQ(runDailyBackup(m_db, day).outcome, BackupResult::Outcome::Damaged);
    {
        Database db(m_db, Regional::brazilian());
        rawExec(m_db, "INSERT INTO GRU075 (GRUEST) VALUES ('Ferragens')");
        db.engine().markDamaged("btreeInitPage() returns error code 11");
        EXPECT_THROW(Database::Transaction(db, Lock::Write).commit(), Error);
    }
    EXPECT_GT(QFileInfo(m_db + "-wal").size(), 0) << "not checkpointed into the damaged file";
}

TEST_F(DamagedFile, WhatSqliteStillReadsWholeIsRecoveredAndEmptyFilesAreDamage) {
    postAndDie(m_db, 500);
    zeroFirstPage(m_db);
    const QByteArray file = sha(m_db), wal = sha(m_db + "-wal");
    const QString recovered = m_dir.filePath("recuperado.mdb");
    EXPECT_EQ(recoverDamaged(m_db, recovered), 800);
    EXPECT_EQ(sha(m_db), file);
    EXPECT_EQ(sha(m_db + "-wal"), wal);
    QFile::remove(m_db + "-wal"); // without it the lost page is lost
    EXPECT_EQ(recoverDamaged(m_db, recovered), -1);
    EXPECT_FALSE(QFileInfo::exists(recovered));

    // Empty: damage beside copies, or with posts in its -wal; else a first
    // start cut short.
    QFile(m_db).resize(0);
    EXPECT_TRUE(databaseIsDamaged(m_db));
    QTemporaryDir alone;
    const QString first = alone.filePath("ORVELA.mdb");
    ASSERT_TRUE(QFile(first).open(QIODevice::WriteOnly));
    EXPECT_FALSE(emptyFileIsDamage(first));
    ASSERT_TRUE(QFile::copy(m_backup, first + "-wal"));
    EXPECT_TRUE(emptyFileIsDamage(first));
}

TEST_F(DamagedFile, AnOldWalBesideACopyPutBackByHandIsSetAsideNotReplayed) {
    postAndDie(m_db, 500);
    const QByteArray wal = sha(m_db + "-wal");
    QFile::remove(m_db);
    ASSERT_TRUE(QFile::copy(m_backup, m_db));
    { Database opened(m_db, Regional::brazilian()); }
    EXPECT_EQ(count(m_db, "EST250"), 300);
    EXPECT_EQ(detail::openSqliteEngineReadOnly(m_db, Regional::brazilian())->quickCheck(), "ok");
    const QStringList aside = QDir(m_dir.path()).entryList({"ORVELA.mdb-wal.separado-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(sha(m_dir.filePath(aside[0])), wal);
}

// Another program's file caught mid-transaction is left with its journal;
// a migration's source keeps its rollback journal.
TEST(FileCheck, AForeignHotJournalAndASourcesJournalModeAreLeftAlone) {
    QTemporaryDir dir;
    const QString work = dir.filePath("work.db"), db = dir.filePath("ORVELA.mdb");
    rawExec(work, "CREATE TABLE clientes (nome TEXT)");
    {
        Connection c = connect(work);
        rawExec(c.get(), "PRAGMA cache_size=2; BEGIN");
        for (int i = 0; i < 200; ++i)
            rawExec(c.get(), "INSERT INTO clientes VALUES (hex(randomblob(300)))");
        ASSERT_TRUE(QFile::copy(work, db) && QFile::copy(work + "-journal", db + "-journal"));
        rawExec(c.get(), "ROLLBACK");
    }
    const QByteArray file = sha(db), journal = sha(db + "-journal");
    EXPECT_THROW(Database(db, Regional::brazilian()), Error);
    EXPECT_EQ(sha(db), file);
    EXPECT_EQ(sha(db + "-journal"), journal);

    const QString source = dir.filePath("source.mdb");
    { Database create(source, Regional::brazilian()); }
    rawExec(source, "PRAGMA journal_mode=DELETE");
    const QByteArray before = sha(source);
    {
        Database opened(detail::openSqliteEngineKeepingJournal(source, Regional::brazilian()),
                        source);
        Database::Transaction read(opened, Lock::Rows);
    }
    EXPECT_EQ(sha(source), before);
}

// Real damage beside real copies: which copy is offered, what the day's copy
// says of a damaged file, what SQLite can still read of it, and files moved,
// replaced or held by another program.

#include "backup/core/daily_backup.h"
#include "backup/core/restore_backup.h"
#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"

#include "sqlite_connection.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orvela;

namespace {

void exec(const QString& path, const QString& sql, bool dieAfter = false) {
    test::SqliteConnection db = test::openSqlite(path, SQLITE_OPEN_CREATE);
    if (dieAfter) { // as a program killed before any checkpoint: -wal kept
        int persist = 1;
        sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_exec(db.get(), "PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr);
    }
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db.get(), sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK)
        << error;
}

QString scalar(const QString& path, const char* sql) {
    test::SqliteConnection db = test::openSqlite(path);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db.get(), sql, -1, &s, nullptr);
    QString value;
    if (sqlite3_step(s) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return value;
}

QByteArray sha(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

QString moves(int first, int count, const char* day) {
    QStringList values;
    for (int i = first; i < first + count; ++i)
        values << QStringLiteral("('P', %1, '%2', '%3')").arg(i).arg(day).arg(QString(200, u'x'));
    return "INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, DOCORI) VALUES " + values.join(u',');
}

void overwritePage(const QString& path, qint64 page, char byte) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek((page - 1) * 4096));
    f.write(QByteArray(4096, byte));
}

class Damage : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = m_dir.filePath("ORVELA.mdb");
        { Database create(m_db, Regional::brazilian()); }
        exec(m_db, moves(1, 300, "2026-12-06"));
    }
    QString copyOf(const QDate& day) {
        const BackupResult made = runDailyBackup(m_db, day);
        EXPECT_EQ(made.outcome, BackupResult::Outcome::Made) << made.error.toStdString();
        return made.path;
    }

    QTemporaryDir m_dir;
    QString m_db;
};

} // namespace

TEST_F(Damage, TheNewestSoundCopyByItsOwnDayIsOfferedWhateverDatesItHolds) {
    for (int d = 1; d <= 4; ++d)
        copyOf(QDate(2026, 12, d));
    exec(m_db, moves(301, 100, "2062-01-01")); // typed years ahead
    copyOf(QDate(2026, 12, 5));
    exec(m_db, moves(401, 100, "2026-12-06"));
    const QString sixth = copyOf(QDate(2026, 12, 6));
    const QDateTime now({2026, 12, 7}, {9, 0});
    EXPECT_EQ(newestBackup(m_db, now), sixth);
    EXPECT_EQ(newestSoundBackup(m_db, nullptr, now).path, sixth);

    overwritePage(sixth, 2, '\x5a');
    QStringList unsound;
    const BackupCopy sound = newestSoundBackup(m_db, &unsound, now);
    EXPECT_EQ(QFileInfo(sound.path).fileName(), "ORVELA-2026-12-05.mdb");
    EXPECT_EQ(unsound, QStringList{sixth});
    overwritePage(m_db, 1, '\0');
    const QString said = damagedDatabaseMessage(m_db, "x");
    EXPECT_TRUE(said.contains("ORVELA-2026-12-05.mdb\", de 05/12/2026")) << said.toStdString();
    EXPECT_TRUE(said.contains("ORVELA-2026-12-06.mdb\" também está danificada"));
}

TEST_F(Damage, TheDaysCopyCallsADamagedFileDamagedAndTheWindowStopsWriting) {
    const QString index = scalar(m_db, "SELECT rootpage FROM sqlite_master WHERE name = "
                                       "'EST250_DATMOV'");
    copyOf(QDate(2026, 12, 6));
    overwritePage(m_db, index.toLongLong(), '\x33');
    for (const QDate& day : {QDate(2026, 12, 7), QDate(2026, 12, 6)}) { // due, then not due
        const BackupResult r = runDailyBackup(m_db, day);
        EXPECT_EQ(r.outcome, BackupResult::Outcome::Damaged) << r.error.toStdString();
        EXPECT_FALSE(r.error.isEmpty());
    }
    EXPECT_EQ(listBackups(m_db).size(), 1);

    // Told so, the window's connection writes nothing, closing included.
    {
        Database db(m_db, Regional::brazilian());
        exec(m_db, "INSERT INTO GRU075 (GRUEST) VALUES ('Ferragens')");
        db.engine().markDamaged("Page 18: btreeInitPage() returns error code 11");
        EXPECT_THROW(Database::Transaction(db, Lock::Write).commit(), Error);
    }
    EXPECT_GT(QFileInfo(m_db + "-wal").size(), 0) << "not checkpointed into the damaged file";
}

TEST_F(Damage, WhatSqliteStillReadsWholeIsRecoveredAndThePartsStayAsTheyWere) {
    copyOf(QDate(2026, 12, 6));
    exec(m_db, moves(301, 500, "2026-12-07"), true);
    overwritePage(m_db, 1, '\0');
    const QByteArray file = sha(m_db), wal = sha(m_db + "-wal");
    const QString recovered = m_dir.filePath("recuperado.mdb");
    ASSERT_EQ(recoverDamaged(m_db, recovered), 800);
    EXPECT_EQ(sha(m_db), file);
    EXPECT_EQ(sha(m_db + "-wal"), wal);
    EXPECT_EQ(scalar(recovered, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(movementCount(newestBackup(m_db)), 300);
    restoreBackup(m_db, recovered);
    EXPECT_EQ(scalar(m_db, "SELECT count(*) FROM EST250"), "800");

    // Damage the -wal does not cover is not recovered.
    overwritePage(m_db, 3, '\x5a');
    EXPECT_EQ(recoverDamaged(m_db, recovered), -1);
    EXPECT_FALSE(QFileInfo::exists(recovered));
}

TEST_F(Damage, AnEmptyFileIsDamageBesideItsCopiesOrItsWal) {
    QFile(m_db).resize(0);
    EXPECT_FALSE(emptyFileIsDamage(m_db)) << "a first start cut short";
    QFile wal(m_db + "-wal");
    ASSERT_TRUE(wal.open(QIODevice::WriteOnly));
    wal.write(QByteArray(4128, '\1'));
    wal.close();
    EXPECT_TRUE(emptyFileIsDamage(m_db));
    QFile::remove(m_db + "-wal");
    ASSERT_TRUE(QDir().mkpath(backupFolder(m_db)));
    QFile::copy(m_db, QDir(backupFolder(m_db)).filePath("ORVELA-2026-12-05.mdb"));
    EXPECT_TRUE(emptyFileIsDamage(m_db));
    EXPECT_TRUE(databaseIsDamaged(m_db));
}

TEST_F(Damage, AStaleWalBesideACopyPutBackByHandIsSetAsideNotReplayed) {
    const QString copy = copyOf(QDate(2026, 12, 6));
    exec(m_db, moves(301, 500, "2026-12-07"), true);
    const QByteArray wal = sha(m_db + "-wal");
    QFile::remove(m_db);
    ASSERT_TRUE(QFile::copy(copy, m_db));
    { Database opened(m_db, Regional::brazilian()); }
    EXPECT_EQ(scalar(m_db, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(scalar(m_db, "SELECT count(*) FROM EST250"), "300");
    const QStringList aside = QDir(m_dir.path()).entryList({"ORVELA.mdb-wal.separado-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(sha(m_dir.filePath(aside[0])), wal);
}

TEST(ForeignFile, AHotJournalOfAnotherProgramsFileIsNotRolledBack) {
    QTemporaryDir dir;
    const QString work = dir.filePath("work.db"), db = dir.filePath("ORVELA.mdb");
    exec(work, "CREATE TABLE clientes (nome TEXT); INSERT INTO clientes VALUES ('a')");
    {
        test::SqliteConnection c = test::openSqlite(work);
        sqlite3_exec(c.get(), "PRAGMA cache_size=2; BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < 200; ++i)
            sqlite3_exec(c.get(), "INSERT INTO clientes VALUES (hex(randomblob(300)))", nullptr,
                         nullptr, nullptr);
        // Caught mid-transaction, spilled pages and their journal.
        ASSERT_TRUE(QFile::copy(work, db));
        ASSERT_TRUE(QFile::copy(work + "-journal", db + "-journal"));
        sqlite3_exec(c.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    const QByteArray file = sha(db), journal = sha(db + "-journal");
    try {
        Database opened(db, Regional::brazilian());
        ADD_FAILURE() << "another program's file taken";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::NotOurs) << e.message().toStdString();
    }
    EXPECT_EQ(sha(db), file);
    EXPECT_EQ(sha(db + "-journal"), journal);
}

TEST_F(Damage, AFileHeldElsewhereIsNotRestoredAndAFileReplacedIsNotWritten) {
    const QString copy = copyOf(QDate(2026, 12, 6));
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) { // another copy of the program, reading the file
        sqlite3* c = nullptr;
        sqlite3_open(QFile::encodeName(m_db).constData(), &c);
        sqlite3_exec(c, "SELECT count(*) FROM EST250", nullptr, nullptr, nullptr);
        char b = 1;
        (void)!::write(ready[1], &b, 1);
        (void)!::read(go[0], &b, 1);
        ::_exit(0);
    }
    char b = 0;
    ASSERT_EQ(::read(ready[0], &b, 1), 1);
    try {
        restoreBackup(m_db, copy);
        ADD_FAILURE() << "restored under a working copy";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QString::number(child))) << e.message().toStdString();
    }
    EXPECT_TRUE(QDir(backupFolder(m_db)).entryList({"danificado-*"}, QDir::Dirs).isEmpty());
    (void)!::write(go[1], &b, 1);
    ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);

    // A file renamed over, or written over, under a running copy.
    for (bool renamed : {true, false}) {
        Database db(m_db, Regional::brazilian());
        { Database::Transaction ok(db, Lock::Write); }
        if (renamed) {
            QFile::copy(copy, m_db + ".new");
            ASSERT_EQ(::rename(QFile::encodeName(m_db + ".new"), QFile::encodeName(m_db)), 0);
        } else {
            QFile over(m_db);
            ASSERT_TRUE(over.open(QIODevice::WriteOnly));
            QFile from(copy);
            ASSERT_TRUE(from.open(QIODevice::ReadOnly));
            over.write(from.readAll());
        }
        try {
            Database::Transaction refused(db, Lock::Write);
            ADD_FAILURE() << "wrote on a replaced file, renamed " << renamed;
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains("movido ou trocado")) << e.message().toStdString();
        }
    }
}

TEST(MigrationSource, KeepsItsRollbackJournal) {
    QTemporaryDir dir;
    const QString db = dir.filePath("ORVELA.mdb");
    { Database create(db, Regional::brazilian()); }
    exec(db, "PRAGMA journal_mode=DELETE");
    const QByteArray before = sha(db);
    {
        Database source(detail::openSqliteEngineKeepingJournal(db, Regional::brazilian()), db);
        Database::Transaction read(source, Lock::Rows);
    }
    EXPECT_EQ(sha(db), before);
    EXPECT_EQ(scalar(db, "PRAGMA journal_mode"), "delete");
}

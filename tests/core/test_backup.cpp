#include "backup/core/daily_backup.h"
#include "data/core/database.h"
#include "data/core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "sqlite_connection.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace orvela;

namespace {

using Connection = test::SqliteConnection;

Connection connect(const QString& path) {
    return test::openSqlite(path);
}

/// Every row of every table, in a text that two databases can be compared by.
QStringList dump(const QString& path) {
    Connection db = connect(path);
    QStringList lines;
    QStringList tables;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db.get(), "SELECT name, sql FROM sqlite_master ORDER BY name", -1, &s,
                       nullptr);
    while (sqlite3_step(s) == SQLITE_ROW) {
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
    for (const QString& table : tables) {
        const QByteArray sql = "SELECT * FROM \"" + table.toUtf8() + "\" ORDER BY rowid";
        if (sqlite3_prepare_v2(db.get(), sql.constData(), -1, &s, nullptr) != SQLITE_OK)
            continue; // indexes
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList row{table};
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
            lines << row.join(u'|');
        }
        sqlite3_finalize(s);
    }
    return lines;
}

void execSql(const QString& path, const char* sql) {
    Connection db = connect(path);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db.get(), sql, nullptr, nullptr, &error), SQLITE_OK) << error;
}

class Backup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_db = m_dir.filePath("ORVELA.mdb");
        // The program's own connection stays open, as while the window runs.
        m_open = std::make_unique<Database>(m_db, Regional::brazilian());
        execSql(m_db, "INSERT INTO GRU075 (GRUEST) VALUES ('Ferragens');"
                      "INSERT INTO GRU075 (GRUEST) VALUES ('Elétrica')");
    }

    QString folder() const { return backupFolder(m_db); }
    QStringList names() const {
        QStringList result;
        for (const BackupCopy& c : listBackups(m_db))
            result << QFileInfo(c.path).fileName();
        return result;
    }

    QTemporaryDir m_dir;
    QString m_db;
    std::unique_ptr<Database> m_open;
};

} // namespace

TEST_F(Backup, MadeOnceADayAndRestoresToAnIdenticalDatabase) {
    const QDate day(2026, 12, 7);
    EXPECT_TRUE(newestBackup(m_db).isEmpty());

    const BackupResult first = runDailyBackup(m_db, day);
    ASSERT_EQ(first.outcome, BackupResult::Outcome::Made) << first.error.toStdString();
    EXPECT_EQ(QFileInfo(first.path).fileName(), "ORVELA-2026-12-07.mdb");
    EXPECT_EQ(QFileInfo(first.path).absolutePath(), QDir(m_dir.path()).filePath("Backup"));
    EXPECT_EQ(newestBackup(m_db), first.path);
    // One self-contained file, no leftovers (the lock file stays, hidden).
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList({".ORVELA.mdb.lock", "ORVELA-2026-12-07.mdb"}));

    // Changes later the same day do not make a second copy.
    execSql(m_db, "INSERT INTO GRU075 (GRUEST) VALUES ('Hidráulica')");
    const BackupResult again = runDailyBackup(m_db, day);
    EXPECT_EQ(again.outcome, BackupResult::Outcome::NotDue);
    EXPECT_EQ(again.path, first.path);
    EXPECT_EQ(names(), QStringList{"ORVELA-2026-12-07.mdb"});

    // The next day does, holding the later rows.
    const BackupResult next = runDailyBackup(m_db, day.addDays(1));
    ASSERT_EQ(next.outcome, BackupResult::Outcome::Made) << next.error.toStdString();
    EXPECT_EQ(names(), QStringList({"ORVELA-2026-12-08.mdb", "ORVELA-2026-12-07.mdb"}));

    // Restoring: the copy put in place of the database file opens and holds
    // exactly what the database held.
    const QStringList live = dump(m_db);
    // The row, then its hidden key.
    ASSERT_FALSE(live.filter(QRegularExpression("^GRU075\\|Hidráulica\\|\\d+$")).isEmpty())
        << live.join('\n').toStdString();
    m_open.reset();
    QTemporaryDir other;
    const QString restored = other.filePath("ORVELA.mdb");
    ASSERT_TRUE(QFile::copy(next.path, restored));
    EXPECT_EQ(dump(restored), live);
    EXPECT_NO_THROW(Database(restored, Regional::brazilian()));
    EXPECT_TRUE(dump(first.path).filter(QRegularExpression("^GRU075\\|Hidráulica\\|")).isEmpty());
}

TEST_F(Backup, KeepsTheSevenNewestAndLeavesOtherFilesAlone) {
    QDir().mkpath(folder());
    QFile note(QDir(folder()).filePath("leia-me.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.close();

    const QDate first(2026, 11, 28);
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(runDailyBackup(m_db, first.addDays(i)).outcome, BackupResult::Outcome::Made);
    EXPECT_EQ(names().size(), 7);
    EXPECT_EQ(names().last(), "ORVELA-2026-11-28.mdb");

    const BackupResult eighth = runDailyBackup(m_db, first.addDays(7));
    ASSERT_EQ(eighth.outcome, BackupResult::Outcome::Made);
    EXPECT_EQ(eighth.removed, QStringList{QDir(folder()).filePath("ORVELA-2026-11-28.mdb")});
    EXPECT_EQ(names().size(), 7);
    EXPECT_EQ(names().first(), "ORVELA-2026-12-05.mdb");
    EXPECT_EQ(names().last(), "ORVELA-2026-11-29.mdb");
    EXPECT_TRUE(QFileInfo::exists(note.fileName()));
}

TEST_F(Backup, AFailedCopyLeavesTheGoodOnes) {
    const QDate day(2026, 12, 1);
    for (int i = 0; i < 7; ++i)
        ASSERT_EQ(runDailyBackup(m_db, day.addDays(i)).outcome, BackupResult::Outcome::Made);
    const QStringList before = names();
    QFile newest(newestBackup(m_db));
    ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
    const QByteArray good = newest.readAll();
    newest.close();

    // A copy cut short by a crash left its temporary file behind.
    const QString leftover = QDir(folder()).filePath("ORVELA-2026-12-08.mdb.part");
    {
        QFile f(leftover);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a copy");
    }

    // The database is damaged: the copy is refused, nothing is removed.
    m_open.reset();
    {
        QFile f(m_db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(100));
        f.write(QByteArray(f.size() - 100, '\x5a'));
    }
    QFile damaged(m_db);
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    const QByteArray damagedBytes = damaged.readAll();
    damaged.close();
    const BackupResult failed = runDailyBackup(m_db, day.addDays(7));
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), damagedBytes) << "the damaged file must not be written";
    damaged.close();
    EXPECT_EQ(failed.outcome, BackupResult::Outcome::Damaged) << "the file's own damage";
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_TRUE(failed.removed.isEmpty());
    EXPECT_EQ(names(), before);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 7) << "no temporary file may stay";
    newest.open(QIODevice::ReadOnly);
    EXPECT_EQ(newest.readAll(), good);

    // No database at all, or no place for the folder: a failure too.
    QFile::remove(m_db);
    EXPECT_EQ(runDailyBackup(m_db, day.addDays(7)).outcome, BackupResult::Outcome::Failed);
    QTemporaryDir blocked;
    const QString db = blocked.filePath("ORVELA.mdb");
    { Database create(db, Regional::brazilian()); }
    QFile blocker(blocked.filePath("Backup"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const BackupResult noFolder = runDailyBackup(db, day);
    EXPECT_EQ(noFolder.outcome, BackupResult::Outcome::Failed);
    EXPECT_TRUE(noFolder.error.contains("Backup")) << noFolder.error.toStdString();
}

TEST_F(Backup, ACopyDatedByAWrongClockIsNeverTakenForTheNewest) {
    const auto move = [&](int seq, const char* day) {
        execSql(m_db, QStringLiteral("INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV) VALUES "
                                     "('A', %1, '%2')")
                          .arg(seq)
                          .arg(day)
                          .toUtf8()
                          .constData());
    };
    // One start with the clock years ahead: the copy's name and file time
    // are in the future, its content is not.
    move(1, "2020-01-01");
    const BackupResult ahead = runDailyBackup(m_db, QDate(2090, 1, 1));
    ASSERT_EQ(ahead.outcome, BackupResult::Outcome::Made) << ahead.error.toStdString();
    const QString kept = m_dir.filePath("stale.mdb");
    ASSERT_TRUE(QFile::copy(ahead.path, kept));

    // The next day with the clock right holds everything the stale copy
    // held: the stale one goes.
    move(2, "2020-01-05");
    const BackupResult real = runDailyBackup(m_db, QDate(2020, 1, 5));
    ASSERT_EQ(real.outcome, BackupResult::Outcome::Made);
    EXPECT_EQ(real.removed, QStringList{ahead.path});
    EXPECT_EQ(names(), QStringList{"ORVELA-2020-01-05.mdb"});

    // Were it still there, written by the wrong clock, it is not the newest.
    ASSERT_TRUE(QFile::copy(kept, ahead.path));
    {
        QFile f(ahead.path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2090, 1, 1), QTime(9, 0)),
                                  QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(listBackups(m_db).first().path, ahead.path) << "by name it would be";
    EXPECT_EQ(newestBackup(m_db), real.path);
    EXPECT_TRUE(damagedDatabaseMessage(m_db, "x").contains(QDir::toNativeSeparators(real.path)));
    QFile::remove(ahead.path);

    // A clock set years back instead: the real copies look future-dated but
    // hold movements the clock has not reached; none is removed for it.
    const BackupResult behind = runDailyBackup(m_db, QDate(2019, 6, 1));
    ASSERT_EQ(behind.outcome, BackupResult::Outcome::Made);
    EXPECT_TRUE(behind.removed.isEmpty());
    EXPECT_EQ(names(), QStringList({"ORVELA-2020-01-05.mdb", "ORVELA-2019-06-01.mdb"}));
}

TEST_F(Backup, ASecondCopyOfTheProgramLeavesTheDaysCopyToTheFirst) {
    QDir().mkpath(folder());
    // A copy killed half-way left its temporary file.
    const QString leftover = QDir(folder()).filePath("ORVELA-2026-12-07.mdb.4242.part");
    {
        QFile f(leftover);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("half a copy");
    }
    {
        // Another copy holds the lock: nothing is done, nothing is said, and
        // its temporary file is not touched.
        const int fd = ::open(QFile::encodeName(QDir(folder()).filePath(".ORVELA.mdb.lock")),
                              O_RDWR | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const BackupResult second = runDailyBackup(m_db, QDate(2026, 12, 7));
        ::close(fd);
        EXPECT_EQ(second.outcome, BackupResult::Outcome::Skipped);
        EXPECT_TRUE(second.error.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(leftover));
        EXPECT_TRUE(names().isEmpty());
    }
    // Once the lock is free the leftover of the dead copy goes.
    ASSERT_EQ(runDailyBackup(m_db, QDate(2026, 12, 7)).outcome, BackupResult::Outcome::Made);
    EXPECT_FALSE(QFileInfo::exists(leftover));

    // Several at the very same moment: one makes the copy, the others do
    // nothing, none fails, and the copy is sound.
    std::vector<BackupResult> results(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = runDailyBackup(m_db, QDate(2026, 12, 8)); });
    for (std::thread& t : threads)
        t.join();
    int made = 0;
    for (const BackupResult& r : results) {
        EXPECT_NE(r.outcome, BackupResult::Outcome::Failed) << r.error.toStdString();
        made += r.outcome == BackupResult::Outcome::Made;
    }
    EXPECT_EQ(made, 1);
    const QString copy = QDir(folder()).filePath("ORVELA-2026-12-08.mdb");
    EXPECT_EQ(dump(copy), dump(m_db));
    EXPECT_EQ(QDir(folder()).entryList({"*.part*"}, QDir::Files), QStringList());
}

TEST_F(Backup, RunsInTheBackgroundAndReportsOnTheCallersThread) {
    int argc = 0;
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, nullptr);
    DailyBackup backup;
    QList<BackupResult> reports;
    QEventLoop loop;
    QObject::connect(&backup, &DailyBackup::finished, &loop, [&](const BackupResult& r) {
        EXPECT_EQ(QThread::currentThread(), loop.thread());
        reports.append(r);
        loop.quit();
    });
    backup.start(m_db, QDate(2026, 12, 7));
    EXPECT_TRUE(backup.isRunning());
    backup.start(m_db, QDate(2026, 12, 8)); // ignored while running
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_FALSE(backup.isRunning());
    const BackupResult result = reports.first();
    EXPECT_EQ(result.outcome, BackupResult::Outcome::Made) << result.error.toStdString();
    EXPECT_EQ(names(), QStringList{"ORVELA-2026-12-07.mdb"});
}

TEST_F(Backup, DamagedFileAtStartNamesTheNewestCopy) {
    runDailyBackup(m_db, QDate(2026, 12, 5));
    runDailyBackup(m_db, QDate(2026, 12, 6));
    m_open.reset();
    {
        QFile f(m_db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(100));
        f.write(QByteArray(f.size() - 100, '\x5a'));
    }
    EXPECT_TRUE(databaseIsDamaged(m_db));
    try {
        Database db(m_db, Regional::brazilian());
        FAIL() << "a damaged file must be refused";
    } catch (const Error& e) {
        const QString message = startupFailureMessage(m_db, e.message());
        EXPECT_TRUE(message.contains(e.message().trimmed())) << message.toStdString();
        EXPECT_TRUE(message.contains(
            QDir::toNativeSeparators(QDir(folder()).filePath("ORVELA-2026-12-06.mdb"))))
            << message.toStdString();
    }

    QTemporaryDir empty;
    EXPECT_TRUE(damagedDatabaseMessage(empty.filePath("ORVELA.mdb"), "disk I/O error")
                    .contains("Não há cópia de segurança"));
}

TEST_F(Backup, OnlyADamagedFileGetsTheBackupMessage) {
    runDailyBackup(m_db, QDate(2026, 12, 6));
    EXPECT_FALSE(databaseIsDamaged(m_db)) << "a sound file in use";
    EXPECT_EQ(startupFailureMessage(m_db, "ocupado"), "ocupado");
    m_open.reset();
    EXPECT_FALSE(databaseIsDamaged(m_db));

    // Another program's file (say, an older system's) is not called damaged.
    QTemporaryDir other;
    const QString foreign = other.filePath("ORVELA.mdb");
    {
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray content(4096, '\0');
        content.replace(4, 16, "Standard Jet DB ");
        f.write(content);
    }
    EXPECT_FALSE(databaseIsDamaged(foreign));
    EXPECT_FALSE(databaseIsDamaged(other.filePath("missing.mdb")));

    // A cut-off file is.
    QFile::copy(m_db, foreign + ".full");
    QFile::remove(foreign);
    {
        QFile full(foreign + ".full");
        ASSERT_TRUE(full.open(QIODevice::ReadOnly));
        QFile cut(foreign);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(full.read(full.size() / 2 + 100));
    }
    EXPECT_TRUE(databaseIsDamaged(foreign));
}

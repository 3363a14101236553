#include "backup/core/daily_backup.h"
#include "backup/core/restore_backup.h"
#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/schema_check.h"
#include "data/core/table.h"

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

#include "app/ui/main_window.h"
#include "app/ui/migration_command.h"
#include "app/ui/startup.h"
#include "backup/core/daily_backup.h"
#include "data/common/error_box.h"
#include "data/core/database.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace orvela;

namespace {

void rawExec(sqlite3* db, const QString& sql) {
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
}

/// Runs `sql` on `path` through SQLite alone; with `dieAfter`, the
/// connection ends as a killed program's does: no checkpoint, -wal kept.
void rawExec(const QString& path, const QString& sql, bool dieAfter = false) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    if (dieAfter) {
        int persist = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        rawExec(db, "PRAGMA wal_autocheckpoint=0");
    }
    rawExec(db, sql);
    sqlite3_close(db);
}

QString scalar(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    QString value;
    if (sqlite3_step(s) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

QByteArray sha(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "missing";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

QString movementRows(int first, int count, const char* day) {
    QStringList values;
    for (int i = first; i < first + count; ++i)
        values << QStringLiteral("('P', %1, '%2', '%3')").arg(i).arg(day).arg(QString(300, u'x'));
    return QStringLiteral("INSERT INTO EST250 (CODPRO, SEQMOV, DATMOV, DOCORI) VALUES ") +
           values.join(u',');
}

/// What the program wrote on stderr while `f` ran.
template <class F> QString stderrOf(F&& f) {
    std::fflush(stderr);
    QTemporaryFile capture;
    EXPECT_TRUE(capture.open());
    const int saved = ::dup(2);
    ::dup2(capture.handle(), 2);
    f();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    capture.seek(0);
    return QString::fromUtf8(capture.readAll());
}

/// The program's working directory for one test.
class InFolder {
public:
    InFolder()
        : m_previous(QDir::currentPath()) {
        QDir::setCurrent(m_dir.path());
    }
    ~InFolder() { QDir::setCurrent(m_previous); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

/// Runs `work`, answering each box it raises as the user who wants the copy
/// back: "Restaurar cópia" where the box offers it, else OK. The boxes' texts.
QStringList answeringRestore(const std::function<void()>& work,
                             const char* button = "RestoreBackupButton") {
    QStringList shown;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown << box->text();
        if (auto* restore = box->findChild<QAbstractButton*>(button))
            restore->click();
        else
            box->accept();
    });
    answer.start();
    work();
    return shown;
}

} // namespace

// A crash left the last posts in the -wal, then the file lost its first page.
// The user presses "Restaurar cópia" in the box: the window opens on the
// backup's rows exactly, and no stale -wal is played onto it.
TEST(RestoreAction, TheDamagedBoxPutsTheNewestCopyInPlaceAndTheWindowOpens) {
    const int rounds = qEnvironmentVariableIntValue("ORVELA_RESTORE_ROUNDS");
    int opened = 0;
    for (int round = 0; round < std::max(rounds, 1); ++round) {
        InFolder folder;
        const QString db = folder.file("ORVELA.mdb");
        { Database create(db, Regional::brazilian()); }
        rawExec(db, movementRows(1, 300, "2026-12-06"));
        ASSERT_EQ(runDailyBackup(db, QDate(2026, 12, 6)).outcome, BackupResult::Outcome::Made);
        rawExec(db, movementRows(301, 490, "2026-12-07"), true);
        ASSERT_GT(QFileInfo(db + "-wal").size(), 100000);
        {
            QFile f(db);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.write(QByteArray(4096, '\0'));
        }
        const QByteArray wal = sha(db + "-wal");

        std::unique_ptr<TFORVELA> window;
        const QStringList shown = answeringRestore([&] { window = createMainWindow(true); });
        ASSERT_NE(window, nullptr) << shown.join('\n').toStdString();
        ASSERT_EQ(shown.size(), 2);
        EXPECT_TRUE(shown[0].contains("danificado")) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains("ORVELA-2026-12-06.mdb")) << shown[0].toStdString();
        EXPECT_TRUE(shown[1].contains("danificado-")) << shown[1].toStdString();

        EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(scalar(db, "SELECT count(*) FROM EST250"), "300");
        EXPECT_EQ(scalar(db, "SELECT max(SEQMOV) FROM EST250"), "300");
        const QStringList aside =
            QDir(folder.file("Backup")).entryList({"danificado-*"}, QDir::Dirs);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(sha(QDir(folder.file("Backup/" + aside[0])).filePath("ORVELA.mdb-wal")), wal);
        ++opened;
    }
    std::printf("%d of %d rounds opened on the backup's rows\n", opened, std::max(rounds, 1));
}

// With no one at the screen every refusal goes to stderr in Portuguese,
// naming the file, and the file stays byte for byte as it was.
TEST(RestoreAction, StartRefusalsNameTheFileAndLeaveItAsItWas) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        const char* expected;
    };
    const auto sql = [](const char* text) {
        return [text](const QString& db) { rawExec(db, text); };
    };
    const std::vector<Case> cases = {
        {"foreign", sql("CREATE TABLE clientes (nome TEXT); INSERT INTO clientes VALUES ('a')"),
         "não é um banco de dados do ORVELA"},
        {"view only", sql("CREATE VIEW v AS SELECT 1 AS x; PRAGMA user_version=42"),
         "não é um banco de dados do ORVELA"},
        {"other columns",
         sql("CREATE TABLE EMP001 (X); CREATE TABLE GRU075 (X); CREATE TABLE PRO075 (X); "
             "CREATE TABLE EST200 (X); CREATE TABLE EST250 (X); CREATE TABLE EST260 (X); "
             "CREATE TABLE EST262 (X); CREATE TABLE EST265 (X)"),
         "não tem a coluna CNPCPF"},
        {"not a database",
         [](const QString& db) {
             QFile f(db);
             f.open(QIODevice::WriteOnly);
             f.write(QByteArray(8192, '\x07'));
         },
         "não é um banco de dados do ORVELA"},
    };
    for (const Case& c : cases) {
        InFolder folder;
        const QString db = folder.file("ORVELA.mdb");
        c.make(db);
        const QByteArray before = sha(db);
        std::unique_ptr<TFORVELA> window;
        const QString err = stderrOf([&] { window = createMainWindow(false); });
        EXPECT_EQ(window, nullptr) << c.name;
        EXPECT_TRUE(err.contains(c.expected)) << c.name << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QDir::toNativeSeparators(db)))
            << c.name << ": " << err.toStdString();
        EXPECT_FALSE(err.contains("no such")) << err.toStdString();
        EXPECT_LE(err.count("Nada foi alterado"), 1) << "said once: " << err.toStdString();
        EXPECT_EQ(sha(db), before) << c.name;
    }

    // A file that is no database where the program keeps its copies has lost
    // its first page: damage, with the newest copy named.
    InFolder folder;
    const QString db = folder.file("ORVELA.mdb");
    { Database create(db, Regional::brazilian()); }
    ASSERT_EQ(runDailyBackup(db, QDate(2026, 12, 6)).outcome, BackupResult::Outcome::Made);
    {
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write(QByteArray(4096, '\0'));
    }
    const QByteArray before = sha(db);
    const QString err = stderrOf([] { EXPECT_EQ(createMainWindow(false), nullptr); });
    EXPECT_TRUE(err.contains("danificado")) << err.toStdString();
    EXPECT_TRUE(err.contains("ORVELA-2026-12-06.mdb")) << err.toStdString();
    EXPECT_TRUE(err.contains("ORVELA.mdb-wal")) << "the restore by hand: " << err.toStdString();
    EXPECT_EQ(sha(db), before);
}

// Posts after the copy live on in the -wal of a file that lost its first
// page: the box says how many movements each holds and keeps them on request.
// An empty file beside the copies is damage too, never a new store.
TEST(RestoreAction, WhatTheDamagedFileStillHoldsIsOfferedAndAnEmptyFileIsDamage) {
    InFolder folder;
    const QString db = folder.file("ORVELA.mdb");
    { Database create(db, Regional::brazilian()); }
    rawExec(db, movementRows(1, 300, "2026-12-06"));
    ASSERT_EQ(runDailyBackup(db, QDate(2026, 12, 6)).outcome, BackupResult::Outcome::Made);
    rawExec(db, movementRows(301, 490, "2026-12-07"), true);
    QFile lost(db);
    ASSERT_TRUE(lost.open(QIODevice::ReadWrite) && lost.write(QByteArray(4096, '\0')) == 4096);
    lost.close();
    std::unique_ptr<TFORVELA> window;
    const QStringList shown =
        answeringRestore([&] { window = createMainWindow(true); }, "KeepRecoveredButton");
    ASSERT_NE(window, nullptr) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].contains("tem 790 movimentos; a cópia")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("de 06/12/2026, tem 300 movimentos")) << shown[0].toStdString();
    window.reset();
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM EST250"), "790");

    QFile(db).resize(0);
    const QString err = stderrOf([] { EXPECT_EQ(createMainWindow(false), nullptr); });
    EXPECT_TRUE(err.contains("vazio") && err.contains("ORVELA-2026-12-06.mdb"))
        << err.toStdString();
    EXPECT_EQ(QFileInfo(db).size(), 0);
}

TEST(RestoreAction, AMigrationToAFileIsRefusedSayingTheCommandsForms) {
    InFolder folder;
    const QString said =
        stderrOf([] { EXPECT_EQ(runMigrationCommand("target.mdb", stdout, stderr), 1); });
    EXPECT_TRUE(said.contains("postgresql://usuario@servidor/banco")) << said.toStdString();
}

// Damage found while the program runs: the box offers the newest copy too,
// and after it is in place the program ends, to be opened again on it.
TEST(RestoreAction, DamageFoundAtWorkOffersTheCopyAndEndsTheProgram) {
    InFolder folder;
    const QString db = folder.file("ORVELA.mdb");
    { Database create(db, Regional::brazilian()); }
    ASSERT_EQ(runDailyBackup(db, QDate(2026, 12, 6)).outcome, BackupResult::Outcome::Made);
    const QByteArray before = sha(db);

    const QStringList shown = answeringRestore([] {
        showError(nullptr, Error("x", ErrorKind::Damaged, "database disk image is malformed"));
    });
    ASSERT_EQ(shown.size(), 3) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[0].contains("database disk image is malformed"));
    EXPECT_TRUE(shown[2].contains("será fechado")) << shown[2].toStdString();
    const QStringList aside = QDir(folder.file("Backup")).entryList({"danificado-*"}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(sha(QDir(folder.file("Backup/" + aside[0])).filePath("ORVELA.mdb")), before);
    EXPECT_EQ(scalar(db, "PRAGMA integrity_check"), "ok");
}

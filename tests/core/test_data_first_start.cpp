#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <latch>
#include <thread>

using namespace orvela;

namespace {

/// Runs statements on a file through SQLite alone, as another program would.
void rawExec(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void expectAllTables(Database& db) {
    for (const char* name :
         {"EMP001", "GRU075", "PRO075", "EST200", "EST250", "EST260", "EST262", "EST265"}) {
        Table t(db, name);
        EXPECT_NO_THROW(t.open()) << name;
    }
}

} // namespace

TEST(FirstStart, FileLeftWithoutTablesIsCompleted) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ORVELA.mdb");
    // What a first start cut short between the journal switch and the schema leaves.
    rawExec(path, "PRAGMA journal_mode=WAL");
    ASSERT_GT(QFile(path).size(), 0);
    Database db(path, Regional::brazilian());
    expectAllTables(db);
}

TEST(FirstStart, FileOfAnotherProgramIsRefusedUntouched) {
    for (const char* schema :
         {"CREATE TABLE PRO075 (X TEXT)", // one of our names only
          "CREATE TABLE clientes (nome TEXT); INSERT INTO clientes VALUES ('a')"}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("ORVELA.mdb");
        rawExec(path, schema);
        const QByteArray before = contents(path);
        try {
            Database db(path, Regional::brazilian());
            FAIL() << schema;
        } catch (const Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::NotOurs) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("ORVELA.mdb"));
        }
        EXPECT_EQ(contents(path), before) << "header, journal mode and counters unchanged";
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"ORVELA.mdb"}));
    }
}

TEST(FirstStart, TwoFirstStartsAtOnceBothSucceed) {
    for (int round = 0; round < 5; ++round) {
        QTemporaryDir dir;
        const QString path = dir.filePath("ORVELA.mdb");
        std::latch start(2);
        std::atomic<int> failures{0};
        QString why;
        auto run = [&] {
            start.arrive_and_wait();
            try {
                Database db(path, Regional::brazilian());
                Table t(db, "EST250");
                t.open();
            } catch (const Error& e) {
                why = e.message();
                ++failures;
            }
        };
        std::thread a(run), b(run);
        a.join();
        b.join();
        EXPECT_EQ(failures.load(), 0) << why.toStdString();
        Database db(path, Regional::brazilian());
        expectAllTables(db);
    }
}

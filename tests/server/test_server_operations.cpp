#include "backup/core/daily_backup.h"
#include "backup/core/migration.h"
#include "core/store_samples.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/postgres/postgres_factory.h"
#include "support/scratch_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvela;

namespace {

std::unique_ptr<Database> onServer(const QString& connection) {
    return std::make_unique<Database>(
        detail::createPostgresEngine(connection, Regional::brazilian()), connection,
        Regional::brazilian());
}

TEST(ServerMigration, FileMovesIntoAFreshServerDatabaseWithItsKeys) {
    testserver::ScratchDatabase scratch(QStringLiteral("migration"));
    QTemporaryDir dir;
    Database source(dir.filePath("ORVELA.mdb"), Regional::brazilian());
    samples::fillEveryTable(source, 10017); // several pages

    const auto target = onServer(scratch.connection());
    const MigrationResult result = migrateDatabase(source, *target);
    EXPECT_EQ(result.rows, 10017 + 13);
    for (const TableDef& t : storeTableDefs()) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_EQ(samples::keysOf(*target, t), samples::keysOf(source, t));
        EXPECT_EQ(tableChecksum(*target, t), tableChecksum(source, t));
    }

    // A second run finds rows and leaves them as they are.
    const QByteArray before = tableChecksum(*target, *findTableDef("EST250"));
    EXPECT_THROW(migrateDatabase(source, *target), Error);
    EXPECT_EQ(tableChecksum(*target, *findTableDef("EST250")), before);

    // A row the server adds afterwards takes a key after the copied ones.
    samples::addGroup(*target, "NOVO");
    EXPECT_GT(samples::keysOf(*target, *findTableDef("GRU075")).last(), 9);
}

TEST(ServerBackup, DumpCheckedByRestoreListAndSevenKept) {
    testserver::ScratchDatabase scratch(QStringLiteral("dump"));
    testserver::runOn(scratch.connection(),
                      "CREATE TABLE amostra (x integer); INSERT INTO amostra VALUES (1)");
    QTemporaryDir dir;
    const QDir backups(QDir(dir.path()).filePath("Backup"));
    ASSERT_TRUE(QDir().mkpath(backups.path()));
    for (int day = 1; day <= 8; ++day) {
        QFile old(backups.filePath(
            QStringLiteral("ORVELA-2026-11-%1.dump").arg(day, 2, 10, QChar(u'0'))));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    const QDate today(2026, 12, 7);

    const BackupResult made = runServerBackup(scratch.connection(), dir.path(), today);
    ASSERT_EQ(made.outcome, BackupResult::Outcome::Made) << made.error.toStdString();
    EXPECT_EQ(made.path, backups.filePath("ORVELA-2026-12-07.dump"));
    // The dump holds the company's password: for the owner's eyes only.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(QFile::permissions(made.path) & others);
    EXPECT_FALSE(QFile::permissions(backups.path()) & others);

    QProcess list;
    list.start("pg_restore", {"--list", made.path});
    ASSERT_TRUE(list.waitForFinished(60000));
    EXPECT_TRUE(list.readAllStandardOutput().contains("amostra"));

    const QStringList kept = backups.entryList({"ORVELA-*.dump"}, QDir::Files, QDir::Name);
    EXPECT_EQ(kept, QStringList({"ORVELA-2026-11-03.dump", "ORVELA-2026-11-04.dump",
                                 "ORVELA-2026-11-05.dump", "ORVELA-2026-11-06.dump",
                                 "ORVELA-2026-11-07.dump", "ORVELA-2026-11-08.dump",
                                 "ORVELA-2026-12-07.dump"}));
    EXPECT_EQ(runServerBackup(scratch.connection(), dir.path(), today).outcome,
              BackupResult::Outcome::NotDue);
}

TEST(ServerBackup, RefusalIsTheServersAndNeverShowsThePassword) {
    QTemporaryDir dir;
    const QString connection = testserver::adminConnection() +
                               QStringLiteral(" dbname=orvela_nao_existe password=segredo123");
    const BackupResult r = runServerBackup(connection, dir.path(), QDate(2026, 12, 7));
    ASSERT_EQ(r.outcome, BackupResult::Outcome::Failed);
    EXPECT_TRUE(r.error.contains("servidor")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("orvela_nao_existe")) << r.error.toStdString();
    EXPECT_FALSE(r.error.contains("segredo123"));
    EXPECT_FALSE(r.error.contains("danificad"));
    EXPECT_TRUE(
        QDir(QDir(dir.path()).filePath("Backup")).entryList({"ORVELA-*"}, QDir::Files).isEmpty());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

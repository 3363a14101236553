#include "backup/core/daily_backup.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvela;

namespace {

TEST(ServerBackupWithoutDumpTool, LeavesTheCopiesToTheServerAndSaysSoOnce) {
    QTemporaryDir work;
    QTemporaryDir noTools; // a PATH with no pg_dump in it
    const QString connection = QStringLiteral("postgresql://orvela:segredo@servidor/loja");
    const QDate today(2026, 12, 7);

    const BackupResult first = runServerBackup(connection, work.path(), today, 7, noTools.path());
    EXPECT_EQ(first.outcome, BackupResult::Outcome::LeftToServer);
    EXPECT_TRUE(first.notice.contains("postgresql://orvela:***@servidor/loja"))
        << first.notice.toStdString();
    EXPECT_FALSE(first.notice.contains("segredo"));
    EXPECT_TRUE(first.error.isEmpty());

    const BackupResult next =
        runServerBackup(connection, work.path(), today.addDays(1), 7, noTools.path());
    EXPECT_EQ(next.outcome, BackupResult::Outcome::LeftToServer);
    EXPECT_TRUE(next.notice.isEmpty());
    EXPECT_TRUE(QDir(backupFolder(serverDumpBase(work.path()))).entryList({"ORVELA-*"}).isEmpty());
}

} // namespace

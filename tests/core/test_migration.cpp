#include "backup/core/migration.h"
#include "data/core/errors.h"
#include "store_samples.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvela;

namespace {

class Migration : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Database source{dir.filePath("ORVELA.mdb"), Regional::brazilian()};
    Database target{dir.filePath("destino.mdb"), Regional::brazilian()};

    qint64 rowsInTarget() {
        qint64 n = 0;
        for (const TableDef& t : storeTableDefs())
            n += tableRowCount(target, t);
        return n;
    }
};

TEST_F(Migration, CopiesEveryRowWithItsKeyAndTheChecksumsAgree) {
    samples::fillEveryTable(source, 10017); // read back over several pages
    QList<MigrationStep> steps;
    const MigrationResult result =
        migrateDatabase(source, target, [&](const MigrationStep& s) { steps.append(s); });

    EXPECT_EQ(result.tables.size(), storeTableDefs().size());
    EXPECT_EQ(result.rows, 10017 + 13);
    for (const TableDef& t : storeTableDefs()) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_EQ(samples::keysOf(target, t), samples::keysOf(source, t));
        EXPECT_EQ(tableChecksum(target, t), tableChecksum(source, t));
    }
    // The last report of each table and phase says all its rows are done.
    const auto last = std::find_if(steps.rbegin(), steps.rend(), [](const MigrationStep& s) {
        return s.table == "EST250" && s.phase == MigrationStep::Phase::Copying && s.last;
    });
    ASSERT_NE(last, steps.rend());
    EXPECT_EQ(last->done, 10017);
    EXPECT_EQ(last->total, 10017);

    // A row added afterwards gets a key after the copied ones.
    samples::addGroup(target, "NOVO");
    EXPECT_GT(samples::keysOf(target, *findTableDef("GRU075")).last(), 9);
}

TEST_F(Migration, ChecksumTellsNullFromEmptyAndEveryDigit) {
    int n = 0;
    const auto sameChecksum = [&](const QString& table, const QList<QVariant>& a,
                                  const QList<QVariant>& b) {
        Database one(dir.filePath(QStringLiteral("a%1.mdb").arg(++n)), Regional::brazilian());
        Database other(dir.filePath(QStringLiteral("b%1.mdb").arg(n)), Regional::brazilian());
        samples::insertRow(one, table, a, 1);
        samples::insertRow(other, table, b, 1);
        return tableChecksum(one, *findTableDef(table)) ==
               tableChecksum(other, *findTableDef(table));
    };
    EXPECT_TRUE(sameChecksum("PRO075", {"1", "x", "", "", 0.5}, {"1", "x", "", "", 0.5}));
    EXPECT_FALSE(sameChecksum("PRO075", {"1", "x", QString("")}, {"1", "x", QVariant()}));
    EXPECT_FALSE(sameChecksum("PRO075", {"1", "x", "", "", 0.1 + 0.2}, {"1", "x", "", "", 0.3}));
    EXPECT_FALSE(sameChecksum("EST265", {"ab", QVariant(), "c"}, {"a", QVariant(), "bc"}));
    EXPECT_FALSE(sameChecksum("EST260", {"I", QDate(2024, 1, 2)}, {"I", QDate(2024, 2, 1)}));
}

TEST_F(Migration, TargetHoldingAnyRowIsRefusedUntouched) {
    samples::fillEveryTable(source, 10);
    samples::insertRow(target, "EST265", {"999", 1.0, "X"}, 42);
    const QByteArray before = tableChecksum(target, *findTableDef("EST265"));
    try {
        migrateDatabase(source, target);
        FAIL() << "a target with rows was written";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("EST265")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("já tem dados")) << e.message().toStdString();
    }
    EXPECT_EQ(rowsInTarget(), 1);
    EXPECT_EQ(tableChecksum(target, *findTableDef("EST265")), before);
}

TEST_F(Migration, FailureMidwayLeavesTheTargetEmpty) {
    samples::fillEveryTable(source, 300);
    // The store refuses the rows of a table copied late, after others went in.
    const auto trigger = target.engine().prepareNative(
        "CREATE TRIGGER recusa BEFORE INSERT ON EST262 BEGIN SELECT RAISE(ABORT, 'recusado'); "
        "END");
    trigger->step();
    EXPECT_THROW(migrateDatabase(source, target), Error);
    EXPECT_EQ(rowsInTarget(), 0);
    EXPECT_FALSE(target.inTransaction());
}

} // namespace

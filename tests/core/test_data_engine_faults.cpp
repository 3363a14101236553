// An engine that fails on purpose where a real one fails only under load or
// on a broken disk: a COMMIT that does not go through, and a concurrent
// writer that wins (a retryable conflict). It passes everything else to the
// SQLite engine, so data objects work on it as usual.

#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/table.h"
#include "data/sqlite/sqlite_factory.h"
#include "movements/core/recalculation.h"

#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;
using orvela::detail::Engine;

namespace {

class FaultyEngine : public Engine {
public:
    explicit FaultyEngine(std::unique_ptr<Engine> inner)
        : m_inner(std::move(inner)) {}

    int conflictsAtCommit = 0; ///< the next commits refused as conflicts
    int failedCommits = 0;     ///< the next commits failing as a disk error
    int commitsTried = 0;
    QList<Lock> locks; ///< what each begin asked for

    bool hasFeature(Feature feature) const override { return m_inner->hasFeature(feature); }
    const detail::Dialect& dialect() const override { return m_inner->dialect(); }
    const Regional& regional() const override { return m_inner->regional(); }
    QString storeName() const override { return m_inner->storeName(); }
    std::unique_ptr<detail::Prepared> prepareNative(const QString& sql) override {
        return m_inner->prepareNative(sql);
    }
    std::unique_ptr<detail::Cursor> openTable(const TableDef& table) override {
        return m_inner->openTable(table);
    }
    std::unique_ptr<detail::Cursor> openQuery(const QString& sql, const QList<QVariant>& params,
                                              bool readOnly, int maxRecords) override {
        return m_inner->openQuery(sql, params, readOnly, maxRecords);
    }
    void begin(Lock lock) override {
        locks.append(lock);
        m_inner->begin(lock);
        ++m_depth;
    }
    void commit() override {
        if (m_depth == 1) {
            ++commitsTried;
            // As a server does: the refused transaction is over, rolled back.
            if (conflictsAtCommit > 0) {
                --conflictsAtCommit;
                endRolledBack();
                throw Error::fromEngine(ErrorKind::Conflict, QStringLiteral("loja"),
                                        QStringLiteral("could not serialize access"));
            }
            if (failedCommits > 0) {
                --failedCommits;
                endRolledBack();
                throw Error::fromEngine(ErrorKind::Io, QStringLiteral("loja"),
                                        QStringLiteral("disk I/O error"));
            }
        }
        m_inner->commit();
        --m_depth;
    }
    void rollback() override {
        m_inner->rollback();
        if (m_depth > 0)
            --m_depth;
    }
    bool inTransaction() const override { return m_depth > 0; }
    void backupTo(const QString& target) override { m_inner->backupTo(target); }
    QString quickCheck() override { return m_inner->quickCheck(); }

private:
    void endRolledBack() {
        m_inner->rollback();
        m_depth = 0;
    }

    std::unique_ptr<Engine> m_inner;
    int m_depth = 0;
};

class EngineFaults : public ::testing::Test {
protected:
    EngineFaults() {
        auto engine = std::make_unique<FaultyEngine>(
            detail::createSqliteEngine(dir.filePath(QStringLiteral("ORVELA.mdb")), regional));
        faults = engine.get();
        db = std::make_unique<Database>(std::move(engine), dir.filePath("ORVELA.mdb"), regional);
    }

    qsizetype groupsInFile() {
        Database other(dir.filePath(QStringLiteral("ORVELA.mdb")), regional);
        Table t(other, QStringLiteral("GRU075"));
        t.open();
        return t.recordCount();
    }

    QTemporaryDir dir;
    Regional regional = Regional::brazilian();
    FaultyEngine* faults = nullptr;
    std::unique_ptr<Database> db;
};

} // namespace

TEST_F(EngineFaults, AConflictIsRunAgainAndThenSucceeds) {
    faults->conflictsAtCommit = 2;
    int runs = 0;
    db->run(Lock::Write, [&] {
        ++runs;
        Table groups(*db, QStringLiteral("GRU075"));
        groups.open();
        groups.insert();
        groups.field(0).setText(QStringLiteral("A"));
        groups.post();
    });
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(groupsInFile(), 1); // the refused runs left nothing behind
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(EngineFaults, AConflictThatKeepsComingIsShownAfterABoundedNumberOfTries) {
    faults->conflictsAtCommit = 100;
    int runs = 0;
    try {
        db->run(Lock::Write, [&] { ++runs; });
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Conflict);
        EXPECT_TRUE(e.message().contains(QStringLiteral("Tente de novo")));
    }
    EXPECT_EQ(runs, Database::kConflictAttempts);
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(EngineFaults, OnlyTheOutermostUnitIsRunAgain) {
    faults->conflictsAtCommit = 1;
    int inner = 0;
    // The inner unit commits a savepoint, never refused; the outer commit
    // is, and the whole outer work runs again, the inner unit with it.
    db->run(Lock::Rows, [&] { db->run(Lock::Write, [&] { ++inner; }); });
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(faults->commitsTried, 2);
}

TEST_F(EngineFaults, ARecalculationRefusedAsAConflictRunsAgainFromTheStart) {
    db->run(Lock::Rows, [&] {
        Table movements(*db, QStringLiteral("EST250"));
        movements.open();
        for (int seq = 1; seq <= 2; ++seq) {
            movements.insert();
            movements.fieldByName(QStringLiteral("CODPRO")).setText(QStringLiteral("P1"));
            movements.fieldByName(QStringLiteral("SEQMOV")).setValue(seq);
            movements.fieldByName(QStringLiteral("ENTSAI")).setText(QStringLiteral("Entrada"));
            movements.fieldByName(QStringLiteral("QTDMOV")).setValue(5.0);
            movements.fieldByName(QStringLiteral("VLRMOV")).setValue(10.0);
            movements.post();
        }
    });
    faults->conflictsAtCommit = 1;
    const RecalculationResult result = recalculateBalance(*db, QStringLiteral("P1"));
    // The refused pass counted nothing twice.
    EXPECT_EQ(result.movements, 2);
    EXPECT_DOUBLE_EQ(result.balance, 10.0);
    EXPECT_EQ(faults->commitsTried, 3);
}

TEST_F(EngineFaults, OtherErrorsAreNotRetried) {
    faults->failedCommits = 1;
    int runs = 0;
    EXPECT_THROW(db->run(Lock::Write, [&] { ++runs; }), Error);
    EXPECT_EQ(runs, 1);
}

TEST_F(EngineFaults, APostWithHooksAsksForTheWriteLockAndAPlainPostDoesNot) {
    Table groups(*db, QStringLiteral("GRU075"));
    groups.open();
    groups.insert();
    groups.field(0).setText(QStringLiteral("A"));
    groups.post();
    ASSERT_FALSE(faults->locks.isEmpty());
    EXPECT_EQ(faults->locks.last(), Lock::Rows);
    QObject owner;
    groups.addPostHook(&owner, [] {});
    groups.insert();
    groups.field(0).setText(QStringLiteral("B"));
    groups.post();
    EXPECT_EQ(faults->locks.last(), Lock::Write);
}

TEST_F(EngineFaults, AFailedCommitLeavesTheRowsInMemoryAsTheFileHasThem) {
    Table groups(*db, QStringLiteral("GRU075"));
    groups.open();
    QObject guard;
    bool committed = false, undone = false;
    faults->failedCommits = 1;
    try {
        Database::Transaction tx(*db, Lock::Write);
        groups.insert();
        groups.field(0).setText(QStringLiteral("A"));
        groups.post();
        db->whenCommitted(
            &guard, [&] { committed = true; }, [&] { undone = true; });
        tx.commit();
        FAIL() << "the commit went through";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Io);
    }
    EXPECT_FALSE(committed);
    EXPECT_TRUE(undone);
    EXPECT_FALSE(db->inTransaction());
    groups.refresh();
    EXPECT_EQ(groups.recordCount(), 0);
    EXPECT_EQ(groupsInFile(), 0);
    // The next unit works as usual.
    groups.insert();
    groups.field(0).setText(QStringLiteral("B"));
    groups.post();
    EXPECT_EQ(groupsInFile(), 1);
}

// A unit of work with a new row, and a change inside a savepoint, whose
// COMMIT fails: neither is claimed in memory, and the next unit lands whole.
TEST_F(EngineFaults, AFailedCommitClaimsNeitherTheNewRowNorTheChangeOfASavepoint) {
    Table groups(*db, "GRU075");
    groups.open();
    groups.insert();
    groups.field(0).setText("KEEP");
    groups.post();
    {
        Database::Transaction outer(*db);
        groups.insert();
        groups.field(0).setText("NEW");
        groups.post();
        {
            Database::Transaction inner(*db);
            groups.first();
            groups.edit();
            groups.field(0).setText("CHANGED");
            groups.post();
            inner.commit();
        }
        faults->failedCommits = 1;
        EXPECT_THROW(outer.commit(), Error);
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(groupsInFile(), 1);
    EXPECT_EQ(groups.recordCount(), 1) << "the new row is not claimed";
    groups.first();
    EXPECT_EQ(groups.field(0).text(), "KEEP") << "the change is not claimed";
    {
        Database::Transaction outer(*db);
        groups.insert();
        groups.field(0).setText("NEW");
        groups.post();
        outer.commit();
    }
    EXPECT_EQ(groups.recordCount(), 2);
    EXPECT_EQ(groupsInFile(), 2);
}

TEST_F(EngineFaults, ConflictAndLostConnectionAreWordedForTheUserNotForAFile) {
    const Error conflict = Error::fromEngine(ErrorKind::Conflict, "loja", "deadlock detected");
    EXPECT_FALSE(conflict.message().contains(QStringLiteral("arquivo")));
    EXPECT_EQ(conflict.detail(), QStringLiteral("deadlock detected"));
    const Error lost =
        Error::fromEngine(ErrorKind::Disconnected, "servidor/loja", "server closed the connection");
    EXPECT_TRUE(lost.message().startsWith(
        QStringLiteral("A conexão com o servidor \"servidor/loja\" foi perdida")));
    EXPECT_EQ(lost.kind(), ErrorKind::Disconnected);
}

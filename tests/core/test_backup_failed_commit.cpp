// A COMMIT that fails (the disk gives out at the last moment) through an
// engine that injects the fault: the rows in memory and the file agree.

#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;

namespace {

/// The SQLite engine with a COMMIT that can be made to fail as an I/O error
/// that undid the transaction does.
class FailingCommitEngine : public detail::Engine {
public:
    explicit FailingCommitEngine(const QString& path)
        : m_inner(detail::createSqliteEngine(path, Regional::brazilian())) {}
    bool failNextCommit = false;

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
        m_inner->begin(lock);
        ++m_depth;
    }
    void commit() override {
        if (m_depth == 1 && failNextCommit) {
            failNextCommit = false;
            m_inner->rollback();
            m_depth = 0;
            throw Error::fromEngine(ErrorKind::Io, "ORVELA.mdb", "disk I/O error");
        }
        m_inner->commit();
        --m_depth;
    }
    void rollback() override {
        m_inner->rollback();
        if (m_depth > 0)
            --m_depth;
    }
    bool inTransaction() const override { return m_inner->inTransaction(); }
    void backupTo(const QString& target) override { m_inner->backupTo(target); }
    QString quickCheck() override { return m_inner->quickCheck(); }

private:
    std::unique_ptr<detail::Engine> m_inner;
    int m_depth = 0;
};

qsizetype rowsInFile(const QString& path, const char* table) {
    Database other(path, Regional::brazilian());
    Table t(other, table);
    t.open();
    return t.recordCount();
}

} // namespace

TEST(FailedCommit, LeavesTheRowsInMemoryAsTheFileHasThem) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ORVELA.mdb");
    auto owned = std::make_unique<FailingCommitEngine>(path);
    FailingCommitEngine& engine = *owned;
    Database db(std::move(owned), path, Regional::brazilian());
    Table groups(db, "GRU075");
    groups.open();
    groups.insert();
    groups.field(0).setText("KEEP");
    groups.post();

    // A unit of work with a new row, a change and a savepoint inside.
    {
        Database::Transaction outer(db);
        groups.insert();
        groups.field(0).setText("NEW");
        groups.post();
        {
            Database::Transaction inner(db);
            groups.first();
            groups.edit();
            groups.field(0).setText("CHANGED");
            groups.post();
            inner.commit();
        }
        engine.failNextCommit = true;
        EXPECT_THROW(outer.commit(), Error);
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(rowsInFile(path, "GRU075"), 1);
    EXPECT_EQ(groups.recordCount(), 1) << "the new row is not claimed";
    groups.first();
    EXPECT_EQ(groups.field(0).text(), "KEEP") << "the change is not claimed";

    // The next unit of work goes through and lands whole.
    {
        Database::Transaction outer(db);
        groups.insert();
        groups.field(0).setText("NEW");
        groups.post();
        outer.commit();
    }
    EXPECT_EQ(groups.recordCount(), 2);
    EXPECT_EQ(rowsInFile(path, "GRU075"), 2);
}

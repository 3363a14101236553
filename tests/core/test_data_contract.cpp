// What every storage engine must do, written against Engine, Cursor and
// Database only. Each engine is one instance of the suite: a new engine is
// done when this file passes on it unchanged.

#include "data/core/database.h"
#include "data/core/engine.h"
#include "data/core/errors.h"
#include "data/core/schema.h"
#include "data/core/schema_upgrade.h"
#include "data/core/table.h"
#include "data/sqlite/sqlite_factory.h"
#include "test_store.h"

#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace orvela;
using detail::Cursor;
using detail::Row;
using detail::RowKey;

namespace {

/// How to reach one engine's store for a test.
struct EngineUnderTest {
    const char* name;
    /// A connection to the store of `folder` (a folder the test owns); the
    /// first connection finds it empty and makes its tables.
    std::function<std::unique_ptr<Database>(const QString& folder, const Regional&)> connect;
};

std::ostream& operator<<(std::ostream& out, const EngineUnderTest& e) {
    return out << e.name;
}

class EngineContract : public ::testing::TestWithParam<EngineUnderTest> {
protected:
    EngineContract()
        : db(GetParam().connect(dir.path(), regional)) {}

    std::unique_ptr<Database> other() { return GetParam().connect(dir.path(), regional); }

    static std::unique_ptr<Cursor> table(Database& d, const char* name) {
        return d.engine().openTable(*findTableDef(QLatin1String(name)));
    }
    static std::unique_ptr<Cursor> query(Database& d, const QString& sql,
                                         const QList<QVariant>& params = {}, bool readOnly = false,
                                         int maxRecords = 0) {
        return d.engine().openQuery(sql, params, readOnly, maxRecords);
    }
    std::unique_ptr<Cursor> table(const char* name) { return table(*db, name); }
    /// A table with every row made available (row(i) needs fetch(i) first).
    static std::unique_ptr<Cursor> loaded(Database& d, const char* name) {
        auto c = table(d, name);
        c->count();
        return c;
    }
    std::unique_ptr<Cursor> loaded(const char* name) { return loaded(*db, name); }
    std::unique_ptr<Cursor> query(const QString& sql, const QList<QVariant>& params = {}) {
        return query(*db, sql, params);
    }

    static Row product(const QString& code, const QVariant& description = {},
                       const QVariant& cost = {}) {
        Row r(10);
        r[0] = code;
        r[1] = description;
        r[4] = cost;
        return r;
    }
    static Row movement(const QString& code, qlonglong sequence, const QDate& date) {
        Row r(11);
        r[0] = code;
        r[1] = sequence;
        r[2] = date;
        r[3] = QStringLiteral("Entrada");
        r[5] = 1.0;
        return r;
    }
    /// Writes rows in one transaction, each in its own savepoint as data
    /// objects do.
    static void add(Database& d, const char* name, const QList<Row>& rows) {
        auto c = table(d, name);
        Database::Transaction tx(d);
        for (const Row& r : rows)
            c->writeInsert(r);
        tx.commit();
    }
    void add(const char* name, const QList<Row>& rows) { add(*db, name, rows); }
    void addGroups(const QStringList& names) {
        QList<Row> rows;
        for (const QString& n : names)
            rows.append(Row{n});
        add("GRU075", rows);
    }
    static QStringList column(Cursor& c, int field) {
        QStringList out;
        for (qsizetype i = 0; c.fetch(i); ++i)
            out << c.row(i).value(field).toString();
        return out;
    }
    qsizetype countOf(const QString& sql, const QList<QVariant>& params = {}) {
        return query(sql, params)->count();
    }
    void addMovements(int n) {
        QList<Row> rows;
        for (int i = 1; i <= n; ++i)
            rows.append(movement(QStringLiteral("P"), i, QDate(2016, 1, 1).addDays(i % 300)));
        add("EST250", rows);
    }

    QTemporaryDir dir;
    Regional regional = Regional::brazilian();
    std::unique_ptr<Database> db;
};

} // namespace

// ---- Fields and types ------------------------------------------------------

TEST_P(EngineContract, ATableHasItsColumnsInPositionAndNoKeyColumn) {
    for (const TableDef& def : storeTableDefs()) {
        auto c = db->engine().openTable(def);
        ASSERT_EQ(c->fields().size(), def.fields.size()) << def.name.toStdString();
        for (qsizetype i = 0; i < def.fields.size(); ++i) {
            EXPECT_EQ(c->fields()[i].name, def.fields[i].name);
            EXPECT_EQ(c->fields()[i].type, def.fields[i].type);
        }
        EXPECT_TRUE(c->canWrite());
    }
}

TEST_P(EngineContract, QueryColumnsTakeTheTypesOfTheirTableColumns) {
    auto c = query(QStringLiteral("select CODPRO, SEQMOV, DATMOV, QTDMOV, OBSINV from EST250, "
                                  "EST260"));
    ASSERT_EQ(c->fields().size(), 5);
    EXPECT_EQ(c->fields()[0].type, FieldType::Text);
    EXPECT_EQ(c->fields()[1].type, FieldType::Integer);
    EXPECT_EQ(c->fields()[2].type, FieldType::Date);
    EXPECT_EQ(c->fields()[3].type, FieldType::Number);
    EXPECT_EQ(c->fields()[4].type, FieldType::Memo);
}

TEST_P(EngineContract, SelectStarLeavesTheKeyOutOfEveryTable) {
    for (const TableDef& def : storeTableDefs()) {
        auto c = query(QStringLiteral("select * from ") + def.name);
        EXPECT_EQ(c->fields().size(), def.fields.size()) << def.name.toStdString();
    }
}

TEST_P(EngineContract, TheStoreRenderedAgainByTheDialectChangesNothingAndAnAdditionsKeyHolds) {
    const auto exec = [&](const QString& sql) {
        const auto st = db->engine().prepareNative(sql);
        while (st->step()) {
        }
    };
    // The whole store rendered again leaves it as it is.
    addGroups({"A"});
    for (const QString& sql : detail::createStoreStatements(db->engine().dialect()))
        exec(sql);
    EXPECT_EQ(column(*loaded("GRU075"), 0), QStringList{"A"});
    // An addition, rendered as the eight are: its key holds as theirs do.
    add("PRO076", {Row{QStringLiteral("10"), QStringLiteral("00"), QVariant(), QVariant()}});
    try {
        add("PRO076", {Row{QStringLiteral("10"), QStringLiteral("07"), QVariant(), QVariant()}});
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Constraint) << e.message().toStdString();
    }
}

TEST_P(EngineContract, ComputedColumnsHaveFieldsAlsoOnAnEmptyResult) {
    auto c = query(QStringLiteral("select count(*) as N from PRO075"));
    ASSERT_EQ(c->fields().size(), 1);
    EXPECT_EQ(c->fields()[0].name, QStringLiteral("N"));
    ASSERT_TRUE(c->fetch(0));
    EXPECT_EQ(c->row(0).value(0).toInt(), 0);
}

TEST_P(EngineContract, OnlyAQueryOverOneTableCanBeWrittenThrough) {
    EXPECT_TRUE(query(QStringLiteral("select * from PRO075"))->canWrite());
    EXPECT_FALSE(query(QStringLiteral("select * from PRO075, EST200"))->canWrite());
    EXPECT_FALSE(query(*db, QStringLiteral("select * from PRO075"), {}, true)->canWrite());
    EXPECT_FALSE(
        query(QStringLiteral("select GRUEST, count(*) from PRO075 group by GRUEST"))->canWrite());
}

// ---- Fetching and counting ---------------------------------------------------

TEST_P(EngineContract, AnEmptyResultHasNoRowZero) {
    auto c = table("PRO075");
    EXPECT_FALSE(c->fetch(0));
    EXPECT_EQ(c->count(), 0);
    EXPECT_TRUE(c->complete());
    EXPECT_FALSE(query(QStringLiteral("select * from PRO075"))->fetch(0));
}

TEST_P(EngineContract, FetchingPastTheEndOrBeforeTheStartIsFalse) {
    addGroups({"A", "B"});
    auto c = table("GRU075");
    EXPECT_TRUE(c->fetch(1));
    EXPECT_FALSE(c->fetch(2));
    EXPECT_FALSE(c->fetch(-1));
}

TEST_P(EngineContract, ALargeTableIsCountedToTheEndAndKnownAsItIsRead) {
    addMovements(1500);
    auto c = table("EST250");
    ASSERT_TRUE(c->fetch(0));
    EXPECT_LE(c->knownCount(), 1500);
    EXPECT_EQ(c->count(), 1500);
    EXPECT_TRUE(c->complete());
    EXPECT_EQ(c->knownCount(), 1500);
    ASSERT_TRUE(c->fetch(1499));
    EXPECT_EQ(c->row(1499).value(1).toLongLong(), 1500);
}

TEST_P(EngineContract, ALargeQueryIsCountedToTheEnd) {
    addMovements(1500);
    auto c = query(QStringLiteral("select * from EST250 where CODPRO = :c order by SEQMOV desc"),
                   {QStringLiteral("P")});
    EXPECT_EQ(c->count(), 1500);
    ASSERT_TRUE(c->fetch(1499));
    EXPECT_EQ(c->row(0).value(1).toLongLong(), 1500);
    EXPECT_EQ(c->row(1499).value(1).toLongLong(), 1);
}

TEST_P(EngineContract, TableOrderIsTheOrderRowsWereWritten) {
    addGroups({"C", "A", "B"});
    addGroups({"0"});
    auto c = loaded("GRU075");
    EXPECT_EQ(column(*c, 0), (QStringList{"C", "A", "B", "0"}));
}

TEST_P(EngineContract, TheStatementsOrderIsKept) {
    addGroups({"C", "A", "B"});
    EXPECT_EQ(column(*query(QStringLiteral("select * from GRU075 order by 1")), 0),
              (QStringList{"A", "B", "C"}));
    EXPECT_EQ(column(*query(QStringLiteral("select GRUEST from GRU075 order by GRUEST desc")), 0),
              (QStringList{"C", "B", "A"}));
}

TEST_P(EngineContract, MaxRecordsLimitsTheRowsRead) {
    addGroups({"A", "B", "C", "D"});
    auto c = query(*db, QStringLiteral("select * from GRU075 order by 1"), {}, false, 2);
    EXPECT_EQ(c->count(), 2);
}

TEST_P(EngineContract, ParametersBindTextsNumbersAndDates) {
    add("PRO075", {product("1", "Um", 1.5), product("2", "Dois", 2.5)});
    add("EST250", {movement("1", 1, QDate(2016, 3, 1)), movement("1", 2, QDate(2016, 3, 2))});
    EXPECT_EQ(countOf(QStringLiteral("select * from PRO075 where CODPRO = :c"), {"2"}), 1);
    EXPECT_EQ(countOf(QStringLiteral("select * from PRO075 where PRECUS > :p"), {2.0}), 1);
    EXPECT_EQ(
        countOf(QStringLiteral("select * from EST250 where DATMOV = :d"), {QDate(2016, 3, 2)}), 1);
    EXPECT_EQ(countOf(QStringLiteral("select * from EST250 where SEQMOV = :s"), {qlonglong(1)}), 1);
}

// ---- The key list under concurrent writes ------------------------------------

TEST_P(EngineContract, RowsAnotherConnectionAddsAfterOpeningStayOutOfATable) {
    addGroups({"A", "B"});
    auto c = table("GRU075");
    ASSERT_TRUE(c->fetch(0));
    auto second = other();
    add(*second, "GRU075", {Row{"C"}});
    EXPECT_EQ(c->count(), 2);
    EXPECT_EQ(table("GRU075")->count(), 3);
}

TEST_P(EngineContract, ALargeQueryKeepsTheRowsOfItsOpeningWhileAnotherConnectionInserts) {
    addMovements(1500);
    auto c = query(QStringLiteral("select * from EST250 where CODPRO = :c order by SEQMOV"),
                   {QStringLiteral("P")});
    ASSERT_TRUE(c->fetch(10));
    auto second = other();
    add(*second, "EST250", {movement("P", 0, QDate(2016, 1, 1))});
    EXPECT_EQ(c->count(), 1500);
    EXPECT_EQ(c->row(0).value(1).toLongLong(), 1);
    EXPECT_EQ(c->row(1499).value(1).toLongLong(), 1500);
}

TEST_P(EngineContract, ValuesAreReadAgainAfterForgettingThem) {
    addGroups({"A"});
    auto c = loaded("GRU075");
    EXPECT_EQ(c->row(0).value(0).toString(), QStringLiteral("A"));
    auto second = other();
    auto theirs = loaded(*second, "GRU075");
    theirs->writeUpdate(0, Row{"Z"});
    c->forgetReadValues();
    EXPECT_EQ(c->row(0).value(0).toString(), QStringLiteral("Z"));
}

// ---- Writes and placement ----------------------------------------------------

TEST_P(EngineContract, AnInsertedRowIsPlacedWhereAskedAndFoundByItsKey) {
    addGroups({"A", "B"});
    auto c = loaded("GRU075");
    const RowKey key = c->writeInsert(Row{"C"});
    EXPECT_FALSE(key.isNull());
    EXPECT_EQ(c->count(), 2); // not placed yet
    c->placeInserted(1, key, Row{"C"});
    EXPECT_EQ(column(*c, 0), (QStringList{"A", "C", "B"}));
    EXPECT_EQ(c->indexOfKey(key), 1);
    EXPECT_EQ(c->keyOf(1), key);
    // Opened again, the new row stands last: table order.
    EXPECT_EQ(column(*table("GRU075"), 0), (QStringList{"A", "B", "C"}));
}

TEST_P(EngineContract, ARowKeepsItsKeyWhileRowsBeforeItComeAndGo) {
    addGroups({"A", "B", "C"});
    auto c = loaded("GRU075");
    const RowKey keyOfC = c->keyOf(2);
    c->writeDelete(0);
    c->placeDeleted(0);
    EXPECT_EQ(c->indexOfKey(keyOfC), 1);
    EXPECT_EQ(c->indexOfKey(RowKey()), -1);
    EXPECT_NE(c->keyOf(0), c->keyOf(1));
}

TEST_P(EngineContract, KeysAreFoundBeyondTheRowsReadSoFar) {
    addMovements(1500);
    const RowKey last = [&] {
        auto all = table("EST250");
        all->count();
        return all->keyOf(1499);
    }();
    auto c = table("EST250");
    EXPECT_EQ(c->indexOfKey(last), 1499);
}

TEST_P(EngineContract, AnUpdateIsStoredAndThenPlaced) {
    addGroups({"A"});
    auto c = loaded("GRU075");
    c->writeUpdate(0, Row{"B"});
    c->placeUpdated(0, Row{"B"});
    EXPECT_EQ(c->row(0).value(0).toString(), QStringLiteral("B"));
    EXPECT_EQ(column(*table("GRU075"), 0), QStringList{"B"});
}

TEST_P(EngineContract, ADeleteIsStoredAndThenPlaced) {
    addGroups({"A", "B"});
    auto c = loaded("GRU075");
    c->writeDelete(0);
    c->placeDeleted(0);
    EXPECT_EQ(column(*c, 0), QStringList{"B"});
    EXPECT_EQ(table("GRU075")->count(), 1);
}

TEST_P(EngineContract, AQueryOverOneTableWritesItsRows) {
    add("PRO075", {product("1", "Um"), product("2", "Dois")});
    auto c = query(QStringLiteral("select * from PRO075 where CODPRO = :c"), {"2"});
    ASSERT_TRUE(c->canWrite());
    Row changed = c->row(0);
    changed[1] = QStringLiteral("Duas");
    c->writeUpdate(0, changed);
    c->placeUpdated(0, changed);
    const RowKey key = c->writeInsert(product("3", "Tres"));
    c->placeInserted(1, key, product("3", "Tres"));
    EXPECT_EQ(c->indexOfKey(key), 1);
    EXPECT_EQ(column(*table("PRO075"), 1), (QStringList{"Um", "Duas", "Tres"}));
}

// ---- The unchanged-row check ---------------------------------------------------

TEST_P(EngineContract, AnUpdateOfARowAnotherConnectionChangedIsRefused) {
    addGroups({"A"});
    auto c = loaded("GRU075");
    c->row(0);
    auto second = other();
    loaded(*second, "GRU075")->writeUpdate(0, Row{"X"});
    EXPECT_THROW(c->writeUpdate(0, Row{"B"}), RecordChangedError);
    EXPECT_EQ(column(*table("GRU075"), 0), QStringList{"X"});
}

TEST_P(EngineContract, ADeleteOfARowAnotherConnectionChangedIsRefused) {
    add("PRO075", {product("1", "Um")});
    auto c = loaded("PRO075");
    c->row(0);
    auto second = other();
    loaded(*second, "PRO075")->writeUpdate(0, product("1", "Outro"));
    EXPECT_THROW(c->writeDelete(0), RecordChangedError);
    EXPECT_EQ(table("PRO075")->count(), 1);
}

TEST_P(EngineContract, AnUpdateOfARowAnotherConnectionDeletedIsRefused) {
    addGroups({"A"});
    auto c = loaded("GRU075");
    c->row(0);
    auto second = other();
    loaded(*second, "GRU075")->writeDelete(0);
    EXPECT_THROW(c->writeUpdate(0, Row{"B"}), RecordChangedError);
    EXPECT_EQ(table("GRU075")->count(), 0);
}

TEST_P(EngineContract, TheCheckTellsNullFromEmptyText) {
    add("PRO075", {product("1")}); // no description: null
    auto c = loaded("PRO075");
    c->row(0);
    auto second = other();
    loaded(*second, "PRO075")->writeUpdate(0, product("1", QString(""))); // empty text
    EXPECT_THROW(c->writeUpdate(0, product("1", "Novo")), RecordChangedError);
}

TEST_P(EngineContract, AnUpdateOfUnchangedValuesStillSucceeds) {
    add("PRO075", {product("1", "Um", 2.5)});
    auto c = loaded("PRO075");
    EXPECT_NO_THROW(c->writeUpdate(0, c->row(0)));
    Row changed = c->row(0);
    changed[4] = 3.0;
    EXPECT_NO_THROW(c->writeUpdate(0, changed));
}

// ---- Transactions ------------------------------------------------------------

TEST_P(EngineContract, ACommittedTransactionIsSeenByAnotherConnection) {
    {
        Database::Transaction tx(*db, Lock::Write);
        EXPECT_TRUE(db->inTransaction());
        table("GRU075")->writeInsert(Row{"A"});
        tx.commit();
    }
    EXPECT_FALSE(db->inTransaction());
    auto second = other();
    EXPECT_EQ(loaded(*second, "GRU075")->count(), 1);
}

TEST_P(EngineContract, ARolledBackTransactionLeavesNothing) {
    {
        Database::Transaction tx(*db);
        table("GRU075")->writeInsert(Row{"A"});
    }
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(table("GRU075")->count(), 0);
}

TEST_P(EngineContract, AnInnerRollbackUndoesOnlyTheSavepoint) {
    Database::Transaction outer(*db);
    table("GRU075")->writeInsert(Row{"A"});
    {
        Database::Transaction inner(*db, Lock::Write);
        table("GRU075")->writeInsert(Row{"B"});
        inner.rollback();
    }
    EXPECT_TRUE(db->inTransaction());
    outer.commit();
    EXPECT_EQ(column(*table("GRU075"), 0), QStringList{"A"});
}

TEST_P(EngineContract, AnInnerCommitGoesWithTheOuterRollback) {
    {
        Database::Transaction outer(*db);
        {
            Database::Transaction inner(*db);
            table("GRU075")->writeInsert(Row{"A"});
            inner.commit();
        }
        EXPECT_TRUE(db->inTransaction());
    }
    EXPECT_EQ(table("GRU075")->count(), 0);
}

TEST_P(EngineContract, AQueryInsideATransactionSeesItsWrites) {
    Database::Transaction tx(*db);
    table("GRU075")->writeInsert(Row{"A"});
    EXPECT_EQ(countOf(QStringLiteral("select * from GRU075")), 1);
    tx.rollback();
    EXPECT_EQ(countOf(QStringLiteral("select * from GRU075")), 0);
}

TEST_P(EngineContract, TheWriteLockLetsAnotherConnectionReadMeanwhile) {
    addGroups({"A"});
    auto second = other();
    Database::Transaction tx(*db, Lock::Write);
    table("GRU075")->writeInsert(Row{"B"});
    EXPECT_EQ(loaded(*second, "GRU075")->count(), 1); // the committed state only
    tx.commit();
    EXPECT_EQ(loaded(*second, "GRU075")->count(), 2);
}

TEST_P(EngineContract, RollbackPutsTheRowsInMemoryBack) {
    Table groups(*db, QStringLiteral("GRU075"));
    groups.open();
    {
        Database::Transaction tx(*db);
        groups.insert();
        groups.field(0).setText(QStringLiteral("A"));
        groups.post();
        EXPECT_EQ(groups.field(0).text(), QStringLiteral("A"));
    }
    EXPECT_EQ(groups.recordCount(), 0);
    EXPECT_EQ(groups.recNo(), -1);
}

TEST_P(EngineContract, WorkWaitingForTheCommitRunsOnceTheOutermostCommits) {
    QObject guard;
    QStringList ran;
    Database::Transaction outer(*db);
    {
        Database::Transaction inner(*db);
        db->whenCommitted(
            &guard, [&] { ran << "commit"; }, [&] { ran << "rollback"; });
        inner.commit();
    }
    EXPECT_TRUE(ran.isEmpty());
    outer.commit();
    EXPECT_EQ(ran, QStringList{"commit"});
}

TEST_P(EngineContract, RunCommitsTheWorkOnce) {
    int runs = 0;
    db->run(Lock::Write, [&] {
        ++runs;
        table("GRU075")->writeInsert(Row{"A"});
    });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(table("GRU075")->count(), 1);
}

TEST_P(EngineContract, WorkThatFailsInRunIsRolledBackAndNotRepeated) {
    int runs = 0;
    EXPECT_THROW(db->run(Lock::Write,
                         [&] {
                             ++runs;
                             table("GRU075")->writeInsert(Row{"A"});
                             throw Error(QStringLiteral("parou"));
                         }),
                 Error);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(table("GRU075")->count(), 0);
}

// ---- Values --------------------------------------------------------------------

TEST_P(EngineContract, NullAndEmptyTextStayApart) {
    add("PRO075", {product("1"), product("2", QString(""))});
    auto c = loaded("PRO075");
    EXPECT_TRUE(c->row(0).value(1).isNull());
    EXPECT_FALSE(c->row(1).value(1).isNull());
    EXPECT_EQ(c->row(1).value(1).toString(), QString());
    EXPECT_EQ(countOf(QStringLiteral("select * from PRO075 where DESPRO is null")), 1);
    EXPECT_EQ(countOf(QStringLiteral("select * from PRO075 where DESPRO = ''")), 1);
}

TEST_P(EngineContract, ValuesComeBackAsTheTypesTheyWereWritten) {
    add("EST250", {movement("P", 7, QDate(2016, 2, 29))});
    const Row r = loaded("EST250")->row(0);
    EXPECT_EQ(r.value(0).typeId(), QMetaType::QString);
    EXPECT_EQ(r.value(1).toLongLong(), 7);
    EXPECT_EQ(r.value(2).toDate(), QDate(2016, 2, 29));
    EXPECT_EQ(r.value(5).typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(r.value(5).toDouble(), 1.0);
}

TEST_P(EngineContract, ANumberColumnHoldingTextReadsAsNumberWhenItIsOne) {
    add("PRO075", {product("1", {}, QStringLiteral("12.5"))});
    // Not a number: a store whose columns hold any value (a file) keeps the
    // text as it is, for the program to word the failure; a store with typed
    // columns refuses it as a conversion.
    bool kept = true;
    try {
        add("PRO075", {product("2", {}, "0,35")});
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Conversion) << e.message().toStdString();
        kept = false;
    }
    auto c = loaded("PRO075");
    EXPECT_DOUBLE_EQ(c->row(0).value(4).toDouble(), 12.5);
    EXPECT_EQ(c->row(0).value(4).typeId(), QMetaType::Double);
    ASSERT_EQ(c->count(), kept ? 2 : 1);
    if (kept) {
        EXPECT_EQ(c->row(1).value(4).toString(), QStringLiteral("0,35"));
    }
}

TEST_P(EngineContract, AccentedLettersSurviveTheRoundTrip) {
    addGroups({QString::fromUtf8("Elétrica Ção"), QString::fromUtf8("日本")});
    EXPECT_EQ(column(*table("GRU075"), 0),
              (QStringList{QString::fromUtf8("Elétrica Ção"), QString::fromUtf8("日本")}));
}

// ---- LIKE ------------------------------------------------------------------------

TEST_P(EngineContract, LikeIgnoresCaseAlsoOfAccentedLetters) {
    add("PRO075", {product("1", QString::fromUtf8("ELÉTRICA")), product("2", "porca"),
                   product("3", QString::fromUtf8("Ação"))});
    const QString sql = QStringLiteral("select * from PRO075 where DESPRO like :p");
    EXPECT_EQ(countOf(sql, {QString::fromUtf8("%elétrica%")}), 1);
    EXPECT_EQ(countOf(sql, {QStringLiteral("PORCA")}), 1);
    EXPECT_EQ(countOf(sql, {QString::fromUtf8("%AÇÃO")}), 1);
}

TEST_P(EngineContract, LikeKeepsAccentsApart) {
    add("PRO075", {product("1", QString::fromUtf8("café")), product("2", "cafe")});
    const QString sql = QStringLiteral("select * from PRO075 where DESPRO like :p");
    EXPECT_EQ(countOf(sql, {QStringLiteral("cafe")}), 1);
    EXPECT_EQ(countOf(sql, {QString::fromUtf8("CAFÉ")}), 1);
}

TEST_P(EngineContract, LikeWildcardsAndNotLike) {
    add("PRO075", {product("10"), product("110"), product("1A0"), product("20")});
    EXPECT_EQ(countOf(QStringLiteral("select * from PRO075 where CODPRO like :p"), {"%10%"}), 2);
    EXPECT_EQ(countOf(QStringLiteral("select * from PRO075 where CODPRO like :p"), {"1_0"}), 2);
    EXPECT_EQ(countOf(QStringLiteral("select * from PRO075 where CODPRO not like :p"), {"1%"}), 1);
    EXPECT_EQ(countOf(QStringLiteral("select * from PRO075 where CODPRO like '2%'")), 1);
}

TEST_P(EngineContract, LikeNeverMatchesNull) {
    add("PRO075", {product("1"), product("2", "x")});
    EXPECT_EQ(countOf(QStringLiteral("select * from PRO075 where DESPRO like :p"), {"%"}), 1);
}

// ---- Dates in the user's format ----------------------------------------------------

TEST_P(EngineContract, ADateTypedByTheUserComparesAsADate) {
    add("EST250", {movement("P", 1, QDate(2016, 2, 29)), movement("P", 2, QDate(2016, 3, 1)),
                   movement("P", 3, QDate(2017, 1, 1))});
    const QString sql =
        QStringLiteral("select * from EST250 where DATMOV >= :a and DATMOV <= :b order by SEQMOV");
    auto c = query(sql, {QStringLiteral("01/03/2016"), QStringLiteral("31/12/2016")});
    EXPECT_EQ(column(*c, 1), QStringList{"2"});
}

TEST_P(EngineContract, ADateMatchesLikePatternsInTheUsersFormat) {
    add("EST250", {movement("P", 1, QDate(2016, 3, 5)), movement("P", 2, QDate(2016, 4, 3))});
    EXPECT_EQ(countOf(QStringLiteral("select * from EST250 where DATMOV like :p"), {"%/03/2016"}),
              1);
}

TEST_P(EngineContract, ATextThatIsNoDateIsRefusedAsSuch) {
    EXPECT_THROW(query(QStringLiteral("select * from EST250 where DATMOV = :d"), {"32/01/2016"}),
                 ConvertError);
}

// ---- Prefix search ---------------------------------------------------------------

TEST_P(EngineContract, PrefixSearchFindsTheFirstRowInOrderIgnoringCase) {
    addGroups({"Zinco", "alicate", "Alicates", "Broca"});
    EXPECT_EQ(table("GRU075")->findPrefix(0, QStringLiteral("ALI")), 1);
    auto desc = query(QStringLiteral("select * from GRU075 order by 1 desc"));
    // Text sorts by code point (lower case after upper), as stored files have it.
    ASSERT_EQ(column(*desc, 0), (QStringList{"alicate", "Zinco", "Broca", "Alicates"}));
    EXPECT_EQ(desc->findPrefix(0, QStringLiteral("ALI")), 0);
    EXPECT_EQ(table("GRU075")->findPrefix(0, QStringLiteral("X")), -1);
}

TEST_P(EngineContract, PrefixSearchOnADateUsesTheUsersFormat) {
    add("EST250", {movement("P", 1, QDate(2016, 3, 5)), movement("P", 2, QDate(2016, 4, 3))});
    EXPECT_EQ(table("EST250")->findPrefix(2, QStringLiteral("03/04")), 1);
    EXPECT_EQ(query(QStringLiteral("select * from EST250 order by SEQMOV"))
                  ->findPrefix(2, QStringLiteral("05/03")),
              0);
}

TEST_P(EngineContract, PrefixSearchFindsRowsPlacedAfterOpening) {
    addGroups({"A"});
    auto c = loaded("GRU075");
    const RowKey key = c->writeInsert(Row{"Novo"});
    c->placeInserted(1, key, Row{"Novo"});
    EXPECT_EQ(c->findPrefix(0, QStringLiteral("nov")), 1);
}

// ---- Errors ------------------------------------------------------------------------

TEST_P(EngineContract, AKeyUsedTwiceIsAConstraintError) {
    addGroups({"A"});
    try {
        table("GRU075")->writeInsert(Row{"A"});
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Constraint);
    }
}

TEST_P(EngineContract, ARequiredFieldLeftEmptyIsAConstraintError) {
    try {
        Row noCode = product(QString());
        noCode[0] = QVariant(); // null, as an empty box gives
        table("PRO075")->writeInsert(noCode);
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Constraint);
    }
}

TEST_P(EngineContract, AFailedWriteInsideATransactionLeavesItUsable) {
    addGroups({"A"});
    Database::Transaction tx(*db);
    EXPECT_THROW(table("GRU075")->writeInsert(Row{"A"}), Error);
    table("GRU075")->writeInsert(Row{"B"});
    tx.commit();
    EXPECT_EQ(column(*table("GRU075"), 0), (QStringList{"A", "B"}));
}

INSTANTIATE_TEST_SUITE_P(
    Engines, EngineContract,
    ::testing::Values(EngineUnderTest{"SQLite",
                                      [](const QString& folder, const Regional& regional) {
                                          const QString file =
                                              folder + QStringLiteral("/ORVELA.mdb");
                                          return std::make_unique<Database>(
                                              detail::createSqliteEngine(file, regional), file,
                                              regional);
                                      }},
                      // A database of its own on the test server.
                      EngineUnderTest{"PostgreSQL", &teststore::openServerStore}),
    [](const ::testing::TestParamInfo<EngineUnderTest>& info) {
        return std::string(info.param.name);
    });

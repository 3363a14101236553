#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using namespace orvela;

namespace {

class DataTransactions : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file() const { return dir.filePath(QStringLiteral("ORVELA.mdb")); }
    Database db{file(), Regional::brazilian()};

    static void addGroup(Table& t, const QString& name) {
        t.insert();
        t.field(0).setText(name);
        t.post();
    }

    /// Rows as the file holds them, through a connection of its own.
    qsizetype rowsInFile(const QString& table) {
        Database other(file(), Regional::brazilian());
        Table t(other, table);
        t.open();
        return t.recordCount();
    }
};

} // namespace

TEST_F(DataTransactions, RefreshThatCannotOpenKeepsTheRowsItHad) {
    Table groups(db, "GRU075");
    groups.open();
    addGroup(groups, "A");
    Table mov(db, "EST250");
    mov.open();
    mov.insert();
    mov.fieldByName("CODPRO").setText("A");
    mov.fieldByName("SEQMOV").setText("1");
    mov.fieldByName("DATMOV").setText("01/03/2016");
    mov.post();

    Query q(db);
    q.setSql({"select * from EST250 where DATMOV >= :d"});
    q.setParam(0, "d", "01/01/2016");
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    q.setParam(0, "d", "32/01/2016");
    EXPECT_THROW(q.refresh(), ConvertError);
    ASSERT_TRUE(q.isOpen());
    q.next(); // walked the old cursor, not a missing one
    EXPECT_TRUE(q.eof());
    q.first();
    EXPECT_EQ(q.fieldByName("CODPRO").text(), "A");
}

TEST_F(DataTransactions, RowsInMemoryFollowOnlyTheOutermostCommit) {
    Table groups(db, "GRU075");
    groups.open();
    addGroup(groups, "KEEP");

    // Insert, update and delete inside an outer transaction that rolls back.
    {
        Database::Transaction outer(db);
        addGroup(groups, "NEW");
        EXPECT_EQ(groups.recordCount(), 1) << "placed before the outer commit";
        EXPECT_EQ(groups.field(0).text(), "NEW") << "the posted record stays current";
        groups.first();
        groups.edit();
        groups.field(0).setText("CHANGED");
        groups.post();
        groups.first();
        EXPECT_EQ(groups.field(0).text(), "KEEP");
    }
    EXPECT_FALSE(db.inTransaction());
    EXPECT_EQ(groups.recordCount(), 1);
    groups.first();
    EXPECT_EQ(groups.field(0).text(), "KEEP");
    EXPECT_EQ(rowsInFile("GRU075"), 1);

    {
        Database::Transaction outer(db);
        groups.remove();
        EXPECT_EQ(groups.recordCount(), 1);
        outer.rollback();
    }
    EXPECT_EQ(groups.recordCount(), 1);
    EXPECT_EQ(groups.field(0).text(), "KEEP");

    // The same work committed: every change lands, the new row current.
    {
        Database::Transaction outer(db);
        groups.edit();
        groups.field(0).setText("KEPT");
        groups.post();
        addGroup(groups, "NEW");
        outer.commit();
    }
    EXPECT_EQ(groups.recordCount(), 2);
    EXPECT_EQ(groups.recNo(), 1);
    EXPECT_EQ(groups.field(0).text(), "NEW");
    groups.first();
    EXPECT_EQ(groups.field(0).text(), "KEPT");
    {
        Database::Transaction outer(db);
        groups.remove();
        outer.commit();
    }
    EXPECT_EQ(groups.recordCount(), 1);
    EXPECT_EQ(groups.field(0).text(), "NEW");
    EXPECT_EQ(rowsInFile("GRU075"), 1);
}

TEST_F(DataTransactions, InnerRollbackDropsOnlyItsOwnRows) {
    Table groups(db, "GRU075");
    groups.open();
    {
        Database::Transaction outer(db);
        addGroup(groups, "OUTER");
        {
            Database::Transaction inner(db);
            addGroup(groups, "INNER");
        }
        outer.commit();
    }
    EXPECT_EQ(groups.recordCount(), 1);
    EXPECT_EQ(groups.field(0).text(), "OUTER");
    EXPECT_EQ(rowsInFile("GRU075"), 1);
}

TEST_F(DataTransactions, PostedRowsOfAClosedObjectAreNotPlacedInItsNextCursor) {
    Table groups(db, "GRU075");
    groups.open();
    {
        Database::Transaction outer(db);
        addGroup(groups, "A");
        groups.close();
        groups.open(); // reads the row from the file already
        outer.commit();
    }
    EXPECT_EQ(groups.recordCount(), 1);
    {
        auto gone = std::make_unique<Table>(db, "GRU075");
        Database::Transaction outer(db);
        gone->open();
        addGroup(*gone, "B");
        gone.reset();
        outer.commit(); // nothing left to place into
    }
    EXPECT_EQ(rowsInFile("GRU075"), 2);
}

TEST_F(DataTransactions, SeveralWritersJoinOnePost) {
    Table mov(db, "EST250");
    Table counter(db, "EST200");
    Table product(db, "PRO075");
    mov.open();
    counter.open();
    product.open();
    QStringList order;
    auto counterOwner = std::make_unique<QObject>();
    QObject productOwner;
    mov.addPostHook(counterOwner.get(), [&] {
        order << "counter";
        addGroup(counter, "A"); // CODPRO at position 0
    });
    mov.addPostHook(&productOwner, [&] {
        order << "product";
        addGroup(product, "A");
    });
    mov.setPostHook([&] { order << "legacy"; });
    mov.setPostHook([&] { order << "replaced"; });

    mov.insert();
    mov.fieldByName("CODPRO").setText("A");
    mov.fieldByName("SEQMOV").setText("1");
    mov.post();
    EXPECT_EQ(order, QStringList({"counter", "product", "replaced"}));
    EXPECT_EQ(counter.recordCount(), 1);
    EXPECT_EQ(product.recordCount(), 1);

    // A hook whose owner is gone no longer runs; a failing hook undoes all.
    counterOwner.reset();
    order.clear();
    mov.insert();
    mov.fieldByName("CODPRO").setText("B");
    mov.fieldByName("SEQMOV").setText("1");
    product.close();
    product.open();
    mov.removePostHooks(&productOwner);
    mov.addPostHook(&productOwner, [&] {
        order << "product";
        product.insert();
        product.field(0).setText("B");
        product.post();
    });
    mov.setPostHook([] { throw Error(QStringLiteral("recusado")); });
    EXPECT_THROW(mov.post(), Error);
    EXPECT_EQ(order, QStringList({"product"}));
    EXPECT_EQ(mov.state(), DataSet::State::Insert);
    EXPECT_EQ(product.recordCount(), 1) << "the product written by the hook went back";
    EXPECT_EQ(mov.recordCount(), 1);
    EXPECT_EQ(rowsInFile("EST250"), 1);
    EXPECT_EQ(rowsInFile("PRO075"), 1);
}

TEST_F(DataTransactions, EmptyResultWithComputedColumnsStillDescribesItsFields) {
    Query q(db);
    q.setSql({"select CODPRO, PREVEN*ESTATU - PRECUS*ESTATU from PRO075"});
    q.open();
    EXPECT_TRUE(q.isEmpty());
    ASSERT_EQ(q.fieldCount(), 2);
    EXPECT_EQ(q.field(0).type(), FieldType::Text);
    EXPECT_EQ(q.field(1).text(), "");
}

TEST_F(DataTransactions, ValuesReadDuringARolledBackTransactionAreReadAgain) {
    // More rows than a table reads at opening, so that the last ones are
    // read while the transaction runs.
    constexpr int kRows = 1200;
    const QString last = QStringLiteral("P%1").arg(kRows - 1, 5, 10, QChar(u'0'));
    Table products(db, "PRO075");
    products.open();
    {
        Database::Transaction tx(db);
        for (int i = 0; i < kRows; ++i) {
            products.insert();
            products.field(0).setText(QStringLiteral("P%1").arg(i, 5, 10, QChar(u'0')));
            products.fieldByName("ESTATU").setText("1");
            products.post();
        }
        tx.commit();
    }
    Table reader(db, "PRO075");
    reader.open();
    Query opened(db);
    {
        Database::Transaction tx(db);
        Query writer(db);
        writer.setSql({"select * from PRO075 where CODPRO = :c"});
        writer.setParam(0, "c", last);
        writer.open();
        writer.edit();
        writer.fieldByName("ESTATU").setText("99");
        writer.post();
        addGroup(products, "NOVO"); // a product row, posted in the transaction
        reader.last();
        EXPECT_EQ(reader.fieldByName("ESTATU").text(), "99") << "the transaction sees its write";
        opened.setSql({"select * from PRO075 order by 1"});
        opened.open();
        EXPECT_EQ(opened.recordCount(), kRows + 1);
    }
    EXPECT_EQ(reader.fieldByName("CODPRO").text(), last);
    EXPECT_EQ(reader.fieldByName("ESTATU").text(), "1");
    EXPECT_EQ(reader.textAt(kRows - 1, 8), "1");
    EXPECT_EQ(opened.recordCount(), kRows) << "a row the file does not have";
    EXPECT_EQ(products.recordCount(), kRows);
}

// A record posted into a large table or result, on the engine the run tests:
// it is placed after the rows not read yet without reading them, and every
// way of reaching it afterwards finds it there.

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "test_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;
using namespace Qt::StringLiterals;

namespace {

constexpr int kGroups = 1500; // a few chunks of keys

class PostingAtTheEnd : public ::testing::Test {
protected:
    PostingAtTheEnd() {
        Database::Transaction tx(*db);
        Command add(*db, u"insert into GRU075 (GRUEST) values (:vGRUEST)"_s);
        for (int i = 0; i < kGroups; ++i)
            add.bind(0, u"G%1"_s.arg(i, 5, 10, QChar(u'0'))).run();
        tx.commit();
        query.setSql({u"select * from GRU075 order by GRUEST"_s});
    }

    /// Both kinds of data set (rows by the table's key, and a query's
    /// result), each with the letter of its codes and the rows before them:
    /// the query opens on the table's posts too.
    struct Set {
        DataSet* ds;
        QString letter;
        int before;
    };
    std::vector<Set> sets(int postsEach) {
        return {{&table, u"Z"_s, kGroups}, {&query, u"Y"_s, kGroups + postsEach}};
    }

    static void post(DataSet& ds, const QString& code) {
        ds.insert();
        ds.field(0).setText(code);
        ds.post();
    }

    QTemporaryDir dir;
    std::unique_ptr<Database> db = teststore::openStore(dir.path());
    Table table{*db, u"GRU075"_s};
    Query query{*db};
};

TEST_F(PostingAtTheEnd, PostedRowsWaitAfterTheUnreadRowsAndAreFoundThere) {
    for (auto [ds, z, before] : sets(2)) {
        SCOPED_TRACE(ds->metaObject()->className());
        ds->open();
        const qsizetype known = ds->fetchedCount();
        ASSERT_LT(known, kGroups);
        post(*ds, z + u"A"_s);
        post(*ds, z + u"B"_s);
        EXPECT_EQ(ds->fetchedCount(), known) << "placing a post read the other rows";
        EXPECT_EQ(ds->field(0).text(), z + u"B"_s);
        EXPECT_EQ(ds->recNo(), -1);
        EXPECT_FALSE(ds->eof());

        // An insert given up shows the posted record again.
        ds->insert();
        ds->cancel();
        EXPECT_EQ(ds->field(0).text(), z + u"B"_s);

        // Going back counts the rows: the posts stand last, in their order.
        ds->prior();
        EXPECT_EQ(ds->recNo(), before);
        EXPECT_EQ(ds->field(0).text(), z + u"A"_s);
        EXPECT_EQ(ds->recordCount(), before + 2);
        EXPECT_EQ(ds->textAt(before + 1, 0), z + u"B"_s);
        EXPECT_EQ(ds->textAt(kGroups - 1, 0), u"G01499"_s);
        ds->close();
    }
}

TEST_F(PostingAtTheEnd, APostedRowCanBeFoundEditedAndDeletedBeforeTheRestIsRead) {
    for (auto [ds, z, before] : sets(2)) {
        SCOPED_TRACE(ds->metaObject()->className());
        ds->open();
        post(*ds, z + u"A"_s);
        ds->first();
        EXPECT_TRUE(ds->locate(u"GRUEST"_s, z.toLower() + u"a"_s));
        EXPECT_EQ(ds->recNo(), before);

        post(*ds, z + u"B"_s);
        ds->edit();
        ds->field(0).setText(z + u"C"_s);
        ds->post();
        EXPECT_EQ(ds->recNo(), before + 1);
        EXPECT_EQ(ds->textAt(before + 1, 0), z + u"C"_s);

        post(*ds, z + u"D"_s);
        ds->next();
        EXPECT_TRUE(ds->eof());
        EXPECT_EQ(ds->field(0).text(), z + u"D"_s);
        ds->remove();
        EXPECT_EQ(ds->recordCount(), before + 2);
        EXPECT_EQ(ds->field(0).text(), z + u"C"_s);
        ds->close();
    }
    // What the file holds is what the data sets showed.
    table.open();
    EXPECT_EQ(table.recordCount(), kGroups + 4);
    table.last();
    EXPECT_EQ(table.field(0).text(), u"YC"_s);
}

} // namespace

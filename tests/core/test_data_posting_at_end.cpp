// A record posted into a table or result not read to its end waits after the
// unread rows, which are not read for it, and is found there afterwards.

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "test_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;
using namespace Qt::StringLiterals;

TEST(PostingAtTheEnd, PostedRowsWaitAfterTheUnreadRowsAndAreFoundThere) {
    constexpr int kGroups = 1500; // a few chunks of keys
    QTemporaryDir dir;
    auto db = teststore::openStore(dir.path());
    {
        Database::Transaction tx(*db);
        Command add(*db, u"insert into GRU075 (GRUEST) values (:vGRUEST)"_s);
        for (int i = 0; i < kGroups; ++i)
            add.bind(0, u"G%1"_s.arg(i, 5, 10, QChar(u'0'))).run();
        tx.commit();
    }
    Table table(*db, u"GRU075"_s);
    Query query(*db);
    query.setSql({u"select * from GRU075 order by GRUEST"_s});
    const auto post = [](DataSet& ds, const QString& code) {
        ds.insert();
        ds.field(0).setText(code);
        ds.post();
    };
    // The query opens on the table's three rows left.
    for (auto [ds, z, before] : {std::tuple<DataSet*, QString, int>{&table, u"Z"_s, kGroups},
                                 {&query, u"Y"_s, kGroups + 3}}) {
        SCOPED_TRACE(z.toStdString());
        ds->open();
        const qsizetype known = ds->fetchedCount();
        for (const char* c : {"A", "B", "C", "D"})
            post(*ds, z + QLatin1String(c));
        EXPECT_EQ(ds->fetchedCount(), known) << "placing a post read the other rows";
        EXPECT_EQ(ds->recNo(), -1);
        ds->insert(); // given up: the posted record is current again
        ds->cancel();
        EXPECT_EQ(ds->field(0).text(), z + u"D"_s);
        ds->prior();
        EXPECT_EQ(ds->recNo(), before + 2);
        ds->edit();
        ds->field(0).setText(z + u"E"_s);
        ds->post();
        ds->next();
        ds->remove();
        EXPECT_EQ(ds->recordCount(), before + 3);
        EXPECT_EQ(ds->textAt(before + 2, 0), z + u"E"_s);
        EXPECT_EQ(ds->textAt(kGroups - 1, 0), u"G01499"_s);
        ds->first();
        EXPECT_TRUE(ds->locate(u"GRUEST"_s, z + u"b"_s));
        EXPECT_EQ(ds->recNo(), before + 1);
        ds->close();
    }
    table.open();
    EXPECT_EQ(table.recordCount(), kGroups + 6);
}

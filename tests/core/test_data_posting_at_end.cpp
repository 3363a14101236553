// Posting into a table or result not read to its end, and codes longer than
// every engine's key indexes hold, on the engine the run tests.

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "inventory/core/count_pool.h"
#include "test_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;
using namespace Qt::StringLiterals;

TEST(PostingAtTheEnd, PostedRowsWaitAfterTheUnreadRowsAndAreFoundThere) {
    constexpr int kGroups = 1500; // a few chunks of keys
    QTemporaryDir dir;
    auto db = teststore::openStore(dir.path());
    Database::Transaction tx(*db);
    Command add(*db, u"insert into GRU075 (GRUEST) values (:vGRUEST)"_s);
    for (int i = 0; i < kGroups; ++i)
        add.bind(0, u"G%1"_s.arg(i, 5, 10, QChar(u'0'))).run();
    tx.commit();
    Table table(*db, u"GRU075"_s);
    Query query(*db);
    query.setSql({u"select * from GRU075 order by GRUEST"_s});
    // The query opens on the table's three rows left.
    for (auto [ds, z, before] : {std::tuple<DataSet*, QString, int>{&table, u"Z"_s, kGroups},
                                 {&query, u"Y"_s, kGroups + 3}}) {
        ds->open();
        const qsizetype known = ds->fetchedCount();
        for (const char* c : {"A", "B", "C", "D"}) {
            ds->insert();
            ds->field(0).setText(z + QLatin1String(c));
            ds->post();
        }
        EXPECT_EQ(ds->fetchedCount(), known) << "placing a post read the other rows";
        EXPECT_EQ(ds->recNo(), -1);
        ds->prior();
        EXPECT_EQ(ds->recNo(), before + 2);
        ds->edit();
        ds->field(0).setText(z + u"E"_s);
        ds->post();
        ds->next();
        ds->remove(); // D
        EXPECT_EQ(ds->recordCount(), before + 3);
        EXPECT_EQ(ds->textAt(before + 2, 0), z + u"E"_s);
        ds->first();
        EXPECT_TRUE(ds->locate(u"GRUEST"_s, z + u"b"_s));
        EXPECT_EQ(ds->recNo(), before + 1);
        ds->close();
    }
}

TEST(CodeLength, LongerCodesAreRefusedNamingFieldAndTableOrLine) {
    QTemporaryDir dir;
    auto db = teststore::openStore(dir.path());
    for (const auto& [table, field] : {std::pair(u"PRO075"_s, u"CODPRO"_s),
                                       {u"GRU075"_s, u"GRUEST"_s},
                                       {u"EST260"_s, u"CODINV"_s}}) {
        Table t(*db, table);
        t.open();
        t.insert();
        t.fieldByName(field).setText(QString(255, u'x')); // the longest kept
        t.post();
        for (const bool editing : {false, true}) { // typed anew, changed
            editing ? t.edit() : t.insert();
            t.fieldByName(field).setText(QString(6000, u'y'));
            try {
                t.post();
                ADD_FAILURE() << field.toStdString();
            } catch (const Error& e) {
                EXPECT_EQ(e.message(),
                          u"O campo %1 de %2 aceita no máximo 255 caracteres; o "
                          u"valor informado tem 6000. Nada foi gravado."_s.arg(field, table));
            }
            t.cancel();
        }
    }
    // A collector line stops the import as a bad quantity does, the lines
    // before it kept.
    QFile f(dir.filePath(u"coletor.txt"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("A;1\nB;2\n" + QByteArray(5000, 'C') + ";3\nD;4\n");
    f.close();
    EXPECT_THROW(
        try { importCollectorFile(*db, f.fileName()); } catch (const ConvertError& e) {
            EXPECT_EQ(e.message(), u"Código de produto com 5000 caracteres: o campo CODPRO de "
                                   u"EST265 aceita no máximo 255.\nlinha 3 de coletor.txt"_s);
            throw;
        },
        ConvertError);
    Query pool(*db);
    pool.setSql({u"select CODPRO from EST265"_s});
    pool.open();
    EXPECT_EQ(pool.recordCount(), 2);
}

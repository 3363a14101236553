// Codes longer than every engine's key indexes hold are refused in plain
// words, the same on each engine, wherever they come from.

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

TEST(CodeLength, LongerCodesAreRefusedNamingFieldAndTableOrLine) {
    QTemporaryDir dir;
    auto db = teststore::openStore(dir.path());
    const auto rows = [&](const QString& table) {
        Query q(*db);
        q.setSql({u"select * from "_s + table});
        q.open();
        return q.recordCount();
    };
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
            EXPECT_THROW(
                try { t.post(); } catch (const Error& e) {
                    EXPECT_EQ(e.message(),
                              u"O campo %1 de %2 aceita no máximo 255 caracteres; o "
                              u"valor informado tem 6000. Nada foi gravado."_s.arg(field, table));
                    throw;
                },
                Error);
            t.cancel();
        }
        EXPECT_EQ(rows(table), 1);
    }

    // A collector line stops the import, as a bad quantity does; the lines
    // before it are kept.
    QFile f(dir.filePath(u"coletor.txt"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("A;1\nB;2\n" + QByteArray(5000, 'C') + ";3\nD;4\n");
    f.close();
    try {
        importCollectorFile(*db, f.fileName());
        ADD_FAILURE() << "a code of 5000 characters was imported";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), u"Código de produto com 5000 caracteres: o campo CODPRO de EST265 "
                               u"aceita no máximo 255.\nlinha 3 de coletor.txt"_s);
    }
    EXPECT_EQ(rows(u"EST265"_s), 2);
}

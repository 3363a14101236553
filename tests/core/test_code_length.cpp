// Codes longer than every engine's key indexes hold are refused in plain
// words, the same on each engine, wherever they come from.

#include "data/core/code_length.h"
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

namespace {

class CodeLength : public ::testing::Test {
protected:
    qsizetype rows(const QString& sql) {
        Query q(*db);
        q.setSql({sql});
        q.open();
        return q.recordCount();
    }

    QTemporaryDir dir;
    std::unique_ptr<Database> db = teststore::openStore(dir.path());
};

TEST_F(CodeLength, RegistersRefuseALongerCodeNamingItsFieldAndKeepTheLimit) {
    struct Case {
        const char* table;
        const char* field;
    };
    for (const Case c : {Case{"PRO075", "CODPRO"}, {"GRU075", "GRUEST"}, {"EST260", "CODINV"}}) {
        SCOPED_TRACE(c.table);
        Table t(*db, QLatin1String(c.table));
        t.open();
        const QString longest(kMaxCodeLength, u'x');
        t.insert();
        t.fieldByName(QLatin1String(c.field)).setText(longest);
        t.post();
        EXPECT_EQ(t.fieldByName(QLatin1String(c.field)).text(), longest);

        // Typed anew, and changed into a longer one: refused, nothing kept.
        for (const bool editing : {false, true}) {
            if (editing)
                t.edit();
            else
                t.insert();
            t.fieldByName(QLatin1String(c.field)).setText(QString(6000, u'y'));
            try {
                t.post();
                ADD_FAILURE() << "a code of 6000 characters was taken";
            } catch (const Error& e) {
                EXPECT_EQ(e.message(),
                          u"O campo %1 de %2 aceita no máximo 255 caracteres; o valor informado "
                          u"tem 6000. Nada foi gravado."_s.arg(QLatin1String(c.field),
                                                               QLatin1String(c.table)));
            }
            t.cancel();
        }
        EXPECT_EQ(rows(u"select * from %1"_s.arg(QLatin1String(c.table))), 1);
        EXPECT_EQ(rows(u"select * from %1 where %2 = '%3'"_s.arg(QLatin1String(c.table),
                                                                 QLatin1String(c.field), longest)),
                  1);
    }
}

TEST_F(CodeLength, ACollectorLineWithALongerCodeStopsTheImportNamingTheLine) {
    const QString path = dir.filePath(u"coletor.txt"_s);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("A;1\nB;2\n" + QByteArray(5000, 'C') + ";3\nD;4\n");
    f.close();
    try {
        importCollectorFile(*db, path);
        FAIL() << "a code of 5000 characters was imported";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), u"Código de produto com 5000 caracteres: o campo CODPRO de EST265 "
                               u"aceita no máximo 255.\nlinha 3 de coletor.txt"_s);
    }
    // The lines before it are kept, as before a bad quantity.
    EXPECT_EQ(rows(u"select * from EST265 where CODPRO in ('A', 'B')"_s), 2);
    EXPECT_EQ(rows(u"select * from EST265"_s), 2);
}

} // namespace

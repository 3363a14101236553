#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "reports/core/line_list.h"
#include "reports/core/search_exports.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace orvela;
using namespace Qt::StringLiterals;

TEST(CsvFormulas, OnlyTrueNumbersPassUnguarded) {
    // A number column holding a number: unchanged, byte for byte.
    for (const QString& number : {u"-4"_s, u"12,5"_s, u"-0,3333"_s, u"1,5E20"_s, u"1E-6"_s})
        EXPECT_EQ(csvField(number, false), number);
    // The same column holding text another program stored there.
    EXPECT_EQ(csvField(u"=1+1"_s, false), u"'=1+1"_s);
    EXPECT_EQ(csvField(u"=HYPERLINK(\"http://x\";\"y\")"_s, false),
              u"\"'=HYPERLINK(\"\"http://x\"\";\"\"y\"\")\""_s);
    EXPECT_EQ(csvField(u"+1+1"_s, false), u"'+1+1"_s);
    EXPECT_EQ(csvField(u"@SUM(1)"_s, false), u"'@SUM(1)"_s);
    EXPECT_EQ(csvField(u"-"_s, false), u"'-"_s);
    // Blanks, tabs and line breaks before the sign, in any column.
    EXPECT_EQ(csvField(u" =1+1"_s, true), u"' =1+1"_s);
    EXPECT_EQ(csvField(u"\t@x"_s, false), u"'\t@x"_s);
    EXPECT_EQ(csvField(u"\r-2+3"_s, true), u"\"'\r-2+3\""_s);
    EXPECT_EQ(csvField(u" -4"_s, false), u"' -4"_s);
    // Texts that only contain a sign further on, and dates, stay as they are.
    EXPECT_EQ(csvField(u"a=b"_s, true), u"a=b"_s);
    EXPECT_EQ(csvField(u"05/01/2024"_s, false), u"05/01/2024"_s);
}

TEST(CsvFormulas, ProductExportGuardsFormulasStoredInNumberColumns) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"ORVELA.mdb"_s);
    {
        Database db(path, Regional::brazilian());
        Table products(db, u"PRO075"_s);
        products.open();
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(u"X1"_s);
        products.fieldByName(u"DESPRO"_s).setText(u"Produto"_s);
        products.fieldByName(u"ESTATU"_s).setText(u"-4"_s);
        products.post();
    }
    // Another program writes text into the number columns.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other,
                           "UPDATE PRO075 SET PRECUS = '=HYPERLINK(\"http://x\",\"y\")', "
                           "ESTMAX = '=1+1', PREVEN = ' +2+3', LOCEST = '\t=1'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);

    Database db(path, Regional::brazilian());
    Query result(db);
    result.setSql({u"select * from PRO075 order by 1"_s});
    result.open();
    const QStringList lines = productSearchExport(result).lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1],
              u"X1;Produto;;'\t=1;\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\";' +2+3;;'=1+1;-4"_s);
}

#include "data/core/app_data.h"
#include "data/core/errors.h"
#include "movements/core/recalculation.h"
#include "test_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;
using namespace Qt::StringLiterals;

namespace {

struct Row {
    const char* direction;
    const char* quantity;
    const char* value;
    const char* average;
    const char* balance;
};

class RecalculationTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AppData data{teststore::openStore(dir.path())};

    void addProduct(const QString& code, const QString& balance) {
        Table& products = data.ADOTable_PRO075;
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(code);
        products.fieldByName(u"PRECUS"_s).setText(u"7"_s);
        products.fieldByName(u"PREVEN"_s).setText(u"9"_s);
        products.fieldByName(u"ESTATU"_s).setText(balance);
        products.post();
    }

    void store(const QString& code, std::initializer_list<Row> rows, int firstSeq = 1) {
        Table& movements = data.ADOTable_EST250;
        int seq = firstSeq;
        for (const Row& r : rows) {
            movements.append();
            const std::pair<const char*, QString> fields[] = {
                {"CODPRO", code},
                {"SEQMOV", QString::number(seq++)},
                {"ENTSAI", QString::fromUtf8(r.direction)},
                {"TIPMOV", u"Movimento"_s},
                {"QTDMOV", QLatin1String(r.quantity)},
                {"VLRMOV", QLatin1String(r.value)},
                {"PREMED", QLatin1String(r.average)},
                {"ESTATU", QLatin1String(r.balance)}};
            for (const auto& [name, text] : fields)
                movements.fieldByName(QLatin1String(name)).setText(text);
            movements.post();
        }
    }

    /// One column of the product's stored movements, by sequence, joined by blanks.
    std::string column(const QString& code, const char* name) {
        Query q(data.db());
        q.setSql({u"select * from EST250 where CODPRO = :c order by SEQMOV"_s});
        q.setParam(0, u"c"_s, code);
        q.open();
        QStringList texts;
        for (q.first(); !q.eof(); q.next())
            texts << q.fieldByName(QLatin1String(name)).text();
        return texts.join(u' ').toStdString();
    }

    std::string product(const QString& code, const char* name) {
        Query q(data.db());
        q.setSql({u"select * from PRO075 where CODPRO = :c"_s});
        q.setParam(0, u"c"_s, code);
        q.open();
        return q.fieldByName(QLatin1String(name)).text().toStdString();
    }
};

const QString P = u"P1"_s;

} // namespace

TEST_F(RecalculationTest, ReplaysTheWorkedHistoryWithItsOwnRules) {
    addProduct(P, u"99"_s);
    // As the posting stored them: the last exit followed a zero balance.
    store(P, {{"Entrada", "10", "50", "5", "10"},
              {"Entrada", "10", "70", "6", "20"},
              {"Saída", "5", "40", "6", "15"},
              {"Entrada", "5", "30", "6", "20"},
              {"Saída", "20", "200", "6", "0"},
              {"Saída", "2", "20", "0", "-2"}});

    const RecalculationResult result = recalculateBalance(data.db(), P);
    EXPECT_EQ(column(P, "ESTATU"), "10 20 15 20 0 -2");
    EXPECT_EQ(column(P, "PREMED"), "5 6 6 6 6 6");
    EXPECT_EQ(result.movements, 6);
    EXPECT_EQ(result.rewritten, 1); // only the row that changed
    EXPECT_TRUE(result.productUpdated);
    EXPECT_EQ(product(P, "ESTATU"), "-2");
    EXPECT_EQ(product(P, "PRECUS") + '/' + product(P, "PREVEN"), "7/9");

    EXPECT_EQ(recalculateBalance(data.db(), P).rewritten, 0);
}

TEST_F(RecalculationTest, EmptyValueBecomesOneAndAnotherDirectionKeepsItsStoredValues) {
    addProduct(P, u"0"_s);
    store(P, {{"Entrada", "10", "50", "", ""},
              {"Entrada", "10", "", "", ""},
              {"Transferência", "4", "8", "3", "7"},
              {"Saída", "2", "9", "", ""},
              {"Entrada", "5", "15", "", ""}});
    recalculateBalance(data.db(), P);
    EXPECT_EQ(column(P, "VLRMOV"), "50 1 8 9 15");
    EXPECT_EQ(column(P, "ESTATU"), "10 20 7 5 10");
    EXPECT_EQ(column(P, "PREMED"), "5 1 3 3 3");

    // The second run averages with the stored 1.
    recalculateBalance(data.db(), P);
    EXPECT_EQ(column(P, "PREMED"), "5 2,55 3 3 3");
}

TEST_F(RecalculationTest, EmptyStoredBalanceOrAverageCountsAsZeroInsteadOfStopping) {
    addProduct(P, u"0"_s);
    // An old row of another direction with nothing stored: the history goes
    // on from 0 rather than stopping on a conversion error.
    store(P, {{"Entrada", "4", "8", "", ""},
              {"Transferência", "1", "1", "", ""},
              {"Entrada", "2", "6", "", ""},
              {"Transferência", "1", "1", "5", ""},
              {"Saída", "1", "1", "", ""}});
    const RecalculationResult result = recalculateBalance(data.db(), P);
    EXPECT_EQ(column(P, "ESTATU"), "4  2  -1");
    EXPECT_EQ(column(P, "PREMED"), "2  3 5 5");
    EXPECT_EQ(result.balance, -1);
    EXPECT_EQ(product(P, "ESTATU"), "-1");
}

TEST_F(RecalculationTest, ZeroDivisorsKeepAnAverage) {
    addProduct(P, u"0"_s);
    store(P, {{"Entrada", "0", "10", "", ""},
              {"Saída", "3", "12", "", ""},
              {"Entrada", "3", "15", "", ""},
              {"Entrada", "0", "7", "", ""}});
    recalculateBalance(data.db(), P);
    EXPECT_EQ(column(P, "ESTATU"), "0 -3 0 0");
    EXPECT_EQ(column(P, "PREMED"), "0 0 5 5");
}

TEST_F(RecalculationTest, WhichProductAndWhichRows) {
    addProduct(u"ABC"_s, u"5"_s);
    addProduct(u"NONE"_s, u"5"_s);
    store(u"abc"_s, {{"Entrada", "3", "3", "", ""}});
    store(u"B"_s, {{"Entrada", "1", "1", "", ""}}, 10);
    store(u"B"_s, {{"Entrada", "1", "1", "", ""}}, 9);

    EXPECT_FALSE(recalculateBalance(data.db(), {}).ran);
    EXPECT_EQ(column(u"abc"_s, "ESTATU"), "");

    // Another letter case: its movements are recalculated, the product is not touched.
    EXPECT_FALSE(recalculateBalance(data.db(), u"abc"_s).productUpdated);
    EXPECT_EQ(column(u"abc"_s, "ESTATU"), "3");
    EXPECT_EQ(product(u"ABC"_s, "ESTATU"), "5");

    EXPECT_EQ(recalculateBalance(data.db(), u"NONE"_s).movements, 0);
    EXPECT_EQ(product(u"NONE"_s, "ESTATU"), "0");

    EXPECT_EQ(recalculateBalance(data.db(), u"B"_s).balance, 2);
    EXPECT_EQ(column(u"B"_s, "PREMED"), "1 1");

    Query all(data.db());
    loadRecalculationList(all);
    QStringList order;
    for (all.first(); !all.eof(); all.next())
        order << all.field(0).text() + all.field(1).text();
    EXPECT_EQ(order.join(u' ').toStdString(), "B9 B10 abc1");
}

TEST_F(RecalculationTest, AFailingRowLeavesEveryRowAsItWas) {
    addProduct(P, u"99"_s);
    store(P, {{"Entrada", "10", "50", "1", "1"},
              {"Entrada", "10", "70", "1", "1"},
              {"Saída", "5", "40", "1", "1"}});
    // A quantity that is not a number, as another program may have left it.
    Table& movements = data.ADOTable_EST250;
    movements.last();
    movements.edit();
    movements.fieldByName(u"QTDMOV"_s).setValue(u"cinco"_s);
    movements.post();

    try {
        recalculateBalance(data.db(), P);
        FAIL() << "recalculated over a bad quantity";
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'cinco' is not a valid floating point value");
    }
    EXPECT_EQ(column(P, "ESTATU"), "1 1 1");
    EXPECT_EQ(column(P, "PREMED"), "1 1 1");
    EXPECT_EQ(product(P, "ESTATU"), "99");
    EXPECT_FALSE(data.db().inTransaction());
}

TEST_F(RecalculationTest, AnEntryOntoANegativeBalanceTakesItsUnitValueAsThePostingDoes) {
    addProduct(P, u"0"_s);
    // The posting's values for this history (see its own test), but for the
    // first exit's value.
    store(P, {{"Saída", "3", "60", "0", "-3"},
              {"Entrada", "1", "10", "10", "-2"},
              {"Entrada", "4", "48", "12", "2"},
              {"Entrada", "2", "28", "13", "4"}});
    const RecalculationResult result = recalculateBalance(data.db(), P);
    EXPECT_EQ(column(P, "ESTATU"), "-3 -2 2 4");
    // The first exit is valued at its own unit price here; the entry after
    // it takes its unit value, never a negative average; back above zero the
    // weighted average holds again: (48 + -2 x 10) / 2.
    EXPECT_EQ(column(P, "PREMED"), "20 10 14 14"); // not (10 + -3 x 20) / -2 = 25
    EXPECT_EQ(result.balance, 4);
}

// Stored numbers count as their texts read, 15 significant digits, and so
// does every computed one: a quantity stored as 0.1 + 0.2 is 0,3.
TEST_F(RecalculationTest, NumbersCountAsTheirTextsRead) {
    addProduct(P, u"0"_s);
    Table& movements = data.ADOTable_EST250;
    const struct {
        const char* direction;
        double quantity;
    } rows[] = {{"Entrada", 0.1 + 0.2}, {"Entrada", 1.0 / 3}, {"Saída", 1.0 / 3}};
    int seq = 0;
    for (const auto& r : rows) {
        movements.append();
        movements.fieldByName(u"CODPRO"_s).setText(P);
        movements.fieldByName(u"SEQMOV"_s).setValue(++seq);
        movements.fieldByName(u"ENTSAI"_s).setText(QString::fromUtf8(r.direction));
        movements.fieldByName(u"QTDMOV"_s).setValue(r.quantity);
        movements.fieldByName(u"VLRMOV"_s).setValue(1.0);
        movements.post();
    }
    recalculateBalance(data.db(), P);
    EXPECT_EQ(column(P, "ESTATU"), "0,3 0,633333333333333 0,3");
    EXPECT_EQ(column(P, "PREMED"), "3,33333333333333 3,15789473684211 3,15789473684211");
    EXPECT_EQ(product(P, "ESTATU"), "0,3");
    EXPECT_EQ(recalculateBalance(data.db(), P).rewritten, 0);
}

// Stock alerts, a product's history for its chart, and the shelf labels'
// rules, over a real database file.

#include "data/core/database.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "expected_files.h"
#include "queries/core/product_history.h"
#include "queries/core/shelf_labels.h"
#include "queries/core/stock_alerts.h"
#include "test_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

class GlanceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Database> store = teststore::openStore(dir.path());
    Database& db = *store;
    Table products{db, u"PRO075"_s};

    void SetUp() override { products.open(); }

    /// code, description, group, minimum, maximum, balance ("" for none)
    void product(const QString& code, const QString& description, const QString& group,
                 const QString& minimum, const QString& maximum, const QString& balance) {
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(code);
        products.fieldByName(u"DESPRO"_s).setText(description);
        products.fieldByName(u"GRUEST"_s).setText(group);
        products.fieldByName(u"ESTMIN"_s).setText(minimum);
        products.fieldByName(u"ESTMAX"_s).setText(maximum);
        products.fieldByName(u"ESTATU"_s).setText(balance);
        products.fieldByName(u"PREVEN"_s).setText(u"12,9"_s);
        products.post();
    }

    void setBalance(const QString& code, const QString& balance) {
        ASSERT_TRUE(products.locate(u"CODPRO"_s, code));
        products.edit();
        products.fieldByName(u"ESTATU"_s).setText(balance);
        products.post();
    }

    QStringList listedCodes(Query& list) {
        QStringList codes;
        for (list.first(); !list.eof(); list.next())
            codes << list.field(0).text();
        return codes;
    }
};

TEST_F(GlanceTest, AlertCountFollowsBalancesAcrossTheMinimumBothWays) {
    EXPECT_EQ(countStockAlerts(db), 0);
    EXPECT_EQ(stockAlertText(0), QString());
    product(u"1"_s, u"Parafuso"_s, u"Ferragens"_s, u"10"_s, u"50"_s, u"10"_s);
    product(u"2"_s, u"Porca"_s, u"Ferragens"_s, u"5"_s, u"20"_s, u"4,99"_s);
    EXPECT_EQ(countStockAlerts(db), 1); // at the minimum is not below it
    setBalance(u"1"_s, u"9,5"_s);
    EXPECT_EQ(countStockAlerts(db), 2);
    EXPECT_EQ(stockAlertText(2), u"2 produtos abaixo do estoque mínimo"_s);
    setBalance(u"2"_s, u"30"_s);
    EXPECT_EQ(countStockAlerts(db), 1);
    EXPECT_EQ(stockAlertText(1), u"1 produto abaixo do estoque mínimo"_s);
    // A missing balance reads as 0, below a minimum of 3; a missing minimum
    // reads as 0, which a missing balance is not below.
    product(u"3"_s, u"Arruela"_s, u"Ferragens"_s, u"3"_s, u"9"_s, QString());
    product(u"4"_s, u"Prego"_s, u"Ferragens"_s, QString(), QString(), QString());
    EXPECT_EQ(countStockAlerts(db), 2);
}

TEST_F(GlanceTest, AlertListIsOrderedByHowFarBelowTheMinimumWithTheOrderToPlace) {
    product(u"A"_s, u"Meio"_s, u"G1"_s, u"10"_s, u"40"_s, u"5"_s);         // 0,5
    product(u"B"_s, u"Quase zerado"_s, u"G1"_s, u"10"_s, u"40"_s, u"2"_s); // 0,2
    product(u"C"_s, u"Negativo sem mínimo"_s, u"G2"_s, u"0"_s, u"0"_s, u"-3"_s);
    product(u"D"_s, u"Folgado"_s, u"G2"_s, u"5"_s, u"10"_s, u"8"_s);
    product(u"E"_s, u"Máximo abaixo"_s, u"G2"_s, u"10"_s, u"1"_s, u"4"_s); // 0,4
    Query list(db);
    loadStockAlerts(list);
    EXPECT_EQ(listedCodes(list), (QStringList{u"C"_s, u"B"_s, u"E"_s, u"A"_s}));
    ASSERT_EQ(list.fieldCount(), 7);
    list.first();
    list.next(); // B: order up to the maximum
    EXPECT_EQ(list.field(6).text(), u"38"_s);
    list.next(); // E: a maximum below the balance orders nothing
    EXPECT_EQ(list.field(6).text(), u"0"_s);
}

TEST_F(GlanceTest, AlertExportsAreWrittenAsTheOtherExports) {
    product(u"7891"_s, u"Cola <forte> & rápida"_s, u"Colas;Adesivos"_s, u"10"_s, u"25,5"_s,
            u"2,5"_s);
    product(u"=1+1"_s, u"Fita \"larga\""_s, u"Fitas"_s, u"4"_s, u"8"_s, u"3"_s);
    Query list(db);
    loadStockAlerts(list);
    const QString out = dir.filePath(u"out"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    expectFile(writeStockAlertReport(list, out), "stock_alerts.html");
    expectFile(writeStockAlertExport(list, out), "stock_alerts.csv");
}

TEST_F(GlanceTest, HistoryIsReadInSequenceWithDatesThatNeverGoBack) {
    Table movements(db, u"EST250"_s);
    movements.open();
    const char* rows[][6] = {{"P", "2", "", "Saída", "3", "7"},
                             {"P", "1", "05/03/2024", "Entrada", "10", "10"},
                             {"P", "3", "01/03/2024", "Entrada", "5", "12"},
                             {"Q", "1", "01/01/2024", "Entrada", "1", "1"}};
    for (const auto& r : rows) {
        movements.append();
        movements.fieldByName(u"CODPRO"_s).setText(QString::fromUtf8(r[0]));
        movements.fieldByName(u"SEQMOV"_s).setText(QString::fromUtf8(r[1]));
        movements.fieldByName(u"DATMOV"_s).setText(QString::fromUtf8(r[2]));
        movements.fieldByName(u"ENTSAI"_s).setText(QString::fromUtf8(r[3]));
        movements.fieldByName(u"QTDMOV"_s).setText(QString::fromUtf8(r[4]));
        movements.fieldByName(u"ESTATU"_s).setText(QString::fromUtf8(r[5]));
        movements.post();
    }
    const std::vector<HistoryPoint> history = readProductHistory(db, u"P"_s);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].sequence, 1);
    EXPECT_TRUE(history[0].entry);
    EXPECT_FALSE(history[1].entry);
    EXPECT_EQ(history[1].balance, 7);
    const QDate march5(2024, 3, 5);
    for (const HistoryPoint& p : history)
        EXPECT_EQ(p.date, march5); // the missing and the earlier date take the one before
    EXPECT_TRUE(readProductHistory(db, u"X"_s).empty());
}

TEST(HistoryReduction, KeepsEndsAndEveryBucketsExtremesWithinTheTarget) {
    std::vector<HistoryPoint> points;
    const QDate start(2020, 1, 1);
    for (int i = 0; i < 100000; ++i) {
        HistoryPoint p;
        p.date = start.addDays(i / 40);
        p.sequence = i + 1;
        p.balance =
            1000 * std::sin(i / 700.0) + (i % 97 == 0 ? 5000 : 0) - (i % 89 == 0 ? 4000 : 0);
        points.push_back(p);
    }
    points[12345].balance = 99999;  // the one highest
    points[77777].balance = -99999; // the one lowest
    const std::vector<qsizetype> kept = reduceHistory(points, 2000);
    ASSERT_LE(kept.size(), 2000u);
    ASSERT_GE(kept.size(), 1000u);
    EXPECT_EQ(kept.front(), 0);
    EXPECT_EQ(kept.back(), 99999);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_TRUE(std::adjacent_find(kept.begin(), kept.end()) == kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), 12345), kept.end());
    EXPECT_NE(std::find(kept.begin(), kept.end(), 77777), kept.end());
    // No peak or trough of the full history is lost at the chart's width:
    // around any stretch (one bucket either side) a kept point reaches its
    // highest and its lowest balance.
    const qsizetype bucket = (100000 - 2) / ((2000 - 2) / 3) + 1;
    auto byBalance = [](const HistoryPoint& a, const HistoryPoint& b) {
        return a.balance < b.balance;
    };
    for (qsizetype from = bucket; from + 3 * bucket < 99999; from += bucket) {
        const auto [low, high] =
            std::minmax_element(points.begin() + from, points.begin() + from + bucket, byBalance);
        double keptHigh = -1e300, keptLow = 1e300;
        for (qsizetype i : kept) {
            if (i >= from - bucket && i < from + 2 * bucket) {
                keptHigh = std::max(keptHigh, points[size_t(i)].balance);
                keptLow = std::min(keptLow, points[size_t(i)].balance);
            }
        }
        EXPECT_GE(keptHigh, high->balance) << from;
        EXPECT_LE(keptLow, low->balance) << from;
    }
    // Few points: all of them.
    points.resize(30);
    EXPECT_EQ(reduceHistory(points, 2000).size(), 30u);
}

TEST(ShelfLabelRules, EanOnlyForEightOrThirteenDigitsWithTheirCheckDigit) {
    EXPECT_EQ(labelSymbology(u"7891234567895"_s), LabelSymbology::Ean13);
    EXPECT_EQ(labelSymbology(u"7891234567890"_s), LabelSymbology::Code128); // wrong check digit
    EXPECT_EQ(labelSymbology(u"96385074"_s), LabelSymbology::Ean8);
    EXPECT_EQ(labelSymbology(u"96385075"_s), LabelSymbology::Code128);
    EXPECT_EQ(labelSymbology(u"789123456789"_s), LabelSymbology::Code128); // 12 digits
    EXPECT_EQ(labelSymbology(u"78912345678A5"_s), LabelSymbology::Code128);
    EXPECT_EQ(labelSymbology(u"PAR-10"_s), LabelSymbology::Code128);
    EXPECT_EQ(labelSymbology(QString()), LabelSymbology::Code128);
    EXPECT_EQ(labelPrice(12.9, Regional::brazilian()), u"R$ 12,90"_s);
    EXPECT_EQ(labelPrice(QVariant(), Regional::brazilian()), QString());
}

} // namespace

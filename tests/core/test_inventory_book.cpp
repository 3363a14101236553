#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "reports/core/bloco_h.h"
#include "reports/core/inventory_book.h"
#include "reports/core/stock_position.h"
#include "test_store.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

using namespace orvela;
using namespace Qt::StringLiterals;

namespace {

using Fields = std::initializer_list<std::pair<const char*, QString>>;

const QDate kDate(2024, 12, 31);

class InventoryBookTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Database> store = teststore::openStore(dir.path());
    Database& db = *store;
    Table company{db, u"EMP001"_s};
    Table products{db, u"PRO075"_s};
    Table movements{db, u"EST250"_s};

    void SetUp() override {
        for (Table* t : {&company, &products, &movements})
            t->open();
        insert(company, {{"NOMEMP", u"Ferragens <Silva> & Cia"_s},
                         {"CNPCPF", u"12.345.678/0001-90"_s},
                         {"SIGUFS", u"SP"_s}});
        product(u"A"_s, u"Arruela"_s, u"G1"_s, u"KG"_s);
        product(u"B"_s, u"Bucha"_s, u"G1"_s, {});
        product(u"C"_s, u"Sem movimento"_s, u"G2"_s, u"UN"_s);
        product(u"D"_s, u"Negativo"_s, u"G2"_s, u"UN"_s);
        product(u"E"_s, u"Peça | ação 中"_s, u"G2"_s, u"PC"_s);
        product(u"F"_s, u"Só depois"_s, u"G2"_s, u"UN"_s);

        // On, before and after the date.
        movement(u"A"_s, 1, u"10/12/2024"_s, u"Entrada"_s, u"2,5"_s, u"10"_s);
        movement(u"A"_s, 2, u"31/12/2024"_s, u"Saída"_s, u"2,5"_s, u"4"_s);
        movement(u"A"_s, 3, u"02/01/2025"_s, u"Entrada"_s, u"3"_s, u"20"_s);
        // An adjustment, then a later number dated after the date and a
        // backdated one: the highest number up to the date counts.
        movement(u"B"_s, 1, u"01/06/2024"_s, u"Entrada"_s, u"1,333333"_s, u"3"_s);
        movement(u"B"_s, 2, u"15/06/2024"_s, u"Entrada"_s, u"1,333333"_s, u"5"_s, u"Acerto"_s);
        movement(u"B"_s, 3, u"05/01/2025"_s, u"Saída"_s, u"1,333333"_s, u"1"_s);
        movement(u"B"_s, 4, u"30/11/2024"_s, u"Entrada"_s, u"1,5"_s, u"7"_s);
        movement(u"D"_s, 1, u"01/03/2024"_s, u"Saída"_s, u"4"_s, u"-2"_s);
        movement(u"E"_s, 1, u"31/12/2024"_s, u"Entrada"_s, u"0,125"_s, u"3"_s);
        movement(u"F"_s, 1, u"01/02/2025"_s, u"Entrada"_s, u"1"_s, u"9"_s);
    }

    void insert(Table& table, Fields fields) {
        table.append();
        for (const auto& [name, text] : fields)
            table.fieldByName(QLatin1String(name)).setText(text);
        table.post();
    }
    void product(const QString& code, const QString& description, const QString& group,
                 const QString& unit) {
        insert(products, {{"CODPRO", code},
                          {"DESPRO", description},
                          {"GRUEST", group},
                          {"UNIPRO", unit},
                          {"ESTATU", u"99"_s}});
    }
    void movement(const QString& code, int seq, const QString& date, const QString& direction,
                  const QString& average, const QString& balance,
                  const QString& type = u"Movimento"_s) {
        insert(movements, {{"CODPRO", code},
                           {"SEQMOV", QString::number(seq)},
                           {"DATMOV", date},
                           {"ENTSAI", direction},
                           {"TIPMOV", type},
                           {"QTDMOV", u"1"_s},
                           {"VLRMOV", u"1"_s},
                           {"PREMED", average},
                           {"ESTATU", balance}});
    }

    std::map<QString, StockPosition> byCode(const std::vector<StockPosition>& rows) {
        std::map<QString, StockPosition> out;
        for (const StockPosition& p : rows)
            out[p.code] = p;
        return out;
    }
};

/// The fields of one record line "|A|B|": {"A", "B"}; empty when the line
/// does not start and end with "|".
QStringList fieldsOf(const QString& line) {
    if (line.size() < 2 || !line.startsWith(u'|') || !line.endsWith(u'|'))
        return {};
    return line.mid(1, line.size() - 2).split(u'|');
}

QStringList readLatin1Lines(const QString& path, bool* crlf) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    *crlf = bytes.endsWith("\r\n") && bytes.count("\r\n") == bytes.count('\n');
    QStringList lines = QString::fromLatin1(bytes).split(u"\r\n"_s);
    lines.removeLast();
    return lines;
}

qint64 centsOf(const QString& value) {
    QString digits = value;
    EXPECT_EQ(value.indexOf(u','), value.size() - 3) << value.toStdString();
    digits.remove(u',');
    return digits.toLongLong();
}

} // namespace

TEST_F(InventoryBookTest, PositionAtADateTakesTheHighestNumberDatedUpToIt) {
    auto rows = byCode(stockPositionAt(db, kDate));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_DOUBLE_EQ(rows[u"A"_s].quantity, 4); // the exit on the date counts, the entry after not
    EXPECT_DOUBLE_EQ(rows[u"A"_s].averagePrice, 2.5);
    EXPECT_DOUBLE_EQ(rows[u"B"_s].quantity, 7); // number 4, backdated, beats the adjustment
    EXPECT_DOUBLE_EQ(rows[u"B"_s].averagePrice, 1.5);
    EXPECT_FALSE(rows[u"C"_s].hasMovement);
    EXPECT_DOUBLE_EQ(rows[u"C"_s].quantity, 0); // not the register's 99
    EXPECT_DOUBLE_EQ(rows[u"D"_s].quantity, -2);
    EXPECT_DOUBLE_EQ(rows[u"E"_s].value(), 0.375);
    EXPECT_DOUBLE_EQ(rows[u"F"_s].quantity, 0);

    // A day earlier: A's exit is not yet there; B had only its adjustment.
    rows = byCode(stockPositionAt(db, QDate(2024, 11, 29)));
    EXPECT_DOUBLE_EQ(rows[u"A"_s].quantity, 0);
    EXPECT_DOUBLE_EQ(rows[u"B"_s].quantity, 5);
    EXPECT_DOUBLE_EQ(rows[u"B"_s].averagePrice, 1.333333);

    // The group filter, ordered by code within the group.
    QStringList codes;
    for (const StockPosition& p : stockPositionAt(db, kDate, u"G2"_s))
        codes << p.code;
    EXPECT_EQ(codes, (QStringList{u"C"_s, u"D"_s, u"E"_s, u"F"_s}));
}

TEST_F(InventoryBookTest, BookTotalsAreSumsOfThePrintedLines) {
    const InventoryBook book = inventoryBook(db, kDate);
    // A 4 x 2,5 = 10,00; B 7 x 1,5 = 10,50; E 3 x 0,125 = 0,375 -> 0,38.
    EXPECT_EQ(book.totalCents, 2088);
    EXPECT_EQ(book.items, 3);
    ASSERT_EQ(book.groups.size(), 2u);
    EXPECT_EQ(book.groups[0].name, u"G1"_s);
    EXPECT_EQ(book.groups[0].totalCents, 2050);
    EXPECT_EQ(book.groups[1].totalCents, 38);
    ASSERT_EQ(book.negative.size(), 1u);
    EXPECT_EQ(book.negative[0].code, u"D"_s);

    const QString html = book.doc.lines().join(u'\n');
    EXPECT_TRUE(html.contains(u"Ferragens &lt;Silva&gt; &amp; Cia"_s));
    EXPECT_TRUE(html.contains(u"31/12/2024"_s));
    EXPECT_TRUE(html.contains(u"<B>Total do grupo G1: </B>"_s));
    EXPECT_TRUE(html.contains(u"\n20,88\n"_s));
    EXPECT_TRUE(html.contains(u"saldo negativo: corrija antes de entregar"_s));
    // Products with nothing at the date are not rows of the book.
    for (const QString& absent : {u"Sem movimento"_s, u"Só depois"_s})
        EXPECT_FALSE(html.contains(absent)) << absent.toStdString();

    const InventoryBook g2 = inventoryBook(db, kDate, u"G2"_s);
    EXPECT_EQ(g2.totalCents, 38);
    EXPECT_TRUE(g2.doc.lines().join(u'\n').contains(u"\n0,38\n"_s));
}

TEST_F(InventoryBookTest, FiscalFilesParseBackConsistently) {
    const FiscalInventory files = fiscalInventory(stockPositionAt(db, kDate), kDate, u"01"_s);
    ASSERT_EQ(files.negative.size(), 1u);
    const QStringList paths = writeFiscalInventory(files, kDate, dir.path());
    ASSERT_EQ(paths.size(), 2);

    bool crlf = false;
    const QStringList h = readLatin1Lines(paths[0], &crlf);
    EXPECT_TRUE(crlf);
    const QStringList zero = readLatin1Lines(paths[1], &crlf);
    EXPECT_TRUE(crlf);

    const std::map<QString, int> fieldCount = {{u"H001"_s, 2}, {u"H005"_s, 4}, {u"H010"_s, 11},
                                               {u"H990"_s, 2}, {u"0190"_s, 3}, {u"0200"_s, 13}};
    QStringList items;
    QSet<QString> itemUnits, declaredItems, declaredUnits;
    qint64 sum = 0, declared = -1;
    int lineCount = -1;
    for (const QString& line : h + zero) {
        const QStringList f = fieldsOf(line);
        ASSERT_FALSE(f.isEmpty()) << line.toStdString();
        ASSERT_TRUE(fieldCount.count(f[0])) << line.toStdString();
        EXPECT_EQ(f.size(), fieldCount.at(f[0])) << line.toStdString();
        if (f[0] == u"H001"_s) {
            EXPECT_EQ(f[1], u"0"_s);
        }
        if (f[0] == u"H005"_s) {
            EXPECT_EQ(f[1], u"31122024"_s);
            declared = centsOf(f[2]);
            EXPECT_EQ(f[3], u"01"_s);
        }
        if (f[0] == u"H010"_s) {
            items << f[1];
            itemUnits << f[2];
            EXPECT_EQ(f[3].size() - f[3].indexOf(u','), 4)
                << "three places: " << f[3].toStdString();
            EXPECT_EQ(f[4].size() - f[4].indexOf(u','), 7) << "six places: " << f[4].toStdString();
            sum += centsOf(f[5]);
            EXPECT_EQ(f[6], u"0"_s);
        }
        if (f[0] == u"H990"_s)
            lineCount = f[1].toInt();
        if (f[0] == u"0190"_s)
            declaredUnits << f[1];
        if (f[0] == u"0200"_s) {
            declaredItems << f[1];
            EXPECT_TRUE(declaredUnits.contains(f[5])) << "0190 before the 0200 naming it";
        }
    }
    EXPECT_EQ(items, (QStringList{u"A"_s, u"B"_s, u"E"_s})) << "positive balances only";
    EXPECT_EQ(lineCount, h.size());
    EXPECT_EQ(declared, sum);
    EXPECT_EQ(sum, 2088);
    for (const QString& item : items)
        EXPECT_TRUE(declaredItems.contains(item)) << item.toStdString();
    for (const QString& unit : itemUnits)
        EXPECT_TRUE(declaredUnits.contains(unit)) << unit.toStdString();
    EXPECT_TRUE(itemUnits.contains(u"UN"_s)) << "an empty unit is UN";
    // Data "|" removed, Latin-1 kept, what Latin-1 lacks replaced.
    EXPECT_TRUE(zero.contains(u"|0200|E|Peça  ação ?|||PC||||||||"_s))
        << zero.join(u'\n').toStdString();
}

TEST_F(InventoryBookTest, EmptyStockGivesAZeroInventoryAndABadReasonIsRefused) {
    const FiscalInventory files =
        fiscalInventory(stockPositionAt(db, QDate(2020, 1, 1)), QDate(2020, 1, 1), u"05"_s);
    EXPECT_EQ(files.blockH,
              (QStringList{u"|H001|0|"_s, u"|H005|01012020|0,00|05|"_s, u"|H990|3|"_s}));
    EXPECT_TRUE(files.block0.isEmpty());
    EXPECT_THROW(fiscalInventory({}, kDate, u"07"_s), Error);
}

#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "data/core/value_text.h"
#include "inventory/core/inventory_selection.h"
#include "reports/core/count_sheet.h"
#include "reports/core/management_reports.h"
#include "reports/core/search_exports.h"
#include "reports/core/xlsx_export.h"

#include "expected_files.h"
#include "test_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <utility>

using namespace orvela;
using namespace orvela::test;
using namespace Qt::StringLiterals;

namespace {

using Fields = std::initializer_list<std::pair<const char*, QString>>;

class ReportsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Database> store = teststore::openStore(dir.path());
    Database& db = *store;
    Table products{db, u"PRO075"_s};
    Table movements{db, u"EST250"_s};
    Table items{db, u"EST262"_s};
    /// The shared result of the search pages and the inventory item list.
    Query result{db};
    Query itemList{db};
    QString out = dir.filePath(u"out"_s);

    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(out));
        for (Table* t : {&products, &movements, &items})
            t->open();
        // Products: formula-looking and markup texts, a price of twelve and
        // a half, a negative balance, a balance equal to the minimum, and
        // characters the code page lacks.
        product({{"CODPRO", u"A1"_s},
                 {"DESPRO", u"Parafuso <M6> & porca"_s},
                 {"GRUEST", u"FERRAGENS"_s},
                 {"LOCEST", u"=A1"_s},
                 {"PRECUS", u"12,5"_s},
                 {"PREVEN", u"17"_s},
                 {"ESTMIN", u"5"_s},
                 {"ESTMAX", u"20"_s},
                 {"ESTATU", u"3"_s}});
        product({{"CODPRO", u"B2"_s},
                 {"DESPRO", u"Tinta; branca \"fosca\""_s},
                 {"GRUEST", u"-TINTAS"_s},
                 {"LOCEST", u"@x"_s},
                 {"PRECUS", u"2,675"_s},
                 {"PREVEN", u"3,1"_s},
                 {"ESTMIN", u"5"_s},
                 {"ESTMAX", u"10"_s},
                 {"ESTATU", u"-4"_s}});
        product({{"CODPRO", u"C3"_s},
                 {"DESPRO", u"Ação €uro 中"_s},
                 {"GRUEST", u"GERAL"_s},
                 {"LOCEST", u"L1"_s},
                 {"PRECUS", u"1"_s},
                 {"PREVEN", u"1,5"_s},
                 {"ESTMIN", u"5"_s},
                 {"ESTMAX", u"8"_s},
                 {"ESTATU", u"5"_s}});
        product({{"CODPRO", u"D4"_s},
                 {"DESPRO", u"Sem movimento"_s},
                 {"GRUEST", u"GERAL"_s},
                 {"LOCEST", u"L2"_s},
                 {"PRECUS", u"0,3333"_s},
                 {"PREVEN", u"1"_s},
                 {"ESTMIN", u"5"_s},
                 {"ESTMAX", u"9"_s},
                 {"ESTATU", u"8"_s}});

        // A1's latest average (2,5) is not its earlier one; D4 has no movement.
        movement(u"A1"_s, 1, u"05/01/2024"_s, u"Entrada"_s, u"10"_s, u"12,5"_s, u"12,5"_s, u"10"_s);
        movement(u"A1"_s, 2, u"10/02/2024"_s, u"Saída"_s, u"7"_s, u"17"_s, u"2,5"_s, u"3"_s);
        movement(u"B2"_s, 1, u"15/03/2024"_s, u"Entrada"_s, u"2"_s, u"2,675"_s, u"2,675"_s, u"2"_s);
        movement(u"B2"_s, 2, u"16/03/2024"_s, u"Saída"_s, u"6"_s, u"3,1"_s, u"2,675"_s, u"-4"_s,
                 u"Acerto"_s);
        movement(u"C3"_s, 1, u"31/12/2023"_s, u"Entrada"_s, u"5"_s, u"1"_s, u"1"_s, u"5"_s);

        item(u"INV1"_s, u"A1"_s, u"3"_s, u"4"_s, u"1"_s, u"3"_s, u"20/03/2024"_s);
        item(u"INV1"_s, u"B2"_s, u"-4"_s, u"0"_s, u"0"_s, u"0"_s, QString());
        item(u"INV2"_s, u"C3"_s, u"5"_s, u"0"_s, u"0"_s, u"0"_s, QString());
    }

    void insert(Table& table, Fields fields) {
        table.append();
        for (const auto& [name, text] : fields)
            table.fieldByName(QLatin1String(name)).setText(text);
        table.post();
    }
    void product(Fields fields) { insert(products, fields); }
    void movement(const QString& code, int seq, const QString& date, const QString& direction,
                  const QString& quantity, const QString& value, const QString& average,
                  const QString& balance, const QString& type = u"Movimento"_s) {
        insert(movements, {{"CODPRO", code},
                           {"SEQMOV", QString::number(seq)},
                           {"DATMOV", date},
                           {"ENTSAI", direction},
                           {"TIPMOV", type},
                           {"QTDMOV", quantity},
                           {"VLRMOV", value},
                           {"PREMED", average},
                           {"ESTATU", balance}});
    }
    void item(const QString& inventory, const QString& code, const QString& balance,
              const QString& counted, const QString& difference, const QString& seq,
              const QString& date) {
        insert(items, {{"CODINV", inventory},
                       {"CODPRO", code},
                       {"ESTATU", balance},
                       {"QTDCON", counted},
                       {"DIFCON", difference},
                       {"SEQMOV", seq},
                       {"DATMOV", date}});
    }

    // The shared result as the product search and the movement query leave it.
    Query& productSearch(const QString& codeLike = {}) {
        Query& q = result;
        q.close();
        if (codeLike.isEmpty()) {
            q.setSql({u"select * from PRO075 order by 1,2"_s});
        } else {
            q.setSql({u"select * from PRO075"_s, u" where CODPRO LIKE :vPARAM order by 1"_s});
            q.setParam(0, u"vPARAM"_s, codeLike);
        }
        q.open();
        return q;
    }
    Query& movementQuery() {
        Query& q = result;
        q.close();
        q.setSql({u"select EST250.Codpro, PRO075.DESPRO, SEQMOV, DATMOV, ENTSAI, QTDMOV, "
                  u"EST250.ESTATU, TIPMOV, VLRMOV, PREMED, GRUEST, LOCEST "_s,
                  u" from EST250, PRO075 where PRO075.CODPRO = EST250.CODPRO order by 1, 3,4"_s});
        q.open();
        return q;
    }

    QString runReport(const QString& name, ReportFilters filters = {}) {
        return writeManagementReport(db, name, filters, out);
    }
    QString html() const { return QDir(out).filePath(u"REL_HTML.HTML"_s); }
};

const QString kMovements = u"Movimentação de Estoque"_s;
const QString kInventory = u"Relatório de Inventário"_s;
const QString kCostSale = u"Valorização do Estoque pelo Preço de Custo, pelo Preço de Venda"_s;
const QString kAverage = u"Valorização do Estoque pelo Preço Médio"_s;
const QString kReplenishment = u"Sugestão de Reposição com Base no Estoque Mímimo e Máximo"_s;

} // namespace

TEST_F(ReportsTest, ProductSearchReportAndExport) {
    Query& result = productSearch();
    EXPECT_EQ(writeProductSearchReport(result, out), html());
    expectFile(html(), "products.html");
    EXPECT_EQ(result.recNo(), 3) << "the walk ends on the last record";

    EXPECT_EQ(writeProductSearchExport(result, out), QDir(out).filePath(u"REL_EXCEL.CSV"_s));
    expectFile(QDir(out).filePath(u"REL_EXCEL.CSV"_s), "products.csv");

    // A filtered search writes only what it found; an empty one only the
    // header, and the export only its caption line.
    writeProductSearchReport(productSearch(u"%B%"_s), out);
    expectFile(html(), "products_filtered.html");
    writeProductSearchReport(productSearch(u"nada"_s), out);
    expectFile(html(), "products_empty.html");
    writeProductSearchExport(productSearch(u"nada"_s), out);
    EXPECT_EQ(readAll(QDir(out).filePath(u"REL_EXCEL.CSV"_s)),
              QByteArray("CODPRO;PRODUTO;GRUPO;LOCALIZA\xC7\xC3O;PRECUS;PREVEN;ESTMIN;ESTMAX;"
                         "SALATU\r\n"));
}

TEST_F(ReportsTest, MovementQueryReportAndExport) {
    Query& result = movementQuery();
    writeMovementQueryReport(result, out);
    expectFile(html(), "movements_query.html");
    writeMovementQueryExport(result, out);
    expectFile(QDir(out).filePath(u"REL_EXCEL.CSV"_s), "movements_query.csv");
}

TEST_F(ReportsTest, SearchReportStopsOnAnEmptyNumberAndKeepsThePreviousFile) {
    writeProductSearchReport(productSearch(), out);
    const QByteArray before = readAll(html());
    product({{"CODPRO", u"E5"_s}, {"DESPRO", u"Sem preço"_s}, {"ESTATU", u"1"_s}});
    try {
        writeProductSearchReport(productSearch(), out);
        FAIL() << "an empty price must stop the report";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), u"'' is not a valid floating point value"_s);
    }
    EXPECT_EQ(readAll(html()), before);
    // The export formats nothing and so writes the row.
    writeProductSearchExport(productSearch(u"E5"_s), out);
    EXPECT_TRUE(readAll(QDir(out).filePath(u"REL_EXCEL.CSV"_s))
                    .endsWith("\r\nE5;Sem pre\xE7o;;;;;;;1\r\n"));
    // A result that is not the product result is refused, not misread.
    Query& other = result;
    other.close();
    other.setSql({u"select * from EST200"_s});
    other.open();
    EXPECT_THROW(writeProductSearchReport(other, out), Error);
    other.close();
    EXPECT_THROW(writeProductSearchExport(other, out), Error);
}

TEST_F(ReportsTest, InventoryReport) {
    runReport(kInventory);
    expectFile(html(), "inventory_all.html");
    runReport(kInventory, {.inventoryCode = u"INV1"_s});
    expectFile(html(), "inventory_inv1.html");
}

TEST_F(ReportsTest, ReplenishmentSuggestion) {
    runReport(kReplenishment);
    expectFile(html(), "replenishment_all.html");
    runReport(kReplenishment, {.productCode = u"A1"_s});
    expectFile(html(), "replenishment_a1.html");
}

TEST_F(ReportsTest, ReplenishmentCanLeaveOutWhatNeedsNothing) {
    // C3 (at its minimum) and D4 (above it) need nothing; A1 and B2 do.
    const QByteArray all = readAll(runReport(kReplenishment));
    const QByteArray needed = readAll(runReport(kReplenishment, {.onlyWithSuggestion = true}));
    for (const char* code : {"\r\nA1\r\n", "\r\nB2\r\n"})
        EXPECT_TRUE(all.contains(code) && needed.contains(code)) << code;
    for (const char* code : {"\r\nC3\r\n", "\r\nD4\r\n"})
        EXPECT_TRUE(all.contains(code) && !needed.contains(code)) << code;
    EXPECT_TRUE(needed.startsWith(all.left(all.indexOf("<table"))));
}

/// The first sheet's XML of the workbook at `path`, as a spreadsheet reads it.
QString sheetXml(const QString& path) {
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, path, u"xl/worksheets/sheet1.xml"_s});
    if (!unzip.waitForFinished(20000) || unzip.exitCode() != 0)
        return {};
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// Codes stay text however many digits they have, numbers are numbers and
// dates are dates (days since 1900), and accents come through as written.
TEST_F(ReportsTest, WorkbookKeepsEachValuesKind) {
    product({{"CODPRO", u"0789123450002"_s}, {"DESPRO", u"Ação €uro"_s}, {"PRECUS", u"1,25"_s}});
    QString xml;
    const QString path = writeProductSearchWorkbook(productSearch(), out);
    EXPECT_EQ(QFileInfo(path).fileName(), u"REL_EXCEL.XLSX"_s);
    xml = sheetXml(path);
    ASSERT_FALSE(xml.isEmpty()) << "unzip could not read the workbook";
    for (const QString& cell :
         {u"<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>Código do Produto</t></is></c>"_s,
          u"<c r=\"A2\" t=\"inlineStr\"><is><t>0789123450002</t></is></c>"_s,
          u"<c r=\"B2\" t=\"inlineStr\"><is><t>Ação €uro</t></is></c>"_s,
          u"<c r=\"E2\"><v>1.25</v></c>"_s, u"<c r=\"E3\"><v>12.5</v></c>"_s,
          u"<c r=\"I4\"><v>-4</v></c>"_s,
          u"<c r=\"B3\" t=\"inlineStr\"><is><t>Parafuso &lt;M6&gt; &amp; porca</t></is></c>"_s})
        EXPECT_TRUE(xml.contains(cell)) << cell.toStdString();
    // An empty number is an empty cell, not a zero.
    EXPECT_FALSE(xml.contains(u"r=\"F2\""_s));

    xml = sheetXml(writeMovementQueryWorkbook(movementQuery(), out));
    // 05/01/2024 is day 45296; the quantity 10 and the value 12,5 are numbers.
    for (const QString& cell : {u"<c r=\"D2\" s=\"2\"><v>45296</v></c>"_s,
                                u"<c r=\"F2\"><v>10</v></c>"_s, u"<c r=\"I2\"><v>12.5</v></c>"_s,
                                u"<c r=\"E3\" t=\"inlineStr\"><is><t>Saída</t></is></c>"_s})
        EXPECT_TRUE(xml.contains(cell)) << cell.toStdString();

    // A result narrower than the export is refused and the file left alone.
    const QByteArray before = readAll(path);
    Query& other = result;
    other.close();
    other.setSql({u"select * from EST200"_s});
    other.open();
    EXPECT_THROW(writeProductSearchWorkbook(other, out), Error);
    EXPECT_EQ(readAll(path), before);
}

TEST_F(ReportsTest, MovementReportWithDefaultAndTypedDates) {
    ReportFilters filters;
    writeManagementReport(db, kMovements, filters, out);
    expectFile(html(), "movements_all.html");
    EXPECT_EQ(filters.startDate, u"01/01/1900"_s);
    EXPECT_EQ(filters.endDate, u"01/01/2900"_s);

    // Only the end date typed: from the default start up to that day, inclusive.
    runReport(kMovements, {.endDate = u"15/03/2024"_s});
    expectFile(html(), "movements_to_0315.html");
    runReport(kMovements, {.productCode = u"A1"_s, .startDate = u"10/02/2024"_s});
    expectFile(html(), "movements_a1_from_0210.html");
    runReport(kMovements, {.productCode = u"D4"_s});
    expectFile(html(), "movements_none.html");
}

TEST_F(ReportsTest, RejectedDateStopsTheRunAndKeepsTheDefaults) {
    runReport(kInventory);
    const QByteArray before = readAll(html());
    ReportFilters filters{.productCode = u"A1"_s, .endDate = u"31/02/2024"_s};
    EXPECT_THROW(writeManagementReport(db, kMovements, filters, out), Error);
    EXPECT_EQ(filters.startDate, u"01/01/1900"_s);
    EXPECT_EQ(filters.endDate, u"31/02/2024"_s);
    EXPECT_EQ(readAll(html()), before);
}

TEST_F(ReportsTest, CostAndSaleValuation) {
    runReport(kCostSale);
    expectFile(html(), "valuation_cost_sale_all.html");
    runReport(kCostSale, {.productCode = u"B2"_s});
    expectFile(html(), "valuation_cost_sale_b2.html");
    runReport(kCostSale, {.productCode = u"nada"_s});
    expectFile(html(), "valuation_cost_sale_empty.html");
}

TEST_F(ReportsTest, AveragePriceValuation) {
    // C3's latest movement has no average price: valued at 0.
    movement(u"C3"_s, 2, u"01/01/2024"_s, u"Saída"_s, u"0"_s, u"1"_s, QString(), u"5"_s);
    runReport(kAverage);
    expectFile(html(), "valuation_average_all.html");
    runReport(kAverage, {.productCode = u"A1"_s});
    expectFile(html(), "valuation_average_a1.html");
    runReport(kAverage, {.productCode = u"nada"_s});
    expectFile(html(), "valuation_average_empty.html");
}

TEST_F(ReportsTest, ValuationStopsOnAMissingBalance) {
    product({{"CODPRO", u"E5"_s}, {"PRECUS", u"1"_s}, {"PREVEN", u"2"_s}});
    EXPECT_THROW(runReport(kAverage), ConvertError);
    EXPECT_THROW(runReport(kCostSale), ConvertError);
    EXPECT_THROW(runReport(kReplenishment), ConvertError);
    EXPECT_FALSE(QFile::exists(html()));
}

TEST_F(ReportsTest, UnknownReportNameWritesAnEmptyFile) {
    runReport(kInventory);
    runReport(u"movimentação de estoque"_s);
    EXPECT_EQ(readAll(html()), QByteArray());
    EXPECT_TRUE(managementReportDescription(u"movimentação de estoque"_s).isEmpty());
    for (const QString& name : managementReportNames())
        EXPECT_FALSE(managementReportDescription(name).isEmpty()) << name.toStdString();
}

TEST_F(ReportsTest, CountSheet) {
    // An item whose product is gone, and one whose code is a prefix of an
    // earlier product's code.
    product({{"CODPRO", u"A"_s}, {"DESPRO", u"Só A"_s}, {"LOCEST", u"LA"_s}, {"ESTATU", u"1"_s}});
    item(u"INV1"_s, u"A"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s, QString());
    item(u"INV1"_s, u"ZZ9"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, QString());
    Query& items = itemList;
    items.close();
    items.setSql({u"select * from EST262"_s, u" where CODINV = :vPARAM order by 1,2"_s});
    items.setParam(0, u"vPARAM"_s, u"INV1"_s);
    items.open();
    EXPECT_EQ(writeCountSheet(db, items, u"INV1"_s, u"20/03/2024"_s, out), html());
    expectFile(html(), "count_sheet.html");

    items.setParam(0, u"vPARAM"_s, u"nada"_s);
    items.refresh();
    writeCountSheet(db, items, u"<nada>"_s, QString(), out);
    expectFile(html(), "count_sheet_empty.html");

    items.close();
    EXPECT_THROW(writeCountSheet(db, items, QString(), QString(), out), Error);
}

TEST_F(ReportsTest, CountSheetOfTheInventoryPageList) {
    // C's product is gone; C3 merely begins with its code and must not stand in.
    item(u"INV3"_s, u"C"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, QString());
    item(u"INV3"_s, u"C3"_s, u"5"_s, u"0"_s, u"0"_s, u"0"_s, QString());
    loadInventoryItems(itemList, u"INV3"_s);
    const QStringList lines = countSheet(db, itemList, u"INV3"_s, u"07/12/2026"_s).lines();
    const auto at = [&](const QString& line) { return lines.indexOf(line); };
    const qsizetype gone = at(u"C"_s);
    ASSERT_GE(gone, 0);
    EXPECT_EQ(lines[gone + 4], u"   <td valign=top >"_s);
    EXPECT_EQ(lines[gone + 5], QString());  // no description
    EXPECT_EQ(lines[gone + 10], QString()); // no location
    EXPECT_GT(at(u"C3"_s), gone);
    EXPECT_EQ(lines.count(u"Ação €uro 中"_s), 1); // only C3's own row

    // In the shelves' order, "00" (on ZZ) goes after the rest; the list's
    // order stays the default.
    product({{"CODPRO", u"00"_s}, {"LOCEST", u"ZZ"_s}});
    item(u"INV3"_s, u"00"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s, QString());
    loadInventoryItems(itemList, u"INV3"_s);
    for (const auto& [order, first] : {std::pair{CountSheetOrder::List, u"00"_s},
                                       std::pair{CountSheetOrder::Location, u"C"_s}}) {
        const QStringList rows = countSheet(db, itemList, u"INV3"_s, {}, order).lines();
        EXPECT_EQ(rows[rows.indexOf(u"   <B><U>Contagem Realizada</U></B>"_s) + 6], first);
    }

    // No inventory loaded on the page: its list is closed, nothing is written.
    loadInventoryItems(itemList, QString());
    EXPECT_THROW(writeCountSheet(db, itemList, QString(), QString(), out), Error);
    EXPECT_FALSE(QFile::exists(html()));
}

// The default range is built as dates, so it holds under any regional date
// format: both bounds inclusive, and the boxes get texts that read back as
// the same two days.
TEST(MovementReportDefaults, CoverEveryMovementUnderEachRegionalDateFormat) {
    for (const QString& format : {u"dd/MM/yyyy"_s, u"dd.MM.yy"_s, u"yyyy-MM-dd"_s}) {
        SCOPED_TRACE(format.toStdString());
        const Regional regional{u',', format};
        QTemporaryDir dir;
        const auto store = teststore::openStore(dir.path(), regional);
        Database& db = *store;
        Table products{db, u"PRO075"_s};
        Table movements{db, u"EST250"_s};
        products.open();
        movements.open();
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(u"P1"_s);
        products.post();
        int seq = 0;
        for (const QDate& day : {QDate(1900, 1, 1), QDate(1999, 12, 31), QDate(2900, 1, 1)}) {
            movements.append();
            movements.fieldByName(u"CODPRO"_s).setText(u"P1"_s);
            movements.fieldByName(u"SEQMOV"_s).setValue(++seq);
            movements.fieldByName(u"DATMOV"_s).setValue(day);
            movements.fieldByName(u"VLRMOV"_s).setValue(1.0);
            movements.fieldByName(u"PREMED"_s).setValue(1.0);
            movements.post();
        }
        const auto rows = [&](ReportFilters& filters) {
            const QByteArray html =
                readAll(writeManagementReport(db, kMovements, filters, dir.path()));
            return html.count("\r\n <tr>\r\n") - 1; // less the header row
        };
        ReportFilters all;
        EXPECT_EQ(rows(all), 3);
        EXPECT_EQ(parseDate(all.startDate, regional), QDate(1900, 1, 1));
        EXPECT_EQ(parseDate(all.endDate, regional), QDate(2900, 1, 1));

        ReportFilters upTo{.endDate = formatDate(QDate(1999, 12, 31), regional)};
        EXPECT_EQ(rows(upTo), 2);
        EXPECT_EQ(upTo.endDate, formatDate(QDate(1999, 12, 31), regional)) << "typed text kept";
    }
}

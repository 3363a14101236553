#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "inventory/core/count_pool.h"
#include "inventory/core/inventory_closing.h"
#include "inventory/core/inventory_selection.h"
#include "inventory/core/inventory_situation.h"
#include "test_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace orvela;
using namespace Qt::StringLiterals;

namespace {

const QDate kToday(2026, 12, 7);

class InventoryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::unique_ptr<Database> store = teststore::openStore(dir.path());
    Database& db = *store;

    void addProduct(const QString& code, const QString& balance, const QString& group = u"G"_s) {
        Query q(db);
        q.setSql({u"select * from PRO075 where 1 = 0"_s});
        q.open();
        q.append();
        q.fieldByName(u"CODPRO"_s).setText(code);
        q.fieldByName(u"DESPRO"_s).setText(u"Produto "_s + code);
        q.fieldByName(u"GRUEST"_s).setText(group);
        q.fieldByName(u"PRECUS"_s).setText(u"3"_s);
        q.fieldByName(u"PREVEN"_s).setText(u"4"_s);
        q.fieldByName(u"ESTATU"_s).setText(balance);
        q.post();
    }

    void addMovement(const QString& code, int seq, const QString& balance, const QString& average) {
        Query q(db);
        q.setSql({u"select * from EST250 where 1 = 0"_s});
        q.open();
        q.append();
        q.fieldByName(u"CODPRO"_s).setText(code);
        q.fieldByName(u"SEQMOV"_s).setText(QString::number(seq));
        q.fieldByName(u"ENTSAI"_s).setText(u"Entrada"_s);
        q.fieldByName(u"TIPMOV"_s).setText(u"Movimento"_s);
        q.fieldByName(u"ESTATU"_s).setText(balance);
        q.fieldByName(u"PREMED"_s).setText(average);
        q.post();
    }

    void setCounter(const QString& code, int last) {
        Query q(db);
        q.setSql({u"select * from EST200 where 1 = 0"_s});
        q.open();
        q.append();
        q.fieldByName(u"CODPRO"_s).setText(code);
        q.fieldByName(u"ULTSEQ"_s).setText(QString::number(last));
        q.post();
    }

    /// The products as the selection page lists them, optionally one group.
    QList<ListedProduct> listed(const QString& group = {}) {
        Query q(db);
        q.setSql({u"select * from PRO075 "_s});
        q.open();
        QList<ListedProduct> out;
        for (qsizetype i = 0; i < q.recordCount(); ++i)
            if (group.isEmpty() || q.textAt(i, 2) == group)
                out.append({q.textAt(i, 0), q.textAt(i, 8), {}});
        return out;
    }

    void openInventory(const QString& code = u"INV1"_s) {
        createInventory(db, {code, kToday, kAberto, {}});
    }

    /// Rows of `sql` (one parameter, `param`), columns joined by "|", rows by " / ".
    std::string rows(const QString& sql, const QString& param = {}) {
        Query q(db);
        q.setReadOnly(true);
        q.setSql({sql});
        if (q.paramCount() > 0)
            q.setParam(0, u"p"_s, param);
        q.open();
        QStringList out;
        for (qsizetype r = 0; r < q.recordCount(); ++r) {
            QStringList cols;
            for (int c = 0; c < q.fieldCount(); ++c)
                cols << q.textAt(r, c);
            out << cols.join(u'|');
        }
        return out.join(u" / "_s).toStdString();
    }

    std::string items(const QString& code = u"INV1"_s) {
        return rows(u"select CODPRO, ESTATU, QTDCON, DIFCON, SEQMOV, DATMOV from EST262 "
                    "where CODINV = :p order by CODPRO"_s,
                    code);
    }
    std::string counts() { return rows(u"select CODPRO, QTDCON from EST265 order by NUMREG"_s); }
    std::string movements(const QString& code) {
        return rows(u"select SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV, VLRMOV, PREMED, ESTATU, "
                    "DOCORI, SEQDOC from EST250 where CODPRO = :p order by SEQMOV"_s,
                    code);
    }
    std::string product(const QString& code) {
        return rows(u"select ESTATU, PRECUS, PREVEN from PRO075 where CODPRO = :p"_s, code);
    }
    std::string counter(const QString& code) {
        return rows(u"select ULTSEQ from EST200 where CODPRO = :p"_s, code);
    }
    std::string situation(const QString& code = u"INV1"_s) {
        return rows(u"select SITINV from EST260 where CODINV = :p"_s, code);
    }

    /// Opens INV1 on `products` (code, balance), counts as given, differences.
    void countedInventory(std::initializer_list<std::pair<QString, QString>> products,
                          std::initializer_list<std::pair<QString, QString>> counted) {
        for (const auto& [code, balance] : products)
            addProduct(code, balance);
        openInventory();
        ASSERT_TRUE(confirmProducts(db, kAberto, u"INV1"_s, listed()).ran);
        for (const auto& [code, quantity] : counted)
            addCount(db, code, quantity);
        ASSERT_TRUE(computeDifferences(db, kAberto, u"INV1"_s).ran);
    }
};

// ---- Situations -------------------------------------------------------------------

TEST(InventorySituation, EachStepAppliesOnlyWhereTheTableSays) {
    const QString code = u"INV1"_s;
    for (const QString& s : {kAberto, kAcertos, kFechado, kCancelado, QString(), u"aberto"_s}) {
        EXPECT_EQ(stepApplies(InventoryStep::SelectProducts, s, code), s == kAberto);
        EXPECT_EQ(stepApplies(InventoryStep::ConfirmProducts, s, code), s == kAberto);
        EXPECT_EQ(stepApplies(InventoryStep::ComputeDifferences, s, code), s == kAberto);
        EXPECT_EQ(stepApplies(InventoryStep::PostAdjustments, s, code), s == kAcertos);
    }
    // An empty code refuses every step but opening the selection page.
    EXPECT_TRUE(stepApplies(InventoryStep::SelectProducts, kAberto, {}));
    EXPECT_FALSE(stepApplies(InventoryStep::ConfirmProducts, kAberto, {}));
    EXPECT_FALSE(stepApplies(InventoryStep::ComputeDifferences, kAberto, {}));
    EXPECT_FALSE(stepApplies(InventoryStep::PostAdjustments, kAcertos, {}));
}

TEST_F(InventoryTest, RefusedStepsChangeNothing) {
    addProduct(u"A"_s, u"10"_s);
    createInventory(db, {u"INV1"_s, kToday, kFechado, {}});
    addCount(db, u"A"_s, u"7"_s);
    EXPECT_FALSE(confirmProducts(db, kFechado, u"INV1"_s, listed()).ran);
    EXPECT_FALSE(confirmProducts(db, kAberto, {}, listed()).ran);
    EXPECT_FALSE(computeDifferences(db, kAcertos, u"INV1"_s).ran);
    EXPECT_FALSE(postAdjustments(db, kAberto, u"INV1"_s, kToday).ran);
    EXPECT_EQ(items(), "");
    EXPECT_EQ(counts(), "A|7");
    EXPECT_EQ(situation(), "Fechado");
}

// ---- Selection --------------------------------------------------------------------

TEST_F(InventoryTest, ConfirmingAddsOnlyNewProductsAndKeepsEarlierSnapshots) {
    addProduct(u"A"_s, u"10"_s, u"G1"_s);
    addProduct(u"B"_s, u"2,5"_s, u"G2"_s);
    addProduct(u"C"_s, u"0"_s, u"G1"_s);
    openInventory();
    ConfirmResult r = confirmProducts(db, kAberto, u"INV1"_s, listed(u"G1"_s));
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(items(), "A|10|0|0|0| / C|0|0|0|0|");

    // The balance of A changes before the unfiltered list is confirmed.
    Query q(db);
    q.setSql({u"select * from PRO075 where CODPRO = 'A'"_s});
    q.open();
    q.edit();
    q.fieldByName(u"ESTATU"_s).setText(u"99"_s);
    q.post();
    r = confirmProducts(db, kAberto, u"INV1"_s, listed());
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.alreadySelected, 2);
    EXPECT_EQ(items(), "A|10|0|0|0| / B|2,5|0|0|0| / C|0|0|0|0|");

    // Once more: nothing; another inventory has its own items.
    EXPECT_EQ(confirmProducts(db, kAberto, u"INV1"_s, listed()).added, 0);
    openInventory(u"INV2"_s);
    EXPECT_EQ(confirmProducts(db, kAberto, u"INV2"_s, listed(u"G2"_s)).added, 1);
    EXPECT_EQ(items(u"INV2"_s), "B|2,5|0|0|0|");
}

TEST_F(InventoryTest, TheListReadAgainStoresWhatItsTextsWould) {
    addProduct(u"A"_s, u"10"_s, u"G1"_s);
    addProduct(u"B"_s, u"2,5"_s, u"G1"_s);
    addProduct(u"C"_s, u""_s, u"G1"_s);
    addProduct(u"D"_s, u"1"_s, u"G1"_s);
    addProduct(u"E"_s, u"4"_s, u"G2"_s);
    // Stored values no typed text gives: more digits than a text shows, an
    // integer, a number kept as text.
    Command(db, u"update PRO075 set ESTATU = 0.1 + 0.2 where CODPRO = 'A'"_s).run();
    Command(db, u"update PRO075 set ESTATU = 7 where CODPRO = 'B'"_s).run();
    Command(db, u"update PRO075 set ESTATU = '3.25' where CODPRO = 'D'"_s).run();

    Query list(db);
    list.setSql({u"select * from PRO075 where GRUEST = :g"_s});
    list.setParam(0, u"g"_s, u"G1"_s);
    list.open();
    QList<ListedProduct> shown;
    for (qsizetype i = 0; i < list.recordCount(); ++i)
        shown.append({list.textAt(i, 0), list.textAt(i, 8), {}});
    const QList<ListedProduct> read = readListedProducts(db, list, 0, 8);
    ASSERT_EQ(read.size(), 4);
    for (qsizetype i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i].code, shown[i].code);

    openInventory();
    openInventory(u"INV2"_s);
    EXPECT_EQ(confirmProducts(db, kAberto, u"INV1"_s, shown).added, 4);
    EXPECT_EQ(confirmProducts(db, kAberto, u"INV2"_s, read).added, 4);
    const auto stored = [&](const QString& code) {
        Command c(db, u"select CODPRO, typeof(ESTATU), ESTATU from EST262 where CODINV = :c"
                      " order by CODPRO"_s);
        c.bind(0, code);
        QStringList out;
        while (c.next())
            out << c.value(0).toString() + u'|' + c.value(1).toString() + u'|' +
                       QString::number(c.value(2).toDouble(), 'g', 17);
        return out.join(u" / "_s).toStdString();
    };
    EXPECT_EQ(stored(u"INV2"_s), stored(u"INV1"_s));
    EXPECT_EQ(stored(u"INV2"_s), "A|real|0.29999999999999999 / B|real|7 / C|null|0 / D|real|3.25");
}

TEST(InventoryObservation, FilterLinesFollowTheFieldBox) {
    EXPECT_EQ(filterLine(u"Código do Produto"_s, u"12"_s), u"Filtro pelo Código do Produto: 12"_s);
    EXPECT_EQ(filterLine(u"Descrição do Produto"_s, u"PAR"_s),
              u"Filtro pela Descrição do Produto: PAR"_s);
    EXPECT_EQ(filterLine(u"Grupo de Estoque"_s, u"G1"_s), u"Filtro pelo Grupo de Estoque: G1"_s);
    EXPECT_EQ(filterLine(u"Localização"_s, u""_s), u"Filtro pela Localização: "_s);
    EXPECT_EQ(filterLine(u"(Todos)"_s, u"x"_s), std::nullopt);
    EXPECT_EQ(filterLine(u"grupo de estoque"_s, u"x"_s), std::nullopt);

    EXPECT_EQ(appendObservationLine({}, u"L1"_s), u"L1"_s);
    EXPECT_EQ(appendObservationLine(u"L1"_s, u"L2"_s), u"L1\nL2"_s);
    EXPECT_EQ(appendObservationLine(u"L1\n"_s, u"L2"_s), u"L1\nL2"_s);
}

TEST_F(InventoryTest, ConfirmationCanBeCancelledAndCarriedOn) {
    for (int i = 1; i <= 5; ++i)
        addProduct(u"P%1"_s.arg(i), u"1"_s);
    openInventory();
    std::vector<std::pair<qsizetype, qsizetype>> seen;
    ConfirmResult r =
        confirmProducts(db, kAberto, u"INV1"_s, listed(), [&](qsizetype d, qsizetype t) {
            seen.emplace_back(d, t);
            return d < 2;
        });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ((seen.front()), (std::pair<qsizetype, qsizetype>(0, 5)));
    EXPECT_EQ(items(), "P1|1|0|0|0| / P2|1|0|0|0|");
    r = confirmProducts(db, kAberto, u"INV1"_s, listed());
    EXPECT_EQ(r.added, 3);
    EXPECT_FALSE(r.cancelled);
}

// ---- Count pool and import -------------------------------------------------------

TEST_F(InventoryTest, ImportAddsOnlyCodesWithoutACount) {
    addCount(db, u"123"_s, u"9"_s);
    addCount(db, u"X"_s, u"1"_s);
    const QString path = dir.filePath(u"coletor.txt"_s);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 12 stands after a count of 123 in the pool and must still be added;
    // X has a count already; 12 twice: the first line wins.
    f.write("12;100\r\nX;5\n12;150\r\n\n;7\nsemcodigo\n123456;1,5\n;100;5");
    f.close();
    const ImportResult r = importCollectorFile(db, path);
    EXPECT_TRUE(r.ran);
    EXPECT_EQ(r.lines, 8);
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(r.alreadyCounted, 2);
    EXPECT_EQ(r.emptyCode, 3);
    EXPECT_EQ(counts(), "123|9 / X|1 / 12|100 / 123456|1,5 / 100|5");

    // The same file again adds nothing; a missing file does nothing.
    EXPECT_EQ(importCollectorFile(db, path).added, 0);
    EXPECT_FALSE(importCollectorFile(db, dir.filePath(u"nada.txt"_s)).ran);
    EXPECT_EQ(counts(), "123|9 / X|1 / 12|100 / 123456|1,5 / 100|5");
}

TEST_F(InventoryTest, ImportStopsAtABadQuantityKeepingTheLinesBefore) {
    const QList<CollectorCount> lines = {{u"A"_s, u"1"_s}, {u"B"_s, u"dois"_s}, {u"C"_s, u"3"_s}};
    try {
        importCollectorCounts(db, lines);
        FAIL() << "a quantity that is not a number must stop the import";
    } catch (const ConvertError& e) {
        EXPECT_EQ(e.message(), u"'dois' is not a valid floating point value"_s);
    }
    EXPECT_EQ(counts(), "A|1");
}

TEST_F(InventoryTest, ImportedAccentedCodeMatchesItsProduct) {
    addProduct(u"AÇÃO"_s, u"1"_s);
    const QString path = dir.filePath(u"coletor.txt"_s);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("A\xC7\xC3O;4\n"); // Windows-1252
    f.close();
    EXPECT_EQ(importCollectorFile(db, path).added, 1);
    EXPECT_EQ(counts(), "AÇÃO|4");
}

// ---- Differences ------------------------------------------------------------------

TEST_F(InventoryTest, DifferencesTakeCountsOverExactlyAndSetAcertos) {
    addProduct(u"12"_s, u"10"_s);
    addProduct(u"123"_s, u"1"_s);
    addProduct(u"N"_s, u"4"_s);
    addProduct(u"Z"_s, u"5"_s);
    openInventory();
    confirmProducts(db, kAberto, u"INV1"_s, listed());
    addCount(db, u"123"_s, u"3"_s); // ahead of 12's count: must not hide it
    addCount(db, u"12"_s, u"7"_s);
    addCount(db, u"12"_s, u"8"_s); // a second count stays for later
    addCount(db, u"Z"_s, u"5"_s);
    addCount(db, u"OUTRO"_s, u"1"_s);
    const DifferencesResult r = computeDifferences(db, kAberto, u"INV1"_s);
    EXPECT_EQ(r.items, 4);
    EXPECT_EQ(r.takenOver, 3);
    // N was never counted: difference 0, not a shortage of 4.
    EXPECT_EQ(items(), "12|10|7|-3|0| / 123|1|3|2|0| / N|4|0|0|0| / Z|5|5|0|0|");
    EXPECT_EQ(counts(), "12|8 / OUTRO|1");
    EXPECT_EQ(situation(), "Acertos");

    // Again (with "Aberto" set by hand): only newly arrived counts.
    EXPECT_EQ(computeDifferences(db, kAberto, u"INV1"_s).takenOver, 1);
    EXPECT_EQ(items(), "12|10|8|-2|0| / 123|1|3|2|0| / N|4|0|0|0| / Z|5|5|0|0|");
    EXPECT_EQ(counts(), "OUTRO|1");
}

TEST_F(InventoryTest, DifferencesStopAtAnUnreadableCountKeepingItemsBefore) {
    addProduct(u"A"_s, u"1"_s);
    addProduct(u"B"_s, u"1"_s);
    openInventory();
    confirmProducts(db, kAberto, u"INV1"_s, listed());
    addCount(db, u"A"_s, u"2"_s);
    addCount(db, u"B"_s, u""_s); // an empty quantity
    EXPECT_THROW(computeDifferences(db, kAberto, u"INV1"_s), ConvertError);
    // A is done; B and its count are as they were; the situation stays.
    EXPECT_EQ(items(), "A|1|2|1|0| / B|1|0|0|0|");
    EXPECT_EQ(counts(), "B|");
    EXPECT_EQ(situation(), "Aberto");
}

// ---- Posting ----------------------------------------------------------------------

TEST_F(InventoryTest, PostingWritesOneAdjustmentPerDifference) {
    addMovement(u"A"_s, 9, u"10"_s, u"2,5"_s); // latest SEQMOV 9, PREMED 2,5
    setCounter(u"A"_s, 9);
    addMovement(u"B"_s, 1, u"10"_s, u"4"_s);
    setCounter(u"B"_s, 1);
    countedInventory({{u"A"_s, u"10"_s},
                      {u"B"_s, u"10"_s},
                      {u"C"_s, u"0"_s},
                      {u"D"_s, u"3"_s},
                      {u"E"_s, u"6"_s}},
                     {{u"A"_s, u"7"_s}, {u"B"_s, u"12"_s}, {u"C"_s, u"5"_s}, {u"D"_s, u"3"_s}});
    const PostingResult r = postAdjustments(db, kAcertos, u"INV1"_s, kToday);
    EXPECT_EQ(r.posted, 3);

    // 10 counted 7: an exit of 3 at the latest average.
    EXPECT_EQ(movements(u"A"_s), "9||Entrada|Movimento|||2,5|10|| / "
                                 "10|07/12/2026|Saída|Acerto|3|7,5|2,5|7|INV1|1");
    EXPECT_EQ(product(u"A"_s), "7|3|4"); // prices untouched
    EXPECT_EQ(counter(u"A"_s), "10");
    // 10 counted 12: an entry of 2.
    EXPECT_EQ(movements(u"B"_s), "1||Entrada|Movimento|||4|10|| / "
                                 "2|07/12/2026|Entrada|Acerto|2|8|4|12|INV1|2");
    EXPECT_EQ(product(u"B"_s), "12|3|4");
    // 0 counted 5, no movement at all: SEQMOV 1, PREMED 1, value = quantity,
    // a new counter record.
    EXPECT_EQ(movements(u"C"_s), "1|07/12/2026|Entrada|Acerto|5|5|1|5|INV1|3");
    EXPECT_EQ(product(u"C"_s), "5|3|4");
    EXPECT_EQ(counter(u"C"_s), "1");
    // Count equal to the balance, and never counted: nothing.
    EXPECT_EQ(movements(u"D"_s), "");
    EXPECT_EQ(movements(u"E"_s), "");
    EXPECT_EQ(product(u"E"_s), "6|3|4");

    EXPECT_EQ(items(), "A|10|7|-3|10|07/12/2026 / B|10|12|2|2|07/12/2026 / "
                       "C|0|5|5|1|07/12/2026 / D|3|3|0|0| / E|6|0|0|0|");
    EXPECT_EQ(situation(), "Fechado");

    // "Acertos" set again by hand: the run finds everything posted.
    const PostingResult again = postAdjustments(db, kAcertos, u"INV1"_s, kToday.addDays(1));
    EXPECT_EQ(again.posted, 0);
    EXPECT_EQ(again.alreadyPosted, 3);
    EXPECT_EQ(rows(u"select count(*) from EST250"_s), "5");
    EXPECT_EQ(product(u"A"_s), "7|3|4");
}

TEST_F(InventoryTest, SequenceDocumentNumbersFollowTheItemOrder) {
    // Differences 0, 4 and -1: two movements numbered 1 and 2.
    countedInventory({{u"P1"_s, u"5"_s}, {u"P2"_s, u"5"_s}, {u"P3"_s, u"5"_s}},
                     {{u"P1"_s, u"5"_s}, {u"P2"_s, u"9"_s}, {u"P3"_s, u"4"_s}});
    postAdjustments(db, kAcertos, u"INV1"_s, kToday);
    EXPECT_EQ(rows(u"select CODPRO, ENTSAI, QTDMOV, SEQDOC from EST250 order by SEQDOC"_s),
              "P2|Entrada|4|1 / P3|Saída|1|2");
}

TEST_F(InventoryTest, ProductWithMovementsButNoCounterGetsOne) {
    addMovement(u"A"_s, 4, u"2"_s, u""_s); // and an empty average: valued at 1
    countedInventory({{u"A"_s, u"2"_s}}, {{u"A"_s, u"3"_s}});
    postAdjustments(db, kAcertos, u"INV1"_s, kToday);
    EXPECT_EQ(counter(u"A"_s), "5");
    EXPECT_EQ(movements(u"A"_s), "4||Entrada|Movimento||||2|| / "
                                 "5|07/12/2026|Entrada|Acerto|1|1|1|3|INV1|1");
}

TEST_F(InventoryTest, ProductWithACounterButNoMovementsHasItUpdated) {
    setCounter(u"A"_s, 3); // its movements were deleted
    countedInventory({{u"A"_s, u"2"_s}}, {{u"A"_s, u"1"_s}});
    postAdjustments(db, kAcertos, u"INV1"_s, kToday);
    EXPECT_EQ(counter(u"A"_s), "1");
    EXPECT_EQ(movements(u"A"_s), "1|07/12/2026|Saída|Acerto|1|1|1|1|INV1|1");
}

TEST_F(InventoryTest, BalanceChangedSinceSelectionIsOverwrittenByTheCount) {
    countedInventory({{u"A"_s, u"10"_s}}, {{u"A"_s, u"8"_s}});
    Query q(db);
    q.setSql({u"select * from PRO075 where CODPRO = 'A'"_s});
    q.open();
    q.edit();
    q.fieldByName(u"ESTATU"_s).setText(u"50"_s);
    q.post();
    postAdjustments(db, kAcertos, u"INV1"_s, kToday);
    EXPECT_EQ(product(u"A"_s), "8|3|4");
}

TEST_F(InventoryTest, AFailedItemLeavesNothingHalfPostedAndARerunCarriesOn) {
    countedInventory({{u"A"_s, u"1"_s}, {u"B"_s, u"1"_s}, {u"C"_s, u"1"_s}},
                     {{u"A"_s, u"2"_s}, {u"B"_s, u"3"_s}, {u"C"_s, u"4"_s}});
    addMovement(u"B"_s, 7, u"1"_s, u"2"_s);
    Query q(db);
    q.setSql({u"select * from EST262 where CODPRO = 'B'"_s});
    q.open();
    // Make B unreadable: an empty balance stops the run at B.
    q.edit();
    q.fieldByName(u"ESTATU"_s).setText(u""_s);
    q.post();
    EXPECT_THROW(postAdjustments(db, kAcertos, u"INV1"_s, kToday), ConvertError);
    EXPECT_EQ(movements(u"A"_s), "1|07/12/2026|Entrada|Acerto|1|1|1|2|INV1|1");
    EXPECT_EQ(movements(u"B"_s), "7||Entrada|Movimento|||2|1||"); // nothing of B
    EXPECT_EQ(movements(u"C"_s), "");
    EXPECT_EQ(situation(), "Acertos");

    // Mended, the run again: A is not posted twice, B and C follow.
    q.edit();
    q.fieldByName(u"ESTATU"_s).setText(u"1"_s);
    q.post();
    const PostingResult r = postAdjustments(db, kAcertos, u"INV1"_s, kToday);
    EXPECT_EQ(r.alreadyPosted, 1);
    EXPECT_EQ(r.posted, 2);
    EXPECT_EQ(movements(u"A"_s), "1|07/12/2026|Entrada|Acerto|1|1|1|2|INV1|1");
    EXPECT_EQ(movements(u"B"_s), "7||Entrada|Movimento|||2|1|| / "
                                 "8|07/12/2026|Entrada|Acerto|2|4|2|3|INV1|2");
    EXPECT_EQ(movements(u"C"_s), "1|07/12/2026|Entrada|Acerto|3|3|1|4|INV1|3");
    EXPECT_EQ(situation(), "Fechado");
}

TEST_F(InventoryTest, CancelledPostingKeepsItsItemsAndCarriesOn) {
    countedInventory({{u"A"_s, u"1"_s}, {u"B"_s, u"1"_s}, {u"C"_s, u"1"_s}},
                     {{u"A"_s, u"2"_s}, {u"B"_s, u"0"_s}, {u"C"_s, u"4"_s}});
    PostingResult r = postAdjustments(db, kAcertos, u"INV1"_s, kToday,
                                      [](qsizetype done, qsizetype) { return done < 1; });
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.posted, 1);
    EXPECT_EQ(situation(), "Acertos");
    r = postAdjustments(db, kAcertos, u"INV1"_s, kToday);
    EXPECT_EQ(r.posted, 2);
    EXPECT_EQ(rows(u"select CODPRO, ENTSAI, QTDMOV, SEQDOC from EST250 order by CODPRO"_s),
              "A|Entrada|1|1 / B|Saída|1|2 / C|Entrada|3|3");
    EXPECT_EQ(situation(), "Fechado");
}

TEST_F(InventoryTest, AnItemPostedMeanwhileIsNotPostedAgain) {
    countedInventory({{u"A"_s, u"1"_s}, {u"B"_s, u"1"_s}, {u"C"_s, u"1"_s}},
                     {{u"A"_s, u"2"_s}, {u"B"_s, u"0"_s}, {u"C"_s, u"4"_s}});
    EXPECT_EQ(pendingAdjustments(db, u"INV1"_s), 3);
    // Another run notes C's adjustment once A is done: each item is read in
    // its own turn, so C is seen as posted, not posted twice.
    const PostingResult r =
        postAdjustments(db, kAcertos, u"INV1"_s, kToday, [&](qsizetype done, qsizetype) {
            if (done == 1) {
                Query q(db);
                q.setSql({u"select * from EST262 where CODPRO = 'C'"_s});
                q.open();
                q.edit();
                q.fieldByName(u"SEQMOV"_s).setValue(qlonglong(9));
                q.post();
            }
            return true;
        });
    EXPECT_EQ(r.posted, 2);
    EXPECT_EQ(r.alreadyPosted, 1);
    EXPECT_EQ(rows(u"select CODPRO, ENTSAI, QTDMOV, SEQDOC from EST250 order by CODPRO"_s),
              "A|Entrada|1|1 / B|Saída|1|2");
    EXPECT_EQ(pendingAdjustments(db, u"INV1"_s), 0);
    EXPECT_EQ(situation(), "Fechado");
}

// ---- Several desks ----------------------------------------------------------------

/// What an inventory page on `desk` shows of INV1 once it has loaded it.
ShownInventory screenOf(Database& desk) {
    Table header(desk, u"EST260"_s);
    header.open();
    header.locate(u"CODINV"_s, u"INV1"_s);
    Query list(desk);
    loadInventoryItems(list, u"INV1"_s);
    return shownInventory(header, list);
}

// Desk B's screen went out of date while desk A carried the same inventory
// on: each of B's steps is refused with the record-changed message and
// stores nothing, whether the header or only the items changed; A's steps,
// from screens read as stored, run.
TEST_F(InventoryTest, AStepFromAnOutOfDateScreenIsRefusedAndStoresNothing) {
    addProduct(u"X"_s, u"10"_s);
    addProduct(u"Y"_s, u"5"_s);
    openInventory();
    confirmProducts(db, kAberto, u"INV1"_s, listed());
    const auto deskA = teststore::openStore(dir.path());
    Database& a = *deskA;
    const ShownInventory opened = screenOf(db); // B shows "Aberto"

    addCount(a, u"X"_s, u"7"_s);
    ShownInventory current = screenOf(a);
    ASSERT_TRUE(computeDifferences(a, kAberto, u"INV1"_s, {}, &current).ran);
    addCount(a, u"X"_s, u"9"_s); // a late count
    const auto expectRefused = [&](const std::function<void()>& step) {
        try {
            step();
            ADD_FAILURE() << "a step from an out-of-date screen ran";
        } catch (const RecordChangedError& e) {
            EXPECT_EQ(e.message(), RecordChangedError().message());
        }
        EXPECT_EQ(items(), "X|10|7|-3|0| / Y|5|0|0|0|");
        EXPECT_EQ(counts(), "X|9");
    };
    expectRefused([&] { computeDifferences(db, kAberto, u"INV1"_s, {}, &opened); });
    EXPECT_EQ(situation(), "Acertos");
    // "Aberto" set again by hand: the header reads as B shows it, the items do not.
    setInventorySituation(a, u"INV1"_s, kAberto);
    expectRefused([&] { computeDifferences(db, kAberto, u"INV1"_s, {}, &opened); });
    EXPECT_EQ(situation(), "Aberto");

    setInventorySituation(a, u"INV1"_s, kAcertos);
    const ShownInventory beforePosting = screenOf(db);
    current = screenOf(a);
    EXPECT_EQ(postAdjustments(a, kAcertos, u"INV1"_s, kToday, {}, &current).posted, 1);
    EXPECT_THROW(postAdjustments(db, kAcertos, u"INV1"_s, kToday, {}, &beforePosting),
                 RecordChangedError);
    EXPECT_EQ(movements(u"X"_s), "1|07/12/2026|Saída|Acerto|3|3|1|7|INV1|1");
    EXPECT_EQ(situation(), "Fechado");
}

} // namespace

namespace {

TEST_F(InventoryTest, LargeImportReadsThePoolOnceWithTheSameRules) {
    addCount(db, u"123"_s, u"9"_s);
    addCount(db, u"C5"_s, u"1"_s);
    QList<CollectorCount> lines;
    for (int i = 0; i < 2500; ++i)
        lines.append({u"C%1"_s.arg(i), QString::number(i)});
    lines.append({u"12"_s, u"100"_s});
    lines.append({u"C7"_s, u"999"_s});
    lines.append({{}, u"5"_s});
    const ImportResult r = importCollectorCounts(db, lines);
    EXPECT_EQ(r.added, 2500);
    EXPECT_EQ(r.alreadyCounted, 2); // C5 in the pool, C7 earlier in the file
    EXPECT_EQ(r.emptyCode, 1);
    EXPECT_EQ(rows(u"select QTDCON from EST265 where CODPRO = 'C5'"_s), "1");
    EXPECT_EQ(rows(u"select QTDCON from EST265 where CODPRO = 'C7'"_s), "7");
    EXPECT_EQ(rows(u"select QTDCON from EST265 where CODPRO = '12'"_s), "100");
    EXPECT_EQ(rows(u"select count(*) from EST265"_s), "2502");
}

} // namespace

#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/table.h"
#include "movements/core/movement_posting.h"
#include "reports/core/bloco_h.h"
#include "reports/core/inventory_book.h"
#include "reports/core/stock_position.h"
#include "test_store.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>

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
        product(u"E"_s, u"Peça | ação – nova"_s, u"G2"_s, u"PC"_s);
        product(u"F"_s, u"Só depois"_s, u"G2"_s, u"UN"_s);

        // On, before and after the date.
        movement(u"A"_s, 1, u"10/12/2024"_s, u"Entrada"_s, u"5"_s, u"12,5"_s);
        movement(u"A"_s, 2, u"31/12/2024"_s, u"Saída"_s, u"1"_s, u"2,5"_s);
        movement(u"A"_s, 3, u"02/01/2025"_s, u"Entrada"_s, u"16"_s, u"48"_s);
        // An adjustment, then an exit dated after the date, then an entry
        // typed later with an earlier date: it counts, the exit does not.
        movement(u"B"_s, 1, u"01/06/2024"_s, u"Entrada"_s, u"3"_s, u"3"_s);
        movement(u"B"_s, 2, u"15/06/2024"_s, u"Entrada"_s, u"2"_s, u"2"_s, u"Acerto"_s);
        movement(u"B"_s, 3, u"05/01/2025"_s, u"Saída"_s, u"1"_s, u"1,5"_s);
        movement(u"B"_s, 4, u"30/11/2024"_s, u"Entrada"_s, u"5"_s, u"10"_s);
        movement(u"D"_s, 1, u"01/03/2024"_s, u"Saída"_s, u"2"_s, u"8"_s);
        movement(u"E"_s, 1, u"31/12/2024"_s, u"Entrada"_s, u"3"_s, u"0,375"_s);
        movement(u"F"_s, 1, u"01/02/2025"_s, u"Entrada"_s, u"9"_s, u"9"_s);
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
    /// A stored movement; its stored balance and average are left empty, as
    /// the position never reads them.
    void movement(const QString& code, int seq, const QString& date, const QString& direction,
                  const QString& quantity, const QString& value,
                  const QString& type = u"Movimento"_s) {
        insert(movements, {{"CODPRO", code},
                           {"SEQMOV", QString::number(seq)},
                           {"DATMOV", date},
                           {"ENTSAI", direction},
                           {"TIPMOV", type},
                           {"QTDMOV", quantity},
                           {"VLRMOV", value}});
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

/// Each record's fields: name, C text or N number, size (a text's at most,
/// an integer's exact), ",d" decimal places, "!" mandatory.
const std::map<QString, QString> kLayout = {
    {u"0190"_s, u"UNID:C6! DESCR:C!"_s},
    {u"0200"_s, u"COD_ITEM:C60! DESCR_ITEM:C! COD_BARRA:C COD_ANT_ITEM:C60 UNID_INV:C6 "
                "TIPO_ITEM:N2! COD_NCM:C8 EX_IPI:C3 COD_GEN:N2 COD_LST:C5 ALIQ_ICMS:N,2 CEST:N7"_s},
    {u"H001"_s, u"IND_MOV:N1!"_s},
    {u"H005"_s, u"DT_INV:N8! VL_INV:N,2! MOT_INV:C2!"_s},
    {u"H010"_s, u"COD_ITEM:C60! UNID:C6! QTD:N,3! VL_UNIT:N,6! VL_ITEM:N,2! IND_PROP:C1! "
                "COD_PART:C60 TXT_COMPL:C COD_CTA:C VL_ITEM_IR:N,2"_s},
    {u"H990"_s, u"QTD_LIN_H:N!"_s},
    {u"9900"_s, u"REG_BLC:C4! QTD_REG_BLC:N!"_s},
};

/// The two files as an accountant's validator reads them: one text per
/// thing it would refuse. `notYetHeld` names the mandatory fields the
/// program cannot fill yet.
QStringList layoutProblems(const QByteArray& blockH, const QByteArray& block0,
                           const QSet<QString>& notYetHeld = {u"0200 TIPO_ITEM"_s}) {
    QStringList problems;
    std::map<QString, QList<QStringList>> records;
    for (const QByteArray& bytes : {block0, blockH}) {
        if (!bytes.isEmpty() && (!bytes.endsWith("\r\n") || bytes.count('\n') != bytes.count('\r')))
            problems << u"linhas sem CR LF"_s;
        for (const char c : bytes)
            if ((uchar(c) < 0x20 && c != '\r' && c != '\n') ||
                (uchar(c) >= 0x7F && uchar(c) < 0xA0))
                problems << u"caractere de controle"_s;
        for (const QString& line :
             QString::fromLatin1(bytes).split(u"\r\n"_s, Qt::SkipEmptyParts)) {
            const QStringList f = fieldsOf(line);
            const auto layout = kLayout.find(f.value(0));
            const QStringList rules =
                layout == kLayout.end() ? QStringList() : layout->second.split(u' ');
            if (rules.isEmpty() || f.size() != rules.size() + 1) {
                problems << u"registro fora do leiaute: "_s + line;
                continue;
            }
            records[f[0]] << f;
            for (int i = 1; i < f.size(); ++i) {
                static const QRegularExpression rule(u"(\\w+):([CN])(\\d*)(?:,(\\d))?(!?)"_s);
                const auto r = rule.match(rules[i - 1]);
                const QString& v = f[i];
                const QString name = f[0] + u' ' + r.captured(1);
                const int size = r.captured(3).toInt();
                const QString number =
                    r.captured(4).isEmpty() ? u"\\d+"_s : u"\\d+,\\d{"_s + r.captured(4) + u'}';
                if (v.isEmpty() ? !r.captured(5).isEmpty() && !notYetHeld.contains(name)
                    : r.captured(2) == u"C"_s
                        ? v != v.trimmed() || v.size() > (size ? size : 255)
                        : !QRegularExpression(u"\\A"_s + number + u"\\z"_s).match(v).hasMatch() ||
                              (r.captured(4).isEmpty() && size && v.size() != size))
                    problems << name + u" inválido: "_s + line;
            }
        }
    }
    const auto all = [&](const char* reg) { return records[QLatin1String(reg)]; };
    QMap<QString, QString> units, items; // by the validator's comparison
    for (const QStringList& f : all("0190"))
        if (std::exchange(units[f[1].toUpper()], f[1]) != QString())
            problems << u"unidade repetida no 0190: "_s + f[1];
    for (const QStringList& f : all("0200")) {
        if (std::exchange(items[f[1].toUpper()], f[5]) != QString())
            problems << u"item repetido no 0200: "_s + f[1];
        if (units.value(f[5].toUpper()) != f[5])
            problems << u"unidade do 0200 fora do 0190: "_s + f[5];
    }
    qint64 sum = 0;
    for (const QStringList& f : all("H010")) {
        sum += QString(f[5]).remove(u',').toLongLong();
        if (items.value(f[1].toUpper()) != f[2])
            problems << u"H010 sem o 0200 de mesmo código e unidade: "_s + f[1];
    }
    for (const QStringList& f : all("H005")) {
        const qint64 declared = QString(f[2]).remove(u',').toLongLong();
        if (declared != sum || (declared == 0 && !all("H010").isEmpty()))
            problems << u"VL_INV diferente da soma dos itens ou zero com itens"_s;
        if (f[3] != u"01"_s && all(f[3] == u"06"_s ? "H030" : "H020").size() != all("H010").size())
            problems << u"motivo sem os registros filhos que exige: "_s + f[3];
    }
    int hLines = 0;
    for (const auto& [reg, lines] : records)
        hLines += reg.startsWith(u'H') ? int(lines.size()) : 0;
    for (const QStringList& f : all("H990"))
        if (f[1].toInt() != hLines)
            problems << u"H990 não conta as linhas do bloco"_s;
    for (const QStringList& f : all("9900"))
        if (f[2].toInt() != all(f[1].toLatin1().constData()).size())
            problems << u"9900 não conta os registros "_s + f[1];
    return problems;
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST_F(InventoryBookTest, PositionAtADateSumsTheMovementsDatedUpToIt) {
    auto rows = byCode(stockPositionAt(db, kDate));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_DOUBLE_EQ(rows[u"A"_s].quantity, 4); // the exit on the date counts, the entry after not
    EXPECT_DOUBLE_EQ(rows[u"A"_s].averagePrice, 2.5);
    EXPECT_DOUBLE_EQ(rows[u"B"_s].quantity, 10);      // number 4, backdated, counts; number 3 not
    EXPECT_DOUBLE_EQ(rows[u"B"_s].averagePrice, 1.5); // (5 x 1 + 10) / 10
    EXPECT_TRUE(rows[u"B"_s].outOfDateOrder);
    EXPECT_FALSE(rows[u"A"_s].outOfDateOrder);
    EXPECT_FALSE(rows[u"C"_s].hasMovement);
    EXPECT_DOUBLE_EQ(rows[u"C"_s].quantity, 0); // not the register's 99
    EXPECT_DOUBLE_EQ(rows[u"D"_s].quantity, -2);
    EXPECT_DOUBLE_EQ(rows[u"E"_s].value(), 0.375);
    EXPECT_DOUBLE_EQ(rows[u"F"_s].quantity, 0);

    // A day earlier: A's exit is not yet there; B had only its adjustment,
    // and what it typed out of order lies after this date.
    rows = byCode(stockPositionAt(db, QDate(2024, 11, 29)));
    EXPECT_DOUBLE_EQ(rows[u"A"_s].quantity, 0);
    EXPECT_DOUBLE_EQ(rows[u"B"_s].quantity, 5);
    EXPECT_DOUBLE_EQ(rows[u"B"_s].averagePrice, 1);
    EXPECT_FALSE(rows[u"B"_s].outOfDateOrder);

    // The group filter, ordered by code within the group.
    QStringList codes;
    for (const StockPosition& p : stockPositionAt(db, kDate, u"G2"_s))
        codes << p.code;
    EXPECT_EQ(codes, (QStringList{u"C"_s, u"D"_s, u"E"_s, u"F"_s}));
}

TEST_F(InventoryBookTest, BookTotalsAreSumsOfThePrintedLines) {
    const InventoryBook book = inventoryBook(db, kDate);
    // A 4 x 2,5 = 10,00; B 10 x 1,5 = 15,00; E 3 x 0,125 = 0,375 -> 0,38.
    EXPECT_EQ(book.totalCents, 2538);
    EXPECT_EQ(book.items, 3);
    ASSERT_EQ(book.groups.size(), 2u);
    EXPECT_EQ(book.groups[0].name, u"G1"_s);
    EXPECT_EQ(book.groups[0].totalCents, 2500);
    EXPECT_EQ(book.groups[1].totalCents, 38);
    ASSERT_EQ(book.negative.size(), 1u);
    EXPECT_EQ(book.negative[0].code, u"D"_s);

    const QString html = book.doc.lines().join(u'\n');
    EXPECT_TRUE(html.contains(u"Ferragens &lt;Silva&gt; &amp; Cia"_s));
    EXPECT_TRUE(html.contains(u"31/12/2024"_s));
    EXPECT_TRUE(html.contains(u"<B>Total do grupo G1: </B>"_s));
    EXPECT_TRUE(html.contains(u"\n25,38\n"_s));
    // B typed out of date order: marked, listed, its recalculation suggested.
    ASSERT_EQ(book.outOfDateOrder.size(), 1u);
    EXPECT_TRUE(html.contains(u"\nB (*)\n"_s)) << html.toStdString();
    EXPECT_TRUE(html.contains(u"recalcule o saldo"_s));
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

    EXPECT_EQ(layoutProblems(readBytes(paths[0]), readBytes(paths[1])), QStringList());
    const QStringList h = QString::fromLatin1(readBytes(paths[0])).split(u"\r\n"_s);
    const QStringList zero = QString::fromLatin1(readBytes(paths[1])).split(u"\r\n"_s);
    EXPECT_EQ(h.filter(u"|H010|"_s).size(), 3) << "positive balances only";
    EXPECT_TRUE(h.contains(u"|H005|31122024|25,38|01|"_s)) << h.join(u'\n').toStdString();
    EXPECT_TRUE(zero.contains(u"|0200|B|Bucha|||UN||||||||"_s)) << "an empty unit is UN";
    // A data "|" by a visible character, Latin-1 kept, a dash by its plain form.
    EXPECT_TRUE(zero.contains(u"|0200|E|Peça / ação - nova|||PC||||||||"_s))
        << zero.join(u'\n').toStdString();
}

TEST_F(InventoryBookTest, EmptyStockGivesAZeroInventoryAndABadReasonIsRefused) {
    const FiscalInventory files =
        fiscalInventory(stockPositionAt(db, QDate(2020, 1, 1)), QDate(2020, 1, 1), u"01"_s);
    EXPECT_EQ(files.blockH,
              (QStringList{u"|H001|0|"_s, u"|H005|01012020|0,00|01|"_s, u"|H990|3|"_s}));
    EXPECT_TRUE(files.block0.isEmpty());
    EXPECT_THROW(fiscalInventory({}, kDate, u"07"_s), Error);
}

TEST_F(InventoryBookTest, PositionIsAWalkByDateOfMovementsTypedInAnyOrderAndTheFilesPassTheLayout) {
    // Histories typed through the posting in shuffled order, as a shop that
    // enters invoices late would, on units the validator reads as one.
    struct Typed {
        QDate date;
        bool entry, adjustment;
        int quantity, cents;
    };
    std::mt19937 random(33);
    const auto pick = [&](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    const auto byDate = [](const Typed& a, const Typed& b) { return a.date < b.date; };
    MovementPosting posting(db, movements);
    const QStringList columns =
        u"CODPRO SEQMOV DATMOV ENTSAI TIPMOV QTDMOV VLRMOV ESTATU PREMED"_s.split(u' ');
    const QStringList units = {u"kg"_s, u"Kg"_s, u"KG"_s, u"cx"_s, {}, u"un"_s};
    for (int n = 0; n < units.size(); ++n) {
        const QString code = u"P%1"_s.arg(n);
        product(code, u"Produto\t%1 | – “novo”"_s.arg(n), u"G3"_s, units[n]);
        std::vector<Typed> typed;
        for (int i = 0; i < 12; ++i)
            typed.push_back({QDate(2024, 11, 20).addDays(pick(0, 50)), pick(0, 9) < 6,
                             pick(0, 9) < 2, pick(1, 6), pick(100, 999)});
        if (n > 0) // P0 typed in date order
            std::shuffle(typed.begin(), typed.end(), random);
        else
            std::stable_sort(typed.begin(), typed.end(), byDate);
        for (const Typed& t : typed) {
            movements.append();
            const MovementTexts out =
                posting.compute({code,
                                 u"0"_s,
                                 t.entry ? u"Entrada"_s : u"Saída"_s,
                                 t.adjustment ? u"Acerto"_s : u"Movimento"_s,
                                 QString::number(t.quantity),
                                 QString::number(t.quantity * t.cents / 100.0).replace(u'.', u','),
                                 {},
                                 {}});
            const QStringList texts = {
                code,          out.sequence, t.date.toString(u"dd/MM/yyyy"_s),
                out.direction, out.type,     out.quantity,
                out.value,     out.balance,  out.average};
            for (int i = 0; i < texts.size(); ++i)
                movements.fieldByName(columns[i]).setText(texts[i]);
            movements.post();
        }
        // The same walk, written apart: by date, then typing order.
        double balance = 0, average = 0;
        bool outOfOrder = false;
        QDate latest;
        for (const Typed& t : typed) {
            outOfOrder = outOfOrder || (t.date <= kDate && t.date < latest);
            latest = std::max(latest, t.date);
        }
        std::stable_sort(typed.begin(), typed.end(), byDate);
        for (const Typed& t : typed) {
            const double before = balance;
            if (t.date > kDate)
                break;
            balance += t.entry ? t.quantity : -t.quantity;
            if (t.entry && !t.adjustment)
                average = before > 0 ? (t.quantity * t.cents / 100.0 + before * average) / balance
                                     : t.cents / 100.0;
            average = balance != 0 ? average : 0;
        }
        const StockPosition p = byCode(stockPositionAt(db, kDate, u"G3"_s))[code];
        EXPECT_NEAR(p.quantity, balance, 1e-9) << code.toStdString();
        EXPECT_NEAR(p.averagePrice, average, 1e-9 * std::max(1.0, average)) << code.toStdString();
        EXPECT_EQ(p.outOfDateOrder, outOfOrder) << code.toStdString();
    }

    const FiscalInventory files = fiscalInventory(stockPositionAt(db, kDate), kDate, u"01"_s);
    EXPECT_TRUE(files.refused.empty());
    const QStringList paths = writeFiscalInventory(files, kDate, dir.path());
    EXPECT_EQ(layoutProblems(readBytes(paths[0]), readBytes(paths[1])), QStringList());
    EXPECT_EQ(files.block0.filter(u"|0190|KG|"_s).size(), 1)
        << files.block0.join(u'\n').toStdString();
}

TEST(FiscalLayout, TheCheckFindsWhatTheValidatorRefuses) {
    const QByteArray h = "|H001|0|\r\n|H005|31122024|12,50|01|\r\n"
                         "|H010|AB|KG|2,000|4,000000|8,00|0|||||\r\n"
                         "|H010|C|UN|1,000|4,500000|4,50|0|||||\r\n|H990|5|\r\n";
    const QByteArray zero = "|0190|KG|Quilograma|\r\n|0190|UN|Unidade|\r\n"
                            "|0200|AB|Arruela|||KG||||||||\r\n|0200|C|Cola|||UN||||||||\r\n";
    ASSERT_EQ(layoutProblems(h, zero), QStringList());
    // Each as the files came out before: {in block H?, from, to, problem}.
    const std::vector<std::tuple<bool, QByteArray, QByteArray, QString>> faults = {
        {false, "|0190|UN|", "|0190|un|", u"unidade do 0200 fora do 0190"_s},
        {false, "|0190|UN|Unidade|", "|0190|UN|Unidade|\r\n|0190|un|Unidade|",
         u"unidade repetida"_s},
        {false, "|0200|C|", "|0200|ab|", u"item repetido"_s},
        {false, "Cola", "", u"DESCR_ITEM inválido"_s},
        {false, "Cola", "Co\tla", u"caractere de controle"_s},
        {false, "Cola", "Co\x96la", u"caractere de controle"_s},
        {false, "|0200|C|", "|0200|" + QByteArray(61, 'C') + "|", u"0200 COD_ITEM inválido"_s},
        {true, "|C|UN|", "|C|un|", u"H010 sem o 0200"_s},
        {true, "|01|", "|05|", u"motivo sem os registros filhos"_s},
        {true, "|01|", "|06|", u"motivo sem os registros filhos"_s},
        {true, "12,50", "0,00", u"VL_INV"_s},
        {true, "|H990|5|", "|H990|4|", u"H990"_s},
        {true, "\r\n|H990", "\n|H990", u"CR LF"_s},
        {true, "4,50|0|", "4,5|0|", u"VL_ITEM inválido"_s},
    };
    for (const auto& [inH, from, to, problem] : faults) {
        const QByteArray changed = QByteArray(inH ? h : zero).replace(from, to);
        const QString found = layoutProblems(inH ? changed : h, inH ? zero : changed).join(u'\n');
        EXPECT_TRUE(found.contains(problem)) << to.toStdString() << ": " << found.toStdString();
    }
}

TEST(FiscalLayout, WhatTheLayoutCannotHoldIsRefusedBeforeAnythingIsWritten) {
    const auto at = [](const QString& code, const QString& description, double average = 1) {
        StockPosition p;
        p.code = code;
        p.description = description;
        p.quantity = 2;
        p.averagePrice = average;
        return p;
    };
    const QDate date(2024, 12, 31);
    // {positions, products refused, the refusal's words}.
    const std::vector<std::tuple<std::vector<StockPosition>, QStringList, QString>> cases = {
        {{at(u"ab"_s, u"A"_s), at(u"AB "_s, u"B"_s), at(u"C"_s, u"C"_s)},
         {u"ab"_s, u"AB "_s},
         u"código igual"_s},
        {{at(QString(61, u'x'), u"A"_s), at(QString(60, u'y'), u"B"_s)},
         {QString(61, u'x')},
         u"60"_s},
        {{at(u"A"_s, QString(256, u'a')), at(u"B"_s, QString(255, u'b'))}, {u"A"_s}, u"255"_s},
        {{at(u"A"_s, u" \t "_s), at(u"B"_s, u"Peça 中"_s)}, {u"A"_s, u"B"_s}, u"Latin-1"_s},
        {{at(u"A"_s, u"x"_s, 0), at(u"B"_s, u"y"_s, 0)}, {}, u"vale 0,00"_s},
    };
    QTemporaryDir dir;
    for (const auto& [positions, refused, words] : cases) {
        const FiscalInventory files = fiscalInventory(positions, date, u"01"_s);
        QStringList codes;
        for (const FiscalRefusal& r : files.refused)
            codes << r.code;
        EXPECT_EQ(codes, refused);
        try {
            writeFiscalInventory(files, date, dir.path());
            ADD_FAILURE() << words.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(words)) << e.message().toStdString();
        }
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
    // Only reason 01 has no records beyond those the program writes.
    for (const InventoryReason& r : inventoryReasons()) {
        if (r.code != u"01"_s) {
            EXPECT_THROW(fiscalInventory({}, date, r.code), Error) << r.code.toStdString();
        }
    }
}

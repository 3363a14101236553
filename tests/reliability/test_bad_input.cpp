// Bad input at the entry points of the core: each is refused with a message
// that names it, or kept exactly as given; nothing is stored half right.

#include "harness.h"

#include "data/core/errors.h"
#include "data/core/value_text.h"
#include "movements/core/recalculation.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;
using namespace orvela::reliability;
using namespace Qt::StringLiterals;

namespace {

const QString kNul = QString(QChar(0));
const QString kEmoji = u"📦🧮"_s;

/// Texts that no number box may take.
QStringList notNumbers() {
    return {u"abc"_s,      u"12a"_s,
            u"1.000,50"_s, // thousands separator
            u"1,2,3"_s,
            u"1e400"_s,                                    // beyond the largest double
            u"-1E400"_s,   u"1"_s + QString(100000, u'0'), // 100,001 digits: too large as well
            u"١٢"_s,                                       // Arabic-Indic digits
            u"１２"_s,                                     // full-width digits
            kEmoji,        u"1"_s + kEmoji,
            u"--1"_s,      u"1e"_s,
            u","_s,        u"NAN"_s,
            u"INF"_s,      u"0x10"_s};
}

/// Texts that no date box may take (dd/MM/yyyy).
QStringList notDates() {
    return {u"31/02/2024"_s,  u"99/99/9999"_s,     u"29/02/2023"_s,   u"00/01/2024"_s,
            u"32/01/2024"_s,  u"01/13/2024"_s,     u"01/01/0000"_s,   u"1/1/10000"_s,
            u"31.12.-2024"_s, u"2024-01-31"_s,     u"31/01/2024/1"_s, u"abc"_s,
            u"٣١/٠١/٢٠٢٤"_s,  u"31/01/"_s + kEmoji};
}

class BadInputTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(u"ORVELA.mdb"_s);
    std::unique_ptr<AppData> data = std::make_unique<AppData>(path, Regional::brazilian());

    /// Opens the file again, as the next start of the program would.
    void reopen() {
        data.reset();
        data = std::make_unique<AppData>(path, Regional::brazilian());
    }

    /// What the conversion refused, or an empty text when it took the value.
    static QString refusal(Field field, const QString& text) {
        try {
            field.setText(text);
            return {};
        } catch (const ConvertError& e) {
            return e.message();
        }
    }

    void addGroupAndProduct() { addProduct(*data, u"P"_s); }
};

} // namespace

// Letters, overflows, other scripts' digits: refused with the conversion
// message, the field keeps what it had, and nothing reaches the file.
TEST_F(BadInputTest, NumberBoxesRefuseWhatIsNotANumber) {
    Table& products = data->ADOTable_PRO075;
    products.append();
    products.fieldByName(u"CODPRO"_s).setText(u"N"_s);
    const char* columns[] = {"PRECUS", "PREVEN", "ESTMIN", "ESTMAX", "ESTATU"};
    for (const char* column : columns) {
        Field field = products.fieldByName(QLatin1String(column));
        field.setText(u"7"_s);
        for (const QString& bad : notNumbers()) {
            SCOPED_TRACE(std::string(column) + " <- " + bad.left(40).toStdString());
            const QString message = refusal(field, bad);
            ASSERT_FALSE(message.isEmpty()) << "taken as " << field.text().toStdString();
            EXPECT_TRUE(message.endsWith(u"' is not a valid floating point value"_s));
            EXPECT_EQ(field.text().toStdString(), "7");
        }
    }
    products.post();
    reopen();
    ASSERT_TRUE(data->ADOTable_PRO075.locate(u"CODPRO"_s, u"N"_s));
    for (const char* column : columns)
        EXPECT_EQ(data->ADOTable_PRO075.fieldByName(QLatin1String(column)).text().toStdString(),
                  "7");

    // A whole-number column refuses fractions too.
    Table& counter = data->ADOTable_EST200;
    counter.append();
    for (const QString& bad : notNumbers() + QStringList{u"1,5"_s, u"1E20"_s})
        EXPECT_FALSE(refusal(counter.field(1), bad).isEmpty()) << bad.left(40).toStdString();
    counter.cancel();
}

// The odd numbers that are numbers: a minus zero is zero, a tiny value is
// zero, blanks around are ignored, and the largest double is taken.
TEST_F(BadInputTest, NumberBoxesTakeEdgeNumbersAsTheirValue) {
    Table& products = data->ADOTable_PRO075;
    products.append();
    products.fieldByName(u"CODPRO"_s).setText(u"E"_s);
    Field field = products.fieldByName(u"PRECUS"_s);
    const std::pair<QString, double> cases[] = {
        {u"-0"_s, 0.0},
        {u"-0,0"_s, 0.0},
        {u"1e-400"_s, 0.0},
        {u"0,"_s + QString(100000, u'0') + u"1"_s, 0.0},
        {u"  12,5  "_s, 12.5},
        {u"+3"_s, 3.0},
        {u"1,7976931348623157E308"_s, 1.7976931348623157e308},
    };
    for (const auto& [typed, value] : cases) {
        SCOPED_TRACE(typed.left(40).toStdString());
        ASSERT_TRUE(refusal(field, typed).isEmpty());
        EXPECT_EQ(field.asNumber(), value);
        EXPECT_FALSE(field.text().startsWith(u'-')) << "zero shown with a sign";
    }
}

// What a number box shows can be typed back, even at the edges of the range.
TEST_F(BadInputTest, ShownNumbersAreAcceptedBack) {
    Table& products = data->ADOTable_PRO075;
    products.append();
    products.fieldByName(u"CODPRO"_s).setText(u"R"_s);
    Field field = products.fieldByName(u"PRECUS"_s);
    for (const QString& typed :
         {u"1,7976931348623157E308"_s, u"-1,7976931348623157E308"_s, u"4,9406564584124654E-324"_s,
          u"2,2250738585072014E-308"_s, u"999999999999999,5"_s, u"0,1"_s}) {
        SCOPED_TRACE(typed.toStdString());
        ASSERT_TRUE(refusal(field, typed).isEmpty());
        const QString shown = field.text();
        EXPECT_TRUE(refusal(field, shown).isEmpty()) << "shown as " << shown.toStdString();
    }
}

// The conversion message quotes the whole text, also past a NUL, in
// number, whole-number and date boxes.
TEST_F(BadInputTest, ConversionMessagesQuoteTheWholeText) {
    Table& movements = data->ADOTable_EST250;
    movements.append();
    const QString number = u"ab"_s + kNul + u"cd"_s;
    const QString date = u"31/01/20"_s + kNul + u"24"_s;
    EXPECT_EQ(refusal(movements.fieldByName(u"QTDMOV"_s), number),
              u"'"_s + number + u"' is not a valid floating point value"_s);
    EXPECT_EQ(refusal(movements.fieldByName(u"QTDMOV"_s), kEmoji),
              u"'"_s + kEmoji + u"' is not a valid floating point value"_s);
    EXPECT_TRUE(refusal(movements.fieldByName(u"SEQMOV"_s), number).contains(u"cd"_s));
    EXPECT_EQ(refusal(movements.fieldByName(u"DATMOV"_s), date),
              u"'"_s + date + u"' is not a valid date"_s);
    // So does the posting, which reads the boxes as text.
    MovementPosting posting(data->db(), data->ADOTable_EST250);
    movements.cancel();
    try {
        postMovement(*data, posting, u"P"_s, u"Entrada"_s, number, u"1"_s);
        FAIL() << "posted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(number));
    }
}

// Impossible dates are refused in date boxes and in date filters alike.
TEST_F(BadInputTest, DateBoxesAndFiltersRefuseImpossibleDates) {
    Table& movements = data->ADOTable_EST250;
    Table& inventories = data->ADOTable_EST260;
    movements.append();
    inventories.append();
    Field movementDate = movements.fieldByName(u"DATMOV"_s);
    Field inventoryDate = inventories.fieldByName(u"DATENT"_s);
    movementDate.setText(u"29/02/2024"_s);
    inventoryDate.setText(u"29/02/2024"_s);
    for (const QString& bad : notDates()) {
        SCOPED_TRACE(bad.toStdString());
        for (Field field : {movementDate, inventoryDate}) {
            const QString message = refusal(field, bad);
            EXPECT_TRUE(message.endsWith(u"' is not a valid date"_s)) << message.toStdString();
            EXPECT_EQ(field.text().toStdString(), "29/02/2024");
        }
        // A report or query filter on a date column.
        Query filter(data->db());
        filter.setSql({u"select * from EST250 where DATMOV >= :vDATINI and DATMOV <= :vDATFIM"_s});
        filter.setParam(0, u"vDATINI"_s, bad);
        filter.setParam(1, u"vDATFIM"_s, u"31/12/2024"_s);
        EXPECT_THROW(filter.open(), ConvertError);
        EXPECT_FALSE(filter.isOpen());
    }
    movements.cancel();
    inventories.cancel();
}

// Texts of any length and of any character are stored whole and come back
// as they went in, after the file is opened again.
TEST_F(BadInputTest, TextsAreKeptWholeWhateverTheirLengthOrCharacters) {
    const QString longText = [] {
        QString t;
        for (int i = 0; t.size() < 100000; ++i)
            t += QString::number(i) + u' ';
        return t.left(100000);
    }();
    const QString odd =
        u"a"_s + kNul + u"b "_s + kEmoji + u" ç\u0301 \u202Eesrever\u202C '\"; --"_s;
    const QStringList texts = {longText, odd, u"'; DROP TABLE PRO075; --"_s, u"%_"_s};
    // Codes are bounded on every engine; within the bound they too are kept whole.
    const auto code = [&](int i) { return (u"T"_s + QString::number(i) + texts[i]).left(255); };

    for (int i = 0; i < texts.size(); ++i) {
        Table& products = data->ADOTable_PRO075;
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(code(i));
        products.fieldByName(u"DESPRO"_s).setText(texts[i]);
        products.fieldByName(u"LOCEST"_s).setText(texts[i]);
        products.post();
        Table& inventories = data->ADOTable_EST260;
        inventories.append();
        inventories.fieldByName(u"CODINV"_s).setText(QString::number(i));
        inventories.fieldByName(u"OBSINV"_s).setText(texts[i]);
        inventories.post();
    }
    reopen();
    Table& products = data->ADOTable_PRO075;
    Table& inventories = data->ADOTable_EST260;
    ASSERT_EQ(products.recordCount(), texts.size());
    products.first();
    inventories.first();
    for (int i = 0; i < texts.size(); ++i, products.next(), inventories.next()) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(products.fieldByName(u"CODPRO"_s).text() == code(i));
        EXPECT_TRUE(products.fieldByName(u"DESPRO"_s).text() == texts[i]);
        EXPECT_TRUE(products.fieldByName(u"LOCEST"_s).text() == texts[i]);
        EXPECT_TRUE(inventories.fieldByName(u"OBSINV"_s).text() == texts[i]);
    }
    const Snapshot s = inspect(path);
    EXPECT_EQ(s.integrity.toStdString(), "ok");
    EXPECT_EQ(s.tables.size(), storeTableNames().size());

    // A long code is found again by the exact look-up the posting uses.
    MovementPosting posting(data->db(), data->ADOTable_EST250);
    const QString longCode = code(0);
    const MovementTexts out = postMovement(*data, posting, longCode, u"Entrada"_s, u"2"_s, u"10"_s);
    EXPECT_EQ(out.balance.toStdString(), "2");
    EXPECT_EQ(*inspect(path).productBalance.at(longCode), 2.0);
}

// The posting computation refuses bad boxes before it writes anything: no
// counter advanced, no movement, no product changed.
TEST_F(BadInputTest, PostingRefusesBadBoxesAndStoresNothing) {
    addProduct(*data, u"P"_s);
    MovementPosting posting(data->db(), data->ADOTable_EST250);
    postMovement(*data, posting, u"P"_s, u"Entrada"_s, u"1"_s, u"1"_s);
    const auto stateOf = [&] {
        const Snapshot s = inspect(path);
        return std::tuple(s.counter, s.productBalance, s.movements.at(u"P"_s).size());
    };
    const auto before = stateOf();

    struct Case {
        QString direction, quantity, value;
    };
    std::vector<Case> cases;
    for (const QString& bad : notNumbers() + QStringList{QString()}) {
        cases.push_back({u"Entrada"_s, bad, u"1"_s});
        cases.push_back({u"Entrada"_s, u"1"_s, bad});
        cases.push_back({u"Saída"_s, bad, u"1"_s});
    }
    // Numbers that are fine alone but whose unit price is beyond any double.
    cases.push_back({u"Entrada"_s, u"1E-300"_s, u"1E300"_s});
    cases.push_back({u"Saída"_s, u"1E-308"_s, u"-1,7976931348623157E308"_s});
    for (const Case& c : cases) {
        SCOPED_TRACE((c.direction + u" q="_s + c.quantity.left(20) + u" v="_s + c.value.left(20))
                         .toStdString());
        try {
            const MovementTexts out =
                postMovement(*data, posting, u"P"_s, c.direction, c.quantity, c.value);
            FAIL() << "posted: balance " << out.balance.toStdString() << " average "
                   << out.average.toStdString();
        } catch (const Error& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
        ASSERT_TRUE(stateOf() == before) << "something was stored";
    }
    EXPECT_TRUE(consistencyProblems(inspect(path)).isEmpty());
}

// A history holding a value no number box would give (written by another
// program): the recalculation stops with a message and changes nothing.
TEST_F(BadInputTest, RecalculationOfAForeignValueChangesNothing) {
    addProduct(*data, u"P"_s);
    MovementPosting posting(data->db(), data->ADOTable_EST250);
    for (int i = 0; i < 5; ++i)
        postMovement(*data, posting, u"P"_s, u"Entrada"_s, u"2"_s, u"10"_s);
    runInTransaction(path, {{"UPDATE EST250 SET ESTATU = 0, PREMED = 0 WHERE CODPRO = 'P'", {}},
                            {"UPDATE EST250 SET QTDMOV = 'dois' WHERE SEQMOV = 4", {}}});
    const Snapshot before = inspect(path);
    EXPECT_THROW(recalculateBalance(data->db(), u"P"_s), Error);
    const Snapshot after = inspect(path);
    ASSERT_EQ(after.movements.at(u"P"_s).size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(*after.movements.at(u"P"_s)[i].balance, 0.0) << "row " << i << " was rewritten";
    EXPECT_EQ(after.productBalance, before.productBalance);
}

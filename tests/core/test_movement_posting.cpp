#include "data/core/app_data.h"
#include "data/core/errors.h"
#include "movements/core/movement_posting.h"
#include "movements/core/recalculation.h"
#include "test_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvela;
using namespace Qt::StringLiterals;

namespace {

class MovementPostingTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    AppData data{teststore::openStore(dir.path())};
    MovementPosting posting{data.db(), data.ADOTable_EST250};
    Table& movements = data.ADOTable_EST250;

    void addProduct(const QString& code, const QString& cost = u"0"_s,
                    const QString& sale = u"0"_s) {
        Table& products = data.ADOTable_PRO075;
        products.append();
        products.fieldByName(u"CODPRO"_s).setText(code);
        products.fieldByName(u"PRECUS"_s).setText(cost);
        products.fieldByName(u"PREVEN"_s).setText(sale);
        products.fieldByName(u"ESTATU"_s).setText(u"0"_s);
        products.post();
    }

    void storeMovement(const QString& code, int seq, const QString& balance,
                       const QString& average) {
        movements.append();
        movements.fieldByName(u"CODPRO"_s).setText(code);
        movements.fieldByName(u"SEQMOV"_s).setText(QString::number(seq));
        movements.fieldByName(u"ENTSAI"_s).setText(u"Entrada"_s);
        movements.fieldByName(u"ESTATU"_s).setText(balance);
        movements.fieldByName(u"PREMED"_s).setText(average);
        movements.post();
    }

    /// A new movement record as the page has it when the value box is left.
    MovementTexts begin(const QString& code, const QString& direction, const QString& quantity,
                        const QString& value, const QString& type = u"Movimento"_s) {
        movements.append();
        return {code, u"0"_s, direction, type, quantity, value, {}, {}};
    }

    /// Copies the boxes into the record, as the bound boxes do, and posts it.
    void post(const MovementTexts& b) {
        const std::pair<const char*, QString> fields[] = {
            {"CODPRO", b.code},    {"SEQMOV", b.sequence}, {"ENTSAI", b.direction},
            {"TIPMOV", b.type},    {"QTDMOV", b.quantity}, {"VLRMOV", b.value},
            {"ESTATU", b.balance}, {"PREMED", b.average}};
        for (const auto& [name, text] : fields)
            movements.fieldByName(QLatin1String(name)).setText(text);
        movements.post();
    }

    MovementTexts enter(const QString& code, const QString& direction, const QString& quantity,
                        const QString& value, const QString& type = u"Movimento"_s) {
        const MovementTexts out = posting.compute(begin(code, direction, quantity, value, type));
        post(out);
        return out;
    }

    /// A column of the row of `table` with this code, read afresh; "-" when there is none.
    QString stored(const QString& table, const QString& code, const QString& column) {
        Query q(data.db());
        q.setSql({u"select * from %1 where CODPRO = :c"_s.arg(table)});
        q.setParam(0, u"c"_s, code);
        q.open();
        return q.isEmpty() ? u"-"_s : q.fieldByName(column).text();
    }
    QString counter(const QString& code) { return stored(u"EST200"_s, code, u"ULTSEQ"_s); }
    QString product(const QString& code, const char* column) {
        return stored(u"PRO075"_s, code, QLatin1String(column));
    }
    qsizetype storedMovements() {
        Query q(data.db());
        q.setSql({u"select * from EST250"_s});
        q.open();
        return q.recordCount();
    }
};

std::string text(const QString& s) {
    return s.toStdString();
}

} // namespace

TEST_F(MovementPostingTest, ReplaysTheWorkedHistory) {
    addProduct(u"P1"_s);
    struct Step {
        const char *direction, *type, *quantity, *value;
        const char *sequence, *balance, *average, *valueOut, *cost, *sale;
    };
    const Step steps[] = {
        {"Entrada", "Movimento", "10", "50", "1", "10", "5", "50", "5", "0"},
        {"Entrada", "Movimento", "10", "70", "2", "20", "6", "70", "7", "0"},
        {"Saída", "Movimento", "5", "40", "3", "15", "6", "40", "7", "8"},
        {"Entrada", "Acerto", "5", "0", "4", "20", "6", "30", "6", "8"},
        {"Saída", "Movimento", "20", "200", "5", "0", "6", "200", "6", "10"},
        {"Saída", "Movimento", "2", "20", "6", "-2", "0", "20", "6", "10"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.sequence);
        const MovementTexts out =
            enter(u"P1"_s, QString::fromUtf8(s.direction), QLatin1String(s.quantity),
                  QLatin1String(s.value), QLatin1String(s.type));
        EXPECT_EQ(text(out.sequence), s.sequence);
        EXPECT_EQ(text(out.balance), s.balance);
        EXPECT_EQ(text(out.average), s.average);
        EXPECT_EQ(text(out.value), s.valueOut);
        EXPECT_EQ(text(counter(u"P1"_s)), s.sequence);
        EXPECT_EQ(text(product(u"P1"_s, "ESTATU")), s.balance);
        EXPECT_EQ(text(product(u"P1"_s, "PRECUS")), s.cost);
        EXPECT_EQ(text(product(u"P1"_s, "PREVEN")), s.sale);
    }
    EXPECT_EQ(storedMovements(), 6);

    // A first movement that is an exit has no average to carry.
    addProduct(u"P2"_s);
    const MovementTexts exit = enter(u"P2"_s, u"Saída"_s, u"3"_s, u"30"_s);
    EXPECT_EQ(text(exit.balance + u'/' + exit.average), "-3/0");
    EXPECT_EQ(text(product(u"P2"_s, "PREVEN")), "10");
}

TEST_F(MovementPostingTest, NumbersFromTheCounterAndContinuesFromTheHighestSequence) {
    addProduct(u"A"_s);
    data.ADOTable_EST200.append();
    data.ADOTable_EST200.field(0).setText(u"A"_s);
    data.ADOTable_EST200.field(1).setText(u"7"_s);
    data.ADOTable_EST200.post();
    EXPECT_EQ(text(enter(u"A"_s, u"Entrada"_s, u"1"_s, u"1"_s).sequence), "8");
    EXPECT_EQ(text(counter(u"A"_s)), "8");

    // 10 is stored before 9, and sorts after it only as a number.
    storeMovement(u"B"_s, 10, u"4"_s, u"2,5"_s);
    storeMovement(u"B"_s, 9, u"100"_s, u"1"_s);
    const MovementTexts out = enter(u"B"_s, u"Entrada"_s, u"6"_s, u"15"_s);
    EXPECT_EQ(text(out.sequence), "1"); // numbers come from the counter alone
    EXPECT_EQ(text(out.balance), "10");
    EXPECT_EQ(text(out.average), "2,5");
}

TEST_F(MovementPostingTest, RunsOnlyForAZeroSequenceOnARecordBeingEntered) {
    addProduct(u"P1"_s);
    for (const char* sequence : {"00", " 0", "", "5"}) {
        MovementTexts boxes = begin(u"P1"_s, u"Entrada"_s, u"x"_s, {});
        boxes.sequence = QLatin1String(sequence);
        EXPECT_EQ(posting.compute(boxes), boxes) << sequence; // not even validated
        EXPECT_FALSE(posting.hasPendingWrites());
        movements.cancel();
    }
    // Outside an insert or edit there is no post to carry the writes.
    const MovementTexts browsing{u"P1"_s, u"0"_s, u"Entrada"_s, u"Movimento"_s,
                                 u"1"_s,  u"1"_s, {},           {}};
    EXPECT_EQ(posting.compute(browsing), browsing);
    EXPECT_EQ(text(counter(u"P1"_s)), "-");
}

TEST_F(MovementPostingTest, CancelClosingOrRecomputingLeavesNoTrace) {
    addProduct(u"P1"_s, u"3"_s);
    const MovementTexts boxes = begin(u"P1"_s, u"Entrada"_s, u"10"_s, u"50"_s);
    EXPECT_EQ(text(posting.compute(boxes).sequence), "1");
    movements.cancel();
    EXPECT_FALSE(posting.hasPendingWrites());

    movements.append();
    EXPECT_EQ(text(posting.compute(boxes).sequence), "1");
    movements.close();
    movements.open();
    // A record typed with its own number afterwards carries nothing left over.
    MovementTexts typed = begin(u"P1"_s, u"Entrada"_s, u"1"_s, u"1"_s);
    typed.sequence = u"5"_s;
    post(typed);
    EXPECT_EQ(text(counter(u"P1"_s)), "-");
    EXPECT_EQ(text(product(u"P1"_s, "ESTATU")), "0");
    EXPECT_EQ(text(product(u"P1"_s, "PRECUS")), "3");

    // "0" typed again on the same record: the same number, counted once.
    movements.append();
    posting.compute(boxes);
    const MovementTexts again = posting.compute(boxes);
    post(again);
    EXPECT_EQ(text(again.sequence), "1");
    EXPECT_EQ(text(counter(u"P1"_s)), "1");
    EXPECT_EQ(text(product(u"P1"_s, "ESTATU")), "10");
    EXPECT_FALSE(posting.hasPendingWrites());
}

TEST_F(MovementPostingTest, PostIsRefusedWhenAnotherCopyWroteMeanwhile) {
    addProduct(u"P1"_s);
    const auto otherStore = teststore::openStore(dir.path());
    Database& other = *otherStore;

    // Another copy hands out number 1 while this one is typing.
    const MovementTexts out = posting.compute(begin(u"P1"_s, u"Entrada"_s, u"10"_s, u"50"_s));
    {
        Query counterRow(other);
        counterRow.setSql({u"select * from EST200"_s});
        counterRow.open();
        counterRow.append();
        counterRow.field(0).setText(u"P1"_s);
        counterRow.field(1).setText(u"1"_s);
        counterRow.post();
    }
    try {
        post(out);
        FAIL() << "post accepted a number that was handed out twice";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(u"usada por outro usuário"_s)) << e.what();
    }
    EXPECT_EQ(movements.state(), DataSet::State::Insert);
    EXPECT_EQ(storedMovements(), 0);
    EXPECT_EQ(text(product(u"P1"_s, "ESTATU")), "0");
    movements.cancel();

    // Another copy changes the product: its change is not overwritten.
    const MovementTexts second = posting.compute(begin(u"P1"_s, u"Entrada"_s, u"10"_s, u"50"_s));
    {
        Query productRow(other);
        productRow.setSql({u"select * from PRO075"_s});
        productRow.open();
        productRow.edit();
        productRow.fieldByName(u"ESTATU"_s).setText(u"4"_s);
        productRow.post();
    }
    EXPECT_THROW(post(second), RecordChangedError);
    EXPECT_EQ(storedMovements(), 0);
    EXPECT_EQ(text(counter(u"P1"_s)), "1");
    EXPECT_EQ(text(product(u"P1"_s, "ESTATU")), "4");
}

// Another copy recalculates the product between the computation and the post:
// the average the exit was computed from is gone, and so is the post, though
// the counter and the product still read as they did.
TEST_F(MovementPostingTest, PostIsRefusedWhenThePreviousMovementChangedMeanwhile) {
    addProduct(u"P1"_s);
    enter(u"P1"_s, u"Entrada"_s, u"10"_s, u"50"_s);
    const auto otherStore = teststore::openStore(dir.path());
    Database& other = *otherStore;
    {
        // Edited on the movement page, which recomputes nothing.
        Query stored(other);
        stored.setSql({u"select * from EST250 where CODPRO = 'P1'"_s});
        stored.open();
        stored.edit();
        stored.fieldByName(u"VLRMOV"_s).setText(u"70"_s);
        stored.post();
    }
    const MovementTexts exit = posting.compute(begin(u"P1"_s, u"Saída"_s, u"2"_s, u"20"_s));
    EXPECT_EQ(text(exit.average), "5");
    EXPECT_EQ(recalculateBalance(other, u"P1"_s).rewritten, 1); // the average becomes 7
    EXPECT_THROW(post(exit), RecordChangedError);
    EXPECT_EQ(storedMovements(), 1);
    EXPECT_EQ(text(counter(u"P1"_s)), "1");
    movements.cancel();

    // Computed again, the exit takes the average as it stands now.
    const MovementTexts again = enter(u"P1"_s, u"Saída"_s, u"2"_s, u"20"_s);
    EXPECT_EQ(text(again.sequence + u'/' + again.average), "2/7");
    EXPECT_EQ(storedMovements(), 2);
}

TEST_F(MovementPostingTest, UnparsableNumbersStopBeforeAnythingChanges) {
    addProduct(u"P1"_s);
    const auto expectRefused = [&](const MovementTexts& boxes, const char* message) {
        try {
            posting.compute(boxes);
            ADD_FAILURE() << "accepted " << message;
        } catch (const ConvertError& e) {
            EXPECT_STREQ(e.what(), message);
        }
        EXPECT_FALSE(posting.hasPendingWrites());
        movements.cancel();
    };
    expectRefused(begin(u"P1"_s, u"Entrada"_s, u"dez"_s, u"50"_s),
                  "'dez' is not a valid floating point value");
    // An exit's value is first parsed for the product's price, after the counter.
    expectRefused(begin(u"P1"_s, u"Saída"_s, u"1"_s, {}), "'' is not a valid floating point value");
    EXPECT_EQ(text(counter(u"P1"_s)), "-");
    EXPECT_EQ(text(product(u"P1"_s, "ESTATU")), "0");

    // Only what the computation uses is checked.
    MovementTexts out = posting.compute(begin(u"P1"_s, u"Saída"_s, u"2"_s, u"abc"_s, u"Acerto"_s));
    EXPECT_EQ(text(out.value), "0");
    movements.cancel();
    out = posting.compute(begin(u"P1"_s, u"saida"_s, u"abc"_s, u"abc"_s));
    EXPECT_EQ(text(out.sequence), "1");
    movements.cancel();
}

TEST_F(MovementPostingTest, UpdatesOnlyTheProductWithExactlyThatCode) {
    addProduct(u"123"_s);
    addProduct(u"12"_s);
    addProduct(u"ABC"_s);
    enter(u"12"_s, u"Entrada"_s, u"4"_s, u"8"_s);
    EXPECT_EQ(text(product(u"12"_s, "ESTATU")), "4");
    EXPECT_EQ(text(product(u"123"_s, "ESTATU")), "0");

    const MovementTexts lower = enter(u"abc"_s, u"Entrada"_s, u"4"_s, u"8"_s);
    EXPECT_EQ(text(lower.balance), "4");
    EXPECT_EQ(text(counter(u"abc"_s)), "1");
    EXPECT_EQ(text(product(u"ABC"_s, "ESTATU")), "0");
}

TEST_F(MovementPostingTest, ZeroDivisorsAndOverflowsStoreNoInvalidNumber) {
    addProduct(u"Z"_s, u"1"_s, u"2"_s);
    enter(u"Z"_s, u"Saída"_s, u"3"_s, u"30"_s);
    // Back to exactly 0: the entry's own unit price.
    MovementTexts out = enter(u"Z"_s, u"Entrada"_s, u"3"_s, u"36"_s);
    EXPECT_EQ(text(out.balance + u'/' + out.average), "0/12");
    // A zero quantity: average carried, prices kept.
    out = enter(u"Z"_s, u"Entrada"_s, u"0"_s, u"5"_s);
    EXPECT_EQ(text(out.balance + u'/' + out.average), "0/0");
    out = enter(u"Z"_s, u"Saída"_s, u"0"_s, u"5"_s);
    EXPECT_EQ(text(out.balance + u'/' + out.average), "0/0");
    EXPECT_EQ(text(product(u"Z"_s, "PRECUS")), "12");
    EXPECT_EQ(text(product(u"Z"_s, "PREVEN")), "10");

    const MovementTexts huge = begin(u"Z"_s, u"Entrada"_s, u"1E-300"_s, u"1E300"_s);
    EXPECT_THROW(posting.compute(huge), Error);
    EXPECT_FALSE(posting.hasPendingWrites());
    movements.cancel();
    EXPECT_EQ(text(counter(u"Z"_s)), "4");
}

TEST_F(MovementPostingTest, AnotherDirectionOnlyTakesANumber) {
    addProduct(u"P1"_s, u"3"_s);
    const MovementTexts out = enter(u"P1"_s, u"ENTRADA"_s, u"10"_s, u"50"_s);
    EXPECT_EQ(text(out.sequence), "1");
    EXPECT_TRUE(out.balance.isEmpty());
    EXPECT_TRUE(out.average.isEmpty());
    EXPECT_EQ(text(counter(u"P1"_s)), "1");
    EXPECT_EQ(text(product(u"P1"_s, "ESTATU")), "0");
    EXPECT_EQ(text(product(u"P1"_s, "PRECUS")), "3");
}

TEST_F(MovementPostingTest, AnAdjustmentIsValuedAtThePreviousAverageWhateverItsDirectionReads) {
    addProduct(u"P1"_s);
    enter(u"P1"_s, u"Entrada"_s, u"4"_s, u"8"_s); // balance 4, average 2
    const MovementTexts out = enter(u"P1"_s, u"ENTRADA"_s, u"3"_s, u"99"_s, u"Acerto"_s);
    EXPECT_EQ(text(out.sequence), "2");
    EXPECT_EQ(text(out.value), "6");
    EXPECT_EQ(text(out.average), "2");
    EXPECT_TRUE(out.balance.isEmpty());
    // No balance was computed, so the product keeps its own.
    EXPECT_EQ(text(product(u"P1"_s, "ESTATU")), "4");
    EXPECT_EQ(text(product(u"P1"_s, "PRECUS")), "2");
    // The adjustment reads its quantity, so a bad one stops it first.
    EXPECT_THROW(posting.compute(begin(u"P1"_s, u"x"_s, u"três"_s, {}, u"Acerto"_s)), ConvertError);
    EXPECT_FALSE(posting.hasPendingWrites());
    movements.cancel();
}

TEST_F(MovementPostingTest, EmptyStoredBalanceOrPriceCountsAsZero) {
    storeMovement(u"E"_s, 5, {}, u"7"_s);
    storeMovement(u"F"_s, 5, u"10"_s, {});
    MovementTexts out = enter(u"E"_s, u"Entrada"_s, u"10"_s, u"50"_s);
    EXPECT_EQ(text(out.balance + u'/' + out.average), "10/5");
    out = enter(u"F"_s, u"Entrada"_s, u"10"_s, u"50"_s);
    EXPECT_EQ(text(out.balance + u'/' + out.average), "20/2,5");
}

TEST_F(MovementPostingTest, ReadsThroughItsOwnStatementsLeavingTheSharedQueriesAlone) {
    addProduct(u"P1"_s);
    for (int i = 0; i < 3; ++i)
        enter(u"P1"_s, u"Entrada"_s, u"1"_s, u"2"_s);
    // The grids' queries keep what their pages put into them, and the
    // previous-movement query reads every row it is asked for.
    const QStringList shared = data.ADOQuery_PES_PRO.sql();
    const MovementTexts out = enter(u"P1"_s, u"Entrada"_s, u"1"_s, u"2"_s);
    EXPECT_EQ(text(out.sequence), "4");
    EXPECT_EQ(text(out.balance), "4");
    EXPECT_EQ(data.ADOQuery_PES_PRO.sql(), shared);
    EXPECT_TRUE(data.ADOQuery_PES_PRO.isOpen());
    Query& previous = data.ADOQuery_Pes_EST250;
    EXPECT_FALSE(previous.isOpen());
    previous.open();
    EXPECT_EQ(previous.recordCount(), 4);

    // A look-up that fails (a stored balance that is not a number) changes
    // nothing and leaves the next one whole.
    movements.last();
    movements.edit();
    movements.fieldByName(u"ESTATU"_s).setValue(u"muitos"_s);
    movements.post();
    EXPECT_ANY_THROW(posting.compute(begin(u"P1"_s, u"Entrada"_s, u"1"_s, u"2"_s)));
    movements.cancel();
    EXPECT_EQ(counter(u"P1"_s), u"4"_s);
    movements.last();
    movements.edit();
    movements.fieldByName(u"ESTATU"_s).setText(u"4"_s);
    movements.post();
    EXPECT_EQ(text(enter(u"P1"_s, u"Entrada"_s, u"1"_s, u"2"_s).balance), "5");
}

TEST_F(MovementPostingTest, AnotherCopysMovementOfTheSameNumberGetsTheDedicatedMessage) {
    addProduct(u"P1"_s);
    AppData other(teststore::openStore(dir.path()));
    MovementPosting otherPosting(other.db(), other.ADOTable_EST250);

    // Both copies hand out number 1; the other one posts first.
    const MovementTexts mine = posting.compute(begin(u"P1"_s, u"Entrada"_s, u"10"_s, u"50"_s));
    other.ADOTable_EST250.append();
    const MovementTexts theirs = otherPosting.compute(
        {u"P1"_s, u"0"_s, u"Entrada"_s, u"Movimento"_s, u"2"_s, u"8"_s, {}, {}});
    EXPECT_EQ(text(theirs.sequence), "1");
    for (const auto& [name, value] : {std::pair{"CODPRO", theirs.code},
                                      {"SEQMOV", theirs.sequence},
                                      {"ENTSAI", theirs.direction},
                                      {"QTDMOV", theirs.quantity},
                                      {"VLRMOV", theirs.value},
                                      {"ESTATU", theirs.balance},
                                      {"PREMED", theirs.average}})
        other.ADOTable_EST250.fieldByName(QLatin1String(name)).setText(value);
    other.ADOTable_EST250.post();

    try {
        post(mine);
        FAIL() << "a number handed out twice was posted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(u"usada por outro usuário"_s)) << e.what();
        EXPECT_TRUE(e.message().contains(u"informe 0 na sequência"_s)) << e.what();
    }
    EXPECT_EQ(movements.state(), DataSet::State::Insert);
    EXPECT_EQ(storedMovements(), 1);
    EXPECT_EQ(text(counter(u"P1"_s)), "1");
    EXPECT_EQ(text(product(u"P1"_s, "ESTATU")), "2");

    // Typing 0 again takes the next number.
    movements.cancel();
    const MovementTexts again = enter(u"P1"_s, u"Entrada"_s, u"10"_s, u"50"_s);
    EXPECT_EQ(text(again.sequence), "2");
    EXPECT_EQ(text(again.balance), "12");
}

TEST_F(MovementPostingTest, AnEntryOntoANegativeBalanceTakesItsUnitValue) {
    addProduct(u"N"_s);
    const MovementTexts exit = enter(u"N"_s, u"Saída"_s, u"3"_s, u"30"_s);
    EXPECT_EQ(text(exit.balance + u'/' + exit.average), "-3/0");
    const MovementTexts entry = enter(u"N"_s, u"Entrada"_s, u"1"_s, u"10"_s);
    EXPECT_EQ(text(entry.balance), "-2");
    EXPECT_EQ(text(entry.average), "10"); // not (10 + -3 x 0) / -2, nor -5 from any average
    EXPECT_EQ(text(product(u"N"_s, "PRECUS")), "10");
    // Back above zero the weighted average holds again, the owed units
    // counted: (48 + -2 x 10) / 2.
    const MovementTexts more = enter(u"N"_s, u"Entrada"_s, u"4"_s, u"48"_s);
    EXPECT_EQ(text(more.balance + u'/' + more.average), "2/14");
    const MovementTexts last = enter(u"N"_s, u"Entrada"_s, u"2"_s, u"28"_s);
    EXPECT_EQ(text(last.balance + u'/' + last.average), "4/14");

    // -2 at 6 plus 10 for 100: (100 - 12) / 8. Owed at a price the entry
    // cannot cover, the average would be negative: the unit price instead.
    addProduct(u"M"_s);
    struct Step {
        const char* direction;
        const char* quantity;
        const char* value;
        const char* expected;
    };
    for (const Step& step :
         {Step{"Entrada", "1", "6", "1/6"}, Step{"Saída", "3", "18", "-2/6"},
          Step{"Entrada", "10", "100", "8/11"}, Step{"Saída", "10", "110", "-2/11"},
          Step{"Entrada", "3", "3", "1/1"}}) {
        const MovementTexts t =
            enter(u"M"_s, QString::fromUtf8(step.direction), QString::fromUtf8(step.quantity),
                  QString::fromUtf8(step.value));
        EXPECT_EQ(text(t.balance + u'/' + t.average), step.expected)
            << step.direction << step.quantity;
    }
}

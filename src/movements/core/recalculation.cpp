#include "movements/core/recalculation.h"

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/field_numbers.h"
#include "data/core/query.h"
#include "data/core/value_text.h"
#include "movements/core/movement_entry.h"
#include "movements/core/movement_numbers.h"
#include "movements/core/product_lookup.h"

#include <QStringList>

#include <array>
#include <charconv>
#include <memory>

namespace orvela {

namespace {

// Columns of the reading statement below.
enum Column { Row, Direction, Quantity, Balance, Value, Average };

// An empty or non-numeric stored value always differs.
bool differs(const QVariant& stored, double value) {
    return stored.typeId() != QMetaType::Double || stored.toDouble() != value;
}

// What reads as an empty text, without formatting a number to find out.
bool isEmpty(const QVariant& stored) {
    return stored.isNull() ||
           (stored.typeId() == QMetaType::QString && stored.toString().isEmpty());
}

/// A computed value as its number text reads back.
double throughText(double value, const Regional& regional) {
    double rounded = 0;
    if (roundedAsText(value, &rounded))
        return rounded;
    return parseNumber(computedNumberText(value, regional), regional);
}

/// parseNumber of the column's number text, without building the text.
double numberOf(const QVariant& stored, const Regional& regional) {
    double rounded = 0;
    if (stored.typeId() == QMetaType::Double && roundedAsText(stored.toDouble(), &rounded))
        return rounded;
    if (stored.typeId() == QMetaType::Double)
        return parseNumber(formatNumber(stored.toDouble(), regional), regional);
    return parseNumber(stored.isNull() ? QString() : stored.toString(), regional);
}

// An empty stored balance or price counts as 0, as in the posting.
double storedNumber(const QVariant& stored, const Regional& regional) {
    return isEmpty(stored) ? 0 : numberOf(stored, regional);
}

/// The row updates, one per set of changed columns, each prepared the first
/// time it is needed.
class RowWriter {
public:
    explicit RowWriter(Database& db)
        : m_db(db) {}
    enum Change { NewBalance = 1, NewAverage = 2, NewValue = 4 };
    void write(int changes, qlonglong row, double balance, double average) {
        std::unique_ptr<Command>& command = m_commands[changes];
        if (!command) {
            QStringList sets;
            if (changes & NewBalance)
                sets.append(QStringLiteral("ESTATU = :balance"));
            if (changes & NewAverage)
                sets.append(QStringLiteral("PREMED = :average"));
            if (changes & NewValue)
                sets.append(QStringLiteral("VLRMOV = 1.0"));
            command = std::make_unique<Command>(
                m_db, QStringLiteral("update EST250 set %1 where NUMREG = :row")
                          .arg(sets.join(QStringLiteral(", "))));
        }
        int position = 0;
        if (changes & NewBalance)
            command->bind(position++, balance);
        if (changes & NewAverage)
            command->bind(position++, average);
        command->bind(position, row).run();
    }

private:
    Database& m_db;
    std::array<std::unique_ptr<Command>, 8> m_commands;
};

} // namespace

void loadRecalculationList(Query& query) {
    query.close();
    query.setSql({QStringLiteral("select Codpro, SEQMOV, ENTSAI, QTDMOV, ESTATU, VLRMOV, PREMED"),
                  QStringLiteral(" from EST250 order by 1, 2")});
    query.open();
}

void loadRecalculationList(Query& query, const QString& code) {
    query.close();
    query.setSql({QStringLiteral("select Codpro, SEQMOV, ENTSAI, QTDMOV, ESTATU, VLRMOV, PREMED"),
                  QStringLiteral(" from EST250 where codpro =:Vcodpro "),
                  QStringLiteral(" order by 1, 2")});
    query.setParam(0, QStringLiteral("Vcodpro"), code);
    query.open();
}

namespace {

/// One pass over the history, inside the caller's transaction, which holds
/// the write lock: the rows cannot change under the recalculation.
RecalculationResult recalculateInTransaction(Database& db, const QString& code) {
    RecalculationResult result;
    result.ran = true;
    const Regional& regional = db.regional();
    // A computed value goes through its number text, as if written and read back.
    const auto rounded = [&](double value) { return throughText(value, regional); };
    {
        // The history read forward once, typed, and each changed row written
        // by its row id. The transaction holds the write lock, so the rows
        // are as read when written: no check that each is unchanged is
        // needed, as the general data set's update makes.
        Command rows(db, QStringLiteral("select NUMREG, ENTSAI, QTDMOV, ESTATU, VLRMOV, PREMED"
                                        " from EST250 where CODPRO = :code"
                                        " order by CODPRO, SEQMOV"));
        rows.bind(0, code);
        RowWriter writer(db);
        double balance = 0;    // B
        double average = 0;    // A
        double stockValue = 0; // W = B x A
        bool first = true;
        for (; rows.next(); first = false) {
            ++result.movements;
            const QVariant balanceStored = asNumberColumn(rows.value(Balance));
            const QVariant averageStored = asNumberColumn(rows.value(Average));
            const QVariant directionStored = rows.value(Direction);
            const QString direction =
                directionStored.isNull() ? QString() : directionStored.toString();
            const bool entry = direction == kEntrada;
            if (!entry && direction != kSaida) {
                // Any other direction keeps its stored values and passes them on.
                balance = storedNumber(balanceStored, regional);
                average = storedNumber(averageStored, regional);
                stockValue = balance * average;
                continue;
            }

            const double quantity = numberOf(asNumberColumn(rows.value(Quantity)), regional);
            double newBalance;
            if (first && entry) // the quantity's own text
                newBalance = quantity;
            else if (first)
                newBalance = rounded(quantity * -1);
            else if (entry)
                newBalance = rounded(quantity + balance);
            else
                newBalance = rounded(balance - quantity);

            const QVariant valueStored = asNumberColumn(rows.value(Value));
            const bool noValue = isEmpty(valueStored);
            double newAverage = 1; // an empty value: value and average become 1
            if (!noValue && !first && !entry) {
                newAverage = average; // an exit keeps it, already read from its text
            } else if (!noValue) {
                const double value = numberOf(valueStored, regional);
                if (first)
                    newAverage = quantity != 0 ? value / quantity : 0;
                else if (newBalance > 0 && (value + stockValue) / newBalance > 0)
                    newAverage = (value + stockValue) / newBalance;
                else // nothing to average over, or owed into a negative: the unit price
                    newAverage = quantity != 0 ? value / quantity : average;
                newAverage = rounded(newAverage);
            }

            // A row that comes out as it was stored is not written again, so
            // a long history that changed only near its end is quick. The
            // values written are those of the texts, already parsed. Only the
            // row just read is written, which the reading goes past.
            int changes = 0;
            if (differs(balanceStored, newBalance))
                changes |= RowWriter::NewBalance;
            if (differs(averageStored, newAverage))
                changes |= RowWriter::NewAverage;
            if (noValue)
                changes |= RowWriter::NewValue;
            if (changes) {
                writer.write(changes, rows.value(Row).toLongLong(), newBalance, newAverage);
                ++result.rewritten;
            }
            balance = newBalance;
            average = newAverage;
            stockValue = balance * average;
        }
        result.balance = balance;

        // Only the balance follows from the history; the prices stay as they are.
        Query product(db);
        if (openProductByCode(product, code)) {
            product.edit();
            product.fieldByName(QStringLiteral("ESTATU"))
                .setText(computedNumberText(balance, regional));
            product.post();
            result.productUpdated = true;
        }
    }
    return result;
}

} // namespace

RecalculationResult recalculateBalance(Database& db, const QString& code) {
    if (code.isEmpty())
        return {};
    // A server may refuse the pass when another desk's work won; it is
    // then run again from the start, as a whole.
    RecalculationResult result;
    db.run(Lock::Write, [&] { result = recalculateInTransaction(db, code); });
    return result;
}

} // namespace orvela

#include "movements/core/recalculation.h"

#include "data/core/database.h"
#include "data/core/field_numbers.h"
#include "data/core/query.h"
#include "data/core/value_text.h"
#include "movements/core/movement_entry.h"
#include "movements/core/movement_numbers.h"
#include "movements/core/product_lookup.h"

namespace orvela {

namespace {

// Columns of the statements below.
enum Column { Code, Sequence, Direction, Quantity, Balance, Value, Average };

// An empty or non-numeric stored value always differs.
bool differs(const Field& field, double value) {
    const QVariant stored = field.value();
    return stored.typeId() != QMetaType::Double || stored.toDouble() != value;
}

// What reads as an empty text, without formatting a number to find out.
bool isEmpty(const Field& field) {
    const QVariant stored = field.value();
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

// An empty stored balance or price counts as 0, as in the posting.
double storedNumber(const Field& field, const Regional& regional) {
    return isEmpty(field) ? 0 : fieldNumber(field, regional);
}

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

RecalculationResult recalculateBalance(Database& db, const QString& code) {
    RecalculationResult result;
    if (code.isEmpty())
        return result;
    result.ran = true;

    const Regional& regional = db.regional();
    // A computed value goes through its number text, as if written and read back.
    const auto rounded = [&](double value) { return throughText(value, regional); };
    // Read inside the transaction, which holds the write lock: the rows
    // cannot change under the recalculation.
    Database::Transaction transaction(db, Lock::Write);
    {
        Query rows(db);
        loadRecalculationList(rows, code);
        double balance = 0;    // B
        double average = 0;    // A
        double stockValue = 0; // W = B x A
        bool first = true;
        for (rows.first(); !rows.eof(); rows.next(), first = false) {
            ++result.movements;
            Field balanceField = rows.field(Balance);
            Field averageField = rows.field(Average);
            const QString direction = rows.field(Direction).text();
            const bool entry = direction == kEntrada;
            if (!entry && direction != kSaida) {
                // Any other direction keeps its stored values and passes them on.
                balance = storedNumber(balanceField, regional);
                average = storedNumber(averageField, regional);
                stockValue = balance * average;
                continue;
            }

            const double quantity = fieldNumber(rows.field(Quantity), regional);
            double newBalance;
            if (first && entry) // the quantity's own text
                newBalance = quantity;
            else if (first)
                newBalance = rounded(quantity * -1);
            else if (entry)
                newBalance = rounded(quantity + balance);
            else
                newBalance = rounded(balance - quantity);

            Field valueField = rows.field(Value);
            const bool noValue = isEmpty(valueField);
            double newAverage = 1; // an empty value: value and average become 1
            if (!noValue && !first && !entry) {
                newAverage = average; // an exit keeps it, already read from its text
            } else if (!noValue) {
                const double value = fieldNumber(valueField, regional);
                if (first)
                    newAverage = quantity != 0 ? value / quantity : 0;
                else if (balance > 0 && newBalance != 0)
                    newAverage = (value + stockValue) / newBalance;
                else // no stock to average with (none, or owed): the entry's unit price
                    newAverage = quantity != 0 ? value / quantity : average;
                newAverage = rounded(newAverage);
            }

            // A row that comes out as it was stored is not written again, so
            // a long history that changed only near its end is quick. The
            // values written are those of the texts, already parsed.
            const bool balanceChanged = differs(balanceField, newBalance);
            const bool averageChanged = differs(averageField, newAverage);
            if (balanceChanged || averageChanged || noValue) {
                rows.edit();
                if (balanceChanged)
                    balanceField.setValue(newBalance);
                if (averageChanged)
                    averageField.setValue(newAverage);
                if (noValue)
                    valueField.setValue(1.0);
                rows.post();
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
    transaction.commit();
    return result;
}

} // namespace orvela

#include "inventory/core/inventory_closing.h"

#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/value_text.h"
#include "inventory/core/inventory_selection.h"
#include "inventory/core/inventory_situation.h"
#include "inventory/core/item_batch.h"

#include <QHash>

#include <cmath>

namespace orvela {

namespace {

const QString kEntrada = QStringLiteral("Entrada");
const QString kSaida = QStringLiteral("Saída");
const QString kAcerto = QStringLiteral("Acerto");

/// Number text of a computed value; an overflow stops the item before
/// anything of it is stored.
QString numberText(double value, const Regional& regional) {
    if (!std::isfinite(value))
        throw Error(QStringLiteral("O cálculo resultou em um número fora do intervalo permitido. "
                                   "Verifique a contagem e o saldo do item."));
    return formatNumber(value, regional);
}

/// The items of inventory `code` in the item list's order, writable: read
/// once through the key's index and written row by row.
void openItems(Query& items, const QString& code) {
    items.setSql({QStringLiteral("select * from EST262"),
                  QStringLiteral(" where CODINV = :vPARAM order by 1,2")});
    items.setParam(0, QStringLiteral("vPARAM"), code);
    items.open();
}

/// The rows of one table that belong to the inventory's products (products
/// or counters), read once through the indexes and found by exact code.
class RowsByCode {
public:
    RowsByCode(Database& db, const QString& table, const QString& inventoryCode)
        : m_query(db) {
        m_query.setSql({QStringLiteral("select * from %1").arg(table),
                        QStringLiteral(" where CODPRO in (select CODPRO from EST262"
                                       " where CODINV = :vPARAM)")});
        m_query.setParam(0, QStringLiteral("vPARAM"), inventoryCode);
        m_query.open();
        m_code = m_query.fieldIndex(QStringLiteral("CODPRO"));
        const qsizetype n = m_query.recordCount();
        m_rows.reserve(n);
        for (qsizetype i = 0; i < n; ++i)
            m_rows.insert(m_query.textAt(i, m_code), i); // exact, with case
    }
    Query& query() { return m_query; }

    /// Makes the row of exactly `code` current; false when there is none.
    bool find(const QString& code) {
        const auto it = m_rows.constFind(code);
        return it != m_rows.cend() && m_query.moveTo(*it);
    }
    /// Starts a new row for `code`. Each product comes once in a run, so
    /// the row need not be found again.
    void append(const QString& code) {
        m_query.append();
        m_query.field(m_code).setText(code);
    }

private:
    Query m_query;
    int m_code = -1;
    QHash<QString, qsizetype> m_rows;
};

/// The first row whose column 0 holds exactly `text`, after opening `query`
/// with `text` for its one parameter; false when there is none. The
/// comparison is repeated here so that a case-insensitive column could never
/// hand back "abc" for "ABC".
bool openExact(Query& query, const QString& text) {
    query.close();
    query.param(0).value = text;
    query.open();
    for (query.first(); !query.eof(); query.next())
        if (query.field(0).text() == text)
            return true;
    return false;
}

} // namespace

DifferencesResult computeDifferences(Database& db, const QString& shownSituation,
                                     const QString& inventoryCode,
                                     const InventoryProgress& progress) {
    DifferencesResult result;
    if (!stepApplies(InventoryStep::ComputeDifferences, shownSituation, inventoryCode))
        return result;
    result.ran = true;
    const Regional& regional = db.regional();

    Query items(db);
    openItems(items, inventoryCode);
    const qsizetype n = items.recordCount();
    result.items = n;
    const int codPro = items.fieldIndex(QStringLiteral("CODPRO"));
    Field quantity = items.fieldByName(QStringLiteral("QTDCON"));
    Field balance = items.fieldByName(QStringLiteral("ESTATU"));
    Field difference = items.fieldByName(QStringLiteral("DIFCON"));

    // The first count of exactly the item's product, in the pool's stored
    // order, through the code's index.
    Query count(db);
    count.setSql({QStringLiteral("select * from EST265 where CODPRO = :vCODPRO"),
                  QStringLiteral(" order by NUMREG")});
    const int countQuantity = 1;

    detail::ItemBatch batch(db, progress, n);
    if (!batch.start()) {
        result.cancelled = true;
        return result;
    }
    for (qsizetype i = 0; i < n; ++i) {
        const QString product = items.textAt(i, codPro);
        bool taken = false;
        batch.item([&] {
            if (!openExact(count, product))
                return;
            items.moveTo(i);
            items.edit();
            quantity.setText(count.field(countQuantity).text());
            const double counted = parseNumber(quantity.text(), regional);
            const double selected = parseNumber(balance.text(), regional);
            difference.setText(numberText(counted - selected, regional));
            items.post();
            count.remove();
            taken = true;
        });
        if (taken)
            ++result.takenOver;
        if (!batch.advance()) {
            result.cancelled = true;
            return result;
        }
    }
    batch.finish();
    setInventorySituation(db, inventoryCode, kAcertos);
    return result;
}

PostingResult postAdjustments(Database& db, const QString& shownSituation,
                              const QString& inventoryCode, const QDate& today,
                              const InventoryProgress& progress) {
    PostingResult result;
    if (!stepApplies(InventoryStep::PostAdjustments, shownSituation, inventoryCode))
        return result;
    result.ran = true;
    const Regional& regional = db.regional();

    Query items(db);
    openItems(items, inventoryCode);
    const qsizetype n = items.recordCount();
    result.items = n;
    const int codPro = items.fieldIndex(QStringLiteral("CODPRO"));
    const int difCon = items.fieldIndex(QStringLiteral("DIFCON"));
    const int seqMov = items.fieldIndex(QStringLiteral("SEQMOV"));
    const int estAtu = items.fieldIndex(QStringLiteral("ESTATU"));

    // The latest movement of one product: one row through the key's index.
    Query previous(db);
    previous.setReadOnly(true);
    previous.setMaxRecords(1);
    previous.setSql({QStringLiteral("Select CODPRO,SEQMOV,ESTATU, PREMED from EST250"),
                     QStringLiteral(" where CODPRO = :vCODPRO ORDER BY 1,2 DESC")});
    RowsByCode counters(db, QStringLiteral("EST200"), inventoryCode);
    RowsByCode products(db, QStringLiteral("PRO075"), inventoryCode);
    Query movement(db);
    movement.setSql({QStringLiteral("select * from EST250 where 1 = 0")});

    detail::ItemBatch batch(db, progress, n);
    if (!batch.start()) {
        result.cancelled = true;
        return result;
    }
    qlonglong number = 0; // SEQDOC: the adjustment's place in this inventory
    for (qsizetype i = 0; i < n; ++i) {
        const QString code = items.textAt(i, codPro);
        const QString difference = items.textAt(i, difCon);
        if (difference == QStringLiteral("0")) {
            if (!batch.advance()) {
                result.cancelled = true;
                return result;
            }
            continue;
        }
        ++number;
        // Posted already (an earlier run that failed or was cancelled
        // part-way, or "Acertos" set again by hand): never twice.
        const QString posted = items.textAt(i, seqMov);
        if (!posted.isEmpty() && posted != QStringLiteral("0")) {
            ++result.alreadyPosted;
            if (!batch.advance()) {
                result.cancelled = true;
                return result;
            }
            continue;
        }
        batch.item([&] {
            const double d = parseNumber(difference, regional);
            const QString balanceText = items.textAt(i, estAtu);
            const QString newBalance =
                balanceText == QStringLiteral("0")
                    ? difference
                    : numberText(parseNumber(balanceText, regional) + d, regional);

            // Numbered after the product's latest movement, valued at its price.
            qlonglong sequence = 1;
            QString latestAverage;
            if (openExact(previous, code)) {
                sequence = qlonglong(previous.field(1).asNumber()) + 1;
                latestAverage = previous.field(3).text();
            }
            previous.close();
            const QString quantity = d > 0 ? difference : numberText(d * -1, regional);
            QString value;
            QString average;
            if (latestAverage.isEmpty()) {
                value = quantity;
                average = QStringLiteral("1");
            } else {
                value = numberText(parseNumber(quantity, regional) *
                                       parseNumber(latestAverage, regional),
                                   regional);
                average = latestAverage;
            }

            // A fresh empty set now and then, so that the movements stored
            // are not all kept in memory.
            if (!movement.isOpen() || movement.recordCount() >= 1000) {
                movement.close();
                movement.open();
            }
            movement.append();
            movement.fieldByName(QStringLiteral("CODPRO")).setText(code);
            movement.fieldByName(QStringLiteral("SEQMOV")).setValue(sequence);
            movement.fieldByName(QStringLiteral("DATMOV")).setValue(today);
            movement.fieldByName(QStringLiteral("ENTSAI")).setText(d > 0 ? kEntrada : kSaida);
            movement.fieldByName(QStringLiteral("TIPMOV")).setText(kAcerto);
            movement.fieldByName(QStringLiteral("QTDMOV")).setText(quantity);
            movement.fieldByName(QStringLiteral("VLRMOV")).setText(value);
            movement.fieldByName(QStringLiteral("PREMED")).setText(average);
            movement.fieldByName(QStringLiteral("ESTATU")).setText(newBalance);
            movement.fieldByName(QStringLiteral("DOCORI")).setText(inventoryCode);
            movement.fieldByName(QStringLiteral("SEQDOC")).setValue(double(number));
            movement.post();

            // The counter holds the adjustment's number, also for a product
            // whose movements came without a counter record.
            if (counters.find(code))
                counters.query().edit();
            else
                counters.append(code);
            counters.query().fieldByName(QStringLiteral("ULTSEQ")).setValue(sequence);
            counters.query().post();

            if (products.find(code)) {
                products.query().edit();
                products.query().fieldByName(QStringLiteral("ESTATU")).setText(newBalance);
                products.query().post();
            }

            items.moveTo(i);
            items.edit();
            items.field(seqMov).setValue(sequence);
            items.fieldByName(QStringLiteral("DATMOV")).setValue(today);
            items.post();
            ++result.posted;
        });
        if (!batch.advance()) {
            result.cancelled = true;
            return result;
        }
    }
    batch.finish();
    setInventorySituation(db, inventoryCode, kFechado);
    return result;
}

qsizetype pendingAdjustments(Database& db, const QString& inventoryCode) {
    Query items(db);
    openItems(items, inventoryCode);
    const int difCon = items.fieldIndex(QStringLiteral("DIFCON"));
    const int seqMov = items.fieldIndex(QStringLiteral("SEQMOV"));
    qsizetype pending = 0;
    for (qsizetype i = 0, n = items.recordCount(); i < n; ++i) {
        const QString posted = items.textAt(i, seqMov);
        if (items.textAt(i, difCon) != QStringLiteral("0") &&
            (posted.isEmpty() || posted == QStringLiteral("0")))
            ++pending;
    }
    return pending;
}

} // namespace orvela

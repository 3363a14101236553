#include "inventory/core/inventory_closing.h"

#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/value_text.h"
#include "inventory/core/inventory_selection.h"
#include "inventory/core/inventory_situation.h"
#include "inventory/core/item_batch.h"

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

/// The products of inventory `code`, in the item list's order.
QStringList itemProducts(Database& db, const QString& code) {
    Query items(db);
    items.setReadOnly(true);
    items.setSql({QStringLiteral("select CODINV, CODPRO from EST262"),
                  QStringLiteral(" where CODINV = :vPARAM order by 1,2")});
    items.setParam(0, QStringLiteral("vPARAM"), code);
    items.open();
    QStringList products;
    const qsizetype n = items.recordCount();
    products.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        if (items.textAt(i, 0) == code)
            products.append(items.textAt(i, 1));
    return products;
}

/// A private statement for one record or a few, reopened for each key.
class Lookup {
public:
    Lookup(Database& db, const QStringList& sql, bool readOnly = false)
        : m_query(db) {
        m_query.setReadOnly(readOnly);
        m_query.setSql(sql);
    }
    Query& query() { return m_query; }

    /// Opens the statement with `values` for its parameters and makes the
    /// first row whose column `exact` holds exactly `text` current; false
    /// when there is none. The comparison is repeated here so that a
    /// case-insensitive column could never hand back "abc" for "ABC".
    bool open(std::initializer_list<QString> values, int exact, const QString& text) {
        m_query.close();
        int i = 0;
        for (const QString& v : values) {
            m_query.param(i).value = v;
            ++i;
        }
        m_query.open();
        for (m_query.first(); !m_query.eof(); m_query.next())
            if (m_query.field(exact).text() == text)
                return true;
        return false;
    }

private:
    Query m_query;
};

} // namespace

DifferencesResult computeDifferences(Database& db, const QString& shownSituation,
                                     const QString& inventoryCode,
                                     const InventoryProgress& progress) {
    DifferencesResult result;
    if (!stepApplies(InventoryStep::ComputeDifferences, shownSituation, inventoryCode))
        return result;
    result.ran = true;
    const Regional& regional = db.regional();

    const QStringList products = itemProducts(db, inventoryCode);
    result.items = products.size();

    // The first count of exactly the item's product, in the pool's stored
    // order; and the item itself, by its key.
    Lookup count(db, {QStringLiteral("select * from EST265 where CODPRO = :vCODPRO"),
                      QStringLiteral(" order by rowid")});
    Lookup item(db, {QStringLiteral("select * from EST262"),
                     QStringLiteral(" where CODINV = :vCODINV and CODPRO = :vCODPRO")});

    detail::ItemBatch batch(db, progress, products.size());
    if (!batch.start()) {
        result.cancelled = true;
        return result;
    }
    for (const QString& product : products) {
        bool taken = false;
        batch.item([&] {
            if (!count.open({product}, 0, product))
                return;
            if (!item.open({inventoryCode, product}, 1, product))
                return;
            Query& c = count.query();
            Query& it = item.query();
            it.edit();
            Field quantity = it.fieldByName(QStringLiteral("QTDCON"));
            quantity.setText(c.fieldByName(QStringLiteral("QTDCON")).text());
            const double counted = parseNumber(quantity.text(), regional);
            const double balance =
                parseNumber(it.fieldByName(QStringLiteral("ESTATU")).text(), regional);
            it.fieldByName(QStringLiteral("DIFCON"))
                .setText(numberText(counted - balance, regional));
            it.post();
            c.remove();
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

    const QStringList products = itemProducts(db, inventoryCode);
    result.items = products.size();

    Lookup item(db, {QStringLiteral("select * from EST262"),
                     QStringLiteral(" where CODINV = :vCODINV and CODPRO = :vCODPRO")});
    Lookup previous(db,
                    {QStringLiteral("Select CODPRO,SEQMOV,ESTATU, PREMED from EST250"),
                     QStringLiteral(" where CODPRO = :vCODPRO ORDER BY 1,2 DESC")},
                    true);
    previous.query().setMaxRecords(1); // the latest movement is all it needs
    Lookup counter(
        db, {QStringLiteral("Select * from EST200"), QStringLiteral(" where CODPRO =:vCODPRO")});
    Lookup product(
        db, {QStringLiteral("select * from PRO075"), QStringLiteral(" where CODPRO = :vCODPRO")});
    Query movement(db);
    movement.setSql({QStringLiteral("select * from EST250 where 1 = 0")});
    movement.open();

    detail::ItemBatch batch(db, progress, products.size());
    if (!batch.start()) {
        result.cancelled = true;
        return result;
    }
    qlonglong number = 0; // SEQDOC: the adjustment's place in this inventory
    for (const QString& code : products) {
        batch.item([&] {
            // The item as stored now, inside the item's own transaction.
            if (!item.open({inventoryCode, code}, 1, code))
                return;
            Query& it = item.query();
            const QString difference = it.fieldByName(QStringLiteral("DIFCON")).text();
            if (difference == QStringLiteral("0"))
                return;
            ++number;
            // Posted already (an earlier run that failed or was cancelled
            // part-way, or "Acertos" set again by hand): never twice.
            const QString posted = it.fieldByName(QStringLiteral("SEQMOV")).text();
            if (!posted.isEmpty() && posted != QStringLiteral("0")) {
                ++result.alreadyPosted;
                return;
            }
            const double d = parseNumber(difference, regional);
            const QString balanceText = it.fieldByName(QStringLiteral("ESTATU")).text();
            const QString newBalance =
                balanceText == QStringLiteral("0")
                    ? difference
                    : numberText(parseNumber(balanceText, regional) + d, regional);

            // Numbered after the product's latest movement, valued at its price.
            qlonglong sequence = 1;
            QString latestAverage;
            if (previous.open({code}, 0, code)) {
                Query& p = previous.query();
                sequence = qlonglong(p.field(1).asNumber()) + 1;
                latestAverage = p.field(3).text();
            }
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
            Query& c = counter.query();
            if (counter.open({code}, 0, code)) {
                c.edit();
            } else {
                c.append();
                c.fieldByName(QStringLiteral("CODPRO")).setText(code);
            }
            c.fieldByName(QStringLiteral("ULTSEQ")).setValue(sequence);
            c.post();

            if (product.open({code}, 0, code)) {
                Query& pr = product.query();
                pr.edit();
                pr.fieldByName(QStringLiteral("ESTATU")).setText(newBalance);
                pr.post();
            }

            it.edit();
            it.fieldByName(QStringLiteral("SEQMOV")).setValue(sequence);
            it.fieldByName(QStringLiteral("DATMOV")).setValue(today);
            it.post();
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

} // namespace orvela

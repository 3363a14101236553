#include "inventory/core/inventory_closing.h"

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/value_text.h"
#include "inventory/core/inventory_selection.h"
#include "inventory/core/inventory_situation.h"
#include "inventory/core/item_batch.h"

#include <cmath>
#include <vector>

namespace orvela {

namespace {

const QString kEntrada = QStringLiteral("Entrada");
const QString kSaida = QStringLiteral("Saída");
const QString kAcerto = QStringLiteral("Acerto");

/// The items of inventory `code` in the item list's order: their row ids and
/// products, read once through the key's index. Each item's figures are read
/// again when its turn comes, inside the step's transaction.
struct ItemKey {
    qlonglong row = 0;
    QString product;
};

std::vector<ItemKey> itemKeys(Database& db, const QString& code) {
    Command read(db, QStringLiteral("select NUMREG, CODPRO from EST262 where CODINV = :code"
                                    " order by CODINV, CODPRO"));
    read.bind(0, code);
    std::vector<ItemKey> keys;
    while (read.next()) {
        const QVariant product = read.value(1);
        keys.push_back(
            {read.value(0).toLongLong(), product.isNull() ? QString() : product.toString()});
    }
    return keys;
}

/// A column whose text reads empty.
bool emptyColumn(const QVariant& raw) {
    return raw.isNull() || (raw.typeId() == QMetaType::QString && raw.toString().isEmpty());
}

QVariant nullIfEmpty(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

// The steps below read and write through prepared statements inside the
// batch's transaction, which holds the file's write lock while it lasts: no
// other copy can change a row between its reading and its writing, so the
// writes need not check that each row is still as read (the general data
// set's update does). Between groups the lock is let go, which is why each
// item's figures are read again in its own turn, never taken from the list
// read at the start.

DifferencesResult computeDifferences(Database& db, const QString& shownSituation,
                                     const QString& inventoryCode,
                                     const InventoryProgress& progress) {
    DifferencesResult result;
    if (!stepApplies(InventoryStep::ComputeDifferences, shownSituation, inventoryCode))
        return result;
    result.ran = true;
    const Regional& regional = db.regional();

    const std::vector<ItemKey> items = itemKeys(db, inventoryCode);
    const qsizetype n = qsizetype(items.size());
    result.items = n;

    // The first count of exactly the item's product, in the pool's stored
    // order, through the code's index (a binary comparison: "abc" is never
    // "ABC").
    Command count(db, QStringLiteral("select NUMREG, QTDCON from EST265 where CODPRO = :code"
                                     " order by NUMREG limit 1"));
    Command balance(db, QStringLiteral("select ESTATU from EST262 where NUMREG = :row"));
    Command takeOver(db, QStringLiteral("update EST262 set QTDCON = :quantity,"
                                        " DIFCON = :difference where NUMREG = :row"));
    Command removeCount(db, QStringLiteral("delete from EST265 where NUMREG = :row"));

    detail::ItemBatch batch(db, progress, n);
    if (!batch.start()) {
        result.cancelled = true;
        return result;
    }
    for (const ItemKey& item : items) {
        bool taken = false;
        batch.item([&] {
            count.bind(0, item.product);
            if (!count.next()) {
                count.reset();
                return;
            }
            const qlonglong countRow = count.value(0).toLongLong();
            const double counted = detail::storedNumber(count.value(1), regional);
            count.reset();
            balance.bind(0, item.row);
            if (!balance.next()) { // the item is gone meanwhile
                balance.reset();
                return;
            }
            const QVariant balanceRaw = balance.value(0);
            balance.reset();
            const double selected = detail::storedNumber(balanceRaw, regional);
            const double difference = detail::storedResult(counted - selected, regional);
            takeOver.bind(0, counted).bind(1, difference).bind(2, item.row).run();
            removeCount.bind(0, countRow).run();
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

    const std::vector<ItemKey> items = itemKeys(db, inventoryCode);
    const qsizetype n = qsizetype(items.size());
    result.items = n;

    Command itemRow(db, QStringLiteral("select DIFCON, SEQMOV, ESTATU from EST262"
                                       " where NUMREG = :row"));
    // The latest movement of one product: one row through the key's index.
    Command previous(db, QStringLiteral("select SEQMOV, PREMED from EST250 where CODPRO = :code"
                                        " order by CODPRO, SEQMOV desc limit 1"));
    Command insertMovement(
        db, QStringLiteral("insert into EST250 (CODPRO, SEQMOV, DATMOV, ENTSAI, TIPMOV, QTDMOV,"
                           " VLRMOV, PREMED, ESTATU, DOCORI, SEQDOC) values (:code, :sequence,"
                           " :day, :direction, :kind, :quantity, :value, :average, :balance,"
                           " :document, :number)"));
    Command findCounter(db, QStringLiteral("select NUMREG from EST200 where CODPRO = :code"));
    Command updateCounter(db, QStringLiteral("update EST200 set ULTSEQ = :sequence"
                                             " where NUMREG = :row"));
    Command insertCounter(db, QStringLiteral("insert into EST200 (CODPRO, ULTSEQ)"
                                             " values (:code, :sequence)"));
    Command updateProduct(db, QStringLiteral("update PRO075 set ESTATU = :balance"
                                             " where CODPRO = :code"));
    Command noteItem(db, QStringLiteral("update EST262 set SEQMOV = :sequence, DATMOV = :day"
                                        " where NUMREG = :row"));

    detail::ItemBatch batch(db, progress, n);
    if (!batch.start()) {
        result.cancelled = true;
        return result;
    }
    qlonglong number = 0; // SEQDOC: the adjustment's place in this inventory
    for (const ItemKey& item : items) {
        itemRow.bind(0, item.row);
        if (!itemRow.next()) { // gone meanwhile: nothing to post
            itemRow.reset();
            if (!batch.advance()) {
                result.cancelled = true;
                return result;
            }
            continue;
        }
        const QVariant differenceRaw = itemRow.value(0);
        const QVariant postedRaw = itemRow.value(1);
        const QVariant balanceRaw = itemRow.value(2);
        itemRow.reset();
        if (detail::storedZero(differenceRaw)) {
            if (!batch.advance()) {
                result.cancelled = true;
                return result;
            }
            continue;
        }
        ++number;
        // Posted already (an earlier run that failed or was cancelled
        // part-way, or "Acertos" set again by hand): never twice.
        if (!emptyColumn(postedRaw) && !detail::storedZero(postedRaw)) {
            ++result.alreadyPosted;
            if (!batch.advance()) {
                result.cancelled = true;
                return result;
            }
            continue;
        }
        batch.item([&] {
            const double d = detail::storedNumber(differenceRaw, regional);
            const double newBalance =
                detail::storedResult(detail::storedNumber(balanceRaw, regional) + d, regional);

            // Numbered after the product's latest movement, valued at its price.
            qlonglong sequence = 1;
            QVariant latestAverage;
            previous.bind(0, item.product);
            if (previous.next()) {
                const QVariant latest = previous.value(0);
                sequence = qlonglong(latest.typeId() == QMetaType::QString
                                         ? detail::storedNumber(latest, regional)
                                         : latest.toDouble()) +
                           1;
                latestAverage = previous.value(1);
            }
            previous.reset();
            const double quantity = std::fabs(d);
            double value = quantity;
            double average = 1;
            if (!emptyColumn(latestAverage)) {
                average = detail::storedNumber(latestAverage, regional);
                value = detail::storedResult(quantity * average, regional);
            }

            insertMovement.bind(0, nullIfEmpty(item.product))
                .bind(1, sequence)
                .bind(2, today)
                .bind(3, d > 0 ? kEntrada : kSaida)
                .bind(4, kAcerto)
                .bind(5, quantity)
                .bind(6, value)
                .bind(7, average)
                .bind(8, newBalance)
                .bind(9, inventoryCode)
                .bind(10, double(number))
                .run();

            // The counter holds the adjustment's number, also for a product
            // whose movements came without a counter record.
            findCounter.bind(0, item.product);
            if (findCounter.next()) {
                const qlonglong counterRow = findCounter.value(0).toLongLong();
                findCounter.reset();
                updateCounter.bind(0, sequence).bind(1, counterRow).run();
            } else {
                findCounter.reset();
                insertCounter.bind(0, nullIfEmpty(item.product)).bind(1, sequence).run();
            }

            updateProduct.bind(0, newBalance).bind(1, item.product).run();
            noteItem.bind(0, sequence).bind(1, today).bind(2, item.row).run();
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
    // The same reading of each item as postAdjustments makes.
    Command items(db, QStringLiteral("select DIFCON, SEQMOV from EST262 where CODINV = :code"));
    items.bind(0, inventoryCode);
    qsizetype pending = 0;
    while (items.next()) {
        const QVariant posted = items.value(1);
        if (!detail::storedZero(items.value(0)) &&
            (emptyColumn(posted) || detail::storedZero(posted)))
            ++pending;
    }
    return pending;
}

} // namespace orvela

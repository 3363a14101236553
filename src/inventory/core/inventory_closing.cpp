#include "inventory/core/inventory_closing.h"

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/dataset.h"
#include "data/core/errors.h"
#include "data/core/query.h"
#include "data/core/schema.h"
#include "data/core/value_text.h"
#include "inventory/core/inventory_selection.h"
#include "inventory/core/inventory_situation.h"
#include "inventory/core/item_batch.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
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

/// The texts of every column of each row of `sql`, whose one parameter
/// takes `code`, keeping only the rows whose first column reads exactly so.
QList<QStringList> storedTexts(Database& db, const QString& sql, const QString& code) {
    Query query(db);
    query.setReadOnly(true);
    query.setSql({sql});
    query.setParam(0, QStringLiteral("vPARAM"), code);
    RowReader rows = query.readRows();
    QList<QStringList> out;
    while (rows.next()) {
        if (rows.text(0) != code)
            continue;
        QStringList row;
        for (int i = 0; i < rows.fieldCount(); ++i)
            row << rows.text(i);
        out << row;
    }
    return out;
}

/// Refuses, as a post of a record another user changed is refused, unless
/// inventory `code` is stored as `shown` has it: the header, and the items
/// when `items` is set.
void requireAsShown(Database& db, const QString& code, const ShownInventory& shown, bool items) {
    const QList<QStringList> header =
        storedTexts(db, QStringLiteral("select * from EST260 where CODINV = :vPARAM"), code);
    if (header.size() != 1 || header.front() != shown.header)
        throw RecordChangedError();
    // The item list's own statement, so the rows come in the list's order.
    if (items && storedTexts(db,
                             QStringLiteral("select * from EST262 where CODINV = :vPARAM"
                                            " order by 1,2"),
                             code) != shown.items)
        throw RecordChangedError();
}

/// What each group of a step checks as it takes the lock: first the header
/// and every item, before anything is written; then the header alone, as
/// the items a run has done no longer read as shown, and each item's own
/// turn reads it again.
std::function<void()> asShownGuard(Database& db, const QString& code, const ShownInventory* shown) {
    if (!shown)
        return {};
    auto first = std::make_shared<bool>(true);
    return [&db, code, shown, first] {
        requireAsShown(db, code, *shown, *first);
        *first = false;
    };
}

} // namespace

ShownInventory shownInventory(DataSet& header, DataSet& items) {
    ShownInventory shown;
    if (header.isOpen() && !header.isEmpty())
        for (int i = 0; i < header.fieldCount(); ++i)
            shown.header << header.field(i).text();
    if (items.isOpen()) {
        // The list shows the items' own columns first and then what the clerk
        // reads them by (the description): only the items' own are compared.
        const int own = std::min<int>(items.fieldCount(),
                                      findTableDef(QStringLiteral("EST262"))->fields.size());
        const qsizetype rows = items.recordCount();
        for (qsizetype r = 0; r < rows; ++r) {
            QStringList row;
            for (int c = 0; c < own; ++c)
                row << items.textAt(r, c);
            shown.items << row;
        }
    }
    return shown;
}

// The steps below read and write through prepared statements inside the
// batch's transaction, which holds the file's write lock while it lasts: no
// other copy can change a row between its reading and its writing, so the
// writes need not check that each row is still as read (the general data
// set's update does). Between groups the lock is let go, which is why each
// item's figures are read again in its own turn, never taken from the list
// read at the start.

DifferencesResult computeDifferences(Database& db, const QString& shownSituation,
                                     const QString& inventoryCode,
                                     const InventoryProgress& progress,
                                     const ShownInventory* shown) {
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
    batch.setGuard(asShownGuard(db, inventoryCode, shown));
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
    // The header changes under the lock and the check of the last group.
    batch.hold();
    setInventorySituation(db, inventoryCode, kAcertos);
    batch.finish();
    return result;
}

PostingResult postAdjustments(Database& db, const QString& shownSituation,
                              const QString& inventoryCode, const QDate& today,
                              const InventoryProgress& progress, const ShownInventory* shown) {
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
    batch.setGuard(asShownGuard(db, inventoryCode, shown));
    if (!batch.start()) {
        result.cancelled = true;
        return result;
    }
    qlonglong number = 0; // SEQDOC: the adjustment's place in this inventory
    for (const ItemKey& item : items) {
        // Whether the item is posted already is read under the write lock
        // that its posting holds: another copy posting the same inventory
        // at the same moment cannot post it in between.
        batch.hold();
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
    batch.hold();
    setInventorySituation(db, inventoryCode, kFechado);
    batch.finish();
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

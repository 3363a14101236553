#pragma once

#include "inventory/core/inventory_progress.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvela {

class Database;
class DataSet;

/// An inventory as a page showed it when a step's button was pressed: the
/// texts of the header's columns, and of each listed item's columns, in the
/// tables' column order and in the item list's order (by inventory, then
/// product). A step given one stores nothing and throws RecordChangedError
/// unless, under the step's lock, the stored header and items still read so.
struct ShownInventory {
    QStringList header;
    QList<QStringList> items;
};

/// What `header` (EST260, on the inventory's record) and `items` (the
/// inventory's item list, every column of EST262) show now.
ShownInventory shownInventory(DataSet& header, DataSet& items);

struct DifferencesResult {
    bool ran = false;        ///< false when the situation or the code refused it
    qsizetype items = 0;     ///< items of the inventory
    qsizetype takenOver = 0; ///< items that took a count over
    bool cancelled = false;  ///< stopped by the caller; the situation is unchanged
};

/// "Calcular Diferenças": for every item of inventory `inventoryCode`, takes
/// the first count in the pool whose code is exactly the item's product over
/// into the item (QTDCON, and DIFCON = QTDCON - ESTATU as number text) and
/// deletes it from the pool; items without a count keep what they hold. Then
/// the inventory's situation becomes "Acertos". Does nothing unless the
/// shown situation is "Aberto" and the code is not empty. Each item's
/// take-over is stored whole or not at all; after a failure or a cancel the
/// items done stay done and a new run carries on.
DifferencesResult computeDifferences(Database& db, const QString& shownSituation,
                                     const QString& inventoryCode,
                                     const InventoryProgress& progress = {},
                                     const ShownInventory* shown = nullptr);

struct PostingResult {
    bool ran = false;            ///< false when the situation or the code refused it
    qsizetype items = 0;         ///< items of the inventory
    qsizetype posted = 0;        ///< adjustment movements stored by this run
    qsizetype alreadyPosted = 0; ///< items skipped: their adjustment exists
    bool cancelled = false;      ///< stopped by the caller; the situation is unchanged
};

/// "Lançar Acertos \ Fechar Inventário": for every item of inventory
/// `inventoryCode` whose difference does not read "0", in product order,
/// stores an adjustment movement ("Acerto", an entry for a surplus, an exit
/// for a shortage) dated `today`, numbered after the product's latest
/// movement, valued at its average price; sets the product's counter and its
/// balance to the counted quantity and notes the movement in the item. Then
/// the inventory's situation becomes "Fechado". Does nothing unless the
/// shown situation is "Acertos" and the code is not empty. Each item's
/// adjustment is stored whole or not at all, and an item whose adjustment
/// number is no longer "0" (read under the write lock) is never posted again.
PostingResult postAdjustments(Database& db, const QString& shownSituation,
                              const QString& inventoryCode, const QDate& today,
                              const InventoryProgress& progress = {},
                              const ShownInventory* shown = nullptr);

/// How many adjustments postAdjustments would store now for inventory
/// `inventoryCode`: its items with a difference other than "0" that have no
/// adjustment yet.
qsizetype pendingAdjustments(Database& db, const QString& inventoryCode);

} // namespace orvela

#pragma once

#include "reports/core/stock_position.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace orvela {

class Database;

/// A reason for taking the inventory (field MOT_INV of record H005).
struct InventoryReason {
    QString code; ///< "01" .. "06"
    QString text; ///< as the list shows it, "01 – No final no período"
    /// Empty for a reason the files can carry; else what it requires that the
    /// program does not hold.
    QString requirement;
};
const QList<InventoryReason>& inventoryReasons();

/// What the files say of an item besides its position and register fields.
/// Fields left empty are written empty.
struct FiscalItemData {
    QString barcode;  ///< COD_BARRA
    QString itemType; ///< TIPO_ITEM, "00" .. "99"
    QString ncm;      ///< COD_NCM
    QString cest;     ///< CEST
};
using FiscalItemLookup = std::function<FiscalItemData(const StockPosition&)>;

/// A product the files cannot carry as it is, and why.
struct FiscalRefusal {
    QString code;
    QString description;
    QString reason;
};

/// The inventory at a date as the two fiscal files: block H (H001, H005,
/// one H010 per product with a positive balance, H990) and the part of
/// block 0 that the H010 lines name (0190 units, 0200 items). Lines carry
/// no line ending; products with a negative balance are left out and
/// listed in `negative`. Nothing may be written while `refused` or
/// `zeroValued` holds a product.
struct FiscalInventory {
    QStringList blockH;
    QStringList block0;
    std::vector<StockPosition> negative;
    /// Codes or texts the layout cannot hold, and codes that the validator
    /// would read as the same item.
    std::vector<FiscalRefusal> refused;
    /// The held products when together they are worth 0: an inventory of
    /// value 0 may not list items.
    std::vector<StockPosition> zeroValued;
    qint64 totalCents = 0;
    int items = 0;
};

/// Builds both files from positions (any order; items come out by code).
/// `itemData` gives each held item's fiscal data; without it every such
/// field is empty. Throws Error for a reason code that is not in the list or
/// whose records the program cannot write.
FiscalInventory fiscalInventory(const std::vector<StockPosition>& positions, const QDate& date,
                                const QString& reasonCode, const FiscalItemLookup& itemData = {});

/// Throws Error naming what keeps the files from being written, if anything.
void requireWritable(const FiscalInventory& files, const QDate& date);

/// "BLOCO_H_20241231.TXT" and "BLOCO_0_20241231.TXT".
QString blockHFileName(const QDate& date);
QString block0FileName(const QDate& date);

/// Writes both files in `directory` (Latin-1, CR LF, each replacing an older
/// one only when complete); returns the two paths, block H first. Writes
/// nothing, throwing Error, where requireWritable() refuses.
QStringList writeFiscalInventory(const FiscalInventory& files, const QDate& date,
                                 const QString& directory);

} // namespace orvela

#pragma once

#include "reports/core/stock_position.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace orvela {

class Database;

/// A reason for taking the inventory (field MOT_INV of record H005).
struct InventoryReason {
    QString code; ///< "01" .. "06"
    QString text; ///< as the list shows it, "01 – No final no período"
};
const QList<InventoryReason>& inventoryReasons();

/// The inventory at a date as the two fiscal files: block H (H001, H005,
/// one H010 per product with a positive balance, H990) and the part of
/// block 0 that the H010 lines name (0190 units, 0200 items). Lines carry
/// no line ending; products with a negative balance are left out and
/// listed in `negative`.
struct FiscalInventory {
    QStringList blockH;
    QStringList block0;
    std::vector<StockPosition> negative;
    qint64 totalCents = 0;
    int items = 0;
};

/// Builds both files from positions (any order; items come out by code).
/// Throws Error for a reason code that is not in the list.
FiscalInventory fiscalInventory(const std::vector<StockPosition>& positions, const QDate& date,
                                const QString& reasonCode);

/// "BLOCO_H_20241231.TXT" and "BLOCO_0_20241231.TXT".
QString blockHFileName(const QDate& date);
QString block0FileName(const QDate& date);

/// Writes both files in `directory` (Latin-1, CR LF, each replacing an older
/// one only when complete); returns the two paths, block H first.
QStringList writeFiscalInventory(const FiscalInventory& files, const QDate& date,
                                 const QString& directory);

} // namespace orvela

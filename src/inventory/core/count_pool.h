#pragma once

#include "inventory/core/collector_file.h"
#include "inventory/core/inventory_progress.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orvela {

class Database;
class Query;

/// Stores one count in the pool EST265, as typed on the count page: always a
/// new record, also for a product that has a count already.
void addCount(Database& db, const QString& code, const QString& quantity);

/// Reloads the count view `countView`, by code and quantity; filtered on the
/// inventory when `inventoryCode` is not empty (AtualizaContagem).
void loadCountView(Query& countView, const QString& inventoryCode);

/// One reading of a barcode scanner on the count page.
struct ScanReading {
    QString code;
    bool registered = false; ///< false: nothing was stored
    QString description;     ///< the product's description
    double quantity = 0;     ///< what this reading added
    double count = 0;        ///< the count of its row after it
    qint64 row = 0;          ///< key of the count row it went to
    bool newRow = false;     ///< the reading made that row
};

/// Adds `quantity` to the count of the registered product `code` (exact
/// code): to its first count in the pool that names no inventory, or to a
/// new count; committed at once. A code that is no registered product
/// stores nothing (registered false).
ScanReading addReading(Database& db, const QString& code, double quantity);

/// Takes `reading` back: its quantity off its row, the row gone when the
/// reading made it and nothing else was added since. Returns the count left
/// (0 when the row went). Throws an Error when the row is no longer in the
/// pool (an inventory took it over meanwhile).
double undoReading(Database& db, const ScanReading& reading);

/// What a code that comes again does to the pool during an import.
enum class RepeatedCounts {
    KeepFirst, ///< the first count of a code stays; later lines are left out
    Sum,       ///< each line adds to the code's count, as the scanner's readings do
};

struct ImportResult {
    bool ran = false; ///< false when the file could not be read
    RepeatedCounts rule = RepeatedCounts::KeepFirst;
    qsizetype lines = 0;          ///< lines read
    qsizetype added = 0;          ///< counts stored
    qsizetype alreadyCounted = 0; ///< lines left out: their code had a count already
    qsizetype summed = 0;         ///< lines added to their code's count (RepeatedCounts::Sum)
    qsizetype emptyCode = 0;      ///< lines that gave no code (empty lines among them)
    /// Stored counts whose code is no registered product: how many, and the
    /// first kListedUnregistered of them in the file's order.
    qsizetype unregistered = 0;
    QStringList unregisteredCodes;
    bool cancelled = false;

    static constexpr qsizetype kListedUnregistered = 200;
};

/// Adds one count for each code that has none in the pool yet, in the
/// lines' order: the first line of a code wins and a count already in the
/// pool is never changed. Lines with an empty code are skipped. A code that
/// is no registered product is stored all the same, and listed. A quantity
/// that is not a number stops the import at its line with the conversion
/// error; the lines before it stay imported. `progress` is told lines.
/// With RepeatedCounts::Sum a line of a code that has a count adds to it
/// (to its first count that names no inventory) instead of being left out.
ImportResult importCollectorCounts(Database& db, const QList<CollectorCount>& counts,
                                   const InventoryProgress& progress = {},
                                   RepeatedCounts rule = RepeatedCounts::KeepFirst);

/// Reads the collector file at `path` line by line and imports it, in
/// bounded memory whatever its size; `progress` is told bytes. A file that
/// does not exist or cannot be opened imports nothing (ran false). A file
/// none of whose lines in its first megabyte gives a count is no collector's
/// file: refused whole. A bad quantity's error names its line and the file
/// on a second line.
ImportResult importCollectorFile(Database& db, const QString& path,
                                 const InventoryProgress& progress = {},
                                 RepeatedCounts rule = RepeatedCounts::KeepFirst);

/// An inventory in "Aberto", the one whose counts are being gathered.
struct OpenInventory {
    QString code;
    QString date; ///< DATENT as the user reads it
};

/// The inventories in "Aberto", oldest first.
QList<OpenInventory> openInventories(Database& db);

} // namespace orvela

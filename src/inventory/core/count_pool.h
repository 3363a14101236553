#pragma once

#include "inventory/core/collector_file.h"
#include "inventory/core/inventory_progress.h"

#include <QList>
#include <QString>

namespace orvela {

class Database;
class Query;

/// Stores one count in the pool EST265, as typed on the count page: always a
/// new record, also for a product that has a count already.
void addCount(Database& db, const QString& code, const QString& quantity);

/// Reloads the count view `countView`, by code and quantity; filtered on the
/// inventory when `inventoryCode` is not empty (AtualizaContagem).
void loadCountView(Query& countView, const QString& inventoryCode);

struct ImportResult {
    bool ran = false;             ///< false when the file could not be read
    qsizetype lines = 0;          ///< lines of the file
    qsizetype added = 0;          ///< counts stored
    qsizetype alreadyCounted = 0; ///< lines whose code had a count already
    qsizetype emptyCode = 0;      ///< lines that gave no code
    bool cancelled = false;
};

/// Adds one count for each code that has none in the pool yet, in the
/// lines' order: the first line of a code wins and a count already in the
/// pool is never changed. Lines with an empty code are skipped. A quantity
/// that is not a number stops the import at its line with the conversion
/// error; the lines before it stay imported.
ImportResult importCollectorCounts(Database& db, const QList<CollectorCount>& counts,
                                   const InventoryProgress& progress = {});

/// Reads the collector file at `path` and imports it; a file that does not
/// exist or cannot be read imports nothing (ran false).
ImportResult importCollectorFile(Database& db, const QString& path,
                                 const InventoryProgress& progress = {});

} // namespace orvela

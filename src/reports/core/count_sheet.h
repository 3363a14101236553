#pragma once

#include "reports/core/line_list.h"

#include <QString>

namespace orvela {

class Database;
class DataSet;

/// The order of the count sheet's rows: the item list's, or the shelves'
/// (by location, then code), as a clerk walks them.
enum class CountSheetOrder { List, Location };

/// "FICHA DE CONTAGEM DE ESTOQUE": one row per item of `items` (the
/// inventory page's item list, rows of EST262, product code in column 1), in
/// `order`, with the product's description and location and a blank for
/// the count. An item whose product no longer exists gets an empty
/// description and location. Throws when the item list is closed.
LineList countSheet(Database& db, DataSet& items, const QString& inventoryCode,
                    const QString& dateText, CountSheetOrder order = CountSheetOrder::List);

/// Writes the count sheet as the HTML report file in `directory`; returns
/// the path written.
QString writeCountSheet(Database& db, DataSet& items, const QString& inventoryCode,
                        const QString& dateText, const QString& directory,
                        CountSheetOrder order = CountSheetOrder::List);

} // namespace orvela

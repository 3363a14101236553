#pragma once

#include "reports/core/line_list.h"

#include <QString>

namespace orvela {

class Database;

/// "FICHA DE CONTAGEM DE ESTOQUE" of inventory `inventoryCode`: one row per
/// item in the item list's order, with the product's description and
/// location and a line to write the count on; no balance, no count. An item
/// whose product no longer exists gets an empty description and location.
/// Throws Error when no inventory is loaded (an empty code).
LineList inventoryCountSheet(Database& db, const QString& inventoryCode, const QString& dateText);

/// Writes the count sheet to the HTML report file in `directory`; returns
/// the path written. Nothing is written when building it fails.
QString writeInventoryCountSheet(Database& db, const QString& inventoryCode,
                                 const QString& dateText, const QString& directory);

} // namespace orvela

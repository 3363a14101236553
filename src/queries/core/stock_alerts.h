#pragma once

#include "reports/core/line_list.h"

#include <QString>

namespace orvela {

class Database;
class DataSet;
class Query;

/// How many products hold a balance below their minimum stock. One statement,
/// answered from an index of just those products, so it stays cheap however
/// many products the file holds. A missing balance or minimum reads as 0.
qsizetype countStockAlerts(Database& db);

/// "1 produto abaixo do estoque mínimo", "N produtos abaixo do estoque
/// mínimo"; empty for none.
QString stockAlertText(qsizetype count);

/// Reopens `result` on the products below their minimum with the columns
/// code, description, group, balance, minimum, maximum and suggested order
/// (maximum - balance, never below 0), the furthest below first (balance
/// divided by minimum; a negative balance under a minimum of 0 before all).
void loadStockAlerts(Query& result);

/// "Produtos abaixo do estoque mínimo" as the HTML report, and the same list
/// as the semicolon-separated export, from a result of loadStockAlerts, in
/// its order. The write functions return the path written in `directory`.
LineList stockAlertReport(DataSet& result);
QString writeStockAlertReport(DataSet& result, const QString& directory);
LineList stockAlertExport(DataSet& result);
QString writeStockAlertExport(DataSet& result, const QString& directory);

} // namespace orvela

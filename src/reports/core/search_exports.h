#pragma once

#include "reports/core/line_list.h"

#include <QString>

namespace orvela {

class DataSet;

// The product search's and the movement query's results as documents. Each
// walks the result as it stands, in its order, from the first record to the
// last (which stays current), runs no search and changes no statement. The
// file goes into `directory`; the path written is returned.

/// "Relatório de Saldo de Estoque": the product result (columns of PRO075).
LineList productSearchReport(DataSet& result);
QString writeProductSearchReport(DataSet& result, const QString& directory);

/// The product result as a semicolon-separated export.
LineList productSearchExport(DataSet& result);
QString writeProductSearchExport(DataSet& result, const QString& directory);

/// "MOVIMENTAÇÃO DOS PRODUTOS NO ESTOQUE": the movement query's result.
LineList movementQueryReport(DataSet& result);
QString writeMovementQueryReport(DataSet& result, const QString& directory);

/// The movement result as a semicolon-separated export.
LineList movementQueryExport(DataSet& result);
QString writeMovementQueryExport(DataSet& result, const QString& directory);

} // namespace orvela

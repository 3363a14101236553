#pragma once

// Whether a store's table has the layout the program reads it by. Asked
// before anything is written, so a database of another program is refused
// exactly as it was found.

#include "data/core/schema.h"

#include <QString>
#include <QStringList>

namespace orvela {

/// What keeps a table with these columns (in the store's order) from being
/// `def`, in Portuguese, or an empty text when it is ours. Every column of
/// `def` must stand in its position (EST260's first three in any order);
/// after them the table may hold one column more, the key the engine gives
/// every row (`trailingKey`, or empty when the last column is no such key).
QString tableLayoutProblem(const TableDef& def, const QStringList& columns,
                           const QString& trailingKey);

} // namespace orvela

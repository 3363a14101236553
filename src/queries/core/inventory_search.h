#pragma once

#include "queries/core/search_statement.h"

namespace orvela {

class Query;

/// The items of the inventory search's "No Campo" box, "(Todos)" first.
QStringList inventorySearchCriteria();

/// The inventory search by one criterion (Image15Click). A criterion that is
/// none of the items lists every inventory, as "(Todos)" does.
SearchStatement inventorySearchStatement(const QString& criterion, const QString& text);

/// Loads the inventory headers found into `result` (Image15Click).
void searchInventories(Query& result, const QString& criterion, const QString& text);

} // namespace orvela

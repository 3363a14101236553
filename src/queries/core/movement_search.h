#pragma once

#include "queries/core/search_statement.h"

namespace orvela {

class Query;

/// The items of the movement query's "No Campo" box, "(Todos)" first.
QStringList movementSearchCriteria();

/// Every stored movement with its product, by code, sequence and date: what
/// the movement query shows when it is opened from the menu (I_ConsClick).
SearchStatement allMovementsStatement();

/// The movement search by one criterion (Image10Click). "Codigo do Produto"
/// asks for the code itself; every other criterion for a column containing
/// the text. A criterion that is none of the items lists every movement, as
/// "(Todos)" does.
SearchStatement movementSearchStatement(const QString& criterion, const QString& text);

/// Loads every movement into `result` (I_ConsClick).
void loadAllMovements(Query& result);

/// Loads the movements found into `result` (Image10Click).
void searchMovements(Query& result, const QString& criterion, const QString& text);

} // namespace orvela

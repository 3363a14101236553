#pragma once

#include <QString>

namespace orvela {

class Database;
class Query;

/// Reopens `result` on every movement of every product, by code and
/// sequence, with the columns Codpro, SEQMOV, ENTSAI, QTDMOV, ESTATU, VLRMOV
/// and PREMED.
void loadRecalculationList(Query& result);

/// Reopens `result` on one product's movements, by sequence, with the same
/// columns.
void loadRecalculationList(Query& result, const QString& code);

struct RecalculationResult {
    bool ran = false;   ///< false for an empty code: nothing was recalculated
    double balance = 0; ///< the product's final balance
    bool productUpdated = false;
    qsizetype movements = 0; ///< rows recalculated
    qsizetype rewritten = 0; ///< rows whose values changed and were written
};

/// Recomputes the balance and average price of every movement of the product
/// from its first one and sets the product's balance. All or nothing: on an
/// error no row and no product is changed, and the error is thrown. Works on
/// statements of its own; an empty code recalculates nothing.
RecalculationResult recalculateBalance(Database& db, const QString& code);

} // namespace orvela

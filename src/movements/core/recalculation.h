#pragma once

#include <QString>
#include <QStringView>
#include <array>

namespace orvela {

class AppData;

struct GridColumn {
    QStringView title;
    int width; ///< pixels
};

/// The recalculation page's grid over the shared result query, column by column.
inline constexpr std::array<GridColumn, 7> kRecalculationGridColumns{{
    {u"Cod.Prod.", 80},
    {u"SEQMOV", 50},
    {u"Ent/Sai", 55},
    {u"Quantidade", 80},
    {u"Estoque Atual", 100},
    {u"Valor Mov.", 100},
    {u"Preço Médio", 150},
}};

/// Every movement of every product into ADOQuery_PES_PRO, by code and sequence.
void AtualizaRecalculo(AppData& data);

/// One product's movements into ADOQuery_PES_PRO, by sequence; also what
/// picking a product for the recalculation page shows.
void loadRecalculationMovements(AppData& data, const QString& code);

struct RecalculationResult {
    bool ran = false;   ///< false for an empty code: nothing was recalculated
    double balance = 0; ///< the product's final balance
    bool productUpdated = false;
    qsizetype movements = 0; ///< rows recalculated
    qsizetype rewritten = 0; ///< rows whose values changed and were written
};

/// Recomputes the balance and average price of every movement of the product
/// from its first one and sets the product's balance (Panel31Click). All or
/// nothing: on an error no row and no product is changed, the shared result
/// shows the stored rows again, and the error is thrown.
RecalculationResult recalculateBalance(AppData& data, const QString& code);

} // namespace orvela

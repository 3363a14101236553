#pragma once

#include "data/ui/row_model.h"

#include <QList>

namespace orvela {

/// The columns of the product lists (product search and the inventory's
/// product selection): PRO075's first nine fields in stored order; prices
/// shown with two decimals.
inline QList<GridColumn> productGridColumns() {
    return {
        {QStringLiteral("Codigo do Produto"), 100},
        {QStringLiteral("Produto"), 200},
        {QStringLiteral("Grupo"), 150},
        {QStringLiteral("Localização"), 100},
        {QStringLiteral("Preço Custo"), 80, {}, 2},
        {QStringLiteral("Preço Venda"), 80, {}, 2},
        {QStringLiteral("Estoque Minimo"), 80},
        {QStringLiteral("Estoque Maximo"), 80},
        {QStringLiteral("Saldo Atual"), 80},
    };
}

} // namespace orvela

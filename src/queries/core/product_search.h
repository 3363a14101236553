#pragma once

#include "queries/core/search_statement.h"

namespace orvela {

class Query;

/// The two pages that search products: the product search and picker, and
/// the inventory's product selection. Their statements differ in small ways.
enum class ProductSearchForm {
    SearchPage,    ///< product search and picker (Image7Click)
    SelectionPage, ///< an inventory's product selection (Image17Click)
};

/// The items of the page's "No Campo" box, "(Todos)" first.
QStringList productSearchCriteria(ProductSearchForm form);

/// Every product, by code and then description (ATPESPRO).
SearchStatement allProductsStatement();

/// The search by one criterion. A criterion that is none of the page's items
/// lists every product, as "(Todos)" does.
SearchStatement productSearchStatement(ProductSearchForm form, const QString& criterion,
                                       const QString& text);

/// Loads every product into `result` (ATPESPRO).
void loadAllProducts(Query& result);

/// Loads the products found into `result` (Image7Click, Image17Click).
void searchProducts(Query& result, ProductSearchForm form, const QString& criterion,
                    const QString& text);

} // namespace orvela

#include "queries/core/product_search.h"

namespace orvela {

namespace {

const QString kProducts = QStringLiteral("PRO075");
const QString kDescription = QStringLiteral("Descrição do Produto");
const QString kGroup = QStringLiteral("Grupo de Estoque");
const QString kLocation = QStringLiteral("Localização");

QString codeCriterion(ProductSearchForm form) {
    // The selection page's item carries the accent; the search page's does not.
    return form == ProductSearchForm::SearchPage ? QStringLiteral("Codigo do Produto")
                                                 : QStringLiteral("Código do Produto");
}

} // namespace

QStringList productSearchCriteria(ProductSearchForm form) {
    return {kAllCriterion, codeCriterion(form), kDescription, kGroup, kLocation};
}

SearchStatement allProductsStatement() {
    return {{QStringLiteral("select * from PRO075 order by 1,2") + thenByRowKey(kProducts)},
            std::nullopt};
}

SearchStatement productSearchStatement(ProductSearchForm form, const QString& criterion,
                                       const QString& text) {
    SearchStatement s;
    s.lines.append(form == ProductSearchForm::SearchPage ? QStringLiteral("select * from PRO075")
                                                         : QStringLiteral("select * from PRO075 "));
    QString where;
    if (criterion == codeCriterion(form))
        where = QStringLiteral(" where CODPRO LIKE :vPARAM order by 1");
    else if (criterion == kDescription)
        where = QStringLiteral(" where DESPRO LIKE :vPARAM order by 2");
    else if (criterion == kGroup)
        where = QStringLiteral(" where GRUEST LIKE :vPARAM order by 1");
    else if (criterion == kLocation)
        where = QStringLiteral(" where LOCEST LIKE :vPARAM order by 1");

    if (where.isEmpty()) {
        // "(Todos)", and any other typed text: every product, by code.
        s.lines.append(QStringLiteral(" order by 1") + thenByRowKey(kProducts));
    } else {
        s.lines.append(where + thenByRowKey(kProducts));
        s.param = containsPattern(text);
    }
    return s;
}

void loadAllProducts(Query& result) {
    loadSearch(result, allProductsStatement());
}

void searchProducts(Query& result, ProductSearchForm form, const QString& criterion,
                    const QString& text) {
    loadSearch(result, productSearchStatement(form, criterion, text));
}

} // namespace orvela

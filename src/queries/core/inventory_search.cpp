#include "queries/core/inventory_search.h"

#include <array>

namespace orvela {

namespace {

struct Criterion {
    QStringView item;
    QStringView condition;
};

// Columns: 1 code, 2 date, 3 situation, 4 observation. Codes are texts, so
// "10" comes before "9".
constexpr std::array<Criterion, 4> kCriteria{{
    {u"Inventário", u" where CODINV LIKE :vPARAM order by 1,2"},
    {u"Data", u" where DATENT LIKE :vPARAM order by 2,1,3"},
    {u"Observação", u" where OBSINV LIKE :vPARAM order by 3,1,2"},
    {u"Situação", u" where SITINV LIKE :vPARAM order by 1,2"},
}};

const QString kInventories = QStringLiteral("EST260");

} // namespace

QStringList inventorySearchCriteria() {
    QStringList items{kAllCriterion};
    for (const Criterion& c : kCriteria)
        items.append(c.item.toString());
    return items;
}

SearchStatement inventorySearchStatement(const QString& criterion, const QString& text) {
    SearchStatement s;
    s.lines.append(QStringLiteral("select CODINV, DATENT, SITINV, OBSINV from EST260"));
    for (const Criterion& c : kCriteria) {
        if (criterion == c.item) {
            s.lines.append(c.condition.toString() + thenByRowKey(kInventories));
            s.param = containsPattern(text);
            return s;
        }
    }
    // "(Todos)", and any other typed text: every inventory.
    s.lines.append(QStringLiteral(" order by 1,2") + thenByRowKey(kInventories));
    return s;
}

void searchInventories(Query& result, const QString& criterion, const QString& text) {
    loadSearch(result, inventorySearchStatement(criterion, text));
}

} // namespace orvela

#include "queries/core/movement_search.h"

#include <array>

namespace orvela {

namespace {

struct Criterion {
    QStringView item;
    QStringView condition;
    bool exact; ///< the parameter is the text itself, not a pattern
};

// The orders count the columns of the select list from 1: position 8 is the
// movement type and 11 the stock group, whatever the criterion searched.
constexpr std::array<Criterion, 6> kCriteria{{
    {u"Codigo do Produto", u" and EST250.CODPRO = :vPARAM order by 1,3", true},
    {u"Descrição do Produto", u" and PRO075.DESPRO LIKE :vPARAM order by 2,3", false},
    {u"Grupo de Estoque", u" and PRO075.GRUEST LIKE :vPARAM order by 8,2,3", false},
    {u"Localização", u" and PRO075.LOCEST LIKE :vPARAM order by 11,2,3", false},
    {u"Data Movimentação", u" and DATMOV Like :vPARAM order by 1,3", false},
    {u"Parte do Código", u" and EST250.CODPRO LIKE :vPARAM order by 1,3", false},
}};

// Each result row is one movement: its key breaks every tie.
const QString kMovements = QStringLiteral("EST250");
const QString kJoin = QStringLiteral(" from EST250, PRO075 where PRO075.CODPRO = EST250.CODPRO");

} // namespace

QStringList movementSearchCriteria() {
    QStringList items{kAllCriterion};
    for (const Criterion& c : kCriteria)
        items.append(c.item.toString());
    return items;
}

SearchStatement allMovementsStatement() {
    return {{QStringLiteral("select EST250.Codpro, PRO075.DESPRO, SEQMOV, DATMOV, ENTSAI, QTDMOV, "
                            "EST250.ESTATU, TIPMOV, VLRMOV, PREMED, GRUEST, LOCEST "),
             kJoin + QStringLiteral(" order by 1, 3,4") + thenByRowKey(kMovements)},
            std::nullopt};
}

SearchStatement movementSearchStatement(const QString& criterion, const QString& text) {
    SearchStatement s;
    s.lines = {QStringLiteral("select EST250.CODPRO, PRO075.DESPRO, SEQMOV, DATMOV, ENTSAI, "
                              "QTDMOV, EST250.ESTATU, TIPMOV, VLRMOV, PREMED, GRUEST, LOCEST "),
               kJoin};
    for (const Criterion& c : kCriteria) {
        if (criterion == c.item) {
            s.lines.append(c.condition.toString() + thenByRowKey(kMovements));
            s.param = c.exact ? text : containsPattern(text);
            return s;
        }
    }
    // "(Todos)", and any other typed text: every movement, by code only.
    s.lines.append(QStringLiteral(" order by 1") + thenByRowKey(kMovements));
    return s;
}

void loadAllMovements(Query& result) {
    loadSearch(result, allMovementsStatement());
}

void searchMovements(Query& result, const QString& criterion, const QString& text) {
    loadSearch(result, movementSearchStatement(criterion, text));
}

} // namespace orvela

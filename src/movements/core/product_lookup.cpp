#include "movements/core/product_lookup.h"

#include "data/core/query.h"

namespace orvela {

bool openProductByCode(Query& query, const QString& code) {
    query.close();
    query.setSql(
        {QStringLiteral("select * from PRO075"), QStringLiteral(" where CODPRO = :vCODPRO")});
    query.setParam(0, QStringLiteral("vCODPRO"), code);
    query.open();
    // The comparison is repeated here so that a case-insensitive collation of
    // the column can never hand back "abc" for "ABC".
    for (query.first(); !query.eof(); query.next()) {
        if (query.field(0).text() == code)
            return true;
    }
    return false;
}

std::optional<ProductSummary> findProductSummary(Database& db, const QString& code) {
    if (code.isEmpty())
        return std::nullopt;
    Query query(db);
    if (!openProductByCode(query, code))
        return std::nullopt;
    return ProductSummary{query.fieldByName(QStringLiteral("DESPRO")).text(),
                          query.fieldByName(QStringLiteral("ESTATU")).asNumber()};
}

} // namespace orvela

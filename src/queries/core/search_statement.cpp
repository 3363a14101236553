#include "queries/core/search_statement.h"

#include "data/core/query.h"
#include "data/core/schema.h"

namespace orvela {

QString containsPattern(const QString& text) {
    return u'%' + text + u'%';
}

void loadSearch(Query& result, const SearchStatement& statement) {
    result.close();
    result.setSql(statement.lines);
    if (statement.param)
        result.setParam(0, QStringLiteral("vPARAM"), *statement.param);
    result.open();
}

QString thenByRowKey(const QString& table) {
    return QStringLiteral(", ") + table + u'.' + QLatin1String(kHiddenKeyColumn);
}

} // namespace orvela

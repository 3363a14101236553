#include "reports/core/stock_position.h"

#include "data/core/database.h"
#include "data/core/query.h"
#include "queries/core/search_statement.h"

namespace orvela {

std::vector<StockPosition> stockPositionAt(Database& db, const QDate& date, const QString& group) {
    Query query(db);
    query.setReadOnly(true);
    // The latest movement up to the date is found through the key (product,
    // sequence), so the whole history is read once, in key order.
    QStringList sql = {
        QStringLiteral("select PRO075.CODPRO, PRO075.DESPRO, PRO075.GRUEST, PRO075.UNIPRO,"),
        QStringLiteral(" POS.ESTATU, POS.PREMED, POS.SEQMOV"),
        QStringLiteral(" from PRO075 left join EST250 POS on POS.CODPRO = PRO075.CODPRO"),
        QStringLiteral(" and POS.SEQMOV = (select max(SEQMOV) from EST250"),
        QStringLiteral("  where EST250.CODPRO = PRO075.CODPRO and EST250.DATMOV <= :Vdata)")};
    if (!group.isEmpty())
        sql << QStringLiteral(" where PRO075.GRUEST = :Vgrupo");
    sql << QStringLiteral(" Order BY PRO075.GRUEST, PRO075.CODPRO") +
               thenByRowKey(QStringLiteral("PRO075"));
    query.setSql(sql);
    query.setParam(0, QStringLiteral("Vdata"), date);
    if (!group.isEmpty())
        query.setParam(1, QStringLiteral("Vgrupo"), group);
    query.open();

    std::vector<StockPosition> rows;
    for (query.first(); !query.eof(); query.next()) {
        StockPosition p;
        p.code = query.field(0).text();
        p.description = query.field(1).text();
        p.group = query.field(2).text();
        p.unit = query.field(3).text();
        p.hasMovement = !query.field(6).isNull();
        if (p.hasMovement) {
            p.quantity = query.field(4).asNumber();
            p.averagePrice = query.field(5).asNumber();
        }
        rows.push_back(std::move(p));
    }
    return rows;
}

QStringList stockGroupNames(Database& db) {
    Query query(db);
    query.setReadOnly(true);
    query.setSql({QStringLiteral("select GRUEST from GRU075 Order BY 1") +
                  thenByRowKey(QStringLiteral("GRU075"))});
    query.open();
    QStringList names;
    for (query.first(); !query.eof(); query.next())
        names << query.field(0).text();
    return names;
}

} // namespace orvela

#include "reports/core/stock_position.h"

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/field_numbers.h"
#include "data/core/query.h"
#include "movements/core/movement_posting.h"
#include "queries/core/search_statement.h"

#include <QHash>

#include <algorithm>

namespace orvela {

namespace {

/// One movement as the walk needs it.
struct Dated {
    QDate date;
    QString direction;
    QString type;
    double quantity = 0;
    double value = 0;
};

/// A stored number as its text reads; an empty one counts as 0, as in the
/// posting.
double storedNumber(const QVariant& raw, const Regional& regional) {
    const QVariant stored = asNumberColumn(raw);
    if (stored.isNull())
        return 0;
    double rounded = 0;
    if (stored.typeId() == QMetaType::Double && roundedAsText(stored.toDouble(), &rounded))
        return rounded;
    const QString text = valueText(stored, regional);
    return text.trimmed().isEmpty() ? 0 : parseNumber(text, regional);
}

/// Walks one product's movements (in sequence order) by date, then sequence,
/// with the posting rule, as if each had been typed in its date's place.
void walk(std::vector<Dated>& moves, bool outOfOrder, StockPosition& p, const Regional& regional) {
    if (outOfOrder)
        std::stable_sort(moves.begin(), moves.end(),
                         [](const Dated& a, const Dated& b) { return a.date < b.date; });
    double balance = 0;
    double average = 0;
    for (const Dated& m : moves) {
        // The previous movement's average counts only with a balance.
        const PostedStock posted = postingRule(balance, balance != 0 ? average : 0, m.direction,
                                               m.type, m.quantity, m.value, regional);
        // A direction that is neither word moves nothing.
        if (posted.balance)
            balance = *posted.balance;
        if (posted.average)
            average = *posted.average;
    }
    p.hasMovement = !moves.empty();
    p.outOfDateOrder = outOfOrder;
    p.quantity = balance;
    p.averagePrice = balance != 0 ? average : 0;
}

} // namespace

std::vector<StockPosition> stockPositionAt(Database& db, const QDate& date, const QString& group) {
    const Regional& regional = db.regional();
    std::vector<StockPosition> rows;
    db.run(Lock::Rows, [&] {
        rows.clear();
        Query query(db);
        query.setReadOnly(true);
        QStringList sql = {QStringLiteral(
            "select PRO075.CODPRO, PRO075.DESPRO, PRO075.GRUEST, PRO075.UNIPRO from PRO075")};
        if (!group.isEmpty())
            sql << QStringLiteral(" where PRO075.GRUEST = :Vgrupo");
        sql << QStringLiteral(" Order BY PRO075.GRUEST, PRO075.CODPRO") +
                   thenByRowKey(QStringLiteral("PRO075"));
        query.setSql(sql);
        if (!group.isEmpty())
            query.setParam(0, QStringLiteral("Vgrupo"), group);
        query.open();
        QHash<QString, std::size_t> byCode;
        for (query.first(); !query.eof(); query.next()) {
            StockPosition p;
            p.code = query.field(0).text();
            p.description = query.field(1).text();
            p.group = query.field(2).text();
            p.unit = query.field(3).text();
            byCode.insert(p.code, rows.size());
            rows.push_back(std::move(p));
        }
        query.close();

        // The whole history in key order: a movement typed after one dated
        // later shows only against the ones before it, whatever their date.
        QString movementSql =
            QStringLiteral("select CODPRO, DATMOV, ENTSAI, TIPMOV, QTDMOV, VLRMOV from EST250");
        if (!group.isEmpty())
            movementSql += QStringLiteral(
                " where CODPRO in (select CODPRO from PRO075 where GRUEST = :grupo)");
        movementSql += QStringLiteral(" order by CODPRO, SEQMOV");
        Command movements(db, movementSql);
        if (!group.isEmpty())
            movements.bind(0, group);

        bool started = false;
        QString current;
        StockPosition* product = nullptr;
        std::vector<Dated> moves;
        QDate latest;
        bool outOfOrder = false;
        const auto finish = [&] {
            if (product)
                walk(moves, outOfOrder, *product, regional);
            moves.clear();
            latest = QDate();
            outOfOrder = false;
        };
        while (movements.next()) {
            const QString code = movements.value(0).toString();
            if (!started || code != current) {
                finish();
                started = true;
                current = code;
                const auto found = byCode.constFind(code);
                product = found == byCode.cend() ? nullptr : &rows[*found];
            }
            if (!product)
                continue;
            const QDate moved = movements.value(1).toDate();
            if (!moved.isValid() || moved > date) {
                if (moved.isValid() && (!latest.isValid() || moved > latest))
                    latest = moved;
                continue;
            }
            if (latest.isValid() && moved < latest)
                outOfOrder = true;
            else
                latest = moved;
            Dated m;
            m.date = moved;
            m.direction = movements.value(2).toString();
            m.type = movements.value(3).toString();
            m.quantity = storedNumber(movements.value(4), regional);
            m.value = storedNumber(movements.value(5), regional);
            moves.push_back(std::move(m));
        }
        finish();
    });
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

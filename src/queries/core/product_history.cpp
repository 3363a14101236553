#include "queries/core/product_history.h"

#include "data/core/database.h"
#include "data/core/query.h"

#include <algorithm>
#include <cmath>

namespace orvela {

std::vector<HistoryPoint> readProductHistory(Database& db, const QString& code) {
    Query history(db);
    history.setObjectName(QStringLiteral("EST250"));
    history.setReadOnly(true);
    // Read whole in one pass: every row is drawn or weighed, none is looked
    // up again by key. The rows are distinct anyway (code and sequence are
    // the key); "distinct" only tells the engine so.
    history.setSql(
        {QStringLiteral("select distinct DATMOV, SEQMOV, ENTSAI, QTDMOV, ESTATU, PREMED"),
         QStringLiteral(" from EST250 where CODPRO = :vCODPRO order by SEQMOV")});
    history.param(0).value = code;
    history.open();

    std::vector<HistoryPoint> points;
    const QString entrada = QStringLiteral("Entrada");
    // A walk reads each row once into the current record.
    for (history.first(); !history.eof(); history.next()) {
        HistoryPoint p;
        const QVariant date = history.field(0).value();
        p.date = date.typeId() == QMetaType::QDate ? date.toDate() : QDate();
        p.sequence = history.field(1).value().toLongLong();
        p.entry = history.field(2).value().toString() == entrada;
        p.quantity = history.field(3).value().toDouble();
        p.balance = history.field(4).value().toDouble();
        p.average = history.field(5).value().toDouble();
        points.push_back(p);
    }
    history.close();

    // Dates typed out of order, or missing, would draw the line backwards.
    QDate last;
    for (HistoryPoint& p : points) {
        if (!p.date.isValid() || (last.isValid() && p.date < last))
            p.date = last;
        if (p.date.isValid())
            last = p.date;
    }
    auto firstDated = std::find_if(points.begin(), points.end(),
                                   [](const HistoryPoint& p) { return p.date.isValid(); });
    const QDate start = firstDated != points.end() ? firstDated->date : QDate::currentDate();
    for (auto it = points.begin(); it != firstDated; ++it)
        it->date = start;
    return points;
}

std::vector<qsizetype> reduceHistory(const std::vector<HistoryPoint>& points, int target) {
    const qsizetype n = qsizetype(points.size());
    std::vector<qsizetype> kept;
    if (n <= target || target < 5) {
        kept.resize(size_t(n));
        for (qsizetype i = 0; i < n; ++i)
            kept[size_t(i)] = i;
        return kept;
    }
    // Up to three points a bucket (lowest, highest, shape) between the first
    // and the last.
    const qsizetype buckets = std::max<qsizetype>(1, (target - 2) / 3);
    const double width = double(n - 2) / double(buckets);
    auto x = [&](qsizetype i) { return double(points[size_t(i)].date.toJulianDay()) + i * 1e-9; };
    auto y = [&](qsizetype i) { return points[size_t(i)].balance; };

    kept.reserve(size_t(buckets * 3 + 2));
    kept.push_back(0);
    qsizetype previous = 0; // the shape point chosen in the bucket before
    for (qsizetype b = 0; b < buckets; ++b) {
        const qsizetype from = 1 + qsizetype(std::floor(b * width));
        const qsizetype to = std::min<qsizetype>(n - 1, 1 + qsizetype(std::floor((b + 1) * width)));
        if (from >= to)
            continue;
        // The next bucket's average, or the last point.
        const qsizetype nextFrom = to;
        const qsizetype nextTo =
            std::min<qsizetype>(n - 1, 1 + qsizetype(std::floor((b + 2) * width)));
        double nx = 0, ny = 0;
        if (nextFrom < nextTo && b + 1 < buckets) {
            for (qsizetype i = nextFrom; i < nextTo; ++i) {
                nx += x(i);
                ny += y(i);
            }
            nx /= double(nextTo - nextFrom);
            ny /= double(nextTo - nextFrom);
        } else {
            nx = x(n - 1);
            ny = y(n - 1);
        }
        qsizetype low = from, high = from, shape = from;
        double bestArea = -1;
        const double px = x(previous), py = y(previous);
        for (qsizetype i = from; i < to; ++i) {
            if (y(i) < y(low))
                low = i;
            if (y(i) > y(high))
                high = i;
            const double area = std::fabs((px - nx) * (y(i) - py) - (px - x(i)) * (ny - py));
            if (area > bestArea) {
                bestArea = area;
                shape = i;
            }
        }
        qsizetype chosen[3] = {low, high, shape};
        std::sort(std::begin(chosen), std::end(chosen));
        for (qsizetype i : chosen)
            if (kept.back() != i)
                kept.push_back(i);
        previous = shape;
    }
    if (kept.back() != n - 1)
        kept.push_back(n - 1);
    return kept;
}

} // namespace orvela

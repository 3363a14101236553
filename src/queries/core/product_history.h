#pragma once

#include <QDate>
#include <QString>

#include <vector>

namespace orvela {

class Database;

/// One stored movement of a product, as its chart shows it.
struct HistoryPoint {
    QDate date;
    qint64 sequence = 0;
    bool entry = false; ///< "Entrada"; anything else is drawn as an exit
    double quantity = 0;
    double balance = 0; ///< after the movement
    double average = 0; ///< average price after the movement
};

/// Every stored movement of `code`, by sequence, in one ordered statement.
/// A movement without a date takes the one before it (or the next one for
/// the first movements), so that the time axis never goes back; missing
/// numbers read as 0.
std::vector<HistoryPoint> readProductHistory(Database& db, const QString& code);

/// The positions of `points` worth drawing when there are more than `target`:
/// the first and the last, every bucket's lowest and highest balance (so each
/// peak and trough the full history has at the chart's width is kept, and the
/// overall minimum and maximum always), and the point that keeps the shape
/// (largest triangle of its bucket with its neighbours). In increasing order.
/// All positions when there are at most `target` points.
std::vector<qsizetype> reduceHistory(const std::vector<HistoryPoint>& points, int target = 2000);

} // namespace orvela

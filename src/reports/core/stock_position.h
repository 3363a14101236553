#pragma once

#include <QDate>
#include <QString>

#include <vector>

namespace orvela {

class Database;

/// One product's stock at the end of a date: the entries minus the exits
/// dated on or before it, whatever order they were typed in, and the average
/// price the posting rule gives walking those movements by date, then by
/// sequence number. A product with no such movement has balance 0 and
/// average price 0.
struct StockPosition {
    QString code;
    QString description;
    QString group;
    QString unit;
    double quantity = 0;
    double averagePrice = 0;
    bool hasMovement = false;
    /// A movement dated on or before the date was typed after one dated
    /// later: the balances stored on the movements follow the typing order,
    /// not this position.
    bool outOfDateOrder = false;

    double value() const { return quantity * averagePrice; }
};

/// Every product (of `group` when it is not empty) with its position at the
/// end of `date`, ordered by group and then code. The movements are read
/// once, in key order, one product's at a time held.
std::vector<StockPosition> stockPositionAt(Database& db, const QDate& date,
                                           const QString& group = {});

/// The stock group names, in order, for a filter list.
QStringList stockGroupNames(Database& db);

} // namespace orvela

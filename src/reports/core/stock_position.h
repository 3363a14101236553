#pragma once

#include <QDate>
#include <QString>

#include <vector>

namespace orvela {

class Database;

/// One product's stock at a date: the balance and average price its last
/// movement dated on or before the date left (the one with the highest
/// sequence number among those). A product with no such movement has
/// balance 0 and average price 0.
struct StockPosition {
    QString code;
    QString description;
    QString group;
    QString unit;
    double quantity = 0;
    double averagePrice = 0;
    bool hasMovement = false;

    double value() const { return quantity * averagePrice; }
};

/// Every product (of `group` when it is not empty) with its position at the
/// end of `date`, ordered by group and then code. One statement over the
/// products and their movements.
std::vector<StockPosition> stockPositionAt(Database& db, const QDate& date,
                                           const QString& group = {});

/// The stock group names, in order, for a filter list.
QStringList stockGroupNames(Database& db);

} // namespace orvela

#pragma once

#include "reports/core/line_list.h"
#include "reports/core/stock_position.h"

#include <QDate>
#include <QString>

#include <vector>

namespace orvela {

class Database;

/// The name of the inventory book in the report list.
QString inventoryBookName();
/// Its description lines for the report page.
QStringList inventoryBookDescription();

/// Value of a line of the book and of the fiscal file, in cents: quantity
/// times average price, rounded as the reports print it. Totals are sums of
/// these, so they equal the sum of the printed lines exactly.
qint64 valueCents(const StockPosition& position);

/// The company as the book's heading shows it.
struct CompanyHeading {
    QString name;
    QString taxNumber;
    QString state;
};
CompanyHeading companyHeading(Database& db);

struct InventoryBookGroup {
    QString name;
    int items = 0;
    qint64 totalCents = 0;
};

/// The inventory book at a date: the products with a positive balance, by
/// group, with group subtotals and the grand total; products with a negative
/// balance are listed apart, since the book cannot hold them. Products whose
/// movements were typed out of date order are marked and listed.
struct InventoryBook {
    LineList doc;
    std::vector<InventoryBookGroup> groups;
    std::vector<StockPosition> negative;
    std::vector<StockPosition> outOfDateOrder;
    qint64 totalCents = 0;
    int items = 0;
};

InventoryBook inventoryBook(Database& db, const QDate& date, const QString& group = {});

} // namespace orvela

#pragma once

#include "reports/core/line_list.h"

#include <QString>
#include <QStringList>

namespace orvela {

class Database;

/// The filter boxes of the report page. An empty code keeps every row.
struct ReportFilters {
    QString productCode = {};
    QString startDate = {};
    QString endDate = {};
    QString inventoryCode = {};
    /// The replenishment report lists only the products with something to buy.
    bool onlyWithSuggestion = false;
};

/// The five report names, in the order the report page lists them; each is
/// also the key that chooses the report.
const QStringList& managementReportNames();

/// The description lines of the report named exactly `name`; none for a
/// name that is no report.
QStringList managementReportDescription(const QString& name);

// The five reports, each appended to `doc` as a whole HTML document.
void appendInventoryReport(Database& db, LineList& doc, const QString& inventoryCode);
void appendReplenishmentReport(Database& db, LineList& doc, const QString& productCode);
/// Empty dates cover 1 January 1900 to 1 January 2900; `filters` gets them
/// as regional date texts first, so the page can show them when the run fails.
void appendMovementReport(Database& db, LineList& doc, ReportFilters& filters);
void appendCostSaleValuation(Database& db, LineList& doc, const QString& productCode);
void appendAveragePriceValuation(Database& db, LineList& doc, const QString& productCode);

/// The document of the report named exactly `name`; empty when the name is
/// no report. May put default dates into `filters` (see above).
LineList managementReport(Database& db, const QString& name, ReportFilters& filters);

/// Builds the named report and writes it as the HTML report file in
/// `directory` (an empty file for a name that is no report); returns the
/// path written. Nothing is written when building fails.
QString writeManagementReport(Database& db, const QString& name, ReportFilters& filters,
                              const QString& directory);

} // namespace orvela

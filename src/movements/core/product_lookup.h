#pragma once

#include <QString>
#include <optional>

namespace orvela {

class Database;
class Query;

/// Opens `query` on the product whose CODPRO is exactly `code` (same letters,
/// same case) and makes it the current record; false when there is none.
/// A keyed query rather than a prefix search of the product table: the prefix
/// search stops at "123" when looking for "12" and reads the whole table.
bool openProductByCode(Query& query, const QString& code);

/// What the movement entry shows beside a product code.
struct ProductSummary {
    QString description;
    double balance = 0;
};
/// The product whose code is exactly `code`; none for an empty or
/// unregistered code.
std::optional<ProductSummary> findProductSummary(Database& db, const QString& code);

} // namespace orvela

#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace orvela {

class Database;
class DataSet;

/// Throws Error with a message for the user when a product other than the
/// one being written already has `code` (exact comparison). `ownCode` is the
/// code the product had when its edit began; none for a new product.
void ensureProductCodeFree(Database& db, const QString& code,
                           const std::optional<QString>& ownCode);

/// Refuses, when a product is posted, a code that another product already
/// has: the post stops with a clear message and the record stays in insert
/// or edit state so the user can correct it. Create it after the controls
/// bound to the product table, so that it sees the code they hand over.
class ProductCodeGuard : public QObject {
public:
    /// Owned by `products`.
    explicit ProductCodeGuard(DataSet& products);

private:
    void check();

    DataSet& m_products;
    std::optional<QString> m_ownCode;
};

} // namespace orvela

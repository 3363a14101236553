#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace orvela {

class Database;
class DataSet;

/// The rows outside the register that name a product by its code.
struct ProductReferences {
    qsizetype movements = 0; ///< EST250
    qsizetype counts = 0;    ///< EST265, the count pool
    qsizetype items = 0;     ///< EST262, inventory lines
    bool counter = false;    ///< an EST200 row

    bool any() const { return movements > 0 || counts > 0 || items > 0 || counter; }
};

/// What names `code` exactly (same letters, same case).
ProductReferences productReferences(Database& db, const QString& code);

/// Gives every movement, the counter, the counts and the inventory lines of
/// `from` the code `to`, in the caller's transaction. Throws Error, changing
/// nothing, when `to` already has movements or a counter of its own: two
/// histories would be merged under one sequence.
void carryProductCode(Database& db, const QString& from, const QString& to);

/// Watches the posts of the product table: a stored product whose code was
/// changed while rows elsewhere name it is renamed only when `ask` agrees,
/// and then carries those rows with it in the post's own transaction, so the
/// register and its history never part. Refused otherwise, the record staying
/// in edit state. Create it after the controls bound to the data set, so that
/// it sees the code they hand over.
class ProductCodeChange : public QObject {
public:
    /// Asked with the old code, the new one and what names the old one.
    using Ask = std::function<bool(const QString& from, const QString& to,
                                   const ProductReferences& references)>;

    /// Owned by `products` (PRO075).
    ProductCodeChange(DataSet& products, Ask ask);

private:
    void beforePost();

    DataSet& m_products;
    Ask m_ask;
    std::optional<QString> m_own;                      ///< the code when the edit began
    std::optional<std::pair<QString, QString>> m_move; ///< agreed: from, to
};

} // namespace orvela

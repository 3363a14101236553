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
/// The same for the name of a stock group.
void ensureGroupNameFree(Database& db, const QString& name, const std::optional<QString>& ownName);

/// Refuses, when a record is posted, a key text that another record already
/// has: the post stops with a clear message and the record stays in insert or
/// edit state so that the user can correct it. The database's own key stays
/// the last word; this only says plainly what is wrong. Create it after the
/// controls bound to the data set, so that it sees the text they hand over.
class KeyGuard : public QObject {
public:
    using Check = void (*)(Database&, const QString&, const std::optional<QString>&);

    /// Owned by `dataSet`; `column` holds the key.
    KeyGuard(DataSet& dataSet, const QString& column, Check check);

private:
    DataSet& m_dataSet;
    QString m_column;
    Check m_check;
    std::optional<QString> m_own; ///< the key when the edit began
};

/// Guards PRO075's CODPRO on `products`.
KeyGuard* guardProductCode(DataSet& products);
/// Guards GRU075's GRUEST on `groups`.
KeyGuard* guardGroupName(DataSet& groups);

} // namespace orvela

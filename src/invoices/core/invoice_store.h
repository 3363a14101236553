#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace orvela {

/// What a supplier's code was matched to, remembered for its next invoices.
struct RememberedMatch {
    QString product;
    double factor = 1; ///< product units per supplier unit
};

/// One entry an invoice posted.
struct ImportedItem {
    int number = 0; ///< nItem, the entry's SEQDOC
    QString product;
    double quantity = 0;
    double value = 0;
};

/// An invoice once posted, with what it posted.
struct ImportedInvoice {
    QString key;
    QString issuerDocument;
    QString number;
    QDate entry;
    QList<ImportedItem> items;
    bool reversed = false; ///< its supplier cancelled it and the exits were posted
};

/// Where the imported invoices (by access key) and the supplier-code memory
/// live. Writes join the caller's transaction, so an invoice's posting, its
/// record and its remembered matches are stored together or not at all.
class InvoiceStore {
public:
    virtual ~InvoiceStore() = default;
    virtual bool isImported(const QString& key) { return imported(key).has_value(); }
    virtual std::optional<ImportedInvoice> imported(const QString& key) = 0;
    virtual void addImported(const ImportedInvoice& invoice) = 0;
    /// Notes that the invoice's entries were reversed.
    virtual void markReversed(const QString& key) = 0;
    /// The match remembered for (supplier CNPJ/CPF digits, supplier's code).
    virtual std::optional<RememberedMatch> remembered(const QString& supplier,
                                                      const QString& supplierCode) = 0;
    virtual void remember(const QString& supplier, const QString& supplierCode,
                          const RememberedMatch& match) = 0;
    /// The company's setting: an item's cost less its ICMS, which a company
    /// outside the Simples Nacional recovers. Off until set.
    virtual bool subtractsRecoverableIcms() = 0;
    virtual void setSubtractsRecoverableIcms(bool on) = 0;
};

class Database;

/// The invoice store of `db`.
std::unique_ptr<InvoiceStore> openInvoiceStore(Database& db);

} // namespace orvela

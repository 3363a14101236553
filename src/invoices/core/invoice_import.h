#pragma once

#include "invoices/core/invoice_store.h"
#include "invoices/core/nfe_reader.h"

#include <QList>
#include <QString>
#include <functional>

namespace orvela {

class Database;

/// How an item found its product.
enum class MatchSource { None, Remembered, Gtin, Chosen };

struct ItemPlan {
    InvoiceItem item;
    QString product;     ///< empty while unmatched
    QString productUnit; ///< the product's UNIPRO
    double factor = 1;   ///< product units per supplier unit
    MatchSource source = MatchSource::None;
};

/// One file as the import sees it, before and after posting.
struct InvoicePlan {
    enum class State {
        Ready,
        Pending,
        Refused,
        AlreadyImported,
        Posted,
        Cancellation, ///< the supplier cancelled an imported invoice: its entries may be reversed
        Reversed,
    };
    QString path;
    State state = State::Refused;
    QString refusal; ///< why it is refused
    Invoice invoice;
    CancellationEvent cancellation;
    QList<ItemPlan> items;

    bool allMatched() const;
    /// The date its entries take: the invoice's entry date, else its issue date.
    QDate entryDate() const;
    /// "lançada", "pendente", "recusada: motivo", "já importada",
    /// "cancelamento pendente", "estornada".
    QString stateText() const;
};

/// Reads supplier invoices, matches their items to products and posts them
/// as entries through the movement posting computation, one transaction per
/// invoice.
class InvoiceImporter {
public:
    InvoiceImporter(Database& db, InvoiceStore& store);

    /// Subtracts the items' ICMS from their cost (a company outside the
    /// Simples Nacional recovers it); the store keeps it as the company's
    /// setting, which the importer starts from.
    void setSubtractRecoverableIcms(bool on);
    bool subtractsRecoverableIcms() const { return m_subtractIcms; }

    /// Reads the file at `path` and looks at it: refused, already imported,
    /// every item matched (Ready) or not (Pending). Never throws for the
    /// file's own faults; a store failure throws Error.
    InvoicePlan plan(const QString& path);
    InvoicePlan plan(const NfeFile& file, const QString& path = {});

    /// Matches item `index` by hand to product `code` with `factor`; throws
    /// Error for a product that does not exist or a factor that is not a
    /// positive number. The match is remembered when the invoice is posted.
    void choose(InvoicePlan& plan, int index, const QString& code, double factor);

    /// Makes product `code` from item `index` (description, unit, NCM and
    /// CEST from the invoice, group `group`, the register's defaults) and
    /// matches the item to it with factor 1.
    void createProduct(InvoicePlan& plan, int index, const QString& code, const QString& group);

    /// Posts a Ready invoice: one "Entrada" "Movimento" per item, dated by the
    /// entry date, DOCORI the invoice number and SEQDOC the item number, the
    /// invoice noted as imported and its matches remembered, all in one
    /// transaction. Throws Error (nothing stored) when it cannot.
    void post(InvoicePlan& plan);

    /// For a Cancellation: posts one exit ("Saída", "Movimento") for each
    /// entry the invoice posted, with its quantity and value, DOCORI and
    /// SEQDOC as the entry's, dated `day`, and notes the invoice as reversed,
    /// in one transaction. The products keep their sale price: a reversed
    /// purchase is no sale.
    void reverse(InvoicePlan& plan, const QDate& day);

    /// The company's CNPJ/CPF as the company register holds it.
    QString companyDocument();

private:
    void matchItems(InvoicePlan& plan);
    /// The UNIPRO of product `code`; false when there is no such product.
    bool productUnit(const QString& code, QString* unit);

    Database& m_db;
    InvoiceStore& m_store;
    bool m_subtractIcms = false;
};

/// The invoice files among `paths`: each file as given, and the .xml files
/// of each folder and its subfolders, in name order.
QStringList invoiceFiles(const QStringList& paths);

/// Told of each file done; returning false stops after it.
using ImportProgress =
    std::function<bool(const InvoicePlan& plan, qsizetype done, qsizetype total)>;

struct ImportSummary {
    qsizetype posted = 0;
    qsizetype pending = 0;
    qsizetype refused = 0;
    qsizetype alreadyImported = 0;
    qsizetype cancellations = 0;
    bool cancelled = false;
};

/// Plans every file and posts each invoice whose items all match; the rest
/// stays pending. A failure to post refuses that invoice alone.
ImportSummary importInvoices(InvoiceImporter& importer, const QStringList& files,
                             const ImportProgress& progress);

/// The command's line for one file: key (or the file's name when it has
/// none), supplier, number and state, separated by " | ".
QString importLine(const InvoicePlan& plan);

/// `orvela --importar-nfe CAMINHO...`: imports every invoice file under
/// `paths`, one importLine() each to `line`. Returns 0 when nothing was left
/// pending or refused, else 1.
int runInvoiceImport(InvoiceImporter& importer, const QStringList& paths,
                     const std::function<void(const QString&)>& line);

} // namespace orvela

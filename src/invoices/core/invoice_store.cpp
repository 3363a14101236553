#include "invoices/core/invoice_store.h"

#include "data/core/errors.h"

namespace orvela {

QString MissingInvoiceStore::unavailableReason() const {
    return QStringLiteral("Este banco de dados ainda não guarda as notas de entrada importadas. "
                          "Atualize o banco com a versão mais nova do programa; nada foi lançado.");
}

void MissingInvoiceStore::addImported(const ImportedInvoice&) {
    throw Error(unavailableReason());
}

void MissingInvoiceStore::markReversed(const QString&) {
    throw Error(unavailableReason());
}

void MissingInvoiceStore::remember(const QString&, const QString&, const RememberedMatch&) {
    throw Error(unavailableReason());
}

std::unique_ptr<InvoiceStore> openInvoiceStore(Database&) {
    return std::make_unique<MissingInvoiceStore>();
}

} // namespace orvela

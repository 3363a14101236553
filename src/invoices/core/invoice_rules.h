#pragma once

#include "invoices/core/nfe_reader.h"

#include <QString>

namespace orvela {

/// Why an invoice read whole may not be posted by company `companyDocument`
/// (its CNPJ or CPF as typed in the company register); empty when it may.
/// Checks its authorisation, environment, direction, recipient and issuer;
/// whether it was imported before is the store's question.
QString invoiceRefusal(const Invoice& invoice, const QString& companyDocument);

/// Why a cancellation event may not be acted on; empty when it may.
QString cancellationRefusal(const CancellationEvent& event);

/// What an item costs the shop: vProd - vDesc + vFrete + vSeg + vOutro + vIPI
/// + vICMSST + vFCPST, less the item's ICMS when the company recovers it
/// (outside the Simples Nacional). Rounded to the cent.
double itemCost(const InvoiceItem& item, bool subtractRecoverableIcms);

/// An item as it enters the stock: the supplier's quantity in the product's
/// unit (times `factor`) and the item's whole cost, which the factor leaves
/// unchanged (so the unit value is divided by it).
struct StockQuantity {
    double quantity = 0;
    double value = 0;
    double unitValue() const { return quantity != 0 ? value / quantity : 0; }
};
StockQuantity stockQuantity(const InvoiceItem& item, double factor, bool subtractRecoverableIcms);

/// The unit factor an item takes when it is matched through its tax GTIN to a
/// product kept in the tax unit: qTrib / qCom (a box of 12 billed as 12
/// units). 1 when the units say nothing more.
double factorFromTaxUnit(const InvoiceItem& item, const QString& productUnit);

/// Whether `factor` can convert quantities (finite and above zero).
bool validFactor(double factor);

} // namespace orvela

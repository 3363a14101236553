#include "invoices/core/invoice_rules.h"

#include <cmath>

namespace orvela {

namespace {

double cents(double value) {
    return std::round(value * 100.0) / 100.0;
}

bool sameUnit(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

QString invoiceRefusal(const Invoice& invoice, const QString& companyDocument) {
    // cStat 150 is the same authorisation given late.
    if (!invoice.hasProtocol)
        return QStringLiteral("não autorizada: o arquivo não traz o protocolo de autorização "
                              "(protNFe)");
    if (invoice.status != QLatin1String("100") && invoice.status != QLatin1String("150"))
        return QStringLiteral("não autorizada: situação %1 %2")
            .arg(invoice.status, invoice.statusText)
            .trimmed();
    if (invoice.protocolKey != invoice.key)
        return QStringLiteral("não autorizada: o protocolo é de outra nota (chave %1)")
            .arg(invoice.protocolKey);
    if (invoice.environment == 2 || invoice.protocolEnvironment == 2)
        return QStringLiteral("emitida em ambiente de homologação (teste), sem valor fiscal");
    if (invoice.environment != 1)
        return QStringLiteral("o ambiente de emissão (tpAmb) não é o de produção");
    const QString company = documentDigits(companyDocument);
    if (company.isEmpty())
        return QStringLiteral("o CNPJ/CPF da empresa não está no cadastro da empresa");
    if (documentDigits(invoice.issuerDocument) == company)
        return QStringLiteral("emitida pela própria empresa");
    if (documentDigits(invoice.recipientDocument) != company)
        return QStringLiteral("o destinatário (%1) não é a empresa (%2)")
            .arg(invoice.recipientDocument.isEmpty() ? QStringLiteral("nenhum")
                                                     : invoice.recipientDocument,
                 companyDocument.trimmed());
    // Goods that leave the company on the supplier's own entry note (a
    // return) are not a purchase.
    if (invoice.operation != 1)
        return QStringLiteral("é uma nota de entrada do próprio emitente (tpNF 0): as mercadorias "
                              "saíram da empresa");
    if (invoice.items.isEmpty())
        return QStringLiteral("a nota não tem itens");
    if (!invoice.entry.isValid() && !invoice.issued.isValid())
        return QStringLiteral("a nota não tem data de emissão");
    for (const InvoiceItem& item : invoice.items)
        if (!(item.quantity > 0))
            return QStringLiteral("o item %1 não tem quantidade").arg(item.number);
    return {};
}

QString cancellationRefusal(const CancellationEvent& event) {
    if (event.environment == 2)
        return QStringLiteral("cancelamento em ambiente de homologação (teste)");
    if (event.status != QLatin1String("135") && event.status != QLatin1String("155"))
        return QStringLiteral("o cancelamento não foi registrado pela SEFAZ (situação \"%1\")")
            .arg(event.status);
    return {};
}

double itemCost(const InvoiceItem& item, bool subtractRecoverableIcms) {
    double cost = item.vProd - item.vDesc + item.vFrete + item.vSeg + item.vOutro + item.vIPI +
                  item.vICMSST + item.vFCPST;
    if (subtractRecoverableIcms)
        cost -= item.vICMS;
    return cents(cost);
}

StockQuantity stockQuantity(const InvoiceItem& item, double factor, bool subtractRecoverableIcms) {
    return {item.quantity * factor, itemCost(item, subtractRecoverableIcms)};
}

double factorFromTaxUnit(const InvoiceItem& item, const QString& productUnit) {
    if (productUnit.trimmed().isEmpty() || sameUnit(item.unit, productUnit))
        return 1;
    if (sameUnit(item.taxUnit, productUnit) && item.quantity > 0 && item.taxQuantity > 0)
        return item.taxQuantity / item.quantity;
    return 1;
}

bool validFactor(double factor) {
    return std::isfinite(factor) && factor > 0;
}

} // namespace orvela

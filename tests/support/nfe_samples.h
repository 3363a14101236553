#pragma once

// Supplier invoices (NF-e 4.00) written for the tests, as a supplier's
// program writes them: an authorised invoice by default, each field that a
// test varies a member of the sample.

#include <QByteArray>
#include <QList>
#include <QString>

namespace orvela::test {

using namespace Qt::StringLiterals;

inline const QString kCompany = u"12.345.678/0001-95"_s;
inline const QString kSupplier = u"11222333000181"_s;

struct ItemSample {
    QString code;
    QString ean = u"SEM GTIN"_s;
    QString unit = u"UN"_s;
    QString quantity = u"1.0000"_s;
    QString vProd = u"10.00"_s;
    QString extra = {};   ///< more of prod: vDesc, vFrete, ...
    QString taxes = {};   ///< inside imposto
    QString taxPart = {}; ///< cEANTrib, uTrib, qTrib
};

struct InvoiceSample {
    int number = 1234;
    QString model = u"55"_s;
    QString environment = u"1"_s;
    QString issuer = kSupplier;
    QString recipient = u"12345678000195"_s;
    QString status = u"100"_s;
    bool protocol = true;
    QList<ItemSample> items = {{u"A1"_s}};
};

inline QString accessKey(const InvoiceSample& s) {
    const QString key = u"352611"_s + s.issuer.right(14) + s.model + u"001"_s +
                        u"%1"_s.arg(s.number, 9, 10, QChar(u'0')) + u"100000001"_s;
    int sum = 0, weight = 2;
    for (int i = 42; i >= 0; --i, weight = weight == 9 ? 2 : weight + 1)
        sum += key.at(i).digitValue() * weight;
    return key + QString::number(sum % 11 < 2 ? 0 : 11 - sum % 11);
}

/// An authorised NF-e 4.00 as a supplier's program writes it.
inline QByteArray nfeXml(const InvoiceSample& s) {
    const QString key = accessKey(s);
    QString det;
    int n = 0;
    for (const ItemSample& i : s.items)
        det += uR"(<det nItem="%1"><prod><cProd>%2</cProd><cEAN>%3</cEAN><xProd>Item %2</xProd>
<NCM>84713012</NCM><CEST>2100100</CEST><CFOP>5102</CFOP><uCom>%4</uCom><qCom>%5</qCom>
<vUnCom>1.00</vUnCom><vProd>%6</vProd>%7%8<indTot>1</indTot></prod><imposto>%9</imposto></det>)"_s
                   .arg(++n)
                   .arg(i.code, i.ean, i.unit, i.quantity, i.vProd, i.taxPart, i.extra, i.taxes);
    const QString nfe =
        uR"(<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe versao="4.00" Id="NFe%1">
<ide><cUF>35</cUF><natOp>Venda</natOp><mod>%2</mod><serie>1</serie><nNF>%3</nNF>
<dhEmi>2026-11-18T10:00:00-03:00</dhEmi><dhSaiEnt>2026-11-20T08:00:00-03:00</dhSaiEnt>
<tpNF>1</tpNF><tpAmb>%4</tpAmb></ide><emit><CNPJ>%5</CNPJ><xNome>Fornecedor Ltda</xNome></emit>
<dest><CNPJ>%6</CNPJ><xNome>Loja</xNome></dest>%7<total><ICMSTot><vNF>99.50</vNF></ICMSTot>
</total></infNFe></NFe>)"_s.arg(key, s.model)
            .arg(s.number)
            .arg(s.environment, s.issuer, s.recipient, det);
    const QString prot = uR"(<protNFe versao="4.00"><infProt><tpAmb>%1</tpAmb><chNFe>%2</chNFe>
<cStat>%3</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>)"_s.arg(
        s.environment, key, s.status);
    return (u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>"_s +
            (s.protocol
                 ? u"<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">"_s +
                       nfe + prot + u"</nfeProc>"_s
                 : nfe))
        .toUtf8();
}

/// The supplier's cancellation (event 110111) of the invoice `key`.
inline QByteArray cancellationXml(const QString& key, const QString& status = u"135"_s) {
    return uR"(<?xml version="1.0" encoding="UTF-8"?>
<procEventoNFe xmlns="http://www.portalfiscal.inf.br/nfe" versao="1.00"><evento versao="1.00">
<infEvento Id="ID110111%101"><cOrgao>35</cOrgao><tpAmb>1</tpAmb><CNPJ>%2</CNPJ>
<chNFe>%1</chNFe><dhEvento>2026-11-21T09:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>
<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao="1.00">
<descEvento>Cancelamento</descEvento><nProt>135260000000001</nProt>
<xJust>Pedido cancelado pelo cliente</xJust></detEvento></infEvento></evento>
<retEvento versao="1.00"><infEvento><tpAmb>1</tpAmb><cStat>%3</cStat><tpEvento>110111</tpEvento>
<chNFe>%1</chNFe></infEvento></retEvento></procEventoNFe>)"_s.arg(key, kSupplier, status)
        .toUtf8();
}

} // namespace orvela::test

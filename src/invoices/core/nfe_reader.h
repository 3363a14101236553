#pragma once

#include <QDate>
#include <QList>
#include <QString>

class QIODevice;

namespace orvela {

/// A supplier's file larger than this is refused unread: a real invoice of
/// several hundred items stays well under one megabyte.
inline constexpr qint64 kMaxInvoiceFileBytes = 8 * 1024 * 1024;

/// One item (`det`) of an NF-e, its values as the supplier wrote them.
struct InvoiceItem {
    int number = 0;       ///< nItem
    QString supplierCode; ///< cProd
    QString gtin;         ///< cEAN; empty when absent or "SEM GTIN"
    QString taxGtin;      ///< cEANTrib; likewise
    QString description;  ///< xProd
    QString ncm;
    QString cest;
    QString unit;           ///< uCom
    QString taxUnit;        ///< uTrib
    double quantity = 0;    ///< qCom
    double unitValue = 0;   ///< vUnCom
    double taxQuantity = 0; ///< qTrib
    double vProd = 0;
    double vDesc = 0;
    double vFrete = 0;
    double vSeg = 0;
    double vOutro = 0;
    double vIPI = 0;
    double vICMS = 0;
    double vICMSST = 0;
    double vFCPST = 0;
};

/// What the import needs of an NF-e and of its authorisation (`protNFe`).
struct Invoice {
    QString key;            ///< the 44-digit access key, as text
    QString model;          ///< "55"; "65" for a consumer's invoice
    QString series;         ///< serie
    QString number;         ///< nNF
    int environment = 0;    ///< tpAmb: 1 production, 2 test
    int operation = 1;      ///< tpNF: 0 the issuer's own entry, 1 an outgoing invoice
    QDate issued;           ///< dhEmi, as the issuer wrote its date
    QDate entry;            ///< dhSaiEnt, else the issue date
    QString issuerDocument; ///< emit CNPJ or CPF, digits as written
    QString issuerName;
    QString recipientDocument; ///< dest CNPJ or CPF
    QString recipientName;
    double total = 0; ///< vNF
    bool hasProtocol = false;
    QString protocolKey;
    int protocolEnvironment = 0;
    QString status;     ///< cStat of the authorisation
    QString statusText; ///< xMotivo
    QList<InvoiceItem> items;
};

/// A supplier's cancellation of one of its invoices (`procEventoNFe`, 110111).
struct CancellationEvent {
    QString key;
    QString issuerDocument;
    int environment = 0;
    QString status; ///< cStat of the event's registration; 135 or 155 when registered
    QDate when;
};

/// What a file turned out to be.
struct NfeFile {
    enum class Kind { Invoice, Cancellation, Refused };
    Kind kind = Kind::Refused;
    Invoice invoice;
    CancellationEvent cancellation;
    QString reason; ///< why it was refused, in Portuguese
};

/// Reads an NF-e (with or without its authorisation) or a cancellation event
/// from `device`, at most `maxBytes`. Never expands an entity: a file with a
/// document type declaration is refused before anything else in it is read.
NfeFile readNfe(QIODevice& device, qint64 maxBytes = kMaxInvoiceFileBytes);
/// The same for the file at `path`.
NfeFile readNfeFile(const QString& path, qint64 maxBytes = kMaxInvoiceFileBytes);

/// Whether `key` is 44 digits whose last one checks the others (modulo 11).
bool validAccessKey(const QString& key);
/// The digits of a CNPJ or CPF as people write it ("12.345.678/0001-90").
QString documentDigits(const QString& text);

} // namespace orvela

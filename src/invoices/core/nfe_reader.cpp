#include "invoices/core/nfe_reader.h"

#include <QFile>
#include <QLocale>
#include <QXmlStreamReader>

#include <optional>

namespace orvela {

namespace {

const QString kNfeNamespace = QStringLiteral("http://www.portalfiscal.inf.br/nfe");
const QString kCteNamespace = QStringLiteral("http://www.portalfiscal.inf.br/cte");
const QString kNoGtin = QStringLiteral("SEM GTIN");
const QString kCancellation = QStringLiteral("110111");

class Refusal {
public:
    explicit Refusal(QString reason)
        : m_reason(std::move(reason)) {}
    const QString& reason() const { return m_reason; }

private:
    QString m_reason;
};

/// Numbers in the file always use a decimal point, whatever the locale.
double decimal(const QString& field, const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw Refusal(QStringLiteral("o campo %1 tem um valor que não é número: \"%2\"")
                          .arg(field, text.left(40)));
    return value;
}

int whole(const QString& field, const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw Refusal(QStringLiteral("o campo %1 tem um valor que não é número: \"%2\"")
                          .arg(field, text.left(40)));
    return value;
}

/// The date a "2024-03-05T10:20:30-03:00" was written for, without moving it
/// to another time zone.
QDate dayOf(const QString& field, const QString& text) {
    const QDate day = QDate::fromString(text.trimmed().left(10), Qt::ISODate);
    if (!day.isValid())
        throw Refusal(
            QStringLiteral("o campo %1 não tem uma data válida: \"%2\"").arg(field, text.left(40)));
    return day;
}

QString gtinOrEmpty(const QString& text) {
    const QString t = text.trimmed();
    return t.compare(kNoGtin, Qt::CaseInsensitive) == 0 ? QString() : t;
}

enum class Root { Invoice, Event };

/// Walks the file element by element, keeping the names of the open ones,
/// and hands each leaf's text to the part of the document it belongs to.
class NfeParser {
public:
    NfeParser(QIODevice& device, qint64 maxBytes)
        : m_device(device)
        , m_maxBytes(maxBytes) {}

    NfeFile parse();

private:
    bool readMore();
    void start();
    void leaf(const QString& text);
    void invoiceLeaf(const QString& name, const QString& text);
    void itemLeaf(const QString& name, const QString& text);
    void eventLeaf(const QString& name, const QString& text);
    bool inside(const QString& name) const { return m_path.contains(name); }
    const QString& parent() const { return m_path.at(m_path.size() - 2); }

    QIODevice& m_device;
    qint64 m_maxBytes;
    qint64 m_read = 0;
    QXmlStreamReader m_xml;
    std::optional<Root> m_root;
    QStringList m_path;
    QString m_text;
    NfeFile m_file;
    bool m_inInvoice = false; ///< inside NFe/infNFe
    bool m_sawEventType = false;
};

bool NfeParser::readMore() {
    if (m_device.atEnd())
        return false;
    QByteArray chunk = m_device.read(64 * 1024);
    if (chunk.isEmpty())
        return false;
    m_read += chunk.size();
    if (m_read > m_maxBytes)
        throw Refusal(QStringLiteral("o arquivo passa de %1 MB, grande demais para uma NF-e")
                          .arg(m_maxBytes / (1024 * 1024)));
    m_xml.addData(chunk);
    return true;
}

NfeFile NfeParser::parse() {
    m_xml.setNamespaceProcessing(true);
    m_xml.setEntityExpansionLimit(0);
    try {
        readMore();
        for (;;) {
            const QXmlStreamReader::TokenType token = m_xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && readMore())
                    continue;
                if (!m_root)
                    throw Refusal(QStringLiteral("o arquivo não é uma NF-e (não é XML legível)"));
                throw Refusal(QStringLiteral("o XML está danificado (linha %1: %2)")
                                  .arg(m_xml.lineNumber())
                                  .arg(m_xml.errorString()));
            }
            if (token == QXmlStreamReader::EndDocument)
                break;
            switch (token) {
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                // Stopped here, before any entity is declared for use or
                // referenced: an NF-e never carries a document type.
                throw Refusal(QStringLiteral("o arquivo declara um DTD ou entidades, o que uma "
                                             "NF-e nunca faz; não foi lido"));
            case QXmlStreamReader::StartElement:
                start();
                break;
            case QXmlStreamReader::Characters:
                m_text += m_xml.text();
                break;
            case QXmlStreamReader::EndElement:
                if (!m_path.isEmpty()) {
                    leaf(m_text);
                    if (m_path.size() >= 2 && m_path.last() == QLatin1String("infNFe"))
                        m_inInvoice = false;
                    m_path.removeLast();
                }
                m_text.clear();
                break;
            default:
                break;
            }
        }
    } catch (const Refusal& refusal) {
        NfeFile refused;
        refused.reason = refusal.reason();
        return refused;
    }
    if (!m_root) {
        m_file.kind = NfeFile::Kind::Refused;
        m_file.reason = QStringLiteral("o arquivo não é uma NF-e (está vazio)");
    } else if (m_root == Root::Event && !m_sawEventType) {
        m_file.kind = NfeFile::Kind::Refused;
        m_file.reason = QStringLiteral("o evento não diz de que tipo é");
    }
    return m_file;
}

void NfeParser::start() {
    const QString name = m_xml.name().toString();
    const QString ns = m_xml.namespaceUri().toString();
    m_text.clear();
    if (!m_root) {
        if (ns == kCteNamespace || name.startsWith(QLatin1String("cte"), Qt::CaseInsensitive) ||
            name == QLatin1String("CTe"))
            throw Refusal(QStringLiteral("o arquivo é um CT-e (conhecimento de transporte), "
                                         "não uma NF-e"));
        const bool nfeNamespace = ns == kNfeNamespace || ns.isEmpty();
        if (nfeNamespace && (name == QLatin1String("nfeProc") || name == QLatin1String("NFe")))
            m_root = Root::Invoice;
        else if (nfeNamespace &&
                 (name == QLatin1String("procEventoNFe") || name == QLatin1String("evento")))
            m_root = Root::Event;
        else
            throw Refusal(
                QStringLiteral("o arquivo não é uma NF-e (começa por <%1>)").arg(name.left(40)));
        m_file.kind =
            m_root == Root::Invoice ? NfeFile::Kind::Invoice : NfeFile::Kind::Cancellation;
    }
    m_path.append(name);
    if (m_root == Root::Invoice && name == QLatin1String("infNFe") &&
        inside(QStringLiteral("NFe"))) {
        m_inInvoice = true;
        const QString id = m_xml.attributes().value(QLatin1String("Id")).toString();
        m_file.invoice.key = id.startsWith(QLatin1String("NFe")) ? id.mid(3) : id;
    } else if (m_root == Root::Invoice && name == QLatin1String("det") && m_inInvoice) {
        InvoiceItem item;
        item.number = whole(QStringLiteral("nItem"),
                            m_xml.attributes().value(QLatin1String("nItem")).toString());
        m_file.invoice.items.append(item);
    } else if (m_root == Root::Invoice && name == QLatin1String("protNFe")) {
        m_file.invoice.hasProtocol = true;
    }
}

void NfeParser::leaf(const QString& text) {
    const QString& name = m_path.last();
    if (m_root == Root::Event)
        eventLeaf(name, text);
    else if (m_inInvoice)
        invoiceLeaf(name, text);
    else if (inside(QStringLiteral("infProt"))) {
        Invoice& inv = m_file.invoice;
        if (name == QLatin1String("chNFe"))
            inv.protocolKey = text.trimmed();
        else if (name == QLatin1String("cStat"))
            inv.status = text.trimmed();
        else if (name == QLatin1String("xMotivo"))
            inv.statusText = text.trimmed();
        else if (name == QLatin1String("tpAmb"))
            inv.protocolEnvironment = whole(name, text);
    }
}

void NfeParser::invoiceLeaf(const QString& name, const QString& text) {
    Invoice& inv = m_file.invoice;
    if (inside(QStringLiteral("det"))) {
        itemLeaf(name, text);
        return;
    }
    if (m_path.size() < 2)
        return;
    const QString& up = parent();
    if (up == QLatin1String("ide")) {
        if (name == QLatin1String("mod"))
            inv.model = text.trimmed();
        else if (name == QLatin1String("serie"))
            inv.series = text.trimmed();
        else if (name == QLatin1String("nNF"))
            inv.number = text.trimmed();
        else if (name == QLatin1String("dhEmi") || name == QLatin1String("dEmi"))
            inv.issued = dayOf(name, text);
        else if (name == QLatin1String("dhSaiEnt") || name == QLatin1String("dSaiEnt"))
            inv.entry = dayOf(name, text);
        else if (name == QLatin1String("tpNF"))
            inv.operation = whole(name, text);
        else if (name == QLatin1String("tpAmb"))
            inv.environment = whole(name, text);
    } else if (up == QLatin1String("emit")) {
        if (name == QLatin1String("CNPJ") || name == QLatin1String("CPF"))
            inv.issuerDocument = text.trimmed();
        else if (name == QLatin1String("xNome"))
            inv.issuerName = text.trimmed();
    } else if (up == QLatin1String("dest")) {
        if (name == QLatin1String("CNPJ") || name == QLatin1String("CPF"))
            inv.recipientDocument = text.trimmed();
        else if (name == QLatin1String("xNome"))
            inv.recipientName = text.trimmed();
    } else if (up == QLatin1String("ICMSTot") && name == QLatin1String("vNF")) {
        inv.total = decimal(name, text);
    }
}

void NfeParser::itemLeaf(const QString& name, const QString& text) {
    InvoiceItem& item = m_file.invoice.items.last();
    const QString& up = parent();
    if (up == QLatin1String("prod")) {
        if (name == QLatin1String("cProd"))
            item.supplierCode = text.trimmed();
        else if (name == QLatin1String("cEAN"))
            item.gtin = gtinOrEmpty(text);
        else if (name == QLatin1String("cEANTrib"))
            item.taxGtin = gtinOrEmpty(text);
        else if (name == QLatin1String("xProd"))
            item.description = text.trimmed();
        else if (name == QLatin1String("NCM"))
            item.ncm = text.trimmed();
        else if (name == QLatin1String("CEST"))
            item.cest = text.trimmed();
        else if (name == QLatin1String("uCom"))
            item.unit = text.trimmed();
        else if (name == QLatin1String("uTrib"))
            item.taxUnit = text.trimmed();
        else if (name == QLatin1String("qCom"))
            item.quantity = decimal(name, text);
        else if (name == QLatin1String("vUnCom"))
            item.unitValue = decimal(name, text);
        else if (name == QLatin1String("qTrib"))
            item.taxQuantity = decimal(name, text);
        else if (name == QLatin1String("vProd"))
            item.vProd = decimal(name, text);
        else if (name == QLatin1String("vDesc"))
            item.vDesc = decimal(name, text);
        else if (name == QLatin1String("vFrete"))
            item.vFrete = decimal(name, text);
        else if (name == QLatin1String("vSeg"))
            item.vSeg = decimal(name, text);
        else if (name == QLatin1String("vOutro"))
            item.vOutro = decimal(name, text);
        return;
    }
    // The item's taxes: one ICMS group (ICMS00, ICMS10, ICMSSN900, ...) and
    // the IPI's.
    if (inside(QStringLiteral("imposto")) && inside(QStringLiteral("ICMS"))) {
        if (name == QLatin1String("vICMS"))
            item.vICMS = decimal(name, text);
        else if (name == QLatin1String("vICMSST"))
            item.vICMSST = decimal(name, text);
        else if (name == QLatin1String("vFCPST"))
            item.vFCPST = decimal(name, text);
    } else if (inside(QStringLiteral("imposto")) && inside(QStringLiteral("IPI")) &&
               name == QLatin1String("vIPI")) {
        item.vIPI = decimal(name, text);
    }
}

void NfeParser::eventLeaf(const QString& name, const QString& text) {
    CancellationEvent& ev = m_file.cancellation;
    if (!inside(QStringLiteral("infEvento")))
        return;
    if (inside(QStringLiteral("retEvento")) || inside(QStringLiteral("retEnvEvento"))) {
        if (name == QLatin1String("cStat"))
            ev.status = text.trimmed();
        return;
    }
    if (name == QLatin1String("chNFe"))
        ev.key = text.trimmed();
    else if ((name == QLatin1String("CNPJ") || name == QLatin1String("CPF")) &&
             parent() == QLatin1String("infEvento"))
        ev.issuerDocument = text.trimmed();
    else if (name == QLatin1String("tpAmb"))
        ev.environment = whole(name, text);
    else if (name == QLatin1String("dhEvento"))
        ev.when = dayOf(name, text);
    else if (name == QLatin1String("tpEvento")) {
        m_sawEventType = true;
        if (text.trimmed() != kCancellation)
            throw Refusal(QStringLiteral("o arquivo é um evento da NF-e que não é um "
                                         "cancelamento (tipo %1)")
                              .arg(text.trimmed().left(10)));
    }
}

} // namespace

NfeFile readNfe(QIODevice& device, qint64 maxBytes) {
    NfeFile file = NfeParser(device, maxBytes).parse();
    if (file.kind == NfeFile::Kind::Invoice) {
        const Invoice& inv = file.invoice;
        if (inv.model == QLatin1String("65"))
            file = {NfeFile::Kind::Refused,
                    {},
                    {},
                    QStringLiteral("é uma NFC-e (modelo 65), nota de venda a consumidor")};
        else if (inv.model != QLatin1String("55"))
            file = {NfeFile::Kind::Refused,
                    {},
                    {},
                    QStringLiteral("o arquivo não é uma NF-e modelo 55 (modelo \"%1\")")
                        .arg(inv.model.left(10))};
        else if (!validAccessKey(inv.key))
            file = {NfeFile::Kind::Refused,
                    {},
                    {},
                    QStringLiteral("a chave de acesso \"%1\" não é válida").arg(inv.key.left(60))};
    } else if (file.kind == NfeFile::Kind::Cancellation) {
        if (!validAccessKey(file.cancellation.key))
            file = {NfeFile::Kind::Refused,
                    {},
                    {},
                    QStringLiteral("o evento não traz uma chave de acesso válida")};
    }
    return file;
}

NfeFile readNfeFile(const QString& path, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        NfeFile refused;
        refused.reason =
            QStringLiteral("não foi possível abrir o arquivo (%1)").arg(file.errorString());
        return refused;
    }
    // Known at once for a plain file; a stream is still cut at the bound.
    if (file.size() > maxBytes) {
        NfeFile refused;
        refused.reason = QStringLiteral("o arquivo passa de %1 MB, grande demais para uma NF-e")
                             .arg(maxBytes / (1024 * 1024));
        return refused;
    }
    return readNfe(file, maxBytes);
}

bool validAccessKey(const QString& key) {
    if (key.size() != 44)
        return false;
    for (const QChar c : key)
        if (c < u'0' || c > u'9')
            return false;
    int sum = 0;
    int weight = 2;
    for (int i = 42; i >= 0; --i) {
        sum += (key.at(i).unicode() - u'0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    const int digit = rest < 2 ? 0 : 11 - rest;
    return key.at(43).unicode() - u'0' == digit;
}

QString documentDigits(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    return digits;
}

} // namespace orvela

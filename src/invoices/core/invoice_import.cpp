#include "invoices/core/invoice_import.h"

#include "data/core/command.h"
#include "data/core/database.h"
#include "data/core/errors.h"
#include "data/core/table.h"
#include "data/core/value_text.h"
#include "invoices/core/invoice_rules.h"
#include "movements/core/movement_entry.h"
#include "movements/core/movement_posting.h"
#include "registers/core/fiscal_data.h"

#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>

namespace orvela {

bool InvoicePlan::allMatched() const {
    return std::all_of(items.cbegin(), items.cend(),
                       [](const ItemPlan& i) { return !i.product.isEmpty(); });
}

QDate InvoicePlan::entryDate() const {
    return invoice.entry.isValid() ? invoice.entry : invoice.issued;
}

QString InvoicePlan::stateText() const {
    switch (state) {
    case State::Posted:
        return QStringLiteral("lançada");
    case State::Ready:
    case State::Pending:
        return QStringLiteral("pendente");
    case State::AlreadyImported:
        return QStringLiteral("já importada");
    case State::Cancellation:
        return QStringLiteral("cancelamento pendente");
    case State::Reversed:
        return QStringLiteral("estornada");
    case State::Refused:
        break;
    }
    return QStringLiteral("recusada: %1").arg(refusal);
}

InvoiceImporter::InvoiceImporter(Database& db, InvoiceStore& store)
    : m_db(db)
    , m_store(store)
    , m_subtractIcms(store.subtractsRecoverableIcms()) {}

void InvoiceImporter::setSubtractRecoverableIcms(bool on) {
    m_store.setSubtractsRecoverableIcms(on);
    m_subtractIcms = on;
}

QString InvoiceImporter::companyDocument() {
    Command read(m_db, QStringLiteral("select CNPCPF from EMP001 order by NUMREG"));
    if (!read.next())
        return {};
    const QVariant value = read.value(0);
    return value.isNull() ? QString() : value.toString();
}

bool InvoiceImporter::productUnit(const QString& code, QString* unit) {
    if (code.isEmpty())
        return false;
    Command read(m_db, QStringLiteral("select CODPRO, UNIPRO from PRO075 where CODPRO = :code"));
    read.bind(0, code);
    // Exact, whatever the column's collation.
    while (read.next()) {
        if (read.value(0).toString() == code) {
            const QVariant u = read.value(1);
            *unit = u.isNull() ? QString() : u.toString();
            return true;
        }
    }
    return false;
}

InvoicePlan InvoiceImporter::plan(const QString& path) {
    return plan(readNfeFile(path), path);
}

InvoicePlan InvoiceImporter::plan(const NfeFile& file, const QString& path) {
    InvoicePlan plan;
    plan.path = path;
    if (file.kind == NfeFile::Kind::Refused) {
        plan.refusal = file.reason;
        return plan;
    }
    if (file.kind == NfeFile::Kind::Cancellation) {
        plan.cancellation = file.cancellation;
        plan.invoice.key = file.cancellation.key;
        plan.invoice.issuerDocument = file.cancellation.issuerDocument;
        plan.refusal = cancellationRefusal(file.cancellation);
        if (!plan.refusal.isEmpty())
            return plan;
        const auto imported = m_store.imported(file.cancellation.key);
        if (!imported) {
            plan.refusal = QStringLiteral("cancelamento de uma nota que não foi importada");
            return plan;
        }
        plan.invoice.number = imported->number;
        plan.state =
            imported->reversed ? InvoicePlan::State::Reversed : InvoicePlan::State::Cancellation;
        return plan;
    }
    plan.invoice = file.invoice;
    plan.refusal = invoiceRefusal(plan.invoice, companyDocument());
    if (!plan.refusal.isEmpty())
        return plan;
    if (m_store.isImported(plan.invoice.key)) {
        plan.state = InvoicePlan::State::AlreadyImported;
        return plan;
    }
    matchItems(plan);
    plan.state = plan.allMatched() ? InvoicePlan::State::Ready : InvoicePlan::State::Pending;
    return plan;
}

void InvoiceImporter::matchItems(InvoicePlan& plan) {
    const QString supplier = documentDigits(plan.invoice.issuerDocument);
    plan.items.clear();
    for (const InvoiceItem& item : plan.invoice.items) {
        ItemPlan p;
        p.item = item;
        QString unit;
        if (const auto remembered = m_store.remembered(supplier, item.supplierCode);
            remembered && validFactor(remembered->factor) &&
            productUnit(remembered->product, &unit)) {
            p.product = remembered->product;
            p.productUnit = unit;
            p.factor = remembered->factor;
            p.source = MatchSource::Remembered;
        } else {
            for (const QString& gtin : {item.gtin, item.taxGtin}) {
                if (productUnit(gtin, &unit)) {
                    p.product = gtin;
                    p.productUnit = unit;
                    p.factor = factorFromTaxUnit(item, unit);
                    p.source = MatchSource::Gtin;
                    break;
                }
            }
        }
        plan.items.append(p);
    }
}

void InvoiceImporter::choose(InvoicePlan& plan, int index, const QString& code, double factor) {
    if (index < 0 || index >= plan.items.size())
        return;
    if (!validFactor(factor))
        throw Error(QStringLiteral("O fator de unidade deve ser um número maior que zero."));
    QString unit;
    if (!productUnit(code, &unit))
        throw Error(QStringLiteral("Não há produto com o código \"%1\".").arg(code));
    ItemPlan& item = plan.items[index];
    item.product = code;
    item.productUnit = unit;
    item.factor = factor;
    item.source = MatchSource::Chosen;
    if (plan.state == InvoicePlan::State::Pending && plan.allMatched())
        plan.state = InvoicePlan::State::Ready;
}

void InvoiceImporter::createProduct(InvoicePlan& plan, int index, const QString& code,
                                    const QString& group) {
    if (index < 0 || index >= plan.items.size())
        return;
    if (code.trimmed().isEmpty())
        throw Error(QStringLiteral("Informe o código do novo produto."));
    QString unit;
    if (productUnit(code, &unit))
        throw Error(QStringLiteral("Já existe um produto com o código \"%1\".").arg(code));
    const InvoiceItem& item = plan.items.at(index).item;
    m_db.run(Lock::Write, [&] {
        Command insert(
            m_db,
            QStringLiteral("insert into PRO075 (CODPRO, DESPRO, GRUEST, LOCEST, PRECUS, PREVEN,"
                           " ESTMIN, ESTMAX, ESTATU, UNIPRO) values (:code, :description,"
                           " :grp, :location, :cost, :sale, :minimum, :maximum, :balance,"
                           " :unit)"));
        // The register's defaults for what the invoice does not say.
        insert.bind(0, code)
            .bind(1, item.description)
            .bind(2, group.isEmpty() ? QVariant() : QVariant(group))
            .bind(3, QVariant())
            .bind(4, 0.0)
            .bind(5, 0.0)
            .bind(6, 1.0)
            .bind(7, 1.0)
            .bind(8, 0.0)
            .bind(9, item.unit)
            .run();
        writeItemFiscalData(m_db, code, {ItemFiscalData().itemType, item.ncm, item.cest});
    });
    choose(plan, index, code, 1);
}

namespace {

/// One movement at a time through the movement page's posting computation,
/// on a movement table of its own.
class MovementWriter {
public:
    explicit MovementWriter(Database& db)
        : m_db(db)
        , m_movements(db, QStringLiteral("EST250"))
        , m_posting(db, m_movements) {
        m_movements.open();
    }

    /// Posts it and returns the quantity and value as stored.
    ImportedItem write(const QString& product, const QString& direction, double quantity,
                       double value, const QDate& day, const QString& document, int item) {
        const Regional& regional = m_db.regional();
        try {
            m_movements.append();
            const MovementTexts out = m_posting.compute({product,
                                                         kNextSequence,
                                                         direction,
                                                         kMovimento,
                                                         formatNumber(quantity, regional),
                                                         formatNumber(value, regional),
                                                         {},
                                                         {}});
            setText("CODPRO", out.code);
            setText("SEQMOV", out.sequence);
            m_movements.fieldByName(QStringLiteral("DATMOV")).setValue(day);
            setText("ENTSAI", out.direction);
            setText("TIPMOV", out.type);
            setText("QTDMOV", out.quantity);
            setText("VLRMOV", out.value);
            setText("PREMED", out.average);
            setText("ESTATU", out.balance);
            setText("DOCORI", document);
            m_movements.fieldByName(QStringLiteral("SEQDOC")).setValue(double(item));
            m_movements.post();
            return {item, product, parseNumber(out.quantity, regional),
                    parseNumber(out.value, regional)};
        } catch (...) {
            if (m_movements.isEditing())
                m_movements.cancel();
            throw;
        }
    }

private:
    void setText(const char* field, const QString& text) {
        m_movements.fieldByName(QLatin1String(field)).setText(text);
    }

    Database& m_db;
    Table m_movements;
    MovementPosting m_posting;
};

} // namespace

void InvoiceImporter::post(InvoicePlan& plan) {
    if (plan.state != InvoicePlan::State::Ready)
        throw Error(QStringLiteral("A nota %1 não está pronta para lançar: %2")
                        .arg(plan.invoice.number, plan.stateText()));
    const QString supplier = documentDigits(plan.invoice.issuerDocument);

    MovementWriter writer(m_db);
    m_db.run(Lock::Write, [&] {
        // Read again under the write lock: another desk may have posted it.
        if (m_store.isImported(plan.invoice.key))
            throw Error(QStringLiteral("A nota %1 (chave %2) já foi importada; nada foi lançado.")
                            .arg(plan.invoice.number, plan.invoice.key));
        ImportedInvoice imported{plan.invoice.key, supplier, plan.invoice.number,
                                 plan.entryDate(), {},       false};
        for (const ItemPlan& item : std::as_const(plan.items)) {
            QString unit;
            if (!productUnit(item.product, &unit))
                throw Error(QStringLiteral("O produto \"%1\" do item %2 não existe mais; "
                                           "nada foi lançado.")
                                .arg(item.product)
                                .arg(item.item.number));
            const StockQuantity q = stockQuantity(item.item, item.factor, m_subtractIcms);
            imported.items.append(writer.write(item.product, kEntrada, q.quantity, q.value,
                                               plan.entryDate(), plan.invoice.number,
                                               item.item.number));
            if (item.source != MatchSource::Remembered)
                m_store.remember(supplier, item.item.supplierCode, {item.product, item.factor});
        }
        m_store.addImported(imported);
    });
    plan.state = InvoicePlan::State::Posted;
}

void InvoiceImporter::reverse(InvoicePlan& plan, const QDate& day) {
    if (plan.state != InvoicePlan::State::Cancellation)
        throw Error(QStringLiteral("Não há cancelamento a estornar: %1").arg(plan.stateText()));
    MovementWriter writer(m_db);
    Command readPrice(m_db, QStringLiteral("select CODPRO, PREVEN from PRO075 where CODPRO = :c"));
    Command keepPrice(m_db, QStringLiteral("update PRO075 set PREVEN = :p where CODPRO = :c"));
    m_db.run(Lock::Write, [&] {
        const auto imported = m_store.imported(plan.invoice.key);
        if (!imported || imported->reversed)
            throw Error(QStringLiteral("A nota %1 já foi estornada; nada foi lançado.")
                            .arg(plan.invoice.number));
        for (const ImportedItem& item : imported->items) {
            QVariant price;
            readPrice.bind(0, item.product);
            while (readPrice.next())
                if (readPrice.value(0).toString() == item.product)
                    price = readPrice.value(1);
            readPrice.reset();
            writer.write(item.product, kSaida, item.quantity, item.value, day, imported->number,
                         item.number);
            keepPrice.bind(0, price).bind(1, item.product).run();
        }
        m_store.markReversed(plan.invoice.key);
    });
    plan.state = InvoicePlan::State::Reversed;
}

QStringList invoiceFiles(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.isDir()) {
            files.append(path);
            continue;
        }
        QStringList found;
        QDirIterator it(path, {QStringLiteral("*.xml")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        std::sort(found.begin(), found.end());
        files += found;
    }
    return files;
}

ImportSummary importInvoices(InvoiceImporter& importer, const QStringList& files,
                             const ImportProgress& progress) {
    ImportSummary summary;
    const qsizetype total = files.size();
    for (qsizetype i = 0; i < total; ++i) {
        InvoicePlan plan;
        plan.path = files.at(i);
        try {
            plan = importer.plan(files.at(i));
            if (plan.state == InvoicePlan::State::Ready)
                importer.post(plan);
        } catch (const Error& e) {
            plan.state = InvoicePlan::State::Refused;
            plan.refusal = e.message();
        }
        switch (plan.state) {
        case InvoicePlan::State::Posted:
            ++summary.posted;
            break;
        case InvoicePlan::State::Ready:
        case InvoicePlan::State::Pending:
            ++summary.pending;
            break;
        case InvoicePlan::State::AlreadyImported:
        case InvoicePlan::State::Reversed:
            ++summary.alreadyImported;
            break;
        case InvoicePlan::State::Cancellation:
            ++summary.cancellations;
            break;
        case InvoicePlan::State::Refused:
            ++summary.refused;
            break;
        }
        if (progress && !progress(plan, i + 1, total)) {
            summary.cancelled = i + 1 < total;
            break;
        }
    }
    return summary;
}

QString importLine(const InvoicePlan& plan) {
    const QString key =
        plan.invoice.key.isEmpty() ? QFileInfo(plan.path).fileName() : plan.invoice.key;
    QString supplier = plan.invoice.issuerName;
    if (supplier.isEmpty())
        supplier = plan.invoice.issuerDocument;
    return QStringList{key, supplier, plan.invoice.number, plan.stateText()}.join(u" | ");
}

int runInvoiceImport(InvoiceImporter& importer, const QStringList& paths,
                     const std::function<void(const QString&)>& line) {
    const QStringList files = invoiceFiles(paths);
    const ImportSummary summary =
        importInvoices(importer, files, [&](const InvoicePlan& plan, qsizetype, qsizetype) {
            line(importLine(plan));
            return true;
        });
    return summary.pending + summary.refused + summary.cancellations == 0 ? 0 : 1;
}

} // namespace orvela
